// Owner-drawn buttons: signals, states and what they paint.

#include "MvCheckableBtn.h"
#include "MvClickChoosenButton.h"
#include "MvDraggedButton.h"
#include "MvEnterBorderButton.h"
#include "MvEnterBorderCancelButton.h"
#include "MvEnterButton.h"
#include "MvPicTextBtn.h"
#include "MvSideButton.h"

#include "TempEnvironment.h"
#include "WidgetPictures.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QImage>
#include <QImageReader>
#include <QMimeData>
#include <QPixmap>
#include <QSignalSpy>
#include <QUrl>
#include <QtTest>

#include <memory>

using testsupport::renderOf;

namespace {

// Returns true only when every pixel has alpha 0, so any painted pixel, however faint, fails it;
// an empty image has no pixels and counts as blank.
bool isBlank(const QImage &image)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) != 0)
                return false;
    return true;
}

// Drag handlers called directly, past the platform drag manager.
class ProbeDropButton : public MvDraggedButton
{
public:
    using MvDraggedButton::dragEnterEvent;
    using MvDraggedButton::dropEvent;
};

// Compares each colour channel within the tolerance, and also requires alpha above 240, so a
// transparent or half-transparent pixel never matches even if its colour channels happen to be
// close.
bool near(QRgb pixel, const QColor &expected, int tolerance = 8)
{
    return qAbs(qRed(pixel) - expected.red()) <= tolerance
        && qAbs(qGreen(pixel) - expected.green()) <= tolerance
        && qAbs(qBlue(pixel) - expected.blue()) <= tolerance && qAlpha(pixel) > 240;
}

// Delivers a bare Enter event synchronously to the widget, so hover handling runs without showing
// a window or moving a real cursor.
void sendEnter(QWidget &widget)
{
    QEvent enter(QEvent::Enter);
    QCoreApplication::sendEvent(&widget, &enter);
}

// The Leave counterpart of sendEnter, delivered the same way, so hover state can be switched back
// off without a window.
void sendLeave(QWidget &widget)
{
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(&widget, &leave);
}

} // namespace

// Each private slot is a Qt Test case; init and cleanup run around every one, so each case gets
// its own empty temporary directory for the pictures it writes.
class TestButtons : public QObject
{
    Q_OBJECT

private:
    // Recreated before and destroyed after each test, so files written by one case cannot leak
    // into the next.
    std::unique_ptr<testsupport::TempEnvironment> m_env;

    // Writes a one-colour picture of the given size under the temporary root and returns the path
    // the helper reports, which the tests hand to the buttons.
    QString solidPicture(const QString &name, const QSize &size, const QColor &color)
    {
        return testsupport::writeSolidPicture(m_env->root() + QLatin1Char('/') + name, size, color);
    }

private slots:
    void init() { m_env = std::make_unique<testsupport::TempEnvironment>(); }
    void cleanup() { m_env.reset(); }

    // Each row names a skin resource and the exact size the tests and button layouts rely on.
    void skinPicturesAreServed_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QSize>("size");
        QTest::newRow("choose") << "choose.png" << QSize(16, 16);
        QTest::newRow("addelement") << "addelement.png" << QSize(24, 24);
        QTest::newRow("upclose") << "upclose.png" << QSize(16, 16);
        QTest::newRow("upclose_b") << "upclose_b.png" << QSize(16, 16);
        QTest::newRow("picloadback") << "picloadback.png" << QSize(104, 60);
        QTest::newRow("triangle") << "triangle.png" << QSize(6, 12);
        QTest::newRow("comboarrow") << "comboarrow.png" << QSize(10, 6);
    }
    void skinPicturesAreServed()
    {
        QFETCH(QString, name);
        QFETCH(QSize, size);
        // Loads from the compiled-in resource tree, so a missing or unreadable entry shows up as a
        // null pixmap and names the file in the failure.
        const QPixmap picture(QStringLiteral(":/image/skin/") + name);
        QVERIFY2(!picture.isNull(), qPrintable(name));
        QCOMPARE(picture.size(), size);
    }

    // Without a (normal) picture these buttons draw nothing, not even text.
    void emptyPicturePaintsNothing_data()
    {
        // The kind values 0 to 3 select a branch of the switch below; 3 falls to the default
        // branch.
        QTest::addColumn<int>("kind");
        QTest::newRow("MvCheckableBtn") << 0;
        QTest::newRow("MvEnterButton") << 1;
        QTest::newRow("MvPicTextBtn") << 2;
        QTest::newRow("MvSideButton") << 3;
    }
    void emptyPicturePaintsNothing()
    {
        QFETCH(int, kind);
        // Held as the common base class, so one render check covers all four button types.
        std::unique_ptr<QPushButton> button;
        switch (kind) {
        case 0: {
            auto *b = new MvCheckableBtn;
            // A text colour and the checked look are set, so the blank result cannot be blamed on
            // a missing colour or an unchecked state.
            b->SetTextColor(Qt::black);
            b->SetCheckedLook(true);
            button.reset(b);
            break;
        }
        case 1: {
            auto *b = new MvEnterButton(QString(), 60, 40);
            b->SetHighlighted(true);
            button.reset(b);
            break;
        }
        case 2: {
            auto *b = new MvPicTextBtn;
            // Only the second picture is given; the first stays empty, which the test expects to
            // suppress all painting even though another picture and colours exist.
            b->SetPictures(QString(), solidPicture(QStringLiteral("a.png"), QSize(8, 8), Qt::red));
            b->SetBackgroundColors(Qt::red, Qt::red, Qt::red, Qt::black);
            b->SetTextColors(Qt::black, Qt::black, Qt::black);
            button.reset(b);
            break;
        }
        default: {
            auto *b = new MvSideButton;
            b->SetPictures(QString(), solidPicture(QStringLiteral("a.png"), QSize(8, 8), Qt::red));
            b->SetCheckedLook(true);
            button.reset(b);
            break;
        }
        }
        // Text is set after construction on every kind, so the blank render shows that the text is
        // skipped too, not just the picture.
        button->setText(QStringLiteral("文字 text"));
        button->resize(60, 40);
        QVERIFY(isBlank(renderOf(*button)));
    }

    void checkableBtnPaintsPictureOfLook()
    {
        MvCheckableBtn button;
        button.resize(60, 20);
        button.SetPictures(solidPicture(QStringLiteral("n.png"), QSize(10, 10), Qt::blue),
                           solidPicture(QStringLiteral("c.png"), QSize(10, 10), Qt::green));
        // With a 60 x 20 button and a 10 x 10 picture at offset 3, the picture covers columns
        // 3..12 and rows (20 - 10) / 2 = 5 through 14, which the three pixel checks below probe.
        button.SetPictureOffset(3);
        // Picture at x = offset, vertically centred: rows 5..14.
        QImage image = renderOf(button);
        QVERIFY(near(image.pixel(3, 5), Qt::blue));
        QVERIFY(near(image.pixel(12, 14), Qt::blue));
        // Column 2 lies just left of the offset, so it must stay fully transparent.
        QCOMPARE(qAlpha(image.pixel(2, 10)), 0);

        // Switching to the checked look must swap in the second (green) picture at the same place.
        button.SetCheckedLook(true);
        QVERIFY(button.CheckedLook());
        image = renderOf(button);
        QVERIFY(near(image.pixel(3, 5), Qt::green));
    }

    void checkableBtnHoverCursor()
    {
        MvCheckableBtn button;
        sendEnter(button);
        // Entering sets the pointing-hand cursor and leaving restores the arrow; both are checked
        // against the widget's own cursor.
        QCOMPARE(button.cursor().shape(), Qt::PointingHandCursor);
        sendLeave(button);
        QCOMPARE(button.cursor().shape(), Qt::ArrowCursor);
    }

    void clickChoosenTogglesAndSignals()
    {
        MvClickChoosenButton button(nullptr, QString(), 40, 30);
        button.resize(40, 30);
        // The cell values set here are echoed back as the first two arguments of every cellclick.
        button.SetCell(2, 5);
        QSignalSpy spy(&button, &MvClickChoosenButton::cellclick);

        QTest::mouseClick(&button, Qt::LeftButton);
        QTest::mouseClick(&button, Qt::LeftButton);
        QCOMPARE(spy.count(), 2);
        // The third argument is the new chosen state: the first click chooses (true), the second
        // clicks it off again (false).
        QCOMPARE(spy.at(0), (QList<QVariant>{2, 5, true}));
        QCOMPARE(spy.at(1), (QList<QVariant>{2, 5, false}));
        QVERIFY(!button.IsChoosen());

        // Setting the chosen state directly must not emit, so the count stays at 2.
        button.SetChoosen(true);
        QVERIFY(button.IsChoosen());
        QCOMPARE(spy.count(), 2);

        sendEnter(button);
        QVERIFY(button.IsHover());
        sendLeave(button);
        QVERIFY(!button.IsHover());
    }

    void clickChoosenDrawsMarkWhenChosen()
    {
        MvClickChoosenButton button(
            nullptr, solidPicture(QStringLiteral("cell.png"), QSize(20, 20), Qt::blue), 48, 40);
        button.resize(48, 40);
        QImage image = renderOf(button);
        // Before choosing, even near the top-right corner at x = 39 the cell shows the picture,
        // since it is stretched over the whole 48 x 40 cell.
        QVERIFY(near(image.pixel(47 - 8, 3), Qt::blue)); // picture scaled over the whole cell

        button.SetChoosen(true);
        image = renderOf(button);
        // Once chosen, the mark colour appears near the top-right corner, while a pixel lower left
        // still shows the picture underneath.
        QVERIFY(near(image.pixel(48 - 8, 3), QColor(0xff, 0x55, 0x00)));
        QVERIFY(near(image.pixel(10, 30), Qt::blue));
    }

    void enterBorderCaption_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("caption");
        // The caption is the base file name cut at its first dash or dot: "star-01.png" gives
        // "star", "/p/cloud.big.png" gives "cloud".
        QTest::newRow("dash") << "star-01.png" << "star";
        QTest::newRow("folder") << "/pendant/moon.png" << "moon";
        QTest::newRow("two suffixes") << "/p/cloud.big.png" << "cloud";
        QTest::newRow("two dashes") << "a-b-c.png" << "a";
        // A name that starts with a dash leaves nothing before the cut, so the caption is empty.
        QTest::newRow("leading dash") << "-x.png" << "";
        QTest::newRow("chinese") << QStringLiteral("/p/猫耳-2.png") << QStringLiteral("猫耳");
    }
    void enterBorderCaption()
    {
        QFETCH(QString, path);
        QFETCH(QString, caption);
        // The caption is taken from the path alone; none of these files exist.
        MvEnterBorderButton button(nullptr, path, 80, 80);
        QCOMPARE(button.Caption(), caption);
    }

    void enterBorderClicksCarryCheckedState()
    {
        MvEnterBorderButton button(nullptr, QString(), 80, 80);
        button.resize(80, 80);
        // The button must be checkable, since each click is expected to report the toggled checked
        // state.
        QVERIFY(button.isCheckable());
        button.SetCell(1, 3);
        QSignalSpy spy(&button, &MvEnterBorderButton::cellclick);
        QTest::mouseClick(&button, Qt::LeftButton);
        QTest::mouseClick(&button, Qt::LeftButton);
        QCOMPARE(spy.count(), 2);
        // Unlike MvClickChoosenButton, the checked state comes first here, then the two cell
        // values.
        QCOMPARE(spy.at(0), (QList<QVariant>{true, 1, 3}));
        QCOMPARE(spy.at(1), (QList<QVariant>{false, 1, 3}));
    }

    void enterBorderPaintsChosenMarkWhenChecked()
    {
        MvEnterBorderButton button(
            nullptr, solidPicture(QStringLiteral("pic.png"), QSize(200, 200), Qt::blue), 80, 80);
        button.resize(80, 80);
        QImage image = renderOf(button);
        // Large picture: fitted into the 80 x 60 area less 2, centred, white around.
        QVERIFY(near(image.pixel(40, 30), Qt::blue));
        // A 200 x 200 square fitted into about 78 x 58 becomes about 58 x 58, centred, leaving
        // roughly columns 0..10 and 69..79 white; x = 5 and x = 72 fall in those margins.
        QVERIFY(near(image.pixel(5, 30), Qt::white));
        QVERIFY(near(image.pixel(72, 3), Qt::white));
        button.setChecked(true);
        image = renderOf(button);
        // Checking the button paints the mark colour at the corner that was white before.
        QVERIFY(near(image.pixel(72, 3), QColor(0xff, 0x55, 0x00)));
    }

    void cancelButtonEmptySlotOnlyAdds()
    {
        MvEnterBorderCancelButton slot;
        slot.resize(76, 76);
        slot.SetCell(0, 2);
        QSignalSpy add(&slot, &MvEnterBorderCancelButton::addelementclick);
        QSignalSpy cell(&slot, &MvEnterBorderCancelButton::cellclick);

        sendEnter(slot);
        // With no picture the cancel button stays hidden both on hover and on an explicit
        // ShowCancel.
        QVERIFY(slot.CancelButton()->isHidden());
        slot.ShowCancel();
        QVERIFY(slot.CancelButton()->isHidden());

        // A click on an empty slot emits only addelementclick, never cellclick.
        QTest::mouseClick(&slot, Qt::LeftButton, {}, QPoint(20, 40));
        QCOMPARE(add.count(), 1);
        QCOMPARE(cell.count(), 0);
    }

    void cancelButtonWithPicture()
    {
        MvEnterBorderCancelButton slot;
        slot.resize(76, 76);
        slot.SetCell(1, 2);
        slot.SetPicture(QStringLiteral("x.png"), true);
        // The 16 x 16 cancel button sits in the top-right corner: 76 - 16 = 60.
        QCOMPARE(slot.CancelButton()->geometry(), QRect(60, 0, 16, 16));
        QSignalSpy add(&slot, &MvEnterBorderCancelButton::addelementclick);
        QSignalSpy cell(&slot, &MvEnterBorderCancelButton::cellclick);
        QSignalSpy cancel(&slot, &MvEnterBorderCancelButton::cancelbtnclick);

        sendEnter(slot);
        QVERIFY(slot.IsHover());
        // With a picture, hovering shows the cancel button and leaving hides it again.
        QVERIFY(!slot.CancelButton()->isHidden());
        sendLeave(slot);
        QVERIFY(!slot.IsHover());
        QVERIFY(slot.CancelButton()->isHidden());

        QTest::mouseClick(&slot, Qt::LeftButton, {}, QPoint(20, 40));
        QCOMPARE(cell.count(), 1);
        // cellclick carries just the two cell values, with no state argument.
        QCOMPARE(cell.at(0), (QList<QVariant>{1, 2}));

        slot.ShowCancel();
        QVERIFY(!slot.CancelButton()->isHidden());
        // Clicking the cancel button itself emits cancelbtnclick with the cell and does not also
        // count as a slot click or an add.
        QTest::mouseClick(slot.CancelButton(), Qt::LeftButton);
        QCOMPARE(cancel.count(), 1);
        QCOMPARE(cancel.at(0), (QList<QVariant>{1, 2}));
        QCOMPARE(cell.count(), 1);
        QCOMPARE(add.count(), 0);

        // Clearing the picture returns the slot to its empty behaviour: cancel hidden and clicks
        // emit addelementclick again.
        slot.SetPicture(QString(), false);
        QVERIFY(slot.CancelButton()->isHidden());
        QTest::mouseClick(&slot, Qt::LeftButton, {}, QPoint(20, 40));
        QCOMPARE(add.count(), 1);
    }

    void cancelButtonPaintsSlot()
    {
        MvEnterBorderCancelButton slot;
        slot.resize(76, 76);
        // Add look: the grey plus of addelement.png, centred in (0, 2, 74, 74).
        QImage image = renderOf(slot);
        // Centre of the rectangle (0, 2, 74, 74) is (0 + 37, 2 + 37) = (37, 39).
        QVERIFY(near(image.pixel(37, 39), QColor(0x7f, 0x8b, 0x99)));
        // A small picture sits centred on the slot background.
        slot.SetPicture(solidPicture(QStringLiteral("p.png"), QSize(20, 10), Qt::blue), true);
        image = renderOf(slot);
        QVERIFY(near(image.pixel(37, 39), Qt::blue));
        // A pixel far from the 20 x 10 picture shows the slot background colour instead of
        // transparency.
        QVERIFY(near(image.pixel(5, 10), QColor(0xf5, 0xf6, 0xf7)));
    }

    void enterButtonLooks()
    {
        MvEnterButton button(solidPicture(QStringLiteral("e.png"), QSize(10, 10), Qt::blue), 60, 40);
        button.resize(60, 40);
        // Resting: picture in (6, 6, 48, 28) only.
        QImage image = renderOf(button);
        // Resting inset is 6 on each side of the 60 x 40 button (60 - 12 = 48, 40 - 12 = 28), so
        // column 5 is still empty and column 6 is picture.
        QCOMPARE(qAlpha(image.pixel(5, 20)), 0);
        QVERIFY(near(image.pixel(6, 20), Qt::blue));

        sendEnter(button);
        QVERIFY(button.IsHover());
        image = renderOf(button);
        // Hovering enlarges the picture: column 4 becomes picture while column 1 stays
        // transparent.
        QVERIFY(near(image.pixel(4, 20), Qt::blue));
        QCOMPARE(qAlpha(image.pixel(1, 20)), 0);

        button.SetHighlighted(true);
        QVERIFY(button.IsHighlighted());
        image = renderOf(button);
        // Highlighting adds the frame, which reaches column 3 just outside the hovered picture's
        // edge.
        QVERIFY(near(image.pixel(3, 20), QColor(0xff, 0x55, 0x00))); // 4-pixel frame on the inset edge

        sendLeave(button);
        QVERIFY(!button.IsHover());
    }

    void picTextBtnPressAndReleaseInside()
    {
        MvPicTextBtn button;
        button.resize(80, 30);
        QSignalSpy pressed(&button, &MvPicTextBtn::buttonpressed);
        QSignalSpy clicked(&button, &QPushButton::clicked);

        sendEnter(button);
        QCOMPARE(button.CurrentState(), int(MvPicTextBtn::StateHover));
        QCOMPARE(button.cursor().shape(), Qt::PointingHandCursor);
        // A left press inside moves the state from hover to pressed.
        QTest::mousePress(&button, Qt::LeftButton, {}, QPoint(10, 10));
        QCOMPARE(button.CurrentState(), int(MvPicTextBtn::StatePressed));
        // Releasing still inside (12, 12) emits buttonpressed once and drops back to hover; the
        // QPushButton clicked signal is expected not to fire.
        QTest::mouseRelease(&button, Qt::LeftButton, {}, QPoint(12, 12));
        QCOMPARE(pressed.count(), 1);
        QCOMPARE(button.CurrentState(), int(MvPicTextBtn::StateHover));
        QCOMPARE(clicked.count(), 0);

        // A right press does nothing; its release has no press to end.
        QTest::mouseClick(&button, Qt::RightButton, {}, QPoint(10, 10));
        QCOMPARE(pressed.count(), 1);

        sendLeave(button);
        QCOMPARE(button.CurrentState(), int(MvPicTextBtn::StateNormal));
        QCOMPARE(button.cursor().shape(), Qt::ArrowCursor);
    }

    void picTextBtnReleaseOutside()
    {
        MvPicTextBtn button;
        button.resize(80, 30);
        QSignalSpy pressed(&button, &MvPicTextBtn::buttonpressed);
        sendEnter(button);
        QTest::mousePress(&button, Qt::LeftButton, {}, QPoint(10, 10));
        // x = 200 is outside the 80-wide button, so the release emits nothing; CurrentState stays
        // pressed while IsPressed reports false.
        QTest::mouseRelease(&button, Qt::LeftButton, {}, QPoint(200, 10));
        QCOMPARE(pressed.count(), 0);
        QCOMPARE(button.CurrentState(), int(MvPicTextBtn::StatePressed));
        QVERIFY(!button.IsPressed());
        sendLeave(button);
        QCOMPARE(button.CurrentState(), int(MvPicTextBtn::StateNormal));

        // The abandoned press must not fire on a later stray release.
        sendEnter(button);
        // Right click after re-entering: must not complete the earlier left press that ended
        // outside.
        QTest::mouseClick(&button, Qt::RightButton, {}, QPoint(10, 10));
        QCOMPARE(pressed.count(), 0);
    }

    void picTextBtnPaintsStateColours_data()
    {
        QTest::addColumn<int>("state");
        QTest::addColumn<QColor>("background");
        QTest::addColumn<QColor>("picture");
        // The state column uses the numeric values that CurrentState is expected to return: 0
        // normal, 1 hover, 2 pressed.
        QTest::newRow("normal") << 0 << QColor(Qt::white) << QColor(Qt::blue);
        QTest::newRow("hover") << 1 << QColor(Qt::yellow) << QColor(Qt::green);
        QTest::newRow("pressed") << 2 << QColor(Qt::cyan) << QColor(Qt::green);
    }
    void picTextBtnPaintsStateColours()
    {
        QFETCH(int, state);
        QFETCH(QColor, background);
        QFETCH(QColor, picture);
        MvPicTextBtn button;
        button.resize(80, 30);
        button.SetPictures(solidPicture(QStringLiteral("n.png"), QSize(10, 10), Qt::blue),
                           solidPicture(QStringLiteral("a.png"), QSize(10, 10), Qt::green));
        button.SetBackgroundColors(Qt::white, Qt::yellow, Qt::cyan, Qt::black);
        button.SetTextColors(Qt::black, Qt::black, Qt::black);
        // Hover is reached by entering; pressed needs entering first and then a left press inside.
        if (state >= 1)
            sendEnter(button);
        if (state == 2)
            QTest::mousePress(&button, Qt::LeftButton, {}, QPoint(40, 15));
        QCOMPARE(button.CurrentState(), state);
        const QImage image = renderOf(button);
        // x = 75 lies right of the 10 x 10 picture, so it shows the state's background colour.
        QVERIFY(near(image.pixel(75, 15), background));
        // Normal shows the first picture; hover and pressed both show the second.
        QVERIFY(near(image.pixel(3, 15), picture)); // offset 2, centred: rows 10..19
    }

    void sideButtonLooks()
    {
        MvSideButton button;
        button.resize(88, 60);
        button.SetPictures(solidPicture(QStringLiteral("n.png"), QSize(20, 20), Qt::blue),
                           solidPicture(QStringLiteral("a.png"), QSize(20, 20), Qt::green));
        QImage image = renderOf(button);
        // A 20 x 20 picture centred at the top of the 88-wide button covers columns 34..53, which
        // x = 44 falls inside.
        QVERIFY(near(image.pixel(44, 10), Qt::blue)); // centred at the top
        // The marker column at the right edge stays empty when unchecked.
        QCOMPARE(qAlpha(image.pixel(87, 34)), 0);

        sendEnter(button);
        QVERIFY(button.IsHover());
        image = renderOf(button);
        QVERIFY(near(image.pixel(44, 10), Qt::green));
        QCOMPARE(qAlpha(image.pixel(87, 34)), 0); // hover has no marker
        sendLeave(button);
        QVERIFY(!button.IsHover());

        button.SetCheckedLook(true);
        image = renderOf(button);
        QVERIFY(near(image.pixel(44, 10), Qt::green));
        // Triangle marker at the right edge, centred on y = 20 + 8 + 6.
        QVERIFY(near(image.pixel(87, 34), QColor(0xeb, 0xec, 0xf0), 12));
    }

    // Prompt box: grey outline one pixel in, bold dark line above the middle,
    // grey line below it.
    void draggedButtonPaintsPrompt()
    {
        MvDraggedButton button;
        button.resize(160, 80);
        const QImage image = renderOf(button);
        // Outline colour on the left edge at x = 1; column 0 outside it stays transparent.
        QCOMPARE(QColor(image.pixel(1, 40)), QColor(0xeb, 0xec, 0xf0));
        // A QRect outline reaches one pixel past its right and bottom.
        QCOMPARE(QColor(image.pixel(80, 79)), QColor(0xeb, 0xec, 0xf0));
        QCOMPARE(QColor(image.pixel(159, 40)), QColor(0xeb, 0xec, 0xf0));
        QCOMPARE(qAlpha(image.pixel(0, 40)), 0);
        QCOMPARE(qAlpha(image.pixel(80, 0)), 0);
        // Scans the inner columns 2..157 of rows top to bottom - 1 and returns true at the first
        // pixel within 2 of the colour.
        auto holds = [&](int top, int bottom, const QColor &color) {
            for (int y = top; y < bottom; ++y)
                for (int x = 2; x < 158; ++x)
                    if (near(image.pixel(x, y), color, 2))
                        return true;
            return false;
        };
        // The dark line must appear only in the upper half (rows 2..39), and the grey line only in
        // the lower half (rows 40..77).
        QVERIFY(holds(2, 40, QColor(0x26, 0x29, 0x38)));
        QVERIFY(!holds(40, 78, QColor(0x26, 0x29, 0x38)));
        QVERIFY(holds(40, 78, QColor(0x7f, 0x8b, 0x99)));
        QVERIFY(!holds(2, 40, QColor(0x7f, 0x8b, 0x99)));
    }

    void draggedButtonDragEnter_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<bool>("accepted");
        // Only these four lowercase suffixes are accepted; "JPG" and "jpeg" are rejected, so
        // matching is by exact case and spelling.
        QTest::newRow("png") << "a.png" << true;
        QTest::newRow("jpg") << "a.jpg" << true;
        QTest::newRow("bmp") << "a.bmp" << true;
        QTest::newRow("gif") << "a.gif" << true;
        QTest::newRow("capital JPG") << "a.JPG" << false;
        QTest::newRow("jpeg") << "a.jpeg" << false;
        QTest::newRow("text") << "a.txt" << false;
    }
    void draggedButtonDragEnter()
    {
        QFETCH(QString, fileName);
        QFETCH(bool, accepted);
        ProbeDropButton button;
        QVERIFY(button.acceptDrops());
        QMimeData data;
        // No file is written at this path, so acceptance depends on the name in the URL alone.
        data.setUrls({QUrl::fromLocalFile(m_env->root() + QLatin1Char('/') + fileName)});
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        button.dragEnterEvent(&enter);
        QCOMPARE(enter.isAccepted(), accepted);
    }

    void draggedButtonWithoutUrlTakesNothing()
    {
        ProbeDropButton button;
        QMimeData data;
        // A path sent as plain text rather than as a URL must not be accepted.
        data.setText(QStringLiteral("/tmp/a.png"));
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        button.dragEnterEvent(&enter);
        QVERIFY(!enter.isAccepted());
    }

    // Only a picture that loads is passed on: a .png that is no picture, or
    // one cut short (its header reads, its picture does not), is not.
    void draggedButtonDrop_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("emits");
        QTest::newRow("whole png") << "whole" << true;
        QTest::newRow("png cut short") << "cut" << false;
        QTest::newRow("no picture") << "text" << false;
    }
    void draggedButtonDrop()
    {
        QFETCH(QString, kind);
        QFETCH(bool, emits);
        const QString path = m_env->root() + QStringLiteral("/dropped.png");
        if (kind == QLatin1String("whole")) {
            solidPicture(QStringLiteral("dropped.png"), QSize(4, 4), Qt::red);
        } else if (kind == QLatin1String("cut")) {
            // Writes a PNG whose header is intact but whose picture data is incomplete, and checks
            // the helper returns the same path.
            QCOMPARE(testsupport::writeCutShortPng(path, QSize(64, 48)), path);
            // The header alone still claims a picture.
            QImageReader reader(path);
            // The reader still reports 64 x 48 from the header, so a check on size alone would
            // wrongly accept this file.
            QCOMPARE(reader.size(), QSize(64, 48));
        } else {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            // Text under a .png name: the suffix passes the drag filter, so only actually loading
            // the file can reject it.
            file.write("not a picture");
        }
        ProbeDropButton button;
        QSignalSpy spy(&button, &MvDraggedButton::signal_draggedpicture);
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(path)});
        QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        button.dropEvent(&drop);
        if (emits) {
            QCOMPARE(spy.count(), 1);
            // The signal's single argument is the local path of the dropped file.
            QCOMPARE(spy.at(0).at(0).toString(), path);
        } else {
            QCOMPARE(spy.count(), 0);
        }
    }
};

// The moc include below is needed because TestButtons declares Q_OBJECT inside this .cpp file.
QTEST_MAIN(TestButtons)
#include "tst_buttons.moc"

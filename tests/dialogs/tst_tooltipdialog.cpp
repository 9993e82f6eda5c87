/*
 * Tests the tooltip box from outside: the widgets it builds and where they sit, how it paints, its
 * one shadow window, the switch between the single wide OK and the OK/Cancel pair, how its message
 * is split into lines at punctuation, and what exec returns for each button. Parts are found by
 * object name through a small helper. Modal runs are driven by a ModalDriver, which presses a
 * button when the next dialog shows and keeps a snapshot of what it saw. The global currentDialog
 * is reset around every test, because several tests check what the box leaves in it.
 */
#include "DialogTests.h"

#include "CurrentDialog.h"
#include "LayeredShadowWindow.h"
#include "MessageLines.h"
#include "ModalDriver.h"
#include "UiToolTipDialog.h"
#include "WidgetPictures.h"

#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QTextLayout>
#include <QTest>

using testsupport::ModalDriver;
using testsupport::ModalSnapshot;

namespace {

// Looks a child up by type and object name. On a miss it logs a warning with the name and returns
// null, so a renamed part shows up by name in the test output.
template <class T>
T *part(QWidget *box, const char *name)
{
    T *w = box->findChild<T *>(QLatin1String(name));
    if (!w)
        qWarning("missing part %s", name);
    return w;
}

// True only when the part exists and would be visible once the box is shown. isVisibleTo checks
// the hidden flags up to the box, so it gives the answer while the box itself is still hidden,
// where isVisible would give false for every part.
bool shownInBox(QWidget *box, const char *name)
{
    QWidget *w = part<QWidget>(box, name);
    return w && w->isVisibleTo(box);
}

} // namespace

class TestToolTipDialog : public QObject
{
    Q_OBJECT

private slots:
    // currentDialog is one global shared by all tests. Clearing it before and after each test
    // stops one test's value from reaching another's checks.
    void init() { currentDialog = nullptr; }
    void cleanup() { currentDialog = nullptr; }

    void buildsTheForm()
    {
        UiToolTipDialog box(QStringLiteral("网络连接失败"), nullptr);
        QCOMPARE(box.size(), QSize(302, 226));
        QCOMPARE(box.objectName(), QStringLiteral("UiToolTipDialog"));
        // Masking with WindowType_Mask compares only the window type and ignores hint flags such
        // as frameless.
        QCOMPARE(box.windowFlags() & Qt::WindowType_Mask, Qt::SplashScreen);
        QVERIFY(!box.isVisible());

        // One expected child: its object name, its geometry relative to the box, and its text. An
        // empty text marks a part that has none, such as the divider label_8 and the close button.
        struct Part
        {
            const char *name;
            QRect geometry;
            QString text;
        };
        const Part parts[] = {
            {"tipinfolabel", QRect(10, 50, 282, 101), QStringLiteral("网络连接失败")},
            {"pushButton_ok", QRect(33, 168, 236, 32), QStringLiteral("确定")},
            {"label_2", QRect(10, 11, 31, 12), QStringLiteral("提示")},
            {"label_8", QRect(0, 33, 302, 1), QString()},
            {"pushButton_close", QRect(276, 6, 20, 20), QString()},
            {"pushButton_oksmall", QRect(56, 170, 90, 32), QStringLiteral("确定")},
            {"pushButton_cancelsmall", QRect(156, 170, 90, 32), QStringLiteral("取消")},
        };
        // The text is read from the label when the QLabel cast succeeds and from the push button
        // otherwise, so every listed part is one of the two.
        for (const Part &p : parts) {
            QWidget *w = part<QWidget>(&box, p.name);
            QVERIFY2(w, p.name);
            QCOMPARE(w->geometry(), p.geometry);
            const QString text = qobject_cast<QLabel *>(w) ? qobject_cast<QLabel *>(w)->text()
                                                           : qobject_cast<QPushButton *>(w)->text();
            QCOMPARE(text, p.text);
        }
        auto *label = part<QLabel>(&box, "tipinfolabel");
        QVERIFY(label->wordWrap());
        QCOMPARE(label->alignment(), Qt::AlignHCenter | Qt::AlignVCenter);

        // A new box shows the single wide OK.
        QVERIFY(shownInBox(&box, "pushButton_ok"));
        QVERIFY(!shownInBox(&box, "pushButton_oksmall"));
        QVERIFY(!shownInBox(&box, "pushButton_cancelsmall"));
        QVERIFY(shownInBox(&box, "pushButton_close"));
        // The close button's pictures are served from the skin.
        for (const char *img : {":/image/skin/cancelbtn.png", ":/image/skin/cancelbtn_a.png"}) {
            QCOMPARE(QPixmap(QLatin1String(img)).size(), QSize(20, 20));
            QVERIFY(part<QWidget>(&box, "pushButton_close")->styleSheet().contains(QLatin1String(img)));
        }
    }

    // The form's look as painted: white box, divider, the primary button's
    // horizontal gradient and the secondary button's border and fill.
    void paintsTheFormLook()
    {
        UiToolTipDialog box(QString(), nullptr);
        QCOMPARE(box.windowTitle(), QStringLiteral("Dialog"));
        // Hides the pair so that the wide OK is the button painted for the gradient samples.
        box.setCancelVisible(false);
        QImage image = testsupport::renderOf(box);
        auto at = [&](int x, int y) { return QColor(image.pixel(x, y)); };
        // Row 33 is the one-pixel divider label_8 at (0, 33, 302, 1). Rows 20 and 34, on either
        // side of it, are the white background.
        QCOMPARE(at(150, 20), QColor(Qt::white));
        QCOMPARE(at(150, 33), QColor(0xec, 0xec, 0xec));
        QCOMPARE(at(150, 34), QColor(Qt::white));
        // pushButton_ok (33, 168, 236, 32): #ff4646 on the left to #ff5500 on the right.
        const QColor left = at(36, 184);
        const QColor right = at(265, 184);
        QCOMPARE(left.red(), 0xff);
        QVERIFY2(qAbs(left.green() - 0x46) <= 4 && qAbs(left.blue() - 0x46) <= 4, qPrintable(left.name()));
        QCOMPARE(right.red(), 0xff);
        QVERIFY2(qAbs(right.green() - 0x55) <= 4 && right.blue() <= 4, qPrintable(right.name()));

        box.setCancelVisible(true);
        // The at lambda captures image by reference, so after this render it reads the new picture
        // with the pair shown.
        image = testsupport::renderOf(box);
        // pushButton_cancelsmall (156, 170, 90, 32): 1 px #ebecf0 border, #f9f9f9 inside.
        QCOMPARE(at(158, 186), QColor(0xf9, 0xf9, 0xf9));
        // x 156 is the button's left edge, so this samples the one-pixel border, while x 158 lies
        // inside the fill.
        QCOMPARE(at(156, 186), QColor(0xeb, 0xec, 0xf0));
        // pushButton_oksmall (56, 170, 90, 32) has the primary look.
        QCOMPARE(at(59, 186).red(), 0xff);
        QVERIFY(at(59, 186).green() < 0x60);
    }

    // The box owns exactly one shadow child. Attach for the box's native window returns that same
    // object rather than a second one.
    void attachesOneShadow()
    {
        UiToolTipDialog box(QString(), nullptr);
        const auto shadows = box.findChildren<LayeredShadowWindow *>();
        QCOMPARE(shadows.size(), 1);
        QCOMPARE(LayeredShadowWindow::Attach(box.winId()), shadows.first());
    }

    // setCancelVisible switches both ways. True shows the small OK/Cancel pair and hides the wide
    // OK; false brings the wide OK back and hides the pair.
    void cancelVisibleSwitchesLayouts()
    {
        UiToolTipDialog box(QStringLiteral("确认删除?"), nullptr);
        box.setCancelVisible(true);
        QVERIFY(!shownInBox(&box, "pushButton_ok"));
        QVERIFY(shownInBox(&box, "pushButton_oksmall"));
        QVERIFY(shownInBox(&box, "pushButton_cancelsmall"));
        box.setCancelVisible(false);
        QVERIFY(shownInBox(&box, "pushButton_ok"));
        QVERIFY(!shownInBox(&box, "pushButton_oksmall"));
        QVERIFY(!shownInBox(&box, "pushButton_cancelsmall"));
    }

    void setTextReplacesTheMessage()
    {
        UiToolTipDialog box(QStringLiteral("a"), nullptr);
        box.setText(QStringLiteral("b"));
        QCOMPARE(part<QLabel>(&box, "tipinfolabel")->text(), QStringLiteral("b"));
        // Laid out in lines as the constructor's text is.
        box.setText(QStringLiteral("同步录制已停止：磁盘没有响应。已录制的内容已保存。直播照常进行。"));
        QCOMPARE(part<QLabel>(&box, "tipinfolabel")->text(),
                 QStringLiteral("同步录制已停止：磁盘没有响应。") + QChar(QChar::LineSeparator)
                     + QStringLiteral("已录制的内容已保存。直播照常进行。"));
    }

    void longTextWraps()
    {
        // The sentence repeated twice is far wider than the 282-pixel label. Stripping the
        // inserted separators must give back the whole message, and heightForWidth at the label's
        // width must come out above one line's height.
        const QString text = QStringLiteral("当前网络状况不佳，推流连接已经断开，请检查网络设置后重新开始直播。").repeated(2);
        UiToolTipDialog box(text, nullptr);
        auto *label = part<QLabel>(&box, "tipinfolabel");
        QCOMPARE(label->text().remove(QChar::LineSeparator), text);
        const int oneLine = label->fontMetrics().height();
        QVERIFY(label->heightForWidth(282) > oneLine);
        QCOMPARE(label->alignment(), Qt::AlignHCenter | Qt::AlignVCenter);
    }

    // Qt wraps Chinese between any two characters: "已写|入" and "内|容" are
    // words split. The box's lines end at the text's punctuation, laid out
    // as the label paints them.
    void linesBreakAtPunctuation_data()
    {
        QTest::addColumn<QString>("message");
        // Each of five reasons is put into two message templates, giving ten rows. Three more
        // follow: a message with no reason, a long repeated text and a short one-line message.
        for (const char *reason : {"视频设置已改变", "磁盘空间已满", "磁盘没有响应", "录制文件夹无法写入", "写入文件出错"}) {
            const QString r = QString::fromUtf8(reason);
            QTest::newRow(qPrintable(QStringLiteral("stopped: ") + r))
                << QStringLiteral("同步录制已停止：%1。已录制的内容已保存。直播照常进行。").arg(r);
            QTest::newRow(qPrintable(QStringLiteral("end lost: ") + r))
                << QStringLiteral("同步录制的结尾未能写入：%1。已写入磁盘的内容已保存。").arg(r);
        }
        QTest::newRow("not started") << QStringLiteral("同步录制未能开始，请检查录制文件夹能否写入。直播照常进行。");
        QTest::newRow("four lines")
            << QStringLiteral("当前网络状况不佳，推流连接已经断开，请检查网络设置后重新开始直播。").repeated(2);
        QTest::newRow("one short line") << QStringLiteral("网络连接失败");
    }
    void linesBreakAtPunctuation()
    {
        QFETCH(QString, message);
        UiToolTipDialog box(message, nullptr);
        auto *label = part<QLabel>(&box, "tipinfolabel");
        QString shown = label->text();
        // The words are the message's.
        QCOMPARE(QString(shown).remove(QChar::LineSeparator), message);

        // QLabel lays out a line feed in plain text as U+2028. Doing the same here gives
        // QTextLayout the same forced breaks the label has.
        shown.replace(QLatin1Char('\n'), QChar::LineSeparator);
        // The layout takes the label's font, centred alignment and word wrap, so the lines found
        // here match the painted ones.
        QTextLayout layout(shown, label->font());
        QTextOption option(Qt::AlignHCenter);
        option.setWrapMode(QTextOption::WordWrap);
        layout.setTextOption(option);
        // Both full-width and ASCII marks count as line ends, which allows for mixed-language
        // messages.
        const QString punctuation = QStringLiteral("。，、：；！？,;!?");
        QStringList lines;
        qreal height = 0;
        layout.beginLayout();
        // Every line gets the label's contents width. Its text is cut from the string by start and
        // length, and the separator that ended it is dropped before the line is stored.
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(label->contentsRect().width());
            height += line.height();
            QString text = shown.mid(line.textStart(), line.textLength());
            text.remove(QChar::LineSeparator);
            lines << text;
        }
        layout.endLayout();
        // Joined with '|' so that a failure message shows where each line ended.
        const QString all = lines.join(QLatin1Char('|'));
        // Every line except the last must end in one of the marks once trailing blanks are
        // trimmed. The last line may end anywhere, as in the short one-line row.
        for (int i = 0; i + 1 < lines.size(); ++i)
            QVERIFY2(punctuation.contains(lines.at(i).trimmed().right(1)), qPrintable(all));
        // The summed line heights must fit in the label's contents height, so no line is clipped.
        QVERIFY2(height <= label->contentsRect().height(), qPrintable(all));
        // Nothing is left alone at the end of a line or the start of the next.
        for (const QString &line : lines)
            QVERIFY2(!line.trimmed().isEmpty(), qPrintable(all));
    }

    // The message's own line feeds stay; a clause wider than the box is left
    // whole, for Qt to wrap.
    void messageLinesKeepTheMessagesBreaks_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("lines");
        const QChar sep(QChar::LineSeparator);
        // An empty message gives an empty result, not a lone separator.
        QTest::newRow("empty") << QString() << QString();
        // The message's own line feed stays a line feed, and no separator is added beside it, even
        // though the line before it ends in punctuation.
        QTest::newRow("line feed") << QStringLiteral("第一行。\n第二行") << QStringLiteral("第一行。\n第二行");
        // Thirty copies of one character form a clause wider than 282 pixels. It is still kept
        // whole between two separators instead of being cut into pieces.
        QTest::newRow("clause wider than the box")
            << QStringLiteral("好。") + QString(30, QChar(0x5b57)) + QStringLiteral("。好")
            << QStringLiteral("好。") + sep + QString(30, QChar(0x5b57)) + QStringLiteral("。") + sep
                   + QStringLiteral("好");
        // The break falls after the second comma, not the first, so commas that still fit on the
        // current line are passed over. The blank after the comma stays at the end of the first
        // line.
        QTest::newRow("blanks stay with their comma")
            << QStringLiteral("Stopped, disk full, what was recorded up to then is kept on the disk.")
            << QStringLiteral("Stopped, disk full, ") + sep
                   + QStringLiteral("what was recorded up to then is kept on the disk.");
    }
    void messageLinesKeepTheMessagesBreaks()
    {
        QFETCH(QString, message);
        QFETCH(QString, lines);
        // A fixed 14-pixel font and the label's width of 282 keep the expected splits independent
        // of the system font.
        QFont font;
        font.setPixelSize(14);
        QCOMPARE(messageLines(message, QFontMetrics(font), 282), lines);
    }

    void execResults_data()
    {
        QTest::addColumn<bool>("question");
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("result");
        QTest::addColumn<QStringList>("buttons");
        const QStringList single{QStringLiteral("确定")};
        const QStringList pair{QStringLiteral("确定"), QStringLiteral("取消")};
        // The result is exec's return: 1 for an OK button and 0 for cancel or close. The button
        // list holds the texts seen during the run, with the close button's empty text removed
        // later.
        QTest::newRow("single OK") << false << "pushButton_ok" << 1 << single;
        QTest::newRow("single, close") << false << "pushButton_close" << 0 << single;
        QTest::newRow("question OK") << true << "pushButton_oksmall" << 1 << pair;
        QTest::newRow("question cancel") << true << "pushButton_cancelsmall" << 0 << pair;
        QTest::newRow("question, close") << true << "pushButton_close" << 0 << pair;
        // press also finds a button by its text instead of its object name.
        QTest::newRow("question, by text") << true << "取消" << 0 << pair;
    }
    void execResults()
    {
        QFETCH(bool, question);
        QFETCH(QString, button);
        QFETCH(int, result);
        QFETCH(QStringList, buttons);

        ModalDriver driver;
        QDialog *during = nullptr;
        bool wasBox = false;
        bool pressed = false;
        // Runs once, when the next modal dialog shows. It records currentDialog while exec is
        // running, then presses the button. If the press fails it rejects the dialog, so exec
        // still returns and the test fails on pressed instead of hanging.
        driver.onNext([&](QWidget *dialog) {
            during = currentDialog;
            wasBox = currentDialog == dialog;
            pressed = ModalDriver::press(dialog, button);
            if (!pressed)
                static_cast<QDialog *>(dialog)->reject();
        });
        {
            // The box lives in an inner scope so that its destruction comes before the final
            // check, which shows that currentDialog is cleared when the box goes.
            UiToolTipDialog box(QStringLiteral("需要先登录!"), nullptr);
            box.setCancelVisible(question);
            QCOMPARE(box.exec(), result);
            QVERIFY(pressed);
            QVERIFY(driver.waitDone());
            QVERIFY2(driver.errors().isEmpty(), qPrintable(driver.errors().join('\n')));
            QVERIFY(wasBox);
            QCOMPARE(during, static_cast<QDialog *>(&box));
            // Still the box after exec: it is cleared when the box goes.
            QCOMPARE(currentDialog.data(), static_cast<QDialog *>(&box));
            QVERIFY(!box.isVisible());
        }
        QVERIFY(currentDialog.isNull());

        // The snapshot was taken while the box was running, so it can still be read after the box
        // is destroyed.
        const ModalSnapshot seen = driver.last();
        QCOMPARE(seen.className, QStringLiteral("UiToolTipDialog"));
        QCOMPARE(seen.text("tipinfolabel"), QStringLiteral("需要先登录!"));
        QCOMPARE(seen.text("label_2"), QStringLiteral("提示"));
        // The close button has no text; the others are the layout's.
        QStringList shownTexts = seen.buttons;
        shownTexts.removeAll(QString());
        QCOMPARE(shownTexts, buttons);
    }

    void emptyTextShowsEmptyLabelAndSingleOk()
    {
        ModalDriver driver;
        // This press is given by button text and is queued before the box exists. The driver acts
        // on whichever modal dialog shows next.
        driver.pressNext(QStringLiteral("确定"));
        UiToolTipDialog box(QString(), nullptr);
        QCOMPARE(box.exec(), 1);
        QVERIFY(driver.waitDone());
        QVERIFY(driver.errors().isEmpty());
        QCOMPARE(driver.last().text("tipinfolabel"), QString());
        QVERIFY(driver.last().hasButton(QStringLiteral("pushButton_ok")));
        QVERIFY(!driver.last().hasButton(QStringLiteral("pushButton_cancelsmall")));
    }

    // Destroying a box that never ran exec leaves another dialog's pointer in currentDialog
    // untouched.
    void boxNeverRunLeavesCurrentDialog()
    {
        QDialog other;
        currentDialog = &other;
        {
            UiToolTipDialog box(QStringLiteral("x"), nullptr);
        }
        QCOMPARE(currentDialog.data(), &other);
    }

    // Destruction clears currentDialog only while it still points to the box. Here it already
    // points to another dialog, which stays.
    void boxLeavesAPointerThatMovedOn()
    {
        QDialog other;
        ModalDriver driver;
        driver.pressNext(QStringLiteral("pushButton_ok"));
        {
            UiToolTipDialog box(QStringLiteral("x"), nullptr);
            QCOMPARE(box.exec(), 1);
            QVERIFY(driver.waitDone());
            // Another dialog starts running before the box goes.
            currentDialog = &other;
        }
        QCOMPARE(currentDialog.data(), &other);
    }

    void boxInsideAnotherModalDialog()
    {
        QDialog outer;
        outer.setObjectName(QStringLiteral("outer"));
        int boxResult = -1;
        // afterBox starts at outer, so a null value can only come from the box's own departure.
        QDialog *afterBox = &outer;
        bool outerStillRunning = false;
        QWidget *first = nullptr;

        ModalDriver driver;
        // Runs when outer shows. It runs the box as outer's child inside outer's modal loop, then
        // records currentDialog and whether outer is still up, and finally rejects outer to end
        // its exec.
        driver.onNext([&](QWidget *dialog) {
            first = dialog;
            {
                UiToolTipDialog box(QStringLiteral("确定要退出吗?"), &outer);
                box.setCancelVisible(true);
                boxResult = box.exec();
            }
            afterBox = currentDialog;
            outerStillRunning = outer.isVisible();
            outer.reject();
        });
        // Queued after the callback, so it applies to the second modal dialog to show, which is
        // the box, and answers it with cancel (result 0).
        driver.pressNext(QStringLiteral("pushButton_cancelsmall"));

        currentDialog = &outer; // as the title bar does around the settings dialog
        QCOMPARE(outer.exec(), int(QDialog::Rejected));
        QVERIFY(driver.waitDone());
        QCOMPARE(first, static_cast<QWidget *>(&outer));
        QVERIFY2(driver.errors().isEmpty(), qPrintable(driver.errors().join('\n')));
        QCOMPARE(boxResult, 0);
        QVERIFY(outerStillRunning);
        // Not a stack: the box's departure leaves null, not the outer dialog.
        QCOMPARE(afterBox, nullptr);
        // The driver saw two modal dialogs, outer first and then the box.
        QCOMPARE(driver.seen().size(), 2);
        QCOMPARE(driver.seen().at(0).objectName, QStringLiteral("outer"));
        QCOMPARE(driver.seen().at(1).className, QStringLiteral("UiToolTipDialog"));
    }
};

// Returns a new test object. main takes ownership of it through a unique_ptr.
QObject *createToolTipDialogTests()
{
    return new TestToolTipDialog;
}

#include "tst_tooltipdialog.moc"

// The preview on a real X server: the canvas fitted into the window, the
// overlay over it only, a window covered, resized or destroyed; and a frame
// put into the window only when the window would show something else.

#include "ScreenPictures.h"

#include "DebugCapture.h"
#include "preview/PreviewOutput.h"

#include <QElapsedTimer>
#include <QPainter>
#include <QScopeGuard>
#include <QTest>
#include <QWindow>

#include <memory>

using namespace mediax11;
using castcore::PreviewOutput;

namespace {

// A canvas in the four quadrant colours.
QImage quadrantCanvas(const QSize &size)
{
    // Halves are width/2 and height/2 rounded down, and the right and bottom rectangles take the
    // rest, so an odd size leaves no pixel unpainted. kQuadrantColors runs top-left, top-right,
    // bottom-left, bottom-right.
    QImage canvas(size, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&canvas);
    const int w = size.width() / 2;
    const int h = size.height() / 2;
    p.fillRect(0, 0, w, h, kQuadrantColors[0]);
    p.fillRect(w, 0, size.width() - w, h, kQuadrantColors[1]);
    p.fillRect(0, h, w, size.height() - h, kQuadrantColors[2]);
    p.fillRect(w, h, size.width() - w, size.height() - h, kQuadrantColors[3]);
    return canvas;
}

// The canvas shown `shown` pixels wide from `left` over the whole height,
// black beside it.
QString fittedMismatch(const QImage &picture, const QSize &window, int left, int shown)
{
    // Returns empty when the picture matches, otherwise what failed. Margins are sampled at the
    // top, middle and bottom rows, at the first and last column of each margin. For 4:3 in 800x450
    // (left 100, shown 600) that is x 0 and 99 on the left, 700 and 799 on the right. With a
    // negative left, no sampled column lies in a margin and none is checked.
    if (picture.size() != window)
        return QStringLiteral("picture %1x%2").arg(picture.width()).arg(picture.height());
    QString m = quadrantMismatch(picture, QRect(left, 0, shown, window.height()), 4);
    if (!m.isEmpty())
        return m;
    const int right = left + shown;
    for (int y : {0, window.height() / 2, window.height() - 1}) {
        for (int x : {0, left - 1, right, window.width() - 1}) {
            if (x >= 0 && x < left) {
                m = colorMismatch(picture, QPoint(x, y), Qt::black, 0);
            } else if (x >= right && x < window.width()) {
                m = colorMismatch(picture, QPoint(x, y), Qt::black, 0);
            }
            if (!m.isEmpty())
                return QStringLiteral("margin: ") + m;
        }
    }
    return QString();
}

// Shows the same frame again and again, as the frame clock does, until
// `calls` calls in a row, at least 300 ms (three overlay checks) long, put
// nothing; false when it never settles.
template <typename Show>
bool settles(PreviewOutput &out, Show show, int calls = 15)
{
    // Each change in framesPut restarts both the quiet count and the quiet timer, so a late put
    // needs another full quiet stretch. With 20 ms between calls, 15 calls are about the 300 ms
    // asked for. qWait also runs the event loop, so window events reach the output between calls;
    // after 10 s the answer is false.
    QElapsedTimer timer;
    timer.start();
    int64_t puts = out.framesPut();
    int quiet = 0;
    QElapsedTimer quietFor;
    quietFor.start();
    while (timer.elapsed() < 10000) {
        show();
        QTest::qWait(20);
        if (out.framesPut() != puts) {
            puts = out.framesPut();
            quiet = 0;
            quietFor.restart();
        } else if (++quiet >= calls && quietFor.elapsed() >= 300) {
            return true;
        }
    }
    return false;
}

// The main window with the preview as a native child of updates disabled,
// as the program has it.
struct PreviewWindow
{
    QWidget top;
    QWidget *preview = nullptr;

    PreviewWindow()
    {
        // Frameless at the screen's origin, so screen and top-window coordinates agree and the
        // preview's origin is (100, 50), which the cover in windowUncoveredIsWholeAgain relies on.
        top.setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
        top.setGeometry(0, 0, 1200, 600);
        preview = new QWidget(&top);
        preview->setGeometry(100, 50, 800, 450);
        // With updates disabled, Qt sends the preview no paint events to draw over what the output
        // puts. winId() makes it a native window before show, giving attach an X window of its
        // own.
        preview->setUpdatesEnabled(false);
        preview->winId();
        top.show();
    }
};

} // namespace

class PreviewOutputTest : public QObject
{
    Q_OBJECT

private slots:
    void fitsCanvasToWindow_data()
    {
        QTest::addColumn<QSize>("canvas");
        QTest::addColumn<int>("left");
        QTest::addColumn<int>("shown");
        // The window is 800x450, and each canvas here is scaled to its height, by 450/720. 1280
        // wide becomes 800 from 0. 960 becomes 600, centred from (800 - 600)/2 = 100. 1920 becomes
        // 1200 from (800 - 1200)/2 = -200, losing 200 columns on each side.
        QTest::newRow("16:9 fills the window") << QSize(1280, 720) << 0 << 800;
        QTest::newRow("4:3 centred between black") << QSize(960, 720) << 100 << 600;
        QTest::newRow("8:3 cut at both sides") << QSize(1920, 720) << -200 << 1200;
    }
    void fitsCanvasToWindow()
    {
        QFETCH(QSize, canvas);
        QFETCH(int, left);
        QFETCH(int, shown);
        PreviewWindow w;
        QVERIFY(QTest::qWaitForWindowExposed(&w.top));
        PreviewOutput out;
        QVERIFY(out.attach(w.preview->winId()));
        QVERIFY(out.attached());
        const QImage image = quadrantCanvas(canvas);
        out.show(image, {});
        // lastPicture is ready as soon as show returns, while the X server may show the window's
        // pixels later, so only the grab is retried with QTRY.
        QString m = fittedMismatch(out.lastPicture(), QSize(800, 450), left, shown);
        QVERIFY2(m.isEmpty(), qPrintable(QStringLiteral("last picture: ") + m));
        QTRY_VERIFY2((m = fittedMismatch(grabWindow(w.preview->winId()), QSize(800, 450), left, shown)).isEmpty(),
                     qPrintable(QStringLiteral("window: ") + m));
    }

    void overlayOnPreviewOnly()
    {
        PreviewWindow w;
        QVERIFY(QTest::qWaitForWindowExposed(&w.top));
        PreviewOutput out;
        QVERIFY(out.attach(w.preview->winId()));
        const QImage canvas = quadrantCanvas(QSize(960, 720));
        const QImage before = canvas.copy();
        // The overlay paints in the preview window's pixels over the fitted picture, and the
        // caller's canvas must stay as it was.
        out.show(canvas, [](QPainter *p) {
            p->setPen(QPen(Qt::white, 1));
            p->drawRect(150, 20, 100, 60); // preview pixels: 150..250, 20..80
        });
        QCOMPARE(canvas, before);
        // These are the corners and edge midpoints of the one-pixel frame. (200, 50) inside it
        // lies in the top-left quadrant, which for 4:3 spans x 100 to 400 and y 0 to 225.
        const QPoint frame[] = {{150, 20}, {250, 20}, {150, 80}, {250, 80}, {200, 20}, {150, 50}};
        QString m;
        QTRY_VERIFY2(([&] {
                         const QImage g = grabWindow(w.preview->winId());
                         for (const QPoint &p : frame)
                             if (!(m = colorMismatch(g, p, Qt::white, 0)).isEmpty())
                                 return false;
                         // Inside the frame the canvas still shows.
                         m = colorMismatch(g, QPoint(200, 50), kQuadrantColors[0]);
                         return m.isEmpty();
                     }()),
                     qPrintable(m));
        for (const QPoint &p : frame)
            QVERIFY(sameColor(out.lastPicture().pixel(p), Qt::white, 0));

        // The next frames have no overlay, and nothing of it is left.
        QTRY_VERIFY2((out.show(canvas, {}),
                      m = fittedMismatch(grabWindow(w.preview->winId()), QSize(800, 450), 100, 600)).isEmpty(),
                     qPrintable(m));
    }

    void windowUncoveredIsWholeAgain()
    {
        PreviewWindow w;
        QVERIFY(QTest::qWaitForWindowExposed(&w.top));
        PreviewOutput out;
        QVERIFY(out.attach(w.preview->winId()));
        const QImage canvas = quadrantCanvas(QSize(1280, 720));
        out.show(canvas, {});
        QString m;
        QTRY_VERIFY2((m = fittedMismatch(grabWindow(w.preview->winId()), QSize(800, 450), 0, 800)).isEmpty(),
                     qPrintable(m));

        // Over the preview's (200, 150) to (400, 250).
        std::unique_ptr<QWidget> cover = solidWindow(QRect(300, 200, 200, 100), Qt::magenta);
        cover->show();
        QVERIFY(QTest::qWaitForWindowExposed(cover.get()));
        // (300, 200) in the preview's grab lies under the cover, so magenta there shows that the
        // cover is mapped over the preview.
        QTRY_VERIFY(sameColor(grabWindow(w.preview->winId()).pixel(300, 200), Qt::magenta));
        // The canvas shown after uncovering is the same one, so any put beyond this count comes
        // from the exposure alone.
        const int64_t putsCovered = out.framesPut();
        cover->hide();
        // The server has unmapped it once Qt hears so.
        QTRY_VERIFY(!cover->windowHandle()->isExposed());
        // The same canvas: the exposure alone brings the frame back.
        QTRY_VERIFY2((out.show(canvas, {}),
                      m = fittedMismatch(grabWindow(w.preview->winId()), QSize(800, 450), 0, 800)).isEmpty(),
                     qPrintable(m));
        QVERIFY(out.framesPut() > putsCovered);
    }

    void putsOnlyFramesThatDiffer()
    {
        PreviewWindow w;
        QVERIFY(QTest::qWaitForWindowExposed(&w.top));
        PreviewOutput out;
        QVERIFY(out.attach(w.preview->winId()));
        QImage canvas = quadrantCanvas(QSize(1280, 720));
        QString text = QStringLiteral("FPS: 25");
        int overlayCalls = 0;
        const auto overlay = [&](QPainter *p) {
            ++overlayCalls;
            p->setPen(Qt::white);
            p->drawText(QRect(10, 10, 200, 30), 0, text);
        };
        const auto showIt = [&] { out.show(canvas, overlay); };
        QCOMPARE(out.framesPut(), 0);
        showIt();
        QCOMPARE(out.framesPut(), 1);
        QVERIFY(settles(out, showIt));

        // Nothing changes: nothing is put, and the overlay is only asked now and then.
        int64_t puts = out.framesPut();
        const int callsBefore = overlayCalls;
        // Ten shows in a row with no wait put nothing and run the overlay at most four times, so
        // it is not run on every show.
        for (int i = 0; i < 10; ++i)
            showIt();
        QCOMPARE(out.framesPut(), puts);
        QVERIFY2(overlayCalls - callsBefore <= 4, qPrintable(QString::number(overlayCalls - callsBefore)));

        // The overlay paints something else: one frame.
        text = QStringLiteral("FPS: 24");
        // A changed overlay shows only once the output next asks for it, so shows repeat until a
        // frame is put. Exactly one is, and settling adds none.
        QTRY_VERIFY((showIt(), out.framesPut() > puts));
        QCOMPARE(out.framesPut(), puts + 1);
        QVERIFY(settles(out, showIt));
        QCOMPARE(out.framesPut(), puts + 1);
        QString m;
        // (400, 300) of the 800x450 window lies in the bottom-right quadrant of the 16:9 canvas
        // that fills it.
        QTRY_VERIFY2((m = colorMismatch(grabWindow(w.preview->winId()), QPoint(400, 300), kQuadrantColors[3]))
                         .isEmpty(),
                     qPrintable(m));

        // And again, as a still scene's figures change each second: the
        // same fitted canvas under the new text.
        const QImage before = out.lastPicture();
        text = QStringLiteral("FPS: 23");
        puts = out.framesPut();
        QTRY_VERIFY((showIt(), out.framesPut() > puts));
        QCOMPARE(out.framesPut(), puts + 1);
        const QImage after = out.lastPicture();
        QCOMPARE(after.size(), before.size());
        // Below row 60, past the text box at 10..40, the pictures match. The top-left 220x45 holds
        // the text and must differ.
        QCOMPARE(after.copy(0, 60, after.width(), after.height() - 60), before.copy(0, 60, before.width(), before.height() - 60));
        QVERIFY(after.copy(0, 0, 220, 45) != before.copy(0, 0, 220, 45));

        // A new canvas: one frame, at once.
        puts = out.framesPut();
        // The temporary painter ends with the statement, so the canvas is all white before the
        // next show. Unlike an overlay change, a new canvas is put on that same show.
        QPainter(&canvas).fillRect(QRect(0, 0, 1280, 720), Qt::white);
        showIt();
        QCOMPARE(out.framesPut(), puts + 1);
        QVERIFY(settles(out, showIt));
        QCOMPARE(out.framesPut(), puts + 1);
        QTRY_VERIFY2((m = colorMismatch(grabWindow(w.preview->winId()), QPoint(400, 300), Qt::white)).isEmpty(),
                     qPrintable(m));
    }

    void followsResizedWindow()
    {
        PreviewWindow w;
        QVERIFY(QTest::qWaitForWindowExposed(&w.top));
        PreviewOutput out;
        QVERIFY(out.attach(w.preview->winId()));
        const QImage canvas = quadrantCanvas(QSize(1280, 720));
        out.show(canvas, {});
        QCOMPARE(out.lastPicture().size(), QSize(800, 450));

        // The new size reaches the X window later, so shows repeat until the picture follows it.
        // At 500 high the canvas is 1280 × 500/720, about 888.9 wide, and starts about 55.5 in.
        // The checks take 888 from 55.
        w.preview->resize(1000, 500);
        // 500 high: the canvas is 888 wide, from 55.
        QTRY_COMPARE((out.show(canvas, {}), out.lastPicture().size()), QSize(1000, 500));
        QString m = fittedMismatch(out.lastPicture(), QSize(1000, 500), 55, 888);
        QVERIFY2(m.isEmpty(), qPrintable(m));
        QTRY_VERIFY2((m = fittedMismatch(grabWindow(w.preview->winId()), QSize(1000, 500), 55, 888)).isEmpty(),
                     qPrintable(m));
        // Resized back: followed again, with the same canvas.
        w.preview->resize(800, 450);
        QTRY_COMPARE((out.show(canvas, {}), out.lastPicture().size()), QSize(800, 450));
        m = fittedMismatch(out.lastPicture(), QSize(800, 450), 0, 800);
        QVERIFY2(m.isEmpty(), qPrintable(m));
    }

    void destroyedWindowStopsQuietly()
    {
        auto w = std::make_unique<PreviewWindow>();
        QVERIFY(QTest::qWaitForWindowExposed(&w->top));
        PreviewOutput out;
        QVERIFY(out.attach(w->preview->winId()));
        const QImage canvas = quadrantCanvas(QSize(1280, 720));
        out.show(canvas, {});
        // Messages are collected from here on. After the window is destroyed, shows repeat until
        // the output logs about it. Five more shows must not log again, leaving one message, which
        // says the window is gone.
        testsupport::DebugCapture log;
        w.reset();
        QTRY_VERIFY((out.show(canvas, {}), log.contains(QStringLiteral("engine: the preview window"))));
        for (int i = 0; i < 5; ++i)
            out.show(canvas, {});
        QCOMPARE(log.messages().filter(QStringLiteral("engine: the preview window")).size(), 1);
        QVERIFY(log.messages().filter(QStringLiteral("engine: the preview window")).first().contains(
            QStringLiteral("gone")));
    }

    void unusableWindowDrawsNothing_data()
    {
        QTest::addColumn<bool>("realWindow");
        QTest::addColumn<bool>("withDisplay");
        QTest::addColumn<QString>("logged");
        // An empty `logged` skips the log check, since window 0 is only expected to fail.
        QTest::newRow("window 0") << false << true << QString();
        QTest::newRow("no such window") << true << true << QStringLiteral("does not exist");
        QTest::newRow("no DISPLAY") << true << false << QStringLiteral("needs an X display");
    }
    void unusableWindowDrawsNothing()
    {
        QFETCH(bool, realWindow);
        QFETCH(bool, withDisplay);
        QFETCH(QString, logged);
        const QByteArray saved = qgetenv("DISPLAY");
        // The guard puts DISPLAY back even when a check returns early.
        auto restore = qScopeGuard([&] { qputenv("DISPLAY", saved); });
        if (!withDisplay)
            qunsetenv("DISPLAY");
        testsupport::DebugCapture log;
        PreviewOutput out;
        // An id in no client's range: no such window.
        const WId window = realWindow ? (withDisplay ? WId(0x1ffffff) : WId(0x400001)) : WId(0);
        QVERIFY(!out.attach(window));
        QVERIFY(!out.attached());
        // Unattached, show must neither call the overlay nor make a picture.
        out.show(quadrantCanvas(QSize(1280, 720)), [](QPainter *) { QFAIL("no overlay without a window"); });
        QVERIFY(out.lastPicture().isNull());
        if (!logged.isEmpty())
            QCOMPARE(log.messages().filter(logged).size(), 1);
    }
};

std::unique_ptr<QObject> makePreviewOutputTest()
{
    // main owns the test object through the returned unique_ptr and hands it to the runner.
    return std::make_unique<PreviewOutputTest>();
}

#include "tst_previewoutput.moc"

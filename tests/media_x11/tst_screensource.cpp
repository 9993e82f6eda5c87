/*
 * Tests how ScreenSource turns a screen-capture SceneItem into a picture. Each test builds an item
 * with captureItem, hands it to update, then calls tick through tickUntil until a check on the
 * picture passes. Before each test, init installs the two kDisplays in the control's world, so a
 * display number in an item picks one of those rectangles; cleanup resets the control afterwards.
 * Pictures are checked against quadrant windows or against grabScreen of the same root region.
 * Some tests start a PrivateXServer without MIT-SHM, or reach it over TCP, and count the engine's
 * log lines that DebugCapture collects.
 */
#include "PrivateXServer.h"
#include "ScreenPictures.h"

#include "control/CastCoreControl.h"
#include "DebugCapture.h"
#include "sources/ScreenSource.h"

#include <QScopeGuard>
#include <QTest>

#include <memory>

using namespace mediax11;
using castcore::ScreenSource;
using castcore::SceneItem;

namespace {

// Display 0 is the whole 1280x1024 Xvfb screen; display 1 its right half.
const QRect kDisplays[2] = {QRect(0, 0, 1280, 1024), QRect(640, 0, 640, 1024)};

// The region is relative to the display. The canvas position takes the region's origin, and the
// canvas size and source size both take the region's size, so the picture is never scaled.
SceneItem captureItem(int display, const QRect &region)
{
    SceneItem it;
    it.kind = KindScreenCapture;
    it.display = display;
    it.x = region.x();
    it.y = region.y();
    it.width = it.sourceWidth = region.width();
    it.height = it.sourceHeight = region.height();
    return it;
}

// Ticks until `ok` holds for the picture; the message says what was seen.
template<typename Check>
QString tickUntil(ScreenSource &source, Check ok)
{
    // Keeps the last check's message, so a test that times out reports what the final picture
    // looked like.
    QString last;
    // 100 ticks with 50 ms waits gives X about five seconds to show a window and the source to
    // catch up.
    for (int i = 0; i < 100; ++i) {
        source.tick(castcore::MediaClock::now());
        last = ok(source.picture());
        // An empty message means the check passed, so the loop stops at the first good picture.
        if (last.isEmpty())
            return QString();
        QTest::qWait(50);
    }
    return last;
}

// Empty when the picture matches, pixel for pixel, what grabScreen returns for the same root
// rectangle; otherwise names the first differing pixel, scanning row by row.
QString sameAsScreen(const QImage &picture, const QRect &rootRect)
{
    // The size is checked first, so the pixel loops stay within both images of the same size.
    if (picture.size() != rootRect.size())
        return QStringLiteral("picture %1x%2").arg(picture.width()).arg(picture.height());
    const QImage screen = grabScreen(rootRect);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            if (picture.pixel(x, y) != screen.pixel(x, y))
                return QStringLiteral("differs from the screen at %1,%2").arg(x).arg(y);
    return QString();
}

// Empty when `picture` is `size` and wholly the four quadrants.
QString quadrantsOf(const QImage &picture, const QSize &size)
{
    // The quadrant check covers the whole picture, starting at its origin.
    if (picture.size() != size)
        return QStringLiteral("picture %1x%2").arg(picture.width()).arg(picture.height());
    return quadrantMismatch(picture, QRect(QPoint(0, 0), size), 0);
}

} // namespace

class ScreenSourceTest : public QObject
{
    Q_OBJECT

private slots:
    // Replaces the world's displays with kDisplays, in order, so display 0 is the whole screen and
    // display 1 its right half. The world is copied, edited and set back, so its other fields stay
    // as they were.
    void init()
    {
        castcore::World w = castcore::control().world();
        w.displays.clear();
        for (const QRect &d : kDisplays)
            w.displays.push_back({d.x(), d.y(), d.width(), d.height()});
        castcore::control().setWorld(w);
    }
    // Resets the control, so this test's world and queued values do not reach the next test.
    void cleanup() { castcore::control().reset(); }

    void capturesWindowQuadrants_data()
    {
        QTest::addColumn<QRect>("window");
        QTest::addColumn<int>("display");
        QTest::addColumn<QPoint>("origin");
        QTest::newRow("display 0") << QRect(100, 120, 200, 160) << 0 << QPoint(100, 120);
        // Display 1 starts at root x 640, so a window at root 740,200 sits at 100,200 relative to
        // that display.
        QTest::newRow("display 1, relative to it") << QRect(740, 200, 200, 160) << 1 << QPoint(100, 200);
    }
    void capturesWindowQuadrants()
    {
        QFETCH(QRect, window);
        QFETCH(int, display);
        QFETCH(QPoint, origin);
        QuadrantWindow shown(window);
        shown.show();
        QVERIFY(QTest::qWaitForWindowExposed(&shown));

        ScreenSource source;
        // The capture region is the window's rectangle in the display's coordinates, so a correct
        // mapping yields exactly the window.
        source.update(captureItem(display, QRect(origin, window.size())));
        const QString m = tickUntil(source, [](const QImage &p) {
            // The size is checked before the quadrants, so a wrong crop reports its size rather
            // than a pixel mismatch.
            if (p.size() != QSize(200, 160))
                return QStringLiteral("picture %1x%2").arg(p.width()).arg(p.height());
            return quadrantMismatch(p, QRect(0, 0, 200, 160), 0);
        });
        QVERIFY2(m.isEmpty(), qPrintable(m));
        const QImage::Format format = source.picture().format();
        // Either 32-bit format is accepted; the alpha check below confirms the pixels are opaque
        // in both cases.
        QVERIFY(format == QImage::Format_RGB32 || format == QImage::Format_ARGB32_Premultiplied);
        // Every pixel opaque, as RGB32 promises.
        QCOMPARE(qAlpha(source.picture().pixel(199, 159)), 255);
    }

    void followsWhatIsOnScreen()
    {
        QuadrantWindow shown(QRect(100, 120, 200, 160));
        shown.show();
        QVERIFY(QTest::qWaitForWindowExposed(&shown));
        ScreenSource oldRegion;
        oldRegion.update(captureItem(0, QRect(100, 120, 200, 160)));
        QString m = tickUntil(oldRegion, [](const QImage &p) { return quadrantMismatch(p, QRect(0, 0, 200, 160), 0); });
        QVERIFY2(m.isEmpty(), qPrintable(m));

        // Moves the window away from the captured region and waits until the window system reports
        // the new position.
        shown.move(700, 600);
        QTRY_COMPARE(shown.windowHandle()->position(), QPoint(700, 600));
        // The item, moved about the canvas by the scene, keeps its region.
        SceneItem moved = captureItem(0, QRect(100, 120, 200, 160));
        moved.x = 5;
        moved.y = 7;
        // Only the canvas position changes (5,7). The region the source reads must stay at
        // 100,120.
        oldRegion.update(moved);
        m = tickUntil(oldRegion, [](const QImage &p) {
            // Returning a message while the window still shows keeps tickUntil ticking until the
            // source has caught up with the screen.
            if (quadrantMismatch(p, QRect(0, 0, 200, 160), 0).isEmpty())
                return QStringLiteral("still the window");
            return sameAsScreen(p, QRect(100, 120, 200, 160));
        });
        QVERIFY2(m.isEmpty(), qPrintable(m));

        // A fresh source aimed at the window's new place finds the quadrants there.
        ScreenSource newRegion;
        newRegion.update(captureItem(0, QRect(700, 600, 200, 160)));
        m = tickUntil(newRegion, [](const QImage &p) { return quadrantMismatch(p, QRect(0, 0, 200, 160), 0); });
        QVERIFY2(m.isEmpty(), qPrintable(m));
    }

    void clipsToScreen_data()
    {
        QTest::addColumn<int>("display");
        QTest::addColumn<QRect>("region");
        QTest::addColumn<QRect>("clipped"); // root coordinates
        // The region spans x 1180 to 1380 and y 974 to 1074; the 1280x1024 screen cuts it to
        // 100x50.
        QTest::newRow("bottom right") << 0 << QRect(1180, 974, 200, 100) << QRect(1180, 974, 100, 50);
        // The region spans x -50 to 150 and y -30 to 70; clipping at 0 leaves 150x70 at the root
        // origin.
        QTest::newRow("top left") << 0 << QRect(-50, -30, 200, 100) << QRect(0, 0, 150, 70);
        // On display 1, x 600 is root x 1240; the screen's right edge at 1280 leaves 40 pixels of
        // width.
        QTest::newRow("display 1, right edge") << 1 << QRect(600, 10, 100, 100) << QRect(1240, 10, 40, 100);
    }
    void clipsToScreen()
    {
        QFETCH(int, display);
        QFETCH(QRect, region);
        QFETCH(QRect, clipped);
        // Something other than the root's pattern under the region.
        QuadrantWindow shown(clipped.adjusted(-20, -20, 20, 20));
        shown.show();
        QVERIFY(QTest::qWaitForWindowExposed(&shown));
        ScreenSource source;
        source.update(captureItem(display, region));
        // The expected picture is the clipped size, so the source must shrink the picture to the
        // screen rather than pad it.
        const QString m = tickUntil(source, [&](const QImage &p) { return sameAsScreen(p, clipped); });
        QVERIFY2(m.isEmpty(), qPrintable(m));
    }

    void wholeOutsideGivesNothing_data()
    {
        QTest::addColumn<int>("display");
        QTest::addColumn<QRect>("region");
        // x 1300 is past the 1280-wide screen.
        QTest::newRow("right of the screen") << 0 << QRect(1300, 0, 100, 100);
        // The region spans y -500 to -400, wholly above the screen.
        QTest::newRow("above the screen") << 0 << QRect(10, -500, 100, 100);
        // Display 1 is 640 wide, so relative x 640 is root x 1280, just past the screen's edge.
        QTest::newRow("past display 1") << 1 << QRect(640, 0, 50, 50);
    }
    void wholeOutsideGivesNothing()
    {
        QFETCH(int, display);
        QFETCH(QRect, region);
        testsupport::DebugCapture log;
        ScreenSource source;
        source.update(captureItem(display, region));
        for (int i = 0; i < 5; ++i) {
            // A region wholly outside never yields a picture: every tick returns false and the
            // picture stays null.
            QVERIFY(!source.tick(castcore::MediaClock::now()));
            QVERIFY(source.picture().isNull());
        }
        // Handing over the same item again must not log the "wholly outside" line a second time.
        source.update(captureItem(display, region)); // no change, no new line
        QCOMPARE(log.messages().filter(QStringLiteral("wholly outside")).size(), 1);
        QVERIFY(log.messages().filter(QStringLiteral("wholly outside")).first().startsWith(QStringLiteral("engine: ")));
    }

    // A server without MIT-SHM: said once, and the pixels come through
    // plain get-image.
    void serverWithoutShmGivesPixelsThroughPlainGetImage()
    {
        // The log capture starts before the server, so the fallback line from the first capture is
        // caught.
        testsupport::DebugCapture log;
        PrivateXServer x;
        // The server is started with the MIT-SHM extension switched off.
        QVERIFY2(x.start(QSize(640, 480), {QStringLiteral("-extension"), QStringLiteral("MIT-SHM")}),
                 qPrintable(x.errorString()));
        QVERIFY(x.showQuadrants(QRect(40, 30, 200, 160)));
        ScreenSource source;
        source.update(captureItem(0, QRect(40, 30, 200, 160)));
        const QString m = tickUntil(source, [](const QImage &p) { return quadrantsOf(p, QSize(200, 160)); });
        QVERIFY2(m.isEmpty(), qPrintable(m));
        // Exactly one line mentions MIT-SHM, so the lack of it is reported once, not on every
        // frame.
        QCOMPARE(log.messages().filter(QStringLiteral("MIT-SHM")),
                 QStringList{QStringLiteral("engine: the X server offers no MIT-SHM; screen capture falls back to "
                                            "plain image transfers")});
        QVERIFY(log.contains(QStringLiteral("engine: screen capture on a 640x480 X screen, through plain get-image")));
    }

    // A server that offers MIT-SHM but will not attach our segment (reached
    // over TCP it cannot tell whose it is): the first frame is lost, the
    // rest come through plain get-image, also for regions of other sizes,
    // and shared memory is not tried again.
    void refusedSegmentFallsBackForGood()
    {
        testsupport::DebugCapture log;
        PrivateXServer x;
        // Reached over TCP, this server offers MIT-SHM but refuses the client's segment.
        QVERIFY2(x.start(QSize(640, 480), {}, PrivateXServer::Reach::Tcp), qPrintable(x.errorString()));
        QVERIFY(x.showQuadrants(QRect(40, 30, 200, 160)));
        QVERIFY(x.showQuadrants(QRect(300, 200, 120, 100)));
        ScreenSource source;
        // Four regions of three sizes: the third region surrounds the 120x100 window with a
        // 10-pixel border, so its quadrants sit at 10,10 within the picture. The last step goes
        // back to the first region.
        const struct
        {
            QRect region;
            QRect quadrants; // within the picture
        } steps[] = {{QRect(40, 30, 200, 160), QRect(0, 0, 200, 160)},
                     {QRect(300, 200, 120, 100), QRect(0, 0, 120, 100)},
                     {QRect(290, 190, 140, 120), QRect(10, 10, 120, 100)},
                     {QRect(40, 30, 200, 160), QRect(0, 0, 200, 160)}};
        for (const auto &step : steps) {
            // Each update changes the region, so the capture must keep working through plain
            // get-image even when the picture size changes.
            source.update(captureItem(0, step.region));
            const QString m = tickUntil(source, [&](const QImage &p) {
                if (p.size() != step.region.size())
                    return QStringLiteral("picture %1x%2").arg(p.width()).arg(p.height());
                return quadrantMismatch(p, step.quadrants, 0);
            });
            QVERIFY2(m.isEmpty(), qPrintable(QStringLiteral("region %1,%2: %3")
                                                 .arg(step.region.x())
                                                 .arg(step.region.y())
                                                 .arg(m)));
        }
        // The startup line names MIT-SHM, so shared memory was tried at first.
        QVERIFY(log.contains(QStringLiteral("engine: screen capture on a 640x480 X screen, through MIT-SHM")));
        const QStringList refused = log.messages().filter(QStringLiteral("refused the shared memory segment"));
        // One refusal line across all four regions shows shared memory is not tried again after
        // the refusal.
        QCOMPARE(refused.size(), 1);
        QVERIFY2(refused.front().startsWith(QStringLiteral("engine: the X server refused the shared memory segment ("))
                     && refused.front().endsWith(QStringLiteral("); screen capture falls back to plain get-image")),
                 qPrintable(refused.front()));
    }

    void withoutDisplayGivesNothing()
    {
        const QByteArray saved = qgetenv("DISPLAY");
        // The scope guard restores DISPLAY even when a QVERIFY below returns early.
        auto restore = qScopeGuard([&] { qputenv("DISPLAY", saved); });
        qunsetenv("DISPLAY");
        testsupport::DebugCapture log;
        ScreenSource source;
        source.update(captureItem(0, QRect(0, 0, 100, 100)));
        // A second update with a different size must not repeat the "needs an X display" line; it
        // is logged once.
        source.update(captureItem(0, QRect(0, 0, 50, 100)));
        for (int i = 0; i < 3; ++i)
            QVERIFY(!source.tick(castcore::MediaClock::now()));
        QVERIFY(source.picture().isNull());
        QCOMPARE(log.messages().filter(QStringLiteral("engine: screen capture needs an X display")).size(), 1);
    }
};

std::unique_ptr<QObject> makeScreenSourceTest()
{
    // Hands the test object to the caller through a unique_ptr, so the caller owns it.
    return std::make_unique<ScreenSourceTest>();
}

#include "tst_screensource.moc"

/*
 * Tests for the drop shadow that LayeredShadowWindow puts around a top-level widget. They check
 * the picture that renderShadow draws: its size, its empty centre, how it fades and its corners.
 * They also check that Attach gives at most one click-through shadow window per target, and that
 * this window follows the target's frame through moves, resizes, show, hide and window-state
 * changes. The CompositingManager steering that init and cleanup set decides whether a shadow may
 * show at all. The last test checks how the offscreen platform answers that question from the
 * MORVASHOW_WORLD file.
 */
#include "CompositingManager.h"
#include "LayeredShadowWindow.h"
#include "TempEnvironment.h"

#include <QDialog>
#include <QFile>
#include <QPointer>
#include <QTest>
#include <QWindow>

#include <limits>
#include <memory>

using mvplatform::CompositingManager;

namespace {

// Band width on each side. The sizes the tests expect (400 x 300 giving 416 x 316) take it to be
// 8.
constexpr int B = LayeredShadowWindow::kWidth;

int alphaAt(const QImage &img, int x, int y)
{
    // qAlpha of pixel() gives the 0–255 alpha of one pixel.
    return qAlpha(img.pixel(x, y));
}

// A dialog as the program's dialogs build themselves (splash screen type).
// The offscreen platform gives such a window a small frame; `frameless`
// takes it away so that frame and client rectangles agree.
std::unique_ptr<QDialog> makeTarget(QRect geometry = QRect(100, 120, 400, 300), bool frameless = false)
{
    std::unique_ptr<QDialog> d(new QDialog);
    d->setWindowFlags(d->windowFlags() | Qt::SplashScreen
                      | (frameless ? Qt::FramelessWindowHint : Qt::WindowFlags()));
    d->setGeometry(geometry);
    return d;
}

// The rectangle the shadow window should cover: the target's frame grown by B on every side. For a
// frameless 400 x 300 target at (100, 120) with B = 8 that is (92, 112, 416, 316).
QRect bandAround(QWidget *target)
{
    return target->frameGeometry().adjusted(-B, -B, B, B);
}

} // namespace

class TestShadow : public QObject
{
    Q_OBJECT

private slots:
    // Each test starts as if a compositor were present, so shadows may show. noCompositorNoShadow
    // and pictureMadeOnlyOnceShown then override this with steer(false).
    void init() { CompositingManager::steer(true); }
    // Drops the steering so that no test's choice leaks into the next.
    void cleanup() { CompositingManager::reset(); }

    // ---- the picture ----

    void pictureSizeAndEmptyCentre_data()
    {
        QTest::addColumn<QSize>("target");
        QTest::newRow("400x300") << QSize(400, 300);
        QTest::newRow("1x1") << QSize(1, 1);
        QTest::newRow("empty") << QSize(0, 0);
        // The picture must still come out for a degenerate size. Here the negative width is
        // clamped to 0, giving a 16 x 26 picture.
        QTest::newRow("negative") << QSize(-5, 10);
    }
    void pictureSizeAndEmptyCentre()
    {
        QFETCH(QSize, target);
        const QImage img = LayeredShadowWindow::renderShadow(target);
        // Mirrors the clamp the picture is expected to apply: (-5, 10) becomes (0, 10) and (0, 0)
        // stays empty. This way the loop over the centre runs zero times rather than a negative
        // number of times.
        const QSize t = target.expandedTo(QSize(0, 0));
        QCOMPARE(img.size(), t + QSize(2 * B, 2 * B));
        QVERIFY(img.hasAlphaChannel());
        // Every pixel under the target, offset by B into the picture, must be fully transparent.
        for (int y = 0; y < t.height(); ++y)
            for (int x = 0; x < t.width(); ++x)
                QCOMPARE(alphaAt(img, B + x, B + y), 0);
        // Pure black everywhere.
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) {
                const QRgb p = img.pixel(x, y);
                // Only alpha varies. The colour channels stay 0, so the shadow is black at every
                // strength.
                QVERIFY(qRed(p) == 0 && qGreen(p) == 0 && qBlue(p) == 0);
            }
    }

    // The picture is rebuilt on every resize of the target; a size that
    // cannot be allocated gives no picture instead of a crash.
    void unallocatablePictureIsSkipped_data()
    {
        QTest::addColumn<QSize>("target");
        // Too wide for Qt to draw, too large for memory, and overflowing once
        // the band is added.
        QTest::newRow("wider than Qt draws") << QSize(100000000, 10);
        // Adding 2 * B to the largest widget size gives a picture far too large to allocate.
        QTest::newRow("largest widget") << QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        // Adding the band to INT_MAX overflows int, so the size check must not wrap round to a
        // small valid size.
        QTest::newRow("widest int") << QSize(std::numeric_limits<int>::max(), 10);
        QTest::newRow("tallest int") << QSize(10, std::numeric_limits<int>::max());
    }
    void unallocatablePictureIsSkipped()
    {
        QFETCH(QSize, target);
        QVERIFY(LayeredShadowWindow::renderShadow(target).isNull());
    }

    void hugeTargetKeepsItsShadow()
    {
        auto target = makeTarget(QRect(100, 120, 400, 300), true);
        // Attaches while the target is so large that no picture can be made. Attach must still
        // return a live shadow rather than failing.
        target->resize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        QPointer<LayeredShadowWindow> s = LayeredShadowWindow::Attach(target->winId());
        QVERIFY(s);

        // Back to a size that fits: the shadow is painted again.
        target->setGeometry(50, 60, 40, 30);
        target->show();
        QVERIFY(s->isVisible());
        // 50 - 8 = 42 and 60 - 8 = 52; 40 + 16 = 56 and 30 + 16 = 46.
        QCOMPARE(s->geometry(), QRect(42, 52, 56, 46));
        const QImage shown = s->grab().toImage();
        QCOMPARE(shown.size(), QSize(56, 46));
        // x = 28 is the middle of the 56-wide window and row B - 1 is the band's innermost row
        // above the target. The painted alpha there must equal a freshly rendered picture's.
        QCOMPARE(alphaAt(shown, 28, B - 1), alphaAt(LayeredShadowWindow::renderShadow(QSize(40, 30)), 28, B - 1));
        QVERIFY(alphaAt(shown, 28, B - 1) > 0);
    }

    // Along the middle of each side, walking out from the target.
    void edgesFallOffOutwards_data()
    {
        QTest::addColumn<QPoint>("nextToTarget"); // the band's innermost pixel
        QTest::addColumn<QPoint>("outwards");
        // 400 x 300 target: a 416 x 316 picture, the target at (8, 8).
        QTest::newRow("top") << QPoint(208, 7) << QPoint(0, -1);
        // Right side: x = 8 + 400 is the first column past the target, and y = 8 + 150 is its
        // vertical middle.
        QTest::newRow("right") << QPoint(408, 158) << QPoint(1, 0);
        // Bottom side: y = 8 + 300 is the first row below the target.
        QTest::newRow("bottom") << QPoint(208, 308) << QPoint(0, 1);
        QTest::newRow("left") << QPoint(7, 158) << QPoint(-1, 0);
    }
    void edgesFallOffOutwards()
    {
        QFETCH(QPoint, nextToTarget);
        QFETCH(QPoint, outwards);
        const QImage img = LayeredShadowWindow::renderShadow(QSize(400, 300));
        QCOMPARE(img.size(), QSize(416, 316));

        // Nothing under the target, right up to its edge.
        const QPoint under = nextToTarget - outwards;
        // One step back towards the target lands on the target's own edge pixel, which must be
        // transparent.
        QCOMPARE(alphaAt(img, under.x(), under.y()), 0);
        // Strong next to the target, faint at the outer row, never rising
        // on the way out.
        const int inner = alphaAt(img, nextToTarget.x(), nextToTarget.y());
        // The innermost band pixel must fall between alpha 30 and 40. The messages print the
        // actual value when a check fails.
        QVERIFY2(inner >= 30 && inner <= 40, qPrintable(QString::number(inner)));
        int previous = inner;
        // Walks the remaining B - 1 pixels out to the picture's outer edge. Each must be no
        // stronger than the one before.
        for (int k = 1; k < B; ++k) {
            const QPoint p = nextToTarget + k * outwards;
            const int a = alphaAt(img, p.x(), p.y());
            QVERIFY2(a <= previous, qPrintable(QStringLiteral("%1 pixels out: %2 after %3").arg(k).arg(a).arg(previous)));
            previous = a;
        }
        QVERIFY2(previous <= 5, qPrintable(QString::number(previous)));
        // The fade must span at least 25 alpha steps from inside to outside, so a nearly flat band
        // fails.
        QVERIFY(inner - previous >= 25);
    }

    // The band is even along each side, from corner to corner.
    void edgesAreUniform()
    {
        const QImage img = LayeredShadowWindow::renderShadow(QSize(400, 300));
        for (int k = 0; k < B; ++k) {
            // x runs over the target's span only, columns 8 to 407. Corners are left to
            // cornersAreRoundAndSeamless.
            for (int x = B; x < 416 - B; ++x) {
                QCOMPARE(alphaAt(img, x, k), alphaAt(img, 208, k));
                // 315 - k mirrors row k from the bottom of the 316-high picture.
                QCOMPARE(alphaAt(img, x, 315 - k), alphaAt(img, 208, 315 - k));
            }
            for (int y = B; y < 316 - B; ++y) {
                QCOMPARE(alphaAt(img, k, y), alphaAt(img, k, 158));
                // 415 - k mirrors column k from the right of the 416-wide picture.
                QCOMPARE(alphaAt(img, 415 - k, y), alphaAt(img, 415 - k, 158));
            }
        }
    }

    void cornersAreRoundAndSeamless()
    {
        const QImage img = LayeredShadowWindow::renderShadow(QSize(60, 40));
        const int W = img.width(), H = img.height();
        QCOMPARE(img.size(), QSize(76, 56));

        // Strong at the target's corner, falling along the diagonal.
        const int inner = alphaAt(img, B - 1, B - 1);
        QVERIFY2(inner >= 25 && inner <= 40, qPrintable(QString::number(inner)));
        // Stepping one pixel further out along the diagonal must never raise alpha.
        for (int k = 1; k < B; ++k)
            QVERIFY(alphaAt(img, B - 1 - k, B - 1 - k) <= alphaAt(img, B - k, B - k));
        // Round: the square's outermost pixels lie beyond the radius.
        QCOMPARE(alphaAt(img, 0, 0), 0);
        // The outermost two-by-two pixels are empty. A square corner would give them the same
        // faint alpha as the edge rows.
        QCOMPARE(alphaAt(img, 1, 1), 0);
        QCOMPARE(alphaAt(img, 1, 0), 0);
        QCOMPARE(alphaAt(img, 0, 1), 0);
        // No seam where the corner meets the edges.
        for (int k = 0; k < B; ++k) {
            // Column B - 1 is the corner's last column and column B is the edge's first. A
            // difference above 3 in alpha counts as a visible seam.
            QVERIFY(qAbs(alphaAt(img, B - 1, k) - alphaAt(img, B, k)) <= 3);
            QVERIFY(qAbs(alphaAt(img, k, B - 1) - alphaAt(img, k, B)) <= 3);
        }
        // The four corners are one shape, mirrored.
        for (int y = 0; y < B; ++y) {
            for (int x = 0; x < B; ++x) {
                const int a = alphaAt(img, x, y);
                // Each top-left corner pixel must match its mirror in the other three corners
                // exactly.
                QCOMPARE(alphaAt(img, W - 1 - x, y), a);
                QCOMPARE(alphaAt(img, W - 1 - x, H - 1 - y), a);
                QCOMPARE(alphaAt(img, x, H - 1 - y), a);
            }
        }
    }

    // ---- attaching ----

    void attachOncePerTarget()
    {
        auto target = makeTarget();
        LayeredShadowWindow *first = LayeredShadowWindow::Attach(target->winId());
        QVERIFY(first);
        QCOMPARE(first->target(), target.get());
        // A second Attach on the same target returns the existing shadow instead of making a new
        // one.
        QCOMPARE(LayeredShadowWindow::Attach(target->winId()), first);
        // The shadow is a child object of the target, so exactly one child shadow proves no
        // duplicate was made.
        QCOMPARE(target->findChildren<LayeredShadowWindow *>().size(), 1);

        // A second shadow neither doubles the band nor breaks following.
        target->show();
        target->move(300, 200);
        QCOMPARE(first->geometry(), bandAround(target.get()));
    }

    void attachRefusesWhatIsNoTopLevelWidget()
    {
        // A null window id yields no shadow.
        QCOMPARE(LayeredShadowWindow::Attach(0), nullptr);
        auto target = makeTarget();
        auto *child = new QWidget(target.get());
        // A child widget's window id is refused, and no shadow is left behind under the parent.
        QCOMPARE(LayeredShadowWindow::Attach(child->winId()), nullptr);
        QVERIFY(target->findChildren<LayeredShadowWindow *>().isEmpty());
    }

    void shadowIsClickThrough()
    {
        auto target = makeTarget();
        LayeredShadowWindow *s = LayeredShadowWindow::Attach(target->winId());
        QVERIFY(s->isWindow());
        // The shadow must never take clicks or focus from what lies under it. Both window flags
        // and widget attributes are checked.
        QVERIFY(s->windowFlags() & Qt::WindowTransparentForInput);
        QVERIFY(s->windowFlags() & Qt::WindowDoesNotAcceptFocus);
        QVERIFY(s->testAttribute(Qt::WA_TransparentForMouseEvents));
        QVERIFY(s->testAttribute(Qt::WA_TranslucentBackground));
        // Without this, closing the last visible window would leave the shadow keeping the
        // application alive.
        QVERIFY(!s->testAttribute(Qt::WA_QuitOnClose));
        target->show();
        QVERIFY(s->windowHandle());
        // The input-transparent flag must also reach the native window made when the target is
        // shown.
        QVERIFY(s->windowHandle()->flags() & Qt::WindowTransparentForInput);
    }

    void diesWithItsTarget()
    {
        auto target = makeTarget();
        QPointer<LayeredShadowWindow> s = LayeredShadowWindow::Attach(target->winId());
        target->show();
        QVERIFY(s);
        // Destroying the target must delete its shadow too; the QPointer turns null once it does.
        target.reset();
        QVERIFY(s.isNull());
        // A later target gets a shadow of its own.
        auto next = makeTarget();
        // Attach must not hand back the dead shadow for a new target.
        LayeredShadowWindow *t = LayeredShadowWindow::Attach(next->winId());
        QVERIFY(t);
        QCOMPARE(t->target(), next.get());
    }

    // ---- following the target ----

    void hiddenTargetKeepsShadowHidden()
    {
        auto target = makeTarget();
        LayeredShadowWindow *s = LayeredShadowWindow::Attach(target->winId());
        QVERIFY(!target->isVisible());
        QVERIFY(!s->isVisible());
        target->move(10, 10);
        target->resize(200, 100);
        // Moving and resizing a hidden target must not show its shadow.
        QVERIFY(!s->isVisible());
        // Shown with the target, around where the target now stands.
        target->show();
        QVERIFY(s->isVisible());
        QCOMPARE(s->geometry(), bandAround(target.get()));
        // The size check repeats the band rule independently of bandAround: frame size plus 2 * B.
        QCOMPARE(s->geometry().size(), target->frameGeometry().size() + QSize(2 * B, 2 * B));
    }

    void followsTheFrameRectangle()
    {
        auto target = makeTarget();
        LayeredShadowWindow *s = LayeredShadowWindow::Attach(target->winId());
        target->show();
        QCOMPARE(s->geometry(), bandAround(target.get()));
        target->move(30, 40);
        QCOMPARE(s->geometry(), bandAround(target.get()));
    }

    void followsThroughMoveResizeShowHide()
    {
        // Frameless, so frame and client rectangles agree and the expected geometries can be
        // written as plain numbers.
        auto target = makeTarget(QRect(100, 120, 400, 300), true);
        LayeredShadowWindow *s = LayeredShadowWindow::Attach(target->winId());
        target->show();
        QVERIFY(s->isVisible());
        QCOMPARE(target->frameGeometry(), target->geometry());
        QCOMPARE(s->geometry(), QRect(92, 112, 416, 316));

        target->move(250, 40);
        QCOMPARE(s->geometry(), QRect(242, 32, 416, 316));

        target->resize(500, 200);
        // Position stays at (242, 32). Size becomes 500 + 16 by 200 + 16.
        QCOMPARE(s->geometry(), QRect(242, 32, 516, 216));
        // The grab checks the window's real content size, not just its geometry.
        QCOMPARE(s->grab().size(), QSize(516, 216));

        target->hide();
        QVERIFY(!s->isVisible());
        target->move(10, 20);
        target->show();
        QVERIFY(s->isVisible());
        // (10, 20) minus B on each axis.
        QCOMPARE(s->geometry(), QRect(2, 12, 516, 216));
    }

    void hiddenWhileMaximisedOrMinimised_data()
    {
        QTest::addColumn<bool>("maximise");
        QTest::newRow("maximised") << true;
        QTest::newRow("minimised") << false;
    }
    void hiddenWhileMaximisedOrMinimised()
    {
        QFETCH(bool, maximise);
        auto target = makeTarget(QRect(100, 120, 400, 300));
        LayeredShadowWindow *s = LayeredShadowWindow::Attach(target->winId());
        target->show();
        QVERIFY(s->isVisible());
        if (maximise)
            target->showMaximized();
        else
            target->showMinimized();
        // Window-state changes may be delivered through the event loop, so QTRY polls until the
        // shadow is hidden.
        QTRY_VERIFY(!s->isVisible());
        target->showNormal();
        QTRY_VERIFY(s->isVisible());
        QCOMPARE(s->geometry(), bandAround(target.get()));
        // 16 is 2 * B written out.
        QCOMPARE(s->geometry().size(), target->frameGeometry().size() + QSize(16, 16));
    }

    void paintsItsPicture()
    {
        auto target = makeTarget(QRect(0, 0, 40, 30), true);
        LayeredShadowWindow *s = LayeredShadowWindow::Attach(target->winId());
        target->show();
        // The grab is converted to ARGB32 premultiplied before alpha is read and compared.
        const QImage shown = s->grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        const QImage expected = LayeredShadowWindow::renderShadow(QSize(40, 30));
        QCOMPARE(shown.size(), expected.size());
        // Row 0 is the band's outermost row and row B - 1 its innermost. Column 24 is the middle
        // of the 56-wide window.
        QCOMPARE(alphaAt(shown, 24, 0), alphaAt(expected, 24, 0));
        QCOMPARE(alphaAt(shown, 24, B - 1), alphaAt(expected, 24, B - 1));
        // Row 20 lies inside the target's area, rows 8 to 37, so the shadow must be empty there.
        QCOMPARE(alphaAt(shown, 24, 20), 0);
    }

    // ---- compositor ----

    void noCompositorNoShadow()
    {
        // Overrides init's steering: from here on no compositor is present.
        CompositingManager::steer(false);
        auto target = makeTarget();
        LayeredShadowWindow *s = LayeredShadowWindow::Attach(target->winId());
        target->show();
        // A shown target with no compositor keeps its shadow hidden.
        QVERIFY(!s->isVisible());
        target->resize(300, 300);
        QVERIFY(!s->isVisible());
        // Checked again on each show.
        target->hide();
        CompositingManager::steer(true);
        target->show();
        // Presence is asked again on show, so turning the compositor on between hide and show is
        // enough.
        QVERIFY(s->isVisible());
    }

    // The picture is as large as the window: a shadow that never shows (no
    // compositor, or a target not shown yet) makes none.
    void pictureMadeOnlyOnceShown()
    {
        CompositingManager::steer(false);
        auto target = makeTarget(QRect(100, 120, 400, 300), true);
        QPointer<LayeredShadowWindow> s = LayeredShadowWindow::Attach(target->winId());
        QVERIFY(s);
        QVERIFY(s->picture().isNull());
        target->show();
        target->resize(420, 310);
        // Lets queued work triggered by the show and resize run, so that a deferred picture would
        // be caught.
        QCoreApplication::processEvents();
        QVERIFY(!s->isVisible());
        QVERIFY(s->picture().isNull());

        target->hide();
        CompositingManager::steer(true);
        target->show();
        QVERIFY(s->isVisible());
        // 420 + 16 by 310 + 16. QTRY because the picture may be built after show returns.
        QTRY_COMPARE(s->picture().size(), QSize(420 + 2 * B, 310 + 2 * B));
        const QImage expected = LayeredShadowWindow::renderShadow(QSize(420, 310));
        QCOMPARE(alphaAt(s->picture(), 200, B - 1), alphaAt(expected, 200, B - 1));
    }

    void compositorOffscreenFollowsWorldAndSteering_data()
    {
        QTest::addColumn<QByteArray>("world");
        QTest::addColumn<bool>("present");
        // An empty world means MORVASHOW_WORLD is set to an empty value, and the answer is then
        // expected to be false.
        QTest::newRow("no world") << QByteArray() << false;
        QTest::newRow("world says yes") << QByteArray(R"({"compositor": true})") << true;
        QTest::newRow("world says no") << QByteArray(R"({"compositor": false})") << false;
        QTest::newRow("world silent") << QByteArray(R"({"displays": []})") << false;
        // Only a JSON true counts. A string "yes" gives false.
        QTest::newRow("not a bool") << QByteArray(R"({"compositor": "yes"})") << false;
    }
    void compositorOffscreenFollowsWorldAndSteering()
    {
        QFETCH(QByteArray, world);
        QFETCH(bool, present);
        // The world file is only expected to be consulted by the offscreen platform the tests run
        // on.
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("offscreen"));
        testsupport::TempEnvironment env;
        const QByteArray saved = qgetenv("MORVASHOW_WORLD");
        if (!world.isEmpty()) {
            QFile f(env.root() + QStringLiteral("/world.json"));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(world);
            f.close();
            qputenv("MORVASHOW_WORLD", f.fileName().toLocal8Bit());
        } else {
            qputenv("MORVASHOW_WORLD", QByteArray());
        }
        // Clears any steering, so that isPresent answers from the world file.
        CompositingManager::reset();
        const bool answered = CompositingManager::isPresent();
        // Steers to the opposite of the file's answer, so the result proves that steering
        // overrides it.
        CompositingManager::steer(!present);
        const bool steered = CompositingManager::isPresent();
        // The variable is restored before the comparisons. A failing QCOMPARE returns at once and
        // would otherwise leave it changed for later tests.
        qputenv("MORVASHOW_WORLD", saved);
        QCOMPARE(answered, present);
        QCOMPARE(steered, !present);
    }
};

QTEST_MAIN(TestShadow)
#include "tst_shadow.moc"

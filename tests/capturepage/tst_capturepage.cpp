/*
 * Tests UiSetCaptureScreen, the page whose full-screen and manual capture buttons ask the facade
 * to AddScreenCapture, emit add_captureitem with a picture, a label and an item id, and log an
 * analytics "point" line. PageFixture connects a FacadeFixture proxy to the page, clears the
 * proxy's setup calls and remembers where the log stood. A test steers the engine's displays,
 * queues handlers on a ModalDriver for each dialog the click opens (monitor picker, region picker,
 * tooltip), then clicks and checks the captures, the signal, the canvas item and the log. The
 * watchdog fails any dialog that no handler answers.
 */
#include "control/CastCoreControl.h"
#include "FacadeFixture.h"
#include "FormCheck.h"
#include "HttpStub.h"
#include "ModalDriver.h"
#include "ModalWatchdog.h"
#include "MouseMoves.h"
#include "MvComboBoxStyle.h"
#include "MvMonitorSelectDialog.h"
#include "MvScreenShotDialog.h"
#include "TopLevelWindows.h"
#include "UiSetCaptureScreen.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

using testsupport::FacadeFixture;
using testsupport::ModalDriver;

namespace {

// Both capture kinds report this picture as the first argument of add_captureitem.
const QString kListPicture = QStringLiteral(":/image/skin/snotscreenmiddle.png");

// The engine's displays, as (x, y, width, height).
void steerDisplays(const std::vector<castcore::DisplayRect> &displays)
{
    // The world is read, its displays replaced and written back, so the engine's other settings
    // stay as they were.
    castcore::World world = castcore::control().world();
    world.displays = displays;
    castcore::control().setWorld(world);
}

// Draws a rectangle from `from` to `to` in the region picker and accepts it.
ModalDriver::Handler drawAndAccept(QPoint from, QPoint to)
{
    // The points are captured by value because the handler runs later, once the picker dialog
    // opens.
    return [=](QWidget *window) {
        testsupport::dragMouse(window, from, to);
        QTest::keyClick(window, Qt::Key_Return);
    };
}

// The longest a click may take to bring up the region picker, window
// manager or not.
constexpr qint64 kPickerWithinMs = 500;

// Chooses the entry of the monitor picker at `row` and confirms.
ModalDriver::Handler chooseMonitor(int row)
{
    return [row](QWidget *window) {
        // Row 1 is the second display, as fullScreenAsksForTheDisplay shows by getting capture
        // index 1.
        auto *box = window->findChild<MvComboBoxStyle *>(QStringLiteral("box_monitor"));
        QVERIFY(box);
        box->setCurrentIndex(row);
        QVERIFY(ModalDriver::press(window, QStringLiteral("button_confirm")));
    };
}

QString pointLine(const char *action)
{
    // Only the action differs between the expected point lines; the other fields are the same in
    // every line.
    return QStringLiteral("point - {version:2.3.0.0, uid:0, rid:0, pagecode:page_stypelive, action:%1, e:{}}.")
        .arg(QLatin1String(action));
}

int countOf(const QStringList &lines, const QString &line)
{
    return int(std::count(lines.begin(), lines.end(), line));
}

struct PageFixture
{
    PageFixture()
    {
        // The top-level window list is steered empty before the fixture starts, and the destructor
        // undoes it.
        mvplatform::TopLevelWindows::steer({});
        QVERIFY(f.init() == 0);
        // The calls made by init are cleared, so captures() sees only what the page asked for.
        f.calls().clear();
        page.setLiveProxy(f.proxy.get());
        // logStart lets log() return just the lines written during this test.
        logStart = FacadeFixture::logSize();
    }
    ~PageFixture() { mvplatform::TopLevelWindows::reset(); }

    QStringList captures() const { return f.callsOf("AddScreenCapture"); }
    QStringList log() const { return FacadeFixture::logSince(logStart); }
    void click(const char *button)
    {
        auto *b = page.findChild<QPushButton *>(QLatin1String(button));
        QVERIFY(b);
        b->click();
    }

    // A dialog nobody expected fails the test instead of hanging it.
    testsupport::ModalWatchdog watchdog{8000};
    // page is declared after f, so it is destroyed first and never outlives the proxy it was
    // given.
    FacadeFixture f;
    UiSetCaptureScreen page;
    // Each recorded signal holds picture, label and item id, in that order.
    QSignalSpy added{&page, SIGNAL(add_captureitem(QString, QString, int))};
    int logStart = 0;
};

} // namespace

class TestCapturePage : public QObject
{
    Q_OBJECT

private slots:
    void buildsTheForm()
    {
        UiSetCaptureScreen page;
        // The fixed size and each part's rectangle and text below must match exactly.
        QCOMPARE(page.size(), QSize(264, 740));
        QCOMPARE(page.windowTitle(), QStringLiteral("Form"));
        const QVector<testsupport::FormPart> parts = {
            {"label_3", QRect(12, 20, 61, 12), QStringLiteral("截取屏幕")},
            {"label", QRect(12, 68, 246, 222), QString()},
            {"label_4", QRect(94, 318, 71, 12), QStringLiteral("选择屏幕截取")},
            {"label_5", QRect(28, 340, 208, 12), QStringLiteral("即可把所截取的屏幕内容转播到直播间")},
            {"fullscreencapturebtn", QRect(12, 387, 112, 32), QStringLiteral("全屏截取")},
            {"manualscreencapturebtn", QRect(136, 387, 112, 32), QStringLiteral("手动截取")},
        };
        const QString mismatch = testsupport::formMismatch(&page, parts);
        QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
        QCOMPARE(page.findChild<QLabel *>(QStringLiteral("label"))->styleSheet(),
                 QStringLiteral("image:url(:/image/skin/insertscreen);"));
        // The page's picture is served under its name without an extension.
        QVERIFY(!QPixmap(QStringLiteral(":/image/skin/insertscreen")).isNull());
    }

    // The default world has one 1920x1080 display, so the capture goes straight to display 0
    // without a monitor picker.
    void fullScreenWithOneDisplayNeedsNoPicker()
    {
        PageFixture p;
        ModalDriver driver(300);
        p.click("fullscreencapturebtn");
        QVERIFY(driver.seen().isEmpty());
        // The arguments are display index, x, y, width and height.
        QCOMPARE(p.captures(), QStringList{QStringLiteral("AddScreenCapture(0,0,0,1920,1080)")});
        QCOMPARE(p.added.size(), 1);
        const int id = p.added.at(0).at(2).toInt();
        QVERIFY(id > 0);
        QCOMPARE(p.added.at(0).at(0).toString(), kListPicture);
        QCOMPARE(p.added.at(0).at(1).toString(), QStringLiteral("全屏截取"));
        // Over the whole 1280 x 720 canvas, on the full-screen layer.
        int x = -1, y = -1, w = -1, h = -1;
        // The item is placed over the whole 1280x720 canvas at z-order 20.
        p.f.proxy->getItemRect(id, &x, &y, &w, &h);
        QCOMPARE(QRect(x, y, w, h), QRect(0, 0, 1280, 720));
        QCOMPARE(p.f.proxy->getItemZorder(id), 20);
        QCOMPARE(countOf(p.log(), pointLine("click_stypelive_fscreen")), 1);
    }

    void fullScreenAsksForTheDisplay_data()
    {
        QTest::addColumn<bool>("confirm");
        QTest::addColumn<QString>("capture");
        // Confirming row 1 captures the whole 1024x768 second display as index 1. Closing the
        // picker falls back to display 0 at its 800x600.
        QTest::newRow("second display chosen") << true << QStringLiteral("AddScreenCapture(1,0,0,1024,768)");
        QTest::newRow("picker closed: first display") << false << QStringLiteral("AddScreenCapture(0,0,0,800,600)");
    }

    void fullScreenAsksForTheDisplay()
    {
        QFETCH(bool, confirm);
        QFETCH(QString, capture);
        PageFixture p;
        steerDisplays({{0, 0, 800, 600}, {800, 0, 1024, 768}});
        ModalDriver driver;
        if (confirm)
            driver.onNext(chooseMonitor(1));
        else
            driver.pressNext(QStringLiteral("closebutton"));
        p.click("fullscreencapturebtn");
        QVERIFY(driver.waitDone());
        QVERIFY(driver.errors().isEmpty());
        QCOMPARE(driver.last().className, QStringLiteral("MvMonitorSelectDialog"));
        QCOMPARE(p.captures(), QStringList{capture});
        QCOMPARE(p.added.size(), 1);
        QCOMPARE(countOf(p.log(), pointLine("click_stypelive_fscreen")), 1);
    }

    // A second press after a successful full-screen capture adds nothing and logs nothing.
    void secondFullScreenPressDoesNothing()
    {
        PageFixture p;
        p.click("fullscreencapturebtn");
        QCOMPARE(p.added.size(), 1);
        p.f.calls().clear();
        const int logStart = FacadeFixture::logSize();
        p.click("fullscreencapturebtn");
        QVERIFY(p.captures().isEmpty());
        QCOMPARE(p.added.size(), 1);
        QVERIFY(FacadeFixture::logSince(logStart).isEmpty());
    }

    void refusedFullScreenIsSilentButReported()
    {
        PageFixture p;
        // The next AddScreenCapture returns 0, which the page treats as a refusal: no dialog and
        // no item, yet the click is still logged.
        castcore::control().ints().push("AddScreenCapture", 0);
        ModalDriver driver(300);
        p.click("fullscreencapturebtn");
        QVERIFY(driver.seen().isEmpty());
        QCOMPARE(p.added.size(), 0);
        QCOMPARE(countOf(p.log(), pointLine("click_stypelive_fscreen")), 1);
    }

    void regionWithOneDisplay()
    {
        PageFixture p;
        p.page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&p.page));
        // The window leaves the screen for the grab: hidden at once, not
        // minimised (which needs a window manager).
        bool hiddenDuringPick = false;
        // Both flags start at the opposite of the expected result, so the picker handler must
        // overwrite them.
        bool minimisedDuringPick = true;
        qint64 pickerAfterMs = -1;
        QElapsedTimer sinceClick;
        ModalDriver driver;
        driver.onNext([&](QWidget *window) {
            pickerAfterMs = sinceClick.elapsed();
            hiddenDuringPick = !p.page.isVisible();
            minimisedDuringPick = p.page.isMinimized();
            // Dragging from (100,120) to (300,270) selects 200x150 at (100,120), which matches the
            // expected capture AddScreenCapture(0,100,120,200,150).
            drawAndAccept(QPoint(100, 120), QPoint(300, 270))(window);
        });
        sinceClick.start();
        p.click("manualscreencapturebtn");
        QVERIFY(driver.waitDone());
        QVERIFY(driver.errors().isEmpty());
        QCOMPARE(driver.last().className, QStringLiteral("MvScreenShotDialog"));
        QVERIFY2(pickerAfterMs >= 0 && pickerAfterMs <= kPickerWithinMs,
                 qPrintable(QStringLiteral("the picker came %1 ms after the click").arg(pickerAfterMs)));
        QVERIFY(hiddenDuringPick);
        QVERIFY(!minimisedDuringPick);
        QVERIFY(!p.page.isMinimized());
        QVERIFY(p.page.isVisible());
        // QTRY_VERIFY waits because the page is exposed again only after the picker closes.
        QTRY_VERIFY(p.page.windowHandle()->isExposed());
        QCOMPARE(p.captures(), QStringList{QStringLiteral("AddScreenCapture(0,100,120,200,150)")});
        QCOMPARE(p.added.size(), 1);
        QCOMPARE(p.added.at(0).at(0).toString(), kListPicture);
        QCOMPARE(p.added.at(0).at(1).toString(), QStringLiteral("手动截取"));
        const int id = p.added.at(0).at(2).toInt();
        QVERIFY(id > 0);
        QCOMPARE(p.f.proxy->itemType(id), 10);
        QCOMPARE(countOf(p.log(), pointLine("click_stypelive_manual")), 1);
    }

    void regionOnTheChosenDisplayIsLocalToIt()
    {
        PageFixture p;
        // Two 400x300 displays sit side by side, so display 1 starts at x=400.
        steerDisplays({{0, 0, 400, 300}, {400, 0, 400, 300}});
        QRect pickerArea;
        QRect pickerGeometry;
        ModalDriver driver;
        driver.onNext(chooseMonitor(1));
        driver.onNext([&](QWidget *window) {
            auto *picker = qobject_cast<MvScreenShotDialog *>(window);
            QVERIFY(picker);
            pickerArea = picker->grabArea();
            pickerGeometry = picker->geometry();
            // The picker covers only display 1, so a drag from (10,20) to (110,70) is captured as
            // 10,20,100,50 in that display's own coordinates, not offset by 400.
            drawAndAccept(QPoint(10, 20), QPoint(110, 70))(window);
        });
        p.click("manualscreencapturebtn");
        QVERIFY(driver.waitDone());
        QVERIFY(driver.errors().isEmpty());
        QCOMPARE(pickerArea, QRect(400, 0, 400, 300));
        QCOMPARE(pickerGeometry, QRect(400, 0, 400, 300));
        QCOMPARE(p.captures(), QStringList{QStringLiteral("AddScreenCapture(1,10,20,100,50)")});
        QCOMPARE(p.added.size(), 1);
        QCOMPARE(countOf(p.log(), pointLine("click_stypelive_manual")), 1);
    }

    void noDisplayReportedCountsAsOne()
    {
        PageFixture p;
        // With no display reported, the manual button goes straight to the region picker; escaping
        // it leads to a tooltip that "确定" closes.
        steerDisplays({});
        ModalDriver driver;
        QString picker;
        driver.onNext([&](QWidget *window) {
            picker = QString::fromLatin1(window->metaObject()->className());
            QTest::keyClick(window, Qt::Key_Escape);
        });
        driver.pressNext(QStringLiteral("确定"));
        p.click("manualscreencapturebtn");
        QVERIFY(driver.waitDone());
        QCOMPARE(picker, QStringLiteral("MvScreenShotDialog"));
    }

    // The limit counts region captures only, so an existing full-screen capture never adds to it:
    // two regions still allow a third, three do not.
    void regionLimitLeavesTheFullScreenOut_data()
    {
        QTest::addColumn<bool>("fullScreen");
        QTest::addColumn<int>("regions");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("two regions") << false << 2 << true;
        QTest::newRow("full screen and two regions") << true << 2 << true;
        QTest::newRow("three regions") << false << 3 << false;
        QTest::newRow("full screen and three regions") << true << 3 << false;
    }

    void regionLimitLeavesTheFullScreenOut()
    {
        QFETCH(bool, fullScreen);
        QFETCH(int, regions);
        QFETCH(bool, allowed);
        PageFixture p;
        if (fullScreen)
            p.click("fullscreencapturebtn");
        for (int i = 0; i < regions; ++i)
            QVERIFY(p.f.proxy->addScreenCapture(QRect(0, 0, 50, 50), 0, 3) > 0);
        QCOMPARE(p.page.regionCaptureCount(), regions);
        p.added.clear();
        p.f.calls().clear();
        const int logStart = FacadeFixture::logSize();

        ModalDriver driver;
        if (allowed)
            driver.onNext(drawAndAccept(QPoint(5, 5), QPoint(25, 25)));
        else
            driver.pressNext(QStringLiteral("确定"));
        p.click("manualscreencapturebtn");
        QVERIFY(driver.waitDone());
        QVERIFY(driver.errors().isEmpty());
        if (allowed) {
            QCOMPARE(driver.last().className, QStringLiteral("MvScreenShotDialog"));
            QCOMPARE(p.added.size(), 1);
        } else {
            QCOMPARE(driver.seen().size(), 1);
            QCOMPARE(driver.last().className, QStringLiteral("UiToolTipDialog"));
            QCOMPARE(driver.last().text(QStringLiteral("tipinfolabel")), QStringLiteral("手动截取不超过3个!"));
            QVERIFY(p.captures().isEmpty());
            QCOMPARE(p.added.size(), 0);
            // A refusal at the limit writes no point line.
            QVERIFY(FacadeFixture::logSince(logStart).filter(QStringLiteral("point - ")).isEmpty());
        }
    }

    void failedRegionRestoresAndReportsNothing_data()
    {
        QTest::addColumn<int>("displays");
        QTest::addColumn<QString>("how");
        QTest::newRow("monitor picker cancelled") << 2 << QStringLiteral("cancel picker");
        QTest::newRow("selection escaped") << 1 << QStringLiteral("escape");
        QTest::newRow("right click with nothing selected") << 1 << QStringLiteral("right click");
        QTest::newRow("engine refuses with 0") << 1 << QStringLiteral("refuse 0");
        QTest::newRow("engine refuses with -1") << 1 << QStringLiteral("refuse -1");
        QTest::newRow("zero-size selection") << 1 << QStringLiteral("zero size");
    }

    void failedRegionRestoresAndReportsNothing()
    {
        QFETCH(int, displays);
        QFETCH(QString, how);
        PageFixture p;
        if (displays == 2)
            steerDisplays({{0, 0, 400, 300}, {400, 0, 400, 300}});
        p.page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&p.page));

        ModalDriver driver;
        if (how == QLatin1String("cancel picker")) {
            driver.pressNext(QStringLiteral("button_cancel"));
        } else if (how == QLatin1String("escape")) {
            driver.onNext([](QWidget *w) { QTest::keyClick(w, Qt::Key_Escape); });
        } else if (how == QLatin1String("right click")) {
            driver.onNext([](QWidget *w) { QTest::mouseClick(w, Qt::RightButton, Qt::NoModifier, QPoint(9, 9)); });
        } else if (how.startsWith(QLatin1String("refuse"))) {
            // Both 0 and -1 as the engine's result count as a refusal.
            castcore::control().ints().push("AddScreenCapture", how.endsWith(QLatin1String("-1")) ? -1 : 0);
            driver.onNext(drawAndAccept(QPoint(10, 10), QPoint(60, 60)));
        } else {
            // From (10,10) to (60,10) has zero height.
            driver.onNext(drawAndAccept(QPoint(10, 10), QPoint(60, 10)));
        }
        // Every case in this test ends in the failure tooltip, which "确定" closes.
        driver.pressNext(QStringLiteral("确定"));
        p.click("manualscreencapturebtn");
        QVERIFY(driver.waitDone());
        QVERIFY(driver.errors().isEmpty());
        QCOMPARE(driver.last().className, QStringLiteral("UiToolTipDialog"));
        QCOMPARE(driver.last().text(QStringLiteral("tipinfolabel")), QStringLiteral("手动截取失败!"));
        QVERIFY(p.page.isVisible());
        QVERIFY(!p.page.isMinimized());
        QCOMPARE(p.added.size(), 0);
        QVERIFY(p.log().filter(QStringLiteral("point - ")).isEmpty());
        std::vector<int> ids;
        p.f.proxy->sortedItemIds(ids);
        // After a failure the page counts no region capture.
        QCOMPARE(p.page.regionCaptureCount(), 0);
    }

    // The records reach the analytics host: one per capture button press
    // that got past its first check.
    void analyticsReachTheHost()
    {
        // The stub serves TLS with a test certificate, and ScopedHosts points the analytics host
        // at it.
        testsupport::HttpStub::trustTestCertificate();
        testsupport::HttpStub analytics(testsupport::HttpStub::Tls);
        QVERIFY(analytics.isListening());
        analytics.route("POST", "/deliver/tide2", testsupport::HttpResponse::json(R"({"error":0})"));
        testsupport::ScopedHosts hosts(QJsonObject{{"analytics", analytics.hostPort()}});
        PageFixture p;
        ModalDriver driver;
        driver.onNext(drawAndAccept(QPoint(10, 10), QPoint(90, 70)));
        p.click("fullscreencapturebtn");
        p.click("manualscreencapturebtn");
        QVERIFY(driver.waitDone());
        QTRY_COMPARE(analytics.requestCount(), 2);
        QStringList actions;
        for (const testsupport::HttpRequest &r : analytics.requests()) {
            QCOMPARE(r.path, QStringLiteral("/deliver/tide2"));
            // The body is "multi=" (6 characters), then base64 JSON, then "&v=1.0" (6 characters),
            // so both ends are cut off before decoding.
            const QByteArray body = r.body.mid(6, r.body.size() - 6 - 6); // "multi=" ... "&v=1.0"
            const QJsonObject record = QJsonDocument::fromJson(QByteArray::fromBase64(body)).object();
            QCOMPARE(record.value(QStringLiteral("pc")).toString(), QStringLiteral("page_stypelive"));
            actions << record.value(QStringLiteral("ac")).toString();
        }
        // The two requests may arrive in either order, so the actions are sorted before comparing.
        actions.sort();
        QCOMPARE(actions, (QStringList{QStringLiteral("click_stypelive_fscreen"), QStringLiteral("click_stypelive_manual")}));
    }

    void pageWithoutFacadeDoesNothing()
    {
        // Without setLiveProxy the page has no facade, so neither button opens a dialog or emits a
        // signal.
        UiSetCaptureScreen page;
        QSignalSpy added(&page, SIGNAL(add_captureitem(QString, QString, int)));
        ModalDriver driver(300);
        page.findChild<QPushButton *>(QStringLiteral("fullscreencapturebtn"))->click();
        page.findChild<QPushButton *>(QStringLiteral("manualscreencapturebtn"))->click();
        QVERIFY(driver.seen().isEmpty());
        QCOMPARE(added.size(), 0);
    }
};

QTEST_MAIN(TestCapturePage)
#include "tst_capturepage.moc"

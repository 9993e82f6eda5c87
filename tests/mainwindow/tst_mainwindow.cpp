// The main window: its frame and children, the start-up wiring (automatic
// login, analytics, a failed scene start), closing and quitting as the
// settings say, the tray icon, and the order of the teardown.
#include "AuthControl.h"
#include "CurrentDialog.h"
#include "FacadeFixture.h"
#include "FrozenDisk.h"
#include "LogCapture.h"
#include "ModalDriver.h"
#include "ModalWatchdog.h"
#include "SmallDisk.h"
#include "MvListener.h"
#include "SysConfig.h"
#include "UiMain.h"
#include "UiSysSetting.h"
#include "UiSetLiving.h"
#include "UiTitleBar.h"
#include "UiWorking.h"
#include "WidgetPictures.h"

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTimer>

#include <algorithm>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <QtTest>

using testsupport::FacadeFixture;

namespace {

void writeSettings(const QByteArray &json)
{
    QDir().mkpath(QFileInfo(SysConfig::filePath()).absolutePath());
    QFile f(SysConfig::filePath());
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(json);
}

QJsonObject savedSettings()
{
    QFile f(SysConfig::filePath());
    if (!f.open(QIODevice::ReadOnly))
        return QJsonObject();
    return QJsonDocument::fromJson(f.readAll()).object();
}

// Every picture a widget's style sheet names, with the widget's object name.
QStringList missingPictures(QWidget *root)
{
    static const QRegularExpression url(QStringLiteral("url\\((:/[^)]+)\\)"));
    QStringList missing;
    QList<QWidget *> all = root->findChildren<QWidget *>();
    all.prepend(root);
    for (QWidget *w : all) {
        auto it = url.globalMatch(w->styleSheet());
        while (it.hasNext()) {
            const QString path = it.next().captured(1);
            if (!QFile::exists(path))
                missing << w->objectName() + QLatin1Char(':') + path;
        }
    }
    return missing;
}

// Runs the event loop, in which `action` runs first; the loop's result, or
// kStillRunning when nothing ended it within `ms`. Both timers end with the
// call: a deadline left over from a loop that ended early would end a later
// test's loop, or the modal dialog it runs.
constexpr int kStillRunning = 99;
int runLoop(const std::function<void()> &action, int ms)
{
    QTimer start;
    QTimer deadline;
    start.setSingleShot(true);
    deadline.setSingleShot(true);
    QObject::connect(&start, &QTimer::timeout, action);
    QObject::connect(&deadline, &QTimer::timeout, [] { QCoreApplication::exit(kStillRunning); });
    start.start(0);
    deadline.start(ms);
    return QCoreApplication::exec();
}

const QByteArray kAutoLoginAccount =
    R"({"account":{"name":"mvanchor","token":"token-mvanchor","auto_login":true,"zone":"+86","mode":1}})";

// Settings that sign in at start and record into `folder`.
void writeRecordingSettings(const QString &folder)
{
    QJsonObject settings = QJsonDocument::fromJson(kAutoLoginAccount).object();
    settings.insert(QStringLiteral("sys"), QJsonObject{{QStringLiteral("sys_record_path"), folder}});
    writeSettings(QJsonDocument(settings).toJson());
}

// What the user sees, the main window with the modal box over it, saved as
// <name>.png in the folder MORVASHOW_GRABS names, when it names one.
void keepGrab(QWidget &window, QWidget *box, const QString &name)
{
    const QString folder = qEnvironmentVariable("MORVASHOW_GRABS");
    if (folder.isEmpty())
        return;
    QImage shot(window.size(), QImage::Format_ARGB32_Premultiplied);
    shot.fill(Qt::white);
    QPainter painter(&shot);
    painter.drawImage(0, 0, testsupport::renderOf(window));
    painter.drawImage(box->mapToGlobal(QPoint()) - window.mapToGlobal(QPoint()), testsupport::renderOf(*box));
    painter.end();
    QDir().mkpath(folder);
    QVERIFY(shot.save(folder + QLatin1Char('/') + name + QStringLiteral(".png")));
}

// After a recording's box: the broadcast goes on, its clock with it, and no
// second box comes.
void verifyBroadcastGoesOnAlone(FacadeFixture &f, UiSetLiving *panel)
{
    testsupport::ModalWatchdog watchdog(1000);
    QVERIFY(panel->isLivingShown());
    QVERIFY(f.proxy->isLiving());
    auto *clock = panel->findChild<QLabel *>(QStringLiteral("recordtimelabel"));
    const QString shown = clock->text();
    QTRY_VERIFY_WITH_TIMEOUT(clock->text() != shown, 5000);
    QVERIFY(watchdog.ended().isEmpty() && watchdog.openDialogs().isEmpty());
}

// Thaws the disk from a thread of its own after `ms`, unless disarmed
// first: a GUI thread held by the frozen disk never gets back to the test.
class ThawLater
{
public:
    ThawLater(testsupport::FrozenDisk &disk, int ms)
        : m_thread([this, &disk, ms] {
              std::unique_lock<std::mutex> lock(m_mutex);
              if (!m_changed.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_disarmed; }))
                  disk.thaw();
          })
    {
    }
    ~ThawLater()
    {
        disarm();
        m_thread.join();
    }
    void disarm()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_disarmed = true;
        m_changed.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_disarmed = false;
    std::thread m_thread;
};

// A window shown and signed in, with settings that record into `folder`.
void openRecordingWindow(FacadeFixture &f, const QString &folder, std::unique_ptr<UiMain> *window)
{
    writeRecordingSettings(folder);
    *window = std::make_unique<UiMain>();
    QCOMPARE((*window)->initWith(f.proxy.get()), 0);
    (*window)->show();
    QVERIFY(QTest::qWaitForWindowExposed(window->get()));
    QTRY_VERIFY_WITH_TIMEOUT(f.proxy->isLoggedIn(), 10000);
}

// Closes the window and then its engine, as the program's end does; how
// long that took.
qint64 quitMs(std::unique_ptr<UiMain> &window, FacadeFixture &f)
{
    QElapsedTimer quitting;
    quitting.start();
    window.reset();
    f.proxy.reset();
    return quitting.elapsed();
}

// How long the program's end takes while live and recording onto a healthy
// disk: what a quit costs at the machine's pace of the moment, the
// recording's end written included.
void measureHealthyQuit(qint64 *ms)
{
    FacadeFixture f;
    std::unique_ptr<UiMain> window;
    openRecordingWindow(f, f.env.root() + QStringLiteral("/healthy"), &window);
    if (QTest::currentTestFailed())
        return;
    UiSetLiving *panel = window->workspace()->getSetLiving();
    panel->findChild<QCheckBox *>(QStringLiteral("recordbtn"))->click();
    panel->findChild<QPushButton *>(QStringLiteral("playbtn"))->click();
    QTRY_VERIFY_WITH_TIMEOUT(f.proxy->isRecording(), 10000);
    const QString file = QString::fromStdString(f.proxy->recordingPath());
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(file).size() > 16384, 30000);
    *ms = quitMs(window, f);
}

} // namespace

class MainWindowTest : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();
    void frameAndChildren();
    void picturesOfMyWindowsExist();
    void initSignsInWithSavedAccount();
    void failedSceneStartWiresNothing();
    void roomStoreOpensAtSignInNotAtStart();
    void closeButton_data();
    void closeButton();
    void trayClickRestoresOnlyOnTrigger_data();
    void trayClickRestoresOnlyOnTrigger();
    void trayQuitWhileHidden();
    void settingsDialogChoiceAppliesToCloseButton();
    void everyTickReachesTheFacade();
    void fullRecordDiskIsToldInTheLivePanel();
    void fullRecordDiskAtStartIsToldAsNotStarted();
    void frozenRecordDiskIsToldWhileTheWindowGoesOn_data();
    void frozenRecordDiskIsToldWhileTheWindowGoesOn();
    void teardownStopsEngineBeforeWidgetsAndWritesSettings();
    void picture();
};

void MainWindowTest::cleanup()
{
    currentDialog = nullptr;
}

void MainWindowTest::frameAndChildren()
{
    testsupport::TempEnvironment env;
    UiMain window;
    QCOMPARE(window.objectName(), QStringLiteral("UiMain"));
    QCOMPARE(window.windowTitle(), QStringLiteral("摩瓦星播台"));
    QCOMPARE(window.size(), QSize(1200, 788));
    QVERIFY(window.windowFlags().testFlag(Qt::FramelessWindowHint));
    QVERIFY(window.windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
    QCOMPARE(window.palette().color(QPalette::Window), QColor(Qt::white));

    auto *working = window.findChild<QWidget *>(QStringLiteral("widget_working"));
    auto *title = window.findChild<QWidget *>(QStringLiteral("widget_title_bar"));
    QVERIFY(working && title);
    QCOMPARE(working->parentWidget(), &window);
    QCOMPARE(title->parentWidget(), &window);
    QCOMPARE(working->geometry(), QRect(0, 48, 1200, 740));
    QCOMPARE(title->geometry(), QRect(0, 0, 1200, 48));
    QCOMPARE(window.workspace()->parentWidget(), working);
    QCOMPARE(window.titleBar()->parentWidget(), title);
    // The title bar sits above the workspace in the stacking order.
    QVERIFY(window.children().indexOf(title) > window.children().indexOf(working));

    QSystemTrayIcon *tray = window.trayIcon();
    QCOMPARE(tray->parent(), &window);
    QCOMPARE(tray->toolTip(), QStringLiteral("摩瓦星播台"));
    QVERIFY(!tray->icon().isNull());
    QCOMPARE(tray->contextMenu(), window.trayMenu());
    const QList<QAction *> actions = window.trayMenu()->actions();
    QCOMPARE(actions.size(), 1);
    QCOMPARE(actions.at(0)->text(), QStringLiteral("退出"));
    QVERIFY(window.trayMenu()->styleSheet().contains(QStringLiteral("#ff5500")));
    // Nothing wired before Init.
    QVERIFY(!window.config());
    QVERIFY(!window.listener());
}

void MainWindowTest::picturesOfMyWindowsExist()
{
    testsupport::TempEnvironment env;
    UiMain window;
    QStringList missing = missingPictures(window.titleBar());
    missing += missingPictures(window.titleBar()->settingsDialog());
    QVERIFY2(missing.isEmpty(), qPrintable(missing.join(QLatin1Char('\n'))));
}

void MainWindowTest::initSignsInWithSavedAccount()
{
    FacadeFixture f;
    writeSettings(kAutoLoginAccount);
    UiMain window;
    QCOMPARE(window.initWith(f.proxy.get()), 0);
    QVERIFY(window.config() && window.config()->isLoaded());
    QVERIFY(window.listener());
    // The saved token signs in; the answer comes back through the listener
    // and the login dialog to the title bar, all queued.
    auto *name = window.titleBar()->findChild<QWidget *>(QStringLiteral("playernamebtn"));
    QTRY_VERIFY_WITH_TIMEOUT(!name->isHidden(), 5000);
    QCOMPARE(qobject_cast<QAbstractButton *>(name)->text(), QStringLiteral("摩瓦主播"));
    QVERIFY(f.proxy->isLoggedIn());
    QCOMPARE(authport::control().log().of("LoginByToken").size(), std::size_t(1));
    QVERIFY(testsupport::LogCapture::contains(QStringLiteral("action:init_page_home")));
}

void MainWindowTest::failedSceneStartWiresNothing()
{
    FacadeFixture f;
    writeSettings(kAutoLoginAccount);
    castcore::control().ints().push("Init", -7);
    UiMain window;
    QCOMPARE(window.initWith(f.proxy.get()), -7);
    QTest::qWait(200);
    QVERIFY(authport::control().log().of("LoginByToken").empty());
    QVERIFY(!f.proxy->isLoggedIn());
    QVERIFY(!testsupport::LogCapture::contains(QStringLiteral("action:init_page_home")));
    // The title bar got neither the store nor the facade: the settings
    // dialog still shows its own defaults, not the saved folder.
    QVERIFY(window.titleBar()->settingsDialog()->settings().recordPath.isEmpty());
}

// The room tool and its SQLite file belong to a signed-in broadcaster: the
// start leaves them to the sign-in.
void MainWindowTest::roomStoreOpensAtSignInNotAtStart()
{
    FacadeFixture f;
    writeSettings(kAutoLoginAccount);
    const QString store = f.env.workPath() + QStringLiteral("/DisableChatUser.db");
    UiMain window;
    QCOMPARE(window.initWith(f.proxy.get()), 0);
    // The automatic sign-in has been asked for; its answer is still queued.
    QVERIFY(!QFileInfo::exists(store));
    QVERIFY(!window.workspace()->getSetLiving()->roomTool());
    QTRY_VERIFY_WITH_TIMEOUT(f.proxy->isLoggedIn() && window.workspace()->getSetLiving()->roomTool(), 5000);
    QVERIFY(QFileInfo::exists(store));
}

void MainWindowTest::closeButton_data()
{
    QTest::addColumn<QByteArray>("settings"); // empty: no settings file
    QTest::addColumn<bool>("quits");
    // Offscreen there is no system tray: the window that a tray would keep
    // is minimised instead of hidden (the tray's case runs on X).
    QTest::newRow("first start keeps the window") << QByteArray() << false;
    QTest::newRow("hide when closed") << QByteArray(R"({"sys":{"sys_hide_when_close":true}})") << false;
    QTest::newRow("quit when closed") << QByteArray(R"({"sys":{"sys_hide_when_close":false}})") << true;
}

void MainWindowTest::closeButton()
{
    QFETCH(QByteArray, settings);
    QFETCH(bool, quits);
    FacadeFixture f;
    if (!settings.isEmpty())
        writeSettings(settings);
    UiMain window;
    QCOMPARE(window.initWith(f.proxy.get()), 0);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // A dialog runs when the close button is pressed.
    QDialog open(&window);
    open.show();
    currentDialog = &open;
    QVERIFY(!QSystemTrayIcon::isSystemTrayAvailable());
    auto *close = window.titleBar()->findChild<QPushButton *>(QStringLiteral("CloseButton"));
    const int result = runLoop([close] { QTest::mouseClick(close, Qt::LeftButton); }, quits ? 5000 : 300);
    QCOMPARE(window.isVisible(), !quits);
    QCOMPARE(window.isMinimized(), !quits);
    // Quitting closes the last window, which ends the event loop.
    QCOMPARE(result, quits ? 0 : kStillRunning);
    QCOMPARE(window.trayIcon()->isVisible(), !quits);
    QCOMPARE(open.isVisible(), !quits);
}

void MainWindowTest::trayClickRestoresOnlyOnTrigger_data()
{
    QTest::addColumn<int>("reason");
    QTest::addColumn<bool>("restores");
    QTest::newRow("single click") << int(QSystemTrayIcon::Trigger) << true;
    QTest::newRow("double click") << int(QSystemTrayIcon::DoubleClick) << false;
    QTest::newRow("context") << int(QSystemTrayIcon::Context) << false;
    QTest::newRow("middle click") << int(QSystemTrayIcon::MiddleClick) << false;
}

void MainWindowTest::trayClickRestoresOnlyOnTrigger()
{
    QFETCH(int, reason);
    QFETCH(bool, restores);
    testsupport::TempEnvironment env;
    UiMain window;
    window.show();
    window.hide();
    emit window.trayIcon()->activated(QSystemTrayIcon::ActivationReason(reason));
    QCOMPARE(window.isVisible(), restores);
}

void MainWindowTest::trayQuitWhileHidden()
{
    FacadeFixture f;
    UiMain window;
    QCOMPARE(window.initWith(f.proxy.get()), 0);
    window.show();
    window.hide(); // as the close button leaves it where a tray is
    QAction *quit = window.trayMenu()->actions().at(0);
    QCOMPARE(runLoop([quit] { quit->trigger(); }, 5000), 0);
    QVERIFY(!window.trayIcon()->isVisible());
}

void MainWindowTest::settingsDialogChoiceAppliesToCloseButton()
{
    FacadeFixture f;
    UiMain window;
    QCOMPARE(window.initWith(f.proxy.get()), 0);
    window.show();
    // Through the title bar's settings button: "退出程序", "保存", confirm.
    testsupport::ModalDriver driver;
    driver.onNext([](QWidget *dialog) {
        dialog->findChild<QRadioButton *>(QStringLiteral("radioButton_exit"))->setChecked(true);
        QTimer::singleShot(0, dialog->findChild<QPushButton *>(QStringLiteral("pushButton_ok")), SLOT(click()));
    });
    driver.pressNext(QStringLiteral("pushButton_oksmall"));
    QTest::mouseClick(window.titleBar()->findChild<QPushButton *>(QStringLiteral("SettingButton")), Qt::LeftButton);
    QVERIFY(driver.waitDone());
    QVERIFY2(driver.errors().isEmpty(), qPrintable(driver.errors().join(QLatin1Char('\n'))));
    QVERIFY(window.config()->quitOnClose());
    auto *close = window.titleBar()->findChild<QPushButton *>(QStringLiteral("CloseButton"));
    QCOMPARE(runLoop([close] { QTest::mouseClick(close, Qt::LeftButton); }, 5000), 0);
}

void MainWindowTest::everyTickReachesTheFacade()
{
    FacadeFixture f;
    UiMain window;
    // Ticks before Init reach nothing.
    QTimerEvent early(1);
    QCoreApplication::sendEvent(&window, &early);
    QCOMPARE(window.initWith(f.proxy.get()), 0);
    f.calls().clear();
    // The facade moves the watermark on every 60th of its ticks.
    for (int i = 0; i < 59; ++i) {
        QTimerEvent tick(1);
        QCoreApplication::sendEvent(&window, &tick);
    }
    QVERIFY(f.callsOf("SetItemRelativeRect").isEmpty());
    QTimerEvent tick(1);
    QCoreApplication::sendEvent(&window, &tick);
    QCOMPARE(f.callsOf("SetItemRelativeRect").size(), 1);
}

// The whole road of a recording that fails while the broadcast runs: the
// engine's writer meets a full disk, the engine tells the facade, and the
// main window's wiring brings the program's box to the live panel.
void MainWindowTest::fullRecordDiskIsToldInTheLivePanel()
{
    FacadeFixture f;
    testsupport::SmallDisk disk(f.env.root() + QStringLiteral("/small"), "1m");
    if (!disk.isMounted())
        QSKIP(qPrintable(disk.error()));
    QJsonObject settings = QJsonDocument::fromJson(kAutoLoginAccount).object();
    settings.insert(QStringLiteral("sys"), QJsonObject{{QStringLiteral("sys_record_path"), disk.folder()}});
    writeSettings(QJsonDocument(settings).toJson());
    UiMain window;
    QCOMPARE(window.initWith(f.proxy.get()), 0);
    QTRY_VERIFY_WITH_TIMEOUT(f.proxy->isLoggedIn(), 10000);
    UiSetLiving *panel = window.workspace()->getSetLiving();
    auto *recordBox = panel->findChild<QCheckBox *>(QStringLiteral("recordbtn"));
    recordBox->click();
    QVERIFY(recordBox->isChecked());
    panel->findChild<QPushButton *>(QStringLiteral("playbtn"))->click();
    QVERIFY(panel->isLivingShown());
    QTRY_VERIFY_WITH_TIMEOUT(f.proxy->isRecording(), 10000);
    const QString file = QString::fromStdString(f.proxy->recordingPath());
    QVERIFY2(file.startsWith(disk.folder() + QLatin1Char('/')), qPrintable(file));
    // Full once the recording has written something: a write error, not a
    // refused start.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(file).size() > 0, 30000);
    testsupport::ModalDriver driver(60000);
    driver.pressNext(QStringLiteral("确定"));
    QVERIFY(disk.fill());

    QVERIFY(driver.waitDone(60000));
    QVERIFY2(driver.errors().isEmpty(), qPrintable(driver.errors().join(QLatin1Char('\n'))));
    QCOMPARE(driver.seen().size(), 1);
    QCOMPARE(driver.last().text(QStringLiteral("tipinfolabel")),
             QStringLiteral("同步录制已停止：磁盘空间已满。已录制的内容已保存。直播照常进行。"));
    QVERIFY(!recordBox->isChecked());
    QVERIFY(!f.proxy->isRecording());
    verifyBroadcastGoesOnAlone(f, panel);
}

void MainWindowTest::fullRecordDiskAtStartIsToldAsNotStarted()
{
    FacadeFixture f;
    testsupport::SmallDisk disk(f.env.root() + QStringLiteral("/small"), "256k");
    if (!disk.isMounted())
        QSKIP(qPrintable(disk.error()));
    QVERIFY(disk.fill());
    writeRecordingSettings(disk.folder());
    UiMain window;
    QCOMPARE(window.initWith(f.proxy.get()), 0);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTRY_VERIFY_WITH_TIMEOUT(f.proxy->isLoggedIn(), 10000);
    UiSetLiving *panel = window.workspace()->getSetLiving();
    auto *recordBox = panel->findChild<QCheckBox *>(QStringLiteral("recordbtn"));
    recordBox->click();
    testsupport::ModalDriver driver(30000);
    driver.onNext([&](QWidget *box) {
        keepGrab(window, box, QStringLiteral("recording-full-disk-at-start"));
        testsupport::ModalDriver::press(box, QStringLiteral("确定"));
    });
    panel->findChild<QPushButton *>(QStringLiteral("playbtn"))->click();
    QVERIFY(panel->isLivingShown());

    // Nothing was recorded: not a recording that stopped keeping what it had.
    QVERIFY(driver.waitDone(30000));
    QVERIFY2(driver.errors().isEmpty(), qPrintable(driver.errors().join(QLatin1Char('\n'))));
    QCOMPARE(driver.seen().size(), 1);
    QCOMPARE(driver.last().text(QStringLiteral("tipinfolabel")),
             QStringLiteral("同步录制未能开始：磁盘空间已满。直播照常进行。"));
    QVERIFY(!recordBox->isChecked());
    QVERIFY(!f.proxy->isRecording());
    QCOMPARE(QDir(disk.folder()).entryList(QDir::Files), QStringList{QStringLiteral("filler")});
    verifyBroadcastGoesOnAlone(f, panel);
}

void MainWindowTest::frozenRecordDiskIsToldWhileTheWindowGoesOn_data()
{
    QTest::addColumn<bool>("atStop");
    // The record folder below the disk's own, "" for the disk's own.
    QTest::addColumn<QString>("subfolder");
    QTest::newRow("start onto a frozen disk") << false << QString();
    QTest::newRow("start into a folder not made yet") << false << QStringLiteral("/录像/新建");
    QTest::newRow("stop while the last fragment waits") << true << QString();
}

void MainWindowTest::frozenRecordDiskIsToldWhileTheWindowGoesOn()
{
    QFETCH(bool, atStop);
    QFETCH(QString, subfolder);
    qint64 healthyQuitMs = -1;
    measureHealthyQuit(&healthyQuitMs);
    if (QTest::currentTestFailed())
        return;
    FacadeFixture f;
    testsupport::FrozenDisk disk(f.env.root() + QStringLiteral("/frozen"));
    if (!disk.isMounted())
        QSKIP(qPrintable(disk.error()));
    std::unique_ptr<UiMain> window;
    openRecordingWindow(f, disk.folder() + subfolder, &window);
    if (QTest::currentTestFailed())
        return;
    UiSetLiving *panel = window->workspace()->getSetLiving();
    auto *recordBox = panel->findChild<QCheckBox *>(QStringLiteral("recordbtn"));
    auto *play = panel->findChild<QPushButton *>(QStringLiteral("playbtn"));
    recordBox->click();
    if (atStop) {
        play->click();
        QVERIFY(panel->isLivingShown());
        QTRY_VERIFY_WITH_TIMEOUT(f.proxy->isRecording(), 10000);
        const QString file = QString::fromStdString(f.proxy->recordingPath());
        // Fragments reach the disk; then it freezes, and the next one waits.
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(file).size() > 16384, 30000);
    }
    QVERIFY(disk.freeze());
    if (atStop)
        QVERIFY(QTest::qWaitFor([] { return testsupport::FrozenDisk::writerWaits(); }, 15000));

    // The GUI thread's own timer ticks while its event loop runs; the
    // longest pause between two ticks is how long the window stood still.
    QElapsedTimer sincePress;
    qint64 lastTickMs = 0;
    qint64 longestPauseMs = 0;
    QTimer ticker;
    connect(&ticker, &QTimer::timeout, [&] {
        const qint64 now = sincePress.elapsed();
        longestPauseMs = std::max(longestPauseMs, now - lastTickMs);
        lastTickMs = now;
    });
    qint64 toldMs = -1;
    qint64 pauseWhenTold = -1;
    testsupport::ModalDriver driver(30000);
    if (atStop)
        driver.pressNext(QStringLiteral("确定")); // the broadcast's own end
    driver.onNext([&](QWidget *box) {
        toldMs = sincePress.elapsed();
        pauseWhenTold = std::max(longestPauseMs, toldMs - lastTickMs);
        keepGrab(*window, box,
                 atStop ? QStringLiteral("recording-frozen-disk-at-stop")
                        : subfolder.isEmpty() ? QStringLiteral("recording-frozen-disk-at-start")
                                              : QStringLiteral("recording-frozen-disk-new-folder-at-start"));
        testsupport::ModalDriver::press(box, QStringLiteral("确定"));
    });
    qint64 pressMs = -1;
    {
        // The recorder is started and stopped from the GUI thread, in the
        // press or a moment later: were it to wait on the disk, the disk
        // thaws after 25 s so that the test ends.
        ThawLater rescue(disk, 25000);
        sincePress.start();
        ticker.start(50);
        play->click();
        pressMs = sincePress.elapsed();
        QCOMPARE(panel->isLivingShown(), !atStop);
        QVERIFY(driver.waitDone(30000));
        rescue.disarm();
    }
    QVERIFY2(driver.errors().isEmpty(), qPrintable(driver.errors().join(QLatin1Char('\n'))));
    qInfo("%s: the press returned in %lld ms, told %lld ms after it; the window stood still for %lld ms at most",
          QTest::currentDataTag(), static_cast<long long>(pressMs),
          static_cast<long long>(toldMs), static_cast<long long>(pauseWhenTold));
    QVERIFY2(pressMs < 500, qPrintable(QStringLiteral("the press took %1 ms").arg(pressMs)));
    QVERIFY2(pauseWhenTold >= 0 && pauseWhenTold < 3000,
             qPrintable(QStringLiteral("the window stood still for %1 ms").arg(pauseWhenTold)));
    if (atStop) {
        QCOMPARE(driver.seen().size(), 2);
        QCOMPARE(driver.seen().at(0).text(QStringLiteral("tipinfolabel")), QStringLiteral("您已主动关闭直播间!"));
        QCOMPARE(driver.last().text(QStringLiteral("tipinfolabel")),
                 QStringLiteral("同步录制的结尾未能写入：磁盘没有响应。已写入磁盘的内容已保存。"));
        QVERIFY(recordBox->isEnabled());
    } else {
        QCOMPARE(driver.seen().size(), 1);
        QCOMPARE(driver.last().text(QStringLiteral("tipinfolabel")),
                 QStringLiteral("同步录制未能开始：磁盘没有响应。直播照常进行。"));
        QVERIFY(!recordBox->isChecked());
        QVERIFY(panel->isLivingShown());
        QVERIFY(f.proxy->isLiving());
        QVERIFY(!f.proxy->isRecording());
    }
    QVERIFY2(toldMs >= 0 && toldMs <= 15000, qPrintable(QString::number(toldMs)));
    QVERIFY(disk.isFrozen() && testsupport::FrozenDisk::writerWaits());

    // Quitting meanwhile: the window and the engine go as they do with a
    // healthy disk, whatever the machine's pace; nothing waits on the disk
    // (were it waited on, it thaws after 20 s, so that the test ends).
    qint64 frozenQuitMs = -1;
    {
        ThawLater rescue(disk, 20000);
        frozenQuitMs = quitMs(window, f);
    }
    const qint64 boundMs = 2 * healthyQuitMs + 1000;
    qInfo("quitting with the disk frozen took %lld ms, with a healthy one %lld ms (bound %lld ms)",
          static_cast<long long>(frozenQuitMs), static_cast<long long>(healthyQuitMs),
          static_cast<long long>(boundMs));
    QVERIFY2(frozenQuitMs <= boundMs,
             qPrintable(QStringLiteral("quitting with the disk frozen took %1 ms, with a healthy one %2 ms")
                            .arg(frozenQuitMs)
                            .arg(healthyQuitMs)));
}

void MainWindowTest::teardownStopsEngineBeforeWidgetsAndWritesSettings()
{
    FacadeFixture f;
    auto *window = new UiMain;
    QCOMPARE(window->initWith(f.proxy.get()), 0);
    bool shutDownFirst = false;
    connect(window->workspace(), &QObject::destroyed, [&] {
        shutDownFirst = !castcore::control().log().of("Shutdown").empty();
    });
    QVERIFY(!QFile::exists(SysConfig::filePath()));
    delete window;
    QVERIFY(shutDownFirst);
    const QJsonObject saved = savedSettings();
    QVERIFY2(saved.value(QStringLiteral("sys")).isObject(), "the settings dialog's defaults were written");
    QCOMPARE(saved.value(QStringLiteral("sys")).toObject().value(QStringLiteral("sys_hide_when_close")).toBool(),
             true);
}

void MainWindowTest::picture()
{
    FacadeFixture f;
    UiMain window;
    QCOMPARE(window.initWith(f.proxy.get()), 0);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(testsupport::renderOf(window).save(QStringLiteral(MORVA_PICTURE_DIR "/mainwindow.png")));
}

QTEST_MAIN(MainWindowTest)
#include "tst_mainwindow.moc"

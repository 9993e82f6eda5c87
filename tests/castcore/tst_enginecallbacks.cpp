// What the engine calls back, and on which thread: push outcomes, listener
// hooks, item events, video filters; gates that hold operations.

#include "EngineFixture.h"

#include <QImage>
#include <QPainter>
#include <QtTest>

#include <atomic>
#include <cerrno>
#include <memory>
#include <thread>

using namespace castcore;

namespace {

// Kept at file scope because the item-event hook is a plain function that only receives a context
// pointer. A test that uses it clears it first, because entries from earlier tests stay in it.
mvplatform::CallLog g_itemEvents;

// Records the event code, the item id and the context read as a C string, or "null" when no
// context comes back. A test can then check which context the engine handed to the callback.
void onItemEvent(int event, int itemId, void *context)
{
    g_itemEvents.record("event", {std::to_string(event), std::to_string(itemId),
                                  context ? static_cast<const char *>(context) : "null"});
}

} // namespace

// Each slot builds its own EngineFixture and scripts the shared control() object. Scripted answers
// are used up one per call, so they must be pushed before the call they target.
class TestEngineCallbacks : public QObject
{
    Q_OBJECT
private slots:
    void pushOutcomePerUrlArrivesOnEngineThread();
    void pushStateHeldByGate();
    void listenerHooksOnLibraryThread();
    void pushUrlAndOverlayRequests();
    void recordingEndReachesListenerOnce();
    void recordingEndOfAStoppedRecordingIsDropped();
    void recordingEndWhileARecordingRunsIsDropped();
    void itemEventReachesSceneCallback();
    void framesReachFilterOnVideoThread();
    void inlineCallbacksRunOnCaller();
    void gateHoldsOperationUntilOpened();
    void initFailureScripted();
    void nullEngineScripted();
};

void TestEngineCallbacks::pushOutcomePerUrlArrivesOnEngineThread()
{
    EngineFixture f;
    // URLs a, b and d get scripted outcomes. c is refused through the world instead. The empty URL
    // has neither, yet it still reports false.
    control().setPushOutcome("rtmp://127.0.0.1/a", false);
    control().setPushOutcome("rtmp://127.0.0.1/b", false);
    control().setPushOutcome("rtmp://127.0.0.1/d", true);
    World world = control().world();
    world.refusedPushUrls = {"rtmp://127.0.0.1/c"};
    control().setWorld(world);

    // Five pushes in a row, and each produces its own state report, so the listener sees five
    // reports in calling order.
    for (const char *url : {"rtmp://127.0.0.1/a", "rtmp://127.0.0.1/b", "rtmp://127.0.0.1/c",
                            "rtmp://127.0.0.1/d", ""})
        f.scene()->SetPushUrl(url, 1, 0);
    // Reports arrive asynchronously, so the test waits for the engine to drain before it reads the
    // listener.
    QVERIFY(control().waitIdle());

    const auto states = f.listener.calls.of("OnPushState");
    QCOMPARE(int(states.size()), 5);
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"rtmp://127.0.0.1/a", "false"}, {"rtmp://127.0.0.1/b", "false"}, {"rtmp://127.0.0.1/c", "false"},
        {"rtmp://127.0.0.1/d", "true"},  {"", "false"}};
    for (size_t i = 0; i < states.size(); ++i) {
        QCOMPARE(states[i].args[0], expected[i].first);
        QCOMPARE(states[i].args[1], expected[i].second);
        QCOMPARE(states[i].args[2], std::string("0"));
        // Every report comes from the engine's library thread and never from the test thread that
        // called SetPushUrl.
        QVERIFY(states[i].thread != std::this_thread::get_id());
        QVERIFY(states[i].thread == f.ours()->libraryThread());
    }
    // Only the last SetPushUrl is checked. The empty URL is logged as given and replaces the
    // earlier addresses in the scene status.
    const auto set = control().log().last("SetPushUrl");
    QCOMPARE(set->args, (std::vector<std::string>{"", "1", "0"}));
    QCOMPARE(f.ours()->scene().status().pushUrl, std::string(""));
}

void TestEngineCallbacks::pushStateHeldByGate()
{
    EngineFixture f;
    // Closing the gate parks the push-state delivery, so SetPushUrl can return while the listener
    // has seen nothing yet.
    control().gates().close("OnPushState");
    f.scene()->SetPushUrl("rtmp://127.0.0.1/x", 1, 0); // returns while the answer is held
    // Waits up to 5000 ms for exactly one delivery to be parked at the gate. Without this wait, a
    // listener count of zero would prove nothing.
    QVERIFY(control().gates().waitForWaiting("OnPushState", 1, 5000));
    QCOMPARE(f.listener.calls.count("OnPushState"), 0);
    control().gates().open("OnPushState");
    // Opening the gate releases the parked report, and waitIdle lets it reach the listener, giving
    // exactly one call.
    QVERIFY(control().waitIdle());
    QCOMPARE(f.listener.calls.count("OnPushState"), 1);
}

void TestEngineCallbacks::listenerHooksOnLibraryThread()
{
    EngineFixture f;
    CastCoreEngine *e = f.ours();
    // The five hooks are fired with no waiting in between, and the listener's op list must keep
    // this firing order.
    e->fireVideoFps(25);
    e->fireAudioLevel(1, 77);
    e->fireKbps(998.5f);
    e->fireSystemPerformance(12, 34);
    // 1 << 40 is 1099511627776, which is beyond 32 bits, so the string check shows the 64-bit
    // value arrives untruncated.
    e->fireFrameDropped(int64_t(1) << 40, 9, 1.5f);
    QVERIFY(e->waitIdle());
    const auto all = f.listener.calls.all();
    QCOMPARE(f.listener.calls.ops(), (std::vector<std::string>{"OnVideoFps", "OnAudioLevel", "OnKbps",
                                                               "OnSystemPerformance", "OnFrameDropped"}));
    for (const auto &c : all)
        QVERIFY(c.thread == e->libraryThread());
    QCOMPARE(all[0].args, (std::vector<std::string>{"25"}));
    QCOMPARE(all[1].args, (std::vector<std::string>{"1", "77"}));
    // The float 998.5 is logged as "998.5", with no trailing zeros.
    QCOMPARE(all[2].args, (std::vector<std::string>{"998.5"}));
    QCOMPARE(all[3].args, (std::vector<std::string>{"12", "34"}));
    QCOMPARE(all[4].args, (std::vector<std::string>{"1099511627776", "9", "1.5"}));
}

void TestEngineCallbacks::pushUrlAndOverlayRequests()
{
    EngineFixture f;
    // With no size, the whole address from the listener comes back. With a buffer of 8, seven
    // characters and the terminator fit, hence substr(0, 7).
    QCOMPARE(f.ours()->requestPushUrl(), f.listener.pushUrl);
    QCOMPARE(f.listener.calls.last("GetPushUrl")->thread, f.ours()->libraryThread());
    // A buffer smaller than the address gets it cut, never overrun.
    QCOMPARE(f.ours()->requestPushUrl(8), f.listener.pushUrl.substr(0, 7));

    QImage image(64, 32, QImage::Format_ARGB32);
    // The painter is only handed through, and the listener logs it as "set" rather than by value.
    // It is ended before the image it paints on goes away.
    QPainter painter(&image);
    f.ours()->firePaintOverlay(&painter);
    painter.end();
    const auto paint = f.listener.calls.last("OnPaintOverlay");
    QVERIFY(paint);
    QCOMPARE(paint->args, (std::vector<std::string>{"set"}));
    QCOMPARE(paint->thread, f.ours()->libraryThread());
}

void TestEngineCallbacks::recordingEndReachesListenerOnce()
{
    EngineFixture f;
    ILiveRecorder *rec = f.engine->GetRecorder();
    // With nothing recording, the end report is dropped, so the listener gets no call.
    f.ours()->fireRecordingEnded(ENOSPC); // nothing was recording
    QVERIFY(f.ours()->waitIdle());
    QCOMPARE(f.listener.calls.count("OnRecordingEnded"), 0);

    // Start is scripted to succeed, so the recorder counts as recording this path.
    control().bools().push("Start", true);
    QVERIFY(rec->Start("/data/录像/2026-1210-1700-00.mp4"));
    f.ours()->fireRecordingEnded(ENOSPC);
    QVERIFY(f.ours()->waitIdle());
    const auto ended = f.listener.calls.of("OnRecordingEnded");
    QCOMPARE(int(ended.size()), 1);
    // The error code is logged as its number (28 for ENOSPC in this test), followed by the state
    // "started".
    QCOMPARE(ended[0].args, (std::vector<std::string>{"/data/录像/2026-1210-1700-00.mp4", "28", "started"}));
    QCOMPARE(ended[0].thread, f.ours()->libraryThread());
    // The delivered end also clears the recorder's recording flag, which is why the repeat below
    // is dropped.
    QVERIFY(!f.ours()->recorder().isRecording());

    // The same end reported again is not that recording's any more.
    f.ours()->fireRecordingEnded(ENOSPC);
    QVERIFY(f.ours()->waitIdle());
    QCOMPARE(f.listener.calls.count("OnRecordingEnded"), 1);
}

void TestEngineCallbacks::recordingEndOfAStoppedRecordingIsDropped()
{
    EngineFixture f;
    ILiveRecorder *rec = f.engine->GetRecorder();
    control().bools().push("Start", true);
    QVERIFY(rec->Start("/data/a.mp4"));
    // Holding the end at its gate lets Stop run after the report is sent but before it reaches the
    // listener.
    control().gates().close("OnRecordingEnded");
    f.ours()->fireRecordingEnded(EIO);
    QVERIFY(control().gates().waitForWaiting("OnRecordingEnded", 1, 5000));
    rec->Stop(); // the owner stops it while the end is on its way
    control().gates().open("OnRecordingEnded");
    QVERIFY(f.ours()->waitIdle());
    // The released report belongs to a recording that was already stopped, so the listener never
    // hears of it.
    QCOMPARE(f.listener.calls.count("OnRecordingEnded"), 0);
}

void TestEngineCallbacks::recordingEndWhileARecordingRunsIsDropped()
{
    EngineFixture f;
    // The canvas is initialised first, so the started recording shows up in the media layer, as
    // media().recording() checks.
    QCOMPARE(f.init(320, 180), 0);
    ILiveRecorder *rec = f.engine->GetRecorder();
    const QString file = f.env.workPath() + QStringLiteral("/running.mp4");
    QVERIFY(rec->Start(file.toUtf8().constData()));
    QVERIFY(f.ours()->media().recording());
    // An end that arrives while the engine records is an older recording's.
    f.ours()->fireRecordingEnded(ENOSPC);
    QVERIFY(f.ours()->waitIdle());
    // The stale end changes nothing: there is no listener call, and the recorder keeps recording
    // until the Stop below.
    QCOMPARE(f.listener.calls.count("OnRecordingEnded"), 0);
    QVERIFY(f.ours()->recorder().isRecording());
    rec->Stop();
}

void TestEngineCallbacks::itemEventReachesSceneCallback()
{
    EngineFixture f;
    g_itemEvents.clear();
    // Without callbacks set, fireItemEvent returns false.
    QVERIFY(!f.ours()->fireItemEvent(3, 1)); // nothing set yet

    // Static so the context pointer stays valid for as long as the engine may hand it back.
    static char context[] = "facade";
    SceneCallbacks cb;
    // The size is stored exactly as given (80) and read back unchanged from the scene status.
    cb.size = 80; // the record size as the facade states it
    cb.onItemEvent = &onItemEvent;
    f.scene()->SetCallbacks(&cb, context);
    QCOMPARE(f.ours()->scene().status().callbacks.size, 80);
    QVERIFY(f.ours()->fireItemEvent(3, 4));
    QVERIFY(f.ours()->waitIdle());
    const auto ev = g_itemEvents.last("event");
    QVERIFY(ev);
    // The context comes back as the same "facade" string, so the pointer passed to SetCallbacks
    // reaches the callback.
    QCOMPARE(ev->args, (std::vector<std::string>{"3", "4", "facade"}));
    QCOMPARE(ev->thread, f.ours()->libraryThread());

    // Clearing the callbacks with null makes later item events undeliverable again.
    f.scene()->SetCallbacks(nullptr, nullptr);
    QVERIFY(!f.ours()->fireItemEvent(3, 4));
}

void TestEngineCallbacks::framesReachFilterOnVideoThread()
{
    // Declared before the fixture, so it is destroyed after the engine that may still call it.
    RecordingFilter filter; // outlives the engine that uses it
    EngineFixture f;
    const int cam = f.scene()->OpenCamera(u"USB2.0 HD Camera", 0, 0, 0, 0);
    // deliverFrame returns false when no filter handled the frame.
    QVERIFY(!f.ours()->deliverFrame(cam, 1, 2, 3)); // no filter: unfiltered
    QVERIFY(f.scene()->SetItemVideoFilter(cam, &filter));
    PicturePlane out;
    // Preset to 99 to show that the filter leaves the plane pointers alone while it sets the
    // format to 4.
    out.frame[0] = 99;
    QVERIFY(f.ours()->deliverFrame(cam, 7, 8, 9, &out));
    const auto call = filter.calls.last("Filter");
    QCOMPARE(call->args, (std::vector<std::string>{std::to_string(cam), "7", "8", "9"}));
    // Filters run on the video thread, not on the library thread that carries the listener hooks.
    QCOMPARE(call->thread, f.ours()->videoThread());
    QVERIFY(call->thread != f.ours()->libraryThread());
    QCOMPARE(out.format, 4);
    QCOMPARE(out.frame[0], std::uintptr_t(99));
    // When the filter answers false, the frame counts as unfiltered, just as with no filter.
    filter.answer = false;
    QVERIFY(!f.ours()->deliverFrame(cam, 7, 8, 9));

    // Free and DeviceLost also go to the attached filter on the video thread.
    QVERIFY(f.ours()->fireFilterFree(cam, 5, 6));
    QVERIFY(f.ours()->fireFilterDeviceLost(cam, 11));
    QCOMPARE(filter.calls.last("Free")->args, (std::vector<std::string>{"5", "6"}));
    QCOMPARE(filter.calls.last("DeviceLost")->thread, f.ours()->videoThread());

    // Detached: frames no longer reach the filter.
    QVERIFY(f.scene()->SetItemVideoFilter(cam, nullptr));
    // The count is taken before the frame, so the comparison below shows the detached filter
    // received no call.
    const int before = filter.calls.count("Filter");
    QVERIFY(!f.ours()->deliverFrame(cam, 1, 2, 3));
    QCOMPARE(filter.calls.count("Filter"), before);
    // An unknown item id (999) cannot take a filter.
    QVERIFY(!f.scene()->SetItemVideoFilter(999, &filter));
}

void TestEngineCallbacks::inlineCallbacksRunOnCaller()
{
    EngineFixture f;
    // Inline mode runs callbacks on the calling thread before the call returns, so no waitIdle is
    // needed here.
    control().setInlineCallbacks(true);
    control().setPushOutcome("rtmp://127.0.0.1/x", true);
    f.scene()->SetPushUrl("rtmp://127.0.0.1/x", 1, 0);
    // Delivered before SetPushUrl returned, on this thread.
    const auto state = f.listener.calls.last("OnPushState");
    QVERIFY(state);
    QCOMPARE(state->thread, std::this_thread::get_id());
    f.ours()->fireVideoFps(30);
    QCOMPARE(f.listener.calls.last("OnVideoFps")->thread, std::this_thread::get_id());
}

void TestEngineCallbacks::gateHoldsOperationUntilOpened()
{
    EngineFixture f;
    // An 8x8 picture file gives CreateItem a real source.
    const std::string pic = f.picture(QStringLiteral("p.png"), 8, 8);
    control().gates().close("CreateItem");
    // -100 marks that CreateItem has not returned yet.
    std::atomic<int> id{-100};
    // CreateItem runs on a worker because the closed gate blocks its caller until the gate opens.
    std::thread worker([&] { id = f.scene()->CreateItem(pic.c_str(), 0, 0, 100, 100); });
    QVERIFY(control().gates().waitForWaiting("CreateItem", 1, 5000));
    // The call is logged on arrival; other operations are not held.
    QCOMPARE(control().log().count("CreateItem"), 1);
    // Item 1 does not exist yet, so its z is -1. This call returns at once even though CreateItem
    // is held.
    QCOMPARE(f.scene()->GetItemZ(1), -1);
    QCOMPARE(id.load(), -100);
    control().gates().open("CreateItem");
    // The join happens after the gate opens; joining first would block forever on the closed gate.
    worker.join();
    // The first item created gets id 1.
    QCOMPARE(id.load(), 1);
    QCOMPARE(control().log().last("CreateItem")->args,
             (std::vector<std::string>{pic, "0", "0", "100", "100"}));
}

void TestEngineCallbacks::initFailureScripted()
{
    EngineFixture f;
    // The scripted -3 is used up by the first Init only.
    control().ints().push("Init", -3);
    QCOMPARE(f.init(), -3);
    QVERIFY(!f.ours()->scene().status().initialised);
    // The second Init has no scripted answer, succeeds and records the canvas size.
    QCOMPARE(f.init(1280, 720), 0);
    const auto s = f.ours()->scene().status();
    QVERIFY(s.initialised);
    QCOMPARE(s.window, WId(0x1234));
    // The window handle 0x1234 is logged in decimal as 4660. The bit rate 1000000 is the same one
    // GetVideoConfig reports below.
    QCOMPARE(control().log().last("Init")->args,
             (std::vector<std::string>{"-1", "1280", "720", "1000000", "25", "1", "0", "1", "4660"}));
    LiveVideoConfig cfg;
    QVERIFY(f.scene()->GetVideoConfig(&cfg));
    QCOMPARE(cfg.bitRate, 1000000);
    QCOMPARE(f.ours()->canvasWidth(), 1280);
    // Init with nullptr and 0 fails with a negative code.
    QVERIFY(f.scene()->Init(nullptr, 0) < 0);
}

void TestEngineCallbacks::nullEngineScripted()
{
    // There is no fixture here, so the shared control state is reset by hand.
    castcore::control().reset();
    RecordingListener listener;
    // The scripted false makes only the first CreateLiveInstance return null, and the second
    // creates an engine.
    control().bools().push("CreateLiveInstance", false);
    QVERIFY(CreateLiveInstance(&listener, 3, 0, 0, 0, 2) == nullptr);
    std::unique_ptr<ILiveEngine> engine(CreateLiveInstance(&listener, 3, 0, 0, 0, 2));
    QVERIFY(engine);
    // control() tracks the live engine and forgets it once that engine is destroyed.
    QCOMPARE(control().engine(), static_cast<CastCoreEngine *>(engine.get()));
    // The listener pointer is logged only as "set", and the numbers are logged as given.
    QCOMPARE(control().log().last("CreateLiveInstance")->args,
             (std::vector<std::string>{"set", "3", "0", "0", "0", "2"}));
    engine.reset();
    QVERIFY(control().engine() == nullptr);
}

// Factory the test runner calls to get this suite.
std::unique_ptr<QObject> makeEngineCallbacksTest()
{
    return std::make_unique<TestEngineCallbacks>();
}

#include "tst_enginecallbacks.moc"

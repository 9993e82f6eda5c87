// Audio devices, recorder, plug-ins, settings, render device, system
// information and the world the engine layer serves.

#include "control/CastCoreCameras.h"
#include "EngineFixture.h"

#include <QJsonDocument>
#include <QtTest>

#include <memory>

using namespace castcore;

// Device, plug-in, settings and render tests. Each one builds its own fixture, except
// worldFileEngineSection, which loads a world file named through the environment.
class TestEngineDevices : public QObject
{
    Q_OBJECT
private slots:
    void audioDevicesListedAndBuffersCounted();
    void audioDeviceOpenedByKey();
    void currentDeviceScripted();
    void recorderStartScripted();
    void pluginsListedAndOpenedAsItems();
    void pluginOpenedByListedNameAndScriptedId();
    void pluginRoomCallsRecorded();
    void settingsKeptInOrder();
    void renderDeviceAndSystemInfo();
    void worldFileEngineSection();
};

namespace {

// Builds n microphones keyed "{mic-i}" and inserts one system-sound device right after the fourth.
// So n = 12 gives 13 entries, with the speaker at index 4.
std::vector<AudioDevice> manyMicrophones(int n)
{
    std::vector<AudioDevice> list;
    for (int i = 0; i < n; ++i) {
        const std::u16string num = toU16(QString::number(i));
        list.push_back({u"{mic-" + num + u"}", u"麦克风 " + num, AudioMicrophone});
        if (i == 3)
            list.push_back({u"{spk}", u"扬声器", AudioSystemSound});
    }
    return list;
}

} // namespace

void TestEngineDevices::audioDevicesListedAndBuffersCounted()
{
    EngineFixture f;
    int count = -1;
    AudioDeviceRecord *list = f.scene()->ListAudioDevices(&count);
    // The built-in world has two devices: a microphone, then system sound.
    QCOMPARE(count, 2);
    QCOMPARE(list[0].kind, int(AudioMicrophone));
    QCOMPARE(list[1].kind, int(AudioSystemSound));
    QCOMPARE(QString::fromUtf16(list[0].name), QStringLiteral("麦克风 (USB Audio Device)"));
    // The wire layout: key at byte 0, name at byte 510, kind at byte 1020.
    const auto *raw = reinterpret_cast<const unsigned char *>(list);
    // Each record is 1024 bytes. The name starts at byte 510, which is 255 UTF-16 units in. The
    // second record's kind is therefore read at 1024 + 1020.
    QCOMPARE(QString::fromUtf16(reinterpret_cast<const char16_t *>(raw + 510)),
             QStringLiteral("麦克风 (USB Audio Device)"));
    QCOMPARE(*reinterpret_cast<const int32_t *>(raw + 1024 + 1020), int32_t(AudioSystemSound));

    // The scripted list replaces the world's list for this one call.
    control().audioLists().push("ListAudioDevices", manyMicrophones(12));
    int many = 0;
    AudioDeviceRecord *second = f.scene()->ListAudioDevices(&many);
    QCOMPARE(many, 13);
    // Index 12 holds "麦克风 11" because the speaker pushed every later microphone back by one slot.
    QCOMPARE(QString::fromUtf16(second[12].name), QStringLiteral("麦克风 11"));
    // Each non-empty list is a lent buffer, counted until FreeBuffer gives it back.
    QCOMPARE(f.ours()->outstandingBuffers(), 2);
    f.scene()->FreeBuffer(list);
    QCOMPARE(f.ours()->outstandingBuffers(), 1);
    f.scene()->FreeBuffer(second);
    QCOMPARE(f.ours()->outstandingBuffers(), 0);

    // Giving back twice, or something never lent, or null, is harmless.
    f.scene()->FreeBuffer(second);
    int local = 0;
    f.scene()->FreeBuffer(&local);
    f.scene()->FreeBuffer(nullptr);
    QCOMPARE(f.ours()->outstandingBuffers(), 0);
    // Only the repeat free and the never-lent pointer count as unknown frees; null is ignored, so
    // the count is 2.
    QCOMPARE(f.ours()->scene().status().unknownFrees, 2);

    // An empty list lends nothing.
    control().audioLists().push("ListAudioDevices", {});
    // An empty list returns null with a count of 0 and nothing to free.
    QVERIFY(f.scene()->ListAudioDevices(&count) == nullptr);
    QCOMPARE(count, 0);
    QCOMPARE(f.ours()->outstandingBuffers(), 0);
}

void TestEngineDevices::audioDeviceOpenedByKey()
{
    EngineFixture f;
    int count = 0;
    control().audioLists().push("ListAudioDevices", manyMicrophones(5));
    // The five-microphone list is handed out and given back at once; the keys it held are opened
    // below.
    f.scene()->FreeBuffer(f.scene()->ListAudioDevices(&count));

    QCOMPARE(f.scene()->OpenAudioDevice(u"{mic-2}"), 0);
    f.scene()->SetMicOption(0);
    QCOMPARE(f.scene()->OpenAudioDevice(u"{spk}"), 0);
    // Display names are refused; only keys open a device.
    QVERIFY(f.scene()->OpenAudioDevice(u"麦克风 2") < 0); // names are not keys
    QVERIFY(f.scene()->OpenAudioDevice(nullptr) < 0);
    control().ints().push("OpenAudioDevice", -5);
    // The scripted -5 is returned as is, and the key is still logged.
    QCOMPARE(f.scene()->OpenAudioDevice(u"{mic-3}"), -5);

    // Filled with '#' so that a written key can be told apart from leftover content.
    std::vector<char16_t> key(256, u'#');
    // The current microphone stays "{mic-2}". Neither the refused opens nor the scripted -5 for
    // "{mic-3}" replaced it.
    QVERIFY(f.scene()->GetCurrentMicDevice(key.data(), 256, 0));
    QCOMPARE(QString::fromUtf16(key.data()), QStringLiteral("{mic-2}"));
    QVERIFY(f.scene()->GetCurrentSystemDevice(key.data(), 256, 0));
    QCOMPARE(QString::fromUtf16(key.data()), QStringLiteral("{spk}"));

    f.scene()->SetVolume(1, 40);
    f.scene()->SetVolume(2, 0);
    const auto s = f.ours()->scene().status();
    // micOption stays unset until SetMicOption is called, so the optional holds 0 only after that
    // call.
    QCOMPARE(s.micOption, std::optional<int>(0));
    QCOMPARE(s.volumes.at(1), 40);
    QCOMPARE(s.volumes.at(2), 0);
    QCOMPARE(control().log().last("OpenAudioDevice")->args, (std::vector<std::string>{"{mic-3}"}));
}

void TestEngineDevices::currentDeviceScripted()
{
    EngineFixture f;
    std::vector<char16_t> key(256, 0);
    // By default the world's first device of the kind is current.
    QVERIFY(f.scene()->GetCurrentMicDevice(key.data(), 256, 0));
    QCOMPARE(QString::fromUtf16(key.data()), QStringLiteral("{0.0.1.00000000}.{mic-usb-0}"));

    // Each scripted answer covers one call: a failing mic lookup, and a system device that no
    // world lists.
    control().currentDevices().push("GetCurrentMicDevice", {false, {}});
    control().currentDevices().push("GetCurrentSystemDevice", {true, u"{elsewhere}"});
    key.assign(256, u'#');
    QVERIFY(!f.scene()->GetCurrentMicDevice(key.data(), 256, 0));
    // A failed lookup leaves the buffer untouched.
    QCOMPARE(key[0], u'#');
    QVERIFY(f.scene()->GetCurrentSystemDevice(key.data(), 256, 0));
    QCOMPARE(QString::fromUtf16(key.data()), QStringLiteral("{elsewhere}"));

    // A world without system-sound devices has no current one.
    World world = World::builtIn();
    // The built-in world's last audio device is its only system-sound device, so removing it
    // leaves none current.
    world.audioDevices.pop_back();
    control().setWorld(world);
    QVERIFY(!f.scene()->GetCurrentSystemDevice(key.data(), 256, 0));
}

void TestEngineDevices::recorderStartScripted()
{
    EngineFixture f;
    ILiveRecorder *rec = f.engine->GetRecorder();
    // Without a scripted answer, Start succeeds and keeps the path as given, non-ASCII characters
    // included.
    QVERIFY(rec->Start("/tmp/录像.flv"));
    QVERIFY(f.ours()->recorder().isRecording());
    QCOMPARE(f.ours()->recorder().path(), std::string("/tmp/录像.flv"));
    rec->Stop();
    QVERIFY(!f.ours()->recorder().isRecording());

    // The scripted false refuses the next Start, and the empty path after it is refused as well.
    control().bools().push("Start", false);
    QVERIFY(!rec->Start("/tmp/b.flv"));
    QVERIFY(!f.ours()->recorder().isRecording());
    QVERIFY(!rec->Start(""));
    // All three attempts are logged in call order, refused ones included.
    QCOMPARE(control().log().count("Start"), 3);
    QCOMPARE(control().log().of("Start")[1].args, (std::vector<std::string>{"/tmp/b.flv"}));
}

void TestEngineDevices::pluginsListedAndOpenedAsItems()
{
    EngineFixture f;
    IPluginHost *host = f.engine->GetPluginHost();
    // The directory is stored exactly as given.
    host->SetPluginDir("plugins");
    QCOMPARE(f.ours()->pluginHost().pluginDir(), std::string("plugins"));

    // Nothing at first, then the world's plug-ins.
    control().pluginLists().push("ListPlugins", {});
    int count = -1;
    QVERIFY(host->ListPlugins(&count) == nullptr);
    QCOMPARE(count, 0);
    const char16_t *const *names = host->ListPlugins(&count);
    QCOMPARE(count, 2);
    QCOMPARE(QString::fromUtf16(names[0]), QStringLiteral("弹幕助手"));
    QCOMPARE(QString::fromUtf16(names[1]), QStringLiteral("歌名插件"));
    // The host keeps earlier lists alive.
    const char16_t *const *again = host->ListPlugins(&count);
    QCOMPARE(QString::fromUtf16(names[1]), QStringLiteral("歌名插件"));
    QVERIFY(again != nullptr);

    // An opened plug-in becomes a scene item of KindPlugin, sized kPluginWidth by kPluginHeight.
    const int id = host->OpenPlugin(u"弹幕助手", 0, 0, 0, 0, 0);
    QVERIFY(id > 0);
    QCOMPARE(f.store()->Kind(id), int(KindPlugin));
    int x, y, w, h;
    QVERIFY(f.scene()->GetItemSourceRect(id, &x, &y, &w, &h));
    QCOMPARE(QSize(w, h), QSize(kPluginWidth, kPluginHeight));

    QVERIFY(host->OpenPlugin(u"点歌插件", 0, 0, 0, 0, 0) < 1); // not installed
    QVERIFY(host->OpenPlugin(nullptr, 0, 0, 0, 0, 0) < 1);
    // The scripted -2 is returned as the result, and no item is created for it.
    control().ints().push("OpenPlugin", -2);
    const int items = int(f.ours()->itemIds().size());
    QCOMPARE(host->OpenPlugin(u"弹幕助手", 0, 0, 0, 0, 0), -2);
    QCOMPARE(int(f.ours()->itemIds().size()), items); // no item for a failure

    PluginConfigInfo info;
    info.busy = 1;
    // The log carries the item id and info.busy as "1".
    QVERIFY(host->ShowPluginConfig(id, &info));
    QCOMPARE(control().log().last("ShowPluginConfig")->args,
             (std::vector<std::string>{std::to_string(id), "null", "1"}));
    const std::string pic = f.picture(QStringLiteral("p.png"), 4, 4);
    // A picture item is not a plug-in, so its config cannot be shown.
    QVERIFY(!host->ShowPluginConfig(f.scene()->CreateItem(pic.c_str(), 0, 0, 100, 100), &info));
    control().bools().push("ShowPluginConfig", false);
    QVERIFY(!host->ShowPluginConfig(id, &info));
}

void TestEngineDevices::pluginOpenedByListedNameAndScriptedId()
{
    EngineFixture f;
    // The scene file is opened first so that the plug-in item can later be named, and then
    // reopened by a second engine.
    QVERIFY(f.store()->OpenFile("scene", f.scenePath().c_str()));
    IPluginHost *host = f.engine->GetPluginHost();
    int x, y, w, h;

    // A name only a scripted list handed out opens like an installed one.
    control().pluginLists().push("ListPlugins", {u"点歌插件"});
    int count = 0;
    QVERIFY(host->ListPlugins(&count) != nullptr);
    QCOMPARE(count, 1);
    // A name from the scripted list opens even though the world does not install it, while a name
    // never listed fails.
    const int listed = host->OpenPlugin(u"点歌插件", 0, 0, 0, 0, 0);
    QCOMPARE(listed, 1);
    QCOMPARE(f.store()->Kind(listed), int(KindPlugin));
    QVERIFY(host->OpenPlugin(u"从未列出", 0, 0, 0, 0, 0) < 1);

    // A scripted id is the id the plug-in item gets; later ids follow it.
    control().ints().push("OpenPlugin", 42);
    QCOMPARE(host->OpenPlugin(u"弹幕助手", 0, 0, 0, 0, 0), 42);
    QCOMPARE(f.store()->Kind(42), int(KindPlugin));
    QVERIFY(f.scene()->GetItemSourceRect(42, &x, &y, &w, &h));
    QCOMPARE(QSize(w, h), QSize(kPluginWidth, kPluginHeight));
    QCOMPARE(host->OpenPlugin(u"弹幕助手", 0, 0, 0, 0, 0), 43);
    // An id handed out before is never given to a second item.
    control().ints().push("OpenPlugin", 42);
    // Scripting 42 again collides with the existing item, so OpenPlugin returns -1 and the item
    // count does not change.
    const int items = int(f.ours()->itemIds().size());
    QCOMPARE(host->OpenPlugin(u"歌名插件", 0, 0, 0, 0, 0), -1);
    QCOMPARE(int(f.ours()->itemIds().size()), items);

    // The listed plug-in, saved, opens again in a run that lists it.
    QVERIFY(f.store()->SetItemName(listed, "plugin_1"));
    // The first scene is shut down before a second engine opens the same file.
    f.scene()->Shutdown();
    std::unique_ptr<ILiveEngine> second(CreateLiveInstance(&f.listener, 3, 0, 0, 0, 2));
    ISceneStore *store = second->GetSceneStore();
    QVERIFY(store->OpenFile("scene", f.scenePath().c_str()));
    // The name must be listed again in this run before the stored plug-in item opens as
    // KindPlugin.
    control().pluginLists().push("ListPlugins", {u"点歌插件"});
    QVERIFY(second->GetPluginHost()->ListPlugins(&count) != nullptr);
    QCOMPARE(store->Kind(store->Open("plugin_1")), int(KindPlugin));
}

void TestEngineDevices::pluginRoomCallsRecorded()
{
    EngineFixture f;
    IPluginHost *host = f.engine->GetPluginHost();
    // The net-service pointer is only stored and read back; the test never calls through it.
    host->SetNetService(reinterpret_cast<INetService *>(0x10));
    host->OnChatMessage(77, u"你好", u"张三", 3);
    host->OnDonation(77, u"张三", 10);
    host->OnMonthlyTicket(5, u"李四", 6, 2);
    host->OnEffectMessage(u"特效", 9);
    host->OnGiftMessage(2, u"张三", u"棒棒糖", 4);
    host->OnRawRoomMessage(u"{\"type\":2}");
    // The scripted 1 answers only the first window message; the second falls back to 0.
    control().ints().push("OnWindowMessage", 1);
    QCOMPARE(host->OnWindowMessage(WId(0), 16, 0, 0), std::intptr_t(1));
    QCOMPARE(host->OnWindowMessage(WId(5), 16, 0, 0), std::intptr_t(0));

    QCOMPARE(f.ours()->pluginHost().netService(), reinterpret_cast<INetService *>(0x10));
    auto &log = control().log();
    // Strings are logged as UTF-8 text and numbers as decimals, in argument order.
    QCOMPARE(log.last("OnChatMessage")->args, (std::vector<std::string>{"77", "你好", "张三", "3"}));
    QCOMPARE(log.last("OnMonthlyTicket")->args, (std::vector<std::string>{"5", "李四", "6", "2"}));
    QCOMPARE(log.last("OnGiftMessage")->args, (std::vector<std::string>{"2", "张三", "棒棒糖", "4"}));
    QCOMPARE(log.last("OnRawRoomMessage")->args, (std::vector<std::string>{"{\"type\":2}"}));
    QCOMPARE(log.of("OnWindowMessage")[0].args, (std::vector<std::string>{"0", "16", "0", "0"}));
}

void TestEngineDevices::settingsKeptInOrder()
{
    EngineFixture f;
    ILiveSettings *s = f.engine->GetSettings();
    // Each Set is kept in call order, repeated keys included.
    QVERIFY(s->Set("videodevice", "MorvaShowBroadcaster"));
    QVERIFY(s->Set("hasWatermark", "1"));
    QVERIFY(s->Set("camerareinfo", "MJPG 1280*720 30"));
    QVERIFY(s->Set("hasWatermark", "0"));
    QVERIFY(!s->Set(nullptr, "x"));
    const auto history = f.ours()->settings().history();
    // Four entries: hasWatermark counts twice, and the null-key call is not recorded at all.
    QCOMPARE(int(history.size()), 4);
    QCOMPARE(history[2].first, std::string("camerareinfo"));
    // value gives the latest setting for a key, and an empty string for a key never set.
    QCOMPARE(f.ours()->settings().value("hasWatermark"), std::string("0"));
    QCOMPARE(f.ours()->settings().value("unset"), std::string());
}

void TestEngineDevices::renderDeviceAndSystemInfo()
{
    EngineFixture f;
    IRenderDevice *device = f.engine->GetRenderDevice();
    // The built-in world allows DirectX 10.
    QVERIFY(device->IsDirectX10Usable());
    // The scripted false covers one call only. After that, the world's directX10 = false keeps the
    // answer false.
    control().bools().push("IsDirectX10Usable", false);
    QVERIFY(!device->IsDirectX10Usable());
    World world = World::builtIn();
    world.directX10 = false;
    world.driveIndex = 3;
    control().setWorld(world);
    QVERIFY(!device->IsDirectX10Usable());

    QVERIFY(device->EnableFeature(1));
    QVERIFY(device->Setup(0));
    IRenderGraphics *g = device->GetGraphics();
    QVERIFY(g);
    QVERIFY(g->GetDeviceHandle() != nullptr);
    QVERIFY(g->GetContextHandle() != nullptr);
    QVERIFY(g->GetDeviceHandle() != g->GetContextHandle());

    // The drive index comes from the world (3) until a scripted 4 overrides one call.
    QCOMPARE(f.engine->GetSystemInfo()->GetDriveIndex(), 3);
    control().ints().push("GetDriveIndex", 4);
    QCOMPARE(f.engine->GetSystemInfo()->GetDriveIndex(), 4);
    const auto ops = control().log().ops();
    const auto enable = std::find(ops.begin(), ops.end(), "EnableFeature");
    const auto setup = std::find(ops.begin(), ops.end(), "Setup");
    // std::find gives the first occurrence of each op in the log, so EnableFeature must have been
    // logged before Setup.
    QVERIFY(enable < setup);
}

void TestEngineDevices::worldFileEngineSection()
{
    testsupport::TempEnvironment env;
    const QString path = env.root() + QStringLiteral("/world.json");
    const QByteArray world = R"({
      "engine": {
        "cameras": [
          {"name": "Cam A", "formats": [{"format": "MJPG", "width": 1280, "height": 720, "fps": 30},
                                        {"format": 0, "width": 640, "height": 480, "fps": 15}]},
          {"name": "摄像头 B", "formats": []}
        ],
        "plugins": ["QQ音乐插件"],
        "displays": [{"x": 0, "y": 0, "width": 1280, "height": 1024},
                     {"x": 1280, "y": 0, "width": 1920, "height": 1080}],
        "refusedPushUrls": ["rtmp://127.0.0.1/refused"],
        "driveIndex": 5
      },
      "accounts": []
    })";
    QVERIFY(writeFile(path, world));
    // The variable is read during reset, so it can be removed right after that; the loaded world
    // stays.
    qputenv("MORVASHOW_WORLD", path.toUtf8());
    control().reset();
    qunsetenv("MORVASHOW_WORLD");

    QCOMPARE(worldCameraNames(), (std::vector<std::u16string>{u"Cam A", u"摄像头 B"}));
    const World w = control().world();
    // The format given as "MJPG" comes out as colour format 6, while the second format is given
    // numerically as 0.
    QCOMPARE(w.cameras[0].formats[0].colorFormat, 6);
    QCOMPARE(w.cameras[0].formats[1].fps, 15);
    QCOMPARE(int(w.plugins.size()), 1);
    QCOMPARE(int(w.displays.size()), 2);
    QCOMPARE(w.driveIndex, 5);
    // URLs in refusedPushUrls get a scripted false outcome; any other URL has no scripted outcome.
    QCOMPARE(control().scriptedPushOutcome("rtmp://127.0.0.1/refused"), std::optional<bool>(false));
    QCOMPARE(control().scriptedPushOutcome("rtmp://127.0.0.1/other"), std::optional<bool>()); // really connected
    // Sections not given keep the built-in world.
    QCOMPARE(int(w.audioDevices.size()), 2);
    QVERIFY(w.directX10);

    RecordingListener listener;
    // A new engine reads the loaded world, so its scene sees the two displays from the file.
    std::unique_ptr<ILiveEngine> engine(CreateLiveInstance(&listener, 3, 0, 0, 0, 2));
    int n = 0;
    QVERIFY(engine->GetScene()->GetDisplayCount(&n));
    QCOMPARE(n, 2);
    int x, y, dw, dh;
    QVERIFY(engine->GetScene()->GetDisplayRect(1, &x, &y, &dw, &dh));
    QCOMPARE(QRect(x, y, dw, dh), QRect(1280, 0, 1920, 1080));
    // x is preset to -9 so the check below shows that a failed lookup writes nothing.
    x = -9;
    // With two displays, only indices 0 and 1 exist.
    QVERIFY(!engine->GetScene()->GetDisplayRect(2, &x, &y, &dw, &dh));
    QCOMPARE(x, -9);
    // A camera without formats still opens, with a fallback size.
    QVERIFY(engine->GetScene()->OpenCamera(u"摄像头 B", 0, 0, 0, 0) > 0);
    engine.reset();

    // Without the file the built-in world is back.
    control().reset();
    QCOMPARE(worldCameraNames(), (std::vector<std::u16string>{u"USB2.0 HD Camera"}));
}

// Factory the test runner calls to get this suite.
std::unique_ptr<QObject> makeEngineDevicesTest()
{
    return std::make_unique<TestEngineDevices>();
}

#include "tst_enginedevices.moc"

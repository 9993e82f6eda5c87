/*
 * Tests the camassist helper interface: helpers come from CreateDShowInstance, read and write the
 * VideoProcAmp and CameraControl properties of a camera by its name, and give their result back as
 * an int. The property tables and the call log live in camassist rather than in a helper, so a
 * value set through one helper is read back through a later one, and camassist::cameras(),
 * property() and callLog() check that shared state directly. init resets the engine control, then
 * camassist, then installs two fixed cameras. cleanup requires every helper to have been released.
 * read and write pick one of the two property families from a PropertyKind.
 */
#include "CamAssist.h"
#include "control/CastCoreCameras.h"
#include "control/CastCoreControl.h"
#include "TempEnvironment.h"

#include <QFile>
#include <QtTest>

#include <functional>
#include <memory>
#include <thread>

using camassist::CameraControl;
using camassist::CameraDevice;
using camassist::CameraProperty;
using camassist::PropertyKind;
using camassist::VideoProcAmp;

// Lets PropertyKind travel through QTest::addColumn and QFETCH in the data-driven rows.
Q_DECLARE_METATYPE(camassist::PropertyKind)

namespace {

struct HelperRelease
{
    // Helpers are ended with Release rather than delete, so a HelperPtr going out of scope drops
    // the helper that cleanup's liveHelpers() check counts.
    void operator()(IDShowHelper *h) const { h->Release(); }
};
using HelperPtr = std::unique_ptr<IDShowHelper, HelperRelease>;

// The non-ASCII name shows that names are matched as UTF-16 text; the call log later shows the
// same text in its narrow string arguments.
const std::u16string kDesk = u"Desk Cam 摄像头";
const std::u16string kStudio = u"Studio Cam";

// What one Get call wrote, with a sentinel in every output it left alone.
struct Reading
{
    // result starts at -99 and every output at -7, so a comparison against -7 proves that a failed
    // Get left that output alone.
    int result = -99;
    int range[5] = {-7, -7, -7, -7, -7};
    int value = -7;
    int flags = -7;
};

Reading read(IDShowHelper *h, PropertyKind kind, const char16_t *device, int index)
{
    Reading r;
    // range receives min, max, step, default and caps in that order, which matches the expected
    // column of readsEachCamerasOwnTable_data.
    r.result = kind == VideoProcAmp ? h->GetVideoProcAmp(device, index, r.range, &r.value, &r.flags)
                                    : h->GetCameraControl(device, index, r.range, &r.value, &r.flags);
    return r;
}

int write(IDShowHelper *h, PropertyKind kind, const char16_t *device, int index, int value, int flags)
{
    return kind == VideoProcAmp ? h->SetVideoProcAmp(device, index, value, flags)
                                : h->SetCameraControl(device, index, value, flags);
}

// Two cameras with different tables: the desk camera has brightness
// (manual) and focus (automatic), the studio camera gain and pan only.
std::vector<CameraDevice> twoCameras()
{
    CameraDevice desk;
    desk.name = kDesk;
    // Fields are min, max, step, default, caps, value, flags: brightness runs -64..64 in steps of
    // 1, defaults to 0, has caps 2 without bit 0 (no automatic mode), and holds 10 in manual mode
    // (flags 2).
    desk.videoProcAmp[0] = CameraProperty{-64, 64, 1, 0, 2, 10, 2};
    // Focus at control index 6 has caps 3, which includes the automatic bit, and is currently
    // automatic (flags 1) with value 120.
    desk.cameraControl[6] = CameraProperty{0, 250, 5, 0, 3, 120, 1};
    CameraDevice studio;
    studio.name = kStudio;
    // The studio camera has nothing at brightness index 0. The pan at control index 0 is therefore
    // the only entry it shares with the desk camera's index numbers, and it sits in the other
    // family.
    studio.videoProcAmp[9] = CameraProperty{0, 255, 1, 16, 3, 32, 1};
    studio.cameraControl[0] = CameraProperty{-180, 180, 1, 0, 2, -90, 2};
    return {desk, studio};
}

} // namespace

class TestCamAssist : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void readsEachCamerasOwnTable_data();
    void readsEachCamerasOwnTable();
    void failedReadLeavesOutputsUntouched_data();
    void failedReadLeavesOutputsUntouched();
    void setStoresValueAndMode();
    void refusedSetKeepsState_data();
    void refusedSetKeepsState();
    void defaultWorldCamera();
    void followsTheEngineCameras();
    void worldFileCameras();
    void createCanBeSteeredToNull();
    void gateHoldsEveryOp_data();
    void gateHoldsEveryOp();

private:
    std::unique_ptr<testsupport::TempEnvironment> m_env;
};

void TestCamAssist::init()
{
    // Each test gets a fresh temporary environment, which worldFileCameras writes its world file
    // into.
    m_env = std::make_unique<testsupport::TempEnvironment>();
    // The engine control is reset before camassist so that camassist's reset sees the default
    // world. setCameras then replaces that world's cameras with the two fixed ones.
    castcore::control().reset();
    camassist::reset();
    camassist::setCameras(twoCameras());
}

void TestCamAssist::cleanup()
{
    // A helper left unreleased by the test fails it here.
    QCOMPARE(camassist::liveHelpers(), 0);
    m_env.reset();
}

void TestCamAssist::readsEachCamerasOwnTable_data()
{
    QTest::addColumn<QString>("device");
    QTest::addColumn<PropertyKind>("kind");
    QTest::addColumn<int>("index");
    QTest::addColumn<bool>("supported");
    QTest::addColumn<QList<int>>("expected"); // min, max, step, default, caps, value, flags

    const QString desk = QString::fromStdU16String(kDesk);
    const QString studio = QString::fromStdU16String(kStudio);
    QTest::newRow("desk brightness") << desk << VideoProcAmp << 0 << true
                                     << QList<int>{-64, 64, 1, 0, 2, 10, 2};
    QTest::newRow("desk focus, automatic") << desk << CameraControl << 6 << true
                                           << QList<int>{0, 250, 5, 0, 3, 120, 1};
    QTest::newRow("desk has no gain") << desk << VideoProcAmp << 9 << false << QList<int>{};
    QTest::newRow("desk has no pan") << desk << CameraControl << 0 << false << QList<int>{};
    QTest::newRow("studio gain") << studio << VideoProcAmp << 9 << true
                                 << QList<int>{0, 255, 1, 16, 3, 32, 1};
    QTest::newRow("studio pan") << studio << CameraControl << 0 << true
                                << QList<int>{-180, 180, 1, 0, 2, -90, 2};
    // Same number, other set: brightness is not pan.
    QTest::newRow("studio has no brightness") << studio << VideoProcAmp << 0 << false << QList<int>{};
}

void TestCamAssist::readsEachCamerasOwnTable()
{
    QFETCH(QString, device);
    QFETCH(PropertyKind, kind);
    QFETCH(int, index);
    QFETCH(bool, supported);
    QFETCH(QList<int>, expected);

    // CreateDShowInstance hands back a raw pointer, and HelperPtr takes ownership of it.
    HelperPtr h(CreateDShowInstance());
    QVERIFY(h);
    const std::u16string name = device.toStdU16String();
    const Reading r = read(h.get(), kind, name.c_str(), index);
    if (!supported) {
        // An unsupported property returns 0 and writes no value.
        QCOMPARE(r.result, 0);
        QCOMPARE(r.value, -7);
        return;
    }
    // Success is any positive result; followsTheEngineCameras shows it as exactly 1.
    QVERIFY(r.result > 0);
    const QList<int> got{r.range[0], r.range[1], r.range[2], r.range[3], r.range[4], r.value, r.flags};
    QCOMPARE(got, expected);
}

void TestCamAssist::failedReadLeavesOutputsUntouched_data()
{
    QTest::addColumn<int>("device"); // 0 desk, 1 unknown, 2 null, 3 empty, 4 case differs
    QTest::addColumn<PropertyKind>("kind");
    QTest::addColumn<int>("index");
    QTest::newRow("unknown camera") << 1 << VideoProcAmp << 0;
    QTest::newRow("null name") << 2 << VideoProcAmp << 0;
    QTest::newRow("empty name") << 3 << CameraControl << 6;
    QTest::newRow("name differs in case") << 4 << VideoProcAmp << 0;
    QTest::newRow("unsupported image property") << 0 << VideoProcAmp << 3;
    QTest::newRow("unsupported control property") << 0 << CameraControl << 4;
    QTest::newRow("image index above 9") << 0 << VideoProcAmp << 10;
    QTest::newRow("control index above 6") << 0 << CameraControl << 7;
    QTest::newRow("negative index") << 0 << CameraControl << -1;
}

void TestCamAssist::failedReadLeavesOutputsUntouched()
{
    QFETCH(int, device);
    QFETCH(PropertyKind, kind);
    QFETCH(int, index);

    // names is indexed by the device column. Entry 2 is never used because device 2 maps to a null
    // pointer, and entry 3 is the empty name.
    const std::u16string names[] = {kDesk, u"Nobody's Camera", u"", u"", u"desk cam 摄像头"};
    // The null case passes nullptr itself, not an empty string, to check the null path separately
    // from row 3.
    const char16_t *name = device == 2 ? nullptr : names[device].c_str();

    HelperPtr h(CreateDShowInstance());
    const Reading r = read(h.get(), kind, name, index);
    QCOMPARE(r.result, 0);
    for (int v : r.range)
        QCOMPARE(v, -7);
    QCOMPARE(r.value, -7);
    QCOMPARE(r.flags, -7);

    // A set on the same target is refused too, and changes nothing anywhere.
    QCOMPARE(write(h.get(), kind, name, index, 1, 2), 0);
    // A fresh twoCameras() holds the values as installed by init, so matching them proves that the
    // refused set of value 1 in manual mode changed neither desk property.
    const auto before = twoCameras();
    const auto after = camassist::cameras();
    QCOMPARE(after[0].videoProcAmp[0]->value, before[0].videoProcAmp[0]->value);
    QCOMPARE(after[0].cameraControl[6]->value, before[0].cameraControl[6]->value);
}

void TestCamAssist::setStoresValueAndMode()
{
    HelperPtr h(CreateDShowInstance());
    camassist::callLog(); // the log starts with the create
    // 85 lies within focus's 0..250 range and on its step of 5, and flags 2 switches focus from
    // automatic to manual.
    QVERIFY(write(h.get(), CameraControl, kDesk.c_str(), 6, 85, 2) > 0);
    QVERIFY(write(h.get(), VideoProcAmp, kDesk.c_str(), 0, -64, 2) > 0);

    // A later helper, like a dialog opened again, reads the stored state.
    h.reset();
    HelperPtr again(CreateDShowInstance());
    Reading focus = read(again.get(), CameraControl, kDesk.c_str(), 6);
    QVERIFY(focus.result > 0);
    QCOMPARE(focus.value, 85);
    QCOMPARE(focus.flags, 2);
    // range[3] still reports the camera's own default 0, not the value that was just set.
    QCOMPARE(focus.range[3], 0); // the default stays the camera's own
    QCOMPARE(read(again.get(), VideoProcAmp, kDesk.c_str(), 0).value, -64);

    // Back to automatic keeps the value sent with it.
    QVERIFY(write(again.get(), CameraControl, kDesk.c_str(), 6, 100, 1) > 0);
    focus = read(again.get(), CameraControl, kDesk.c_str(), 6);
    QCOMPARE(focus.value, 100);
    QCOMPARE(focus.flags, 1);

    // The other camera's tables are untouched.
    QCOMPARE(camassist::property(kStudio, CameraControl, 0)->value, -90);

    // Each set logs name, index, value, flags and then its result, so the trailing "1" marks an
    // accepted set. refusedSetKeepsState expects "0" there.
    const auto sets = camassist::callLog().of("SetCameraControl");
    QCOMPARE(int(sets.size()), 2);
    QCOMPARE(sets[0].args, (std::vector<std::string>{"Desk Cam 摄像头", "6", "85", "2", "1"}));
    QCOMPARE(sets[1].args, (std::vector<std::string>{"Desk Cam 摄像头", "6", "100", "1", "1"}));
    QCOMPARE(camassist::callLog().of("SetVideoProcAmp").front().args,
             (std::vector<std::string>{"Desk Cam 摄像头", "0", "-64", "2", "1"}));
    // Gets are logged as well; GetVideoProcAmp comes from the read of brightness on the second
    // helper.
    QCOMPARE(camassist::callLog().ops(),
             (std::vector<std::string>{"CreateDShowInstance", "SetCameraControl", "SetVideoProcAmp",
                                       "Release", "CreateDShowInstance", "GetCameraControl",
                                       "GetVideoProcAmp", "SetCameraControl", "GetCameraControl"}));
}

void TestCamAssist::refusedSetKeepsState_data()
{
    QTest::addColumn<PropertyKind>("kind");
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("flags");
    // 65 is one above brightness's maximum of 64, and -5 is below focus's minimum of 0.
    QTest::newRow("above maximum") << VideoProcAmp << 0 << 65 << 2;
    QTest::newRow("below minimum") << CameraControl << 6 << -5 << 2;
    // Flags 1 asks for automatic mode, but brightness's caps 2 lacks bit 0. Flags 3 and 0 are
    // neither of the two accepted modes 1 and 2.
    QTest::newRow("automatic without that mode") << VideoProcAmp << 0 << 5 << 1;
    QTest::newRow("unknown mode") << CameraControl << 6 << 50 << 3;
    QTest::newRow("no mode") << VideoProcAmp << 0 << 5 << 0;
}

void TestCamAssist::refusedSetKeepsState()
{
    QFETCH(PropertyKind, kind);
    QFETCH(int, index);
    QFETCH(int, value);
    QFETCH(int, flags);

    // A copy of the stored property is taken before the set, so the comparison below is not
    // against live state.
    const CameraProperty before = *camassist::property(kDesk, kind, index);
    HelperPtr h(CreateDShowInstance());
    QCOMPARE(write(h.get(), kind, kDesk.c_str(), index, value, flags), 0);
    const CameraProperty after = *camassist::property(kDesk, kind, index);
    QCOMPARE(after.value, before.value);
    QCOMPARE(after.flags, before.flags);
    // The attempt is still on record.
    const auto set = camassist::callLog().last(kind == VideoProcAmp ? "SetVideoProcAmp" : "SetCameraControl");
    QVERIFY(set);
    QCOMPARE(set->args.back(), std::string("0"));
}

void TestCamAssist::defaultWorldCamera()
{
    // Resetting without setCameras makes camassist fall back to the cameras listed in the engine's
    // default world.
    camassist::reset();
    const std::vector<std::u16string> engineNames = castcore::worldCameraNames();
    QVERIFY(!engineNames.empty());
    const auto cams = camassist::cameras();
    QCOMPARE(int(cams.size()), int(engineNames.size()));
    for (size_t i = 0; i < cams.size(); ++i)
        QVERIFY(cams[i].name == engineNames[i]);

    // The built-in camera lets every path of the quality dialog run: manual
    // and automatic properties, one without an automatic mode, and
    // unsupported ones.
    HelperPtr h(CreateDShowInstance());
    const char16_t *name = engineNames.front().c_str();
    int supported = 0, automatic = 0, autoCapable = 0;
    // The loop visits both families by converting 0 and 1 to PropertyKind.
    for (int kind = 0; kind < 2; ++kind) {
        const int count = kind == VideoProcAmp ? camassist::kVideoProcAmpCount : camassist::kCameraControlCount;
        for (int i = 0; i < count; ++i) {
            const Reading r = read(h.get(), PropertyKind(kind), name, i);
            if (r.result <= 0)
                continue;
            ++supported;
            QVERIFY2(r.range[0] < r.range[1], qPrintable(QString::number(i)));
            QVERIFY(r.value >= r.range[0] && r.value <= r.range[1]);
            QVERIFY(r.range[3] >= r.range[0] && r.range[3] <= r.range[1]);
            QVERIFY(r.flags == 1 || r.flags == 2);
            // Bit 0 of caps marks a property that can go automatic; flags 1 means it currently is.
            autoCapable += r.range[4] & 1;
            automatic += r.flags == 1;
        }
    }
    // The default table must support more than three and fewer than 17 properties. It must also
    // have at least one property in automatic mode and at least one without the automatic bit.
    QVERIFY(supported > 3 && supported < 17);
    QVERIFY(automatic > 0);
    QVERIFY(autoCapable < supported);
}

void TestCamAssist::followsTheEngineCameras()
{
    camassist::reset();
    // The world is copied, edited and written back, which is how a test changes what the engine
    // lists.
    castcore::World world = castcore::control().world();
    world.cameras.resize(2);
    world.cameras[0].name = u"Cam A";
    world.cameras[1].name = u"Cam B";
    castcore::control().setWorld(world);

    HelperPtr h(CreateDShowInstance());
    // A camera named only in the world gets a default table in which brightness at index 0 is
    // supported.
    QCOMPARE(read(h.get(), VideoProcAmp, u"Cam A", 0).result, 1);
    QVERIFY(write(h.get(), VideoProcAmp, u"Cam A", 0, 33, 2) > 0);
    QCOMPARE(read(h.get(), VideoProcAmp, u"Cam B", 0).result, 1);

    // A camera the engine no longer lists is unknown; the others keep their state.
    world.cameras.resize(1);
    castcore::control().setWorld(world);
    // Once Cam B leaves the world it reads as unknown, while Cam A keeps the 33 set earlier.
    QCOMPARE(read(h.get(), VideoProcAmp, u"Cam B", 0).result, 0);
    QCOMPARE(read(h.get(), VideoProcAmp, u"Cam A", 0).value, 33);
    QCOMPARE(int(camassist::cameras().size()), 1);
}

void TestCamAssist::worldFileCameras()
{
    // The world file is written into the temporary environment, and MORVASHOW_WORLD points at it
    // before both resets so that the tables are built from it.
    const QString path = m_env->root() + QStringLiteral("/world.json");
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(R"({"engine": {"cameras": [
        {"name": "Plain Cam", "formats": []},
        {"name": "Tuned Cam",
         "videoProcAmp": {"Brightness": {"min": 0, "max": 255, "default": 128, "value": 200},
                          "Hue": null},
         "cameraControl": {"Pan": {"min": -10, "max": 10, "step": 2, "caps": 3, "flags": 1}}}
    ]}})");
    f.close();
    qputenv("MORVASHOW_WORLD", path.toUtf8());
    castcore::control().reset();
    camassist::reset();
    const auto cams = camassist::cameras(); // tables are read from the world now
    // The variable is cleared once the tables are loaded, so later resets go back to the default
    // world.
    qputenv("MORVASHOW_WORLD", "");

    QCOMPARE(int(cams.size()), 2);
    QVERIFY(cams[0].name == u"Plain Cam");
    QVERIFY(cams[1].name == u"Tuned Cam");

    HelperPtr h(CreateDShowInstance());
    const Reading brightness = read(h.get(), VideoProcAmp, u"Tuned Cam", 0);
    QVERIFY(brightness.result > 0);
    QCOMPARE(brightness.range[0], 0);
    QCOMPARE(brightness.range[1], 255);
    QCOMPARE(brightness.range[3], 128);
    QCOMPARE(brightness.value, 200);
    // Hue is given as null, so index 2 reads as unsupported on Tuned Cam.
    QCOMPARE(read(h.get(), VideoProcAmp, u"Tuned Cam", 2).result, 0);
    const Reading pan = read(h.get(), CameraControl, u"Tuned Cam", 0);
    QVERIFY(pan.result > 0);
    QCOMPARE(pan.range[2], 2);
    // Pan names no value in the file and reads 0, while its flags 1 and step 2 come from the file.
    QCOMPARE(pan.value, 0);
    QCOMPARE(pan.flags, 1);
    // A name alone gives the default table.
    QCOMPARE(read(h.get(), VideoProcAmp, u"Plain Cam", 2).result, 1);
    QCOMPARE(read(h.get(), CameraControl, u"Plain Cam", 0).result, 0);
    castcore::control().reset();
}

void TestCamAssist::createCanBeSteeredToNull()
{
    // The next two creates return null; the calls after them succeed again.
    camassist::failNextCreate(2);
    QVERIFY(!CreateDShowInstance());
    QVERIFY(!CreateDShowInstance());
    QCOMPARE(camassist::liveHelpers(), 0);
    IDShowHelper *a = CreateDShowInstance();
    IDShowHelper *b = CreateDShowInstance();
    QVERIFY(a && b && a != b);
    QCOMPARE(camassist::liveHelpers(), 2);
    a->Release();
    QCOMPARE(camassist::liveHelpers(), 1);
    b->Release();
    QCOMPARE(camassist::callLog().ops(),
             (std::vector<std::string>{"CreateDShowInstance", "CreateDShowInstance", "CreateDShowInstance",
                                       "CreateDShowInstance", "Release", "Release"}));
    // Entry 1 is the second create, a failed one, and its first argument records the null result.
    QCOMPARE(camassist::callLog().of("CreateDShowInstance")[1].args.front(), std::string("null"));
}

namespace {

// Every helper op, called once on a helper of its own.
const std::vector<std::pair<const char *, std::function<void()>>> &helperOps()
{
    using Use = std::function<void(IDShowHelper *)>;
    // Each op creates its own helper and releases it at scope end, so the named op runs once per
    // call and no helper is left for cleanup to find.
    auto onOwnHelper = [](Use use) {
        return [use] {
            HelperPtr h(CreateDShowInstance());
            use(h.get());
        };
    };
    // The table is built once and shared by the data function and the test, which look up rows by
    // position.
    static const std::vector<std::pair<const char *, std::function<void()>>> ops = {
        {"CreateDShowInstance", onOwnHelper([](IDShowHelper *) {})},
        {"Release", onOwnHelper([](IDShowHelper *) {})},
        {"GetVideoProcAmp", onOwnHelper([](IDShowHelper *h) { read(h, VideoProcAmp, kDesk.c_str(), 0); })},
        {"SetVideoProcAmp", onOwnHelper([](IDShowHelper *h) { h->SetVideoProcAmp(kDesk.c_str(), 0, 1, 2); })},
        {"GetCameraControl", onOwnHelper([](IDShowHelper *h) { read(h, CameraControl, kDesk.c_str(), 3); })},
        {"SetCameraControl", onOwnHelper([](IDShowHelper *h) { h->SetCameraControl(kDesk.c_str(), 3, 200, 2); })},
    };
    return ops;
}

} // namespace

void TestCamAssist::gateHoldsEveryOp_data()
{
    QTest::addColumn<int>("op");
    // Each row is named after its op, and the row's int is that op's position in helperOps().
    for (int i = 0; i < int(helperOps().size()); ++i)
        QTest::newRow(helperOps()[size_t(i)].first) << i;
}

void TestCamAssist::gateHoldsEveryOp()
{
    // The camera quality dialog's calls can be held where they are made.
    QFETCH(int, op);
    const auto &[name, call] = helperOps()[size_t(op)];
    // The probe runs the call at the gate named after it and waits with camassist::waitIdle. The
    // result must show the call held, camassist busy while it is held, and idle afterwards.
    const mvplatform::GateProbe probe = mvplatform::probeGate(camassist::gates(), name, call, camassist::waitIdle);
    QVERIFY(probe.held);
    QVERIFY(probe.busyWhileHeld);
    QVERIFY(probe.idleAfter);
    // Create and Release are part of every op, yet for each op's own name the log still holds
    // exactly one entry.
    QCOMPARE(camassist::callLog().count(name), 1);
}

QTEST_GUILESS_MAIN(TestCamAssist)
#include "tst_camassist.moc"

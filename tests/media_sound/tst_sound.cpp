#include "SoundRecorder.h"

#include "control/CastCoreWorld.h"
#include "DebugCapture.h"
#include "MediaSinks.h"
#include "PulseServer.h"
#include "TempEnvironment.h"
#include "ThreadSleeps.h"
#include "audio/AudioEngine.h"
#include "audio/DeviceKeeper.h"
#include "audio/ReopenPacing.h"
#include "audio/RetryBackoff.h"
#include "audio/TimedVolume.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QtTest>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

using namespace castcore;
using testsupport::PulseServer;

namespace {

// Generous for 16 tests on 8 busy cores under sanitizers.
constexpr int kWaitMs = 15000;

AudioDevice worldDevice(const std::u16string &key, int kind, double toneHz)
{
    AudioDevice d;
    d.key = key;
    d.name = u"设备 " + key;
    d.kind = kind;
    d.toneHz = toneHz;
    return d;
}

World worldWith(std::vector<AudioDevice> devices)
{
    World w = World::builtIn();
    w.audioDevices = std::move(devices);
    return w;
}

const AudioDevice *findKey(const std::vector<AudioDevice> &devices, const std::u16string &key)
{
    for (const AudioDevice &d : devices)
        if (d.key == key)
            return &d;
    return nullptr;
}

std::unique_ptr<AudioEngine> makeEngine(SoundRecorder &recorder)
{
    return std::make_unique<AudioEngine>(&recorder, [&recorder](int type, int level) { recorder.onLevel(type, level); });
}

int countContaining(const QStringList &lines, const QString &fragment)
{
    return int(std::count_if(lines.begin(), lines.end(), [&](const QString &l) { return l.contains(fragment); }));
}

bool allSilent(const std::vector<int16_t> &samples)
{
    return std::all_of(samples.begin(), samples.end(), [](int16_t s) { return s == 0; });
}

bool channelsEqual(const std::vector<int16_t> &samples)
{
    for (size_t i = 0; i + 1 < samples.size(); i += 2)
        if (samples[i] != samples[i + 1])
            return false;
    return true;
}

qint64 msSince(const QElapsedTimer &t)
{
    return t.elapsed();
}

// The track runs on, chunk after chunk 10 ms apart. Only a mixer that said
// it fell behind (a loaded machine) may have skipped time.
QString trackBreak(const std::vector<SoundChunk> &chunks, bool skipReported)
{
    for (size_t i = 1; i < chunks.size(); ++i) {
        const int64_t step = chunks[i].ptsUs - chunks[i - 1].ptsUs;
        if (step == 10000 || (skipReported && step > 10000 && step % 10000 == 0))
            continue;
        return QStringLiteral("chunk %1 of %2 follows %3 us after the one before")
            .arg(i)
            .arg(chunks.size())
            .arg(step);
    }
    return QString();
}

// The mixer rests: half a second passes with nothing mixed and nothing
// reported, after it mixed before.
bool mixerRests(const SoundRecorder &recorder)
{
    const int chunks = recorder.chunkCount();
    const size_t reports = recorder.levels().size();
    QTest::qWait(500);
    return chunks > 0 && recorder.chunkCount() == chunks && recorder.levels().size() == reports;
}

// Times this process's thread of that name went to sleep and was woken;
// -1 when no thread has the name.
qint64 sleepsOfThread(const QString &name)
{
    const QMap<QString, qint64> sleeps = testsupport::sleepsByThread(QCoreApplication::applicationPid());
    for (auto it = sleeps.begin(); it != sleeps.end(); ++it) {
        QFile comm(QStringLiteral("/proc/self/task/%1/comm").arg(it.key()));
        if (comm.open(QIODevice::ReadOnly) && QString::fromUtf8(comm.readAll()).trimmed() == name)
            return it.value();
    }
    return -1;
}

} // namespace

#define START_SERVER(server)                                                                                 \
    do {                                                                                                     \
        if (!(server).start())                                                                               \
            QSKIP(qPrintable(QStringLiteral("no private PulseAudio server: ") + (server).errorString()));  \
    } while (false)

namespace {

// A private server with an engine on it, the named devices open and the
// mixer started. Start the server (START_SERVER) before start().
struct ServerSound
{
    testsupport::TempEnvironment env;
    PulseServer server;
    SoundRecorder recorder;
    std::unique_ptr<AudioEngine> engine;
    std::vector<AudioDevice> listed;
    QString error;

    // False, with `error` saying why, when a device is not listed or does not open.
    bool start(const World &world = World::builtIn(), const std::vector<std::u16string> &keys = {u"tone"})
    {
        engine = makeEngine(recorder);
        listed = engine->devices(world);
        for (const std::u16string &key : keys) {
            const AudioDevice *device = findKey(listed, key);
            if (!device || !engine->open(*device)) {
                error = QStringLiteral("%1 %2").arg(QString::fromStdU16String(key),
                                                    device ? QStringLiteral("does not open") : QStringLiteral("not listed"));
                return false;
            }
        }
        engine->start();
        return true;
    }
};

} // namespace

class TestSound : public QObject
{
    Q_OBJECT

private slots:
    void worldReadsDeviceTones_data();
    void worldReadsDeviceTones();
    void clockIsSteadyMicroseconds();
    void retryPausesGrowToACeiling_data();
    void retryPausesGrowToACeiling();
    void reopenPacing_data();
    void reopenPacing();
    void keeperPausesAfterAReopenLostAtOnce_data();
    void keeperPausesAfterAReopenLostAtOnce();

    void listsServerSourcesAndMonitors();
    void serverToneReachesSink();
    void serverLevelFollowsVolume();
    void killedServerLeavesSilence();
    void silentServerDoesNotStall();
    void returningServerSoundsAgain();
    void absentServerIsAskedRarely();
    void returningSourceKeepsToItsInput();
    void streamEndedAfterEachReopenIsRetriedWithPauses();
    void missingSourceIsTriedOnceAPause();
    void soundNobodyTakesIsCorkedOnTheServer();

    void noServerGivesWorldDevices();
    void worldDeviceSounds_data();
    void worldDeviceSounds();
    void levelFollowsVolume_data();
    void levelFollowsVolume();
    void volumeCountsFromTheInstantAsked_data();
    void volumeCountsFromTheInstantAsked();
    void mixesBothTypes();
    void chunksFollowEngineClock();
    void soundNobodyTakesIsMixedForTheLevels();
    void silenceNobodyTakesRests();
};

void TestSound::worldReadsDeviceTones_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<double>("toneHz");
    QTest::newRow("tone") << R"({"key": "{a}", "name": "A", "kind": 1, "tone": 440})" << 440.0;
    QTest::newRow("fractional") << R"({"key": "{a}", "name": "A", "kind": 2, "tone": 997.5})" << 997.5;
    QTest::newRow("no tone") << R"({"key": "{a}", "name": "A", "kind": 1})" << 0.0;
    QTest::newRow("negative") << R"({"key": "{a}", "name": "A", "kind": 1, "tone": -20})" << 0.0;
    QTest::newRow("text") << R"({"key": "{a}", "name": "A", "kind": 1, "tone": "loud"})" << 0.0;
}

void TestSound::worldReadsDeviceTones()
{
    QFETCH(QString, entry);
    QFETCH(double, toneHz);
    const QByteArray json = "{\"audioDevices\": [" + entry.toUtf8() + "]}";
    const World w = World::fromJson(QJsonDocument::fromJson(json).object());
    QCOMPARE(int(w.audioDevices.size()), 1);
    QCOMPARE(w.audioDevices[0].toneHz, toneHz);
    for (const AudioDevice &d : World::builtIn().audioDevices)
        QCOMPARE(d.toneHz, 0.0);
}

void TestSound::clockIsSteadyMicroseconds()
{
    const int64_t before = std::chrono::duration_cast<std::chrono::microseconds>(
                               std::chrono::steady_clock::now().time_since_epoch())
                               .count();
    const int64_t now = mediaNowUs();
    const int64_t after = std::chrono::duration_cast<std::chrono::microseconds>(
                              std::chrono::steady_clock::now().time_since_epoch())
                              .count();
    QVERIFY(before <= now);
    QVERIFY(now <= after);
}

void TestSound::retryPausesGrowToACeiling_data()
{
    QTest::addColumn<int>("failures");
    QTest::addColumn<QList<int>>("pausesMs");
    QTest::newRow("first") << 0 << QList<int>{250};
    QTest::newRow("doubling") << 0 << QList<int>{250, 500, 1000, 2000};
    QTest::newRow("ceiling") << 0 << QList<int>{250, 500, 1000, 2000, 2000, 2000, 2000};
    QTest::newRow("after a success") << 5 << QList<int>{250, 500};
}

void TestSound::retryPausesGrowToACeiling()
{
    QFETCH(int, failures);
    QFETCH(QList<int>, pausesMs);
    RetryBackoff backoff;
    for (int i = 0; i < failures; ++i)
        backoff.next();
    if (failures > 0)
        backoff.reset();
    for (int i = 0; i < pausesMs.size(); ++i)
        QCOMPARE(int(backoff.next().count()), pausesMs[i]);
}

void TestSound::reopenPacing_data()
{
    // Steps: "outage@<ms>" (an outage begins), "fail" (an attempt failed),
    // "reopen@<ms>" (all devices opened again); one pause per outage or fail.
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QList<int>>("pausesMs");
    QTest::newRow("first outage at once, then growing")
        << QStringList{"outage@0", "fail", "fail", "fail"} << QList<int>{0, 250, 500, 1000};
    QTest::newRow("a new outage starts the pauses over")
        << QStringList{"outage@0", "fail", "fail", "fail", "fail", "fail", "reopen@6000", "outage@20000", "fail", "fail"}
        << QList<int>{0, 250, 500, 1000, 2000, 2000, 0, 250, 500};
    QTest::newRow("an outage soon after a reopen waits first")
        << QStringList{"outage@0", "fail", "reopen@1000", "outage@2000", "fail"} << QList<int>{0, 250, 500, 1000};
    QTest::newRow("two seconds after a reopen is a new outage")
        << QStringList{"outage@0", "fail", "fail", "reopen@2000", "outage@4000", "fail"}
        << QList<int>{0, 250, 500, 0, 250};
}

void TestSound::reopenPacing()
{
    QFETCH(QStringList, steps);
    QFETCH(QList<int>, pausesMs);
    ReopenPacing pacing;
    const auto at = [](const QString &step) {
        return ReopenPacing::Clock::time_point() + std::chrono::milliseconds(step.section('@', 1).toInt());
    };
    QList<int> pauses;
    for (const QString &step : steps) {
        if (step.startsWith("outage@"))
            pauses << int(pacing.outageBegins(at(step)).count());
        else if (step.startsWith("reopen@"))
            pacing.reopened(at(step));
        else
            pauses << int(pacing.attemptFailed().count());
    }
    QCOMPARE(pauses, pausesMs);
}

// The keeper's loop against a device that is lost again as soon as it was
// opened: the first loss is tried at once, each one after a reopen only
// after a pause, 250 ms and doubling, whether the loss was told while the
// keeper was still opening (as a stream that ends at once is told) or is
// only seen at the next look.
void TestSound::keeperPausesAfterAReopenLostAtOnce_data()
{
    QTest::addColumn<bool>("toldWhileOpening");
    QTest::newRow("told while the keeper opens") << true;
    QTest::newRow("seen at the next look") << false;
}

void TestSound::keeperPausesAfterAReopenLostAtOnce()
{
    QFETCH(bool, toldWhileOpening);
    struct LostAtOnce : DeviceKeeper::Devices
    {
        KeeperWakeup *wake = nullptr;
        bool told = false;
        QElapsedTimer clock;
        QList<qint64> attemptsMs;

        bool lost() override { return true; }
        bool reopen() override
        {
            if (wake->stopping()) // as the engine's, which gives up then
                return false;
            attemptsMs << clock.elapsed();
            if (told)
                wake->wake();
            if (attemptsMs.size() == 4)
                wake->setStopping(true);
            return true;
        }
    } devices;
    KeeperWakeup wake;
    devices.wake = &wake;
    devices.told = toldWhileOpening;
    devices.clock.start();
    DeviceKeeper::run(devices, wake);

    QStringList shown;
    for (qint64 ms : devices.attemptsMs)
        shown << QString::number(ms);
    QCOMPARE(devices.attemptsMs.size(), 4);
    const QList<int> pausesMs{250, 500, 1000};
    for (int i = 0; i < pausesMs.size(); ++i)
        QVERIFY2(devices.attemptsMs[i + 1] - devices.attemptsMs[i] >= pausesMs[i],
                 qPrintable(QStringLiteral("attempts at %1 ms").arg(shown.join(QLatin1Char(' ')))));
}

void TestSound::listsServerSourcesAndMonitors()
{
    testsupport::TempEnvironment env;
    PulseServer server;
    START_SERVER(server);
    SoundRecorder recorder;
    auto engine = makeEngine(recorder);
    const World world = worldWith({worldDevice(u"{world-mic}", AudioMicrophone, 0)});

    const std::vector<AudioDevice> listed = engine->devices(world);
    const AudioDevice *tone = findKey(listed, u"tone");
    const AudioDevice *monitor = findKey(listed, u"testsink.monitor");
    QVERIFY(tone);
    QVERIFY(monitor);
    QCOMPARE(tone->kind, 1);
    QCOMPARE(monitor->kind, 2);
    // Names are the server's descriptions, not the keys.
    QVERIFY(!tone->name.empty() && tone->name != tone->key);
    QVERIFY(!monitor->name.empty() && monitor->name != monitor->key);
    QCOMPARE(int(listed.size()), 2);
    QVERIFY(!findKey(listed, u"{world-mic}"));

    // A sink added on the server shows up in the next listing.
    QProcess pactl;
    pactl.start(QStringLiteral("pactl"), {QStringLiteral("load-module"), QStringLiteral("module-null-sink"),
                                          QStringLiteral("sink_name=second")});
    QVERIFY(pactl.waitForFinished(kWaitMs));
    QCOMPARE(pactl.exitCode(), 0);
    const std::vector<AudioDevice> again = engine->devices(world);
    QVERIFY(findKey(again, u"second.monitor"));
    QCOMPARE(findKey(again, u"second.monitor")->kind, 2);
}

void TestSound::serverToneReachesSink()
{
    ServerSound f;
    START_SERVER(f.server);
    QVERIFY2(f.start(), qPrintable(f.error));
    SoundRecorder &recorder = f.recorder;

    QTRY_VERIFY_WITH_TIMEOUT(recorder.framesSinceSound() >= kAudioRate, kWaitMs);
    const std::vector<int16_t> second = recorder.lastFrames(kAudioRate);
    const double hz = toneFrequency(second);
    QVERIFY2(std::abs(hz - 440.0) <= 4.0, qPrintable(QString::number(hz)));
    QVERIFY(channelsEqual(second));
    // Each level is the peak the sink got: report n covers chunks 10n..10n+9.
    const std::vector<LevelReport> reports = recorder.levels();
    const std::vector<int16_t> heard = recorder.framesAfter(0);
    const size_t window = size_t(kAudioRate / 10) * kAudioChannels;
    QVERIFY(reports.size() >= 5);
    for (size_t i = 0; i < reports.size(); ++i) {
        const std::vector<int16_t> part(heard.begin() + long(i * window), heard.begin() + long((i + 1) * window));
        const int expected = (peakOf(part) * 100 + 16383) / 32767;
        QVERIFY2(reports[i].level == expected,
                 qPrintable(QStringLiteral("report %1: %2, peak %3").arg(i).arg(reports[i].level).arg(expected)));
    }
    QVERIFY(recorder.medianLevel(1, 0) >= 5);
    QCOMPARE(recorder.lastLevel(2), -1); // no system-sound device open

    QElapsedTimer closing;
    closing.start();
    f.engine.reset();
    QVERIFY2(closing.elapsed() < 2000, qPrintable(QString::number(closing.elapsed())));
}

void TestSound::serverLevelFollowsVolume()
{
    ServerSound f;
    START_SERVER(f.server);
    QVERIFY2(f.start(), qPrintable(f.error));
    SoundRecorder &recorder = f.recorder;
    QTRY_VERIFY_WITH_TIMEOUT(recorder.framesSinceSound() >= kAudioRate / 2, kWaitMs);
    const int fullPeak = typicalPeak(recorder.lastFrames(kAudioRate / 2));
    const int fullLevel = recorder.medianLevel(1, 0);
    QVERIFY2(fullLevel >= 5, qPrintable(QString::number(fullLevel)));

    // Reports and sound from 200 ms after a change on show only the new
    // volume. Medians: a loaded server may skip and leave one overshoot.
    struct Step
    {
        int volume;
        int level;
        int peak;
    };
    for (const Step &step : {Step{50, fullLevel / 2, fullPeak / 2}, Step{0, 0, 0}, Step{100, fullLevel, fullPeak}}) {
        f.engine->setVolume(1, step.volume);
        const int64_t mark = recorder.frameCount() + kAudioRate / 5;
        const size_t reports = recorder.levels().size() + 2;
        QTRY_VERIFY_WITH_TIMEOUT(recorder.levels().size() >= reports + 4 && recorder.frameCount() >= mark + kAudioRate / 2,
                                 kWaitMs);
        const int level = recorder.medianLevel(1, reports);
        const int peak = typicalPeak(recorder.framesAfter(mark));
        const QString seen = QStringLiteral("volume %1: level %2, peak %3").arg(step.volume).arg(level).arg(peak);
        QVERIFY2(std::abs(level - step.level) <= 1, qPrintable(seen));
        QVERIFY2(std::abs(peak - step.peak) <= fullPeak / 100 + 2, qPrintable(seen));
    }
}

void TestSound::killedServerLeavesSilence()
{
    ServerSound f;
    START_SERVER(f.server);
    const World world = worldWith({worldDevice(u"{world-mic}", AudioMicrophone, 0)});
    QVERIFY2(f.start(world), qPrintable(f.error));
    SoundRecorder &recorder = f.recorder;
    QTRY_VERIFY_WITH_TIMEOUT(recorder.framesSinceSound() >= kAudioRate / 4, kWaitMs);

    testsupport::DebugCapture log;
    f.server.kill();
    // The mixer goes on, with silence where the tone was.
    QTRY_VERIFY_WITH_TIMEOUT(countContaining(log.messages(), QStringLiteral("engine: sound server lost")) >= 1, kWaitMs);
    // What was captured before the end still plays; then silence for good.
    QTRY_VERIFY_WITH_TIMEOUT(allSilent(recorder.lastFrames(kAudioRate / 4)), kWaitMs);
    const int64_t mark = recorder.frameCount();
    const size_t reports = recorder.levels().size() + 1;
    QTRY_VERIFY_WITH_TIMEOUT(recorder.frameCount() - mark >= kAudioRate / 2 && recorder.levels().size() >= reports + 3,
                             kWaitMs);
    QVERIFY(allSilent(recorder.framesAfter(mark)));
    QCOMPARE(recorder.highestLevel(1, reports), 0);

    // Without the server the world's devices come back, quickly.
    QElapsedTimer listing;
    listing.start();
    const std::vector<AudioDevice> after = f.engine->devices(world);
    QVERIFY2(listing.elapsed() < 3000, qPrintable(QString::number(listing.elapsed())));
    QCOMPARE(int(after.size()), 1);
    QVERIFY(findKey(after, u"{world-mic}"));
    QCOMPARE(countContaining(log.messages(), QStringLiteral("engine: sound server lost")), 1);

    QElapsedTimer closing;
    closing.start();
    f.engine.reset();
    QVERIFY2(closing.elapsed() < 2000, qPrintable(QString::number(closing.elapsed())));
    QCOMPARE(countContaining(log.messages(), QStringLiteral("engine: sound server lost")), 1);
}

void TestSound::silentServerDoesNotStall()
{
    testsupport::TempEnvironment env;
    PulseServer server;
    START_SERVER(server);
    QVERIFY(server.pause());
    testsupport::DebugCapture log;
    SoundRecorder recorder;
    auto engine = makeEngine(recorder);
    const World world = worldWith({worldDevice(u"{world-mic}", AudioMicrophone, 440)});

    // The connection gives up after its timeout; the world's devices serve.
    QElapsedTimer timer;
    timer.start();
    std::vector<AudioDevice> listed = engine->devices(world);
    QVERIFY2(timer.elapsed() < 5000, qPrintable(QString::number(timer.elapsed())));
    QCOMPARE(int(listed.size()), 1);
    QVERIFY(findKey(listed, u"{world-mic}"));
    // Asked again at once, the engine does not wait for that server again.
    timer.restart();
    listed = engine->devices(world);
    QVERIFY2(timer.elapsed() < 500, qPrintable(QString::number(timer.elapsed())));
    QCOMPARE(int(listed.size()), 1);
    QCOMPARE(countContaining(log.messages(), QStringLiteral("engine: the sound server did not answer")), 1);

    // Its devices still sound.
    QVERIFY(engine->open(listed[0]));
    engine->start();
    QTRY_VERIFY_WITH_TIMEOUT(recorder.framesSinceSound() >= kAudioRate / 4, kWaitMs);
    QVERIFY(std::abs(toneFrequency(recorder.lastFrames(kAudioRate / 4)) - 440.0) <= 2.0);
    timer.restart();
    engine.reset();
    QVERIFY2(timer.elapsed() < 2000, qPrintable(QString::number(timer.elapsed())));
    server.resume();
}

void TestSound::returningServerSoundsAgain()
{
    ServerSound f;
    START_SERVER(f.server);
    testsupport::DebugCapture log;
    QVERIFY2(f.start(), qPrintable(f.error));
    SoundRecorder &recorder = f.recorder;
    QTRY_VERIFY_WITH_TIMEOUT(recorder.framesSinceSound() >= kAudioRate / 4, kWaitMs);

    f.server.kill();
    QTRY_VERIFY_WITH_TIMEOUT(allSilent(recorder.lastFrames(kAudioRate / 4)), kWaitMs);
    // Gone for three seconds of track, long enough for the retries to
    // reach their longest pause.
    const int64_t goneMark = recorder.frameCount();
    QTRY_VERIFY_WITH_TIMEOUT(recorder.frameCount() >= goneMark + 3 * kAudioRate, kWaitMs);
    QVERIFY(allSilent(recorder.framesAfter(goneMark)));

    QVERIFY2(f.server.restart(), qPrintable(f.server.errorString()));
    const int64_t backUs = mediaNowUs();
    const int64_t backMark = recorder.frameCount();
    QTRY_VERIFY_WITH_TIMEOUT(recorder.soundArrivedAfter(backMark) >= 0, kWaitMs);
    const int64_t soundAfterMs = (recorder.soundArrivedAfter(backMark) - backUs) / 1000;
    qInfo("sound again %lld ms after the server came back", static_cast<long long>(soundAfterMs));
    // Within 5 s of the return; the margin is for a loaded sanitizer build.
    QVERIFY2(soundAfterMs <= 15000, qPrintable(QString::number(soundAfterMs)));

    // The device's own tone, whole again.
    const int64_t soundMark = recorder.frameCount();
    QTRY_VERIFY_WITH_TIMEOUT(recorder.frameCount() >= soundMark + kAudioRate / 2, kWaitMs);
    const std::vector<int16_t> again = recorder.framesAfter(soundMark);
    const double hz = toneFrequency(again);
    QVERIFY2(std::abs(hz - 440.0) <= 4.0, qPrintable(QString::number(hz)));
    QVERIFY(recorder.medianLevel(1, recorder.levels().size() - 3) >= 5);

    const QString broken = trackBreak(recorder.chunks(), countContaining(log.messages(), QStringLiteral("engine: sound mixer fell")) > 0);
    QVERIFY2(broken.isEmpty(), qPrintable(broken));
    QCOMPARE(countContaining(log.messages(), QStringLiteral("engine: sound server lost")), 1);
}

void TestSound::absentServerIsAskedRarely()
{
    ServerSound f;
    START_SERVER(f.server);
    QVERIFY2(f.start(), qPrintable(f.error));
    SoundRecorder &recorder = f.recorder;
    QTRY_VERIFY_WITH_TIMEOUT(recorder.framesSinceSound() >= kAudioRate / 4, kWaitMs);

    f.server.kill();
    QVERIFY2(f.server.hangUpOnClients(), qPrintable(f.server.errorString()));
    const int64_t mark = recorder.frameCount();
    QTRY_VERIFY_WITH_TIMEOUT(recorder.frameCount() >= mark + 4 * kAudioRate, kWaitMs);
    // Pauses of 250 ms doubling to 2 s: five attempts in four seconds, a few
    // more on a slow machine, never a stream of them.
    const int asked = f.server.hungUp();
    QVERIFY2(asked >= 2 && asked <= 10, qPrintable(QString::number(asked)));

    // Stopping ends the retries at once.
    QElapsedTimer closing;
    closing.start();
    f.engine.reset();
    QVERIFY2(closing.elapsed() < 2000, qPrintable(QString::number(closing.elapsed())));
}

void TestSound::returningSourceKeepsToItsInput()
{
    ServerSound f;
    START_SERVER(f.server);
    QVERIFY2(f.start(World::builtIn(), {u"tone", u"testsink.monitor"}), qPrintable(f.error));
    SoundRecorder &recorder = f.recorder;
    PulseServer &server = f.server;
    QTRY_VERIFY_WITH_TIMEOUT(recorder.framesSinceSound() >= kAudioRate / 4 && recorder.lastLevel(2) >= 0, kWaitMs);
    const size_t firstReport = recorder.levels().size();

    const int toneModule = server.moduleIndex(QStringLiteral("module-sine-source"));
    QVERIFY2(toneModule >= 0, qPrintable(server.errorString()));
    QVERIFY2(server.unloadModule(toneModule), qPrintable(server.errorString()));
    QTRY_VERIFY_WITH_TIMEOUT(allSilent(recorder.lastFrames(kAudioRate / 4)), kWaitMs);

    QVERIFY2(server.loadModule(QStringLiteral("module-sine-source"), QStringLiteral("source_name=tone frequency=440")) >= 0,
             qPrintable(server.errorString()));
    const int64_t backUs = mediaNowUs();
    const int64_t backMark = recorder.frameCount();
    QTRY_VERIFY_WITH_TIMEOUT(recorder.soundArrivedAfter(backMark) >= 0, kWaitMs);
    qInfo("the source sounds again %lld ms after it came back",
          static_cast<long long>((recorder.soundArrivedAfter(backMark) - backUs) / 1000));

    // A second of reports with the tone back: the microphone carries it, the
    // system sound (a sink nothing plays to) still carries nothing.
    const size_t backReport = recorder.levels().size() + 2;
    QTRY_VERIFY_WITH_TIMEOUT(recorder.levels().size() >= backReport + 20, kWaitMs);
    QVERIFY2(recorder.medianLevel(1, backReport) >= 5, qPrintable(QString::number(recorder.medianLevel(1, backReport))));
    QCOMPARE(recorder.highestLevel(2, firstReport), 0);
    const double hz = toneFrequency(recorder.lastFrames(kAudioRate / 2));
    QVERIFY2(std::abs(hz - 440.0) <= 4.0, qPrintable(QString::number(hz)));
}

// A server that ends the device's stream each time it was opened again: the
// keeper tries the first loss at once, and each one after a reopen only
// after a pause, 250 ms and doubling, never in a loop of reopens.
void TestSound::streamEndedAfterEachReopenIsRetriedWithPauses()
{
    ServerSound f;
    START_SERVER(f.server);
    QVERIFY2(f.start(), qPrintable(f.error));
    QTRY_VERIFY_WITH_TIMEOUT(f.recorder.framesSinceSound() >= kAudioRate / 4, kWaitMs);

    // Each stream is ended as soon as it is seen; measured: from one end to
    // the sight of the next stream, which is at least the keeper's pause.
    std::set<int> seen;
    QList<qint64> untilNextMs;
    qint64 endedAtMs = -1;
    QElapsedTimer clock;
    clock.start();
    while (untilNextMs.size() < 5 && clock.elapsed() < 60000) {
        const std::optional<std::vector<int>> streams = f.server.recordStreams();
        QVERIFY2(streams, qPrintable(f.server.errorString()));
        for (int stream : *streams) {
            if (!seen.insert(stream).second)
                continue;
            if (endedAtMs >= 0)
                untilNextMs << clock.elapsed() - endedAtMs;
            endedAtMs = clock.elapsed();
            QVERIFY2(f.server.endRecordStream(stream), qPrintable(f.server.errorString()));
        }
    }
    QStringList shown;
    for (qint64 ms : untilNextMs)
        shown << QString::number(ms);
    qInfo("from each end to the next stream: %s ms", qPrintable(shown.join(QLatin1Char(' '))));
    QCOMPARE(untilNextMs.size(), 5);
    const QList<int> pausesMs{0, 250, 500, 1000, 2000};
    for (int i = 1; i < pausesMs.size(); ++i)
        QVERIFY2(untilNextMs[i] >= pausesMs[i], qPrintable(shown.join(QLatin1Char(' '))));
}

// A device whose source is gone is tried again once a pause (at once, then
// 250 ms doubling to 2 s: five attempts in four seconds), not each time one
// of its own failed attempts ends, which would be about one a millisecond.
// Counted as the keeper thread's wake-ups: a few an attempt.
void TestSound::missingSourceIsTriedOnceAPause()
{
    ServerSound f;
    START_SERVER(f.server);
    QVERIFY2(f.start(), qPrintable(f.error));
    QTRY_VERIFY_WITH_TIMEOUT(f.recorder.framesSinceSound() >= kAudioRate / 4, kWaitMs);
    testsupport::DebugCapture log;
    const int toneModule = f.server.moduleIndex(QStringLiteral("module-sine-source"));
    QVERIFY2(toneModule >= 0, qPrintable(f.server.errorString()));
    QVERIFY2(f.server.unloadModule(toneModule), qPrintable(f.server.errorString()));
    QTRY_VERIFY_WITH_TIMEOUT(countContaining(log.messages(), QStringLiteral("engine: sound device tone lost")) == 1, kWaitMs);

    const qint64 before = sleepsOfThread(QStringLiteral("castcore-keeper"));
    QVERIFY(before >= 0);
    QElapsedTimer window;
    window.start();
    QTest::qWait(4000);
    const qint64 woken = sleepsOfThread(QStringLiteral("castcore-keeper")) - before;
    const double seconds = window.elapsed() / 1000.0;
    qInfo("the keeper woke %lld times in %.1f s against a missing source", static_cast<long long>(woken), seconds);
    // Four wake-ups an attempt at most; a loaded machine's longer wait adds
    // one attempt each 2 s.
    const double most = 4 * (5 + seconds / 2);
    QVERIFY2(woken <= most, qPrintable(QStringLiteral("%1 wake-ups in %2 s").arg(woken).arg(seconds)));
}

// Nobody takes the sound (nobody live or recording): the server's devices
// stay open but corked, so the server sends nothing, nothing of them is
// heard and the mixer rests. Taken, both are uncorked and the tone reaches
// the sink at once; left again, corked again.
void TestSound::soundNobodyTakesIsCorkedOnTheServer()
{
    ServerSound f;
    START_SERVER(f.server);
    SoundRecorder &recorder = f.recorder;
    recorder.takes = false;
    QVERIFY2(f.start(World::builtIn(), {u"tone", u"testsink.monitor"}), qPrintable(f.error));
    const auto corked = [&f](bool expected) {
        const std::optional<std::map<int, bool>> streams = f.server.recordStreamsCorked();
        return streams && streams->size() == 2
               && std::all_of(streams->begin(), streams->end(), [expected](const auto &s) { return s.second == expected; });
    };
    QTRY_VERIFY_WITH_TIMEOUT(corked(true) && recorder.lastLevel(1) >= 0 && recorder.lastLevel(2) >= 0, kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(mixerRests(recorder), kWaitMs);
    QVERIFY(corked(true));
    QCOMPARE(recorder.highestLevel(1, 0), 0);
    QVERIFY(allSilent(recorder.framesAfter(0)));

    const int64_t takenUs = mediaNowUs();
    const int64_t mark = recorder.frameCount();
    recorder.takes = true;
    f.engine->wake();
    QTRY_VERIFY_WITH_TIMEOUT(recorder.soundArrivedAfter(mark) >= 0, kWaitMs);
    QVERIFY(corked(false));
    // From the first chunk taken to the first that holds sound: what going
    // live starts with before the server's sound comes.
    const std::vector<int16_t> taken = recorder.framesAfter(mark);
    const auto firstSound = std::find_if(taken.begin(), taken.end(), [](int16_t v) { return v != 0; });
    const int64_t leadInMs = (firstSound - taken.begin()) / kAudioChannels * 1000 / kAudioRate;
    const int64_t arrivedMs = (recorder.soundArrivedAfter(mark) - takenUs) / 1000;
    qInfo("taken: sound %lld ms later, after %lld ms of silence", static_cast<long long>(arrivedMs),
          static_cast<long long>(leadInMs));
    // A frame or two at 25 frames a second; wide for a loaded machine.
    QVERIFY2(leadInMs <= 500, qPrintable(QString::number(leadInMs)));
    QTRY_VERIFY_WITH_TIMEOUT(recorder.lastLevel(1) >= 5, kWaitMs);

    recorder.takes = false;
    QTRY_VERIFY_WITH_TIMEOUT(corked(true), kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(mixerRests(recorder), kWaitMs);
    QCOMPARE(recorder.lastLevel(1), 0);
}

void TestSound::noServerGivesWorldDevices()
{
    testsupport::TempEnvironment env;
    PulseServer server;
    server.pointAtNoServer();
    SoundRecorder recorder;
    auto engine = makeEngine(recorder);
    const World world = worldWith({worldDevice(u"{m}", AudioMicrophone, 440), worldDevice(u"{s}", AudioSystemSound, 0),
                                   worldDevice(u"{m2}", AudioMicrophone, 1000)});
    for (int round = 0; round < 2; ++round) {
        QElapsedTimer timer;
        timer.start();
        const std::vector<AudioDevice> listed = engine->devices(world);
        QVERIFY2(timer.elapsed() < 3000, qPrintable(QString::number(timer.elapsed())));
        QCOMPARE(int(listed.size()), 3);
        for (size_t i = 0; i < listed.size(); ++i) {
            QVERIFY(listed[i].key == world.audioDevices[i].key);
            QVERIFY(listed[i].name == world.audioDevices[i].name);
            QCOMPARE(listed[i].kind, world.audioDevices[i].kind);
            QCOMPARE(listed[i].toneHz, world.audioDevices[i].toneHz);
        }
    }
}

void TestSound::worldDeviceSounds_data()
{
    QTest::addColumn<double>("toneHz");
    QTest::addColumn<int>("kind");
    QTest::newRow("440 Hz microphone") << 440.0 << 1;
    QTest::newRow("1000 Hz system sound") << 1000.0 << 2;
    QTest::newRow("silent microphone") << 0.0 << 1;
    QTest::newRow("silent system sound") << 0.0 << 2;
}

void TestSound::worldDeviceSounds()
{
    QFETCH(double, toneHz);
    QFETCH(int, kind);
    testsupport::TempEnvironment env;
    PulseServer server;
    server.pointAtNoServer();
    SoundRecorder recorder;
    auto engine = makeEngine(recorder);
    const AudioDevice device = worldDevice(u"{dev}", kind, toneHz);
    const std::vector<AudioDevice> listed = engine->devices(worldWith({device}));
    QCOMPARE(int(listed.size()), 1);
    QVERIFY(engine->open(listed[0]));
    engine->start();

    QTRY_VERIFY_WITH_TIMEOUT(recorder.frameCount() >= kAudioRate / 2, kWaitMs);
    const std::vector<int16_t> heard = recorder.lastFrames(kAudioRate / 2);
    if (toneHz == 0) {
        QVERIFY(allSilent(heard));
    } else {
        const double hz = toneFrequency(heard);
        QVERIFY2(std::abs(hz - toneHz) <= 2.0, qPrintable(QString::number(hz)));
        // Half of full scale.
        QVERIFY(std::abs(peakOf(heard) - 16384) <= 2);
        QVERIFY(channelsEqual(heard));
    }
    QTRY_VERIFY_WITH_TIMEOUT(recorder.lastLevel(kind) >= 0, kWaitMs);
    QCOMPARE(recorder.lastLevel(kind), toneHz == 0 ? 0 : 50);
    QCOMPARE(recorder.lastLevel(3 - kind), -1);
}

void TestSound::levelFollowsVolume_data()
{
    QTest::addColumn<int>("volume");
    QTest::addColumn<int>("peak");
    QTest::addColumn<int>("level");
    // A world tone peaks at half of full scale (16384, level 50).
    QTest::newRow("100 unchanged") << 100 << 16384 << 50;
    QTest::newRow("50 halves") << 50 << 8192 << 25;
    QTest::newRow("10") << 10 << 1638 << 5;
    QTest::newRow("0 silence") << 0 << 0 << 0;
    QTest::newRow("above 100 stays 100") << 180 << 16384 << 50;
    QTest::newRow("below 0 is silence") << -20 << 0 << 0;
}

void TestSound::levelFollowsVolume()
{
    QFETCH(int, volume);
    QFETCH(int, peak);
    QFETCH(int, level);
    testsupport::TempEnvironment env;
    PulseServer server;
    server.pointAtNoServer();
    SoundRecorder recorder;
    auto engine = makeEngine(recorder);
    const std::vector<AudioDevice> listed = engine->devices(worldWith({worldDevice(u"{mic}", 1, 440)}));
    QVERIFY(engine->open(listed.at(0)));
    engine->setVolume(1, volume);
    QElapsedTimer clock;
    clock.start();
    engine->start();

    QTRY_VERIFY_WITH_TIMEOUT(recorder.levels().size() >= 5, kWaitMs);
    const qint64 elapsed = msSince(clock);
    QVERIFY(std::abs(peakOf(recorder.lastFrames(kAudioRate / 10)) - peak) <= 2);
    const std::vector<LevelReport> levels = recorder.levels();
    for (const LevelReport &r : levels) {
        QCOMPARE(r.type, 1);
        QCOMPARE(r.level, level);
    }
    // One report per 100 ms: the fifth after half a second at the earliest.
    QVERIFY2(elapsed >= 450, qPrintable(QString::number(elapsed)));
    const int64_t spanUs = levels.back().atUs - levels.front().atUs;
    const int64_t periodUs = spanUs / int64_t(levels.size() - 1);
    QVERIFY2(periodUs >= 80000 && periodUs <= 200000, qPrintable(QString::number(periodUs)));
}

// A chunk of 480 frames (10 ms) stamped at 1 s, every sample 1000; changes
// asked at instants around it, as (volume, microseconds from its stamp):
// the frames stamped before a change keep the volume before it. `runs` is
// the chunk as (frames, sample) runs; the next chunk is all `after`.
void TestSound::volumeCountsFromTheInstantAsked_data()
{
    QTest::addColumn<QVector<int>>("changes");
    QTest::addColumn<QVector<int>>("runs");
    QTest::addColumn<int>("after");
    QTest::newRow("none") << QVector<int>{} << QVector<int>{480, 1000} << 1000;
    QTest::newRow("asked before the chunk") << QVector<int>{0, -5000} << QVector<int>{480, 0} << 0;
    QTest::newRow("asked at its first frame") << QVector<int>{0, 0} << QVector<int>{480, 0} << 0;
    // Frame 240 is stamped 5 ms in; 5.01 ms falls between 240 and 241.
    QTest::newRow("asked in its middle") << QVector<int>{0, 5000} << QVector<int>{240, 1000, 240, 0} << 0;
    QTest::newRow("asked between two frames") << QVector<int>{0, 5010} << QVector<int>{241, 1000, 239, 0} << 0;
    QTest::newRow("asked at its last frame") << QVector<int>{50, 9979} << QVector<int>{479, 1000, 1, 500} << 500;
    QTest::newRow("asked as the next begins") << QVector<int>{0, 10000} << QVector<int>{480, 1000} << 0;
    QTest::newRow("two within it") << QVector<int>{50, 2500, 0, 7500}
                                   << QVector<int>{120, 1000, 240, 500, 120, 0} << 0;
    // Asked on two threads, the call that came later counts from no earlier.
    QTest::newRow("a later call with an earlier instant")
        << QVector<int>{0, 5000, 50, 1000} << QVector<int>{240, 1000, 240, 500} << 500;
    QTest::newRow("above 100 and below 0") << QVector<int>{180, 0, -20, 5000} << QVector<int>{240, 1000, 240, 0} << 0;
}

void TestSound::volumeCountsFromTheInstantAsked()
{
    QFETCH(QVector<int>, changes);
    QFETCH(QVector<int>, runs);
    QFETCH(int, after);
    constexpr int64_t kStampUs = 1000000;
    constexpr int kFrames = 480;
    castcore::TimedVolume volume(100);
    for (int i = 0; i + 1 < changes.size(); i += 2)
        volume.set(changes[i], kStampUs + changes[i + 1]);
    std::vector<int16_t> chunk(size_t(kFrames) * 2, 1000);
    volume.apply(chunk.data(), kFrames, kStampUs);
    QVector<int> heard;
    for (size_t i = 0; i < chunk.size(); i += 2) {
        QCOMPARE(chunk[i + 1], chunk[i]);
        if (!heard.isEmpty() && heard.back() == chunk[i])
            heard[heard.size() - 2] += 1;
        else
            heard << 1 << chunk[i];
    }
    QCOMPARE(heard, runs);
    std::vector<int16_t> next(size_t(kFrames) * 2, 1000);
    volume.apply(next.data(), kFrames, kStampUs + 10000);
    QVERIFY(std::all_of(next.begin(), next.end(), [after](int16_t s) { return s == after; }));
}

void TestSound::mixesBothTypes()
{
    testsupport::TempEnvironment env;
    PulseServer server;
    server.pointAtNoServer();
    SoundRecorder recorder;
    auto engine = makeEngine(recorder);
    const std::vector<AudioDevice> listed = engine->devices(
        worldWith({worldDevice(u"{mic}", AudioMicrophone, 1000), worldDevice(u"{sys}", AudioSystemSound, 1000)}));
    QVERIFY(engine->open(listed.at(0)));
    QVERIFY(engine->open(listed.at(1)));
    engine->setVolume(2, 50);
    engine->start();
    QTRY_VERIFY_WITH_TIMEOUT(recorder.lastLevel(1) >= 0 && recorder.lastLevel(2) >= 0, kWaitMs);
    QCOMPARE(recorder.lastLevel(1), 50);
    QCOMPARE(recorder.lastLevel(2), 25);
    // Both in phase: the sum peaks at three quarters of full scale.
    QVERIFY(std::abs(peakOf(recorder.lastFrames(kAudioRate / 10)) - 24576) <= 3);

    // Reopening the microphone as a silent device leaves the system sound.
    QVERIFY(engine->open(worldDevice(u"{quiet}", AudioMicrophone, 0)));
    const int reports = int(recorder.levels().size());
    QTRY_VERIFY_WITH_TIMEOUT(int(recorder.levels().size()) >= reports + 4 && recorder.lastLevel(1) == 0, kWaitMs);
    QCOMPARE(recorder.lastLevel(2), 25);
    QVERIFY(std::abs(peakOf(recorder.lastFrames(kAudioRate / 20)) - 8192) <= 2);
}

// A sink that takes no sound (nobody live or recording): the levels still
// come every 100 ms, but each period's chunks are mixed once it has passed,
// not every 10 ms; once the sink takes sound, chunk by chunk again.
void TestSound::soundNobodyTakesIsMixedForTheLevels()
{
    testsupport::TempEnvironment env;
    PulseServer server;
    server.pointAtNoServer();
    testsupport::DebugCapture log;
    SoundRecorder recorder;
    recorder.takes = false;
    auto engine = makeEngine(recorder);
    const std::vector<AudioDevice> listed = engine->devices(worldWith({worldDevice(u"{mic}", 1, 440)}));
    QVERIFY(engine->open(listed.at(0)));
    engine->start();

    QTRY_VERIFY_WITH_TIMEOUT(recorder.levels().size() >= 6, kWaitMs);
    for (const LevelReport &r : recorder.levels())
        QCOMPARE(r.level, 50);
    const std::vector<LevelReport> levels = recorder.levels();
    const int64_t periodUs = (levels.back().atUs - levels.front().atUs) / int64_t(levels.size() - 1);
    QVERIFY2(periodUs >= 80000 && periodUs <= 200000, qPrintable(QString::number(periodUs)));
    // Every chunk arrived after the end of its level period (periods laid
    // from the first chunk), not right after its own 10 ms.
    const std::vector<SoundChunk> resting = recorder.chunks();
    QVERIFY(resting.size() >= 50);
    const int64_t startUs = resting.front().ptsUs;
    const bool skipped = countContaining(log.messages(), QStringLiteral("engine: sound mixer fell")) > 0;
    int early = 0;
    for (const SoundChunk &c : resting) {
        const int64_t periodEndUs = startUs + ((c.ptsUs - startUs) / 100000 + 1) * 100000;
        if (c.arrivedUs < periodEndUs)
            ++early;
    }
    // A mixer that skipped lost time may end one period's mixing early.
    QVERIFY2(early <= (skipped ? 9 : 0), qPrintable(QStringLiteral("%1 of %2 chunks arrived before their period ended")
                                                        .arg(early)
                                                        .arg(resting.size())));
    QVERIFY(trackBreak(resting, skipped).isEmpty());

    // Taken again: chunks as they pass, the track unbroken.
    recorder.takes = true;
    engine->wake();
    const int mark = recorder.chunkCount();
    QTRY_VERIFY_WITH_TIMEOUT(recorder.chunkCount() >= mark + 40, kWaitMs);
    const std::vector<SoundChunk> taken = recorder.chunks();
    int onTime = 0;
    for (size_t i = size_t(mark) + 10; i < taken.size(); ++i) {
        if (taken[i].arrivedUs < taken[i].ptsUs + 100000 - 10000)
            ++onTime;
    }
    QVERIFY2(onTime > 0, "no chunk arrived before its level period ended once the sound was taken");
    QVERIFY(trackBreak(taken, countContaining(log.messages(), QStringLiteral("engine: sound mixer fell")) > 0).isEmpty());
}

// Silent inputs only, and nobody takes the sound: after one report of
// their silence the mixer rests, handing on nothing, until an input that
// sounds is opened or the sink takes sound.
void TestSound::silenceNobodyTakesRests()
{
    testsupport::TempEnvironment env;
    PulseServer server;
    server.pointAtNoServer();
    SoundRecorder recorder;
    recorder.takes = false;
    auto engine = makeEngine(recorder);
    const std::vector<AudioDevice> listed = engine->devices(
        worldWith({worldDevice(u"{quiet}", AudioMicrophone, 0), worldDevice(u"{tone}", AudioMicrophone, 1000)}));
    QVERIFY(engine->open(listed.at(0)));
    engine->start();
    // Rests once the silence was reported: fifty former chunk periods pass
    // with nothing mixed and nothing reported.
    QTRY_VERIFY_WITH_TIMEOUT(recorder.lastLevel(AudioMicrophone) == 0, kWaitMs);
    QVERIFY(mixerRests(recorder));

    // A tone opened: mixed for its levels again.
    QVERIFY(engine->open(listed.at(1)));
    QTRY_VERIFY_WITH_TIMEOUT(recorder.lastLevel(AudioMicrophone) == 50, kWaitMs);

    // Silent again: the silence is reported, then it rests.
    QVERIFY(engine->open(listed.at(0)));
    QTRY_VERIFY_WITH_TIMEOUT(recorder.lastLevel(AudioMicrophone) == 0, kWaitMs);
    QVERIFY(mixerRests(recorder));

    // Taken: chunk after chunk again, from the mixer at rest.
    recorder.takes = true;
    engine->wake();
    const int before = recorder.chunkCount();
    QTRY_VERIFY_WITH_TIMEOUT(recorder.chunkCount() >= before + 30, kWaitMs);
    QVERIFY(allSilent(recorder.lastFrames(kAudioRate / 10)));
}

void TestSound::chunksFollowEngineClock()
{
    testsupport::TempEnvironment env;
    PulseServer server;
    server.pointAtNoServer();
    SoundRecorder recorder;
    auto engine = makeEngine(recorder);
    const std::vector<AudioDevice> listed = engine->devices(worldWith({worldDevice(u"{mic}", 1, 440)}));
    QVERIFY(engine->open(listed.at(0)));
    const int64_t startedUs = mediaNowUs();
    engine->start();
    QTRY_VERIFY_WITH_TIMEOUT(recorder.chunkCount() >= 60, kWaitMs);
    engine->stop();
    const int64_t stoppedUs = mediaNowUs();
    const int count = recorder.chunkCount();
    // Stopped: nothing more arrives.
    QCOMPARE(recorder.chunkCount(), count);

    const std::vector<SoundChunk> chunks = recorder.chunks();
    std::vector<int64_t> steps;
    for (size_t i = 0; i < chunks.size(); ++i) {
        QCOMPARE(chunks[i].frames, 480);
        // Stamped on the engine clock, never ahead of the time it arrives.
        QVERIFY(chunks[i].ptsUs >= startedUs - 20000);
        QVERIFY(chunks[i].ptsUs <= chunks[i].arrivedUs);
        QVERIFY(chunks[i].ptsUs <= stoppedUs);
        if (i > 0)
            steps.push_back(chunks[i].ptsUs - chunks[i - 1].ptsUs);
    }
    std::sort(steps.begin(), steps.end());
    QVERIFY2(steps.front() >= 9000, qPrintable(QString::number(steps.front())));
    const int64_t median = steps[steps.size() / 2];
    QVERIFY2(std::abs(median - 10000) <= 500, qPrintable(QString::number(median)));
    // Most chunks arrive soon after their time, not in bursts long after.
    std::vector<int64_t> delays;
    for (const SoundChunk &c : chunks)
        delays.push_back(c.arrivedUs - c.ptsUs);
    std::sort(delays.begin(), delays.end());
    QVERIFY2(delays[delays.size() / 2] < 200000, qPrintable(QString::number(delays[delays.size() / 2])));

    // A restart goes on at the clock's present time.
    const int64_t restartUs = mediaNowUs();
    engine->start();
    QTRY_VERIFY_WITH_TIMEOUT(recorder.chunkCount() >= count + 5, kWaitMs);
    QVERIFY(recorder.chunks()[size_t(count)].ptsUs >= restartUs - 20000);
}

QTEST_GUILESS_MAIN(TestSound)
#include "tst_sound.moc"

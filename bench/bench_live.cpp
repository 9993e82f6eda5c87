// End to end at the canvas of the clarity row a new user starts with
// (1280x720, 25 fps, 1000 kbit/s), live to a local receiver (saving what it
// receives) and recording at the same time, on two roads: the engine's own
// (BenchScene's full scene composed and encoded by the engine) and the whole
// program's (the facade signed in, the scene built through its calls, the
// broadcast opened with the live panel's calls and "同步录制"). Over each run:
// the process's CPU (all threads) as % of one core and ms per frame, its
// resident memory and the growth of it per minute, the latency from
// composition to the socket (the engine's own figure), and the end gap at
// the stop as a viewer gets it (decoded), with the worst packets' times and
// what coincided with them. Right after each road, `ffmpeg` encodes that
// road's composed frames, paced in real time, with the engine's x264
// settings: the floor the road is held against in the summary. The engine's
// run also gives the audio-video drift of the received stream and of the
// recording (decoded); then, with the same engine: more short recording
// sessions, each with a mark (the scene under a white picture, and a tone
// burst at the stamp of its first white canvas), for the sync at the mark
// and the end gap of each; and a push through a relay that carries 40 % of
// the bit rate, for the delay at the receiver and the frames dropped.
// The scene is the test support's (ShowScene), shared with the
// whole-program test; the measures are the benchmarks' own (LiveMeasures).
//   BENCH_LIVE_PROGRAM_SECONDS=N or --program-seconds=N sets the program's
//   run (default 120, up to 900; its memory growth is judged from 360, and
//   660 spans the goal's ten minutes after the first); BENCH_LIVE_SECONDS=N
//   or --seconds=N the engine's (default 60, up to 900);
//   BENCH_LIVE_SLOW_SECONDS=N or --slow-seconds=N the slow link (default 30,
//   10 to 600).

#include "BenchScene.h"
#include "DebugCapture.h"
#include "LiveMeasures.h"
#include "output/EncodeLibraryClient.h"
#include "MediaInspector.h"
#include "RtmpReceiver.h"
#include "SessionFixture.h"
#include "ShowScene.h"
#include "UiSetSubtitle.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <unistd.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using namespace benchscene;
using namespace livemeasure;

int g_seconds = 60;
int g_programSeconds = 120;
int g_slowSeconds = 30;
constexpr int kWarmUpSeconds = 3;
constexpr int kFloorFrames = 50;          // two seconds of composed canvases, cycled
constexpr int kFloorMaxSeconds = 60;

// The sessions after the main run, each a recording with one mark.
constexpr int kMarkedSessions = 3;
constexpr int64_t kMarkUs = 200000;
// Sound comes this much later than the picture of the same instant, as a
// sound server hands it.
constexpr int64_t kSoundLatencyUs = 150000;
constexpr double kToneHz = 1000.0;
// A white picture's mean brightness is 235 (video range); the scene's stays
// well below this.
constexpr int kFlashLuma = 200;
constexpr float kToneLevel = 0.1f;
constexpr double kSyncGoalMs = 20;
constexpr double kEndGapGoalMs = 40;

// The slow link: 40 % of the stream's bit rate, sound included (the
// engine's AAC runs at 128 kbit/s).
constexpr qint64 kSlowLinkBytesPerSecond = (kBitRate + 128000) * 4 / 10 / 8;
// The link fills and the receiver reads the stream's head before it
// writes: the delay is taken from then on.
constexpr int kSlowWarmUpSeconds = 6;
constexpr double kSlowDelayGoalMs = 3000;

struct MarkedSession
{
    int number = 0;
    std::string error; // empty when measured
    double flashS = -1;
    double toneS = -1;
    double syncMs() const { return 1000.0 * (toneS - flashS); }
    EndGap end;
};

// Records kMarkedSessions more sessions with the same engine, each with a
// mark: the scene under a white picture item, and the sound (from
// MarkedSound, in place of the mixer) with a burst at the stamp of the
// first white canvas. Leaves the encoder as it found it (the white item stays,
// unseen).
std::vector<MarkedSession> recordMarkedSessions(FullScene &scene, const QTemporaryDir &dir,
                                                const testsupport::DebugCapture &capture, std::string *error)
{
    std::vector<MarkedSession> sessions;
    ILiveScene *items = scene.scene();
    castcore::EncodeLibraryClient &encoder = scene.media().encoder();
    castcore::Compositor &compositor = scene.compositor();
    castcore::AudioEngine &sound = scene.media().audio();

    const QString whitePath = dir.filePath(QStringLiteral("white.png"));
    QImage whitePicture(kWidth, kHeight, QImage::Format_RGB32);
    whitePicture.fill(Qt::white);
    const int flash = whitePicture.save(whitePath, "PNG")
                          ? items->CreateItem(whitePath.toUtf8().constData(), 0, 0, 100, 100)
                          : 0;
    if (flash <= 0) {
        *error = "cannot add the white picture item for the marks";
        return sessions;
    }
    items->SetItemRect(flash, 0, 0, kWidth, kHeight);
    items->SetItemZ(flash, 1 << 20);
    items->SetItemAlpha(flash, 0);

    sound.stop();
    MarkedSound marked(&encoder, kMarkUs, kSoundLatencyUs, kToneHz);
    FlashWatch watch(&encoder, &marked);
    compositor.setSink(&watch);
    marked.start();
    for (int i = 0; i < kMarkedSessions; ++i) {
        MarkedSession session;
        session.number = i + 2;
        std::this_thread::sleep_for(std::chrono::milliseconds(300)); // between two sessions
        const QString file = dir.filePath(QStringLiteral("session-%1.mp4").arg(session.number));
        if (!encoder.startRecording(file.toStdString())) {
            *error = "cannot record session " + std::to_string(session.number);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(700));
        watch.arm();
        items->SetItemAlpha(flash, 255);
        const auto limit = Clock::now() + std::chrono::seconds(5);
        while (watch.flashUs() == MarkedSound::kNone && Clock::now() < limit)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        const int64_t flashUs = watch.flashUs();
        if (flashUs != MarkedSound::kNone)
            sleepUntilUs(flashUs + kMarkUs);
        items->SetItemAlpha(flash, 0);
        if (flashUs != MarkedSound::kNone)
            sleepUntilUs(flashUs + 1300000);
        encoder.stopRecording();
        const bool finished = waitRecordingFinished(capture, file, 20000);
        if (flashUs == MarkedSound::kNone) {
            session.error = "no white canvas within 5 s of showing the white picture";
        } else if (!finished) {
            session.error = "the recording did not finish within 20 s";
        } else {
            const testsupport::MediaSummary media = testsupport::inspectMedia(file, 0);
            session.flashS = testsupport::firstBrightPictureS(media, 0, kFlashLuma);
            session.toneS = testsupport::soundOnsetS(media, 0, kToneLevel);
            session.end = endGap(media);
            if (!media.opened || session.flashS < 0 || session.toneS < 0 || !session.end.ok)
                session.error = QStringLiteral("%1 pictures, %2 samples; white picture at %3 s, tone at %4 s")
                                    .arg(media.videoFrames)
                                    .arg(media.sound.size())
                                    .arg(session.flashS)
                                    .arg(session.toneS)
                                    .toStdString();
        }
        if (!session.error.empty() && error->empty())
            *error = "session " + std::to_string(session.number) + ": " + session.error;
        sessions.push_back(session);
    }
    marked.stop();
    compositor.setSink(&encoder);
    compositor.quiesce(); // no frame still hands its canvas to the watch
    sound.start();
    return sessions;
}

constexpr double kLatencyGoalMs = 150;

bool latencyMet(int64_t packets, double maxMs)
{
    return packets > 0 && maxMs <= kLatencyGoalMs;
}

// The goal: less than 2 MiB over 10 minutes after the first minute.
constexpr double kGrowthGoalMiB = 2.0;
constexpr double kGrowthGoalMinutes = 10.0;
// Resident memory moves in steps of a few hundred KiB (heap arenas, thread
// stacks): over a short span one step reads as a leak at the goal's scale,
// or hides one. Shorter spans are shown, not judged.
constexpr double kGrowthShortestMinutes = 5.0;

// At the growth's rate over the goal's span.
double growthOver(const Growth &g)
{
    return g.perMinute * kGrowthGoalMinutes;
}

double growthSpanS(const Growth &g)
{
    return g.toS - g.fromS;
}

// Whether the growth spans the goal's ten minutes after the first.
bool growthWhole(const Growth &g)
{
    return g.fromS >= 60 && growthSpanS(g) >= kGrowthGoalMinutes * 60 - 1;
}

// Whether the span after the first minute is long enough to judge.
bool growthJudgeable(const Growth &g)
{
    return g.ok && g.fromS >= 60 && growthSpanS(g) >= kGrowthShortestMinutes * 60 - 1;
}

// A whole span is judged on what it grew, a shorter one on its rate.
bool growthMet(const Growth &g)
{
    return (growthWhole(g) ? g.total : growthOver(g)) < kGrowthGoalMiB;
}

// Only the first road started in the process is judged, whether or not it
// got to measure: a later one reuses what the earlier freed, which hides
// growth (handing it back to the system first shows the heap filling up
// again instead).
bool g_freshHeap = true;

void printGrowth(const Growth &g, bool freshHeap)
{
    if (!g.ok) {
        std::printf("  resident memory growth: too few samples\n");
        return;
    }
    std::printf("  resident memory growth after %.0f s, to %.0f s: %+.3f MiB per minute, %+.2f MiB in all", g.fromS,
                g.toS, g.perMinute, g.total);
    if (!freshHeap) {
        std::printf(" (not judged: an earlier run in this process freed memory that this one reuses)\n");
        return;
    }
    if (!growthJudgeable(g)) {
        std::printf(" (not judged: that needs %.0f s or more after the first minute, this run has %.0f; a run of "
                    "660 s spans the goal's ten minutes)\n",
                    kGrowthShortestMinutes * 60, std::max(0.0, g.toS - std::max(g.fromS, 60.0)));
        return;
    }
    std::printf("; at that rate %+.2f MiB over %.0f minutes [goal < %.0f MiB over %.0f minutes after the first: "
                "%s]%s\n",
                growthOver(g), kGrowthGoalMinutes, kGrowthGoalMiB, kGrowthGoalMinutes, verdict(growthMet(g)),
                growthWhole(g) ? "" : " (a shorter run: the rate judged; a run of 660 s spans the whole goal)");
}

void printThreads(const LiveSpan &span)
{
    // x264's and the encoder's threads carry no name of their own.
    std::vector<std::pair<double, std::string>> byThread;
    for (const auto &[tid, after] : span.threadsAfter) {
        const auto before = span.threadsBefore.find(tid);
        const double used = after.seconds - (before != span.threadsBefore.end() ? before->second.seconds : 0.0);
        if (used > 0)
            byThread.push_back({used, after.name + " (" + std::to_string(tid) + ")"});
    }
    std::sort(byThread.rbegin(), byThread.rend());
    std::printf("  CPU by thread, ms per frame:");
    for (size_t i = 0; i < byThread.size() && i < 12; ++i)
        std::printf("%s %s %.2f", i ? "," : "", byThread[i].second.c_str(),
                    1000.0 * byThread[i].first / std::max(1.0, span.frames));
    std::printf("\n");
}

// The span's worst packets, each at its time since going live with what
// coincides: its place after the last keyframe (from `received`, the
// receiver's pictures in the order sent), packets a poll missed (a burst),
// the polls (on the program's road, the GUI thread's events) of 20 ms or
// more in the second before it, and, from its composition to its sending,
// what the threads that waited longest for a CPU and the road's own threads
// (the GUI, composition, encoding and push) did: ran, waited for a CPU, or
// were blocked or asleep.
void printLatencyPeaks(const LiveSpan &span, const std::vector<testsupport::RtmpReceiver::VideoTag> &received)
{
    std::vector<LatencySample> worst = span.latencies;
    std::sort(worst.begin(), worst.end(), [](const LatencySample &a, const LatencySample &b) { return a.ms > b.ms; });
    worst.resize(std::min<size_t>(worst.size(), 5));
    std::printf("  worst packets:");
    for (const LatencySample &w : worst) {
        int64_t key = std::min<int64_t>(w.packet, int64_t(received.size()) - 1);
        while (key >= 0 && !received[size_t(key)].keyframe)
            --key;
        const std::string place = w.packet >= int64_t(received.size()) ? std::string("not received")
                                  : key == w.packet                    ? std::string("a keyframe")
                                  : key < 0 ? std::string("no keyframe before it")
                                            : std::to_string(w.packet - key) + " after a keyframe";
        std::printf("%s %.1f ms at %.2f s (packet %lld, %s", &w == &worst.front() ? "" : ";", w.ms, w.atS,
                    static_cast<long long>(w.packet), place.c_str());
        if (w.unseen > 0)
            std::printf(", %lld more in the same poll", static_cast<long long>(w.unseen));
        for (const LongPoll &p : span.longPolls)
            if (p.atS <= w.atS + 0.01 && p.atS > w.atS - 1.0)
                std::printf(", a %.0f ms poll (%.0f ms of CPU) ending at %.2f s", p.ms, p.cpuMs, p.atS);
        // From the packet's composition to its sending, give or take a sample:
        // the threads that waited for a CPU, and the road's own threads.
        const std::vector<ThreadWindow> windows = span.threadWindows(w.atS - w.ms / 1000.0 - 0.05, w.atS + 0.05);
        std::string shown;
        for (size_t i = 0; i < windows.size(); ++i) {
            const ThreadWindow &t = windows[i];
            const bool road = t.tid == int(getpid()) || t.name == "castcore-canvas" || t.name == "mvencode-encode"
                              || t.name == "mvencode-push";
            if ((i < 2 && t.waitedMs >= 5) || road)
                shown += (shown.empty() ? "" : ", ") + t.name + (t.tid == int(getpid()) ? " (GUI)" : "") + " ran "
                         + std::to_string(std::lround(t.ranMs)) + "/waited " + std::to_string(std::lround(t.waitedMs))
                         + "/blocked " + std::to_string(std::lround(t.blockedMs)) + " ms";
        }
        if (!shown.empty())
            std::printf("; %s", shown.c_str());
        std::printf(")");
    }
    std::printf("\n");
    if (!span.longPolls.empty()) {
        double longest = 0;
        for (const LongPoll &p : span.longPolls)
            longest = std::max(longest, p.ms);
        std::printf("  polls of %.0f ms or more: %zu, the longest %.0f ms\n", kLongPollMs, span.longPolls.size(),
                    longest);
    }
}

// The latency before the measured span: the packets sent from going live
// to the warm-up (the push connecting, the first keyframe), and the warm-up's
// own; the engine's maximum since going live counts both.
void printFirstSeconds(const LiveSpan &first, const std::vector<testsupport::RtmpReceiver::VideoTag> &received)
{
    std::printf("  before the span: going live to %.1f s, %lld packets, max %.1f ms; warm-up %.1f..%.1f s, %lld "
                "packets, mean %.1f ms, max %.1f ms\n",
                first.startS, static_cast<long long>(first.latencyBefore.packets),
                double(first.latencyBefore.maxUs) / 1000.0, first.startS, first.startS + first.wall,
                static_cast<long long>(first.packets()), first.latencyMeanMs(), first.latencyMaxMs());
    printLatencyPeaks(first, received);
}

// `dropped` and `kbps` < 0: not known (the facade keeps the engine's reports).
void printSpan(const LiveSpan &span, bool freshHeap, int64_t dropped, double kbps,
               const std::vector<testsupport::RtmpReceiver::VideoTag> &received)
{
    std::printf("  frames composed %.0f (%.2f fps), lagged %lld", span.frames, span.frames / span.wall,
                static_cast<long long>(span.lagged));
    if (dropped >= 0)
        std::printf(", dropped before the socket %lld", static_cast<long long>(dropped));
    if (kbps >= 0)
        std::printf(", kbps sent %.0f", kbps);
    std::printf("\n");
    const double peak = span.rss.empty() ? 0
                                         : std::max_element(span.rss.begin(), span.rss.end(),
                                                            [](const RssSample &a, const RssSample &b) {
                                                                return a.mib < b.mib;
                                                            })->mib;
    std::printf("  CPU: %.1f%% of one core, %.2f ms per frame (against the ffmpeg floor: see the summary)\n",
                span.cpuPercent(), span.cpuMsPerFrame());
    std::printf("  memory: max RSS of the process by the end of the run %.1f MiB, RSS at the end %.1f MiB, peak "
                "sampled in the run %.1f MiB [goal <= 250 MiB: %s]\n",
                span.maxRssMiB, span.rss.empty() ? 0.0 : span.rss.back().mib, peak, verdict(span.maxRssMiB <= 250));
    printGrowth(residentGrowth(span.rss), freshHeap);
    const std::vector<double> latencies = span.latencyMs();
    std::printf("  latency composition -> socket over %lld packets from %.1f s after going live: mean %.1f ms, p50 "
                "%.1f, p95 %.1f, max %.1f ms [goal <= %.0f ms: %s]; the engine's max since going live %.1f ms\n",
                static_cast<long long>(span.packets()), span.startS, span.latencyMeanMs(), percentile(latencies, 0.5),
                percentile(latencies, 0.95), span.latencyMaxMs(), kLatencyGoalMs,
                verdict(latencyMet(span.packets(), span.latencyMaxMs())), span.latencyMaxSinceLiveMs());
    printLatencyPeaks(span, received);
}

void printEndGaps(const EndGap &sentEnd, const EndGap &keptEnd)
{
    for (const auto &[name, end] : {std::make_pair("received", sentEnd), std::make_pair("recording", keptEnd)}) {
        if (!end.ok) {
            std::printf("  end gap at stop (%s, decoded): no audio or no video decoded\n", name);
            continue;
        }
        std::printf("  end gap at stop (%s, decoded; live ended, then the recording): sound ends %.3f s, picture "
                    "%.3f s: %+.1f ms [goal <= %.0f ms: %s]\n",
                    name, end.audioEndS, end.videoEndS, end.ms(), kEndGapGoalMs,
                    verdict(std::fabs(end.ms()) <= kEndGapGoalMs));
    }
}

// Two seconds of what is composed now, raw, for the floor.
bool saveCanvases(castcore::Compositor &compositor, const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    for (int i = 0; i < kFloorFrames; ++i) {
        waitNextFrame(compositor);
        const QImage canvas = compositor.lastCanvas();
        if (canvas.size() != QSize(kWidth, kHeight))
            return false;
        file.write(reinterpret_cast<const char *>(canvas.constBits()), canvas.sizeInBytes());
    }
    return true;
}

std::string joined(const std::vector<std::string> &faults)
{
    std::string all;
    for (const std::string &fault : faults)
        all += (all.empty() ? "" : "; ") + fault;
    return all;
}

struct FloorResult
{
    bool ran = false;
    double msPerFrame = 0;
    double percent = 0;
    int frames = 0;
    double wall = 0;
};

// `ffmpeg` encodes a road's composed canvases, cycled and paced in real
// time, for as many frames as the road composed in its span (60 s at most):
// the road's floor, measured right after the road on the machine as it is
// then, not minutes later.
FloorResult measureFloor(const QString &canvases, double roadFrames, const QString &output)
{
    FloorResult floor;
    floor.frames = int(std::min<double>(roadFrames, double(kFloorMaxSeconds) * kFps));
    const auto start = Clock::now();
    const double cpu =
        runX264Floor({"-re", "-stream_loop", "-1", "-i", canvases, "-frames:v", QString::number(floor.frames)}, output,
                     (kFloorMaxSeconds + 60) * 1000);
    floor.wall = std::chrono::duration<double>(Clock::now() - start).count();
    if (cpu < 0 || floor.frames <= 0)
        return floor;
    floor.ran = true;
    floor.msPerFrame = 1000.0 * cpu / floor.frames;
    floor.percent = 100.0 * cpu / floor.wall;
    return floor;
}

// What the summary holds against the road's floor.
struct RunResult
{
    bool ran = false;
    double cpuMsPerFrame = 0;
    double cpuPercent = 0;
    double frames = 0;
    int64_t packets = 0;
    double latencyMaxMs = 0;
    EndGap sentEnd;
    EndGap keptEnd;
    Growth growth;
    FloorResult floor;
};

RunResult runResult(const LiveSpan &span, const EndGap &sentEnd, const EndGap &keptEnd, const FloorResult &floor)
{
    return {true,    span.cpuMsPerFrame(), span.cpuPercent(), span.frames, span.packets(), span.latencyMaxMs(),
            sentEnd, keptEnd, residentGrowth(span.rss), floor};
}

std::unique_ptr<QTemporaryDir> g_dir; // lives through every benchmark of the run
RunResult g_engine;
RunResult g_program;

void BM_LiveAndRecording(benchmark::State &state)
{
    const bool freshHeap = std::exchange(g_freshHeap, false);
    const QString received = g_dir->filePath(QStringLiteral("received.flv"));
    const QString recording = g_dir->filePath(QStringLiteral("recording.mp4"));
    const std::string loadBefore = loadAverage();
    testsupport::DebugCapture capture; // the engine's word that a recording is finished

    // The receiver keeps what it gets, untouched, for the drift and the end.
    testsupport::RtmpReceiver receiver(received);
    if (!receiver.start() || !receiver.waitUntilListening(20000)) {
        failSetUp(state, "bench_live", "cannot start the ffmpeg RTMP receiver");
        return;
    }
    const QString url = QString::fromStdString(receiver.url());

    FullScene scene;
    if (!scene.error().empty()) {
        failSetUp(state, "bench_live", scene.error());
        return;
    }
    castcore::Compositor &compositor = scene.compositor();

    // The engine's own road: its encoders, its sound mixer (every device at
    // full volume) and the reports it hands its listener.
    PushListener &reports = scene.listener();
    castcore::EncodeLibraryClient &encoder = scene.media().encoder();
    castcore::AudioEngine &sound = scene.media().audio();
    bool kinds[3] = {false, false, false};
    for (const castcore::AudioDevice &device : sound.devices(castcore::control().world())) {
        if (device.kind >= 1 && device.kind <= 2 && !kinds[device.kind]) {
            kinds[device.kind] = sound.open(device);
            sound.setVolume(device.kind, 100);
        }
    }
    if (!kinds[1] || !kinds[2]) {
        failSetUp(state, "bench_live", "the sound devices did not open");
        return;
    }
    std::atomic<int64_t> &droppedFrames = reports.droppedFrames;

    if (!connectPush(encoder, reports, url.toStdString())) {
        failSetUp(state, "bench_live", "the push did not connect to the local receiver");
        return;
    }
    const auto liveAt = Clock::now();
    encoder.setLive(true);
    if (!encoder.startRecording(recording.toStdString())) {
        failSetUp(state, "bench_live", "cannot record");
        return;
    }
    const LiveSpan first = measureLive(encoder, compositor, kWarmUpSeconds, liveAt,
                                       [] { std::this_thread::sleep_for(std::chrono::milliseconds(2)); }, false);

    const int64_t droppedBefore = droppedFrames.load();
    LiveSpan span;
    for (auto _ : state)
        span = measureLive(encoder, compositor, g_seconds, liveAt,
                           [] { std::this_thread::sleep_for(std::chrono::milliseconds(2)); }, false);
    const int64_t dropped = droppedFrames.load() - droppedBefore;
    const std::string loadAfter = loadAverage();

    std::vector<std::string> faults; // failures after the main run
    const QString canvases = g_dir->filePath(QStringLiteral("engine-canvases.bgra"));
    const bool canvasesKept = saveCanvases(compositor, canvases);
    if (!canvasesKept)
        faults.push_back("cannot keep the composed canvases for the floor");

    encoder.setLive(false);
    encoder.stopRecording();
    if (!receiver.waitForEnd(15000)) {
        std::fprintf(stderr, "bench_live: the receiver did not end with the stream; stopped\n");
        receiver.kill();
    }
    if (!waitRecordingFinished(capture, recording, 20000))
        faults.push_back("the recording did not finish within 20 s");
    const FloorResult floor = canvasesKept ? measureFloor(canvases, span.frames, g_dir->filePath(QStringLiteral("engine-floor.mp4")))
                                           : FloorResult();
    if (canvasesKept && !floor.ran)
        faults.push_back("the ffmpeg floor failed");
    const testsupport::MediaSummary sentMedia = testsupport::inspectMedia(received, 0);
    const testsupport::MediaSummary keptMedia = testsupport::inspectMedia(recording, 0);
    const Drift sent = drift(sentMedia);
    const Drift kept = drift(keptMedia);
    const EndGap sentEnd = endGap(sentMedia);
    const EndGap keptEnd = endGap(keptMedia);

    // The same engine goes on: sessions with a mark, then the slow link.
    std::string sessionsError;
    const std::vector<MarkedSession> sessions = recordMarkedSessions(scene, *g_dir, capture, &sessionsError);
    if (!sessionsError.empty())
        faults.push_back(sessionsError);
    std::string slowError;
    const SlowLink slow = pushOverSlowLink(encoder, compositor, reports, g_dir->path(), kSlowLinkBytesPerSecond,
                                           g_slowSeconds, kSlowWarmUpSeconds, &slowError);
    if (!slowError.empty())
        faults.push_back(slowError);
    scene.shutdown();

    state.counters["cpu_pct_one_core"] = span.cpuPercent();
    state.counters["cpu_ms_per_frame"] = span.cpuMsPerFrame();
    state.counters["max_rss_MiB"] = span.maxRssMiB;
    state.counters["latency_mean_ms"] = span.latencyMeanMs();
    state.counters["latency_max_ms"] = span.latencyMaxMs();
    state.counters["drift_rtmp_ms"] = sent.ok ? sent.ms() : NAN;
    state.counters["drift_file_ms"] = kept.ok ? kept.ms() : NAN;
    state.counters["end_gap_rtmp_ms"] = sentEnd.ok ? sentEnd.ms() : NAN;
    state.counters["end_gap_file_ms"] = keptEnd.ok ? keptEnd.ms() : NAN;
    for (const MarkedSession &session : sessions) {
        const std::string n = std::to_string(session.number);
        state.counters["sync_session" + n + "_ms"] = session.error.empty() ? session.syncMs() : NAN;
        state.counters["end_gap_session" + n + "_ms"] = session.error.empty() ? session.end.ms() : NAN;
    }
    state.counters["slow_delay_max_ms"] = slow.ran ? slow.worstMs : NAN;
    state.counters["slow_delay_p95_ms"] = slow.ran ? percentile(slow.delaysMs, 0.95) : NAN;
    state.counters["slow_dropped"] = slow.ran ? double(slow.dropped) : NAN;

    std::printf("\nbench_live, the engine's own road: %d s live to %s and recording; load average before %s, after "
                "%s\n",
                g_seconds, qPrintable(url), loadBefore.c_str(), loadAfter.c_str());
    printSpan(span, freshHeap, dropped,
              reports.kbpsReports.load() > 0 ? reports.kbpsSum.load() / reports.kbpsReports.load() : 0.0,
              receiver.videoReceived());
    printFirstSeconds(first, receiver.videoReceived());
    for (const auto &[name, d] : {std::make_pair("received", sent), std::make_pair("recording", kept)}) {
        if (!d.ok) {
            std::printf("  drift (%s): no audio or no video decoded\n", name);
            continue;
        }
        std::printf("  drift (%s, decoded): video %.3f..%.3f s (%d pictures), audio %.3f..%.3f s; audio - video "
                    "duration %.1f ms [goal < 40 ms: %s]\n",
                    name, d.videoFromS, d.videoToS, d.videoFrames, d.audioFromS, d.audioToS, d.ms(),
                    verdict(std::fabs(d.ms()) < 40));
    }
    printEndGaps(sentEnd, keptEnd);
    std::printf("  sessions %d to %d of the run, recordings of about 2 s with a mark: the scene under a white "
                "picture item, and a 1 kHz burst at the stamp of the first white canvas; the world's sound "
                "devices cannot sound a burst at an instant, so the mixer stops and the burst comes through the "
                "same pipeline in 10 ms buffers, %lld ms late as from a sound server\n",
                2, 1 + kMarkedSessions, static_cast<long long>(kSoundLatencyUs / 1000));
    for (const MarkedSession &session : sessions) {
        if (!session.error.empty()) {
            std::printf("  session %d: %s\n", session.number, session.error.c_str());
            continue;
        }
        std::printf("  session %d: white picture at %.3f s, tone at %.3f s: sync at the mark (sound - picture) "
                    "%+.1f ms [goal <= %.0f ms: %s]; end gap %+.1f ms [goal <= %.0f ms: %s]\n",
                    session.number, session.flashS, session.toneS, session.syncMs(), kSyncGoalMs,
                    verdict(std::fabs(session.syncMs()) <= kSyncGoalMs), session.end.ms(), kEndGapGoalMs,
                    verdict(std::fabs(session.end.ms()) <= kEndGapGoalMs));
    }
    if (slow.ran) {
        const double slowP95 = percentile(slow.delaysMs, 0.95);
        std::printf("  slow link at 40 %% (%lld kbit/s through a throttling relay), %d s: delay at the receiver "
                    "after %d s, every 20 ms: p95 %.0f ms, max %.0f ms at %.1f s [goal <= %.0f ms: %s]; frames "
                    "composed %lld, received %d, reported dropped %lld; kbps sent %.0f; %s\n",
                    static_cast<long long>(kSlowLinkBytesPerSecond * 8 / 1000), g_slowSeconds, kSlowWarmUpSeconds,
                    slowP95, slow.worstMs, slow.worstAtS, kSlowDelayGoalMs,
                    verdict(!slow.delaysMs.empty() && slow.worstMs <= kSlowDelayGoalMs),
                    static_cast<long long>(slow.framesComposed), slow.received, static_cast<long long>(slow.dropped),
                    slow.kbps, slow.lost ? "the push was reported lost" : "never reported lost");
        if (!slow.receiverEnd.empty())
            std::printf("  slow link: %s\n", slow.receiverEnd.c_str());
    }
    printThreads(span);

    g_engine = runResult(span, sentEnd, keptEnd, floor);
    if (!faults.empty())
        failRun(state, "bench_live", joined(faults));
}

// The whole program's road: the facade signed in over the platform layers
// (the account service's world, as the facade's tests script it), the scene
// built through the facade's calls as the pages make them, and the broadcast
// opened and closed with the live panel's calls, "同步录制" ticked.
void BM_ProgramLiveAndRecording(benchmark::State &state)
{
    const bool freshHeap = std::exchange(g_freshHeap, false);
    const std::string loadBefore = loadAverage();
    testsupport::DebugCapture capture;
    sessiontest::SessionFixture f;
    auto fail = [&state](const std::string &why) { failSetUp(state, "bench_live (program)", why); };
    if (!f.started) {
        fail("the facade did not start");
        return;
    }
    if (!f.env.copyEffectFolder()) { // the subtitle templates, as beside the program
        fail("cannot copy the program's effect folder");
        return;
    }
    // The engine connects for real: no scripted push outcome.
    castcore::control().reset();
    LiveProxy &proxy = *f.proxy;
    castcore::CastCoreEngine *engine = f.engine();
    LiveParams config;
    proxy.getLiveVideoConfig(&config);
    if (!engine || engine->canvasWidth() != kWidth || engine->canvasHeight() != kHeight
        || config.bitRate != kBitRate || config.frameRate != kFps) { // read back in bit/s
        fail("the facade's canvas is not " + sizeText(kWidth, kHeight) + " at " + std::to_string(kFps) + " fps, "
             + std::to_string(kClarity.bitrate) + " kbit/s");
        return;
    }
    ILiveScene *scene = engine->GetScene();

    // The full scene through the pages' calls; the watermark is the facade's own.
    const testsupport::showscene::Files files(f.env.workPath() + QStringLiteral("/scene"));
    UiSetSubtitle subtitlePage;
    subtitlePage.setLiveProxy(&proxy);
    testsupport::showscene::Ids ids;
    const std::string built = testsupport::showscene::buildThroughFacade(proxy, files, f.cameraName(), subtitlePage, &ids);
    if (!built.empty()) {
        fail(built);
        return;
    }
    const int camera = ids.camera;
    CameraParams asked;
    proxy.getCameraParam(camera, &asked);
    int captures = 0;
    for (int id : engine->itemIds()) {
        const std::optional<castcore::SceneItem> item = engine->item(id);
        captures += item && item->kind == KindCustomCapture ? 1 : 0;
    }
    if (captures != 1) {
        fail("the scene has " + std::to_string(captures) + " watermarks, not one");
        return;
    }

    // The sound page: the first microphone and the first system sound.
    const AudioDeviceRecord *mics = nullptr, *systems = nullptr;
    int micCount = 0, systemCount = 0;
    proxy.micDeviceList(&mics, &micCount);
    proxy.systemDeviceList(&systems, &systemCount);
    if (micCount < 1 || systemCount < 1 || proxy.openMicDevice(mics[0].name) < 0
        || proxy.openSystemDevice(systems[0].name) < 0) {
        fail("the sound devices did not open");
        return;
    }
    proxy.setMicLevel(100);
    proxy.setSystemLevel(100);

    std::this_thread::sleep_for(std::chrono::seconds(2)); // the sources settle
    const std::string cameraCheck = checkCameraAndBeauty(scene, camera, kWidth, kHeight);
    if (!cameraCheck.empty()) {
        fail(cameraCheck);
        return;
    }

    // The room's one line leads to a local receiver.
    const QString received = f.env.workPath() + QStringLiteral("/received.flv");
    testsupport::RtmpReceiver receiver(received);
    if (!receiver.start() || !receiver.waitUntilListening(20000)) {
        fail("cannot start the ffmpeg RTMP receiver");
        return;
    }
    authport::World world = authport::control().world();
    if (world.rooms.empty()) {
        fail("the account world has no room");
        return;
    }
    world.rooms.front().lines = {{receiver.url(), 1}};
    authport::control().setWorld(world);
    if (!f.login()) {
        fail("the anchor could not sign in");
        return;
    }

    // The live panel's start, "同步录制" ticked.
    const QString folder = f.env.workPath() + QStringLiteral("/录像");
    QDir().mkpath(folder);
    const QString recording = folder + QStringLiteral("/2026-1211-2000-00.mp4");
    const auto liveAt = Clock::now();
    if (!proxy.isLoggedIn() || !proxy.isAnchor() || proxy.isLiving() || !proxy.openLive(recording.toStdString())) {
        fail("the broadcast did not open");
        return;
    }
    if (!f.waitFor(QStringLiteral("liveStatus"), 1, 45000)
        || f.recorder.last(QStringLiteral("liveStatus")) != QVariantList{QString(), 0}) {
        fail("the broadcast was not reported live");
        return;
    }
    const auto recordLimit = Clock::now() + std::chrono::seconds(20);
    while (!proxy.isRecording() && Clock::now() < recordLimit)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    if (!proxy.isRecording()) {
        fail("the broadcast is not recorded");
        return;
    }
    castcore::Compositor &compositor = engine->media().compositor();
    castcore::EncodeLibraryClient &encoder = engine->media().encoder();
    const auto guiPoll = [] {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    };
    const LiveSpan first = measureLive(encoder, compositor, kWarmUpSeconds, liveAt, guiPoll, true);
    LiveSpan span;
    for (auto _ : state)
        span = measureLive(encoder, compositor, g_programSeconds, liveAt, guiPoll, true);
    const std::string loadAfter = loadAverage();
    std::vector<std::string> faults;
    const QString canvases = g_dir->filePath(QStringLiteral("program-canvases.bgra"));
    const bool canvasesKept = saveCanvases(compositor, canvases);
    if (!canvasesKept)
        faults.push_back("cannot keep the composed canvases for the floor");

    // The live panel's stop button.
    proxy.stopLive(true);
    if (!receiver.waitForEnd(15000)) {
        std::fprintf(stderr, "bench_live (program): the receiver did not end with the stream; stopped\n");
        receiver.kill();
    }
    if (!waitRecordingFinished(capture, recording, 20000))
        faults.push_back("the recording did not finish within 20 s");
    f.settle();
    const FloorResult floor = canvasesKept ? measureFloor(canvases, span.frames, g_dir->filePath(QStringLiteral("program-floor.mp4")))
                                           : FloorResult();
    if (canvasesKept && !floor.ran)
        faults.push_back("the ffmpeg floor failed");
    const EndGap sentEnd = endGap(testsupport::inspectMedia(received, 0));
    const EndGap keptEnd = endGap(testsupport::inspectMedia(recording, 0));

    state.counters["cpu_pct_one_core"] = span.cpuPercent();
    state.counters["cpu_ms_per_frame"] = span.cpuMsPerFrame();
    state.counters["latency_max_ms"] = span.latencyMaxMs();
    state.counters["end_gap_rtmp_ms"] = sentEnd.ok ? sentEnd.ms() : NAN;
    state.counters["end_gap_file_ms"] = keptEnd.ok ? keptEnd.ms() : NAN;
    std::printf("\nbench_live, the whole program's road (the facade signed in, the live panel's calls, \"同步录制\"): "
                "%d s live to %s and recording; load average before %s, after %s\n",
                g_programSeconds, receiver.url().c_str(), loadBefore.c_str(), loadAfter.c_str());
    std::printf("  scene: camera at %s (%s %d fps) with beauty (blur %d, whitening %d, colour temperature %d), two "
                "pictures, a sticker, the subtitle page's scrolling subtitle, the watermark\n",
                sizeText(asked.width, asked.height).c_str(), LiveProxy::colorFormatName(asked.colorFormat).c_str(),
                asked.fps, kOneKeyBeauty.blur, kOneKeyBeauty.whitening, kOneKeyBeauty.colour_temperature);
    printSpan(span, freshHeap, -1, -1, receiver.videoReceived());
    printFirstSeconds(first, receiver.videoReceived());
    printEndGaps(sentEnd, keptEnd);
    printThreads(span);

    g_program = runResult(span, sentEnd, keptEnd, floor);
    if (!faults.empty())
        failRun(state, "bench_live (program)", joined(faults));
}

void printSummary()
{
    std::printf("\nbench_live summary, each road against ffmpeg encoding its own canvases right after it (x264 "
                "veryfast, %d kbit/s, the engine's thread settings):\n",
                kBitRate / 1000);
    for (const auto &[name, run] : {std::make_pair("the engine's own road", &g_engine),
                                    std::make_pair("the whole program's road", &g_program)}) {
        if (!run->ran) {
            std::printf("  %s: did not run\n", name);
            continue;
        }
        const FloorResult &floor = run->floor;
        const double ratio = floor.ran && floor.msPerFrame > 0 ? run->cpuMsPerFrame / floor.msPerFrame : 0;
        std::printf("  %s, live + recording: %.1f%% of one core, %.2f ms per frame; ffmpeg %d frames in %.0f s: "
                    "%.1f%% of one core, %.2f ms per frame: %.2fx ffmpeg [goal <= 1.3x: %s]; as judged above: latency "
                    "max %.1f ms over %lld packets, end gap received %s, recording %s, resident growth %+.3f MiB per "
                    "minute, %+.2f MiB in all\n",
                    name, run->cpuPercent, run->cpuMsPerFrame, floor.frames, floor.wall, floor.percent,
                    floor.msPerFrame, ratio, verdict(floor.ran && ratio > 0 && ratio <= 1.3), run->latencyMaxMs,
                    static_cast<long long>(run->packets),
                    run->sentEnd.ok ? (std::to_string(int(std::lround(run->sentEnd.ms()))) + " ms").c_str() : "none",
                    run->keptEnd.ok ? (std::to_string(int(std::lround(run->keptEnd.ms()))) + " ms").c_str() : "none",
                    run->growth.perMinute, run->growth.total);
    }
}

} // namespace

int main(int argc, char **argv)
{
    if (const char *seconds = std::getenv("BENCH_LIVE_SECONDS"))
        g_seconds = std::atoi(seconds);
    if (const char *seconds = std::getenv("BENCH_LIVE_PROGRAM_SECONDS"))
        g_programSeconds = std::atoi(seconds);
    if (const char *seconds = std::getenv("BENCH_LIVE_SLOW_SECONDS"))
        g_slowSeconds = std::atoi(seconds);
    std::vector<char *> rest;
    for (int i = 0; i < argc; ++i) {
        if (std::strncmp(argv[i], "--seconds=", 10) == 0)
            g_seconds = std::atoi(argv[i] + 10);
        else if (std::strncmp(argv[i], "--program-seconds=", 18) == 0)
            g_programSeconds = std::atoi(argv[i] + 18);
        else if (std::strncmp(argv[i], "--slow-seconds=", 15) == 0)
            g_slowSeconds = std::atoi(argv[i] + 15);
        else
            rest.push_back(argv[i]);
    }
    g_seconds = std::clamp(g_seconds, 1, 900);
    g_programSeconds = std::clamp(g_programSeconds, 1, 900);
    g_slowSeconds = std::clamp(g_slowSeconds, kSlowWarmUpSeconds + 4, 600);
    int restCount = int(rest.size());
    QApplication app(restCount, rest.data()); // the subtitle page is a widget
    g_dir = std::make_unique<QTemporaryDir>();
    benchmark::Initialize(&restCount, rest.data());
    // The program's road first: its memory is judged on a fresh heap.
    for (const auto &[name, run] : {std::make_pair("BM_ProgramLiveAndRecording", BM_ProgramLiveAndRecording),
                                    std::make_pair("BM_LiveAndRecording", BM_LiveAndRecording)})
        benchmark::RegisterBenchmark(name, run)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);
    benchmark::RunSpecifiedBenchmarks();
    printSummary();
    benchmark::Shutdown();
    g_dir.reset();
    return exitCode();
}

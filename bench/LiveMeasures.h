#pragma once

// What the live benchmarks measure on a running engine, beside the scene
// they measure (ShowScene): the process's CPU clocks, resident memory and
// CPU by thread; a span live, with each video packet's latency from
// composition to the socket, the GUI thread's long calls and what each thread
// did (ran, waited for a CPU, was blocked), each at its time; the growth of resident memory; the end gap and the drift of a
// recording or a received stream, decoded by MediaInspector; marks (a white
// canvas and a tone burst at its stamp); and a push through a slow link.
// Header only: it reaches the engine's inside, which the benchmarks link and
// testsupport does not; its recorders and inspectors are testsupport's.

#include "DebugCapture.h"
#include "LiveEngine.h"
#include "MediaInspector.h"
#include "MediaSinks.h"
#include "RtmpReceiver.h"
#include "ThrottleRelay.h"
#include "audio/AudioEngine.h"
#include "compose/Compositor.h"
#include "output/EncodeLibraryClient.h"

#include <QDir>
#include <QFile>
#include <QStringList>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace livemeasure {

using testsupport::DebugCapture;
using testsupport::firstBrightPictureS;
using testsupport::inspectMedia;
using testsupport::MediaSummary;
using testsupport::RtmpReceiver;
using testsupport::soundOnsetS;
using testsupport::soundPeak;
using testsupport::ThrottleRelay;
using testsupport::toneFrequency;

using Clock = std::chrono::steady_clock;

inline double processCpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec + ts.tv_nsec / 1e9;
}

// The calling thread's: a benchmark's own waiting, to leave out of the
// engine's cost.
inline double thisThreadCpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec + ts.tv_nsec / 1e9;
}

// Of the children already waited for.
inline double childrenCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec
           + usage.ru_stime.tv_usec / 1e6;
}

// Of this process.
inline double residentMiB()
{
    long pages = 0, resident = 0;
    FILE *f = std::fopen("/proc/self/statm", "r");
    if (f) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

inline double maxResidentMiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

inline std::string loadAverage()
{
    double load[3] = {0, 0, 0};
    if (getloadavg(load, 3) != 3)
        return "?";
    char text[64];
    std::snprintf(text, sizeof(text), "%.2f %.2f %.2f", load[0], load[1], load[2]);
    return text;
}

// CPU seconds of each of the process's threads, by thread id, with its name.
struct ThreadCpu
{
    std::string name;
    double seconds = 0;
};

inline std::map<int, ThreadCpu> threadCpu()
{
    std::map<int, ThreadCpu> threads;
    const double tick = double(sysconf(_SC_CLK_TCK));
    const QStringList tids = QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &tid : tids) {
        QFile stat(QStringLiteral("/proc/self/task/%1/stat").arg(tid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        const int open = line.indexOf('('), close = line.lastIndexOf(')');
        if (open < 0 || close < open)
            continue;
        // After the name: state is field 3; utime and stime are 14 and 15.
        const QList<QByteArray> fields = line.mid(close + 2).split(' ');
        if (fields.size() < 13)
            continue;
        ThreadCpu entry;
        entry.name = line.mid(open + 1, close - open - 1).toStdString();
        entry.seconds = (fields[11].toDouble() + fields[12].toDouble()) / tick;
        threads[tid.toInt()] = entry;
    }
    return threads;
}

inline double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(p * double(values.size() - 1) + 0.5))];
}

inline void waitNextFrame(castcore::Compositor &compositor)
{
    const int64_t seen = compositor.framesMade();
    const auto limit = Clock::now() + std::chrono::seconds(2);
    while (compositor.framesMade() == seen && Clock::now() < limit)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

inline void sleepUntilUs(int64_t us)
{
    const int64_t wait = us - castcore::mediaNowUs();
    if (wait > 0)
        std::this_thread::sleep_for(std::chrono::microseconds(wait));
}

// Waits for the engine's word that the recording is complete on disk.
inline bool waitRecordingFinished(const testsupport::DebugCapture &capture, const QString &file, int ms)
{
    const QString line = QStringLiteral("engine: recording %1 finished").arg(file);
    const auto limit = Clock::now() + std::chrono::milliseconds(ms);
    while (!capture.contains(line) && Clock::now() < limit)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return capture.contains(line);
}

// Sound in the mixer's 10 ms buffers, stamped on the engine clock and handed
// on late as from a sound server: silence, but a tone burst from the
// mark's stamp, to the sample.
class MarkedSound
{
public:
    static constexpr int64_t kNone = INT64_MIN;

    // A burst of `toneHz` lasting `markUs`, handed on `latencyUs` late.
    MarkedSound(castcore::AudioSink *sink, int64_t markUs, int64_t latencyUs, double toneHz)
        : m_sink(sink), m_markUs(markUs), m_latencyUs(latencyUs), m_toneHz(toneHz)
    {
    }
    ~MarkedSound() { stop(); }
    MarkedSound(const MarkedSound &) = delete;
    MarkedSound &operator=(const MarkedSound &) = delete;

    void start()
    {
        m_stop.store(false);
        m_thread = std::thread([this, startUs = castcore::mediaNowUs()] { run(startUs); });
    }
    void stop()
    {
        m_stop.store(true);
        if (m_thread.joinable())
            m_thread.join();
    }
    // Any thread; replaces the last mark.
    void mark(int64_t us) { m_mark.store(us); }

private:
    void run(int64_t startUs)
    {
        constexpr int kChunk = castcore::kAudioRate / 100;
        constexpr int64_t kChunkUs = 10000;
        const int64_t markSamples = m_markUs * castcore::kAudioRate / 1000000;
        std::vector<int16_t> chunk(size_t(kChunk) * castcore::kAudioChannels);
        for (int64_t n = 0; !m_stop.load(); ++n) {
            const int64_t stampUs = startUs + n * kChunkUs;
            sleepUntilUs(stampUs + kChunkUs + m_latencyUs);
            const int64_t markUs = m_mark.load();
            const int64_t firstSample =
                markUs == kNone ? 0 : std::llround(double(markUs - startUs) * castcore::kAudioRate / 1e6);
            for (int i = 0; i < kChunk; ++i) {
                const int64_t k = n * kChunk + i - firstSample;
                int16_t value = 0;
                if (markUs != kNone && k >= 0 && k < markSamples)
                    value = int16_t(
                        std::lround(16000 * std::sin(2 * M_PI * m_toneHz * double(k) / castcore::kAudioRate)));
                chunk[size_t(i) * 2] = value;
                chunk[size_t(i) * 2 + 1] = value;
            }
            m_sink->onAudio(chunk.data(), kChunk, stampUs);
        }
    }

    castcore::AudioSink *const m_sink;
    const int64_t m_markUs;
    const int64_t m_latencyUs;
    const double m_toneHz;
    std::atomic<int64_t> m_mark{kNone};
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// Between the compositor and the encoder: hands every canvas on as it is;
// once armed, the first canvas that is white all over marks the sound at its
// stamp.
class FlashWatch : public castcore::VideoSink
{
public:
    FlashWatch(castcore::VideoSink *next, MarkedSound *sound) : m_next(next), m_sound(sound) {}

    void arm()
    {
        m_flashUs.store(MarkedSound::kNone);
        m_armed.store(true);
    }
    // MarkedSound::kNone until the white canvas passed.
    int64_t flashUs() const { return m_flashUs.load(); }

    void onCanvas(const QImage &canvas, int64_t ptsUs) override
    {
        if (m_armed.load() && white(canvas)) {
            m_sound->mark(ptsUs);
            m_flashUs.store(ptsUs);
            m_armed.store(false);
        }
        m_next->onCanvas(canvas, ptsUs);
    }

private:
    static bool white(const QImage &canvas)
    {
        if (canvas.width() < 4 || canvas.height() < 4)
            return false;
        const int w = canvas.width() - 1, h = canvas.height() - 1;
        const QPoint probes[] = {{0, 0}, {w, 0},          {w / 2, h / 2},         {0, h},
                                 {w, h}, {w / 4, h * 9 / 10}, {w * 3 / 4, h / 10}};
        for (const QPoint &p : probes) {
            if ((canvas.pixel(p) & 0xffffffu) != 0xffffffu)
                return false;
        }
        return true;
    }

    castcore::VideoSink *const m_next;
    MarkedSound *const m_sound;
    std::atomic<bool> m_armed{false};
    std::atomic<int64_t> m_flashUs{MarkedSound::kNone};
};

// The sound's end minus the picture's, as a viewer gets them (decoded).
struct EndGap
{
    bool ok = false;
    double audioEndS = 0;
    double videoEndS = 0;
    double ms() const { return 1000.0 * (audioEndS - videoEndS); }
};

inline EndGap endGap(const MediaSummary &media)
{
    EndGap gap;
    gap.ok = media.opened && media.lastAudioEndS >= 0 && media.lastVideoEndS >= 0;
    gap.audioEndS = media.lastAudioEndS;
    gap.videoEndS = media.lastVideoEndS;
    return gap;
}

// How much longer the sound runs than the picture, from each one's first
// decoded instant to its end: a clock that drifts makes it grow with the
// length of the run.
struct Drift
{
    bool ok = false;
    int videoFrames = 0;
    double videoFromS = 0;
    double videoToS = 0;
    double audioFromS = 0;
    double audioToS = 0;
    double ms() const { return 1000.0 * ((audioToS - audioFromS) - (videoToS - videoFromS)); }
};

inline Drift drift(const MediaSummary &media)
{
    Drift d;
    d.ok = media.opened && media.firstVideoS >= 0 && media.firstAudioS >= 0 && media.lastVideoEndS >= 0
           && media.lastAudioEndS >= 0;
    d.videoFrames = media.videoFrames;
    d.videoFromS = media.firstVideoS;
    d.videoToS = media.lastVideoEndS;
    d.audioFromS = media.firstAudioS;
    d.audioToS = media.lastAudioEndS;
    return d;
}

// Keeps what the engine reports about its push.
class PushListener : public ILiveListener
{
public:
    std::atomic<int> pushState{-1}; // -1 no answer yet, 0 refused or lost, 1 connected
    std::atomic<int64_t> droppedFrames{0};
    std::atomic<int> kbpsReports{0};
    std::atomic<double> kbpsSum{0};

    void OnReserved0(int, int) override {}
    void OnVideoFps(int) override {}
    void GetPushUrl(char *, int, int) override {}
    void OnPushState(const char *, bool connected, int) override { pushState.store(connected ? 1 : 0); }
    void OnReserved4(int, int, int) override {}
    void OnReserved5(int, int, int, int, int) override {}
    void OnReserved6(int, int, int) override {}
    void OnAudioLevel(int, int) override {}
    void OnKbps(float kbps) override
    {
        kbpsSum.store(kbpsSum.load() + kbps);
        kbpsReports.fetch_add(1);
    }
    void OnFrameDropped(int64_t total, int, float) override { droppedFrames.store(total); }
};

// Connects the push to `url`: true once the engine reports it connected
// within 15 s.
inline bool connectPush(castcore::EncodeLibraryClient &encoder, PushListener &reports, const std::string &url)
{
    reports.pushState.store(-1);
    encoder.connect(url);
    const auto limit = Clock::now() + std::chrono::seconds(15);
    while (reports.pushState.load() < 0 && Clock::now() < limit)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return reports.pushState.load() == 1;
}

struct SlowLink
{
    bool ran = false;
    int64_t framesComposed = 0;
    int received = 0;
    int64_t dropped = 0;
    bool lost = false;
    std::vector<double> delaysMs; // after the warm-up, every 20 ms
    double worstMs = 0;
    double worstAtS = 0;
    double kbps = 0;
    std::string receiverEnd; // empty when it ended with the stream
};

// Pushes the engine's stream through a relay that carries `bytesPerSecond`
// to a local receiver (writing into `folder`), for `seconds`, and samples
// the delay of the newest picture the receiver wrote, after `warmUpSeconds`:
// the time since going live minus that picture's stream time (the stream's
// time 0 is the first canvas after going live, so the delays are, if
// anything, too long).
inline SlowLink pushOverSlowLink(castcore::EncodeLibraryClient &encoder, castcore::Compositor &compositor,
                                 PushListener &reports, const QString &folder, qint64 bytesPerSecond, int seconds,
                                 int warmUpSeconds, std::string *error)
{
    SlowLink link;
    testsupport::RtmpReceiver receiver(folder + QStringLiteral("/slow.flv"));
    if (!receiver.start() || !receiver.waitUntilListening(20000)) {
        *error = "cannot start the slow link's RTMP receiver";
        return link;
    }
    testsupport::ThrottleRelay relay(receiver.port(), bytesPerSecond);
    if (!relay.start()) {
        *error = "cannot start the throttling relay";
        return link;
    }
    const std::string url = "rtmp://127.0.0.1:" + std::to_string(relay.port()) + "/live/s";
    if (!connectPush(encoder, reports, url)) {
        *error = "the push did not connect through the throttling relay";
        return link;
    }

    link.ran = true;
    reports.droppedFrames.store(0); // the engine counts anew from going live
    const int kbpsReportsBefore = reports.kbpsReports.load();
    const double kbpsSumBefore = reports.kbpsSum.load();
    const int64_t framesBefore = compositor.framesMade();
    const int64_t liveUs = castcore::mediaNowUs();
    encoder.setLive(true);
    const int64_t endUs = liveUs + int64_t(seconds) * 1000000;
    while (castcore::mediaNowUs() < endUs) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        const std::vector<testsupport::RtmpReceiver::VideoTag> &tags = receiver.videoReceived();
        const int64_t sinceUs = castcore::mediaNowUs() - liveUs;
        const double delayMs = double(sinceUs) / 1000.0 - double(tags.empty() ? 0 : tags.back().ms);
        if (reports.pushState.load() == 0)
            link.lost = true;
        if (sinceUs < int64_t(warmUpSeconds) * 1000000)
            continue;
        link.delaysMs.push_back(delayMs);
        if (delayMs > link.worstMs) {
            link.worstMs = delayMs;
            link.worstAtS = double(sinceUs) / 1e6;
        }
    }
    link.framesComposed = compositor.framesMade() - framesBefore;
    link.received = int(receiver.videoReceived().size());
    link.dropped = reports.droppedFrames.load();
    const int kbpsReports = reports.kbpsReports.load() - kbpsReportsBefore;
    link.kbps = kbpsReports > 0 ? (reports.kbpsSum.load() - kbpsSumBefore) / kbpsReports : 0.0;
    encoder.setLive(false);
    if (!receiver.waitForEnd(20000)) {
        link.receiverEnd = "the receiver did not end with the stream; stopped";
        receiver.kill();
    }
    return link;
}

// Resident memory, sampled once a second from the span's start.
struct RssSample
{
    double atS = 0;
    double mib = 0;
};

// One video packet's latency from composition to the socket, at its time
// since going live; `packet` is its number since then (0 the first),
// `unseen` the packets sent since the one before it that no poll saw (a
// burst: the latency kept is the last's, or a new maximum).
struct LatencySample
{
    double atS = 0;
    double ms = 0;
    int64_t packet = 0;
    int64_t unseen = 0;
};

// A call of the poll (on the program's road, the GUI thread's events) that
// took long, at its end's time since going live.
struct LongPoll
{
    double atS = 0;
    double ms = 0;
    double cpuMs = 0; // the calling thread's CPU in it
};

// Each thread's scheduler times so far (ran, waited for a CPU: the
// kernel's figures), at a time since going live. Fixed in size: samples
// are kept from before the span, so that keeping them does not grow the
// resident memory the span measures.
constexpr int kMaxSampledThreads = 64;
struct SchedSample
{
    struct Thread
    {
        int tid = 0;
        float ranMs = 0;
        float waitedMs = 0;
    };
    double atS = 0;
    int count = 0;
    std::array<Thread, kMaxSampledThreads> threads;

    const Thread *find(int tid) const
    {
        for (int i = 0; i < count; ++i)
            if (threads[size_t(i)].tid == tid)
                return &threads[size_t(i)];
        return nullptr;
    }
};

inline void sampleSched(double atS, SchedSample *sample)
{
    sample->atS = atS;
    sample->count = 0;
    const QStringList tids = QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &tid : tids) {
        if (sample->count == kMaxSampledThreads)
            break;
        QFile stat(QStringLiteral("/proc/self/task/%1/schedstat").arg(tid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // On a CPU, waiting for one (both ns), time slices.
        const QList<QByteArray> fields = stat.readAll().split(' ');
        if (fields.size() >= 2)
            sample->threads[size_t(sample->count++)] = {tid.toInt(), float(fields[0].toDouble() / 1e6),
                                                        float(fields[1].toDouble() / 1e6)};
    }
}

// What one thread did between two samples: ran, waited for a CPU, and (the
// rest) was blocked or asleep.
struct ThreadWindow
{
    std::string name;
    int tid = 0;
    double ranMs = 0;
    double waitedMs = 0;
    double blockedMs = 0;
};

// What one run live and recording measured over its span.
struct LiveSpan
{
    double startS = 0; // since going live
    double cpu = 0;    // process CPU seconds
    double wall = 0;   // seconds
    double frames = 0;
    int64_t lagged = 0;
    castcore::SendLatency latencyBefore;
    castcore::SendLatency latencyAfter;
    std::vector<LatencySample> latencies; // each packet a poll saw, and every new maximum
    std::vector<LongPoll> longPolls;
    std::vector<SchedSample> sched; // every 50 ms, the first schedCount
    size_t schedCount = 0;
    std::vector<RssSample> rss;
    double maxRssMiB = 0; // the process's peak by the end of the span
    std::map<int, ThreadCpu> threadsBefore;
    std::map<int, ThreadCpu> threadsAfter;

    double cpuPercent() const { return 100.0 * cpu / std::max(1e-9, wall); }
    double cpuMsPerFrame() const { return 1000.0 * cpu / std::max(1.0, frames); }
    int64_t packets() const { return latencyAfter.packets - latencyBefore.packets; }
    // What each thread did between the samples around `fromS` and `toS`
    // (times since going live), the longest waiting for a CPU first.
    std::vector<ThreadWindow> threadWindows(double fromS, double toS) const
    {
        const SchedSample *from = nullptr, *to = nullptr;
        for (size_t i = 0; i < schedCount; ++i) {
            const SchedSample &s = sched[i];
            if (s.atS <= fromS)
                from = &s;
            if (s.atS >= toS && !to)
                to = &s;
        }
        std::vector<ThreadWindow> windows;
        if (!from || !to)
            return windows;
        const double wallMs = 1000.0 * (to->atS - from->atS);
        for (int i = 0; i < to->count; ++i) {
            const SchedSample::Thread &now = to->threads[size_t(i)];
            const SchedSample::Thread *before = from->find(now.tid);
            if (!before)
                continue;
            const auto thread = threadsAfter.find(now.tid);
            ThreadWindow w;
            w.tid = now.tid;
            w.name = thread != threadsAfter.end() ? thread->second.name : "?";
            w.ranMs = double(now.ranMs) - double(before->ranMs);
            w.waitedMs = double(now.waitedMs) - double(before->waitedMs);
            w.blockedMs = std::max(0.0, wallMs - w.ranMs - w.waitedMs);
            windows.push_back(w);
        }
        std::sort(windows.begin(), windows.end(),
                  [](const ThreadWindow &a, const ThreadWindow &b) { return a.waitedMs > b.waitedMs; });
        return windows;
    }
    // Within the span; the engine's own maximum counts from going live.
    double latencyMaxMs() const
    {
        double most = 0;
        for (const LatencySample &s : latencies)
            most = std::max(most, s.ms);
        return most;
    }
    double latencyMaxSinceLiveMs() const { return double(latencyAfter.maxUs) / 1000.0; }
    double latencyMeanMs() const
    {
        return packets() > 0 ? double(latencyAfter.totalUs - latencyBefore.totalUs) / double(packets()) / 1000.0
                             : 0;
    }
    std::vector<double> latencyMs() const
    {
        std::vector<double> ms;
        for (const LatencySample &s : latencies)
            ms.push_back(s.ms);
        return ms;
    }
};

// A poll call this long is kept in LiveSpan::longPolls.
constexpr double kLongPollMs = 20;

// Measures `seconds` of what runs now, live since `liveAt`; `poll` is
// called every few ms. The calling thread's CPU counts only when `counted`:
// on the program's road it is the GUI thread, working there; on the
// engine's it only waits.
inline LiveSpan measureLive(castcore::EncodeLibraryClient &encoder, castcore::Compositor &compositor, int seconds,
                            Clock::time_point liveAt, const std::function<void()> &poll, bool counted)
{
    LiveSpan span;
    // Written (not only reserved) here: pages first touched in the span
    // would count as its growth.
    span.latencies.resize(size_t(seconds) * 30 + 16);
    span.latencies.clear();
    span.sched.resize(size_t(seconds) * 20 + 40);
    span.longPolls.resize(256);
    span.longPolls.clear();
    span.latencyBefore = encoder.sendLatency();
    const int64_t lagBefore = compositor.framesLagged();
    const int64_t framesBefore = compositor.framesMade();
    span.threadsBefore = threadCpu();
    const double cpuBefore = processCpuSeconds();
    const double waitingBefore = thisThreadCpuSeconds();
    const auto start = Clock::now();
    const auto end = start + std::chrono::seconds(seconds);
    const auto sinceLive = [liveAt](Clock::time_point at) { return std::chrono::duration<double>(at - liveAt).count(); };
    span.startS = sinceLive(start);
    auto nextRss = start;
    auto nextSched = start;
    double samplingCpu = 0;
    castcore::SendLatency seen = span.latencyBefore;
    while (Clock::now() < end) {
        const auto before = Clock::now();
        const double pollCpu = thisThreadCpuSeconds();
        poll();
        const auto at = Clock::now();
        const double pollMs = std::chrono::duration<double, std::milli>(at - before).count();
        if (pollMs >= kLongPollMs)
            span.longPolls.push_back({sinceLive(at), pollMs, 1000.0 * (thisThreadCpuSeconds() - pollCpu)});
        const castcore::SendLatency now = encoder.sendLatency();
        if (now.packets != seen.packets) {
            // A new maximum within the span is the worst packet's even when
            // a burst hid it from this poll.
            const bool newMax = now.maxUs > seen.maxUs;
            span.latencies.push_back({sinceLive(at), double(newMax ? now.maxUs : now.lastUs) / 1000.0,
                                      now.packets - 1, now.packets - seen.packets - 1});
            seen = now;
        }
        if (at >= nextSched) {
            // Its own cost stays out of the figures.
            const double sampling = thisThreadCpuSeconds();
            if (span.schedCount < span.sched.size())
                sampleSched(sinceLive(at), &span.sched[span.schedCount++]);
            samplingCpu += thisThreadCpuSeconds() - sampling;
            nextSched += std::chrono::milliseconds(50);
        }
        if (at >= nextRss) {
            span.rss.push_back({std::chrono::duration<double>(at - start).count(), residentMiB()});
            nextRss += std::chrono::seconds(1);
        }
    }
    span.cpu = processCpuSeconds() - cpuBefore - (counted ? samplingCpu : thisThreadCpuSeconds() - waitingBefore);
    span.wall = std::chrono::duration<double>(Clock::now() - start).count();
    span.frames = double(compositor.framesMade() - framesBefore);
    span.threadsAfter = threadCpu();
    span.latencyAfter = encoder.sendLatency();
    span.lagged = compositor.framesLagged() - lagBefore;
    span.maxRssMiB = maxResidentMiB();
    return span;
}

// Growth of resident memory: the slope of a straight line through the
// samples after the first minute (after the first third in a run of a
// minute and a half or less), and the growth from the first of them to the
// last.
struct Growth
{
    bool ok = false;
    double fromS = 0;
    double toS = 0;
    double perMinute = 0;
    double total = 0;
};

inline Growth residentGrowth(const std::vector<RssSample> &rss)
{
    Growth g;
    if (rss.size() < 3)
        return g;
    const double length = rss.back().atS;
    g.fromS = length > 90 ? 60 : length / 3;
    double n = 0, st = 0, sm = 0, stt = 0, stm = 0;
    const RssSample *first = nullptr;
    for (const RssSample &s : rss) {
        if (s.atS < g.fromS)
            continue;
        if (!first)
            first = &s;
        n += 1;
        st += s.atS;
        sm += s.mib;
        stt += s.atS * s.atS;
        stm += s.atS * s.mib;
    }
    const double d = n * stt - st * st;
    if (!first || n < 3 || d <= 0)
        return g;
    g.ok = true;
    g.toS = rss.back().atS;
    g.perMinute = 60.0 * (n * stm - st * sm) / d;
    g.total = rss.back().mib - first->mib;
    return g;
}

} // namespace livemeasure

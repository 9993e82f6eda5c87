#include "mvencode/RecordOutput.h"

#include "ThreadSignalStack.h"
#include "mvencode/AvError.h"
#include "mvencode/RecordFile.h"

#include <QtGlobal>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <thread>

#include <pthread.h>
#include <unistd.h>

namespace castcore {

namespace {

// A fragment at every keyframe and at least once a second: a crash loses
// one second at most. The (empty) index goes out with the header, so a file
// killed before its first fragment still opens; both streams begin at one
// instant (MuxWriter's alignStart), which needs no edit list.
const char *const kMp4Options = "movflags=+frag_keyframe+empty_moov+default_base_moof:frag_duration=1000000";
constexpr int64_t kQueueSpanUs = 5000000;
// The watch tells a write stuck in the kernel this long after a write that
// its thread can interrupt would have ended at its own deadline.
constexpr int64_t kWatchGraceUs = 1000000;
constexpr std::chrono::milliseconds kWatchPeriod{250};

int64_t nowUs()
{
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

// Marks the writing thread as inside a call that writes to the file.
struct Writing
{
    Writing(std::atomic<int64_t> &since, std::atomic<int64_t> &writes) : m_since(since)
    {
        writes.fetch_add(1);
        m_since.store(nowUs());
    }
    ~Writing() { m_since.store(0); }
    std::atomic<int64_t> &m_since;
};

std::string stallReason()
{
    return "write error: the disk took nothing for " + std::to_string(RecordOutput::kStallLimit.count()) + " s";
}

// The system's error number behind an FFmpeg error; EIO for FFmpeg's own.
int systemError(int rc)
{
    return rc < 0 && -rc < 4096 ? -rc : EIO;
}

// Names a thread of the recording's; on it, a FIFO whose reader left
// answers EPIPE instead of ending the process.
void enterThread(const char *name)
{
    pthread_setname_np(pthread_self(), name);
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
}

} // namespace

void RecordingReport::ended(const std::string &path, int error, bool started, const std::string &why)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_ended)
        m_ended(path, error, started, why);
}

void RecordingReport::endLost(const std::string &path, int error, bool started, const std::string &why)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_endLost)
        m_endLost(path, error, started, why);
}

void RecordingReport::close()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_ended = nullptr;
    m_endLost = nullptr;
}

std::shared_ptr<RecordOutput> RecordOutput::start(const std::string &path, StreamParamsPtr params,
                                                  std::shared_ptr<RecordingReport> report, std::string *error)
{
    if (!params) {
        *error = "no encoder";
        return nullptr;
    }
    if (path.empty()) {
        *error = "no file name";
        return nullptr;
    }
    std::shared_ptr<RecordOutput> output(new RecordOutput(path, std::move(params), std::move(report)));
    // Both threads own the recording: neither is waited for, by its owner or
    // at the end of the program.
    std::thread([output] { output->run(); }).detach();
    std::thread([output] { output->watch(); }).detach();
    return output;
}

RecordOutput::RecordOutput(std::string requested, StreamParamsPtr params, std::shared_ptr<RecordingReport> report)
    : m_requested(std::move(requested)),
      m_report(std::move(report)),
      m_writer("mp4", &m_deadline, true),
      m_params(std::move(params)),
      m_queue(kQueueSpanUs)
{
}

RecordOutput::~RecordOutput()
{
    m_writer.close();
    if (m_fd >= 0)
        ::close(m_fd);
}

bool RecordOutput::progressed(int64_t *count, int64_t *waiting)
{
    // Moving while bytes leave for the file or new writes begin.
    *count = m_writes.load() + m_writer.bytesWritten();
    *waiting = 1;
    return true;
}

void RecordOutput::submit(const EncodedPacket &packet, const StreamParamsPtr &params)
{
    if (m_ended.load())
        return;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_finish)
            return;
        // The header describes the packets that come.
        if (params && (!m_params || params->generation != m_params->generation))
            m_params = params;
        const int dropped = m_queue.push(
            {copyPacket(packet.packet.get()), packet.video, packet.generation, packet.ptsUs, packet.originUs});
        if (dropped > 0) {
            if (!m_behind) {
                m_behind = true;
                m_leftOut = 0;
                qWarning("engine: recording %s fell behind: leaving frames out until it catches up",
                         reportedPath().c_str());
            }
            m_leftOut += dropped;
        }
    }
    m_wake.notify_all();
}

std::string RecordOutput::path() const
{
    std::lock_guard<std::mutex> lock(m_pathMutex);
    return m_path;
}

std::string RecordOutput::reportedPath() const
{
    std::lock_guard<std::mutex> lock(m_pathMutex);
    return m_path.empty() ? m_requested : m_path;
}

void RecordOutput::finish()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_outcome.stop())
            return;
        m_finish = true;
        m_finishAskedUs = nowUs();
        m_deadline.arm(kFinishLimit);
    }
    m_wake.notify_all();
}

bool RecordOutput::waitDone(std::chrono::milliseconds limit)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_wake.wait_for(lock, limit, [this] { return m_done; });
}

bool RecordOutput::waitDone(std::chrono::milliseconds limit, std::chrono::milliseconds stall)
{
    const int64_t endUs = nowUs() + limit.count() * 1000;
    // Looks often enough to tell a short stall in time, seldom over a long wait.
    const auto look = std::clamp(stall / 10, std::chrono::milliseconds(2), std::chrono::milliseconds(100));
    std::unique_lock<std::mutex> lock(m_mutex);
    while (!m_done) {
        const int64_t now = nowUs();
        const int64_t since = m_writingSinceUs.load();
        if (now >= endUs || (since != 0 && now - since >= stall.count() * 1000))
            return false;
        m_wake.wait_for(lock, look);
    }
    return true;
}

void RecordOutput::noteCaughtUp()
{
    if (!m_behind)
        return;
    m_behind = false;
    qWarning("engine: recording %s caught up: %lld frames left out", reportedPath().c_str(),
             static_cast<long long>(m_leftOut));
}

RecordOutput::Told RecordOutput::conclude(bool failure)
{
    Told told;
    told.nowOver = !m_outcome.over();
    told.word = failure ? m_outcome.fail() : m_outcome.end();
    told.started = m_started.load();
    m_finish = true;
    m_queue.clear();
    m_ended.store(true);
    if (told.word == RecordingOutcome::Word::EndLost && !told.started)
        m_toldNotStarted.store(true);
    return told;
}

void RecordOutput::tell(const Told &told, const std::string &why, int error)
{
    const std::string path = reportedPath();
    switch (told.word) {
    case RecordingOutcome::Word::Ended:
        qWarning("engine: recording %s stopped: %s", path.c_str(), why.c_str());
        if (m_report)
            m_report->ended(path, error, told.started, why);
        return;
    case RecordingOutcome::Word::EndLost:
        // Stopped by its owner, who has gone on: it keeps what was written.
        if (error == ETIMEDOUT)
            qWarning("engine: recording %s given up: its end was not written: %s", path.c_str(), why.c_str());
        else
            qWarning("engine: recording %s stopped: write error at its end: %s", path.c_str(), why.c_str());
        if (m_report)
            m_report->endLost(m_requested, error, told.started, why);
        return;
    case RecordingOutcome::Word::None:
        if (told.nowOver)
            qWarning("engine: recording %s stopped: %s", path.c_str(), why.c_str());
        return;
    }
}

void RecordOutput::fail(const std::string &why, int error)
{
    Told told;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        told = conclude(true);
    }
    tell(told, why, error);
}

void RecordOutput::endByItself(const std::string &why)
{
    Told told;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        told = conclude(false);
    }
    tell(told, why, 0);
}

std::string RecordOutput::givenUpReason()
{
    int64_t askedUs = 0;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        askedUs = m_finishAskedUs;
    }
    if (askedUs != 0 && nowUs() - askedUs >= std::chrono::microseconds(kFinishLimit).count())
        return "write error: the end took longer than " + std::to_string(kFinishLimit.count()) + " s";
    return stallReason();
}

void RecordOutput::letGo()
{
    m_writer.close();
    if (m_fd < 0)
        return;
    if (m_created && m_ended.load()) {
        // Cut where the last whole fragment ends; nothing whole, or told as
        // never started: no file.
        const std::string path = reportedPath();
        if (m_toldNotStarted.load())
            ::unlink(path.c_str());
        else if (m_wholeSize > 0 && ::ftruncate(m_fd, m_wholeSize) != 0)
            qWarning("engine: recording %s keeps a partial fragment: %s", path.c_str(), std::strerror(errno));
        else if (m_wholeSize == 0)
            ::unlink(path.c_str());
    }
    ::close(m_fd);
    m_fd = -1;
}

StreamParamsPtr RecordOutput::headerParams()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_params;
}

bool RecordOutput::writePacket(const EncodedPacket &packet)
{
    if (packet.generation != m_writer.generation()) {
        // New encoders before anything but the header went out: the header
        // is written again for them.
        const StreamParamsPtr params = headerParams();
        std::string error;
        int code = 0;
        if (!m_writer.started() && m_created && params && params->generation == packet.generation
            && ::ftruncate(m_fd, 0) == 0 && ::lseek(m_fd, 0, SEEK_SET) == 0
            && m_writer.open("pipe:" + std::to_string(m_fd), &error)) {
            m_wholeSize = 0;
            m_started.store(false);
            if (!writeHeader(&error, &code)) {
                fail("cannot write the file: " + error, systemError(code));
                return false;
            }
        } else {
            endByItself("the video settings changed");
            const Writing writing(m_writingSinceUs, m_writes);
            if (m_writer.finish())
                m_wholeSize = std::max<int64_t>(m_wholeSize, ::lseek(m_fd, 0, SEEK_CUR));
            return false;
        }
    }
    int rc = 0;
    {
        const Writing writing(m_writingSinceUs, m_writes);
        rc = m_writer.write(packet);
    }
    if (rc >= 0) {
        // Each packet is flushed: the file ends at a whole fragment (or the header).
        m_wholeSize = m_writer.bytesWritten();
        return true;
    }
    if (rc == AVERROR_EXIT && m_deadline.expired())
        fail(givenUpReason(), ETIMEDOUT);
    else
        fail("write error: " + avError(rc), systemError(rc));
    return false;
}

bool RecordOutput::writeHeader(std::string *error, int *code)
{
    bool written = false;
    {
        const Writing writing(m_writingSinceUs, m_writes);
        written = m_writer.writeHeader(*headerParams(), kMp4Options, error, code);
    }
    if (!written)
        return false;
    m_started.store(true);
    m_wholeSize = m_writer.bytesWritten();
    qInfo("engine: recording to %s", reportedPath().c_str());
    return true;
}

bool RecordOutput::open()
{
    std::string error;
    RecordFile file;
    {
        const Writing writing(m_writingSinceUs, m_writes);
        file = RecordFile::create(m_requested, &error);
    }
    if (file.fd < 0) {
        qWarning("engine: cannot record to \"%s\": %s", RecordFile::shortened(m_requested).c_str(), error.c_str());
        fail("cannot create the file: " + error, file.errorNumber);
        return false;
    }
    {
        std::lock_guard<std::mutex> lock(m_pathMutex);
        m_path = file.path;
    }
    m_fd = file.fd;
    m_created = file.created;
    // Given up on while the disk held the creation: nothing is written.
    if (m_ended.load())
        return false;
    if (file.path != m_requested)
        qInfo("engine: %s is taken; recording to %s", m_requested.c_str(), file.path.c_str());
    // FFmpeg writes through the descriptor; it never closes it (we do).
    if (!m_writer.open("pipe:" + std::to_string(m_fd), &error)) {
        fail("cannot write the file: " + error, EIO);
        return false;
    }
    // A write that takes nothing in for kStallLimit gives up.
    m_deadline.followProgress([this](int64_t *count, int64_t *waiting) { return progressed(count, waiting); },
                              kStallLimit);
    // The header at once: the file opens however soon it ends.
    int code = 0;
    if (!writeHeader(&error, &code)) {
        fail(m_deadline.expired() ? givenUpReason() : "cannot write the file: " + error,
             m_deadline.expired() ? ETIMEDOUT : systemError(code));
        return false;
    }
    return true;
}

void RecordOutput::run()
{
    enterThread("mvencode-record");
    const mvplatform::ThreadSignalStack signalStack; // a crash here still writes its dump

    const bool opened = open();
    std::unique_lock<std::mutex> lock(m_mutex);
    while (opened) {
        m_wake.wait(lock, [this] { return m_finish || !m_queue.empty(); });
        if (m_queue.empty())
            break;
        EncodedPacket packet = m_queue.pop();
        lock.unlock();
        const bool written = writePacket(packet);
        lock.lock();
        if (!written)
            break;
        if (m_queue.empty() && !m_queue.waitingForKeyframe())
            noteCaughtUp();
    }
    noteCaughtUp();
    lock.unlock();
    if (!m_ended.load() && m_writer.isOpen())
        finishFile();
    letGo();
    lock.lock();
    m_done = true;
    m_wake.notify_all();
    m_watchWake.notify_all();
}

void RecordOutput::watch()
{
    enterThread("mvencode-rwatch");
    const int64_t stuckUs = std::chrono::microseconds(kStuckLimit).count();
    const int64_t finishUs = std::chrono::microseconds(kFinishLimit).count() + kWatchGraceUs;
    std::unique_lock<std::mutex> lock(m_mutex);
    while (!m_done && !m_ended.load()) {
        m_watchWake.wait_for(lock, kWatchPeriod);
        if (m_done || m_ended.load())
            break;
        const int64_t now = nowUs();
        const int64_t since = m_writingSinceUs.load();
        const bool stuck = since != 0 && now - since > stuckUs;
        const bool endLate = m_finishAskedUs != 0 && now - m_finishAskedUs > finishUs;
        if (!stuck && !endLate)
            continue;
        // The writing thread, stuck inside the kernel, cannot see this itself;
        // once told, there is nothing left to watch. Decided under the lock
        // that a stop takes: the stop comes before or after, not between.
        const Told told = conclude(true);
        lock.unlock();
        if (told.word == RecordingOutcome::Word::Ended)
            m_deadline.cancel();
        tell(told, endLate ? givenUpReason() : stallReason(), ETIMEDOUT);
        return;
    }
}

void RecordOutput::finishFile()
{
    bool finished = false;
    {
        const Writing writing(m_writingSinceUs, m_writes);
        finished = m_writer.finish();
    }
    if (finished) {
        // Whole, even should the watch have given up on it meanwhile.
        m_wholeSize = std::max<int64_t>(m_wholeSize, ::lseek(m_fd, 0, SEEK_CUR));
        qInfo("engine: recording %s finished", reportedPath().c_str());
    } else
        fail(m_deadline.expired() ? givenUpReason() : "write error at its end", m_deadline.expired() ? ETIMEDOUT : EIO);
}

} // namespace castcore

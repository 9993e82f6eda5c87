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
// A header is a few hundred bytes: the start waits no longer for it.
constexpr std::chrono::milliseconds kHeaderLimit{1000};
constexpr int64_t kQueueSpanUs = 5000000;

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

} // namespace

void RecordingReport::ended(const std::string &path, int error, const std::string &why)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_ended)
        m_ended(path, error, why);
}

void RecordingReport::endLost(const std::string &path, int error, const std::string &why)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_endLost)
        m_endLost(path, error, why);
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
    RecordFile file = RecordFile::create(path, error);
    if (file.fd < 0)
        return nullptr;
    if (file.path != path)
        qInfo("engine: %s is taken; recording to %s", path.c_str(), file.path.c_str());
    std::shared_ptr<RecordOutput> output(
        new RecordOutput(path, file.path, file.fd, file.created, std::move(params), std::move(report)));
    // FFmpeg writes through the descriptor; it never closes it (we do).
    if (!output->m_writer.open("pipe:" + std::to_string(file.fd), error)) {
        if (file.created)
            ::unlink(file.path.c_str());
        return nullptr;
    }
    // A write that takes nothing in for kStallLimit gives up (the writing
    // thread alone uses the deadline from here on).
    output->m_deadline.followProgress([self = output.get()](int64_t *count,
                                                            int64_t *waiting) { return self->progressed(count, waiting); },
                                      kStallLimit);
    // The header at once: the file opens however soon it ends. A failure is
    // the writing thread's to report, as any other.
    output->m_deadline.arm(kHeaderLimit);
    output->writeHeader(&output->m_headerError, &output->m_headerErrorCode);
    output->m_deadline.disarm();
    std::thread([output] { output->run(); }).detach();
    return output;
}

RecordOutput::RecordOutput(std::string requested, std::string path, int fd, bool created, StreamParamsPtr params,
                           std::shared_ptr<RecordingReport> report)
    : m_requested(std::move(requested)),
      m_path(std::move(path)),
      m_fd(fd),
      m_created(created),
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
    bool stalled = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_finish)
            return;
        // A write its thread could interrupt ends at its own deadline first.
        const int64_t since = m_writingSinceUs.load();
        stalled = since != 0 && nowUs() - since > (kStallLimit.count() + 1) * 1000000;
        // The header describes the packets that come.
        if (params && (!m_params || params->generation != m_params->generation))
            m_params = params;
        const int dropped = stalled ? 0
                                    : m_queue.push({copyPacket(packet.packet.get()), packet.video, packet.generation,
                                                    packet.ptsUs, packet.originUs});
        if (dropped > 0) {
            if (!m_behind) {
                m_behind = true;
                m_leftOut = 0;
                qWarning("engine: recording %s fell behind: leaving frames out until it catches up",
                         m_path.c_str());
            }
            m_leftOut += dropped;
        }
    }
    if (stalled && declareEnd(stallReason(), ETIMEDOUT))
        m_deadline.cancel();
    m_wake.notify_all();
}

void RecordOutput::finish()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_finish)
            return;
        m_finish = true;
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
    std::unique_lock<std::mutex> lock(m_mutex);
    while (!m_done) {
        const int64_t now = nowUs();
        const int64_t since = m_writingSinceUs.load();
        if (now >= endUs || (since != 0 && now - since >= stall.count() * 1000))
            return false;
        m_wake.wait_for(lock, std::chrono::milliseconds(2));
    }
    return true;
}

void RecordOutput::noteCaughtUp()
{
    if (!m_behind)
        return;
    m_behind = false;
    qWarning("engine: recording %s caught up: %lld frames left out", m_path.c_str(), static_cast<long long>(m_leftOut));
}

bool RecordOutput::declareEnd(const std::string &why, int error)
{
    bool report = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_ended.load())
            return false;
        report = !m_finish; // a stop asked by the owner is no news to it
        m_finish = true;
        m_queue.clear();
        m_ended.store(true);
    }
    qWarning("engine: recording %s stopped: %s", m_path.c_str(), why.c_str());
    if (report && m_report)
        m_report->ended(m_path, error, why);
    return true;
}

void RecordOutput::fail(const std::string &why, int error)
{
    bool finishing = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        finishing = m_finish && !m_ended.load();
    }
    if (!finishing) {
        declareEnd(why, error);
        return;
    }
    // Stopped by its owner, who has gone on: told once, it keeps what was written.
    m_ended.store(true);
    if (m_deadline.expired())
        qWarning("engine: recording %s given up: its end was not written within %d s", m_path.c_str(),
                 int(kFinishLimit.count()));
    else
        qWarning("engine: recording %s stopped: write error at its end: %s", m_path.c_str(), why.c_str());
    if (m_report)
        m_report->endLost(m_requested, error, why);
}

void RecordOutput::letGo()
{
    m_writer.close();
    if (m_fd < 0)
        return;
    if (m_created && m_ended.load()) {
        // Cut where the last whole fragment ends; nothing whole: no file.
        if (m_wholeSize > 0 && ::ftruncate(m_fd, m_wholeSize) != 0)
            qWarning("engine: recording %s keeps a partial fragment: %s", m_path.c_str(), std::strerror(errno));
        else if (m_wholeSize == 0)
            ::unlink(m_path.c_str());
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
    if (!m_headerWritten) {
        fail("cannot write the file: " + m_headerError, systemError(m_headerErrorCode));
        return false;
    }
    if (packet.generation != m_writer.generation()) {
        // New encoders before anything but the header went out: the header
        // is written again for them.
        const StreamParamsPtr params = headerParams();
        std::string error;
        int code = 0;
        if (!m_writer.started() && m_created && params && params->generation == packet.generation
            && ::ftruncate(m_fd, 0) == 0 && ::lseek(m_fd, 0, SEEK_SET) == 0
            && m_writer.open("pipe:" + std::to_string(m_fd), &error)) {
            m_headerWritten = false;
            if (!writeHeader(&error, &code)) {
                fail("cannot write the file: " + error, systemError(code));
                return false;
            }
        } else {
            declareEnd("the video settings changed", 0);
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
        fail(stallReason(), ETIMEDOUT);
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
    m_headerWritten = true;
    m_wholeSize = m_writer.bytesWritten();
    qInfo("engine: recording to %s", m_path.c_str());
    return true;
}

void RecordOutput::run()
{
    pthread_setname_np(pthread_self(), "mvencode-record");
    const mvplatform::ThreadSignalStack signalStack; // a crash here still writes its dump
    // A FIFO whose reader left answers EPIPE instead of ending the process.
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe, nullptr);

    if (!m_headerWritten)
        fail("cannot write the file: " + m_headerError, systemError(m_headerErrorCode));
    std::unique_lock<std::mutex> lock(m_mutex);
    while (m_headerWritten) {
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
}

void RecordOutput::finishFile()
{
    if (!m_headerWritten) {
        fail("cannot write the file: " + m_headerError, systemError(m_headerErrorCode));
        return;
    }
    bool finished = false;
    {
        const Writing writing(m_writingSinceUs, m_writes);
        finished = m_writer.finish();
    }
    if (finished)
        qInfo("engine: recording %s finished", m_path.c_str());
    else
        fail(m_deadline.expired() ? stallReason() : "write error at its end", m_deadline.expired() ? ETIMEDOUT : EIO);
}

} // namespace castcore

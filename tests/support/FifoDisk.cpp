/*
 * Reads the far end of a FIFO that a recording writes into, on a thread the constructor starts, so
 * a test can stall the writer by pausing, delay the next read with resumeIn, throttle reads to a
 * byte rate, and copy what was read into a kept file. The test thread steers the reader only
 * through atomics; the rate counters belong to the reading thread alone. keepIn must come before
 * the first byte is read. The destructor stops and joins the thread before closing the descriptor
 * and the kept file.
 */
#include "FifoDisk.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <algorithm>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace testsupport {

namespace {

int64_t steadyMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

} // namespace

bool heldOpen(const QString &file)
{
    const QByteArray target = QFile::encodeName(QFileInfo(file).absoluteFilePath());
    const QDir fds(QStringLiteral("/proc/self/fd"));
    // Links are matched by prefix against the absolute path, and a link counts only if its
    // descriptor's access mode is not read-only, so the FIFO's own reading end is skipped.
    for (const QString &fd : fds.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
        char link[4096];
        const ssize_t n = ::readlink(QFile::encodeName(fds.filePath(fd)).constData(), link, sizeof(link) - 1);
        if (n <= 0 || !QByteArray(link, int(n)).startsWith(target))
            continue;
        QFile info(QStringLiteral("/proc/self/fdinfo/") + fd);
        if (!info.open(QIODevice::ReadOnly))
            return true;
        for (const QByteArray &line : info.readAll().split('\n')) {
            // The fdinfo flags are octal: for "0100001", 0100001 & O_ACCMODE is 1 (O_WRONLY), so a
            // writer holds the file.
            if (line.startsWith("flags:") && (line.mid(6).trimmed().toInt(nullptr, 8) & O_ACCMODE) != O_RDONLY)
                return true;
        }
    }
    return false;
}

FifoDisk::FifoDisk(const QString &path, int capacity)
{
    const QByteArray name = QFile::encodeName(path);
    // If mkfifo fails, for example because the path already exists, m_fd stays -1, isValid() is
    // false and no thread starts.
    if (::mkfifo(name.constData(), 0600) != 0)
        return;
    // Open before the writer: a FIFO nobody reads is refused.
    m_fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (m_fd < 0)
        return;
    // Failure here is ignored, and the FIFO keeps its default size.
    if (capacity > 0)
        ::fcntl(m_fd, F_SETPIPE_SZ, capacity);
    m_thread = std::thread([this] { run(); });
}

FifoDisk::~FifoDisk()
{
    // run() checks m_stop on every pass, and each pass waits at most 20 ms in poll or 5 ms asleep,
    // so the join returns soon.
    m_stop.store(true);
    if (m_thread.joinable())
        m_thread.join();
    if (m_fd >= 0)
        ::close(m_fd);
    if (std::FILE *kept = m_kept.load())
        std::fclose(kept);
}

void FifoDisk::resumeIn(int ms)
{
    m_resumeAtMs.store(steadyMs() + ms);
}

void FifoDisk::limitRate(int bytesPerSecond)
{
    m_rate.store(bytesPerSecond);
}

bool FifoDisk::keepIn(const QString &file)
{
    // Refused once bytes were read or a file is already kept, so the kept file always holds the
    // stream from its first byte.
    if (m_bytes.load() > 0 || m_kept.load())
        return false;
    m_kept.store(std::fopen(QFile::encodeName(file).constData(), "wb"));
    return m_kept.load() != nullptr;
}

bool FifoDisk::writerWaits() const
{
    const int before = queued();
    // Both an empty FIFO (0) and a failed ioctl (-1) count as a writer that is not waiting.
    if (before <= 0)
        return false;
    QElapsedTimer quiet;
    quiet.start();
    while (quiet.elapsed() < 2000) {
        QTest::qWait(50);
        if (queued() != before)
            return false;
    }
    return true;
}

int FifoDisk::queued() const
{
    int bytes = 0;
    return ::ioctl(m_fd, FIONREAD, &bytes) == 0 ? bytes : -1;
}

size_t FifoDisk::allowance(size_t want)
{
    const int rate = m_rate.load();
    if (rate <= 0)
        return want;
    const auto now = std::chrono::steady_clock::now();
    // A new rate starts a fresh count, so earlier reads at the old rate neither use up nor add to
    // the new budget.
    if (rate != m_rateCounted) {
        m_rateCounted = rate;
        m_rateSince = now;
        m_rateBytes = 0;
    }
    // At 1000 bytes/s and 0.5 s after the count began, due is 500. With nothing read yet, 500 - 0
    // exceeds 200, so m_rateBytes becomes 300 and this read may take 200 bytes.
    const qint64 due = qint64(std::chrono::duration<double>(now - m_rateSince).count() * rate);
    // A writer that had nothing to write for a while gets no burst for it.
    if (due - m_rateBytes > rate / 5)
        m_rateBytes = due - rate / 5;
    return size_t(std::clamp<qint64>(due - m_rateBytes, 0, qint64(want)));
}

void FifoDisk::run()
{
    std::vector<char> buffer(65536);
    while (!m_stop.load()) {
        const int64_t resumeAt = m_resumeAtMs.load();
        // The deadline set by resumeIn switches reading on once and is then cleared.
        if (resumeAt != 0 && steadyMs() >= resumeAt) {
            m_resumeAtMs.store(0);
            m_reading.store(true);
        }
        if (!m_reading.load()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            continue;
        }
        pollfd p{m_fd, POLLIN, 0};
        // The short timeout lets the loop notice stop and pause requests.
        if (::poll(&p, 1, 20) <= 0)
            continue;
        const size_t want = allowance(buffer.size());
        if (want == 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            continue;
        }
        const ssize_t n = ::read(m_fd, buffer.data(), want);
        std::FILE *kept = m_kept.load();
        if (n > 0) {
            if (kept)
                std::fwrite(buffer.data(), 1, size_t(n), kept);
            m_rateBytes += n;
            m_bytes.fetch_add(n);
        } else if (n == 0) {
            // No writer (yet, or any more).
            if (m_bytes.load() > 0 && !m_closed.load()) {
                // The flush comes before m_closed is set, so a test that sees writerClosed() finds
                // every byte already handed to the kept file.
                if (kept)
                    std::fflush(kept);
                m_closed.store(true);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
}

} // namespace testsupport

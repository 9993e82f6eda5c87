#include "FifoDisk.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTest>

#include <chrono>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace testsupport {

FifoDisk::FifoDisk(const QString &path, int capacity)
{
    const QByteArray name = QFile::encodeName(path);
    if (::mkfifo(name.constData(), 0600) != 0)
        return;
    // Open before the writer: a FIFO nobody reads is refused.
    m_fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (m_fd < 0)
        return;
    if (capacity > 0)
        ::fcntl(m_fd, F_SETPIPE_SZ, capacity);
    m_thread = std::thread([this] { run(); });
}

FifoDisk::~FifoDisk()
{
    m_stop.store(true);
    if (m_thread.joinable())
        m_thread.join();
    if (m_fd >= 0)
        ::close(m_fd);
}

bool FifoDisk::writerWaits() const
{
    const int before = queued();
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

void FifoDisk::run()
{
    std::vector<char> buffer(65536);
    while (!m_stop.load()) {
        if (!m_reading.load()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            continue;
        }
        pollfd p{m_fd, POLLIN, 0};
        if (::poll(&p, 1, 20) > 0) {
            const ssize_t n = ::read(m_fd, buffer.data(), buffer.size());
            if (n > 0)
                m_bytes.fetch_add(n);
            else if (n == 0) // no writer (yet, or any more)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
}

} // namespace testsupport

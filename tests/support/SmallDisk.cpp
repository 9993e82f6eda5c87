/*
 * Mounts a size-limited tmpfs on a test's folder in the constructor, recording in m_error why it
 * could not, and detaches it in the destructor only when the mount succeeded. fill() then writes a
 * file of its own in ever smaller pieces until even a single byte meets ENOSPC, so the code under
 * test finds no free space there.
 */
#include "SmallDisk.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

namespace testsupport {

SmallDisk::SmallDisk(const QString &folder, const char *size)
    : m_folder(folder)
{
    // Checked before the folder is made, so a run without root returns without creating anything.
    if (::geteuid() != 0) {
        m_error = QStringLiteral("a small disk of its own needs root to mount");
        return;
    }
    if (!QDir().mkpath(folder)) {
        m_error = QStringLiteral("cannot make %1").arg(folder);
        return;
    }
    // With size "256k" the mount options read "size=256k".
    const QByteArray options = QByteArray("size=") + size;
    if (::mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", MS_NOSUID | MS_NODEV | MS_NOEXEC,
                options.constData())
        != 0) {
        m_error = QStringLiteral("cannot mount a small disk: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
        return;
    }
    m_mounted = true;
}

SmallDisk::~SmallDisk()
{
    // MNT_DETACH lets the unmount go through even while files inside are still open.
    if (m_mounted)
        ::umount2(QFile::encodeName(m_folder).constData(), MNT_DETACH);
}

bool SmallDisk::fill()
{
    if (!m_mounted)
        return false;
    const QByteArray path = QFile::encodeName(m_folder + QStringLiteral("/filler"));
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    // Down to single bytes, so that not even a small write fits afterwards.
    const QByteArray chunk(64 * 1024, 'f');
    bool full = false;
    // Writes keep the current size while they succeed; each ENOSPC halves it, 65536, 32768, … 2,
    // 1, and only a failure at 1 byte sets full. Any other error ends the loop with full still
    // false.
    for (int size = chunk.size(); size > 0 && !full;) {
        const ssize_t n = ::write(fd, chunk.constData(), size_t(size));
        // A short write also counts as success; the next write at the same size then meets ENOSPC.
        if (n >= 0)
            continue;
        if (errno != ENOSPC)
            break;
        if (size == 1)
            full = true;
        size /= 2;
    }
    ::close(fd);
    return full;
}

} // namespace testsupport

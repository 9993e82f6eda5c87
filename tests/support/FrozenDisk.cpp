#include "FrozenDisk.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <unistd.h>

namespace testsupport {

namespace {

// How long the end waits for the disk's last files to be let go of after it
// thawed, before it unmounts lazily.
constexpr int kUnmountWaitMs = 20000;

QString systemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// FIFREEZE or FITHAW on the file system mounted at `folder`.
bool freezeCall(const QString &folder, unsigned long request)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool done = ::ioctl(fd, request, 0) == 0;
    ::close(fd);
    return done;
}

} // namespace

FrozenDisk::FrozenDisk(const QString &folder, int sizeMiB)
    : m_folder(folder), m_image(folder + QStringLiteral(".img"))
{
    if (::geteuid() != 0) {
        m_error = QStringLiteral("a frozen disk needs root to attach a loop device, mount and freeze it");
        return;
    }
    if (!QDir().mkpath(folder)) {
        m_error = QStringLiteral("cannot make %1").arg(folder);
        return;
    }
    {
        QFile image(m_image);
        if (!image.open(QIODevice::WriteOnly) || !image.resize(qint64(sizeMiB) * 1024 * 1024)) {
            m_error = QStringLiteral("cannot make the image %1").arg(m_image);
            return;
        }
    }
    if (!run(QStringLiteral("mkfs.ext4"), {QStringLiteral("-q"), QStringLiteral("-F"), m_image}))
        return;
    QString device;
    if (!run(QStringLiteral("losetup"), {QStringLiteral("--find"), QStringLiteral("--show"), m_image}, &device))
        return;
    m_device = device.trimmed();
    if (::mount(QFile::encodeName(m_device).constData(), QFile::encodeName(folder).constData(), "ext4",
                MS_NOSUID | MS_NODEV | MS_NOEXEC, nullptr)
        != 0) {
        m_error = QStringLiteral("cannot mount %1 on %2: %3").arg(m_device, folder, systemError());
        run(QStringLiteral("losetup"), {QStringLiteral("--detach"), m_device});
        m_device.clear();
        return;
    }
    m_mounted = true;
}

FrozenDisk::~FrozenDisk()
{
    // Thawed before anything else, or the unmount itself would wait.
    thaw();
    if (m_mounted)
        unmount();
    if (!m_device.isEmpty())
        run(QStringLiteral("losetup"), {QStringLiteral("--detach"), m_device});
    QFile::remove(m_image);
}

bool FrozenDisk::freeze()
{
    if (!m_mounted || m_frozen)
        return m_frozen;
    if (!freezeCall(m_folder, FIFREEZE)) {
        m_error = QStringLiteral("cannot freeze %1: %2").arg(m_folder, systemError());
        return false;
    }
    m_frozen = true;
    return true;
}

bool FrozenDisk::thaw()
{
    if (!m_frozen)
        return true;
    if (!freezeCall(m_folder, FITHAW)) {
        m_error = QStringLiteral("cannot thaw %1: %2").arg(m_folder, systemError());
        return false;
    }
    m_frozen = false;
    return true;
}

void FrozenDisk::unmount()
{
    const QByteArray folder = QFile::encodeName(m_folder);
    // A writer that waited on the frozen disk lets go of its file a moment
    // after the thaw.
    QElapsedTimer waited;
    waited.start();
    while (::umount2(folder.constData(), 0) != 0) {
        if (errno != EBUSY || waited.elapsed() > kUnmountWaitMs) {
            // Gone from the tree now, released with the last file; the loop
            // device's detach then waits for that too (autoclear).
            ::umount2(folder.constData(), MNT_DETACH);
            break;
        }
        QThread::msleep(50);
    }
    m_mounted = false;
}

bool FrozenDisk::writerWaits()
{
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString &tid : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile stat(tasks.filePath(tid + QStringLiteral("/stat")));
        if (!stat.open(QIODevice::ReadOnly))
            continue; // ended meanwhile
        // "tid (name) S ...": the name may hold spaces and parentheses.
        const QByteArray line = stat.readAll();
        const int close = line.lastIndexOf(')');
        if (close > 0 && line.size() > close + 2 && line.at(close + 2) == 'D')
            return true;
    }
    return false;
}

bool FrozenDisk::run(const QString &program, const QStringList &arguments, QString *output)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        // mkfs.ext4 comes with e2fsprogs, losetup with util-linux.
        m_error = QStringLiteral("a frozen disk cannot be made: %1 %2 failed: %3 %4")
                      .arg(program, arguments.join(QLatin1Char(' ')),
                           QString::fromLocal8Bit(process.readAllStandardError()).trimmed(), process.errorString());
        return false;
    }
    if (output)
        *output = QString::fromLocal8Bit(process.readAllStandardOutput());
    return true;
}

} // namespace testsupport

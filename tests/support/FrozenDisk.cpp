#include "FrozenDisk.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ctime>

#include <fcntl.h>
#include <linux/fs.h>
#include <linux/loop.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testsupport {

namespace {

// How long the end waits for the disk's last files to be let go of after it
// thawed, before it unmounts lazily.
constexpr int kUnmountWaitMs = 20000;
// How often the watcher looks whether the test's process is still there.
constexpr long kParentLookNs = 100 * 1000 * 1000;

// A test that dies while a thread of it waits in a frozen disk must end at
// once, for its disk's watcher to thaw the disk: Qt Test's crash handler
// would attach a debugger, and the kernel would start a core dump, and both
// wait for that thread for ever. Set before main(), in every executable
// that has a frozen disk.
struct CrashesEndAtOnce
{
    CrashesEndAtOnce()
    {
        qputenv("QTEST_DISABLE_STACK_DUMP", "1");
        // Only root makes frozen disks; others keep their core dumps.
        if (::geteuid() == 0)
            ::prctl(PR_SET_DUMPABLE, 0);
    }
};

const CrashesEndAtOnce g_crashesEndAtOnce;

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

// The watcher runs in a child of a threaded process, so everything from the
// fork on is a bare system call on what was prepared before it: no lock,
// allocation or sanitizer hook that another thread may have held at the fork.
#define WATCHER_CODE __attribute__((no_sanitize("address", "undefined", "thread")))

struct WatchPlan
{
    const char *folder;
    const char *device;
    const char *image;
    const char *parentStat; // "/proc/<pid>/stat" of the test's process
    unsigned long long parentStart;
    const char *deathNote;
    size_t deathNoteSize;
    int order;
    int done;
};

WATCHER_CODE long sys(long number, long a = 0, long b = 0, long c = 0, long d = 0, long e = 0)
{
    return ::syscall(number, a, b, c, d, e);
}

// A process's state letter and start time from its /proc/<pid>/stat; false
// when it is gone.
WATCHER_CODE bool readProcessStat(const char *path, char *state, unsigned long long *start)
{
    const long fd = sys(SYS_openat, AT_FDCWD, long(path), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    char line[1024];
    const long size = sys(SYS_read, fd, long(line), long(sizeof line - 1));
    sys(SYS_close, fd);
    if (size <= 0)
        return false;
    // "pid (name) S ...": the name may hold spaces and parentheses; the
    // start time is the 22nd field, the state the 3rd.
    long close = size - 1;
    while (close > 0 && line[close] != ')')
        --close;
    if (close + 2 >= size)
        return false;
    *state = line[close + 2];
    long at = close + 2;
    for (int field = 3; field < 22 && at < size; ++at) {
        if (line[at] == ' ')
            ++field;
    }
    *start = 0;
    for (; at < size && line[at] >= '0' && line[at] <= '9'; ++at)
        *start = *start * 10 + static_cast<unsigned long long>(line[at] - '0');
    return true;
}

WATCHER_CODE bool parentGone(const WatchPlan &plan)
{
    char state = 0;
    unsigned long long start = 0;
    // A killed process whose thread still waits in the kernel shows as a
    // zombie long before its files close.
    return !readProcessStat(plan.parentStat, &state, &start) || state == 'Z' || state == 'X'
        || start != plan.parentStart;
}

WATCHER_CODE long long monotonicMs()
{
    struct timespec now = {};
    sys(SYS_clock_gettime, CLOCK_MONOTONIC, long(&now));
    return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

WATCHER_CODE void closeAllBut(int a, int b, int c)
{
    int keep[3] = {a, b, c};
    for (int i = 0; i < 3; ++i)
        for (int j = i + 1; j < 3; ++j)
            if (keep[j] < keep[i]) {
                const int t = keep[i];
                keep[i] = keep[j];
                keep[j] = t;
            }
    unsigned first = 0;
    for (int fd : keep) {
        if (unsigned(fd) > first)
            sys(SYS_close_range, first, fd - 1, 0);
        first = unsigned(fd) + 1;
    }
    sys(SYS_close_range, first, ~0U, 0);
}

// Waits until the disk's owner closes its end of the pipe or its process is
// gone, then thaws, unmounts and detaches the disk and removes its image.
[[noreturn]] WATCHER_CODE void watch(const WatchPlan &plan)
{
    // Signals meant for the test (a terminal's Ctrl-C, a stray one) leave
    // the watcher alone; it left the test's session too.
    const uint64_t all = ~uint64_t(0);
    sys(SYS_rt_sigprocmask, SIG_SETMASK, long(&all), 0, sizeof all);
    closeAllBut(STDERR_FILENO, plan.order, plan.done);

    bool died = false;
    for (;;) {
        struct pollfd order = {plan.order, POLLIN, 0};
        struct timespec look = {0, kParentLookNs};
        if (sys(SYS_ppoll, long(&order), 1, long(&look), 0, 0) > 0) {
            char byte;
            if (sys(SYS_read, plan.order, long(&byte), 1) <= 0)
                break;
        } else if (parentGone(plan)) {
            died = true;
            break;
        }
    }

    // Thawed before anything else, or the unmount itself would wait.
    const long folder = sys(SYS_openat, AT_FDCWD, long(plan.folder), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        sys(SYS_ioctl, folder, FITHAW, 0);
        sys(SYS_close, folder);
    }
    // A writer that waited on the frozen disk lets go of its file a moment
    // after the thaw.
    const long long giveUpAt = monotonicMs() + kUnmountWaitMs;
    while (sys(SYS_umount2, long(plan.folder), 0) != 0) {
        if (errno != EBUSY)
            break; // never mounted
        if (monotonicMs() > giveUpAt) {
            // Gone from the tree now, released with the last file; the loop
            // device's detach then waits for that too (autoclear).
            sys(SYS_umount2, long(plan.folder), MNT_DETACH);
            break;
        }
        struct timespec pause = {0, 50 * 1000 * 1000};
        sys(SYS_nanosleep, long(&pause), 0);
    }
    const long device = sys(SYS_openat, AT_FDCWD, long(plan.device), O_RDONLY | O_CLOEXEC);
    if (device >= 0) {
        sys(SYS_ioctl, device, LOOP_CLR_FD, 0);
        sys(SYS_close, device);
    }
    sys(SYS_unlinkat, AT_FDCWD, long(plan.image), 0);
    if (died)
        sys(SYS_write, STDERR_FILENO, long(plan.deathNote), long(plan.deathNoteSize));
    sys(SYS_exit_group, 0);
    __builtin_unreachable();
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
            image.remove();
            return;
        }
    }
    QString device;
    if (!run(QStringLiteral("mkfs.ext4"), {QStringLiteral("-q"), QStringLiteral("-F"), m_image})
        || !run(QStringLiteral("losetup"), {QStringLiteral("--find"), QStringLiteral("--show"), m_image}, &device)) {
        QFile::remove(m_image);
        return;
    }
    m_device = device.trimmed();
    // From here on the watcher ends the disk, whatever becomes of this process.
    if (!startWatcher()) {
        run(QStringLiteral("losetup"), {QStringLiteral("--detach"), m_device});
        QFile::remove(m_image);
        return;
    }
    if (::mount(QFile::encodeName(m_device).constData(), QFile::encodeName(folder).constData(), "ext4",
                MS_NOSUID | MS_NODEV | MS_NOEXEC, nullptr)
        != 0) {
        m_error = QStringLiteral("cannot mount %1 on %2: %3").arg(m_device, folder, systemError());
        endWatcher();
        return;
    }
    m_mounted = true;
}

FrozenDisk::~FrozenDisk()
{
    endWatcher();
}

bool FrozenDisk::startWatcher()
{
    const QByteArray folder = QFile::encodeName(m_folder);
    const QByteArray device = QFile::encodeName(m_device);
    const QByteArray image = QFile::encodeName(m_image);
    const QByteArray parentStat = "/proc/" + QByteArray::number(qint64(::getpid())) + "/stat";
    const QByteArray deathNote = "FrozenDisk: the test's process is gone; " + folder + " thawed and removed\n";
    WatchPlan plan = {folder.constData(), device.constData(), image.constData(), parentStat.constData(), 0,
                      deathNote.constData(), size_t(deathNote.size()), -1, -1};
    char state = 0;
    int order[2];
    int done[2];
    if (!readProcessStat(plan.parentStat, &state, &plan.parentStart) || ::pipe2(order, O_CLOEXEC) != 0) {
        m_error = QStringLiteral("cannot start the frozen disk's watcher: %1").arg(systemError());
        return false;
    }
    if (::pipe2(done, O_CLOEXEC) != 0) {
        m_error = QStringLiteral("cannot start the frozen disk's watcher: %1").arg(systemError());
        ::close(order[0]);
        ::close(order[1]);
        return false;
    }
    plan.order = order[0];
    plan.done = done[1];
    // Twice forked, in a session of its own: no longer the test's child, so
    // that nothing that ends the test's process tree (CTest's timeout, a
    // signal to its process group) ends the watcher with it.
    const long between = sys(SYS_fork);
    if (between == 0) {
        sys(SYS_setsid);
        const long watcher = sys(SYS_fork);
        if (watcher == 0)
            watch(plan);
        sys(SYS_exit_group, watcher < 0 ? 1 : 0);
    }
    ::close(order[0]);
    ::close(done[1]);
    int status = 0;
    while (between > 0 && ::waitpid(pid_t(between), &status, 0) < 0 && errno == EINTR) {
    }
    m_watcherOrder = order[1];
    m_watcherDone = done[0];
    if (between < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        m_error = QStringLiteral("cannot start the frozen disk's watcher: %1").arg(systemError());
        endWatcher();
        return false;
    }
    return true;
}

void FrozenDisk::endWatcher()
{
    if (m_watcherOrder < 0)
        return;
    ::close(m_watcherOrder);
    m_watcherOrder = -1;
    // The watcher's end closes when it has finished with the disk.
    char byte;
    ssize_t got;
    do {
        got = ::read(m_watcherDone, &byte, 1);
    } while (got < 0 && errno == EINTR);
    ::close(m_watcherDone);
    m_watcherDone = -1;
    m_mounted = false;
    m_frozen = false;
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

bool FrozenDisk::writerWaits(qint64 pid)
{
    return !waitingThreads(pid).isEmpty();
}

QString FrozenDisk::waitingThreads(qint64 pid)
{
    const QDir tasks(pid == 0 ? QStringLiteral("/proc/self/task") : QStringLiteral("/proc/%1/task").arg(pid));
    QStringList waiting;
    for (const QString &tid : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile stat(tasks.filePath(tid + QStringLiteral("/stat")));
        if (!stat.open(QIODevice::ReadOnly))
            continue; // ended meanwhile
        // "tid (name) S ...": the name may hold spaces and parentheses.
        const QByteArray line = stat.readAll();
        const int open = line.indexOf('(');
        const int close = line.lastIndexOf(')');
        if (open < 0 || close <= open || line.size() <= close + 2 || line.at(close + 2) != 'D')
            continue;
        QFile where(tasks.filePath(tid + QStringLiteral("/wchan")));
        const QByteArray wchan = where.open(QIODevice::ReadOnly) ? where.readAll() : QByteArray("?");
        waiting << QStringLiteral("%1 (%2)").arg(QString::fromLocal8Bit(line.mid(open + 1, close - open - 1)),
                                               QString::fromLocal8Bit(wchan));
    }
    return waiting.join(QStringLiteral(", "));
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

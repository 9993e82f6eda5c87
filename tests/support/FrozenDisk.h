#pragma once

// A disk that stops answering inside the kernel, as a USB or network disk
// does: an ext4 image on a loop device, mounted on a folder of the test's
// own, which the test freezes (what `fsfreeze -f` does). While frozen, a
// write or a file's creation there waits in the kernel, where no signal or
// deadline reaches it, until the disk thaws.
//
// Needs root and a free loop device; a test skips when isMounted() is false
// and says why with error(). Its end thaws the disk first, then unmounts it
// (waiting a while for writers to let go of their files) and detaches the
// loop device, always: a watcher process of its own does that, when the
// disk goes or when the test's process dies, however it dies (a test killed
// while a thread of it waits on the frozen disk would otherwise leave the
// disk frozen and mounted). An executable that uses a frozen disk dumps no
// stack when it crashes: the debugger's attach would wait forever on the
// thread stuck in the kernel.
//
//   FrozenDisk disk(env.root() + "/frozen");
//   if (!disk.isMounted()) QSKIP(qPrintable(disk.error()));
//   QVERIFY(disk.freeze());
//   ... a write into disk.folder() now waits ...
//   QVERIFY(QTest::qWaitFor([&] { return FrozenDisk::writerWaits(); }, 15000));

#include <QString>

namespace testsupport {

class FrozenDisk
{
public:
    // `folder` is made when missing; the image lies beside it ("<folder>.img").
    explicit FrozenDisk(const QString &folder, int sizeMiB = 32);
    ~FrozenDisk();
    FrozenDisk(const FrozenDisk &) = delete;
    FrozenDisk &operator=(const FrozenDisk &) = delete;

    bool isMounted() const { return m_mounted; }
    QString error() const { return m_error; }
    QString folder() const { return m_folder; }

    bool freeze();
    bool thaw();
    bool isFrozen() const { return m_frozen; }

    // Whether a thread of process `pid` (this process when 0) waits inside
    // the kernel (state D), as a writer into a frozen disk does.
    static bool writerWaits(qint64 pid = 0);
    // The threads of process `pid` (this process when 0) that wait inside the
    // kernel, each as "name (where it waits)": for a failure's message.
    static QString waitingThreads(qint64 pid = 0);

private:
    bool run(const QString &program, const QStringList &arguments, QString *output = nullptr);
    bool startWatcher();
    void endWatcher();

    QString m_folder;
    QString m_image;
    QString m_device;
    bool m_mounted = false;
    bool m_frozen = false;
    QString m_error;
    // The watcher ends the disk once this end of its pipe closes, and
    // closes the other pipe when it is done.
    int m_watcherOrder = -1;
    int m_watcherDone = -1;
};

} // namespace testsupport

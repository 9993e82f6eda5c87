#pragma once

#include <QString>

namespace testsupport {

// A tmpfs of a few hundred KiB mounted on a folder of the test's own, so
// that writes into it really fail with ENOSPC once it is full. Mounting
// needs root (CAP_SYS_ADMIN); a test skips when isMounted() is false and
// says why with error(). Unmounted (lazily) when it goes.
class SmallDisk
{
public:
    // `folder` is made when missing; `size` as tmpfs takes it ("256k").
    SmallDisk(const QString &folder, const char *size);
    ~SmallDisk();

    SmallDisk(const SmallDisk &) = delete;
    SmallDisk &operator=(const SmallDisk &) = delete;

    bool isMounted() const { return m_mounted; }
    QString error() const { return m_error; }
    QString folder() const { return m_folder; }

    // Takes every free byte with a file of its own; true once a write met
    // ENOSPC.
    bool fill();

private:
    QString m_folder;
    bool m_mounted = false;
    QString m_error;
};

} // namespace testsupport

/*
 * Owns one System V shared-memory segment that is mapped here and attached to the X server.
 * create() first releases any previous segment. It then makes a private 0600 segment, maps it, and
 * sends an attach under a new id. release() detaches on the server, removes the id and unmaps.
 * forgetId() marks the segment for removal once the server holds it.
 */
#include "x11/ShmSegment.h"

#include <QtGlobal>

#include <cerrno>
#include <cstring>
#include <sys/ipc.h>
#include <sys/shm.h>

namespace castcore::x11 {

ShmSegment::~ShmSegment()
{
    release();
}

bool ShmSegment::create(xcb_connection_t *c, size_t bytes)
{
    release();
    const int id = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    if (id < 0) {
        qWarning("engine: no shared memory segment of %zu bytes: %s", bytes, std::strerror(errno));
        return false;
    }
    void *data = shmat(id, nullptr, 0);
    if (data == reinterpret_cast<void *>(-1)) {
        qWarning("engine: shared memory segment not mapped: %s", std::strerror(errno));
        // The segment that could not be mapped is removed at once, so it does not outlive the
        // failure.
        shmctl(id, IPC_RMID, nullptr);
        return false;
    }
    m_connection = c;
    m_data = static_cast<uint8_t *>(data);
    m_size = bytes;
    m_shmId = id;
    m_seg = xcb_generate_id(c);
    // Read-only is 0, so the server may write into the segment, as shared get-image needs.
    xcb_shm_attach(c, m_seg, uint32_t(id), 0);
    return true;
}

void ShmSegment::forgetId()
{
    if (m_shmId >= 0)
        shmctl(m_shmId, IPC_RMID, nullptr);
    m_shmId = -1;
}

void ShmSegment::release()
{
    // Without a mapping there is nothing to release, so calling this twice does no harm.
    if (!m_data)
        return;
    xcb_shm_detach(m_connection, m_seg);
    // The flush sends the detach now instead of leaving it queued behind later requests.
    xcb_flush(m_connection);
    forgetId();
    shmdt(m_data);
    m_data = nullptr;
    m_size = 0;
    m_seg = 0;
    m_connection = nullptr;
}

} // namespace castcore::x11

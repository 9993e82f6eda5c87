/*
 * Owns one xcb connection to the screen that DISPLAY names, and disconnects it on destruction. It
 * answers capability questions: whether MIT-SHM is present (cached), whether a depth uses 32-bit
 * LSB-first pixels, and the largest request in bytes. awaitReply waits for one request's reply
 * until a deadline and never past it, so callers can leave a request outstanding and collect it
 * later.
 */
#include "x11/XcbConnection.h"

#include <QtGlobal>

#include <xcb/shm.h>
#include <xcb/xcbext.h>

#include <chrono>
#include <cstdlib>
#include <poll.h>

namespace castcore::x11 {

XcbConnection::XcbConnection(xcb_connection_t *connection, const xcb_screen_t *screen)
    : m_connection(connection)
    , m_screen(screen)
{
}

XcbConnection::~XcbConnection()
{
    xcb_disconnect(m_connection);
}

std::unique_ptr<XcbConnection> XcbConnection::open()
{
    const char *display = std::getenv("DISPLAY");
    // An unset or empty DISPLAY gives null without trying to connect.
    if (!display || !*display)
        return nullptr;
    int screenNumber = 0;
    xcb_connection_t *c = xcb_connect(display, &screenNumber);
    // xcb_connect returns a connection object even when it fails, and that object must still be
    // disconnected.
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        return nullptr;
    }
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
    // screenNumber comes from the display string; for example, ":0.1" walks to screen 1, and too
    // few screens gives null.
    for (int i = 0; i < screenNumber && it.rem; ++i)
        xcb_screen_next(&it);
    if (!it.rem) {
        xcb_disconnect(c);
        return nullptr;
    }
    // Asked now so that the answer is there when a strip size is needed.
    xcb_prefetch_maximum_request_length(c);
    return std::unique_ptr<XcbConnection>(new XcbConnection(c, it.data));
}

bool XcbConnection::broken() const
{
    return xcb_connection_has_error(m_connection) != 0;
}

bool XcbConnection::hasShm(const char *whom)
{
    // -1 means not asked yet; the cached 1 or 0 keeps the warning to one per connection.
    if (m_shm < 0) {
        const xcb_query_extension_reply_t *ext = xcb_get_extension_data(m_connection, &xcb_shm_id);
        m_shm = ext && ext->present ? 1 : 0;
        if (!m_shm)
            qWarning("engine: the X server offers no MIT-SHM; %s falls back to plain image transfers", whom);
    }
    return m_shm == 1;
}

bool XcbConnection::handlesDepth(int depth) const
{
    const xcb_setup_t *setup = xcb_get_setup(m_connection);
    // An MSB-first server is refused whatever the depth.
    if (setup->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST)
        return false;
    for (auto it = xcb_setup_pixmap_formats_iterator(setup); it.rem; xcb_format_next(&it)) {
        // The first format listed with this depth decides; for example, depth 24 with 32 bits per
        // pixel and 32-bit pad passes.
        if (it.data->depth == depth)
            return it.data->bits_per_pixel == 32 && it.data->scanline_pad == 32;
    }
    return false;
}

size_t XcbConnection::maxRequestBytes() const
{
    // The length is counted in 4-byte units; for example, 65535 gives 262,140 bytes.
    return size_t(xcb_get_maximum_request_length(m_connection)) * 4;
}

ReplyState awaitReply(xcb_connection_t *c, unsigned int sequence, int timeoutMs, void **reply,
                      xcb_generic_error_t **error)
{
    using Clock = std::chrono::steady_clock;
    // A timeout of 0 puts the deadline at now, so there is one non-blocking check and then
    // Pending.
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    *reply = nullptr;
    if (error)
        *error = nullptr;
    xcb_flush(c);
    for (;;) {
        xcb_generic_error_t *e = nullptr;
        // Reads what the socket holds without blocking.
        if (xcb_poll_for_reply(c, sequence, reply, &e)) {
            // A true result with a null reply means the request failed; its error is handed out,
            // or freed when the caller passed no error pointer.
            if (*reply)
                return ReplyState::Ready;
            if (error)
                *error = e;
            else
                free(e);
            return ReplyState::Failed;
        }
        // A broken connection never answers; the result is Failed with no error, which lets
        // callers tell a lost connection apart.
        if (xcb_connection_has_error(c))
            return ReplyState::Failed;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            return ReplyState::Pending;
        // Sleeps until the socket is readable or the time left runs out, then loops to check
        // again.
        pollfd fd = {xcb_get_file_descriptor(c), POLLIN, 0};
        ::poll(&fd, 1, int(left));
    }
}

} // namespace castcore::x11

/*
 * Pulls one frame per composed frame from the item's capture object and turns it into a
 * premultiplied picture for drawing. update only records the capture pointer and item id; tick
 * does the work. Formats larger than a canvas side or not exactly 4 bytes a pixel are refused, and
 * only the first refusal in this source's life is logged.
 */
#include "sources/CustomCaptureSource.h"

#include <QtGlobal>

#include <cstring>

namespace castcore {

namespace {

std::unique_ptr<MediaSource> makeCustomCapture(mvplatform::CallbackThread &)
{
    return std::make_unique<CustomCaptureSource>();
}

int restoreCustomCapture(SceneItem &, const RestoreContext &)
{
    return kNotRestorable; // the capture object was the run's that added it
}

} // namespace

const SourceKind kCustomCaptureKind = {KindCustomCapture, makeCustomCapture, restoreCustomCapture, nullptr, false};

void CustomCaptureSource::update(const SceneItem &item)
{
    m_capture = item.capture;
    m_itemId = item.id;
}

bool CustomCaptureSource::tick(MediaClock::time_point)
{
    if (!m_capture)
        return false;
    CaptureFormat format;
    if (!m_capture->GetFormat(&format) || format.width == 0 || format.height == 0)
        return false;
    const bool tooLarge = format.width > uint32_t(kMaxCanvasSide) || format.height > uint32_t(kMaxCanvasSide);
    // The size is checked in 64 bits; e.g. 1920x1080 must come with exactly 1920*1080*4 = 8294400
    // bytes, and any other count is refused.
    if (tooLarge || uint64_t(format.byteCount) != uint64_t(format.width) * format.height * 4) {
        // The flag is never cleared, so after one logged refusal every later refusal returns
        // silently, whatever its reason.
        if (m_refusedLogged)
            return false;
        if (tooLarge)
            qWarning("engine: custom capture %d: %ux%u is more than %d a side; not shown", m_itemId, format.width,
                     format.height, kMaxCanvasSide);
        else
            qWarning("engine: custom capture %d: %ux%u with %u bytes is no 32-bit picture; not shown", m_itemId,
                     format.width, format.height, format.byteCount);
        m_refusedLogged = true;
        return false;
    }
    const QSize size(int(format.width), int(format.height));
    // Two buffers take turns, so the one before stays for the comparison.
    std::swap(m_raw, m_previous);
    // A buffer of another size, or one whose pixels another QImage shares, is replaced so GetFrame
    // writes only into pixels this source owns.
    if (m_raw.size() != size || !m_raw.isDetached())
        m_raw = QImage(size, QImage::Format_ARGB32);
    // A failed read reports no change and leaves m_picture as it was.
    if (!m_capture->GetFrame(m_raw.bits(), format.byteCount))
        return false;
    // Bytes equal to the previous frame report no change, except while no picture exists yet, so
    // the first good frame is always converted.
    if (m_previous.size() == size && std::memcmp(m_previous.constBits(), m_raw.constBits(), format.byteCount) == 0
        && !m_picture.isNull())
        return false;
    m_picture = m_raw.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    return true;
}

} // namespace castcore

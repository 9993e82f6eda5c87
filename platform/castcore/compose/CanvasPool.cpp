#include "compose/CanvasPool.h"

#include <atomic>
#include <new>
#include <utility>

namespace castcore {

namespace {

constexpr std::align_val_t kAlignment{64}; // whole cache lines, for the vector loops that fill it

std::atomic<uint64_t> g_drawings{0};

} // namespace

struct CanvasBuffer
{
    std::atomic<int> holds{1};
    QSize size;
    int bytesPerLine = 0;
    uchar *bits = nullptr;

    // Null when there is no memory for it.
    static CanvasBuffer *make(const QSize &size)
    {
        if (size.isEmpty())
            return nullptr;
        const size_t bytes = size_t(size.width()) * 4 * size_t(size.height());
        auto *bits = static_cast<uchar *>(::operator new(bytes, kAlignment, std::nothrow));
        if (!bits)
            return nullptr;
        auto *b = new (std::nothrow) CanvasBuffer;
        if (!b) {
            ::operator delete(bits, kAlignment);
            return nullptr;
        }
        b->size = size;
        b->bytesPerLine = size.width() * 4;
        b->bits = bits;
        return b;
    }

    // A new hold, taken from one that exists: no ordering needed.
    void hold() { holds.fetch_add(1, std::memory_order_relaxed); }
    // Release: what this holder did with the buffer comes before what the
    // pool does once it sees the count drop; acquire for the one that frees it.
    void letGo()
    {
        if (holds.fetch_sub(1, std::memory_order_acq_rel) == 1) {
            ::operator delete(bits, kAlignment);
            delete this;
        }
    }

    static void letGoOf(void *buffer) { static_cast<CanvasBuffer *>(buffer)->letGo(); }

    // A picture holding the buffer until its last copy goes; null (and no
    // hold) when QImage refuses it.
    QImage picture(bool writable)
    {
        hold();
        QImage image = writable ? QImage(bits, size.width(), size.height(), bytesPerLine,
                                         QImage::Format_ARGB32_Premultiplied, &CanvasBuffer::letGoOf, this)
                                : QImage(static_cast<const uchar *>(bits), size.width(), size.height(), bytesPerLine,
                                         QImage::Format_ARGB32_Premultiplied, &CanvasBuffer::letGoOf, this);
        if (image.isNull())
            letGo();
        return image;
    }
};

HeldCanvas::HeldCanvas(const HeldCanvas &other) : m_buffer(other.m_buffer), m_drawing(other.m_drawing)
{
    if (m_buffer)
        m_buffer->hold();
}

HeldCanvas::HeldCanvas(HeldCanvas &&other) noexcept
    : m_buffer(std::exchange(other.m_buffer, nullptr))
    , m_drawing(other.m_drawing)
{
}

HeldCanvas &HeldCanvas::operator=(HeldCanvas other) noexcept
{
    std::swap(m_buffer, other.m_buffer);
    std::swap(m_drawing, other.m_drawing);
    return *this;
}

HeldCanvas::~HeldCanvas()
{
    if (m_buffer)
        m_buffer->letGo();
}

QSize HeldCanvas::size() const
{
    return m_buffer ? m_buffer->size : QSize();
}

QImage HeldCanvas::picture() const
{
    return m_buffer ? m_buffer->picture(false) : QImage();
}

bool HeldCanvas::sharedNow() const
{
    // Acquire: pairs with the release of the last holder's letting go.
    return m_buffer && m_buffer->holds.load(std::memory_order_acquire) != 1;
}

QImage &CanvasPool::draw(const QSize &size)
{
    m_image = QImage(); // the pool's hold on the current canvas through its image
    int pick = -1;
    for (int i = 0; i < kCanvases && pick < 0; ++i) {
        if (i != m_current && !m_slots[i].isNull() && m_slots[i].size() == size && !m_slots[i].sharedNow())
            pick = i;
    }
    if (pick < 0) {
        // An empty slot first, so that a canvas someone holds is not let go of.
        pick = (m_current + 1) % kCanvases;
        for (int k = 0; k < kCanvases; ++k) {
            const int j = (m_current + 1 + k) % kCanvases;
            if (j != m_current && m_slots[j].isNull()) {
                pick = j;
                break;
            }
        }
        m_slots[pick] = HeldCanvas(CanvasBuffer::make(size), 0);
    }
    HeldCanvas &slot = m_slots[pick];
    if (slot.isNull()) {
        m_current = -1;
        return m_image;
    }
    m_current = pick;
    slot.m_drawing = g_drawings.fetch_add(1, std::memory_order_relaxed) + 1;
    m_image = slot.m_buffer->picture(true);
    return m_image;
}

HeldCanvas CanvasPool::hold() const
{
    return m_current >= 0 && !m_image.isNull() ? m_slots[m_current] : HeldCanvas();
}

void CanvasPool::releaseSpare()
{
    for (int i = 0; i < kCanvases; ++i) {
        if (i != m_current && !m_slots[i].isNull() && !m_slots[i].sharedNow())
            m_slots[i] = HeldCanvas();
    }
}

void CanvasPool::clear()
{
    m_image = QImage();
    for (HeldCanvas &slot : m_slots)
        slot = HeldCanvas();
    m_current = -1;
}

int CanvasPool::kept() const
{
    int n = 0;
    for (const HeldCanvas &slot : m_slots)
        n += slot.isNull() ? 0 : 1;
    return n;
}

} // namespace castcore

#pragma once

// The compositor's canvases: a few premultiplied ARGB32 buffers drawn on the
// video thread and handed out without a copy, as QImages over the buffer
// itself. A buffer is drawn on again only once nobody holds it.
//
// Who holds a buffer is counted here, not read off QImage's own count: that
// count is read without ordering (isDetached()), so the last reader's reads
// need not come before the next drawing. Here every hold is counted: the
// pool's own, a HeldCanvas, and each picture handed out (until its last copy
// goes, on whichever thread that is). Letting go is a decrement with release;
// the pool draws on a buffer again only after a load with acquire saw its
// count back at the pool's own hold. Every read of a holder thus happens
// before the next drawing into that buffer. The other way, a drawing comes
// before its hand-outs through the lock (or the queue) that passes them on.

#include <QImage>
#include <QSize>

#include <cstdint>

namespace castcore {

struct CanvasBuffer;

// A hold on one canvas as drawn once; copies are holds of their own.
class HeldCanvas
{
public:
    HeldCanvas() = default;
    HeldCanvas(const HeldCanvas &other);
    HeldCanvas(HeldCanvas &&other) noexcept;
    HeldCanvas &operator=(HeldCanvas other) noexcept;
    ~HeldCanvas();

    bool isNull() const { return m_buffer == nullptr; }
    QSize size() const;
    // Which drawing it holds: another for every drawing, in every pool.
    uint64_t drawing() const { return m_drawing; }
    // A read-only picture of its own over the buffer (writing to it copies
    // it first), which holds the buffer until its last copy goes.
    QImage picture() const;

private:
    friend class CanvasPool;
    HeldCanvas(CanvasBuffer *buffer, uint64_t drawing) : m_buffer(buffer), m_drawing(drawing) {}
    // Whether anyone but this hold has the buffer.
    bool sharedNow() const;

    CanvasBuffer *m_buffer = nullptr;
    uint64_t m_drawing = 0;
};

// Video thread only.
class CanvasPool
{
public:
    static constexpr int kCanvases = 3;

    CanvasPool() = default;
    // Buffers held elsewhere live on until let go.
    ~CanvasPool() = default;
    CanvasPool(const CanvasPool &) = delete;
    CanvasPool &operator=(const CanvasPool &) = delete;

    // Makes a canvas of `size` that nobody holds the current one, and
    // returns it to be drawn through (the image is the pool's: no copy is
    // made). A canvas someone holds is never drawn on: with every one held,
    // a new one is made and the pool lets go of one, which its holders keep.
    // Null when no memory is left for it.
    QImage &draw(const QSize &size);
    // The current canvas as drawn last; the same image (and cache key) while
    // it stands. For the video thread: other threads take hold().
    const QImage &current() const { return m_image; }
    HeldCanvas hold() const;
    // Lets go of the canvases nobody holds, but the current one.
    void releaseSpare();
    void clear();
    // Canvases kept now.
    int kept() const;

private:
    HeldCanvas m_slots[kCanvases];
    int m_current = -1;
    QImage m_image; // drawn through; holds the current canvas
};

} // namespace castcore

/*
 * Tells whether an overlay callback would paint anything different from the last time, without
 * drawing a pixel. The Recorder is a paint device whose RecordingEngine turns every state change
 * and draw call into tagged bytes in a Record. changed() runs the overlay on it, compares those
 * bytes with the ones kept from the previous call, and then keeps the new ones. forget() makes the
 * next changed() report a difference whatever is painted. Images, pixmaps and textures enter the
 * record by cache key, and fonts by their key, so the comparison sees their identity, not their
 * pixels.
 */
#include "preview/OverlayDigest.h"

#include <QBrush>
#include <QFont>
#include <QGradient>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QPixmap>
#include <QRegion>
#include <QTextItem>
#include <QTransform>

#include <cstring>
#include <type_traits>
#include <vector>

namespace castcore {

namespace {

// One flat record of commands; kept between runs so that it allocates only
// while it grows.
class Record
{
public:
    // Clearing keeps the vector's capacity, so a record as long as the last one is rebuilt without
    // allocating.
    void clear() { m_bytes.clear(); }
    // Byte-for-byte equality: two runs compare equal only if every command and value was put in
    // the same order.
    bool operator==(const Record &o) const { return m_bytes == o.m_bytes; }
    // Swaps only the byte vectors, so a RecordingEngine holding a reference to either Record keeps
    // writing into the same object.
    void swap(Record &o) { m_bytes.swap(o.m_bytes); }

    // Appends the raw object bytes of a plain value; its size is fixed by its type, so no length
    // goes with it.
    template <typename T>
    void put(const T &value)
    {
        static_assert(std::is_trivially_copyable<T>::value, "plain values only");
        const auto *p = reinterpret_cast<const unsigned char *>(&value);
        m_bytes.insert(m_bytes.end(), p, p + sizeof(T));
    }
    // The unit count goes first so that neighbouring strings cannot run together: "ab" then "c"
    // gives 2,a,b,1,c, while "a" then "bc" gives 1,a,2,b,c.
    void put(const QString &s)
    {
        put(int(s.size()));
        const auto *p = reinterpret_cast<const unsigned char *>(s.utf16());
        m_bytes.insert(m_bytes.end(), p, p + size_t(s.size()) * sizeof(ushort));
    }
    // Points and rectangles go as their qreal coordinates, so integer geometry converted to them
    // records the same as the equal floating geometry.
    void put(const QPointF &p)
    {
        put(p.x());
        put(p.y());
    }
    void put(const QRectF &r)
    {
        put(r.x());
        put(r.y());
        put(r.width());
        put(r.height());
    }
    // All nine matrix entries, row by row, so transforms that differ only in their projection
    // terms still record differently.
    void put(const QTransform &t)
    {
        const qreal m[9] = {t.m11(), t.m12(), t.m13(), t.m21(), t.m22(), t.m23(), t.m31(), t.m32(), t.m33()};
        for (qreal v : m)
            put(v);
    }
    // Fill rule, element count, then each element's type and coordinates; curve control points are
    // elements of their own, so the loop covers them.
    void put(const QPainterPath &path)
    {
        put(int(path.fillRule()));
        put(path.elementCount());
        for (int i = 0; i < path.elementCount(); ++i) {
            const QPainterPath::Element e = path.elementAt(i);
            put(int(e.type));
            put(e.x);
            put(e.y);
        }
    }
    // Style, colour and brush transform always; gradient data only when the brush has a gradient,
    // with the geometry of the linear, radial or conical kind. A texture brush adds the cache key
    // of its image, or of its pixmap when it holds no image.
    void put(const QBrush &b)
    {
        put(int(b.style()));
        put(b.color().rgba64());
        put(b.transform());
        if (const QGradient *g = b.gradient()) {
            put(int(g->type()));
            put(int(g->spread()));
            put(int(g->coordinateMode()));
            for (const QGradientStop &stop : g->stops()) {
                put(stop.first);
                put(stop.second.rgba64());
            }
            if (g->type() == QGradient::LinearGradient) {
                const auto *l = static_cast<const QLinearGradient *>(g);
                put(l->start());
                put(l->finalStop());
            } else if (g->type() == QGradient::RadialGradient) {
                const auto *r = static_cast<const QRadialGradient *>(g);
                put(r->center());
                put(r->centerRadius());
                put(r->focalPoint());
                put(r->focalRadius());
            } else if (g->type() == QGradient::ConicalGradient) {
                const auto *c = static_cast<const QConicalGradient *>(g);
                put(c->center());
                put(c->angle());
            }
        }
        if (b.style() == Qt::TexturePattern)
            put(b.textureImage().isNull() ? b.texture().cacheKey() : b.textureImage().cacheKey());
    }
    // The pen's width, styles, miter limit, cosmetic flag and dash values, then its brush, which
    // carries the pen's colour.
    void put(const QPen &p)
    {
        put(int(p.style()));
        put(p.widthF());
        put(int(p.capStyle()));
        put(int(p.joinStyle()));
        put(p.miterLimit());
        put(p.isCosmetic());
        put(p.dashOffset());
        for (qreal d : p.dashPattern())
            put(d);
        put(p.brush());
    }

private:
    std::vector<unsigned char> m_bytes;
};

// Command tags, so that two different command lists never give one record.
enum Tag : unsigned char {
    // State opens a state record; each other tag opens one kind of draw call, and the integer and
    // floating overloads of a call share their tag.
    State,
    Rects,
    Lines,
    Ellipse,
    Path,
    Points,
    Polygon,
    Pixmap,
    TiledPixmap,
    Image,
    Text,
};

// Paint engine that draws nothing and only appends to the Record it was given. It claims
// AllFeatures so that QPainter passes calls on to it rather than emulating features the engine
// would lack.
class RecordingEngine : public QPaintEngine
{
public:
    explicit RecordingEngine(Record &record)
        : QPaintEngine(QPaintEngine::AllFeatures)
        , m_record(record)
    {
    }

    // Nothing to open or close: recording needs no device resources.
    bool begin(QPaintDevice *) override { return true; }
    bool end() override { return true; }
    Type type() const override { return QPaintEngine::User; }

    // The dirty flags go first, then only the values they mark, in a fixed order. The flags both
    // tell apart state changes that set different values and say which values follow.
    void updateState(const QPaintEngineState &s) override
    {
        const QPaintEngine::DirtyFlags dirty = s.state();
        m_record.put(Tag(State));
        m_record.put(int(dirty));
        if (dirty & DirtyPen)
            m_record.put(s.pen());
        if (dirty & DirtyBrush)
            m_record.put(s.brush());
        if (dirty & DirtyBrushOrigin)
            m_record.put(s.brushOrigin());
        if (dirty & DirtyBackground)
            m_record.put(s.backgroundBrush());
        if (dirty & DirtyBackgroundMode)
            m_record.put(int(s.backgroundMode()));
        if (dirty & DirtyFont)
            m_record.put(s.font().key());
        if (dirty & DirtyTransform)
            m_record.put(s.transform());
        // Clip region and clip path share one entry: the operation, the region's rectangle count
        // and rectangles, then the path.
        if (dirty & (DirtyClipRegion | DirtyClipPath)) {
            m_record.put(int(s.clipOperation()));
            const QRegion region = s.clipRegion();
            m_record.put(region.rectCount());
            for (const QRect &r : region)
                m_record.put(QRectF(r));
            m_record.put(s.clipPath());
        }
        if (dirty & DirtyClipEnabled)
            m_record.put(s.isClipEnabled());
        if (dirty & DirtyHints)
            m_record.put(int(s.renderHints()));
        if (dirty & DirtyCompositionMode)
            m_record.put(int(s.compositionMode()));
        if (dirty & DirtyOpacity)
            m_record.put(s.opacity());
    }

    // Integer rectangles are converted so that the QRect and QRectF overloads with the same
    // geometry record alike; the line, ellipse, point and polygon overloads below do the same.
    void drawRects(const QRect *rects, int count) override
    {
        m_record.put(Tag(Rects));
        for (int i = 0; i < count; ++i)
            m_record.put(QRectF(rects[i]));
    }
    void drawRects(const QRectF *rects, int count) override
    {
        m_record.put(Tag(Rects));
        for (int i = 0; i < count; ++i)
            m_record.put(rects[i]);
    }
    void drawLines(const QLine *lines, int count) override
    {
        m_record.put(Tag(Lines));
        for (int i = 0; i < count; ++i) {
            m_record.put(QPointF(lines[i].p1()));
            m_record.put(QPointF(lines[i].p2()));
        }
    }
    void drawLines(const QLineF *lines, int count) override
    {
        m_record.put(Tag(Lines));
        for (int i = 0; i < count; ++i) {
            m_record.put(lines[i].p1());
            m_record.put(lines[i].p2());
        }
    }
    void drawEllipse(const QRectF &r) override
    {
        m_record.put(Tag(Ellipse));
        m_record.put(r);
    }
    void drawEllipse(const QRect &r) override { drawEllipse(QRectF(r)); }
    void drawPath(const QPainterPath &path) override
    {
        m_record.put(Tag(Path));
        m_record.put(path);
    }
    void drawPoints(const QPointF *points, int count) override
    {
        m_record.put(Tag(Points));
        for (int i = 0; i < count; ++i)
            m_record.put(points[i]);
    }
    void drawPoints(const QPoint *points, int count) override
    {
        m_record.put(Tag(Points));
        for (int i = 0; i < count; ++i)
            m_record.put(QPointF(points[i]));
    }
    // The draw mode comes before the points, so an odd-even fill and a winding fill of one polygon
    // differ.
    void drawPolygon(const QPointF *points, int count, PolygonDrawMode mode) override
    {
        m_record.put(Tag(Polygon));
        m_record.put(int(mode));
        for (int i = 0; i < count; ++i)
            m_record.put(points[i]);
    }
    void drawPolygon(const QPoint *points, int count, PolygonDrawMode mode) override
    {
        m_record.put(Tag(Polygon));
        m_record.put(int(mode));
        for (int i = 0; i < count; ++i)
            m_record.put(QPointF(points[i]));
    }
    // Target rectangle, the pixmap's cache key and the source rectangle; the pixmap's pixels are
    // not recorded.
    void drawPixmap(const QRectF &r, const QPixmap &pm, const QRectF &sr) override
    {
        m_record.put(Tag(Pixmap));
        m_record.put(r);
        m_record.put(pm.cacheKey());
        m_record.put(sr);
    }
    void drawTiledPixmap(const QRectF &r, const QPixmap &pm, const QPointF &offset) override
    {
        m_record.put(Tag(TiledPixmap));
        m_record.put(r);
        m_record.put(pm.cacheKey());
        m_record.put(offset);
    }
    void drawImage(const QRectF &r, const QImage &image, const QRectF &sr, Qt::ImageConversionFlags flags) override
    {
        m_record.put(Tag(Image));
        m_record.put(r);
        m_record.put(image.cacheKey());
        m_record.put(sr);
        m_record.put(int(flags));
    }
    // Position, text, font key and render flags; the glyphs themselves are not recorded.
    void drawTextItem(const QPointF &p, const QTextItem &item) override
    {
        m_record.put(Tag(Text));
        m_record.put(p);
        m_record.put(item.text());
        m_record.put(item.font().key());
        m_record.put(int(item.renderFlags()));
    }

private:
    Record &m_record;
};

} // namespace

// Paint device of the overlay's size whose engine records instead of drawing; m_current holds this
// run's commands and m_kept the previous run's.
class OverlayDigest::Recorder : public QPaintDevice
{
public:
    // m_engine writes into m_current for the Recorder's whole life; swapping Records exchanges
    // their contents, not the objects, so the binding stays right.
    Recorder()
        : m_engine(m_current)
    {
    }

    // Puts the size first, so a resize with an unchanged overlay still counts as a change, then
    // paints the overlay into the recording. A null overlay or an empty size records the size
    // alone. The first call, and the first after forget(), always reports a change.
    bool changed(const QSize &size, const std::function<void(QPainter *)> &overlay)
    {
        m_size = size;
        m_current.clear();
        m_current.put(size.width());
        m_current.put(size.height());
        if (overlay && !size.isEmpty()) {
            // The painter is destroyed before the comparison below, so the recording is complete
            // when it is compared.
            QPainter painter(this);
            overlay(&painter);
        }
        const bool differs = !m_valid || !(m_current == m_kept);
        // The new record becomes the kept one; the old bytes land in m_current and are cleared on
        // the next call, which reuses their capacity.
        m_kept.swap(m_current);
        m_valid = true;
        return differs;
    }

    void forget() { m_valid = false; }

    // QPaintDevice declares this const, while the engine is written to during recording, hence the
    // cast.
    QPaintEngine *paintEngine() const override { return const_cast<RecordingEngine *>(&m_engine); }

protected:
    // Millimetres come from pixels at 96 dpi: 960 pixels give 960*254/960 = 254 mm.
    int metric(PaintDeviceMetric metric) const override
    {
        // As a QImage of that size has it (96 dots per inch), so that fonts
        // come out as on the preview.
        constexpr int kDpi = 96;
        switch (metric) {
        case PdmWidth:
            return m_size.width();
        case PdmHeight:
            return m_size.height();
        case PdmWidthMM:
            return m_size.width() * 254 / (10 * kDpi);
        case PdmHeightMM:
            return m_size.height() * 254 / (10 * kDpi);
        case PdmNumColors:
            return 0;
        case PdmDepth:
            return 32;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return kDpi;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            // The scaled form of the ratio 1 given for PdmDevicePixelRatio above.
            return int(QPaintDevice::devicePixelRatioFScale());
        }
        return 0;
    }

private:
    Record m_current;
    Record m_kept;
    // False until the first changed() and after forget(): the next changed() reports a change
    // whatever it records.
    bool m_valid = false;
    // Size of the current run, read by metric().
    QSize m_size;
    RecordingEngine m_engine;
};

// One Recorder is kept for the digest's life, so its records reuse their storage from call to
// call.
OverlayDigest::OverlayDigest()
    : m_recorder(std::make_unique<Recorder>())
{
}

OverlayDigest::~OverlayDigest() = default;

// True when this overlay at this size records differently from the last call; the new record
// replaces the kept one either way.
bool OverlayDigest::changed(const QSize &size, const std::function<void(QPainter *)> &overlay)
{
    return m_recorder->changed(size, overlay);
}

// Makes the next changed() return true whatever it records; that call still stores its record for
// later comparisons.
void OverlayDigest::forget()
{
    m_recorder->forget();
}

} // namespace castcore

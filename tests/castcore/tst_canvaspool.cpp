// The canvas pool across threads: the pool draws on its own thread without
// pause while a reader takes canvases, holds them as the compositor's sinks
// do, reads them and lets them go outside every lock. A held canvas is never
// drawn on, whichever number of them is held and whatever size the pool
// draws at. Nothing but the pool's count orders the reader's reads before
// the pool's next drawing into that canvas: under ThreadSanitizer a count
// that does not carry that order (a relaxed letting go or look) is a race.

#include "compose/CanvasPool.h"

#include <QElapsedTimer>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

using castcore::CanvasPool;
using castcore::HeldCanvas;

namespace {

constexpr int kRounds = 40;
constexpr int kWaitMs = 15000;

// Each drawing's own colour, opaque.
QRgb colourOf(int64_t drawing)
{
    return 0xff000000u | QRgb(drawing & 0xffffff);
}

// Every pixel written here, not in Qt: ThreadSanitizer watches these writes.
void paint(QImage &canvas, int64_t drawing)
{
    const QRgb colour = colourOf(drawing);
    uchar *bits = canvas.bits();
    for (int y = 0; y < canvas.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(bits + size_t(y) * size_t(canvas.bytesPerLine()));
        std::fill(line, line + canvas.width(), colour);
    }
}

// Every pixel read here; true when all are `colour`.
bool paintedWith(const QImage &picture, QRgb colour)
{
    const uchar *bits = picture.constBits();
    bool same = true;
    for (int y = 0; y < picture.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(bits + size_t(y) * size_t(picture.bytesPerLine()));
        same = std::all_of(line, line + picture.width(), [colour](QRgb p) { return p == colour; }) && same;
    }
    return same;
}

// The pool on a thread of its own, drawing without pause; the canvas it
// drew last is offered under a lock.
class DrawingThread
{
public:
    explicit DrawingThread(QSize size) : m_size(size)
    {
        m_thread = std::thread([this] { run(); });
    }
    ~DrawingThread()
    {
        m_stop.store(true);
        m_thread.join();
    }

    void setSize(QSize size)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_size = size;
    }

    struct Offer
    {
        HeldCanvas canvas;
        int64_t drawing = 0;
    };
    Offer latest() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_latest;
    }

    // Acquire: pairs with the drawing thread's count, so that what it drew
    // before comes before the caller's reads; nothing goes the other way.
    int64_t drawn() const { return m_drawn.load(std::memory_order_acquire); }
    // False when the pool has not drawn that far within the deadline.
    bool waitDrawn(int64_t until) const
    {
        QElapsedTimer timer;
        timer.start();
        while (drawn() < until && timer.elapsed() < kWaitMs)
            std::this_thread::yield();
        return drawn() >= until;
    }

    int mostKept() const { return m_mostKept.load(); }
    bool failed() const { return m_failed.load(); }

private:
    void run()
    {
        CanvasPool pool;
        int64_t drawing = 0;
        while (!m_stop.load()) {
            QSize size;
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                size = m_size;
            }
            QImage &canvas = pool.draw(size);
            if (canvas.isNull() || canvas.size() != size) {
                m_failed.store(true);
                break;
            }
            paint(canvas, ++drawing);
            m_mostKept.store(std::max(m_mostKept.load(), pool.kept()));
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_latest = {pool.hold(), drawing};
            }
            m_drawn.store(drawing, std::memory_order_release);
            std::this_thread::yield();
        }
    }

    mutable std::mutex m_mutex;
    QSize m_size;
    Offer m_latest;
    std::atomic<int64_t> m_drawn{0};
    std::atomic<int> m_mostKept{0};
    std::atomic<bool> m_failed{false};
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// A canvas the reader holds: a picture of its own, as the sinks get them,
// and what it showed when taken.
struct Held
{
    QImage picture;
    int64_t drawing = 0;
};

} // namespace

class CanvasPoolTest : public QObject
{
    Q_OBJECT

private slots:
    void heldCanvasesStayAsDrawnWhileThePoolDraws_data();
    void heldCanvasesStayAsDrawnWhileThePoolDraws();
};

void CanvasPoolTest::heldCanvasesStayAsDrawnWhileThePoolDraws_data()
{
    QTest::addColumn<int>("holds");
    QTest::addColumn<QSize>("laterSize"); // from the middle round on
    QTest::newRow("one canvas held at a time") << 1 << QSize(64, 36);
    QTest::newRow("two held, the other drawn on") << 2 << QSize(64, 36);
    // The pool makes a new canvas and lets go of one its holders keep.
    QTest::newRow("all canvases held") << CanvasPool::kCanvases << QSize(64, 36);
    QTest::newRow("more held than the pool keeps") << CanvasPool::kCanvases + 1 << QSize(64, 36);
    // Canvases of the old size are held while the pool draws at the new one.
    QTest::newRow("size change while held") << 2 << QSize(48, 80);
    QTest::newRow("size change with all held") << CanvasPool::kCanvases << QSize(48, 80);
}

void CanvasPoolTest::heldCanvasesStayAsDrawnWhileThePoolDraws()
{
    QFETCH(int, holds);
    QFETCH(QSize, laterSize);
    const QSize firstSize(64, 36);
    DrawingThread pool(firstSize);
    int changedUnderHold = 0;
    QSize size = firstSize;
    for (int round = 0; round < kRounds; ++round) {
        std::vector<Held> held;
        int64_t after = pool.drawn();
        QElapsedTimer taking;
        taking.start();
        while (int(held.size()) < holds) {
            // A drawing after the last taken, at the size asked for now.
            QVERIFY2(pool.waitDrawn(after + 1) && taking.elapsed() < kWaitMs,
                     qPrintable(QStringLiteral("no canvas of %1 x %2").arg(size.width()).arg(size.height())));
            const DrawingThread::Offer offer = pool.latest();
            after = offer.drawing;
            if (offer.canvas.size() != size)
                continue;
            Held h{offer.canvas.picture(), offer.drawing};
            QVERIFY(!h.picture.isNull());
            QCOMPARE(h.picture.size(), size);
            if (!paintedWith(h.picture, colourOf(h.drawing)))
                ++changedUnderHold;
            held.push_back(std::move(h));
        }
        if (round == kRounds / 2) {
            // The held canvases keep their size while the pool draws at the new one.
            size = laterSize;
            pool.setSize(size);
        }
        // The pool draws on every canvas it may meanwhile; the held ones stay.
        QVERIFY2(pool.waitDrawn(after + 2 * CanvasPool::kCanvases), "the pool stopped drawing");
        for (const Held &h : held) {
            if (!paintedWith(h.picture, colourOf(h.drawing)))
                ++changedUnderHold;
        }
        const int64_t letGoAt = pool.drawn();
        held.clear(); // let go outside every lock
        // Drawn on again before the reader takes any lock of the pool's thread.
        QVERIFY2(pool.waitDrawn(letGoAt + 2 * CanvasPool::kCanvases), "the pool stopped drawing");
    }
    QVERIFY(!pool.failed());
    QCOMPARE(changedUnderHold, 0);
    // Holders keep the canvases the pool let go of; it keeps no more than its own.
    QVERIFY2(pool.mostKept() <= CanvasPool::kCanvases, qPrintable(QString::number(pool.mostKept())));
}

std::unique_ptr<QObject> makeCanvasPoolTest()
{
    return std::make_unique<CanvasPoolTest>();
}

#include "tst_canvaspool.moc"

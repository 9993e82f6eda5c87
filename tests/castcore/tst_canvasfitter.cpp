// The preview's fit of the canvas on processors without SSSE3, where libyuv
// would scale in plain C and the fitter takes its own SSE2 scaler instead:
// libyuv is told the processor has no more than SSE2, and every fitted pixel
// is checked against exact bilinear sampling with pixel centres matched.
#include "preview/CanvasFitter.h"

#include <QTest>

#include <libyuv/cpu_id.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>

namespace {

constexpr QRgb kUnwritten = 0x12345678;

// Noise, the hardest picture for a scaler: every pixel's neighbours differ.
QImage noiseCanvas(const QSize &size)
{
    QImage canvas(size, QImage::Format_ARGB32_Premultiplied);
    std::mt19937 random(7);
    for (int y = 0; y < size.height(); ++y) {
        auto *row = reinterpret_cast<QRgb *>(canvas.scanLine(y));
        for (int x = 0; x < size.width(); ++x)
            row[x] = 0xff000000u | (random() & 0xffffffu);
    }
    return canvas;
}

// Channel `shift` of the canvas sampled at scaled pixel (x, y) of a picture
// `scaled` in size.
double exactBilinear(const QImage &canvas, const QSize &scaled, int x, int y, int shift)
{
    const auto along = [](int i, int from, int to, int *index) {
        const double at = std::clamp((i + 0.5) * from / to - 0.5, 0.0, from - 1.0);
        *index = std::min(int(at), from - 2);
        return at - *index;
    };
    int sx, sy;
    const double fx = along(x, canvas.width(), scaled.width(), &sx);
    const double fy = along(y, canvas.height(), scaled.height(), &sy);
    const auto at = [&](int px, int py) { return double((canvas.pixel(px, py) >> shift) & 0xff); };
    return (at(sx, sy) * (1 - fx) + at(sx + 1, sy) * fx) * (1 - fy)
           + (at(sx, sy + 1) * (1 - fx) + at(sx + 1, sy + 1) * fx) * fy;
}

} // namespace

class TestCanvasFitter : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        libyuv::MaskCpuFlags(libyuv::kCpuInitialized | libyuv::kCpuHasX86 | libyuv::kCpuHasSSE2);
    }
    void cleanup() { libyuv::MaskCpuFlags(-1); }

    void fitsWithoutSsse3_data()
    {
        QTest::addColumn<QSize>("canvas");
        QTest::addColumn<QSize>("picture");
        // Scaled width, and where it starts in the picture (negative: the
        // canvas is cut at both sides).
        QTest::addColumn<int>("scaledWidth");
        QTest::addColumn<int>("left");
        QTest::newRow("the preview") << QSize(1280, 720) << QSize(800, 450) << 800 << 0;
        QTest::newRow("black beside") << QSize(1280, 720) << QSize(1000, 500) << 888 << 55;
        QTest::newRow("cut at the sides") << QSize(1280, 720) << QSize(400, 300) << 533 << -66;
        QTest::newRow("enlarged") << QSize(640, 360) << QSize(800, 450) << 800 << 0;
        QTest::newRow("odd sizes") << QSize(1279, 719) << QSize(803, 451) << 802 << 0;
        QTest::newRow("smallest canvas") << QSize(2, 2) << QSize(7, 5) << 5 << 1;
    }

    void fitsWithoutSsse3()
    {
        QFETCH(QSize, canvas);
        QFETCH(QSize, picture);
        QFETCH(int, scaledWidth);
        QFETCH(int, left);
        const QImage source = noiseCanvas(canvas);
        QImage fitted(picture, QImage::Format_ARGB32_Premultiplied);
        fitted.fill(kUnwritten);
        castcore::CanvasFitter::fit(source, &fitted);

        const QSize scaled(scaledWidth, picture.height());
        int worst = 0;
        QPoint worstAt;
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x) {
                const QRgb got = fitted.pixel(x, y);
                if (x < left || x >= left + scaledWidth) {
                    QVERIFY2(got == 0xff000000u, qPrintable(QStringLiteral("(%1, %2) beside the canvas is %3, not black")
                                                                .arg(x)
                                                                .arg(y)
                                                                .arg(got, 8, 16, QLatin1Char('0'))));
                    continue;
                }
                for (int shift : {0, 8, 16, 24}) {
                    const double want = exactBilinear(source, scaled, x - left, y, shift);
                    const int off = int(std::lround(std::abs(double((got >> shift) & 0xff) - want)));
                    if (off > worst) {
                        worst = off;
                        worstAt = QPoint(x, y);
                    }
                }
            }
        // Weights in 1/128 and a position within 1/65536 of a source pixel
        // per scaled pixel: a few levels of noise at most.
        QVERIFY2(worst <= 4, qPrintable(QStringLiteral("off by %1 at (%2, %3)").arg(worst).arg(worstAt.x()).arg(worstAt.y())));
    }
};

std::unique_ptr<QObject> makeCanvasFitterTest()
{
    return std::make_unique<TestCanvasFitter>();
}

#include "tst_canvasfitter.moc"

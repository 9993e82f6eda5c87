/*
 * Checks the skin filter behind the ImageFilter calls, test by test, on a fresh handle that init
 * makes and cleanup must leave as the only one ever alive. Frames are BGRA buffers padded with
 * 0xAB after every row and handed over as PicturePlane words, so each test can check the picture
 * and also that no padding byte was written. Results are judged by noise variance, exact tone
 * curves, a plain full-resolution reference filter (at least 40 dB PSNR), pinned FNV digests and
 * the plain vector copy. The remaining tests cover refused input, the call log and its off switch,
 * scripted results, handle counting and the gates that hold each op.
 */
#include "CallRecording.h"
#include "FaceTone.h"
#include "LiveEngine.h"
#include "SkinFilter.h"
#include "sources/SyntheticCamera.h"

#include <QtTest>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <thread>
#include <utility>
#include <vector>

namespace {

// A 32-bit BGRA frame with padding after each row, as engines hand them out.
struct Frame
{
    // pitch is the row width plus the padding bytes. The whole buffer starts as 0xAB, so any byte
    // written outside the picture shows. With padding 0 the rows lie back to back.
    Frame(int w, int h, int padding = 16)
        : width(w), height(h), pitch(w * 4 + padding), bytes(size_t(pitch) * size_t(h), 0xAB)
    {
    }

    // Rows are pitch bytes apart and pixels 4 bytes, with the offset worked out in size_t.
    uint8_t *pixel(int x, int y) { return bytes.data() + size_t(y) * size_t(pitch) + size_t(x) * 4; }
    const uint8_t *pixel(int x, int y) const
    {
        return bytes.data() + size_t(y) * size_t(pitch) + size_t(x) * 4;
    }

    void fill(uint8_t b, uint8_t g, uint8_t r, uint8_t a = 255)
    {
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                uint8_t *p = pixel(x, y);
                // Byte order in memory is blue, green, red, alpha, at offsets 0 to 3.
                p[0] = b, p[1] = g, p[2] = r, p[3] = a;
            }
    }

    // Grey 128 with deterministic noise of up to +-40 per channel.
    void fillNoise(uint32_t seed = 12345)
    {
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                for (int c = 0; c < 4; ++c) {
                    // A linear congruential step. The top 8 bits mod 81 give 0..80, so colour
                    // bytes land in 88..168 (128 +-40) and alpha is a fixed 200.
                    seed = seed * 1664525u + 1013904223u;
                    pixel(x, y)[c] = c == 3 ? 200 : uint8_t(88 + (seed >> 24) % 81);
                }
    }

    // The frame words: top row address, pitch, buffer size.
    PicturePlane plane(int format)
    {
        PicturePlane p;
        // The format is the caller's choice: the tests pass 0 for sources and 4 for destinations,
        // and a source of format 1 is refused.
        p.format = format;
        p.width = width;
        p.height = height;
        // frame[0..2] carry the top row's address, the pitch and the whole buffer's size; a size
        // one row short of pitch * height is refused.
        p.frame[0] = reinterpret_cast<std::uintptr_t>(bytes.data());
        p.frame[1] = std::uintptr_t(pitch);
        p.frame[2] = bytes.size();
        return p;
    }

    // Only the picture, without the padding bytes.
    QByteArray picture() const
    {
        QByteArray out;
        // Copies width * 4 bytes per row, so frames with different padding compare equal when
        // their pictures do.
        for (int y = 0; y < height; ++y)
            out.append(reinterpret_cast<const char *>(pixel(0, y)), width * 4);
        return out;
    }

    double variance(int channel) const
    {
        double sum = 0, sq = 0;
        const int n = width * height;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const double v = pixel(x, y)[channel];
                sum += v;
                sq += v * v;
            }
        // Population variance of one channel, E[v^2] - E[v]^2 over all pixels; channel 3 is alpha.
        return sq / n - (sum / n) * (sum / n);
    }

    int width, height, pitch;
    std::vector<uint8_t> bytes;
};

// The parameters as the camera filter builds them from levels 0..100.
FilterParams params(int blur, int colourTemperature, int whitening, int enabled = 1)
{
    // Levels 0..100 become floats 0..10, next to the fixed 0, 28 and 10 the filter is given. The
    // reference filter takes the same levels divided by 100, so blur 50 here is smoothing 0.5
    // there.
    return FilterParams{0, 28, blur / 10.f, colourTemperature / 10.f, 10.f, whitening / 10.f, enabled};
}

int run(ImageFilterHandle h, Frame &in, Frame &out, const FilterParams &p)
{
    // The result is the filter's own 1 or 0, passed on unchanged.
    PicturePlane src = in.plane(0);
    PicturePlane dst = out.plane(4);
    return ImageFilterFilterPicture(h, &src, &p, &dst);
}

// The world camera's picture (colour bars, the dark band with its white
// block), as the camera hands it to the filter.
Frame syntheticCameraFrame(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    // Rendered at 700 ms on the camera's clock. The rows are then copied one by one, because the
    // QImage stride is not the Frame's padded pitch.
    castcore::SyntheticCamera().render(image, std::chrono::milliseconds(700));
    Frame f(w, h);
    for (int y = 0; y < h; ++y)
        std::memcpy(f.pixel(0, y), image.constScanLine(y), size_t(w) * 4);
    return f;
}

// A face-like camera picture: skin-toned gradients with sensor noise, a few
// hard dark strokes and a bright highlight.
Frame faceLikeFrame(int w, int h)
{
    Frame f(w, h);
    uint32_t seed = 7;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t *p = f.pixel(x, y);
            // dx and dy run from -0.5 to 0.5, so light falls from 1 at the centre to 0.2 in the
            // corners (1 - 1.6 * 0.5).
            const double dx = (x - w / 2.0) / w, dy = (y - h / 2.0) / h;
            const double light = 1.0 - 1.6 * (dx * dx + dy * dy);
            // Hard dark strokes, all set to 25: 3-row bands every 97 rows over most of each
            // 211-column span, and 2-column lines every 157 columns.
            const bool stroke = (y % 97 < 3 && x % 211 > 40) || (x % 157 < 2);
            const bool highlight = std::abs(dx - 0.1) < 0.03 && std::abs(dy + 0.1) < 0.04;
            const double base[3] = {120 * light, 150 * light, 205 * light};
            for (int c = 0; c < 3; ++c) {
                seed = seed * 1664525u + 1013904223u;
                // seed >> 28 is 0..15, so the noise is -7.5..+7.5 around the shaded tone of blue
                // 120, green 150 and red 205.
                const double v = stroke ? 25 : highlight ? 250 : base[c] + double(seed >> 28) - 7.5;
                p[c] = uint8_t(std::clamp(v, 0.0, 255.0));
            }
            p[3] = 255;
        }
    return f;
}

// The beauty filter written out plainly at full resolution: for every pixel
// and colour channel the mean and variance of the (2r + 1)-square window
// around it, clipped at the borders (summed-area tables), the pixel moved
// towards the mean by eps / (var + eps), then the brightening and warming
// curves. Alpha is kept.
Frame referenceFilter(const Frame &in, double smoothing, double whitening, double warmth)
{
    const int w = in.width, h = in.height;
    Frame out = in;
    if (smoothing > 0) {
        // Worked example: smoothing 0.5 (blur 50) gives r = 2 + 2 = 4, a 9x9 window, and eps =
        // 35^2 = 1225. Smoothing 1 gives r = 6, a 13x13 window, and eps = 4900.
        const int r = 2 + int(std::lround(4 * smoothing));
        const double eps = (70 * smoothing) * (70 * smoothing);
        for (int c = 0; c < 3; ++c) {
            // Summed-area tables with a zero first row and column, so a box sum needs no test at
            // the border.
            std::vector<double> sum(size_t(w + 1) * size_t(h + 1)), sq(sum.size());
            auto at = [&](std::vector<double> &t, int x, int y) -> double & { return t[size_t(y) * size_t(w + 1) + size_t(x)]; };
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    const double v = in.pixel(x, y)[c];
                    at(sum, x + 1, y + 1) = v + at(sum, x, y + 1) + at(sum, x + 1, y) - at(sum, x, y);
                    at(sq, x + 1, y + 1) = v * v + at(sq, x, y + 1) + at(sq, x + 1, y) - at(sq, x, y);
                }
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    // Windows are clipped to the frame and n counts only the pixels inside, so
                    // border pixels average over fewer neighbours.
                    const int x0 = std::max(0, x - r), x1 = std::min(w, x + r + 1);
                    const int y0 = std::max(0, y - r), y1 = std::min(h, y + r + 1);
                    auto box = [&](std::vector<double> &t) {
                        return at(t, x1, y1) - at(t, x0, y1) - at(t, x1, y0) + at(t, x0, y0);
                    };
                    const double n = double(x1 - x0) * double(y1 - y0);
                    const double mean = box(sum) / n;
                    // Clamped at 0, because rounding can push E[v^2] - mean^2 slightly below zero.
                    // With var 0 (a flat area) the pixel becomes the mean, which equals it. With
                    // var far above eps the pixel stays nearly as it was, which keeps edges.
                    const double var = std::max(box(sq) / n - mean * mean, 0.0);
                    const double v = in.pixel(x, y)[c];
                    out.pixel(x, y)[c] = uint8_t(std::lround(std::clamp(mean + var / (var + eps) * (v - mean), 0.0, 255.0)));
                }
        }
    }
    if (whitening > 0 || warmth > 0) {
        // The curve 255 * log1p(k t) / log1p(k) keeps 0 and 255 and lifts middle tones: whitening
        // 0.6 gives k = 2.4 and takes 128 to about 165. The warmth shift peaks at mid-grey: warmth
        // 0.3 at t = 0.5 adds 6 to red and takes 6 from blue.
        const double k = 4 * whitening;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                for (int c = 0; c < 3; ++c) {
                    uint8_t &p = out.pixel(x, y)[c];
                    const double t = p / 255.0;
                    const double lifted = k > 0 ? 255 * std::log1p(k * t) / std::log1p(k) : p;
                    const double shift = warmth * 80 * t * (1 - t);
                    // In BGRA order channel 0 is blue and channel 2 is red; green gets no shift.
                    p = uint8_t(std::lround(std::clamp(lifted + (c == 0 ? -shift : c == 2 ? shift : 0), 0.0, 255.0)));
                }
    }
    return out;
}

// Peak signal-to-noise ratio of the colour channels, in dB.
double psnr(const Frame &a, const Frame &b)
{
    double squares = 0;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x)
            for (int c = 0; c < 3; ++c) {
                const double d = double(a.pixel(x, y)[c]) - double(b.pixel(x, y)[c]);
                squares += d * d;
            }
    // The MSE covers the three colour channels only. Identical frames get 99 dB instead of a
    // division by zero. The 40 dB bar allows an MSE of at most 6.5, about 2.5 levels RMS.
    const double mse = squares / (3.0 * a.width * a.height);
    return mse > 0 ? 10 * std::log10(255.0 * 255.0 / mse) : 99;
}

} // namespace

// init and cleanup run around every test function and every data row, so each one works on its own
// handle in m_filter.
class TestFaceTone : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void smoothingLowersNoise_data();
    void smoothingLowersNoise();
    void smoothingKeepsStrongEdges();
    void flatFrameStaysFlat_data();
    void flatFrameStaysFlat();
    void levelsOffLeaveThePicture_data();
    void levelsOffLeaveThePicture();
    void vanishingLevelsLeaveThePicture_data();
    void vanishingLevelsLeaveThePicture();
    void whiteningBrightensMiddleTones();
    void colourTemperatureWarms();
    void toneCurvesMapEveryLevel_data();
    void toneCurvesMapEveryLevel();
    void matchesTheFullResolutionFilter_data();
    void matchesTheFullResolutionFilter();
    void inPlaceMatchesSeparateDestination_data();
    void inPlaceMatchesSeparateDestination();
    void pictureStaysAsItIs_data();
    void pictureStaysAsItIs();
    void everyVectorCopyGivesThePlainBytes_data();
    void everyVectorCopyGivesThePlainBytes();
    void refusesBadInput_data();
    void refusesBadInput();
    void logsTheCallersArguments();
    void logsNothingUnlessRecording();
    void scriptedResultLeavesPicture();
    void initScriptingAndHandleCount();
    void endingAFilterMidPictureIsSafe();
    void gateHoldsEveryOp_data();
    void gateHoldsEveryOp();

private:
    // Made in init and ended in cleanup; a test that ends it itself sets it to null.
    ImageFilterHandle m_filter = nullptr;
};

void TestFaceTone::init()
{
    // Reset comes before init, so the log begins with this test's own Init; gateHoldsEveryOp
    // counts on that.
    facetone::reset();
    // The two pointers are opaque values that appear in the call log only as 0x10 and 0x20.
    m_filter = ImageFilterInit(reinterpret_cast<void *>(0x10), reinterpret_cast<void *>(0x20));
    QVERIFY(m_filter);
}

void TestFaceTone::cleanup()
{
    ImageFilterUninit(m_filter);
    m_filter = nullptr;
    // Any handle a test made must have been ended by now.
    QCOMPARE(facetone::liveHandles(), 0);
}

void TestFaceTone::smoothingLowersNoise_data()
{
    QTest::addColumn<int>("blur");
    QTest::addColumn<double>("maxRatio"); // variance after / before, per channel
    // Stronger blur must cut the noise further: to below 70%, 30% and 10% of the variance it had.
    QTest::newRow("light") << 20 << 0.7;
    QTest::newRow("medium") << 50 << 0.3;
    QTest::newRow("full") << 100 << 0.1;
}

void TestFaceTone::smoothingLowersNoise()
{
    QFETCH(int, blur);
    QFETCH(double, maxRatio);
    Frame in(64, 48), out(64, 48);
    in.fillNoise();
    QCOMPARE(run(m_filter, in, out, params(blur, 0, 0)), 1);
    for (int c = 0; c < 3; ++c) {
        const double before = in.variance(c), after = out.variance(c);
        QVERIFY2(after < before * maxRatio, qPrintable(QStringLiteral("channel %1: %2 -> %3").arg(c).arg(before).arg(after)));
    }
    // Alpha is never touched, nor the padding after each row.
    QCOMPARE(out.pixel(10, 10)[3], uint8_t(200));
    // Index width * 4 is the first padding byte after row 0, and it is still 0xAB only if nothing
    // wrote past the picture.
    QCOMPARE(out.bytes[size_t(out.width) * 4], uint8_t(0xAB));
}

void TestFaceTone::smoothingKeepsStrongEdges()
{
    // Left half dark, right half bright, both noisy.
    Frame in(64, 32), out(64, 32);
    in.fillNoise();
    for (int y = 0; y < in.height; ++y)
        for (int x = 0; x < in.width; ++x)
            for (int c = 0; c < 3; ++c) {
                uint8_t &v = in.pixel(x, y)[c];
                // After quartering the noise, the dark side holds 22..42 and the bright side
                // 213..233.
                v = uint8_t(x < 32 ? v / 4 : 191 + v / 4);
            }
    // In the reference formula at blur 100 (r 6, eps 4900), pixel x = 31 sees 7 dark and 6 bright
    // columns. That gives a mean near 120, a variance near 9000 and a weight of 0.65, so the pixel
    // lands near 63, below 90.
    QCOMPARE(run(m_filter, in, out, params(100, 0, 0)), 1);
    for (int y = 0; y < in.height; ++y) {
        QVERIFY(out.pixel(31, y)[1] < 90);   // last dark column stays dark
        QVERIFY(out.pixel(32, y)[1] > 170);  // first bright column stays bright
    }
}

void TestFaceTone::flatFrameStaysFlat_data()
{
    QTest::addColumn<int>("blur");
    QTest::newRow("light") << 10;
    QTest::newRow("full") << 100;
}

void TestFaceTone::flatFrameStaysFlat()
{
    QFETCH(int, blur);
    Frame in(40, 30), out(40, 30);
    // A uniform frame has zero variance everywhere, so smoothing must return it byte for byte,
    // alpha 77 included.
    in.fill(120, 150, 200, 77);
    QCOMPARE(run(m_filter, in, out, params(blur, 0, 0)), 1);
    QCOMPARE(out.picture(), in.picture());
}

void TestFaceTone::levelsOffLeaveThePicture_data()
{
    QTest::addColumn<int>("blur");
    QTest::addColumn<int>("whitening");
    QTest::addColumn<int>("enabled");
    QTest::newRow("all levels 0") << 0 << 0 << 1;
    // enabled 0 must win over full levels and leave the picture as it came.
    QTest::newRow("switched off") << 100 << 100 << 0;
}

void TestFaceTone::levelsOffLeaveThePicture()
{
    QFETCH(int, blur);
    QFETCH(int, whitening);
    QFETCH(int, enabled);
    // The destination has no padding, so its pitch equals its row width while the source's pitch
    // does not.
    Frame in(33, 17), out(33, 17, 0);
    in.fillNoise();
    QCOMPARE(run(m_filter, in, out, params(blur, 0, whitening, enabled)), 1);
    QCOMPARE(out.picture(), in.picture());
}

void TestFaceTone::vanishingLevelsLeaveThePicture_data()
{
    QTest::addColumn<float>("smoothing");
    QTest::addColumn<float>("whitening");
    QTest::newRow("smoothing") << 1e-30f << 0.f;
    QTest::newRow("whitening") << 0.f << 1e-30f;
}

// Levels too small to change a pixel must not turn into 0 / 0.
void TestFaceTone::vanishingLevelsLeaveThePicture()
{
    QFETCH(float, smoothing);
    QFETCH(float, whitening);
    Frame in(24, 16), out(24, 16);
    in.fill(0, 128, 255);
    for (int x = 0; x < 24; x += 3)
        in.pixel(x, 5)[1] = 40; // a little texture beside the flat parts
    // With levels of 1e-30, eps is nearly zero where the variance is zero, and the whitening ratio
    // log1p(k t) / log1p(k) is nearly 0 / 0. The pixels must still come out as they went in.
    FilterParams p = params(0, 0, 0);
    p.smoothing = smoothing;
    p.whitening = whitening;
    QCOMPARE(run(m_filter, in, out, p), 1);
    QCOMPARE(out.picture(), in.picture());
}

void TestFaceTone::whiteningBrightensMiddleTones()
{
    // Reads green at the centre of a uniform grey frame; the result code is not checked here.
    auto whiten = [&](uint8_t grey, int level) {
        Frame in(8, 8), out(8, 8);
        in.fill(grey, grey, grey);
        run(m_filter, in, out, params(0, 0, level));
        return int(out.pixel(4, 4)[1]);
    };
    // On the reference curve, 128 goes to about 152 at level 30 and to about 175 at level 100.
    QVERIFY(whiten(128, 30) > 128);
    QVERIFY(whiten(128, 100) > whiten(128, 30));
    QVERIFY(whiten(200, 50) > 200);
    // Black and white stay where they are.
    QCOMPARE(whiten(0, 100), 0);
    QCOMPARE(whiten(255, 100), 255);
}

void TestFaceTone::colourTemperatureWarms()
{
    Frame in(8, 8), out(8, 8);
    in.fill(128, 128, 128);
    // Level 60 is warmth 0.6 in the reference. At t = 128/255 the shift is 0.6 * 80 * 0.25, about
    // 12, so red comes out near 140 and blue near 116. Green has no curve while whitening is 0.
    QCOMPARE(run(m_filter, in, out, params(0, 60, 0)), 1);
    const uint8_t *p = out.pixel(3, 3);
    QVERIFY(p[2] > 128); // red up
    QVERIFY(p[0] < 128); // blue down
    QCOMPARE(p[1], uint8_t(128));
}

void TestFaceTone::toneCurvesMapEveryLevel_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("whitening");
    QTest::addColumn<int>("colourTemperature");
    // Rows of whole vector steps and rows with a few pixels left over.
    QTest::newRow("one-key") << 64 << 60 << 30;
    QTest::newRow("one-key, odd width") << 67 << 60 << 30;
    QTest::newRow("full") << 67 << 100 << 100;
    QTest::newRow("warmth alone") << 13 << 0 << 50;
}

// Without smoothing the picture is the curves alone: every level of every
// channel lands exactly where the curves put it, alpha where it was.
void TestFaceTone::toneCurvesMapEveryLevel()
{
    QFETCH(int, width);
    QFETCH(int, whitening);
    QFETCH(int, colourTemperature);
    Frame in(width, 16), out(width, 16);
    // Values step by 7 per pixel, and 7 is odd, so any 256 consecutive pixels hit every byte value
    // once per channel; the 85 offset keeps the channels apart. With width 64, each channel sees
    // every level four times.
    for (int y = 0; y < in.height; ++y)
        for (int x = 0; x < in.width; ++x)
            for (int c = 0; c < 4; ++c)
                in.pixel(x, y)[c] = uint8_t((y * width + x) * 7 + c * 85);
    QCOMPARE(run(m_filter, in, out, params(0, colourTemperature, whitening)), 1);
    const Frame expected = referenceFilter(in, 0, whitening / 100.0, colourTemperature / 100.0);
    // Compared byte for byte: without smoothing the filter must round exactly as the reference
    // does.
    QCOMPARE(out.picture(), expected.picture());
}

void TestFaceTone::matchesTheFullResolutionFilter_data()
{
    QTest::addColumn<QString>("picture");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("blur");
    QTest::addColumn<int>("whitening");
    QTest::addColumn<int>("colourTemperature");
    // The one-key beauty levels, the levels users pick most, and all full.
    QTest::newRow("camera, one-key") << "camera" << 1280 << 720 << 50 << 60 << 30;
    QTest::newRow("camera, blur 70") << "camera" << 1280 << 720 << 70 << 50 << 30;
    QTest::newRow("camera, full") << "camera" << 1280 << 720 << 100 << 100 << 100;
    QTest::newRow("face, one-key") << "face" << 1280 << 720 << 50 << 60 << 30;
    QTest::newRow("face, blur 70") << "face" << 1280 << 720 << 70 << 50 << 30;
    QTest::newRow("face, lightest") << "face" << 1280 << 720 << 10 << 0 << 0;
    QTest::newRow("face, odd size") << "face" << 333 << 187 << 70 << 50 << 30;
    QTest::newRow("camera, odd size") << "camera" << 641 << 359 << 100 << 0 << 0;
}

// Smoothing statistics come from a reduced resolution; the picture must
// stay within 40 dB of the filter worked out at every pixel.
void TestFaceTone::matchesTheFullResolutionFilter()
{
    QFETCH(QString, picture);
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(int, blur);
    QFETCH(int, whitening);
    QFETCH(int, colourTemperature);
    Frame in = picture == "camera" ? syntheticCameraFrame(width, height) : faceLikeFrame(width, height);
    if (picture == "camera")
        in.pixel(5, 5)[3] = 17; // alpha is kept as it is, whatever it holds
    Frame out(width, height);
    QCOMPARE(run(m_filter, in, out, params(blur, colourTemperature, whitening)), 1);

    // The reference takes its levels as 0..1, hence the division by 100.
    const Frame expected = referenceFilter(in, blur / 100.0, whitening / 100.0, colourTemperature / 100.0);
    const double db = psnr(out, expected);
    QVERIFY2(db >= 40, qPrintable(QStringLiteral("PSNR %1 dB").arg(db)));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            QCOMPARE(out.pixel(x, y)[3], in.pixel(x, y)[3]);
    QCOMPARE(out.bytes[size_t(width) * 4], uint8_t(0xAB)); // the padding after a row
}

void TestFaceTone::inPlaceMatchesSeparateDestination_data()
{
    QTest::addColumn<QString>("destination");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::newRow("no buffer: the source in place") << "none" << 48 << 36;
    QTest::newRow("the source's own buffer") << "source" << 1280 << 720;
    QTest::newRow("the source's own buffer, odd size") << "source" << 67 << 41;
    QTest::newRow("the source's buffer one row down") << "row below" << 48 << 36;
}

// The engine filters the camera frame where it lies: the result is the one
// written into a buffer of its own, the source above and below untouched.
void TestFaceTone::inPlaceMatchesSeparateDestination()
{
    QFETCH(QString, destination);
    QFETCH(int, width);
    QFETCH(int, height);
    // separate uses 4 bytes of padding and shared uses 16, so rows must be addressed by pitch, not
    // by width.
    Frame in = faceLikeFrame(width, height), separate(width, height, 4);
    const FilterParams p = params(70, 30, 50);
    QCOMPARE(run(m_filter, in, separate, p), 1);

    // One spare row below the picture, for the overlapping destination.
    Frame shared(width, height + 1);
    for (int y = 0; y < height; ++y)
        std::memcpy(shared.pixel(0, y), in.pixel(0, y), size_t(width) * 4);
    // src and dst both describe the first height rows of shared; only dst's format and, in some
    // rows of the table, its start or its buffer words differ.
    PicturePlane src = shared.plane(0);
    src.height = height;
    PicturePlane dst = src;
    dst.format = 4;
    int top = 0;
    if (destination == "none") {
        // A zero address, pitch and size ask the filter to write into the source.
        dst.frame[0] = dst.frame[1] = dst.frame[2] = 0;
    } else if (destination == "row below") {
        // dst starts one pitch later, so writing row y lands on source row y + 1, which must still
        // be read as it was. dst keeps src's size word.
        dst.frame[0] += std::uintptr_t(shared.pitch);
        top = 1;
    }
    const std::vector<uint8_t> before = shared.bytes;
    QCOMPARE(ImageFilterFilterPicture(m_filter, &src, &p, &dst), 1);
    for (int y = 0; y < height; ++y)
        QVERIFY2(std::memcmp(shared.pixel(0, y + top), separate.pixel(0, y), size_t(width) * 4) == 0,
                 qPrintable(QStringLiteral("row %1").arg(y)));
    // The padding after each row and the row not written stay as they were.
    const int spare = top == 0 ? height : 0;
    QVERIFY(std::memcmp(shared.pixel(0, spare), before.data() + size_t(spare) * size_t(shared.pitch),
                        size_t(shared.pitch)) == 0);
    // pixel(width, y) is the first padding byte of each row, the spare row included.
    for (int y = 0; y <= height; ++y)
        QCOMPARE(shared.pixel(width, y)[0], uint8_t(0xAB));
}

void TestFaceTone::pictureStaysAsItIs_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("blur");
    QTest::addColumn<int>("whitening");
    QTest::addColumn<int>("colourTemperature");
    QTest::addColumn<QString>("digest");
    // The digests are 64-bit FNV-1a hashes of the picture bytes, printed in hex without leading
    // zeros.
    QTest::newRow("720p, one-key") << 1280 << 720 << 50 << 60 << 30 << "df79c909b30f3d90";
    QTest::newRow("odd size, blur 70") << 333 << 187 << 70 << 50 << 30 << "67c5114b9b397bb4";
    QTest::newRow("lightest smoothing alone") << 641 << 359 << 10 << 0 << 0 << "ef7e60e2d9c94a2e";
    QTest::newRow("tiny, all full") << 7 << 5 << 100 << 100 << 100 << "e47ce50c0aba8986";
}

// The filter's pictures, pinned to the byte: making it faster must not
// change what viewers see, and every vector copy of it (picked by the
// processor) and every build gives these same bytes. A change meant to
// alter the picture writes the new digests here.
void TestFaceTone::pictureStaysAsItIs()
{
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(int, blur);
    QFETCH(int, whitening);
    QFETCH(int, colourTemperature);
    QFETCH(QString, digest);
    Frame in = faceLikeFrame(width, height), out(width, height);
    QCOMPARE(run(m_filter, in, out, params(blur, colourTemperature, whitening)), 1);
    // FNV-1a: xor each byte in, then multiply by the prime. Walking width * 4 bytes per row leaves
    // the padding out.
    uint64_t fnv = 14695981039346656037ull;
    for (int y = 0; y < height; ++y)
        for (int i = 0; i < width * 4; ++i) {
            fnv ^= out.pixel(0, y)[i];
            fnv *= 1099511628211ull;
        }
    QCOMPARE(QString::number(qulonglong(fnv), 16), digest);
}

void TestFaceTone::everyVectorCopyGivesThePlainBytes_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("blur");
    QTest::addColumn<int>("whitening");
    QTest::addColumn<int>("colourTemperature");
    // Widths around the copies' steps (4 to 32 pixels) and their tails,
    // heights around the four rows blended at once and the sample rows.
    QTest::newRow("1x1, all full") << 1 << 1 << 100 << 100 << 100;
    QTest::newRow("2x37, one-key") << 2 << 37 << 50 << 60 << 30;
    QTest::newRow("7x5, all full") << 7 << 5 << 100 << 100 << 100;
    QTest::newRow("17x3, blur 70") << 17 << 3 << 70 << 50 << 30;
    QTest::newRow("33x9, lightest") << 33 << 9 << 10 << 0 << 0;
    QTest::newRow("63x7, toning alone") << 63 << 7 << 0 << 60 << 30;
    QTest::newRow("67x41, one-key") << 67 << 41 << 50 << 60 << 30;
    QTest::newRow("129x14, blur 30") << 129 << 14 << 30 << 0 << 100;
    QTest::newRow("333x187, blur 70") << 333 << 187 << 70 << 50 << 30;
    QTest::newRow("641x359, smoothing alone") << 641 << 359 << 100 << 0 << 0;
}

// The processor picks a copy of the pixel loops by its vector width; each
// copy this processor runs gives the plain copy's bytes, in place and into
// a buffer, and leaves the padding after each row as it was.
void TestFaceTone::everyVectorCopyGivesThePlainBytes()
{
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(int, blur);
    QFETCH(int, whitening);
    QFETCH(int, colourTemperature);
    // filterSkin is called directly, with the levels already on the reference's 0..1 scale.
    const facetone::SkinLevels levels{blur / 100.0, whitening / 100.0, colourTemperature / 100.0};
    Frame in = faceLikeFrame(width, height);
    // This replaces the face picture entirely, seeded from the size so each data row gets its own
    // noise.
    in.fillNoise(uint32_t(width * 1000 + height)); // every lane differs, alpha too
    Frame plain(width, height);
    facetone::filterSkin(in.bytes.data(), in.pitch, width, height, plain.bytes.data(), plain.pitch, levels,
                         facetone::VectorCopy::Plain);
    // The input must differ after filtering unless all three levels are 0; no data row has all
    // three at 0.
    QVERIFY(plain.picture() != in.picture() || (blur == 0 && whitening == 0 && colourTemperature == 0));
    int compared = 0;
    for (const auto &[copy, name] : {std::pair{facetone::VectorCopy::Sse42, "SSE4.2"},
                                     std::pair{facetone::VectorCopy::Avx2, "AVX2"},
                                     std::pair{facetone::VectorCopy::Avx512, "AVX-512"}}) {
        // Copies this processor cannot run are passed over, and the test is skipped if it runs
        // none.
        if (!facetone::runs(copy))
            continue;
        ++compared;
        Frame into(width, height);
        facetone::filterSkin(in.bytes.data(), in.pitch, width, height, into.bytes.data(), into.pitch, levels, copy);
        // Whole buffers are compared, so a copy that writes into the padding fails here as well.
        QVERIFY2(into.bytes == plain.bytes, name);
        Frame inPlace = in;
        facetone::filterSkin(inPlace.bytes.data(), inPlace.pitch, width, height, inPlace.bytes.data(), inPlace.pitch,
                             levels, copy);
        QVERIFY2(inPlace.picture() == plain.picture(), name);
        // After filtering in place, each row's padding must still match the input's.
        for (int y = 0; y < height; ++y)
            QVERIFY2(std::memcmp(inPlace.pixel(width, y), in.pixel(width, y), size_t(inPlace.pitch - width * 4)) == 0,
                     name);
    }
    if (compared == 0)
        QSKIP("this processor runs no vector copy");
}

void TestFaceTone::refusesBadInput_data()
{
    QTest::addColumn<QString>("fault");
    // Each name is matched in refusesBadInput to spoil exactly one argument.
    for (const char *f : {"ended filter", "null filter", "null source", "null params", "null destination",
                          "source without pixels", "params of another size", "range 0", "pitch below a row",
                          "buffer too small", "destination of other size", "unknown format", "zero width"})
        QTest::newRow(f) << QString::fromLatin1(f);
}

void TestFaceTone::refusesBadInput()
{
    QFETCH(QString, fault);
    Frame in(16, 16), out(16, 16);
    in.fillNoise();
    out.fill(1, 2, 3);
    // The destination is pre-filled, so any write by a refused call shows against this copy.
    const QByteArray untouched = out.picture();

    ImageFilterHandle h = m_filter;
    PicturePlane src = in.plane(0), dst = out.plane(4);
    FilterParams p = params(100, 100, 100);
    const PicturePlane *srcArg = &src;
    const FilterParams *pArg = &p;
    PicturePlane *dstArg = &dst;

    if (fault == "ended filter") {
        // A handle that was valid and has since been ended.
        h = ImageFilterInit(nullptr, nullptr);
        ImageFilterUninit(h);
    } else if (fault == "null filter") {
        h = nullptr;
    } else if (fault == "null source") {
        srcArg = nullptr;
    } else if (fault == "null params") {
        pArg = nullptr;
    } else if (fault == "null destination") {
        dstArg = nullptr;
    } else if (fault == "source without pixels") {
        src.frame[0] = 0;
    } else if (fault == "params of another size") {
        // A declared parameter size other than the filter's own.
        p.size = 24;
    } else if (fault == "range 0") {
        p.range = 0;
    } else if (fault == "pitch below a row") {
        // A pitch of 60 bytes, for a 16-pixel row of 64 bytes.
        src.frame[1] = std::uintptr_t(src.width * 4 - 4);
    } else if (fault == "buffer too small") {
        // A buffer size one row short of pitch * height.
        src.frame[2] = src.frame[1] * std::uintptr_t(src.height - 1);
    } else if (fault == "destination of other size") {
        dst.height = 15;
    } else if (fault == "unknown format") {
        src.format = 1;
    } else if (fault == "zero width") {
        src.width = dst.width = 0;
    }
    // Every fault must return 0, leave the destination's picture alone, and be logged with result
    // 0.
    QCOMPARE(ImageFilterFilterPicture(h, srcArg, pArg, dstArg), 0);
    QCOMPARE(out.picture(), untouched);
    QCOMPARE(facetone::callLog().last("ImageFilterFilterPicture")->args.back(), std::string("0"));
}

void TestFaceTone::logsTheCallersArguments()
{
    // The camera filter's sequence: value 0 set to 1 after init, then a frame
    // with only whitening at 50.
    const int one = 1;
    // Value 0 set from a 4-byte int is accepted and reads back through facetone::value. Size 2 and
    // a null handle both return 0.
    QCOMPARE(ImageFilterSetValue(m_filter, 0, &one, 4), 1);
    QCOMPARE(facetone::value(m_filter, 0), std::optional<int>(1));
    QCOMPARE(ImageFilterSetValue(m_filter, 0, &one, 2), 0);
    QCOMPARE(ImageFilterSetValue(nullptr, 0, &one, 4), 0);

    Frame in(20, 10), out(20, 10);
    in.fillNoise();
    QCOMPARE(run(m_filter, in, out, params(0, 0, 50)), 1);
    ImageFilterFree(m_filter, 7);
    ImageFilterHandleDeviceLost(m_filter, 3);
    ImageFilterHandleDeviceLost(nullptr, 4);

    // handleArg is the name the log gives this handle, and it starts with '#'.
    const std::string self = facetone::handleArg(m_filter);
    QCOMPARE(self.front(), '#');
    const auto &log = facetone::callLog();
    QCOMPARE(log.last("ImageFilterInit")->args,
             (std::vector<std::string>{"0x10", "0x20", self}));
    // SetValue log fields are handle, index, value, size and result; entry 2 is the null-handle
    // call.
    QCOMPARE(log.of("ImageFilterSetValue")[0].args, (std::vector<std::string>{self, "0", "1", "4", "1"}));
    QCOMPARE(log.of("ImageFilterSetValue")[2].args, (std::vector<std::string>{"null", "0", "1", "4", "0"}));
    // Picture log fields are handle, source format, width, height, pitch (20 * 4 + 16 = 96), the
    // seven parameter fields (whitening 50 shows as 5), then destination format, width, height and
    // result.
    QCOMPARE(log.last("ImageFilterFilterPicture")->args,
             (std::vector<std::string>{self, "0", "20", "10", "96", "0", "28", "0", "0", "10", "5", "1", "4", "20",
                                       "10", "1"}));
    QCOMPARE(log.last("ImageFilterFree")->args, (std::vector<std::string>{self, "7"}));
    QCOMPARE(log.of("ImageFilterHandleDeviceLost")[0].args, (std::vector<std::string>{self, "3"}));
    QCOMPARE(log.of("ImageFilterHandleDeviceLost")[1].args, (std::vector<std::string>{"null", "4"}));

    // Levels log so that each reads back exactly.
    const FilterParams fine{0, 28, 0.016447369f, 0.30000004f, 10.f, 0.1f, 1};
    QCOMPARE(run(m_filter, in, out, fine), 1);
    const std::vector<std::string> args = log.last("ImageFilterFilterPicture")->args;
    QCOMPARE(std::vector<std::string>(args.begin() + 7, args.begin() + 11),
             (std::vector<std::string>{"0.016447369", "0.30000004", "10", "0.1"}));

    // Free only drops per-frame buffers: the filter keeps working.
    QCOMPARE(run(m_filter, in, out, params(40, 0, 0)), 1);
}

void TestFaceTone::logsNothingUnlessRecording()
{
    // Clears the log of init's call, so the final check sees a single op.
    facetone::reset();
    Frame in(16, 8), out(16, 8);
    in.fillNoise();
    {
        // While off lives, neither 3000 picture calls nor Free may log anything.
        const testsupport::RecordingOff off;
        // As in the program: a live camera with beauty on, call after call.
        for (int i = 0; i < 3000; ++i)
            QCOMPARE(run(m_filter, in, out, params(70, 30, 50)), 1);
        ImageFilterFree(m_filter, 0);
        QCOMPARE(int(facetone::callLog().all().size()), 0);
    }
    QCOMPARE(run(m_filter, in, out, params(70, 30, 50)), 1);
    // Logging resumes once off goes out of scope.
    QCOMPARE(facetone::callLog().ops(), std::vector<std::string>{"ImageFilterFilterPicture"});
}

void TestFaceTone::scriptedResultLeavesPicture()
{
    // Scripts the next picture call alone to return 0 and leave the destination unwritten.
    facetone::scriptFilterResult(0);
    Frame in(8, 8), out(8, 8);
    in.fill(10, 20, 30);
    out.fill(0, 0, 0);
    const QByteArray before = out.picture();
    QCOMPARE(run(m_filter, in, out, params(0, 0, 100)), 0);
    QCOMPARE(out.picture(), before);
    QCOMPARE(run(m_filter, in, out, params(0, 0, 100)), 1); // one call only
    QVERIFY(out.picture() != before);
}

void TestFaceTone::initScriptingAndHandleCount()
{
    QCOMPARE(facetone::liveHandles(), 1);
    // The next two inits fail and are logged with result null at log entries 1 and 2, after the
    // fixture's own Init at entry 0. The third Init succeeds with a handle distinct from the
    // fixture's.
    facetone::failNextInits(2);
    QVERIFY(!ImageFilterInit(nullptr, nullptr));
    QVERIFY(!ImageFilterInit(nullptr, nullptr));
    ImageFilterHandle second = ImageFilterInit(nullptr, nullptr);
    QVERIFY(second && second != m_filter);
    QCOMPARE(facetone::liveHandles(), 2);
    QCOMPARE(facetone::callLog().of("ImageFilterInit")[1].args.back(), std::string("null"));

    ImageFilterUninit(second);
    // The repeated end is logged with 'unknown' for its handle and changes no count; ending null
    // is logged as 'null'.
    ImageFilterUninit(second); // a second end is ignored
    ImageFilterUninit(nullptr);
    QCOMPARE(facetone::liveHandles(), 1);
    const auto ends = facetone::callLog().of("ImageFilterUninit");
    QCOMPARE(int(ends.size()), 3);
    QCOMPARE(ends[1].args.front(), std::string("unknown"));
    QCOMPARE(ends[2].args.front(), std::string("null"));
}

void TestFaceTone::endingAFilterMidPictureIsSafe()
{
    Frame in(64, 48), out(64, 48);
    in.fillNoise();
    // A closed gate holds the video thread inside the picture call until the gate is opened.
    facetone::gates().close("ImageFilterFilterPicture");
    int result = -1;
    std::thread video([&] { result = run(m_filter, in, out, params(80, 0, 0)); });
    // Waits up to 5 s until one thread is held at the gate, then ends the handle underneath it.
    QVERIFY(facetone::gates().waitForWaiting("ImageFilterFilterPicture", 1, 5000));
    ImageFilterUninit(m_filter); // the GUI thread detaches meanwhile
    // The handle count drops at once, yet the held call must still finish and smooth the picture.
    QCOMPARE(facetone::liveHandles(), 0);
    facetone::gates().open("ImageFilterFilterPicture");
    video.join();
    QCOMPARE(result, 1); // the picture in flight is finished
    QVERIFY(out.variance(1) < in.variance(1));
    // The handle is already ended, so cleanup must not end it again.
    m_filter = nullptr;
}

namespace {

// Every filter op, called once on the given filter.
const std::vector<std::pair<const char *, std::function<void(ImageFilterHandle)>>> &filterOps()
{
    // Built once. Each name is the op the gate holds and the log counts. The Init entry makes and
    // ends its own handle, so the fixture's handle stays the only live one.
    static const std::vector<std::pair<const char *, std::function<void(ImageFilterHandle)>>> ops = {
        {"ImageFilterInit", [](ImageFilterHandle) { ImageFilterUninit(ImageFilterInit(nullptr, nullptr)); }},
        {"ImageFilterSetValue", [](ImageFilterHandle h) { const int on = 1; ImageFilterSetValue(h, 0, &on, 4); }},
        {"ImageFilterFilterPicture",
         [](ImageFilterHandle h) {
             Frame in(8, 8), out(8, 8);
             run(h, in, out, params(50, 0, 0));
         }},
        {"ImageFilterFree", [](ImageFilterHandle h) { ImageFilterFree(h, 0); }},
        {"ImageFilterHandleDeviceLost", [](ImageFilterHandle h) { ImageFilterHandleDeviceLost(h, 0); }},
        {"ImageFilterUninit", [](ImageFilterHandle h) { ImageFilterUninit(h); }},
    };
    return ops;
}

} // namespace

void TestFaceTone::gateHoldsEveryOp_data()
{
    QTest::addColumn<int>("op");
    // One data row per op, named after it and indexed into the table.
    for (int i = 0; i < int(filterOps().size()); ++i)
        QTest::newRow(filterOps()[size_t(i)].first) << i;
}

void TestFaceTone::gateHoldsEveryOp()
{
    QFETCH(int, op);
    const auto &[name, call] = filterOps()[size_t(op)];
    // call is copied into an init-capture because a lambda cannot capture a structured binding
    // before C++20. probeGate runs the op against the gate of the same name, with waitIdle passed
    // in for the idle check.
    const mvplatform::GateProbe probe = mvplatform::probeGate(
        facetone::gates(), name, [&, call = call] { call(m_filter); }, facetone::waitIdle);
    QVERIFY(probe.held);
    QVERIFY(probe.busyWhileHeld);
    QVERIFY(probe.idleAfter);
    // Init is logged twice, once by the fixture's init and once by the op; every other op appears
    // once.
    QCOMPARE(facetone::callLog().count(name), std::string(name) == "ImageFilterInit" ? 2 : 1);
}

// QTEST_GUILESS_MAIN runs the tests under a QCoreApplication, with no GUI application.
QTEST_GUILESS_MAIN(TestFaceTone)
#include "tst_facetone.moc"

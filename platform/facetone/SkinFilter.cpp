#include "SkinFilter.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <vector>

#if defined(__x86_64__) || defined(__SSE2__)
#include <immintrin.h>
#endif

// Products are never fused into multiply-adds (the AVX-512 copy could fuse
// them): a fused one rounds differently, and every copy gives the same
// picture.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC optimize("fp-contract=off")
#endif

// x86-64 builds target SSE2; the pixel loops come in copies for 16, 32 and
// 64-byte vectors (SSE4.2, AVX2 and AVX-512), written with the compiler's
// vector types and picked at the first frame for the processor, beside a
// plain copy (any processor, and the reference). The vector copies are
// template bodies forced inline into functions built for their
// instruction set.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define FACETONE_VECTOR_COPIES 1
#endif
#define FACETONE_INLINE inline __attribute__((always_inline))

namespace facetone {
namespace {

#if defined(__clang__)
#pragma clang fp contract(off)
#endif

uint8_t clampByte(double v)
{
    return uint8_t(std::lround(std::clamp(v, 0.0, 255.0)));
}

using ToneCurves = std::array<std::array<uint8_t, 256>, 3>;

// Per channel (blue, green, red): a logarithmic curve that lifts the middle
// tones and keeps black and white, then a warm shift strongest in the middle.
ToneCurves toneCurves(double whitening, double warmth)
{
    ToneCurves lut{};
    // log1p keeps the curve finite for the smallest levels, where 1 + k rounds to 1.
    const double k = 4.0 * whitening;
    const double scale = std::log1p(k);
    for (int x = 0; x < 256; ++x) {
        const double t = x / 255.0;
        const double lifted = scale > 0 ? 255.0 * std::log1p(k * t) / scale : x;
        const double shift = warmth * 20.0 * 4.0 * t * (1.0 - t);
        lut[0][size_t(x)] = clampByte(lifted - shift);
        lut[1][size_t(x)] = clampByte(lifted);
        lut[2][size_t(x)] = clampByte(lifted + shift);
    }
    return lut;
}

// Processors with byte permutes (AVX-512 VBMI) look all three curves up 64
// bytes at a time, from tables held in registers; others take the curves of
// blue and green as one table indexed by both bytes of a pixel at once (as
// they lie in memory), so a pixel takes two lookups, not three. Built once
// per thread for each new set of curves.
#ifdef FACETONE_VECTOR_COPIES
#define FACETONE_BYTE_PERMUTES 1
#endif

// With the AVX-512 copy only, so that the plain one keeps plain lookups.
bool bytePermutes(VectorCopy copy)
{
#ifdef FACETONE_BYTE_PERMUTES
    static const bool has = __builtin_cpu_supports("avx512vbmi") && __builtin_cpu_supports("avx512bw");
    return has && copy == VectorCopy::Avx512;
#else
    (void)copy;
    return false;
#endif
}

struct CurveTables
{
    ToneCurves curves{};
    bool permutes = false;
    std::vector<uint16_t> blueGreen; // without byte permutes only
};

const CurveTables &curveTables(const ToneCurves &curves, bool permutes)
{
    thread_local CurveTables t;
    t.permutes = permutes;
    if (t.curves == curves && (t.permutes || !t.blueGreen.empty()))
        return t;
    t.curves = curves;
    if (t.permutes)
        return t;
    t.blueGreen.resize(65536);
    for (uint32_t i = 0; i < 65536; ++i) {
        const uint16_t index = uint16_t(i);
        uint8_t bytes[2];
        std::memcpy(bytes, &index, 2);
        bytes[0] = curves[0][bytes[0]];
        bytes[1] = curves[1][bytes[1]];
        std::memcpy(&t.blueGreen[i], bytes, 2);
    }
    return t;
}

#ifdef FACETONE_BYTE_PERMUTES
// Each curve is four registers of 64 entries; a two-table permute looks up
// the lower or upper half by the index's low seven bits, merged only into
// the lanes of its channel and half, so every lane is looked up by its own
// value. Alpha lanes keep theirs.
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) void applyCurvesPermuted(const ToneCurves &curves,
                                                                                 uint8_t *p, int width)
{
    __m512i table[3][4];
    for (int c = 0; c < 3; ++c)
        for (int q = 0; q < 4; ++q)
            table[c][q] = _mm512_loadu_si512(curves[size_t(c)].data() + 64 * q);
    const __mmask64 channel[3] = {0x1111111111111111ull, 0x2222222222222222ull, 0x4444444444444444ull};
    const size_t bytes = size_t(width) * 4;
    for (size_t i = 0; i < bytes; i += 64) {
        const __mmask64 in = bytes - i >= 64 ? ~__mmask64(0) : (__mmask64(1) << (bytes - i)) - 1;
        __m512i v = _mm512_maskz_loadu_epi8(in, p + i);
        const __mmask64 upper = _mm512_movepi8_mask(v);
        for (int c = 0; c < 3; ++c) {
            v = _mm512_mask2_permutex2var_epi8(table[c][0], v, _kandn_mask64(upper, channel[c]), table[c][1]);
            v = _mm512_mask2_permutex2var_epi8(table[c][2], v, _kand_mask64(upper, channel[c]), table[c][3]);
        }
        _mm512_mask_storeu_epi8(p + i, in, v);
    }
}
#endif

// Alpha passes through.
inline void applyCurves(const CurveTables &t, uint8_t *__restrict p, int width)
{
#ifdef FACETONE_BYTE_PERMUTES
    if (t.permutes)
        return applyCurvesPermuted(t.curves, p, width);
#endif
    const uint16_t *__restrict blueGreen = t.blueGreen.data();
    const uint8_t *__restrict red = t.curves[2].data();
    for (int x = 0; x < width; ++x, p += 4) {
        uint16_t bg;
        std::memcpy(&bg, p, 2);
        bg = blueGreen[bg];
        std::memcpy(p, &bg, 2);
        p[2] = red[p[2]];
    }
}

// Rows left as they are but for the curves (no smoothing).
void copyWithCurves(const uint8_t *in, int inPitch, int w, int h, uint8_t *out, int outPitch,
                    const CurveTables *curves)
{
    for (int y = 0; y < h; ++y) {
        const uint8_t *src = in + size_t(y) * size_t(inPitch);
        uint8_t *dst = out + size_t(y) * size_t(outPitch);
        if (dst != src)
            std::memcpy(dst, src, size_t(w) * 4);
        if (curves)
            applyCurves(*curves, dst, w);
    }
}

// By value, unlike std::max and std::clamp, so the pixel loop has no branches.
inline float atLeast(float v, float lo)
{
    return v < lo ? lo : v;
}

// Lanes of a block of 2 x 2 pixels in the statistics: blue, green and red;
// alpha is neither smoothed nor toned, so it is not summed either.
constexpr size_t kBlockLanes = 3;

// Per-thread working rows: the filter runs on whichever thread filters the
// camera, and a frame must not allocate once the sizes are known. Rows of
// blocks hold kBlockLanes values a block; spread rows hold one value per
// byte of a pixel (blue, green, red, alpha).
struct Scratch
{
    std::vector<uint16_t> blockSum; // ring of block rows: sums over each block
    std::vector<uint32_t> blockSq;
    std::vector<uint16_t> colSum; // block rows of the window added, zero padding both sides
    std::vector<uint32_t> colSq;
    std::vector<float> invCount; // 1 / pixels in each block's clipped window
    std::vector<uint8_t> zeros;  // the row below a picture of odd height
    std::vector<uint16_t> sampleGain, sampleOffset; // one row of blocks, padded by one block each side
    std::vector<uint16_t> gain, offset;             // ring of two sample rows spread over the full width
};

Scratch &scratch()
{
    thread_local Scratch s;
    return s;
}

// Gains are in 1/256 and offsets in 1/32 of a level, so that a picture
// row's blend of two sample rows (in eighths) stays within 16 bits: an
// offset is (256 - gain) * mean / 8 rounded, half a step at most over
// (256 - gain) * 255 / 8, and the spreads and the blend round gains and
// offsets down, so gain * value + offset + 128 stays a few steps over
// 255 * 256 at most.
constexpr float kGainScale = 256.0f;
constexpr float kOffsetScale = 32.0f;

// The loops over rows of lanes, one set per copy. Unsigned wrap-around
// makes taking a row out of a sum exact.
struct Kernels
{
    // sum += entering - leaving; either may be null.
    void (*lanes16)(uint16_t *sum, const uint16_t *entering, const uint16_t *leaving, size_t n);
    void (*lanes32)(uint32_t *sum, const uint32_t *entering, const uint32_t *leaving, size_t n);
    // Two picture rows summed over blocks of 2 x 2.
    void (*sumBlocks)(const uint8_t *a, const uint8_t *b, int width, uint16_t *blockSum, uint32_t *blockSq);
    // Gains and offsets of a block row, by reach 1 to 3.
    void (*windowGains[3])(const uint16_t *colSum, const uint32_t *colSq, const float *invCount, float eps, size_t n,
                           uint16_t *gain, uint16_t *offset);
    // A row of `blocks` blocks (one more on either side) spread over the
    // full width; alpha lanes take `alpha`.
    void (*spread)(const uint16_t *from, uint16_t *to, size_t blocks, uint16_t alpha);
    void (*blendFourRows)(const uint8_t *const src[4], uint8_t *const dst[4], size_t lanes, const uint16_t *gu,
                          const uint16_t *gl, const uint16_t *ou, const uint16_t *ol);
    void (*blendRow)(const uint8_t *src, uint8_t *dst, size_t lanes, uint16_t own, const uint16_t *gn,
                     const uint16_t *gf, const uint16_t *on, const uint16_t *of);
};

// One lane's final value, (gain * value + offset) / 256, from the gain in
// eighths and the offset as blended from two sample rows. Truncated to 16
// bits before the shift, so a loop of them stays in 16 bits.
inline uint8_t blendLane(uint16_t gain8, uint16_t offset, uint16_t v)
{
    return uint8_t(uint16_t(uint16_t(gain8 >> 3) * v + offset + 128) >> 8);
}

// The plain copy: one lane at a time.
namespace plain {

template <class T>
void lanes(T *sum, const T *entering, const T *leaving, size_t n)
{
    for (size_t i = 0; i < n; ++i)
        sum[i] = T(sum[i] + (entering ? entering[i] : T(0)) - (leaving ? leaving[i] : T(0)));
}

// A block past the right edge counts only its left pixel.
void sumBlocks(const uint8_t *a, const uint8_t *b, int width, uint16_t *blockSum, uint32_t *blockSq)
{
    for (int x = 0; x < width; x += 2)
        for (size_t c = 0; c < kBlockLanes; ++c) {
            uint32_t sum = 0, sq = 0;
            for (int dx = 0; dx < 2 && x + dx < width; ++dx) {
                const uint32_t u = a[4 * (x + dx) + int(c)], v = b[4 * (x + dx) + int(c)];
                sum += u + v;
                sq += u * u + v * v;
            }
            blockSum[size_t(x / 2) * kBlockLanes + c] = uint16_t(sum);
            blockSq[size_t(x / 2) * kBlockLanes + c] = sq;
        }
}

// Per lane of a block, the window's sums from the column sums of its
// 2 Reach + 1 block columns, then keep and (1 - keep) * mean as gain and
// offset: one pass, the window's sums never stored.
template <int Reach>
void windowGains(const uint16_t *colSum, const uint32_t *colSq, const float *invCount, float eps, size_t n,
                 uint16_t *gain, uint16_t *offset)
{
    // Signed: the window reaches into the padding before the row.
    for (ptrdiff_t i = 0; i < ptrdiff_t(n); ++i) {
        uint16_t sum = colSum[i];
        uint32_t sq = colSq[i];
        for (ptrdiff_t d = kBlockLanes; d <= Reach * ptrdiff_t(kBlockLanes); d += kBlockLanes) {
            sum = uint16_t(sum + colSum[i - d] + colSum[i + d]);
            sq += colSq[i - d] + colSq[i + d];
        }
        // The sums fit in 31 bits; the signed conversion is one instruction.
        const float mean = float(sum) * invCount[i];
        const float var = atLeast(float(int32_t(sq)) * invCount[i] - mean * mean, 0.0f);
        const float keep = var / (var + eps);
        const int g = int(keep * kGainScale + 0.5f);
        // From the rounded gain, so that gain and offset stay a blend of the
        // value and the mean.
        gain[i] = uint16_t(g);
        offset[i] = uint16_t(int(float(256 - g) * mean * (kOffsetScale / kGainScale) + 0.5f));
    }
}

// A block's centre lies between its two columns, so the left one takes 3/4
// of its block and 1/4 of the block to the left, the right one likewise
// towards the right.
void spread(const uint16_t *from, uint16_t *to, size_t blocks, uint16_t alpha)
{
    for (size_t b = 0; b < blocks; ++b, from += kBlockLanes, to += 8) {
        const uint16_t *left = from - kBlockLanes, *right = from + kBlockLanes;
        for (size_t c = 0; c < kBlockLanes; ++c) {
            to[c] = uint16_t(uint16_t(from[c] * 3 + left[c]) >> 2);
            to[4 + c] = uint16_t(uint16_t(from[c] * 3 + right[c]) >> 2);
        }
        to[3] = to[7] = alpha;
    }
}

void blendFourRows(const uint8_t *const src[4], uint8_t *const dst[4], size_t lanes, const uint16_t *gu,
                   const uint16_t *gl, const uint16_t *ou, const uint16_t *ol)
{
    for (size_t i = 0; i < lanes; ++i) {
        const uint16_t gainStep = uint16_t(2 * (gl[i] - gu[i])), offsetStep = uint16_t(2 * (ol[i] - ou[i]));
        uint16_t gain8 = uint16_t(7 * gu[i] + gl[i]), offset = uint16_t(7 * ou[i] + ol[i]);
        for (int row = 0; row < 4; ++row) {
            dst[row][i] = blendLane(gain8, offset, src[row][i]);
            gain8 = uint16_t(gain8 + gainStep);
            offset = uint16_t(offset + offsetStep);
        }
    }
}

void blendRow(const uint8_t *src, uint8_t *dst, size_t lanes, uint16_t own, const uint16_t *gn, const uint16_t *gf,
              const uint16_t *on, const uint16_t *of)
{
    const uint16_t other = uint16_t(8 - own);
    for (size_t i = 0; i < lanes; ++i) {
        const uint16_t gain8 = uint16_t(own * gn[i] + other * gf[i]);
        const uint16_t offset = uint16_t(own * on[i] + other * of[i]);
        dst[i] = blendLane(gain8, offset, src[i]);
    }
}

constexpr Kernels kKernels = {lanes<uint16_t>,
                              lanes<uint32_t>,
                              sumBlocks,
                              {windowGains<1>, windowGains<2>, windowGains<3>},
                              spread,
                              blendFourRows,
                              blendRow};

} // namespace plain

#ifdef FACETONE_VECTOR_COPIES
// The vector copies: the plain copy's arithmetic, Bytes bytes a step, the
// last lanes of a row by the plain copy. Vectors are copied in and out with
// memcpy (no alignment asked) and cross no call.
namespace wide {

template <class T, size_t Bytes>
struct VectorOf
{
    typedef T type __attribute__((vector_size(Bytes)));
};
template <class T, size_t Bytes>
using Vec = typename VectorOf<T, Bytes>::type;

template <class T, size_t Bytes, bool Entering, bool Leaving>
FACETONE_INLINE size_t lanesSteps(T *sum, const T *entering, const T *leaving, size_t n)
{
    using V = Vec<T, Bytes>;
    constexpr size_t step = Bytes / sizeof(T);
    size_t i = 0;
    for (; i + step <= n; i += step) {
        V s, e, l;
        std::memcpy(&s, sum + i, Bytes);
        if (Entering) {
            std::memcpy(&e, entering + i, Bytes);
            s += e;
        }
        if (Leaving) {
            std::memcpy(&l, leaving + i, Bytes);
            s -= l;
        }
        std::memcpy(sum + i, &s, Bytes);
    }
    return i;
}

template <class T, size_t Bytes>
FACETONE_INLINE void lanes(T *sum, const T *entering, const T *leaving, size_t n)
{
    const size_t i = !leaving    ? lanesSteps<T, Bytes, true, false>(sum, entering, leaving, n)
                     : !entering ? lanesSteps<T, Bytes, false, true>(sum, entering, leaving, n)
                                 : lanesSteps<T, Bytes, true, true>(sum, entering, leaving, n);
    plain::lanes(sum + i, entering ? entering + i : nullptr, leaving ? leaving + i : nullptr, n - i);
}

// Bytes / 4 lanes a step, in 32-bit floats; sums and gains in half vectors.
template <int Reach, size_t Bytes>
FACETONE_INLINE void windowGains(const uint16_t *colSum, const uint32_t *colSq, const float *invCount, float eps,
                                 size_t n, uint16_t *gain, uint16_t *offset)
{
    using F = Vec<float, Bytes>;
    using I = Vec<int32_t, Bytes>;
    using U32 = Vec<uint32_t, Bytes>;
    using U16 = Vec<uint16_t, Bytes / 2>;
    constexpr size_t step = Bytes / 4;
    constexpr ptrdiff_t lanes = kBlockLanes;
    size_t i = 0;
    for (; i + step <= n; i += step) {
        U16 sum, a, b;
        U32 sq, c, d;
        std::memcpy(&sum, colSum + i, sizeof sum);
        std::memcpy(&sq, colSq + i, sizeof sq);
        for (ptrdiff_t k = lanes; k <= Reach * lanes; k += lanes) {
            std::memcpy(&a, colSum + ptrdiff_t(i) - k, sizeof a);
            std::memcpy(&b, colSum + ptrdiff_t(i) + k, sizeof b);
            std::memcpy(&c, colSq + ptrdiff_t(i) - k, sizeof c);
            std::memcpy(&d, colSq + ptrdiff_t(i) + k, sizeof d);
            sum = sum + a + b;
            sq += c + d;
        }
        F inv;
        std::memcpy(&inv, invCount + i, sizeof inv);
        const F mean = __builtin_convertvector(__builtin_convertvector(sum, I), F) * inv;
        const F v = __builtin_convertvector(I(sq), F) * inv - mean * mean;
        // atLeast(v, 0): the bits of v where v is not below 0.
        const F var = F(~(v < F{}) & I(v));
        const F keep = var / (var + eps);
        const I g = __builtin_convertvector(keep * kGainScale + 0.5f, I);
        const I o = __builtin_convertvector(__builtin_convertvector(256 - g, F) * mean * (kOffsetScale / kGainScale)
                                                + 0.5f,
                                            I);
        const U16 g16 = __builtin_convertvector(g, U16), o16 = __builtin_convertvector(o, U16);
        std::memcpy(gain + i, &g16, sizeof g16);
        std::memcpy(offset + i, &o16, sizeof o16);
    }
    plain::windowGains<Reach>(colSum + i, colSq + i, invCount + i, eps, n - i, gain + i, offset + i);
}

// Four blocks a step into eight pixels (32-byte vectors whatever the copy:
// the step's shuffles are fixed), padded to whole steps: the row has room.
FACETONE_INLINE void spread(const uint16_t *from, uint16_t *to, size_t blocks, uint16_t alpha)
{
    typedef uint16_t Lanes16 __attribute__((vector_size(32)));
    const Lanes16 colours = {0xffff, 0xffff, 0xffff, 0, 0xffff, 0xffff, 0xffff, 0, 0xffff, 0xffff, 0xffff, 0,
                             0xffff, 0xffff, 0xffff, 0};
    const Lanes16 alphas = ~colours & alpha;
    const size_t n = (blocks + 3) / 4 * 4 * kBlockLanes;
    for (size_t i = 0, o = 0; i < n; i += 4 * kBlockLanes, o += 32) {
        Lanes16 centre, left, right;
        std::memcpy(&centre, from + i, sizeof centre);
        std::memcpy(&left, from + i - kBlockLanes, sizeof left);
        std::memcpy(&right, from + i + kBlockLanes, sizeof right);
        const Lanes16 l = (centre * 3 + left) >> 2, r = (centre * 3 + right) >> 2;
        const Lanes16 first = __builtin_shufflevector(l, r, 0, 1, 2, 0, 16, 17, 18, 0, 3, 4, 5, 0, 19, 20, 21, 0);
        const Lanes16 second = __builtin_shufflevector(l, r, 6, 7, 8, 0, 22, 23, 24, 0, 9, 10, 11, 0, 25, 26, 27, 0);
        const Lanes16 firstPixels = (first & colours) | alphas, secondPixels = (second & colours) | alphas;
        std::memcpy(to + o, &firstPixels, sizeof firstPixels);
        std::memcpy(to + o + 16, &secondPixels, sizeof secondPixels);
    }
}

// Bytes / 2 lanes a step, in 16 bits.
template <size_t Bytes>
FACETONE_INLINE void blendFourRows(const uint8_t *const src[4], uint8_t *const dst[4], size_t lanes,
                                   const uint16_t *gu, const uint16_t *gl, const uint16_t *ou, const uint16_t *ol)
{
    using U16 = Vec<uint16_t, Bytes>;
    using U8 = Vec<uint8_t, Bytes / 2>;
    constexpr size_t step = Bytes / 2;
    size_t i = 0;
    for (; i + step <= lanes; i += step) {
        U16 a, b, c, d;
        std::memcpy(&a, gu + i, Bytes);
        std::memcpy(&b, gl + i, Bytes);
        std::memcpy(&c, ou + i, Bytes);
        std::memcpy(&d, ol + i, Bytes);
        const U16 gainStep = 2 * (b - a), offsetStep = 2 * (d - c);
        U16 gain8 = 7 * a + b, offset = 7 * c + d;
        for (int row = 0; row < 4; ++row) {
            U8 v;
            std::memcpy(&v, src[row] + i, sizeof v);
            const U16 out = ((gain8 >> 3) * __builtin_convertvector(v, U16) + offset + 128) >> 8;
            const U8 bytes = __builtin_convertvector(out, U8);
            std::memcpy(dst[row] + i, &bytes, sizeof bytes);
            gain8 += gainStep;
            offset += offsetStep;
        }
    }
    const uint8_t *const srcRest[4] = {src[0] + i, src[1] + i, src[2] + i, src[3] + i};
    uint8_t *const dstRest[4] = {dst[0] + i, dst[1] + i, dst[2] + i, dst[3] + i};
    plain::blendFourRows(srcRest, dstRest, lanes - i, gu + i, gl + i, ou + i, ol + i);
}

template <size_t Bytes>
FACETONE_INLINE void blendRow(const uint8_t *src, uint8_t *dst, size_t lanes, uint16_t own, const uint16_t *gn,
                              const uint16_t *gf, const uint16_t *on, const uint16_t *of)
{
    using U16 = Vec<uint16_t, Bytes>;
    using U8 = Vec<uint8_t, Bytes / 2>;
    constexpr size_t step = Bytes / 2;
    const uint16_t other = uint16_t(8 - own);
    size_t i = 0;
    for (; i + step <= lanes; i += step) {
        U16 a, b, c, d;
        U8 v;
        std::memcpy(&a, gn + i, Bytes);
        std::memcpy(&b, gf + i, Bytes);
        std::memcpy(&c, on + i, Bytes);
        std::memcpy(&d, of + i, Bytes);
        std::memcpy(&v, src + i, sizeof v);
        const U16 gain8 = own * a + other * b, offset = own * c + other * d;
        const U16 out = ((gain8 >> 3) * __builtin_convertvector(v, U16) + offset + 128) >> 8;
        const U8 bytes = __builtin_convertvector(out, U8);
        std::memcpy(dst + i, &bytes, sizeof bytes);
    }
    plain::blendRow(src + i, dst + i, lanes - i, own, gn + i, gf + i, on + i, of + i);
}

// Pixels of two rows summed over blocks of 2 x 2, values and squares of
// the colour lanes, two blocks a step in plain SSE2 (no byte shuffles): each
// block's two pixels are put side by side per channel, so that a
// multiply-add sums a pair's squares and another (by ones) the pair itself.
// A block's four sums are blue, green, red and alpha; the next block's store
// overwrites the alpha, and a row's last one lands in its spare room.
FACETONE_INLINE void sumBlocks(const uint8_t *a, const uint8_t *b, int width, uint16_t *blockSum, uint32_t *blockSq)
{
    const int whole = width / 4 * 4; // pixels in whole steps
    const __m128i zero = _mm_setzero_si128(), ones = _mm_set1_epi16(1);
    // 16-bit lanes b0 g0 r0 a0 b1 g1 r1 a1 to b0 b1 g0 g1 r0 r1 a0 a1.
    const auto paired = [](__m128i v) { return _mm_unpacklo_epi16(v, _mm_srli_si128(v, 8)); };
    for (int x = 0; x < whole; x += 4) {
        const __m128i ra = _mm_loadu_si128(reinterpret_cast<const __m128i *>(a + 4 * x));
        const __m128i rb = _mm_loadu_si128(reinterpret_cast<const __m128i *>(b + 4 * x));
        const __m128i a0 = paired(_mm_unpacklo_epi8(ra, zero)), a1 = paired(_mm_unpackhi_epi8(ra, zero));
        const __m128i b0 = paired(_mm_unpacklo_epi8(rb, zero)), b1 = paired(_mm_unpackhi_epi8(rb, zero));
        const __m128i squares0 = _mm_add_epi32(_mm_madd_epi16(a0, a0), _mm_madd_epi16(b0, b0));
        const __m128i squares1 = _mm_add_epi32(_mm_madd_epi16(a1, a1), _mm_madd_epi16(b1, b1));
        const __m128i sums = _mm_packs_epi32(_mm_madd_epi16(_mm_add_epi16(a0, b0), ones),
                                             _mm_madd_epi16(_mm_add_epi16(a1, b1), ones));
        const size_t at = size_t(x / 2) * kBlockLanes;
        _mm_storel_epi64(reinterpret_cast<__m128i *>(blockSum + at), sums);
        _mm_storel_epi64(reinterpret_cast<__m128i *>(blockSum + at + kBlockLanes), _mm_unpackhi_epi64(sums, sums));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(blockSq + at), squares0);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(blockSq + at + kBlockLanes), squares1);
    }
    plain::sumBlocks(a + 4 * whole, b + 4 * whole, width - whole, blockSum + size_t(whole / 2) * kBlockLanes,
                     blockSq + size_t(whole / 2) * kBlockLanes);
}

// As sumBlocks, eight pixels a step: each 128-bit half works as the step
// above on its four pixels, and the four blocks are stored in order.
__attribute__((target("avx2"))) void sumBlocksAvx2(const uint8_t *a, const uint8_t *b, int width,
                                                   uint16_t *blockSum, uint32_t *blockSq)
{
    const int whole = width / 8 * 8;
    const __m256i zero = _mm256_setzero_si256(), ones = _mm256_set1_epi16(1);
    for (int x = 0; x < whole; x += 8) {
        const __m256i ra = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(a + 4 * x));
        const __m256i rb = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(b + 4 * x));
        const __m256i la = _mm256_unpacklo_epi8(ra, zero), ha = _mm256_unpackhi_epi8(ra, zero);
        const __m256i lb = _mm256_unpacklo_epi8(rb, zero), hb = _mm256_unpackhi_epi8(rb, zero);
        const __m256i a0 = _mm256_unpacklo_epi16(la, _mm256_srli_si256(la, 8));
        const __m256i a1 = _mm256_unpacklo_epi16(ha, _mm256_srli_si256(ha, 8));
        const __m256i b0 = _mm256_unpacklo_epi16(lb, _mm256_srli_si256(lb, 8));
        const __m256i b1 = _mm256_unpacklo_epi16(hb, _mm256_srli_si256(hb, 8));
        const __m256i squares0 = _mm256_add_epi32(_mm256_madd_epi16(a0, a0), _mm256_madd_epi16(b0, b0));
        const __m256i squares1 = _mm256_add_epi32(_mm256_madd_epi16(a1, a1), _mm256_madd_epi16(b1, b1));
        const __m256i sums = _mm256_packs_epi32(_mm256_madd_epi16(_mm256_add_epi16(a0, b0), ones),
                                                _mm256_madd_epi16(_mm256_add_epi16(a1, b1), ones));
        const __m128i sumsLow = _mm256_castsi256_si128(sums), sumsHigh = _mm256_extracti128_si256(sums, 1);
        const size_t at = size_t(x / 2) * kBlockLanes;
        _mm_storel_epi64(reinterpret_cast<__m128i *>(blockSum + at), sumsLow);
        _mm_storel_epi64(reinterpret_cast<__m128i *>(blockSum + at + kBlockLanes), _mm_unpackhi_epi64(sumsLow, sumsLow));
        _mm_storel_epi64(reinterpret_cast<__m128i *>(blockSum + at + 2 * kBlockLanes), sumsHigh);
        _mm_storel_epi64(reinterpret_cast<__m128i *>(blockSum + at + 3 * kBlockLanes),
                         _mm_unpackhi_epi64(sumsHigh, sumsHigh));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(blockSq + at), _mm256_castsi256_si128(squares0));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(blockSq + at + kBlockLanes), _mm256_castsi256_si128(squares1));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(blockSq + at + 2 * kBlockLanes),
                         _mm256_extracti128_si256(squares0, 1));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(blockSq + at + 3 * kBlockLanes),
                         _mm256_extracti128_si256(squares1, 1));
    }
    sumBlocks(a + 4 * whole, b + 4 * whole, width - whole, blockSum + size_t(whole / 2) * kBlockLanes,
              blockSq + size_t(whole / 2) * kBlockLanes);
}

// One copy's functions, built for its instruction set.
#define FACETONE_COPY(Name, Target, Bytes)                                                                          \
    namespace Name {                                                                                                \
    __attribute__((target(Target))) void lanes16(uint16_t *sum, const uint16_t *e, const uint16_t *l, size_t n)    \
    {                                                                                                               \
        wide::lanes<uint16_t, Bytes>(sum, e, l, n);                                                                 \
    }                                                                                                               \
    __attribute__((target(Target))) void lanes32(uint32_t *sum, const uint32_t *e, const uint32_t *l, size_t n)    \
    {                                                                                                               \
        wide::lanes<uint32_t, Bytes>(sum, e, l, n);                                                                 \
    }                                                                                                               \
    __attribute__((target(Target))) void sumBlocks(const uint8_t *a, const uint8_t *b, int w, uint16_t *s,         \
                                                   uint32_t *q)                                                     \
    {                                                                                                               \
        if (Bytes >= 32)                                                                                            \
            wide::sumBlocksAvx2(a, b, w, s, q);                                                                     \
        else                                                                                                        \
            wide::sumBlocks(a, b, w, s, q);                                                                         \
    }                                                                                                               \
    template <int Reach>                                                                                            \
    __attribute__((target(Target))) void windowGains(const uint16_t *cs, const uint32_t *cq, const float *inv,     \
                                                     float eps, size_t n, uint16_t *g, uint16_t *o)                 \
    {                                                                                                               \
        wide::windowGains<Reach, Bytes>(cs, cq, inv, eps, n, g, o);                                                 \
    }                                                                                                               \
    __attribute__((target(Target))) void spread(const uint16_t *from, uint16_t *to, size_t blocks, uint16_t a)     \
    {                                                                                                               \
        wide::spread(from, to, blocks, a);                                                                          \
    }                                                                                                               \
    __attribute__((target(Target))) void blendFourRows(const uint8_t *const s[4], uint8_t *const d[4], size_t n,   \
                                                       const uint16_t *gu, const uint16_t *gl, const uint16_t *ou, \
                                                       const uint16_t *ol)                                          \
    {                                                                                                               \
        wide::blendFourRows<Bytes>(s, d, n, gu, gl, ou, ol);                                                        \
    }                                                                                                               \
    __attribute__((target(Target))) void blendRow(const uint8_t *s, uint8_t *d, size_t n, uint16_t own,            \
                                                  const uint16_t *gn, const uint16_t *gf, const uint16_t *on,       \
                                                  const uint16_t *of)                                               \
    {                                                                                                               \
        wide::blendRow<Bytes>(s, d, n, own, gn, gf, on, of);                                                        \
    }                                                                                                               \
    constexpr Kernels kKernels = {lanes16,                                                                          \
                                  lanes32,                                                                          \
                                  sumBlocks,                                                                        \
                                  {windowGains<1>, windowGains<2>, windowGains<3>},                                 \
                                  spread,                                                                           \
                                  blendFourRows,                                                                    \
                                  blendRow};                                                                        \
    }

FACETONE_COPY(sse42, "sse4.2", 16)
FACETONE_COPY(avx2, "avx2", 32)
FACETONE_COPY(avx512, "avx512f,avx512bw", 64)
#undef FACETONE_COPY

} // namespace wide
#endif

bool processorRuns(VectorCopy copy)
{
    switch (copy) {
    case VectorCopy::Plain:
        return true;
#ifdef FACETONE_VECTOR_COPIES
    case VectorCopy::Sse42:
        return __builtin_cpu_supports("sse4.2");
    case VectorCopy::Avx2:
        return __builtin_cpu_supports("avx2");
    case VectorCopy::Avx512:
        return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
#endif
    default:
        return false;
    }
}

const Kernels &kernels(VectorCopy copy)
{
    switch (copy) {
#ifdef FACETONE_VECTOR_COPIES
    case VectorCopy::Sse42:
        return wide::sse42::kKernels;
    case VectorCopy::Avx2:
        return wide::avx2::kKernels;
    case VectorCopy::Avx512:
        return wide::avx512::kKernels;
#endif
    default:
        return plain::kKernels;
    }
}

// The widest copy the processor runs, found once.
VectorCopy widestCopy()
{
    static const VectorCopy widest = [] {
        for (VectorCopy c : {VectorCopy::Avx512, VectorCopy::Avx2, VectorCopy::Sse42})
            if (processorRuns(c))
                return c;
        return VectorCopy::Plain;
    }();
    return widest;
}

// One smoothing pass: its sizes and where its working rows are.
struct Smoothing
{
    const Kernels *k;
    const uint8_t *in;
    size_t inPitch;
    const uint8_t *zeros; // a row of them
    int w, h;
    int reach; // blocks on either side of the window's centre block
    float eps;
    size_t lanes, blockLanes, rowLanes; // rowLanes: a spread row, in whole steps
    size_t blockPitch;                  // block rows apart in the ring, with room for a step's spare lanes
    int blocksX, blocksY;
    int samplesY; // sample rows: every other block row
    int blockRing;
    int summedRows = -1; // block rows added into the column sums so far
    int leftRows = 0;    // block rows taken out of them again, from the top
    int lastRows = -1;
    uint16_t *blockSum, *colSum; // window sums fit: at most 49 * 4 * 255
    uint32_t *blockSq, *colSq;
    float *invCount;
    uint16_t *sampleGain, *sampleOffset, *gain, *offset;
};

// Block row k: picture rows 2k and 2k + 1 (zeros below the picture) summed
// over 2 x 2 pixels, into its place in the ring.
void takeBlockRow(Smoothing &m, int k)
{
    const uint8_t *a = m.in + size_t(2 * k) * m.inPitch;
    const bool second = 2 * k + 1 < m.h;
    const size_t slot = size_t(k % m.blockRing) * m.blockPitch;
    m.k->sumBlocks(a, second ? a + m.inPitch : m.zeros, m.w, m.blockSum + slot, m.blockSq + slot);
}

// Sample row s: the window of (2 reach + 1) x (2 reach + 1) blocks centred
// on each block of block row 2s, as a gain and an offset per lane, spread
// over the full width into its place in the ring of two: a picture row reads
// the sample rows either side of it, and rows are written in order.
void takeSampleRow(Smoothing &m, int s)
{
    const int k = 2 * s;
    const int reach = m.reach, blocksX = m.blocksX, blocksY = m.blocksY;
    const size_t blockLanes = m.blockLanes;

    // The column sums slide down: each block row entering below takes out
    // the one leaving above (still in the ring); past the bottom, rows only
    // leave.
    auto ringRow = [&](const auto *ring, int row) { return ring + size_t(row % m.blockRing) * m.blockPitch; };
    for (; m.summedRows < std::min(k + reach, blocksY - 1); ++m.summedRows) {
        const int entering = m.summedRows + 1, leaving = entering - 2 * reach - 1;
        takeBlockRow(m, entering);
        m.k->lanes16(m.colSum, ringRow(m.blockSum, entering), leaving >= 0 ? ringRow(m.blockSum, leaving) : nullptr,
                     blockLanes);
        m.k->lanes32(m.colSq, ringRow(m.blockSq, entering), leaving >= 0 ? ringRow(m.blockSq, leaving) : nullptr,
                     blockLanes);
        if (leaving >= 0)
            m.leftRows = leaving + 1;
    }
    for (; m.leftRows < k - reach; ++m.leftRows) {
        m.k->lanes16(m.colSum, nullptr, ringRow(m.blockSum, m.leftRows), blockLanes);
        m.k->lanes32(m.colSq, nullptr, ringRow(m.blockSq, m.leftRows), blockLanes);
    }

    // Pixels in each clipped window, as 1 / count per lane.
    const int rows = std::min(m.h, 2 * (k + reach + 1)) - std::max(0, 2 * (k - reach));
    if (rows != m.lastRows) {
        for (int i = 0; i < blocksX; ++i) {
            const int cols = std::min(m.w, 2 * (i + reach + 1)) - std::max(0, 2 * (i - reach));
            const float inv = 1.0f / float(rows * cols);
            for (size_t c = 0; c < kBlockLanes; ++c)
                m.invCount[size_t(i) * kBlockLanes + c] = inv;
        }
        m.lastRows = rows;
    }

    uint16_t *const sampleGain = m.sampleGain + kBlockLanes, *const sampleOffset = m.sampleOffset + kBlockLanes;
    // The reach is 1 to 3 blocks (a radius of 2 to 6 pixels).
    m.k->windowGains[std::clamp(reach, 1, 3) - 1](m.colSum, m.colSq, m.invCount, m.eps, blockLanes, sampleGain,
                                                  sampleOffset);
    // The blocks beyond either side repeat the last ones.
    for (size_t c = 0; c < kBlockLanes; ++c) {
        m.sampleGain[c] = sampleGain[c];
        m.sampleOffset[c] = sampleOffset[c];
        sampleGain[blockLanes + c] = sampleGain[blockLanes - kBlockLanes + c];
        sampleOffset[blockLanes + c] = sampleOffset[blockLanes - kBlockLanes + c];
    }

    // Alpha lanes keep their value (gain 1, offset 0).
    const size_t slot = size_t(s % 2) * m.rowLanes;
    m.k->spread(sampleGain, m.gain + slot, size_t(blocksX), uint16_t(kGainScale));
    m.k->spread(sampleOffset, m.offset + slot, size_t(blocksX), 0);
}

// The picture rows between sample rows s - 1 and s, their sample rows taken
// as needed. Sample row s is centred half a row below picture row 4s, so
// rows 4s - 3 to 4s lie 3.5, 2.5, 1.5 and 0.5 rows above it and four rows
// apart from s - 1: s weighs 1, 3, 5 and 7 eighths in them. Row 0 takes
// sample row 0 alone; the rows below the last sample row (s one past it)
// take that one alone. In place the rows are read where they are written.
void writeRows(Smoothing &m, int &sampled, int s, uint8_t *out, size_t outPitch, const CurveTables *curves)
{
    const int first = std::max(4 * s - 3, 0), last = std::min(4 * s, m.h - 1);
    if (first > last)
        return;
    const int upper = std::max(s - 1, 0), lower = std::min(s, m.samplesY - 1);
    while (sampled < lower)
        takeSampleRow(m, ++sampled);
    const uint16_t *gu = m.gain + size_t(upper % 2) * m.rowLanes, *gl = m.gain + size_t(lower % 2) * m.rowLanes;
    const uint16_t *ou = m.offset + size_t(upper % 2) * m.rowLanes, *ol = m.offset + size_t(lower % 2) * m.rowLanes;
    const uint8_t *src[4];
    uint8_t *dst[4];
    for (int y = first; y <= last; ++y) {
        src[y - first] = m.in + size_t(y) * m.inPitch;
        dst[y - first] = out + size_t(y) * outPitch;
    }
    if (last - first == 3) {
        m.k->blendFourRows(src, dst, m.lanes, gu, gl, ou, ol);
    } else {
        // Row 0, or the last rows: one sample row on both sides.
        for (int y = first; y <= last; ++y) {
            const uint16_t lowerEighths = uint16_t(2 * (y - 4 * s + 4) - 1);
            m.k->blendRow(src[y - first], dst[y - first], m.lanes, lowerEighths, gl, gu, ol, ou);
        }
    }
    // While the rows are still in the cache.
    if (curves)
        for (int y = first; y <= last; ++y)
            applyCurves(*curves, dst[y - first], m.w);
}

// Edge-preserving smoothing: each pixel moves towards the mean of the
// window around it by how little that window varies compared with eps,
// out = keep * v + (1 - keep) * mean with keep = var / (var + eps), per
// colour channel. keep and (1 - keep) * mean change slowly across the
// picture, so they are worked out on blocks of 2 x 2 pixels (a window of
// (2 reach + 1)^2 blocks, 2r + 1 pixels wide or one more or less), for
// every block across and every other block row down, and spread back over
// the pixels linearly. Column sums slide down the block rows, so the cost
// does not depend on the radius. Block rows are summed ahead of the rows
// written, so the picture may be filtered in place.
void smooth(const uint8_t *in, int inPitch, int w, int h, uint8_t *out, int outPitch, double strength,
            const CurveTables *curves, const Kernels &kernels)
{
    const int r = 2 + int(std::lround(4 * strength));
    const float sigma = float(70.0 * strength);
    const float eps = sigma * sigma;

    // A strength too small for float leaves eps 0: every window keeps its
    // pixels, so the picture passes unchanged.
    if (!(eps > 0)) {
        copyWithCurves(in, inPitch, w, h, out, outPitch, curves);
        return;
    }

    Smoothing m;
    m.k = &kernels;
    m.in = in;
    m.inPitch = size_t(inPitch);
    m.w = w;
    m.h = h;
    m.reach = r / 2;
    m.eps = eps;
    m.blocksX = (w + 1) / 2;
    m.blocksY = (h + 1) / 2;
    m.samplesY = (m.blocksY + 1) / 2;
    m.lanes = size_t(w) * 4;
    m.blockLanes = size_t(m.blocksX) * kBlockLanes;
    m.blockPitch = m.blockLanes + 8;
    m.blockRing = 2 * m.reach + 2;
    // Whole steps of four blocks for the spread, and an even width.
    const size_t spreadBlocks = size_t(m.blocksX + 3) / 4 * 4;
    const size_t spreadLanes = spreadBlocks * kBlockLanes;
    m.rowLanes = spreadBlocks * 8;
    const size_t colPad = size_t(m.reach) * kBlockLanes;

    Scratch &s = scratch();
    s.blockSum.resize(size_t(m.blockRing) * m.blockPitch);
    s.blockSq.resize(size_t(m.blockRing) * m.blockPitch);
    s.colSum.assign(m.blockLanes + 2 * colPad, 0);
    s.colSq.assign(m.blockLanes + 2 * colPad, 0);
    s.invCount.resize(m.blockLanes);
    s.zeros.assign(m.lanes, 0);
    // One block before the row, and past it the last step's reach.
    s.sampleGain.assign(spreadLanes + 4 * kBlockLanes + 16, 0);
    s.sampleOffset.assign(spreadLanes + 4 * kBlockLanes + 16, 0);
    s.gain.resize(2 * m.rowLanes);
    s.offset.resize(2 * m.rowLanes);
    m.blockSum = s.blockSum.data();
    m.blockSq = s.blockSq.data();
    m.colSum = s.colSum.data() + colPad;
    m.colSq = s.colSq.data() + colPad;
    m.invCount = s.invCount.data();
    m.zeros = s.zeros.data();
    m.sampleGain = s.sampleGain.data();
    m.sampleOffset = s.sampleOffset.data();
    m.gain = s.gain.data();
    m.offset = s.offset.data();

    int sampled = -1;
    for (int sample = 0; sample <= m.samplesY; ++sample)
        writeRows(m, sampled, sample, out, size_t(outPitch), curves);
}

} // namespace

bool runs(VectorCopy copy)
{
    return processorRuns(copy);
}

void filterSkin(const uint8_t *in, int inPitch, int width, int height, uint8_t *out, int outPitch,
                const SkinLevels &levels)
{
    filterSkin(in, inPitch, width, height, out, outPitch, levels, widestCopy());
}

void filterSkin(const uint8_t *in, int inPitch, int width, int height, uint8_t *out, int outPitch,
                const SkinLevels &levels, VectorCopy copy)
{
    const bool toned = levels.whitening > 0 || levels.warmth > 0;
    ToneCurves lut{};
    if (toned)
        lut = toneCurves(std::min(levels.whitening, 1.0), std::min(std::max(levels.warmth, 0.0), 1.0));
    const CurveTables *curves = toned ? &curveTables(lut, bytePermutes(copy)) : nullptr;
    if (levels.smoothing > 0)
        smooth(in, inPitch, width, height, out, outPitch, std::min(levels.smoothing, 1.0), curves, kernels(copy));
    else
        copyWithCurves(in, inPitch, width, height, out, outPitch, curves);
}

} // namespace facetone

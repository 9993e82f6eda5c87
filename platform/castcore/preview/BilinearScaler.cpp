#include "preview/BilinearScaler.h"

#include <cstddef>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace castcore {

namespace {

// A scaled pixel's two neighbours along one axis: `index` and the next,
// the next weighing `weight` / 128.
struct Tap
{
    int index;
    int weight;
};

// Taps of `count` scaled pixels from `first` on, `to` of them spread over
// `from` source pixels (at least two). Centres are matched: scaled pixel i
// lies at (i + 1/2) * from / to - 1/2 in the source, held at either edge.
std::vector<Tap> taps(int from, int to, int first, int count)
{
    std::vector<Tap> t(static_cast<size_t>(count));
    const int64_t step = (int64_t(from) << 16) / to; // 16.16 fixed point
    for (int i = 0; i < count; ++i) {
        const int64_t at = int64_t(first + i) * step + step / 2 - 32768;
        Tap &tap = t[size_t(i)];
        if (at <= 0) {
            tap = {0, 0};
        } else {
            tap = {int(at >> 16), int(((at & 0xffff) + 256) >> 9)};
            if (tap.index >= from - 1)
                tap = {from - 2, 128};
        }
    }
    return t;
}

} // namespace

bool BilinearScaler::available()
{
#if defined(__SSE2__)
    return true;
#else
    return false;
#endif
}

void BilinearScaler::scale(const uint8_t *src, int srcPitch, int srcWidth, int srcHeight, uint8_t *dst, int dstPitch,
                           const ScaledPart &part)
{
#if defined(__SSE2__)
    if (srcWidth < 2 || srcHeight < 2 || part.partWidth <= 0 || part.partHeight <= 0)
        return;
    const std::vector<Tap> cols = taps(srcWidth, part.width, part.left, part.partWidth);
    const std::vector<Tap> rows = taps(srcHeight, part.height, part.top, part.partHeight);
    // Each column's weights as the pair (left, right) of 16-bit lanes.
    std::vector<int32_t> colWeights(cols.size());
    for (size_t i = 0; i < cols.size(); ++i)
        colWeights[i] = int32_t(uint32_t(128 - cols[i].weight) | uint32_t(cols[i].weight) << 16);

    const __m128i zero = _mm_setzero_si128(), half = _mm_set1_epi32(1 << 13);
    for (int y = 0; y < part.partHeight; ++y) {
        const Tap row = rows[size_t(y)];
        const uint8_t *upper = src + ptrdiff_t(row.index) * srcPitch, *lower = upper + srcPitch;
        const __m128i upperWeight = _mm_set1_epi16(int16_t(128 - row.weight));
        const __m128i lowerWeight = _mm_set1_epi16(int16_t(row.weight));
        uint8_t *out = dst + ptrdiff_t(y) * dstPitch;
        // One scaled pixel as four 32-bit lanes: its two neighbours in each
        // row blended down (at most 255 * 128, within 16 bits), then across
        // by a multiply-add of each channel's pair, in 1/2^14.
        const auto pixel = [&](int x) {
            const size_t at = size_t(cols[size_t(x)].index) * 4;
            const __m128i both = _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(upper + at)),
                                                    _mm_loadl_epi64(reinterpret_cast<const __m128i *>(lower + at)));
            const __m128i down = _mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(both, zero), upperWeight),
                                               _mm_mullo_epi16(_mm_unpackhi_epi8(both, zero), lowerWeight));
            const __m128i pairs = _mm_unpacklo_epi16(down, _mm_srli_si128(down, 8));
            const __m128i across = _mm_madd_epi16(pairs, _mm_set1_epi32(colWeights[size_t(x)]));
            return _mm_srli_epi32(_mm_add_epi32(across, half), 14);
        };
        int x = 0;
        for (; x + 4 <= part.partWidth; x += 4) {
            const __m128i first = _mm_packs_epi32(pixel(x), pixel(x + 1));
            const __m128i second = _mm_packs_epi32(pixel(x + 2), pixel(x + 3));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(out + 4 * x), _mm_packus_epi16(first, second));
        }
        for (; x < part.partWidth; ++x) {
            const int32_t value = _mm_cvtsi128_si32(_mm_packus_epi16(_mm_packs_epi32(pixel(x), zero), zero));
            std::memcpy(out + 4 * x, &value, 4);
        }
    }
#else
    (void)src, (void)srcPitch, (void)srcWidth, (void)srcHeight, (void)dst, (void)dstPitch, (void)part;
#endif
}

} // namespace castcore

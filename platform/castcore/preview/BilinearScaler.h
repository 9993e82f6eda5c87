#pragma once

// Bilinear scaling of 32-bit pictures (four 8-bit channels, premultiplied or
// not) in plain SSE2, for processors on which libyuv has no vector copy of
// its own: its bilinear scaling needs SSSE3 and falls back to plain C, about
// seven times as slow, on processors and virtual machines without it.
// Pixel centres are matched (the picture's edges meet the source's edges);
// weights are in 1/128, so a channel is within 3 of the exact value.

#include <cstdint>

namespace castcore {

struct ScaledPart
{
    int width = 0, height = 0; // the whole scaled picture
    int left = 0, top = 0;     // the part of it written, in its coordinates
    int partWidth = 0, partHeight = 0;
};

class BilinearScaler
{
public:
    // Whether this build has the scaler (x86 with SSE2).
    static bool available();

    // Scales the srcWidth x srcHeight picture `src` (at least 2 x 2, rows
    // srcPitch bytes apart) to part.width x part.height and writes `part`
    // of it to `dst`, which points at the part's top-left pixel (rows
    // dstPitch bytes apart). The part must lie within the scaled picture.
    static void scale(const uint8_t *src, int srcPitch, int srcWidth, int srcHeight, uint8_t *dst, int dstPitch,
                      const ScaledPart &part);
};

} // namespace castcore

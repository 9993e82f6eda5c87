/*
 * Generates a half-scale sine on both channels by stepping a phase by a fixed amount per frame, or
 * writes zeros when the constructor left the step at 0.
 */
#include "audio/WorldAudioDevice.h"

#include "MediaSinks.h"

#include <cmath>
#include <cstring>

namespace castcore {

namespace {

constexpr double kTwoPi = 6.283185307179586;
constexpr double kAmplitude = 0.5 * 32767.0;

} // namespace

WorldAudioDevice::WorldAudioDevice(double toneHz)
{
    // Above Nyquist a sine cannot be sampled; such a device stays silent.
    if (std::isfinite(toneHz) && toneHz > 0.0 && toneHz < kAudioRate / 2.0)
        m_step = kTwoPi * toneHz / kAudioRate;
}

void WorldAudioDevice::read(int16_t *out, int frames)
{
    // A step of 0 means the tone was rejected: not finite, not positive, or at or above half the
    // rate.
    if (m_step == 0.0) {
        std::memset(out, 0, size_t(frames) * kAudioChannels * sizeof(int16_t));
        return;
    }
    for (int i = 0; i < frames; ++i) {
        const auto v = int16_t(std::lround(kAmplitude * std::sin(m_phase)));
        out[2 * i] = v;
        out[2 * i + 1] = v;
        m_phase += m_step;
        // The phase is kept within one turn so it doesn't grow without limit and lose precision.
        if (m_phase >= kTwoPi)
            m_phase -= kTwoPi;
    }
}

} // namespace castcore

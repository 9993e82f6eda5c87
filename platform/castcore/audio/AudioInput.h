#pragma once

#include <cstdint>

namespace castcore {

// One open sound device as the mixer sees it: 48 kHz stereo s16 on demand.
class AudioInput
{
public:
    virtual ~AudioInput() = default;
    // Mixer thread: fills exactly `frames` interleaved stereo frames; what
    // the device has not delivered yet is silence.
    virtual void read(int16_t *out, int frames) = 0;
    // True when read() can only ever give silence, so that nothing needs
    // the mixer to read it while no one takes the sound.
    virtual bool silent() const { return false; }
};

} // namespace castcore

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
    // True when read() can only give silence while no one takes the sound,
    // so that nothing needs the mixer to read it meanwhile.
    virtual bool silent() const { return false; }
    // Mixer thread, each time it looks: whether the sink takes the sound
    // now. A device that costs something to hear may rest while not.
    virtual void setTaken(bool) {}
};

} // namespace castcore

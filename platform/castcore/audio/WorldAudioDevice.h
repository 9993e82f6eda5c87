#pragma once

#include "audio/AudioInput.h"

namespace castcore {

// A device of the world file: a steady sine at its tone (half of full
// scale, both channels), or silence when it has none.
class WorldAudioDevice : public AudioInput
{
public:
    explicit WorldAudioDevice(double toneHz);

    void read(int16_t *out, int frames) override;
    bool silent() const override { return m_step == 0.0; }

private:
    double m_step = 0.0;  // radians per frame; 0 is silence
    double m_phase = 0.0;
};

} // namespace castcore

#pragma once

// One input's volume as the mixer applies it. A change counts from the
// instant it was asked, on the engine clock, and reaches only the sound
// stamped at or after it. The mixer mixes a chunk after its time has passed
// (a level period at once while nobody takes the sound), and a device's
// sound reaches it later still: scaled by the volume of mixing time, a
// change would reach sound from before it was asked, which then leads the
// picture that changed with it.

#include <cstdint>
#include <deque>
#include <mutex>

namespace castcore {

class TimedVolume
{
public:
    explicit TimedVolume(int value = 100);

    // Any thread: 0..100 (clamped) for the sound stamped from `atUs` on.
    void set(int value, int64_t atUs);
    // Mixer thread: scales `frames` interleaved stereo frames at 48 kHz, the
    // first stamped `ptsUs`, each by the volume asked last at or before its
    // own stamp.
    void apply(int16_t *samples, int frames, int64_t ptsUs);

private:
    struct Change
    {
        int value;
        int64_t atUs;
    };

    std::mutex m_mutex;
    int m_value;                  // for sound before the first change pending
    std::deque<Change> m_pending; // in the order asked, instants ascending
};

} // namespace castcore

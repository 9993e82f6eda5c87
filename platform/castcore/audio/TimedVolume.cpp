#include "audio/TimedVolume.h"

#include "MediaSinks.h"

#include <algorithm>

namespace castcore {

namespace {

// Changes older than this behind the newest can no longer meet sound still
// to be mixed (the mixer skips a lag of 200 ms, mixes a level period of
// 100 ms at once, and starts its clock anew after a rest): they are folded
// into the value, so that a mixer that rests keeps no list.
constexpr int64_t kFoldAfterUs = 1000000;

void scale(int16_t *samples, int count, int volume)
{
    if (volume >= 100)
        return;
    for (int i = 0; i < count; ++i)
        samples[i] = int16_t(int(samples[i]) * volume / 100);
}

} // namespace

TimedVolume::TimedVolume(int value) : m_value(std::clamp(value, 0, 100)) {}

void TimedVolume::set(int value, int64_t atUs)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Asked on two threads at once, the later call still comes later.
    if (!m_pending.empty())
        atUs = std::max(atUs, m_pending.back().atUs);
    m_pending.push_back({std::clamp(value, 0, 100), atUs});
    while (m_pending.size() > 1 && m_pending.front().atUs < atUs - kFoldAfterUs) {
        m_value = m_pending.front().value;
        m_pending.pop_front();
    }
}

void TimedVolume::apply(int16_t *samples, int frames, int64_t ptsUs)
{
    int from = 0;
    int value = 100;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        while (!m_pending.empty()) {
            const Change &change = m_pending.front();
            // The first frame stamped at or after the change.
            const int64_t offsetUs = change.atUs - ptsUs;
            const int64_t at = offsetUs <= 0 ? 0 : (offsetUs * kAudioRate + 999999) / 1000000;
            if (at >= frames)
                break;
            scale(samples + size_t(from) * kAudioChannels, int(at - from) * kAudioChannels, m_value);
            from = int(at);
            m_value = change.value;
            m_pending.pop_front();
        }
        value = m_value;
    }
    scale(samples + size_t(from) * kAudioChannels, (frames - from) * kAudioChannels, value);
}

} // namespace castcore

/*
 * Holds interleaved frames in a bounded FIFO under one mutex, for a producer that pushes and a
 * consumer that pulls. When a push would overflow, the oldest frames are dropped and counted. A
 * pull that runs short pads the rest with zeros and waits again until m_prime frames have
 * gathered. trimDelay tracks the lowest fill over each capacity's worth of pulled frames and cuts
 * the excess when the buffer never drained below m_slack.
 */
#include "audio/SampleRing.h"

#include "MediaSinks.h"

#include <algorithm>
#include <cstring>

namespace castcore {

// The capacity is at least 1, the prime lies in 0..capacity and the slack in prime..capacity. The
// lowest fill starts at capacity so that the first window's minimum is taken from real counts.
SampleRing::SampleRing(int capacityFrames, int primeFrames, int slackFrames)
    : m_buffer(size_t(std::max(1, capacityFrames)) * kAudioChannels)
    , m_capacity(std::max(1, capacityFrames))
    , m_prime(std::clamp(primeFrames, 0, m_capacity))
    , m_slack(std::clamp(slackFrames, m_prime, m_capacity))
    , m_lowestFill(m_capacity)
{
}

void SampleRing::push(const int16_t *samples, int frames)
{
    if (frames <= 0)
        return;
    std::lock_guard<std::mutex> lock(m_mutex);
    // With capacity 100, a push of 130 frames counts 30 as dropped and writes only the last 100.
    if (frames > m_capacity) {
        // Only the newest capacity's worth can be kept.
        const int skip = frames - m_capacity;
        m_dropped += skip;
        // A null pointer writes silence, as the memset below shows.
        if (samples)
            samples += size_t(skip) * kAudioChannels;
        frames = m_capacity;
    }
    // With count 90, capacity 100 and a push of 20, the 10 oldest frames are dropped first.
    const int overflow = m_count + frames - m_capacity;
    if (overflow > 0)
        dropOldest(overflow);
    // The write position is just after the newest frame; the loop below splits a run that wraps
    // past the end of the buffer.
    int write = (m_read + m_count) % m_capacity;
    int left = frames;
    while (left > 0) {
        const int run = std::min(left, m_capacity - write);
        int16_t *dst = m_buffer.data() + size_t(write) * kAudioChannels;
        const size_t bytes = size_t(run) * kAudioChannels * sizeof(int16_t);
        if (samples) {
            std::memcpy(dst, samples, bytes);
            samples += size_t(run) * kAudioChannels;
        } else {
            std::memset(dst, 0, bytes);
        }
        write = (write + run) % m_capacity;
        left -= run;
    }
    m_count += frames;
    if (m_priming && m_count >= m_prime)
        m_priming = false;
}

void SampleRing::pull(int16_t *out, int frames)
{
    if (frames <= 0)
        return;
    std::lock_guard<std::mutex> lock(m_mutex);
    // While priming, nothing is handed out even if some frames are waiting.
    const int ready = m_priming ? 0 : std::min(frames, m_count);
    copyOut(out, ready);
    if (ready < frames) {
        // The padding is zeros; with m_prime at 0 the ring never primes again.
        std::memset(out + size_t(ready) * kAudioChannels, 0,
                    size_t(frames - ready) * kAudioChannels * sizeof(int16_t));
        // Ran dry: gather a few fragments again before playing on.
        m_priming = m_prime > 0;
    }
    trimDelay(frames);
}

void SampleRing::dropOldest(int frames)
{
    m_read = (m_read + frames) % m_capacity;
    m_count -= frames;
    m_dropped += frames;
}

// With capacity 100, prime 3 and slack 10: if the fill never went below 25 over 100 pulled frames,
// 22 frames are dropped, so the lowest fill would have been 3.
void SampleRing::trimDelay(int pulled)
{
    m_lowestFill = std::min(m_lowestFill, m_count);
    m_watched += pulled;
    if (m_watched < m_capacity)
        return;
    if (m_lowestFill > m_slack)
        dropOldest(m_lowestFill - m_prime);
    m_lowestFill = m_count;
    m_watched = 0;
}

// Callers pass no more than m_count frames.
void SampleRing::copyOut(int16_t *out, int frames)
{
    int left = frames;
    while (left > 0) {
        const int run = std::min(left, m_capacity - m_read);
        std::memcpy(out, m_buffer.data() + size_t(m_read) * kAudioChannels,
                    size_t(run) * kAudioChannels * sizeof(int16_t));
        out += size_t(run) * kAudioChannels;
        m_read = (m_read + run) % m_capacity;
        m_count -= run;
        left -= run;
    }
}

// The count covers the whole life of the ring, from both overflow and trimming.
int64_t SampleRing::droppedFrames() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_dropped;
}

} // namespace castcore

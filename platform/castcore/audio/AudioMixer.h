#pragma once

// The mixer thread: every 10 ms takes 480 frames from each open input,
// scales them by their volume (each frame by the one asked before its
// stamp), adds them (saturating) and hands the chunk to the sink; every
// 100 ms reports each open input's peak level. While the sink takes no
// sound it wakes once a level period and mixes the period's chunks at once;
// while moreover no open input can sound it rests, once it has reported
// their silence, until an input or the sink changes. Each time it looks it
// tells its inputs whether the sink takes the sound.

#include "audio/AudioInput.h"
#include "audio/LevelMeter.h"
#include "audio/TimedVolume.h"
#include "MediaSinks.h"

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace castcore {

class AudioMixer
{
public:
    static constexpr int kChunkFrames = kAudioRate / 100;
    static constexpr int kChunksPerLevel = 10;

    AudioMixer(AudioSink *sink, std::function<void(int type, int level)> level);
    ~AudioMixer();

    AudioMixer(const AudioMixer &) = delete;
    AudioMixer &operator=(const AudioMixer &) = delete;

    // Type 1 microphone, 2 system sound; null closes the type.
    void setInput(int type, std::shared_ptr<AudioInput> input);
    // 0..100 (clamped): gain value / 100, for the sound stamped from now on.
    void setVolume(int type, int value);

    void start();
    void stop();
    // The sink may take sound again: a resting or slow mixer looks again.
    void wake();

private:
    void run(int64_t startUs);
    // With reportLevels: true when every level it reported was 0.
    bool mixChunk(int64_t ptsUs, bool reportLevels);
    bool mayTakeSound() const;
    void tellInputs(bool taken);
    bool anInputMaySound();

    AudioSink *const m_sink;
    const std::function<void(int, int)> m_level;

    std::mutex m_inputsMutex;
    std::shared_ptr<AudioInput> m_inputs[2];
    TimedVolume m_volumes[2];

    // Mixer thread only.
    std::vector<int16_t> m_typeChunk;
    std::vector<int16_t> m_mixChunk;
    LevelMeter m_meters[2];

    std::mutex m_runMutex;
    std::condition_variable m_runCv;
    bool m_stopping = false;
    bool m_news = false; // an input or the sink changed
    std::thread m_thread;
};

} // namespace castcore

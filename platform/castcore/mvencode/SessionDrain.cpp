// The end of a session (neither live nor recording any more): the sound is
// brought to the end of the picture in whole frames, then the encoders are
// flushed, as FFmpeg's muxing example does before the trailer, into the
// outputs stopped with the session, and closed; settings that waited are
// taken up, and the next session opens the encoders anew.

#include "mvencode/EncoderCore.h"

#include "MediaSinks.h"

#include <algorithm>

namespace castcore {

void EncoderCore::requestEnd()
{
    if (!timeline.running() || endPending)
        return;
    endPending = true;
    sessionOn.store(false);
}

void EncoderCore::endSessionSoon()
{
    {
        std::lock_guard<std::mutex> lock(inputMutex);
        requestEnd();
    }
    inputWake.notify_all();
}

void EncoderCore::writeSilence(int64_t frames)
{
    const int block = int(silence.size() / kAudioChannels);
    while (frames > 0 && av_audio_fifo_space(sound) > 0) {
        const int n = int(std::min<int64_t>({frames, block, av_audio_fifo_space(sound)}));
        void *data[1] = {silence.data()};
        av_audio_fifo_write(sound, data, n);
        timeline.laid(n);
        frames -= n;
    }
}

void EncoderCore::drain()
{
    int64_t frames = 0;
    int64_t tailPts = 0;
    int64_t cutUs = 0;
    {
        std::lock_guard<std::mutex> lock(inputMutex);
        cutUs = timeline.videoEndUs();
        // The sound up to the end of the picture, in whole frames.
        const SessionTimeline::SoundEnding ending = timeline.closeSound(av_audio_fifo_size(sound), kSoundChunk);
        frames = ending.take + ending.silence;
        tail.assign(size_t(frames) * kAudioChannels, 0);
        if (ending.take > 0) {
            void *data[1] = {tail.data()};
            av_audio_fifo_read(sound, data, int(ending.take));
        }
        av_audio_fifo_reset(sound);
        tailPts = timeline.takeSound(frames);
        timeline.end();
        route = pushEndAfterDrain ? Route::DrainAll : Route::DrainRecordings;
    }
    cuts.settle(UINT64_MAX, cutUs, mediaNowUs());

    {
        std::lock_guard<std::mutex> codec(codecMutex);
        if (dirty) {
            for (int64_t i = 0; i * kSoundChunk < frames; ++i)
                audio.encode(tail.data() + size_t(i) * kSoundChunk * kAudioChannels, tailPts + i * kSoundChunk,
                             audioSink);
            // What the encoders still hold, as FFmpeg's muxing example does
            // before the trailer. They take nothing after it.
            audio.flush(audioSink);
            video.flush(videoSink);
            audio.close();
            video.close();
            dirty = false;
        }
        applyPending();
    }
    route = Route::Live;
    cuts.closeAll([this](const Cuts::Cut &cut) { close(cut); });

    std::lock_guard<std::mutex> lock(inputMutex);
    endPending = false;
    if (pushEndAfterDrain) {
        pushEndAfterDrain = false;
        push->setLive(false);
    }
}

} // namespace castcore

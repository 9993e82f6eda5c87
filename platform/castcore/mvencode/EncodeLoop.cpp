// The encoder thread: takes the canvases and the sound handed in, gives them
// their timestamps (SessionTimeline), encodes them, and hands every packet
// to the outputs it belongs to: the push, the running recording, and the
// outputs stopped since, up to their cuts (RecordingCuts). A session's end
// is drained (SessionDrain.cpp).

#include "mvencode/EncoderCore.h"

#include "MediaSinks.h"
#include "ThreadSignalStack.h"

#include <algorithm>
#include <chrono>

#include <pthread.h>

namespace castcore {

namespace {
constexpr AVRational kMicroseconds{1, 1000000};
}

void EncoderCore::wakeEncoder()
{
    {
        std::lock_guard<std::mutex> lock(inputMutex); // not between its look and its wait
    }
    inputWake.notify_all();
}

void EncoderCore::run()
{
    pthread_setname_np(pthread_self(), "mvencode-encode");
    const mvplatform::ThreadSignalStack signalStack; // a crash here still writes its dump
    for (;;) {
        Canvas canvas;
        int64_t picturePts = -1;
        int chunks = 0;
        int64_t soundPts = 0;
        uint64_t nextSeq = 0;
        int64_t cutUs = 0;
        bool drainNow = false;
        bool running = false;
        {
            std::unique_lock<std::mutex> lock(inputMutex);
            inputWake.wait(lock, [this] { return !held || stop; });
            inputWake.wait_for(lock, std::chrono::milliseconds(100), [this] {
                return stop || endPending || canvasCount > 0 || requestsPending.load()
                       || av_audio_fifo_size(sound) >= kSoundChunk;
            });
            if (stop && !endPending)
                break;
            if (held && !stop)
                continue; // held while it waited: takes nothing in
            takeRequests();
            // Where the canvases handed in so far end, before the next one.
            nextSeq = canvasCount > 0 ? canvases[size_t(canvasHead)].seq : canvasSeq + 1;
            cutUs = timeline.videoEndUs();
            drainNow = endPending && canvasCount == 0;
            running = timeline.running();
            if (running && !drainNow) {
                if (canvasCount > 0) {
                    canvas = std::move(canvases[size_t(canvasHead)]);
                    canvases[size_t(canvasHead)].image = QImage();
                    canvasHead = (canvasHead + 1) % kCanvasQueue;
                    --canvasCount;
                    picturePts = timeline.videoPts(canvas.clockUs);
                    writeSilence(timeline.silenceDue(canvas.clockUs));
                }
                chunks = std::min(av_audio_fifo_size(sound) / kSoundChunk, kSoundChunksPerPass);
                if (chunks > 0) {
                    void *data[1] = {soundChunks.data()};
                    av_audio_fifo_read(sound, data, chunks * kSoundChunk);
                    soundPts = timeline.takeSound(int64_t(chunks) * kSoundChunk);
                }
            }
        }
        if (drainNow) {
            drain();
            continue;
        }
        if (!running) {
            // No session: nothing more comes for them.
            cuts.closeAll([this](const Cuts::Cut &cut) { close(cut); });
            continue;
        }
        cuts.settle(nextSeq, cutUs, mediaNowUs());
        encodeSound(chunks, soundPts);
        if (picturePts >= 0)
            encodeCanvas(canvas.image, picturePts, canvas.clockUs);
        canvas.image = QImage(); // the compositor may reuse its buffer now
        reviewCuts();
    }
    {
        std::lock_guard<std::mutex> lock(inputMutex);
        takeRequests();
    }
    cuts.closeAll([this](const Cuts::Cut &cut) { close(cut); });
}

void EncoderCore::encodeSound(int chunks, int64_t pts)
{
    if (chunks <= 0)
        return;
    std::lock_guard<std::mutex> lock(codecMutex);
    if (!ensureEncoders())
        return;
    dirty = true;
    for (int i = 0; i < chunks; ++i)
        audio.encode(soundChunks.data() + size_t(i) * kSoundChunk * kAudioChannels, pts + int64_t(i) * kSoundChunk,
                     audioSink);
}

void EncoderCore::encodeCanvas(const QImage &canvas, int64_t pts, int64_t originUs)
{
    std::lock_guard<std::mutex> lock(codecMutex);
    if (!ensureEncoders())
        return;
    dirty = true;
    origins[size_t(pts % int64_t(origins.size()))] = {pts, originUs};
    video.encode(canvas, pts, wantKeyframe.exchange(false), videoSink);
}

// Under codecMutex (the encoders call it).
void EncoderCore::deliver(AVPacket *packet, bool isVideo)
{
    EncodedPacket encoded;
    encoded.packet.reset(av_packet_alloc());
    if (!encoded.packet)
        return;
    av_packet_move_ref(encoded.packet.get(), packet);
    encoded.video = isVideo;
    encoded.generation = params ? params->generation : generation;
    encoded.ptsUs = av_rescale_q(encoded.packet->pts,
                                 isVideo ? AVRational{1, settings.fps} : AVRational{1, kAudioRate}, kMicroseconds);
    if (isVideo) {
        // A picture lasts its slot (the muxer needs it for the last one).
        if (encoded.packet->duration <= 0)
            encoded.packet->duration = 1;
        lastPictureUs = encoded.ptsUs;
        const auto &origin = origins[size_t(encoded.packet->pts % int64_t(origins.size()))];
        if (origin.first == encoded.packet->pts)
            encoded.originUs = origin.second;
    }
    std::shared_ptr<RecordOutput> recorder;
    {
        std::lock_guard<std::mutex> lock(inputMutex);
        recorder = record;
        takeRequests();
    }
    // A drain's packets end the session that is over: they are for the
    // recordings stopped with it, and the broadcast that ends with it, only.
    const uint64_t epoch = liveEpoch.load();
    if (route != Route::DrainRecordings && !cuts.endsBroadcast(epoch))
        push->submit(encoded);
    if (route == Route::Live && recorder)
        recorder->submit(encoded, params);
    cuts.route(encoded.ptsUs, isVideo, epoch, [&](const Cuts::Cut &cut) {
        if (cut.broadcast)
            push->submit(encoded);
        else
            cut.output->submit(encoded, params);
    });
}

void EncoderCore::reviewCuts()
{
    cuts.review(
        lastPictureUs, mediaNowUs(),
        [this](const Cuts::Cut &cut) { return cut.broadcast ? cut.liveEpoch != liveEpoch.load() : cut.output->ended(); },
        [this](const Cuts::Cut &cut) { close(cut); });
}

} // namespace castcore

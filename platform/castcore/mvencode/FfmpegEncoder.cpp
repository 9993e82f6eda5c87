// FfmpegEncoder's interface: what the owner, the video thread and the mixer
// hand over. The jobs behind it are in the files EncoderCore.h lists.

#include "mvencode/FfmpegEncoder.h"

#include "mvencode/EncoderCore.h"

#include "mvencode/PushAddress.h"

extern "C" {
#include <libavutil/log.h>
}

#include <QtGlobal>

#include <algorithm>
#include <chrono>

namespace castcore {

namespace {

constexpr int kSoundBufferFrames = kAudioRate * 4;
// How long the end of the program waits in all for recordings whose ends
// are still being written: each is bounded by its writer's own limit from
// its stop, which comes just before this wait; the rest is slack.
constexpr std::chrono::milliseconds kExitWait =
    std::chrono::milliseconds(RecordOutput::kFinishLimit) + std::chrono::milliseconds(2000);

} // namespace

FfmpegEncoder::FfmpegEncoder(EncodeEvents events) : d(new EncoderCore(std::move(events)))
{
    d->report = std::make_shared<RecordingReport>(d->events.recordingEnded, d->events.recordingEndLost);
    // x264's and the AAC encoder's chatter stays out of the program's output,
    // unless someone chose a level on purpose.
    if (av_log_get_level() == AV_LOG_INFO)
        av_log_set_level(AV_LOG_ERROR);
    d->sound = av_audio_fifo_alloc(AV_SAMPLE_FMT_S16, kAudioChannels, kSoundBufferFrames);
    d->silence.assign(size_t(kAudioRate / 10) * kAudioChannels, 0);
    d->soundChunks.assign(size_t(kSoundChunk) * kSoundChunksPerPass * kAudioChannels, 0);
    d->videoSink = [this](AVPacket *packet) { d->deliver(packet, true); };
    d->audioSink = [this](AVPacket *packet) { d->deliver(packet, false); };
    d->push.reset(new PushOutput(
        d->events,
        [this] {
            std::lock_guard<std::mutex> lock(d->codecMutex);
            return d->ensureEncoders();
        },
        [this] { d->wantKeyframe.store(true); }));
    d->thread = std::thread([this] { d->run(); });
}

FfmpegEncoder::~FfmpegEncoder()
{
    // Whatever ends from here on, the owner ended it.
    d->report->close();
    stopRecording();
    d->live.store(false);
    {
        std::lock_guard<std::mutex> lock(d->inputMutex);
        d->pushEndAfterDrain = false;
        d->push->setLive(false);
        d->requestEnd();
        d->stop = true;
    }
    d->inputWake.notify_all();
    d->thread.join(); // the session's drain first
    d->push.reset();
    // Files being finished take their ends, however slowly their disks take
    // them (the window is gone by now: the program's end comes here last); a
    // disk whose write has been stuck as long as the recording's watch
    // allows is not waited for, and keeps its writer, which owns what it uses.
    const auto giveUpAt = std::chrono::steady_clock::now() + kExitWait;
    for (const auto &recorder : d->finishing) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(giveUpAt - std::chrono::steady_clock::now());
        if (!recorder->waitDone(std::max(left, std::chrono::milliseconds(0)), RecordOutput::kStuckLimit))
            qWarning("engine: recording %s still being finished at exit", recorder->requestedPath().c_str());
    }
    av_audio_fifo_free(d->sound);
}

void FfmpegEncoder::connect(const std::string &url)
{
    std::string why;
    if (!PushAddress::acceptable(url, &why)) {
        qWarning("engine: push address refused (%s): %s", why.c_str(), PushAddress::masked(url).c_str());
        if (d->events.pushState)
            d->events.pushState(url, false);
        return;
    }
    d->push->connect(url);
}

void FfmpegEncoder::setLive(bool live)
{
    d->live.store(live);
    if (live) {
        d->liveEpoch.fetch_add(1);
        {
            std::lock_guard<std::mutex> lock(d->inputMutex);
            d->pushEndAfterDrain = false;
            d->push->setLive(true);
        }
        d->wantKeyframe.store(true);
        return;
    }
    if (d->recordingOn()) {
        // The recording goes on: the broadcast ends with the last picture
        // handed in so far, and its sound with it (once per broadcast).
        const uint64_t epoch = d->liveEpoch.load();
        if (d->pushEndEpoch.exchange(epoch) != epoch) {
            std::lock_guard<std::mutex> lock(d->inputMutex);
            d->requests.askBroadcastEnd(d->canvasSeq, epoch);
            d->requestsPending.store(true);
        }
        d->wakeEncoder();
        return;
    }
    // Nothing records: the session ends with the broadcast.
    {
        std::lock_guard<std::mutex> lock(d->inputMutex);
        if (d->timeline.running()) {
            // The broadcast ends with the session's drain: its sound too.
            d->requestEnd();
            d->pushEndAfterDrain = true;
        } else {
            d->push->setLive(false);
        }
    }
    d->wakeEncoder();
}

bool FfmpegEncoder::active() const
{
    return d->live.load() || d->recordingOn();
}

SendLatency FfmpegEncoder::sendLatency() const
{
    return d->push->latency();
}

void FfmpegEncoder::onCanvas(const QImage &canvas, int64_t ptsUs)
{
    if (!active()) {
        if (d->sessionOn.load())
            d->endSessionSoon();
        return;
    }
    if (canvas.isNull())
        return;
    bool dropped = false;
    {
        std::lock_guard<std::mutex> lock(d->inputMutex);
        // The last session's drain comes first.
        if (d->endPending || d->stop)
            return;
        if (!d->timeline.running()) {
            d->timeline.setFrameRate(d->sessionFps.load());
            d->timeline.begin(ptsUs);
            d->sessionOn.store(true);
        }
        if (ptsUs < d->timeline.originUs())
            return;
        if (d->canvasCount == kCanvasQueue) {
            // The encoder is behind: the oldest canvas leaves.
            d->canvases[size_t(d->canvasHead)].image = QImage();
            d->canvasHead = (d->canvasHead + 1) % kCanvasQueue;
            --d->canvasCount;
            dropped = true;
        }
        EncoderCore::Canvas &slot = d->canvases[size_t((d->canvasHead + d->canvasCount) % kCanvasQueue)];
        slot.image = canvas;
        slot.clockUs = ptsUs;
        slot.seq = ++d->canvasSeq;
        ++d->canvasCount;
    }
    d->inputWake.notify_one();
    if (dropped)
        d->push->countEncoderDrop();
}

void FfmpegEncoder::onAudio(const int16_t *samples, int frames, int64_t ptsUs)
{
    if (!samples || frames <= 0)
        return;
    if (!active()) {
        if (d->sessionOn.load())
            d->endSessionSoon();
        return;
    }
    bool ready = false;
    {
        std::lock_guard<std::mutex> lock(d->inputMutex);
        if (!d->timeline.running() || d->endPending)
            return;
        const SessionTimeline::SoundPlacement place = d->timeline.placeSound(ptsUs, frames);
        d->writeSilence(place.silence);
        // A stalled encoder loses the newest sound rather than growing the buffer.
        const int n = std::min(place.take, av_audio_fifo_space(d->sound));
        if (n > 0) {
            void *data[1] = {const_cast<int16_t *>(samples + size_t(place.skip) * kAudioChannels)};
            av_audio_fifo_write(d->sound, data, n);
            d->timeline.laid(n);
        }
        ready = av_audio_fifo_size(d->sound) >= kSoundChunk;
    }
    if (ready)
        d->inputWake.notify_one();
}

void FfmpegEncoder::holdEncoding(bool held)
{
    {
        std::lock_guard<std::mutex> lock(d->inputMutex);
        d->held = held;
    }
    d->inputWake.notify_all();
}

int FfmpegEncoder::canvasesWaiting() const
{
    std::lock_guard<std::mutex> lock(d->inputMutex);
    return d->canvasCount;
}

} // namespace castcore

castcore::Encoder *mvencode_create_encoder(const castcore::EncodeEvents *events)
{
    return new castcore::FfmpegEncoder(events ? *events : castcore::EncodeEvents{});
}

// Video settings, and opening the encoders anew: settings asked for while
// an encoding runs wait for the end of its session; encoders opened again at
// the same settings make the same streams, so the outputs go on with them.

#include "mvencode/EncoderCore.h"
#include "mvencode/FfmpegEncoder.h"

#include <QtGlobal>

#include <cstring>

namespace castcore {

namespace {

bool sameParameters(const AVCodecParameters *a, const AVCodecParameters *b)
{
    return a->codec_id == b->codec_id && a->width == b->width && a->height == b->height
           && a->sample_rate == b->sample_rate && a->extradata_size == b->extradata_size
           && (a->extradata_size == 0 || std::memcmp(a->extradata, b->extradata, size_t(a->extradata_size)) == 0);
}

} // namespace

StreamParamsPtr EncoderCore::ensureEncoders()
{
    if (!reopen && params && video.isOpen() && audio.isOpen())
        return params;
    if (reopen) {
        video.close();
        audio.close();
        reopen = false;
    }
    std::string error;
    if (!audio.isOpen() && !audio.open(&error)) {
        qWarning("engine: cannot open the AAC encoder: %s", error.c_str());
        params.reset();
        return nullptr;
    }
    const Settings &s = settings;
    if (!video.isOpen() && !video.open(s.width, s.height, s.fps, s.bitRate, &error)) {
        qWarning("engine: cannot open the H.264 encoder at %dx%d %d fps %d bit/s: %s", s.width, s.height, s.fps,
                 s.bitRate, error.c_str());
        params.reset();
        return nullptr;
    }
    auto fresh = std::make_shared<StreamParams>();
    fresh->video = avcodec_parameters_alloc();
    fresh->audio = avcodec_parameters_alloc();
    if (!fresh->video || !fresh->audio || !video.parameters(fresh->video) || !audio.parameters(fresh->audio)) {
        params.reset();
        return nullptr;
    }
    fresh->videoTimeBase = AVRational{1, s.fps};
    fresh->frameRate = AVRational{s.fps, 1};
    fresh->audioTimeBase = AVRational{1, kAudioRate};
    fresh->bitRate = s.bitRate + AudioEncoder::kBitRate;
    // Encoders opened again at the same settings make the same streams: the
    // outputs go on with them.
    if (params && params->bitRate == fresh->bitRate && av_cmp_q(params->frameRate, fresh->frameRate) == 0
        && sameParameters(params->video, fresh->video) && sameParameters(params->audio, fresh->audio))
        return params;
    fresh->generation = ++generation;
    params = fresh;
    qInfo("engine: encoders ready: H.264 %dx%d %d fps %d bit/s, AAC 48 kHz stereo", fresh->video->width,
          fresh->video->height, s.fps, s.bitRate);
    return params;
}

void EncoderCore::applyPending()
{
    if (!pending)
        return;
    if (!(*pending == settings)) {
        settings = *pending;
        reopen = true;
        sessionFps.store(settings.fps);
        qInfo("engine: video settings %dx%d %d fps %d bit/s taken up", settings.width, settings.height,
              settings.fps, settings.bitRate);
    }
    pending.reset();
}

void FfmpegEncoder::configure(int width, int height, int fps, int bitRate)
{
    if (width < 16 || height < 16 || width > 8192 || height > 8192 || fps < 1 || fps > 120 || bitRate < 10000) {
        qWarning("engine: video settings %dx%d %d fps %d bit/s refused", width, height, fps, bitRate);
        return;
    }
    const EncoderCore::Settings wanted{width, height, fps, bitRate};
    std::lock_guard<std::mutex> lock(d->codecMutex);
    // A running encoding keeps its settings to its end: both streams and
    // every output go on unchanged.
    if (d->live.load() || d->recordingOn() || d->sessionOn.load() || d->dirty) {
        if (wanted == d->settings) {
            d->pending.reset();
        } else if (!d->pending || !(*d->pending == wanted)) {
            d->pending = wanted;
            qInfo("engine: video settings %dx%d %d fps %d bit/s wait for the broadcast and the recording to end",
                  width, height, fps, bitRate);
        }
        return;
    }
    d->pending.reset();
    if (wanted == d->settings && (d->params || d->reopen))
        return;
    d->settings = wanted;
    d->sessionFps.store(fps);
    // Encoders hold tens of megabytes: an idle program opens them only when
    // a push or a recording first needs them.
    d->reopen = true;
}

} // namespace castcore

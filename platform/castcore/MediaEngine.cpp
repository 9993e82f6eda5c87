/*
 * Builds the media pipeline and drives it. The constructor makes the encoder client first and
 * hands it to the audio engine and, as sink, to the compositor. It also has the encoder wake both
 * of them when it wants data. start, reconfigure and shutdown set up or tear down the encoder,
 * compositor, preview and audio. Push, live and recording calls go straight to the encoder.
 */
#include "MediaEngine.h"

#include "EngineThreads.h"
#include "scene/SceneState.h"

namespace castcore {

MediaEngine::MediaEngine(SceneState &state, EngineThreads &threads, MediaEvents events)
    : m_events(std::move(events))
    , m_loader("castcore-load")
    , m_preview(std::make_unique<PreviewOutput>())
{
    // The encoder gets only the push, bit rate, dropped-frame and recording events; fps,
    // performance and overlay go to the compositor.
    EncodeEvents encode;
    encode.pushState = m_events.pushState;
    encode.kbps = m_events.kbps;
    encode.framesDropped = m_events.framesDropped;
    encode.recordingEnded = m_events.recordingEnded;
    encode.recordingEndLost = m_events.recordingEndLost;
    // Made before the audio engine and the compositor, because both are given its pointer.
    m_encoder = std::make_unique<EncodeLibraryClient>(std::move(encode));
    m_audio = std::make_unique<AudioEngine>(m_encoder.get(), m_events.audioLevel);
    CompositorEvents compose;
    compose.fps = m_events.videoFps;
    compose.performance = m_events.performance;
    compose.overlay = m_events.overlay;
    m_compositor = std::make_unique<Compositor>(state, threads.video(), m_loader, std::move(compose));
    m_compositor->setSink(m_encoder.get());
    m_encoder->setWanted([this] {
        m_compositor->wake();
        m_audio->wake();
    });
}

MediaEngine::~MediaEngine()
{
    // Shuts the pipeline down before stopping the loader thread, whose pending tasks are dropped.
    shutdown();
    m_loader.stop(mvplatform::CallbackThread::Pending::Drop);
}

void MediaEngine::start(const LiveVideoConfig &config, WId window)
{
    m_encoder->configure(config.width, config.height, config.frameRate, config.bitRate);
    // Cleared first, so a window of 0 or a failed attach leaves the compositor with no preview.
    m_compositor->setPreview(nullptr);
    if (window && m_preview->attach(window))
        m_compositor->setPreview(m_preview.get());
    m_compositor->start(config.frameRate);
    m_audio->start();
}

void MediaEngine::reconfigure(const LiveVideoConfig &config)
{
    m_encoder->configure(config.width, config.height, config.frameRate, config.bitRate);
    // Restarted only when already running, so reconfiguring before start does not begin composing.
    if (m_compositor->running())
        m_compositor->start(config.frameRate);
}

void MediaEngine::shutdown()
{
    // The compositor stops first, so it is no longer drawing when its preview is cleared and the
    // window detached.
    m_compositor->stop();
    m_compositor->setPreview(nullptr);
    m_preview->detach();
    m_audio->stop();
    m_encoder->setLive(false);
    m_encoder->stopRecording();
}

void MediaEngine::connectPush(const std::string &url)
{
    m_encoder->connect(url);
}

void MediaEngine::setLive(bool live)
{
    m_encoder->setLive(live);
}

bool MediaEngine::startRecording(const std::string &path)
{
    return m_encoder->startRecording(path);
}

void MediaEngine::stopRecording()
{
    m_encoder->stopRecording();
}

bool MediaEngine::recording() const
{
    return m_encoder->recording();
}

} // namespace castcore

/*
 * Forwards to an Encoder made from the loaded library on first need. m_owned owns it under
 * m_mutex, and m_encoder publishes the same pointer with release and acquire, so frame, sound and
 * state calls read it without the lock and do nothing while it is null. Settings given earlier are
 * kept and applied when the encoder is made.
 */
#include "output/EncodeLibraryClient.h"

#include "output/EncodeLibrary.h"

namespace castcore {

EncodeLibraryClient::EncodeLibraryClient(EncodeEvents events) : m_events(std::move(events)) {}

EncodeLibraryClient::~EncodeLibraryClient()
{
    // Cleared before the encoder is destroyed, so readers that do not take the lock find null from
    // here on.
    m_encoder.store(nullptr, std::memory_order_release);
    m_owned.reset();
}

Encoder *EncodeLibraryClient::ensureEncoder()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_owned) {
        m_owned = EncodeLibrary::createEncoder(m_events);
        if (!m_owned)
            return nullptr;
        // Applied before publishing, so no frame reaches an encoder without the settings already
        // asked for.
        if (m_configured)
            m_owned->configure(m_width, m_height, m_fps, m_bitRate);
        m_encoder.store(m_owned.get(), std::memory_order_release);
    }
    return m_owned.get();
}

void EncodeLibraryClient::configure(int width, int height, int fps, int bitRate)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_configured = true;
    m_width = width;
    m_height = height;
    m_fps = fps;
    m_bitRate = bitRate;
    if (m_owned)
        m_owned->configure(width, height, fps, bitRate);
}

void EncodeLibraryClient::connect(const std::string &url)
{
    // Without a library the push is reported as failed here, as the encoder itself would report
    // it.
    if (Encoder *r = ensureEncoder())
        r->connect(url);
    else if (m_events.pushState)
        m_events.pushState(url, false);
}

void EncodeLibraryClient::setLive(bool live)
{
    // Ending what never began needs no library.
    if (Encoder *r = live ? ensureEncoder() : encoder())
        r->setLive(live);
    // Called on going live even when no encoder could be made.
    if (live && m_wanted)
        m_wanted();
}

bool EncodeLibraryClient::startRecording(const std::string &path)
{
    Encoder *r = ensureEncoder();
    const bool started = r && r->startRecording(path);
    if (started && m_wanted)
        m_wanted();
    return started;
}

void EncodeLibraryClient::stopRecording()
{
    if (Encoder *r = encoder())
        r->stopRecording();
}

bool EncodeLibraryClient::recording() const
{
    const Encoder *r = encoder();
    return r && r->recording();
}

bool EncodeLibraryClient::active() const
{
    const Encoder *r = encoder();
    return r && r->active();
}

SendLatency EncodeLibraryClient::sendLatency() const
{
    const Encoder *r = encoder();
    return r ? r->sendLatency() : SendLatency{};
}

void EncodeLibraryClient::onCanvas(const QImage &canvas, int64_t ptsUs)
{
    if (Encoder *r = encoder())
        r->onCanvas(canvas, ptsUs);
}

void EncodeLibraryClient::onAudio(const int16_t *samples, int frames, int64_t ptsUs)
{
    if (Encoder *r = encoder())
        r->onAudio(samples, frames, ptsUs);
}

} // namespace castcore

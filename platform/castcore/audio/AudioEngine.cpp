/*
 * Picks the source of each kind of sound, either a sound server's capture or a world device, and
 * hands it to one mixer. devices() records which keys the server listed, and open() uses that
 * record to choose between a server capture and a world tone, so a key must appear in the latest
 * listing before it can be recorded from the server. Each open raises that kind's generation.
 * While running, a keeper thread calls anyLost() and reopenLost(), which connect and open captures
 * outside m_mutex and keep a result only if its kind's generation is still the same. m_mutex
 * guards the connection, keys and opened devices, and m_runMutex orders start() against stop().
 */
#include "audio/AudioEngine.h"

#include "audio/AudioMixer.h"
#include "audio/PulseCapture.h"
#include "audio/PulseClient.h"
#include "ThreadSignalStack.h"
#include "audio/WorldAudioDevice.h"

#include <QString>

#include <algorithm>
#include <optional>

#include <pthread.h>

namespace castcore {

namespace {

constexpr std::chrono::milliseconds kConnectTimeout{1500};
constexpr std::chrono::milliseconds kRequestTimeout{1000};
// A server that let a connection time out is not asked again for this long,
// so that listing devices does not stall the caller each time.
constexpr int64_t kSlowServerPauseUs = 3000000;

QByteArray utf8(const std::u16string &text)
{
    // Keys are UTF-16, but log messages and server source names take UTF-8 bytes.
    return QString::fromStdU16String(text).toUtf8();
}

} // namespace

AudioEngine::AudioEngine(AudioSink *sink, std::function<void(int type, int level)> level)
    : m_mixer(new AudioMixer(sink, std::move(level)))
    , m_wake(std::make_shared<KeeperWakeup>())
{
}

AudioEngine::~AudioEngine()
{
    // The keeper and mixer threads are joined before any member goes, so neither of them reads an
    // input that is being destroyed.
    stop();
    // Inputs hold the server connection: they go first, the connection last.
    m_mixer.reset();
    for (ServerDevice &d : m_opened)
        d.capture.reset();
    m_server.reset();
}

std::function<void()> AudioEngine::wakeKeeper() const
{
    // The lambda copies the shared pointer, so the wakeup object lives as long as any copy of the
    // callback does.
    return [wake = m_wake] { wake->wake(); };
}

std::shared_ptr<PulseClient> AudioEngine::server()
{
    // A connection that is no longer ready is dropped, and a new one is tried.
    if (m_server && m_server->isReady())
        return m_server;
    m_server.reset();
    // The times are in microseconds. After a timeout at 10,000,000 µs, no connection is tried
    // again before 13,000,000 µs.
    if (mediaNowUs() < m_retryAfterUs)
        return nullptr;
    bool timedOut = false;
    m_server = PulseClient::connect(kConnectTimeout, &timedOut, wakeKeeper());
    if (timedOut) {
        qWarning("engine: the sound server did not answer within %lld ms; using the world's devices",
                 static_cast<long long>(kConnectTimeout.count()));
        m_retryAfterUs = mediaNowUs() + kSlowServerPauseUs;
    }
    // A failure without a timeout sets no pause, so the next call tries again at once.
    return m_server;
}

std::vector<AudioDevice> AudioEngine::devices(const World &world)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // The keys are cleared first, so a failed listing leaves none, and open() then treats every
    // device as a world one.
    m_serverKeys.clear();
    if (const std::shared_ptr<PulseClient> client = server()) {
        if (std::optional<std::vector<AudioDevice>> listed = client->sources(kRequestTimeout)) {
            for (const AudioDevice &d : *listed)
                m_serverKeys.push_back(d.key);
            return *listed;
        }
    }
    return world.audioDevices;
}

bool AudioEngine::open(const AudioDevice &device)
{
    // Only kinds 1 and 2 are valid, because kind - 1 indexes the two-entry m_opened.
    if (device.kind != AudioMicrophone && device.kind != AudioSystemSound) {
        qWarning("engine: sound device %s has no kind %d", utf8(device.key).constData(), device.kind);
        return false;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    ServerDevice &opened = m_opened[device.kind - 1];
    const bool onServer = std::find(m_serverKeys.begin(), m_serverKeys.end(), device.key) != m_serverKeys.end();
    if (!onServer) {
        m_mixer->setInput(device.kind, std::make_shared<WorldAudioDevice>(device.toneHz));
        // An empty key makes the keeper ignore this kind. The generation still rises, so a reopen
        // already under way for the old server device is dropped.
        opened = ServerDevice{{}, nullptr, opened.generation + 1, false};
        qInfo("engine: sound device %s opened (world, tone %g Hz)", utf8(device.key).constData(), device.toneHz);
        return true;
    }
    std::string why;
    const std::shared_ptr<PulseCapture> capture =
        PulseCapture::open(server(), utf8(device.key).toStdString(), kRequestTimeout, &why);
    // On failure the mixer keeps the previous input of this kind, and m_opened is left as it was.
    if (!capture) {
        qWarning("engine: cannot record %s: %s", utf8(device.key).constData(), why.c_str());
        qWarning("engine: cannot open sound device %s", utf8(device.key).constData());
        return false;
    }
    m_mixer->setInput(device.kind, capture);
    opened = ServerDevice{device.key, capture, opened.generation + 1, false};
    qInfo("engine: sound device %s opened (server)", utf8(device.key).constData());
    return true;
}

void AudioEngine::setVolume(int channel, int value)
{
    m_mixer->setVolume(channel, value);
}

void AudioEngine::start()
{
    std::lock_guard<std::mutex> run(m_runMutex);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_mixer->start();
    }
    if (!m_keeper.joinable()) {
        // The flag is cleared before the thread starts, so a stop flag left over from an earlier
        // stop() cannot end the new keeper.
        m_wake->setStopping(false);
        m_keeper = std::thread(&AudioEngine::keep, this);
    }
}

void AudioEngine::stop()
{
    std::lock_guard<std::mutex> run(m_runMutex);
    if (m_keeper.joinable()) {
        // The flag is set before the join so the keeper can leave its loop. m_mutex is taken only
        // after the join, because the keeper takes m_mutex too.
        m_wake->setStopping(true);
        m_keeper.join();
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    m_mixer->stop();
    // Nobody takes their sound now: the server keeps it.
    for (ServerDevice &d : m_opened)
        if (d.capture)
            d.capture->setTaken(false);
}

void AudioEngine::wake()
{
    m_mixer->wake();
}

void AudioEngine::keep()
{
    const mvplatform::ThreadSignalStack signalStack; // a crash here still writes its dump
    pthread_setname_np(pthread_self(), "castcore-keeper");
    // Kept connects DeviceKeeper's questions to this engine's anyLost() and reopenLost().
    struct Kept : DeviceKeeper::Devices
    {
        AudioEngine *engine;
        explicit Kept(AudioEngine *e) : engine(e) {}
        bool lost() override { return engine->anyLost(); }
        bool reopen() override { return engine->reopenLost(); }
    } kept(this);
    DeviceKeeper::run(kept, *m_wake);
}

bool AudioEngine::anyLost()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    bool lost = false;
    for (ServerDevice &d : m_opened) {
        // A kind with no server key is skipped, as is a capture that has not ended. A key with a
        // null capture counts as lost.
        if (d.key.empty() || (d.capture && !d.capture->ended()))
            continue;
        lost = true;
        // The flag limits the log to once per loss. reopenLost() clears it when the device is
        // back.
        if (!d.lost)
            qWarning("engine: sound device %s lost; it is opened again when it returns", utf8(d.key).constData());
        d.lost = true;
    }
    return lost;
}

bool AudioEngine::reopenLost()
{
    std::shared_ptr<PulseClient> client;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The connection is copied under the lock, so the slow connect below does not hold m_mutex
        // and block devices() or open().
        if (m_server && m_server->isReady())
            client = m_server;
    }
    if (!client) {
        client = PulseClient::connect(kConnectTimeout, nullptr, wakeKeeper(), &m_wake->stopping());
        if (!client)
            return false;
        qInfo("engine: the sound server answers again");
        std::lock_guard<std::mutex> lock(m_mutex);
        // server() may have connected in the meantime. That connection is kept, so one connection
        // is shared.
        if (m_server && m_server->isReady())
            client = m_server;
        else
            m_server = client;
    }
    return reopenLost(client);
}

bool AudioEngine::reopenLost(const std::shared_ptr<PulseClient> &client)
{
    struct Lost
    {
        int kind;
        std::u16string key;
        uint64_t generation;
    };
    std::vector<Lost> lost;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The lost devices are gathered under the lock, and each capture is opened outside it.
        for (int kind : {AudioMicrophone, AudioSystemSound}) {
            const ServerDevice &d = m_opened[kind - 1];
            if (!d.key.empty() && (!d.capture || d.capture->ended()))
                lost.push_back({kind, d.key, d.generation});
        }
    }
    bool all = true;
    for (const Lost &l : lost) {
        if (m_wake->stopping())
            return false;
        // By its own source name: another device never stands in for it.
        std::string why;
        std::shared_ptr<PulseCapture> capture =
            PulseCapture::open(client, utf8(l.key).toStdString(), kRequestTimeout, &why);
        if (!capture) {
            all = false;
            continue;
        }
        std::lock_guard<std::mutex> lock(m_mutex);
        ServerDevice &d = m_opened[l.kind - 1];
        // Example: a loss is recorded at generation 3, and then the user opens another device,
        // which makes it 4. The capture made for 3 is discarded.
        if (d.generation != l.generation)
            continue; // opened anew meanwhile; that one stands
        d.capture = capture;
        d.lost = false;
        m_mixer->setInput(l.kind, capture);
        qInfo("engine: sound device %s opened again (server)", utf8(l.key).constData());
    }
    // The result is false if any open failed, so the keeper tries again.
    return all;
}

} // namespace castcore

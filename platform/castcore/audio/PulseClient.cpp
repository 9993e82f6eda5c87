/*
 * Connects to a PulseAudio server through libpulse's threaded main loop and lets other threads
 * wait on it with a time limit. Callbacks on the loop thread store the context state in an atomic
 * and call wake(), and waitUntil re-checks its condition each time. connect() waits until the
 * state is READY, a final state, the deadline, or a cancel, and only then subscribes to source
 * events. sources() hands a stack-owned listing to the info callback and cancels that operation
 * under the loop lock before returning. The destructor clears callbacks under the lock before it
 * disconnects and stops the loop.
 */
#include "audio/PulseClient.h"

#include <pulse/error.h>
#include <pulse/introspect.h>
#include <pulse/operation.h>
#include <pulse/subscribe.h>

#include <QString>

#include <algorithm>

namespace castcore {

namespace {

std::u16string fromUtf8(const char *text)
{
    // A null string from the server becomes an empty string rather than an error.
    return text ? QString::fromUtf8(text).toStdU16String() : std::u16string();
}

bool isFinal(int state)
{
    return state == PA_CONTEXT_FAILED || state == PA_CONTEXT_TERMINATED;
}

// Shared by the sources() caller and the loop thread. done is atomic because waitUntil reads it
// without the loop lock; devices and failed are read only after sources() has taken that lock.
struct SourceListing
{
    PulseClient *client = nullptr;
    std::vector<AudioDevice> devices;
    std::atomic<bool> done{false};
    bool failed = false;
};

void onSourceInfo(pa_context *, const pa_source_info *info, int eol, void *userdata)
{
    auto *listing = static_cast<SourceListing *>(userdata);
    // A positive eol ends the list and a negative eol reports an error, so failed is set only on
    // the error; a null entry is also treated as the end.
    if (eol != 0 || !info) {
        listing->failed = eol < 0;
        listing->done = true;
        listing->client->wake();
        return;
    }
    AudioDevice device;
    device.key = fromUtf8(info->name);
    // An empty description falls back to the source name.
    device.name = fromUtf8(info->description && *info->description ? info->description : info->name);
    // A source that monitors a sink is system sound; any other source is a microphone.
    device.kind = info->monitor_of_sink != PA_INVALID_INDEX ? AudioSystemSound : AudioMicrophone;
    listing->devices.push_back(device);
}

} // namespace

std::shared_ptr<PulseClient> PulseClient::connect(std::chrono::milliseconds timeout, bool *timedOut,
                                                  std::function<void()> changed, const std::atomic<bool> *cancel)
{
    if (timedOut)
        *timedOut = false;
    std::shared_ptr<PulseClient> client(new PulseClient);
    client->m_changed = std::move(changed);
    client->m_loop = pa_threaded_mainloop_new();
    if (!client->m_loop)
        return nullptr;
    // The loop's thread is not running yet, so no lock is needed to set up.
    client->m_context = pa_context_new(pa_threaded_mainloop_get_api(client->m_loop), "MorvaShow");
    if (!client->m_context)
        return nullptr;
    pa_context_set_state_callback(client->m_context, &PulseClient::onContextState, client.get());
    if (pa_context_connect(client->m_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
        return nullptr;
    if (pa_threaded_mainloop_start(client->m_loop) < 0)
        return nullptr;
    // m_state is atomic, so this check needs no loop lock.
    const auto answered = [&] { return client->m_state == PA_CONTEXT_READY || isFinal(client->m_state); };
    // In short steps when it may be called off: a stopping owner does not
    // wait for a server that hangs.
    const auto step = cancel ? std::chrono::milliseconds(50) : timeout;
    // With a cancel flag and a 2000 ms timeout, this waits in about forty 50 ms steps and checks
    // the flag between them.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (answered() || left.count() <= 0 || (cancel && *cancel))
            break;
        client->waitUntil(answered, std::min(left, step));
    }
    // A connection that became ready is still given up if the cancel came in meanwhile.
    if (client->m_state == PA_CONTEXT_READY && !(cancel && *cancel)) {
        // Sources that appear are news to the owner: a device it lost may be
        // back.
        PulseLock hold(*client);
        pa_context_set_subscribe_callback(client->m_context, &PulseClient::onEvent, client.get());
        if (pa_operation *op = pa_context_subscribe(client->m_context, PA_SUBSCRIPTION_MASK_SOURCE, nullptr, nullptr))
            pa_operation_unref(op);
        return client;
    }
    if (timedOut)
        *timedOut = !isFinal(client->m_state) && !(cancel && *cancel);
    return nullptr;
}

PulseClient::~PulseClient()
{
    // m_loop is null only when creating the loop failed, so there is nothing to stop.
    if (!m_loop)
        return;
    if (m_context) {
        // The loop thread still runs here, so the lock keeps callbacks from running while they are
        // cleared, and none can reach this object afterwards.
        lock();
        pa_context_set_state_callback(m_context, nullptr, nullptr);
        pa_context_set_subscribe_callback(m_context, nullptr, nullptr);
        pa_context_disconnect(m_context);
        pa_context_unref(m_context);
        unlock();
    }
    // Called after unlocking, because stopping waits for the loop thread, which needs the lock to
    // finish.
    pa_threaded_mainloop_stop(m_loop);
    pa_threaded_mainloop_free(m_loop);
}

bool PulseClient::isReady() const
{
    return m_state == PA_CONTEXT_READY;
}

std::optional<std::vector<AudioDevice>> PulseClient::sources(std::chrono::milliseconds timeout)
{
    SourceListing listing;
    listing.client = this;
    pa_operation *op = nullptr;
    {
        PulseLock hold(*this);
        // Without a ready connection this returns at once instead of waiting out the timeout.
        if (!isReady())
            return std::nullopt;
        op = pa_context_get_source_info_list(m_context, &onSourceInfo, &listing);
    }
    if (!op)
        return std::nullopt;
    // The result is not used: listing.done, checked below, tells a finished list from a timeout or
    // a lost connection.
    waitUntil([&] { return listing.done.load(); }, timeout);
    {
        // Under the lock the callback is not running, and after the cancel it
        // never will: the listing may leave this scope.
        PulseLock hold(*this);
        if (pa_operation_get_state(op) == PA_OPERATION_RUNNING)
            pa_operation_cancel(op);
        pa_operation_unref(op);
    }
    // A list that finished without error but holds no sources gives an empty vector, not nullopt.
    if (!listing.done || listing.failed)
        return std::nullopt;
    return std::move(listing.devices);
}

void PulseClient::lock()
{
    pa_threaded_mainloop_lock(m_loop);
}

void PulseClient::unlock()
{
    pa_threaded_mainloop_unlock(m_loop);
}

// Notifying under the wait mutex keeps a wake from landing between a waiter's check and its sleep.
void PulseClient::wake()
{
    std::lock_guard<std::mutex> hold(m_waitMutex);
    m_waitCv.notify_all();
}

void PulseClient::changed()
{
    if (m_changed)
        m_changed();
}

bool PulseClient::waitUntil(const std::function<bool()> &done, std::chrono::milliseconds timeout)
{
    std::unique_lock<std::mutex> hold(m_waitMutex);
    // wait_for returns the predicate's value, so the extra done() makes a connection that ended
    // give false.
    return m_waitCv.wait_for(hold, timeout, [&] { return done() || isFinal(m_state); }) && done();
}

void PulseClient::onContextState(pa_context *context, void *self)
{
    auto *client = static_cast<PulseClient *>(self);
    const pa_context_state_t state = pa_context_get_state(context);
    client->m_state = state;
    // Paired with the exchange below, m_wasReady makes changed() fire once for each connection
    // that was made.
    if (state == PA_CONTEXT_READY)
        client->m_wasReady = true;
    // Only a connection that was made can be lost: an attempt that fails is
    // no news to the owner, who would otherwise try again at once.
    const bool lost = isFinal(state) && client->m_wasReady.exchange(false);
    if (lost)
        qWarning("engine: sound server lost (%s); its devices are silent until it returns",
                 pa_strerror(pa_context_errno(context)));
    // Waiters are woken before the owner is told, so a blocked connect or waitUntil sees the final
    // state.
    client->wake();
    if (lost)
        client->changed();
}

void PulseClient::onEvent(pa_context *, pa_subscription_event_type_t type, uint32_t, void *self)
{
    // Only new sources count; removed or changed sources are not reported.
    if ((type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK) == PA_SUBSCRIPTION_EVENT_SOURCE
        && (type & PA_SUBSCRIPTION_EVENT_TYPE_MASK) == PA_SUBSCRIPTION_EVENT_NEW)
        static_cast<PulseClient *>(self)->changed();
}

} // namespace castcore

/*
 * Receives the engine's and the account service's callbacks on their own threads and turns them
 * into listener calls, overlay updates, Qt signals or jobs queued for the facade's thread. A push
 * answer decides whether the broadcast opens. A failed push moves on to the next live line through
 * changeLiveLine. A successful one confirms the line under m_lineMutex and emits OpenLive. Room
 * messages are classified by the process-wide decoder and passed to the listener and the plug-in
 * host, with gifts looked up in a catalogue that is fetched when first needed.
 */
#include "LiveProxy.h"

#include "IListener.h"
#include "IMessageDecoder.h"
#include "Logger.h"
#include "RuntimePictures.h"
#include "TextHelpers.h"

#include <QImage>
#include <QPainter>

#include <cstdlib>
#include <cstring>

// What the engine and the account service report, on their own threads.
// Each callback passes the facade's callback gate first, so none runs once
// the facade is being torn down.

namespace {

// Codes that are reported to the listener or compared with service answers. kCameraTurnEvent is
// the only scene event onCameraTurn answers, and the two axis values select which rotation it
// reads.
constexpr int kSignedInElsewhere = 211;
constexpr int kLineConfirmRefused = 218;
constexpr int kServiceText = 226;
constexpr int kOpenFailed = 426;
constexpr int kRoomClosed = 219;
constexpr int kCameraTurnEvent = 3;
constexpr int kMirrorAxis = 1;
constexpr int kFlipAxis = 0;

// The room-message decoder of the chat library, one for the process, made
// before main runs.
const std::unique_ptr<IMessageDecoder> g_decoder(CreateMvMessageDecoder());

// Maps the room-closed state to the code sent with OnLiveStatus. A state outside 0 to 2 falls back
// to kRoomClosed, so state 5 is reported as 219.
int liveClosedCode(int state)
{
    switch (state) {
    case 0:
        return 326; // closed by the broadcaster
    case 1:
        return 327; // no viewers
    case 2:
        return 328; // banned
    default:
        return kRoomClosed;
    }
}

} // namespace

// ---- engine ----------------------------------------------------------------

void LiveProxy::OnVideoFps(int fps)
{
    CallbackGate::Pass pass(m_callbackGate);
    if (!pass)
        return;
    if (m_listener)
        m_listener->OnVideoFps(fps);
    // The overlay keeps the value, and the next preview paint on the video thread draws it.
    m_overlay.setFps(fps);
}

// Fills the engine's buffer with the push address as NUL-terminated text. The third argument is
// ignored, and with no service the buffer gets an empty text.
void LiveProxy::GetPushUrl(char *buffer, int size, int)
{
    CallbackGate::Pass pass(m_callbackGate);
    if (!pass || !buffer || size <= 0)
        return;
    std::string url;
    // Receives the service's second answer, which is then dropped.
    int unused = 0;
    if (m_netService)
        m_netService->GetPushAddress(&url, &unused);
    // An address that does not fit is no address: the buffer gets an empty text.
    if (url.size() >= size_t(size))
        url.clear();
    // Copying size()+1 bytes carries the terminator, and the check above keeps this within the
    // buffer: a 10-byte address in a 16-byte buffer writes 11 bytes.
    std::memcpy(buffer, url.c_str(), url.size() + 1);
}

void LiveProxy::OnPushState(const char *url, bool connected, int)
{
    CallbackGate::Pass pass(m_callbackGate);
    // A push answer for a broadcast that was stopped meanwhile opens nothing.
    if (!pass || !isLoggedIn() || !isLiving() || !m_netService)
        return;
    // A failed push tries the next live line. Only a nonzero answer from changeLiveLine clears
    // busy and reaches the listener.
    if (!connected) {
        const int code = changeLiveLine();
        if (code != 0)
            reportLiveFailure(code);
        return;
    }
    int code = 0;
    {
        // Under the line lock. A room that was already live was given its address by
        // GetPushAddress, so nothing is confirmed and code stays 0. Otherwise the line is
        // confirmed, and the line list is freed whatever the answer.
        QMutexLocker lock(&m_lineMutex);
        if (!m_roomWasLive) {
            code = m_netService->ConfirmLiveLine(url ? std::string(url) : std::string());
            freeLiveLinesLocked();
        }
    }
    // Success reports code 0 with empty text, after OpenLive has been emitted.
    if (code == 0) {
        emit OpenLive();
        if (m_listener)
            m_listener->OnLiveStatus(std::string(), 0);
        return;
    }
    emit CloseLive();
    // Every refusal other than 218 and 226 is reported as kOpenFailed, so an answer of 5 becomes
    // 426. Only 226 fetches the service's own text.
    if (code != kLineConfirmRefused && code != kServiceText)
        code = kOpenFailed;
    std::string text;
    if (code == kServiceText)
        m_netService->GetLastErrorText(&text);
    if (m_listener)
        m_listener->OnLiveStatus(text, code);
}

void LiveProxy::OnAudioLevel(int type, int level)
{
    CallbackGate::Pass pass(m_callbackGate);
    if (pass && m_listener)
        m_listener->OnAudioLevel(type, level);
}

void LiveProxy::OnKbps(float kbps)
{
    CallbackGate::Pass pass(m_callbackGate);
    if (pass && m_listener)
        m_listener->OnKbps(kbps);
}

void LiveProxy::OnSystemPerformance(int cpu, int mem)
{
    CallbackGate::Pass pass(m_callbackGate);
    if (!pass)
        return;
    if (m_listener)
        m_listener->OnSystemPerformance(cpu, mem);
    m_overlay.setPerformance(cpu, mem);
}

void LiveProxy::OnFrameDropped(int64_t total, int, float percent)
{
    CallbackGate::Pass pass(m_callbackGate);
    if (pass && m_listener)
        m_listener->OnFrameDropped(total, percent);
}

// The lambda captures a copied string, so the queued report holds no pointer from the engine. A
// null path becomes empty text.
void LiveProxy::OnRecordingEnded(const char *path, int error, bool started)
{
    const std::string file = path ? path : "";
    queueRecordingReport([this, file, error, started] { onRecordingEnded(file, error, started); });
}

void LiveProxy::OnRecordingEndLost(const char *path, int error)
{
    const std::string file = path ? path : "";
    queueRecordingReport([this, file, error] { onRecordingEndLost(file, error); });
}

void LiveProxy::queueRecordingReport(std::function<void()> report)
{
    // The gate is checked here, on the engine thread. A report refused at this point is lost.
    CallbackGate::Pass pass(m_callbackGate);
    if (!pass)
        return;
    // The recording state is the GUI thread's; the report waits for it there
    // and is dropped with the facade.
    QMetaObject::invokeMethod(this, std::move(report), Qt::QueuedConnection);
}

// On the engine's video thread: paints the latest published state and the
// plate, and reads nothing else of the facade.
void LiveProxy::OnPaintOverlay(QPainter *painter)
{
    CallbackGate::Pass pass(m_callbackGate);
    if (pass && painter)
        paintPreviewOverlay(painter);
}

// save and restore bracket the drawing, so the engine gets its painter state back unchanged.
// call_once reads the picture a single time: a missing file is logged once and is then never
// drawn.
void LiveProxy::paintPreviewOverlay(QPainter *painter)
{
    painter->save();
    std::call_once(m_overlayPictureRead, [this] {
        const QString path = QStringLiteral("./effect/systeminfo.png");
        m_overlayPicture = QImage(path);
        if (m_overlayPicture.isNull())
            runtimepictures::logDroppedPicture("preview overlay picture", path);
    });
    if (!m_overlayPicture.isNull())
        painter->drawImage(QRect(8, 6, 260, 22), m_overlayPicture);
    m_overlay.current()->paint(painter);
    painter->restore();
}

// A scene callback that carries the facade as its context pointer. Only event 3 on a camera item
// is answered.
void LiveProxy::onCameraTurn(int event, int itemId, void *context)
{
    if (!context || event != kCameraTurnEvent)
        return;
    LiveProxy *self = static_cast<LiveProxy *>(context);
    CallbackGate::Pass pass(self->m_callbackGate);
    if (!pass || !self->m_scene || self->itemType(itemId) != SceneItemCamera)
        return;
    float flip = 0.0f;
    float mirror = 0.0f;
    // Each axis is read separately, and any nonzero whole part counts as on: 0.5 truncates to 0
    // and reads as off.
    self->m_scene->GetItemRotation(itemId, &flip, kFlipAxis);
    self->m_scene->GetItemRotation(itemId, &mirror, kMirrorAxis);
    if (self->m_listener)
        self->m_listener->OnCameraTurnStatus(int(mirror) != 0, int(flip) != 0);
}

// ---- account service -------------------------------------------------------

void LiveProxy::OnNetEvent(int code)
{
    CallbackGate::Pass pass(m_callbackGate);
    if (!pass)
        return;
    // Signed in elsewhere: the service's room is closed, the broadcast is shown as closed, the
    // listener gets 211 as a live status and the login state drops. Then the code is passed on as
    // a login status like any other.
    if (code == kSignedInElsewhere) {
        if (m_netService)
            m_netService->CloseLive();
        emit CloseLive();
        if (m_listener)
            m_listener->OnLiveStatus(std::string(), kSignedInElsewhere);
        setLoggedIn(false);
    }
    if (m_listener)
        m_listener->OnLoginStatus(code);
}

void LiveProxy::OnLiveClosed(int state, int)
{
    CallbackGate::Pass pass(m_callbackGate);
    if (!pass)
        return;
    emit CloseLive();
    if (m_listener)
        m_listener->OnLiveStatus(std::string(), liveClosedCode(state));
}

// The catalogue is fetched only while it is empty, so a service that returns an empty catalogue is
// asked again on every gift.
void LiveProxy::ensureGiftList()
{
    if (m_netService && m_giftCatalogue.empty())
        m_netService->GetGiftCatalogue(&m_giftCatalogue);
}

// Linear search. An unknown id returns GiftInfo(), and the gift branch routes only a result whose
// id is nonzero.
GiftInfo LiveProxy::findGiftInfo(int id)
{
    for (const GiftInfo &g : m_giftCatalogue)
        if (g.id == id)
            return g;
    return GiftInfo();
}

void LiveProxy::OnRoomMessage(const std::string &text)
{
    CallbackGate::Pass pass(m_callbackGate);
    if (!pass)
        return;
    // The raw text is widened before decoding because the host receives it at the end whatever the
    // type. The listener and host pointers are read once into locals.
    const std::u16string wide = utf8ToWstring(text);
    IListener *listener = m_listener;
    IPluginHost *host = m_plugins;
    // Without a decoder every message counts as invalid, and only the raw copy reaches the host.
    const int type = g_decoder ? g_decoder->GetMessageType(text.c_str()) : MessageType_Invalid;
    bool dropped = false;
    switch (type) {
    case MessageType_Chat: {
        ChatRecord r;
        // dropped takes the decoder's answer, and a nonzero answer ends the case before anything
        // is reported.
        if ((dropped = g_decoder->DecodeChat(text.c_str(), &r) != 0))
            break;
        if (host)
            host->OnChatMessage(r.senderId, utf8ToWstring(r.content).c_str(), utf8ToWstring(r.nickname).c_str(),
                                r.level);
        if (listener)
            listener->OnNewBarrage(r.senderId, r.nickname, r.content, r.level);
        break;
    }
    case MessageType_Gift: {
        ensureGiftList();
        GiftRecord r;
        if ((dropped = g_decoder->DecodeGift(text.c_str(), &r) != 0))
            break;
        const GiftInfo info = findGiftInfo(r.giftId);
        // atoi reads a non-numeric price as 0, so "12" gives 12 and "" gives 0.
        const int price = std::atoi(info.price.c_str());
        const std::u16string nick = utf8ToWstring(r.nickname);
        // Kind "1" is a donation reported to both the listener and the host, while kind "2" goes
        // only to the listener. Every decoded gift, known or not, still reaches the host as a gift
        // message.
        if (info.id != 0 && info.kind == "1") {
            if (listener)
                listener->OnDonaterMsg(r.nickname, price);
            if (host)
                host->OnDonation(r.senderId, nick.c_str(), price);
        } else if (info.id != 0 && info.kind == "2") {
            if (listener)
                listener->OnAmberMsg(r.nickname, r.senderId, info.name, price);
        }
        if (host)
            host->OnGiftMessage(r.giftId, nick.c_str(), utf8ToWstring(info.name).c_str(), r.count);
        break;
    }
    case MessageType_MonthlyTicket: {
        MonthlyTicketRecord r;
        if ((dropped = g_decoder->DecodeMonthlyTicket(text.c_str(), &r) != 0))
            break;
        if (host)
            host->OnMonthlyTicket(r.count, utf8ToWstring(r.nickname).c_str(), r.senderId, r.level);
        if (listener)
            listener->OnMeritMsg(r.nickname, r.level);
        break;
    }
    case MessageType_Effect: {
        EffectRecord r;
        if ((dropped = g_decoder->DecodeEffect(text.c_str(), &r) != 0))
            break;
        if (host)
            host->OnEffectMessage(utf8ToWstring(r.text).c_str(), r.param);
        break;
    }
    case MessageType_Blacklist: {
        BlacklistRecord r;
        if ((dropped = g_decoder->DecodeBlacklist(text.c_str(), &r) != 0))
            break;
        // Only status 0 reports a newly blacklisted user. Any other status is ignored.
        if (r.status == 0 && listener)
            listener->OnNewBlacker(r.userId);
        break;
    }
    default:
        break;
    }
    // A message that says it has a type but does not decode as one reports nothing.
    if (dropped)
        Logger::instance()->write(Logger::LOG_ERROR, "drop room message of type %d: %s", type, text.c_str());
    // Every message that passed the gate reaches the host in raw form, whether it was decoded,
    // dropped or of an unknown type.
    if (host)
        host->OnRawRoomMessage(wide.c_str());
}

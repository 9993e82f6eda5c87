// Room messages, the preview overlay, camera turns, audio devices, plug-ins,
// room operations, and teardown while jobs and callbacks are in flight.

#include "SessionFixture.h"

#include "LiveClock.h"
#include "MessageCodec.h"

#include <QImage>
#include <QPainter>
#include <QTest>

#include <memory>
#include <thread>

using namespace sessiontest;

namespace {

// Gathers every logged castcore call named op, in log order, as one string per call with its
// arguments joined by commas, e.g. args {"77","你好","张三","3"} become "77,你好,张三,3".
QStringList hostCalls(const char *op)
{
    QStringList out;
    for (const mvplatform::CallRecord &r : castcore::control().log().of(op)) {
        QStringList args;
        for (const std::string &a : r.args)
            args << QString::fromStdString(a);
        out << args.join(QLatin1Char(','));
    }
    return out;
}

// Each of these builders fills one record and returns it encoded by chatlink, ready to pass to
// fireRoomMessage as a room message.
std::string chat(int uid, const std::string &nick, const std::string &content, int level)
{
    ChatRecord r;
    r.senderId = uid;
    r.nickname = nick;
    r.content = content;
    r.level = level;
    return chatlink::encodeChat(r);
}

std::string gift(int giftId, int uid, const std::string &nick, int count)
{
    GiftRecord r;
    r.giftId = giftId;
    r.senderId = uid;
    r.nickname = nick;
    r.count = count;
    return chatlink::encodeGift(r);
}

std::string ticket(int level, int uid, int count, const std::string &nick)
{
    MonthlyTicketRecord r;
    r.level = level;
    r.senderId = uid;
    r.count = count;
    r.nickname = nick;
    return chatlink::encodeMonthlyTicket(r);
}

std::string effect(const std::string &text, int param)
{
    EffectRecord r;
    r.text = text;
    r.param = param;
    return chatlink::encodeEffect(r);
}

std::string blacklist(int status, int uid)
{
    BlacklistRecord r;
    r.status = status;
    r.userId = uid;
    return chatlink::encodeBlacklist(r);
}

// Builds an audio device entry with a lookup key, a shown name and a kind such as AudioMicrophone
// or AudioSystemSound.
castcore::AudioDevice device(const std::u16string &key, const std::u16string &name, int kind)
{
    castcore::AudioDevice d;
    d.key = key;
    d.name = name;
    d.kind = kind;
    return d;
}

// Reuses the QString's UTF-16 code units as char16_t, so the length counts code units and a
// surrogate pair stays whole.
std::u16string u16(const QString &s)
{
    return std::u16string(reinterpret_cast<const char16_t *>(s.utf16()), size_t(s.size()));
}

} // namespace

// Every test builds its own SessionFixture, so no session, recorder or host log carries over from
// one test to the next.
class CallbacksTest : public QObject
{
    Q_OBJECT

private slots:
    void roomMessagesReachTheirSignal_data();
    void roomMessagesReachTheirSignal();
    void giftCatalogueAnsweringEmptyIsAskedAgain();
    void badRoomMessagesReportNothing_data();
    void badRoomMessagesReportNothing();
    void overlayFramesTheSelectedItem();
    void overlayFiguresFollowTheEngine();
    void cameraTurnReportsMirrorAndFlip();
    void audioTablesHoldTenOfEachKind();
    void audioDevicesOpenByExactName();
    void currentAudioDeviceAndVolumes();
    void pluginListIsCachedOnceNonEmpty();
    void pluginsOpenAsItems();
    void pluginConfigOnlyForPluginItems();
    void roomOperationsReachTheService();
    void liveClockCountsPastADay_data();
    void liveClockCountsPastADay();
    void destroyWhileAJobAndCallbacksRun();
    void teardownWhileAJobAndCallbacksRun();
};

// Each row gives a room message, the signal it must raise with its arguments, and the plug-in host
// call it must make with comma-joined arguments; an empty hostOp means no host call is checked.
void CallbacksTest::roomMessagesReachTheirSignal_data()
{
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<QString>("signal");
    QTest::addColumn<QVariantList>("args");
    QTest::addColumn<QString>("hostOp");
    QTest::addColumn<QString>("hostArgs");

    // The host argument order differs from the signal order: uid, content, nickname, level.
    QTest::newRow("chat") << QByteArray::fromStdString(chat(77, "张三", "你好", 3)) << "newBarrage"
                          << QVariantList{77, QStringLiteral("张三"), QStringLiteral("你好"), 3} << "OnChatMessage"
                          << "77,你好,张三,3";
    QTest::newRow("donation") << QByteArray::fromStdString(gift(1, 77, "张三", 5)) << "donater"
                              << QVariantList{QStringLiteral("张三"), 1} << "OnDonation" << "77,张三,1";
    // The gift name here comes from the gift catalogue, not from the message, which only carries
    // gift id, sender, nickname and count.
    QTest::newRow("premium gift") << QByteArray::fromStdString(gift(2, 78, "李四", 1)) << "amber"
                                  << QVariantList{QStringLiteral("李四"), 78, QStringLiteral("棒棒糖"), 10}
                                  << "OnGiftMessage" << "2,李四,棒棒糖,1";
    QTest::newRow("monthly ticket") << QByteArray::fromStdString(ticket(2, 79, 4, "王五")) << "merit"
                                    << QVariantList{QStringLiteral("王五"), 2} << "OnMonthlyTicket"
                                    << "4,王五,79,2";
    // A blacklist message with status 0 raises newBlacker with the user id; status 1 raises
    // nothing, as the "not muted" row of the bad-message table shows.
    QTest::newRow("newly muted") << QByteArray::fromStdString(blacklist(0, 80)) << "newBlacker" << QVariantList{80}
                                 << "" << "";
}

void CallbacksTest::roomMessagesReachTheirSignal()
{
    QFETCH(QByteArray, message);
    QFETCH(QString, signal);
    QFETCH(QVariantList, args);
    QFETCH(QString, hostOp);
    QFETCH(QString, hostArgs);
    SessionFixture f;
    authport::control().fireRoomMessage(message.toStdString());
    // Waits for the first emission, then settle lets any late ones arrive, so total() of 1 proves
    // the message raised exactly one signal.
    QVERIFY(f.waitFor(signal, 1));
    f.settle();
    QCOMPARE(f.recorder.last(signal), args);
    QCOMPARE(f.recorder.total(), 1);
    // Signals must reach the recorder on the GUI thread even though the message was fired from the
    // service side.
    QVERIFY(!f.recorder.offGuiThread());
    if (!hostOp.isEmpty())
        QCOMPARE(hostCalls(hostOp.toUtf8().constData()), QStringList{hostArgs});
    // The raw text also goes to the host for every message, alongside any typed host call.
    QCOMPARE(hostCalls("OnRawRoomMessage"), QStringList{QString::fromUtf8(message)});
}

// An empty catalogue answer is not kept: the next gift asks for the catalogue again, and only a
// non-empty answer is cached.
void CallbacksTest::giftCatalogueAnsweringEmptyIsAskedAgain()
{
    SessionFixture f;
    authport::control().scriptEmptyGiftCatalogue();
    authport::control().fireRoomMessage(gift(2, 78, "李四", 1));
    f.settle();
    // Unknown for now: only the plug-in host hears of it, with no name.
    QCOMPARE(f.recorder.total(), 0);
    // The name slot is empty, giving "2,李四,,1".
    QCOMPARE(hostCalls("OnGiftMessage"), QStringList{"2,李四,,1"});
    authport::control().fireRoomMessage(gift(2, 78, "李四", 1));
    QVERIFY(f.waitFor("amber", 1));
    authport::control().fireRoomMessage(gift(9, 78, "李四", 1));
    authport::control().fireRoomMessage(effect("烟花", 5));
    f.settle();
    QCOMPARE(f.recorder.total(), 1);
    // Two requests: one that answered empty and one that filled the cache; gift 9 is missing from
    // the filled catalogue but does not cause a third request.
    QCOMPARE(authport::control().log().count("GetGiftCatalogue"), 2);
    // An id not in the catalogue still reaches the host, with an empty name and no signal.
    QCOMPARE(hostCalls("OnGiftMessage").last(), QStringLiteral("9,李四,,1"));
    // Effect messages go only to the host, as "text,param"; the recorder total stays at the single
    // amber.
    QCOMPARE(hostCalls("OnEffectMessage"), QStringList{"烟花,5"});
}

void CallbacksTest::badRoomMessagesReportNothing_data()
{
    QTest::addColumn<QByteArray>("message");
    const std::string whole = chat(77, "张三", "你好", 3);
    // Half of a valid chat message, cut mid-way.
    QTest::newRow("truncated") << QByteArray::fromStdString(whole.substr(0, whole.size() / 2));
    QTest::newRow("not json") << QByteArray("hello room");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("unknown type") << QByteArray(R"({"type":99,"uid":1})");
    QTest::newRow("not muted") << QByteArray::fromStdString(blacklist(1, 80));
    // A 1 << 20 = 1048576 character content string that is never closed, so the JSON never ends.
    QTest::newRow("huge") << QByteArray::fromStdString("{\"type\":2,\"content\":\"" + std::string(1 << 20, 'x'));
}

void CallbacksTest::badRoomMessagesReportNothing()
{
    QFETCH(QByteArray, message);
    SessionFixture f;
    authport::control().fireRoomMessage(message.toStdString());
    f.settle();
    QCOMPARE(f.recorder.total(), 0);
    // Even an undecodable or empty message is handed to the host raw exactly once.
    QCOMPARE(hostCalls("OnRawRoomMessage").size(), 1);
    QCOMPARE(castcore::control().log().count("OnChatMessage"), 0);
}

void CallbacksTest::overlayFramesTheSelectedItem()
{
    SessionFixture f;
    // The picture is 320 x 180; the item rect set below places it on the canvas.
    const int id = f.proxy->addImage(f.picture(QStringLiteral("p.png"), 320, 180), 255, 3);
    QVERIFY(id > 0);
    f.proxy->setItemRect(id, 320, 180, 640, 360); // canvas 1280 x 720, preview 800 x 450
    f.proxy->setCurrentItemId(id);
    // The preview scale is 800 / 1280 = 0.625: left 320 * 0.625 = 200, top 180 * 0.625 = 112.5
    // drawn at 112, right 960 * 0.625 = 600, bottom 540 * 0.625 = 337.5 drawn at 337.
    QImage picture(800, 450, QImage::Format_RGB32);
    // Each paint starts from black, so any non-black pixel was drawn by the session's overlay
    // handler.
    auto paint = [&] {
        picture.fill(Qt::black);
        QPainter painter(&picture);
        f.engine()->firePaintOverlay(&painter);
    };
    paint();
    // The frame in preview pixels: (200, 112) to (600, 337).
    const QRgb white = qRgb(255, 255, 255);
    QCOMPARE(picture.pixel(200, 200), white);
    QCOMPARE(picture.pixel(600, 200), white);
    QCOMPARE(picture.pixel(400, 112), white);
    QCOMPARE(picture.pixel(400, 337), white);
    // The item's centre stays black: only the outline is drawn, not a fill.
    QCOMPARE(picture.pixel(400, 200), qRgb(0, 0, 0));
    // Handles stand out two pixels beyond the frame.
    QCOMPARE(picture.pixel(198, 110), white);
    QCOMPARE(picture.pixel(400, 110), white);
    QCOMPARE(picture.pixel(602, 339), white);

    // After setItemUnresize the frame stays but its handles are no longer drawn, so (400, 110)
    // turns black.
    f.proxy->setItemUnresize(id);
    paint();
    QCOMPARE(picture.pixel(200, 200), white);
    QCOMPARE(picture.pixel(400, 110), qRgb(0, 0, 0));

    // With no current item, no frame is drawn at all.
    f.proxy->setCurrentItemId(-1);
    paint();
    QCOMPARE(picture.pixel(200, 200), qRgb(0, 0, 0));
    // No effect/ folder here: the overlay goes without its picture, said once.
    const QString dropped = QStringLiteral("drop preview overlay picture: ./effect/systeminfo.png (missing)");
    // Three paints ran, yet the missing-picture message appears once, so it is not repeated on
    // every paint.
    QCOMPARE(testsupport::LogCapture::texts().count(dropped), 1);
}

// The figures line is drawn once per reading and shown until it changes.
void CallbacksTest::overlayFiguresFollowTheEngine()
{
    SessionFixture f;
    // The strip of the preview where the figures line is drawn; only this area is compared between
    // paints.
    const QRect line(12, 8, 260, 22);
    auto paint = [&] {
        QImage picture(800, 450, QImage::Format_RGB32);
        picture.fill(Qt::black);
        QPainter painter(&picture);
        f.engine()->firePaintOverlay(&painter);
        painter.end();
        return picture.copy(line);
    };
    // Counts pixels brighter than mid-grey, a rough measure of how much text was drawn in the
    // strip.
    auto ink = [](const QImage &area) {
        int lit = 0;
        for (int y = 0; y < area.height(); ++y)
            for (int x = 0; x < area.width(); ++x)
                lit += qGray(area.pixel(x, y)) > 128;
        return lit;
    };
    const QImage first = paint();
    QVERIFY(ink(first) > 20);
    // Painting again without new readings must give the same pixels.
    QCOMPARE(paint(), first);

    f.engine()->fireSystemPerformance(87, 65);
    f.engine()->fireVideoFps(30);
    // QTRY_VERIFY polls, because the new readings may reach the overlay only after queued
    // delivery.
    QTRY_VERIFY(paint() != first);
    const QImage second = paint();
    QVERIFY(ink(second) > 20);
    QCOMPARE(paint(), second);
    // Nothing of the line is drawn outside its place.
    QImage whole(800, 450, QImage::Format_RGB32);
    whole.fill(Qt::black);
    QPainter painter(&whole);
    f.engine()->firePaintOverlay(&painter);
    painter.end();
    QCOMPARE(whole.pixel(400, 200), qRgb(0, 0, 0));
    // One pixel past the strip's right edge stays black, so the text does not spill past its rect.
    QCOMPARE(whole.pixel(line.right() + 2, line.center().y()), qRgb(0, 0, 0));
}

void CallbacksTest::cameraTurnReportsMirrorAndFlip()
{
    SessionFixture f;
    const int camera = f.proxy->openCamera(f.cameraName(), 2);
    QVERIFY(camera > 0);
    f.proxy->setItemMirrored(camera, true);
    // Event kind 3 on the camera item raises cameraTurn with its current mirrored and flipped
    // state, here (true, false).
    QVERIFY(f.engine()->fireItemEvent(3, camera));
    QVERIFY(f.waitFor("cameraTurn", 1));
    QCOMPARE(f.recorder.last("cameraTurn"), (QVariantList{true, false}));
    f.proxy->setItemMirrored(camera, false);
    f.proxy->setItemFlipped(camera, true);
    QVERIFY(f.engine()->fireItemEvent(3, camera));
    QVERIFY(f.waitFor("cameraTurn", 2));
    QCOMPARE(f.recorder.last("cameraTurn"), (QVariantList{false, true}));

    const int picture = f.proxy->addImage(f.picture(QStringLiteral("p.png"), 32, 32), 255, 2);
    // Kind 3 on a picture item and kind 2 on the camera both raise no cameraTurn, so the count
    // stays at 2.
    QVERIFY(f.engine()->fireItemEvent(3, picture));
    QVERIFY(f.engine()->fireItemEvent(2, camera));
    f.settle();
    QCOMPARE(f.recorder.count("cameraTurn"), 2);
}

void CallbacksTest::audioTablesHoldTenOfEachKind()
{
    SessionFixture f;
    std::vector<castcore::AudioDevice> listed;
    // Lists twelve microphones and two system devices, interleaved, so the table must filter by
    // kind and keep list order.
    for (int i = 0; i < 12; ++i) {
        listed.push_back(device(u"mic-key-" + u16(QString::number(i)), u"话筒 " + u16(QString::number(i)),
                                AudioMicrophone));
        if (i < 2)
            listed.push_back(device(u"sys-key-" + u16(QString::number(i)), u"扬声器 " + u16(QString::number(i)),
                                    AudioSystemSound));
    }
    // A third system device with a 300-unit key and name, longer than the table's name field
    // holds.
    listed.push_back(device(std::u16string(300, u'k'), std::u16string(300, u'n'), AudioSystemSound));
    castcore::control().audioLists().setSticky("ListAudioDevices", listed);
    const AudioDeviceRecord *table = nullptr;
    int count = 0;
    f.proxy->micDeviceList(&table, &count);
    // Only the first ten microphones are kept, in listed order; devices 10 and 11 are dropped.
    QCOMPARE(count, 10);
    for (int i = 0; i < 10; ++i) {
        QCOMPARE(std::u16string(table[i].name), u"话筒 " + u16(QString::number(i)));
        QCOMPARE(std::u16string(table[i].key), u"mic-key-" + u16(QString::number(i)));
    }
    f.proxy->systemDeviceList(&table, &count);
    QCOMPARE(count, 3);
    QCOMPARE(std::u16string(table[1].name), std::u16string(u"扬声器 1"));
    // The 300-unit name is cut to 254 code units rather than left out.
    QCOMPARE(std::u16string(table[2].name).size(), size_t(254));
    // No engine buffer is still held once both tables are built.
    QCOMPARE(f.engine()->outstandingBuffers(), 0);
}

void CallbacksTest::audioDevicesOpenByExactName()
{
    SessionFixture f;
    castcore::control().audioLists().setSticky(
        "ListAudioDevices", {device(u"k-usb", u"USB 话筒", AudioMicrophone),
                             device(u"k-line", u"线路输入", AudioMicrophone),
                             device(u"k-spk", u"扬声器", AudioSystemSound)});
    // Clearing the log makes the counts below cover only this test's calls.
    castcore::control().log().clear();
    QCOMPARE(f.proxy->openMicDevice(u"线路输入"), 0);
    // The device is opened by its key, found from the exact shown name.
    QCOMPARE(hostCalls("OpenAudioDevice"), QStringList{"k-line"});
    QCOMPARE(hostCalls("SetMicOption"), QStringList{"0"});
    // A partial name does not match.
    QCOMPARE(f.proxy->openMicDevice(u"线路"), -1);
    QCOMPARE(f.proxy->openMicDevice(u"k-usb"), -1); // a key is no name
    QCOMPARE(f.proxy->openMicDevice(u"扬声器"), -1); // not a microphone
    QCOMPARE(castcore::control().log().count("OpenAudioDevice"), 1);
    // Remembers the log length so that only lines written from here on are searched.
    const int from = SessionFixture::logSize();
    QCOMPARE(f.proxy->openMicDevice(nullptr), -1);
    QCOMPARE(SessionFixture::logSince(from).filter(QStringLiteral("mic device open fail.")).size(), 1);
    // Queues -4 as the next OpenAudioDevice result; openSystemDevice passes it back unchanged.
    castcore::control().ints().push("OpenAudioDevice", -4);
    QCOMPARE(f.proxy->openSystemDevice(u"扬声器"), -4);
    // SetMicOption was not called again, neither by the system device open nor by any failed open.
    QCOMPARE(castcore::control().log().count("SetMicOption"), 1);
}

void CallbacksTest::currentAudioDeviceAndVolumes()
{
    SessionFixture f;
    castcore::control().audioLists().setSticky(
        "ListAudioDevices", {device(u"k-usb", u"USB 话筒", AudioMicrophone),
                             device(u"k-spk", u"扬声器", AudioSystemSound)});
    castcore::CurrentDevice current;
    current.found = true;
    current.key = u"k-usb";
    castcore::control().currentDevices().push("GetCurrentMicDevice", current);
    std::u16string name = u"上次";
    // The host reports only a key; the proxy maps k-usb back to its shown name through the device
    // list.
    f.proxy->currentMicDevice(name);
    QCOMPARE(name, std::u16string(u"USB 话筒"));
    castcore::control().currentDevices().push("GetCurrentSystemDevice", castcore::CurrentDevice());
    name = u"上次";
    f.proxy->currentSystemDevice(name);
    // When the host finds no current device, the caller's string is left as it was.
    QCOMPARE(name, std::u16string(u"上次"));

    castcore::control().log().clear();
    f.proxy->setMicLevel(0);
    f.proxy->setSystemLevel(80);
    // The first argument is 1 for the microphone and 2 for system sound, followed by the level.
    QCOMPARE(hostCalls("SetVolume"), (QStringList{"1,0", "2,80"}));
}

void CallbacksTest::pluginListIsCachedOnceNonEmpty()
{
    SessionFixture f;
    // Three answers are queued; the third is never used because the list is cached after the first
    // non-empty answer.
    castcore::control().pluginLists().push("ListPlugins", {});
    castcore::control().pluginLists().push("ListPlugins", {u"点歌台", std::u16string(300, u'p'), u"抽奖"});
    castcore::control().pluginLists().push("ListPlugins", {u"新插件"});
    const LiveProxy::PluginName *names = nullptr;
    int count = -1;
    f.proxy->pluginList(&names, &count);
    QCOMPARE(count, 0);
    // An empty answer gives count 0 and a null table, and is not cached.
    QVERIFY(!names);
    f.proxy->pluginList(&names, &count);
    QCOMPARE(count, 2); // the name too long to keep is left out
    QCOMPARE(std::u16string(names[0].text), std::u16string(u"点歌台"));
    QCOMPARE(std::u16string(names[1].text), std::u16string(u"抽奖"));
    f.proxy->pluginList(&names, &count);
    QCOMPARE(count, 2);
    // ListPlugins was asked twice: the empty answer and the non-empty one that is now cached.
    QCOMPARE(castcore::control().log().count("ListPlugins"), 2);
}

void CallbacksTest::pluginsOpenAsItems()
{
    SessionFixture f;
    // Takes the first plug-in name known to the fake host.
    const std::u16string name = castcore::control().world().plugins.at(0);
    // Counts earlier SetItemFlag calls so that only those caused by this open are compared.
    const int flagsBefore = hostCalls("SetItemFlag").size();
    const int id = f.proxy->openPlugin(name.c_str(), 2);
    QVERIFY(id > 0);
    QCOMPARE(f.proxy->itemType(id), int(SceneItemPlugin));
    // The per-item switch that new pictures get is set for a plug-in too.
    QCOMPARE(hostCalls("SetItemFlag").mid(flagsBefore), QStringList{QString::number(id) + ",true"});
    QCOMPARE(f.proxy->itemIds().back(), id);
    bool named = false;
    // The item's stored name is "plugin_" followed by its id, and named reports that one was
    // stored.
    QCOMPARE(f.proxy->storedNameOf(id, &named), "plugin_" + std::to_string(id));
    QVERIFY(named);
    // OpenPlugin receives the name followed by five zero arguments.
    QCOMPARE(hostCalls("OpenPlugin").last(), QString::fromStdString(mvplatform::toArg(name)) + ",0,0,0,0,0");

    const size_t items = f.proxy->itemIds().size();
    castcore::control().ints().push("OpenPlugin", -3);
    // A host error is returned unchanged, and a null name fails with -1 before any host call;
    // neither adds an item.
    QCOMPARE(f.proxy->openPlugin(name.c_str(), 2), -3);
    QCOMPARE(f.proxy->openPlugin(nullptr, 2), -1);
    QCOMPARE(f.proxy->itemIds().size(), items);
}

void CallbacksTest::pluginConfigOnlyForPluginItems()
{
    SessionFixture f;
    const int picture = f.proxy->addImage(f.picture(QStringLiteral("p.png"), 32, 32), 255, 2);
    // A picture item has no plug-in config: the call fails and the host is never asked.
    QVERIFY(!f.proxy->openPluginConfig(picture, nullptr));
    QCOMPARE(castcore::control().log().count("ShowPluginConfig"), 0);

    const int plugin = f.proxy->openPlugin(castcore::control().world().plugins.at(0).c_str(), 2);
    QObject parent;
    QVERIFY(f.proxy->openPluginConfig(plugin, &parent));
    // The last ShowPluginConfig argument is "0" while not living.
    QCOMPARE(castcore::control().log().last("ShowPluginConfig")->args.back(), std::string("0"));
    QVERIFY(f.login());
    // The push-state callback is held at its gate while openLive runs.
    castcore::control().gates().close("OnPushState");
    QVERIFY(f.proxy->openLive(std::string()));
    QVERIFY(f.proxy->openPluginConfig(plugin, &parent));
    // After openLive the same call passes "1" as the last argument.
    QCOMPARE(castcore::control().log().last("ShowPluginConfig")->args.back(), std::string("1"));
    // pluginOp forwards its four values to the host's OnWindowMessage and returns 0 here.
    QCOMPARE(f.proxy->pluginOp(0, 16, 0, 0), std::intptr_t(0));
    QCOMPARE(hostCalls("OnWindowMessage").last(), QStringLiteral("0,16,0,0"));
}

void CallbacksTest::roomOperationsReachTheService()
{
    SessionFixture f;
    QVERIFY(f.login());
    QVERIFY(!f.proxy->sendChatText(""));
    QVERIFY(!f.proxy->sendChatText(nullptr));
    // Empty and null texts are refused before any SendChat reaches the service.
    QCOMPARE(authport::control().log().count("SendChat"), 0);
    // The room tool calls these from its worker threads.
    std::string muteList;
    int muted = -1;
    std::thread worker([&] {
        f.proxy->sendChatText("欢迎来到直播间");
        muted = f.proxy->muteUser(77, 2, 3600);
        f.proxy->fetchMuteList(&muteList);
    });
    worker.join();
    QCOMPARE(authport::control().log().last("SendChat")->args.at(0), std::string("欢迎来到直播间"));
    QCOMPARE(muted, 0);
    QCOMPARE(authport::control().log().last("MuteUser")->args, (std::vector<std::string>{"77", "2", "3600"}));
    QVERIFY(QByteArray::fromStdString(muteList).contains("\"mute_user_id\":\"77\""));
    std::string reply;
    // The first unmute returns 0 and fills the reply; a second unmute of the same user returns 1.
    QCOMPARE(f.proxy->unmuteUser(77, &reply), 0);
    QCOMPARE(reply, std::string("{\"code\":0}"));
    QCOMPARE(f.proxy->unmuteUser(77, &reply), 1);
    // The mute is confirmed by a blacklist message from the service.
    QVERIFY(f.waitFor("newBlacker", 1));
    QCOMPARE(f.recorder.last("newBlacker"), QVariantList{77});
}

void CallbacksTest::liveClockCountsPastADay_data()
{
    QTest::addColumn<qint64>("ms");
    QTest::addColumn<QString>("text");
    // Whole seconds only; milliseconds are dropped.
    QTest::newRow("start") << qint64(0) << "00:00:00";
    QTest::newRow("under a second") << qint64(999) << "00:00:00";
    QTest::newRow("minute") << qint64(61000) << "00:01:01";
    // 3600000 + 3540000 + 59000 = 7199000 ms, which is 1 h 59 min 59 s.
    QTest::newRow("hour") << qint64(3600000 + 59 * 60000 + 59000) << "01:59:59";
    // Hours keep counting past 24 instead of wrapping to 01.
    QTest::newRow("past a day") << qint64(25) * 3600000 << "25:00:00";
    // Hours take three digits once they pass 99.
    QTest::newRow("100 hours") << qint64(100) * 3600000 << "100:00:00";
}

void CallbacksTest::liveClockCountsPastADay()
{
    QFETCH(qint64, ms);
    QFETCH(QString, text);
    QCOMPARE(LiveClock::format(ms), text);
    // A new clock is stopped and shows zero until start() is called.
    LiveClock clock;
    QVERIFY(!clock.isRunning());
    QCOMPARE(clock.text(), QStringLiteral("00:00:00"));
    clock.start();
    QVERIFY(clock.isRunning());
}

void CallbacksTest::destroyWhileAJobAndCallbacksRun()
{
    SessionFixture f;
    QVERIFY(f.login());
    QVERIFY(f.proxy->openLive(std::string()));
    QVERIFY(f.waitFor("liveStatus", 1));
    auto listener = std::make_unique<MvListener>();
    f.proxy->setListener(listener.get());
    // Closing the Login gate makes the next login wait inside the service, so destroy() runs while
    // that job is still in flight.
    authport::control().gates().close("Login");
    QVERIFY(f.proxy->loginByPassword(kAnchorUser, anchorPasswordMd5(), std::string()));
    // Proceeds only once one Login call is actually blocked at the gate.
    QVERIFY(authport::control().gates().waitForWaiting("Login", 1, 5000));
    // Floods room, fps and performance callbacks so that many are still pending when the session
    // is destroyed.
    for (int i = 0; i < 50; ++i) {
        authport::control().fireRoomMessage(chat(i, "观众", "刷屏", 1));
        f.engine()->fireVideoFps(i);
        f.engine()->fireSystemPerformance(i, i);
    }
    // Releases the held login from another thread while logout and destroy run on this one.
    std::thread opener([] { authport::control().gates().open("Login"); });
    f.proxy->logout();
    f.proxy->destroy();
    opener.join();
    // The main window deletes the listener right after; callbacks go on.
    listener.reset();
    for (int i = 0; i < 50; ++i) {
        authport::control().fireRoomMessage(gift(2, i, "观众", 1));
        authport::control().fireNetEvent(211);
        f.engine()->fireVideoFps(i);
    }
    f.settle();
    QVERIFY(!f.proxy->isLiving());
    // destroy() waited for the login before it logged out.
    QVERIFY(!f.proxy->isLoggedIn());
    // Two logins: the fixture's own and the one held at the gate.
    QCOMPARE(authport::control().log().count("Login"), 2);
}

void CallbacksTest::teardownWhileAJobAndCallbacksRun()
{
    SessionFixture f;
    QVERIFY(f.login());
    // Holds the live-status check of the openLive job at its gate, so that job is still running at
    // teardown.
    authport::control().gates().close("IsRoomLive");
    QVERIFY(f.proxy->openLive(std::string()));
    QVERIFY(authport::control().gates().waitForWaiting("IsRoomLive", 1, 5000));
    // Also holds fps callbacks, so some are blocked inside the engine when the proxy goes away.
    castcore::control().gates().close("OnVideoFps");
    for (int i = 0; i < 20; ++i) {
        authport::control().fireRoomMessage(chat(i, "观众", "刷屏", 1));
        f.engine()->fireVideoFps(i);
    }
    std::thread opener([] {
        authport::control().gates().open("IsRoomLive");
        castcore::control().gates().open("OnVideoFps");
    });
    // Deletes the proxy while the job and callbacks are blocked; the other thread releases both
    // gates at the same time.
    f.proxy.reset();
    opener.join();
    QVERIFY(!f.proxy);
}

// Factory called by the test runner's main.
std::unique_ptr<QObject> makeCallbacksTest()
{
    return std::make_unique<CallbacksTest>();
}

#include "tst_callbacks.moc"

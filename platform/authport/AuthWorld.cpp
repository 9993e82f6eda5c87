/*
 * Builds the World that the account service runs on. defaultWorld gives a built-in one;
 * worldFromJson starts from it and replaces only the sections the JSON root holds with the right
 * type, so an absent section keeps its default. Small readers fetch one field by key and fall back
 * when the JSON type is wrong, so a mistyped field acts like a missing one. Per-item parsers turn
 * account, room, mute and gift objects into structs; a room hands its mutes back through an out
 * vector that worldFromJson files by room id.
 */
#include "AuthWorld.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>
#include <optional>

namespace authport {

namespace {

// A number or null under a text key yields the fallback, not its printed form.
std::string text(const QJsonObject &o, const char *key, const std::string &fallback = {})
{
    const QJsonValue v = o.value(QLatin1String(key));
    return v.isString() ? v.toString().toStdString() : fallback;
}

int number(const QJsonObject &o, const char *key, int fallback = 0)
{
    const QJsonValue v = o.value(QLatin1String(key));
    // QJsonValue::toInt returns the fallback for a double that is not whole, so 3.5 reads as 0.
    return v.isDouble() ? v.toInt(fallback) : fallback;
}

bool flag(const QJsonObject &o, const char *key, bool fallback = false)
{
    const QJsonValue v = o.value(QLatin1String(key));
    return v.isBool() ? v.toBool() : fallback;
}

Account accountFrom(const QJsonObject &o)
{
    Account a;
    a.user = text(o, "user");
    a.phone = text(o, "phone");
    a.area = text(o, "area", "86");
    // A "password_md5" text is kept as given; otherwise the plain "password" is hashed, and a
    // missing password hashes the empty string.
    a.passwordMd5 = o.value("password_md5").isString() ? text(o, "password_md5")
                                                       : md5Hex(text(o, "password"));
    a.token = text(o, "token");
    a.nick = text(o, "nick", a.user);
    a.uid = number(o, "uid");
    a.room = number(o, "room");
    a.anchor = flag(o, "anchor");
    a.loginCode = number(o, "login_code");
    return a;
}

MuteEntry muteFrom(const QJsonObject &o)
{
    MuteEntry m;
    // The mute user id is kept as decimal text whichever way the file gives it; e.g. 42 becomes
    // "42".
    m.userId = o.value("mute_user_id").isDouble()
                   ? std::to_string(o.value("mute_user_id").toInt())
                   : text(o, "mute_user_id");
    m.nick = text(o, "nick_name");
    m.opUser = text(o, "op_user");
    m.invalidTimestamp = text(o, "invalid_timestamp");
    return m;
}

Room roomFrom(const QJsonObject &o, std::vector<MuteEntry> *mutes)
{
    Room r;
    r.id = number(o, "id");
    r.live = flag(o, "live");
    r.pushAddress = text(o, "push_address");
    // n counts every entry, skipped ones included, so a default line id is its 1-based array
    // position: ["a", 7, {"url":"c"}] gives lines with ids 1 and 3.
    int n = 0;
    for (const QJsonValue &v : o.value("live_lines").toArray()) {
        ++n;
        if (v.isString())
            r.lines.push_back({v.toString().toStdString(), n});
        else if (v.isObject())
            r.lines.push_back({text(v.toObject(), "url"), number(v.toObject(), "id", n)});
    }
    for (const QJsonValue &v : o.value("mutes").toArray())
        if (v.isObject())
            mutes->push_back(muteFrom(v.toObject()));
    return r;
}

// A catalogue field as the catalogue hands it out: decimal text. The file
// may give it as text or as a whole number; anything else leaves the gift
// out, loudly, rather than letting its donations count 0 or go unannounced.
bool decimalField(const QJsonObject &o, const char *key, int giftId, std::string *out)
{
    const QJsonValue v = o.value(QLatin1String(key));
    // 12.0 becomes "12"; 12.5 fails the whole test and is not text, so the gift is dropped; "12.5"
    // as text is kept. The 1e15 bound keeps the value exact in a double and inside qint64.
    const double whole = std::trunc(v.toDouble());
    if (v.isDouble() && whole == v.toDouble() && std::abs(whole) < 1e15) {
        *out = std::to_string(qint64(whole));
        return true;
    }
    // A missing field reads as empty text and the gift stays.
    if (v.isString() || v.isUndefined()) {
        *out = text(o, key);
        return true;
    }
    qWarning("MORVASHOW_WORLD: \"%s\" of gift %d needs a whole number or a decimal text; the gift is left out", key,
             giftId);
    return false;
}

std::optional<GiftInfo> giftFrom(const QJsonObject &o)
{
    GiftInfo g;
    g.id = number(o, "id");
    g.name = text(o, "name");
    // Price is checked first, so a bad price drops the gift without reading kind and only price is
    // warned about.
    if (!decimalField(o, "price", g.id, &g.price) || !decimalField(o, "kind", g.id, &g.kind))
        return std::nullopt;
    const QJsonArray extra = o.value("extra").toArray();
    std::string *fields[] = {&g.extra1, &g.extra2, &g.extra3, &g.extra4, &g.extra5};
    // At most five extras are taken; missing ones stay empty, non-text entries become empty, and
    // any beyond five are ignored.
    for (int i = 0; i < 5 && i < extra.size(); ++i)
        *fields[i] = extra.at(i).toString().toStdString();
    return g;
}

} // namespace

std::string md5Hex(const std::string &t)
{
    // toHex gives lower-case digits, matching the form Account::passwordMd5 stores.
    return QCryptographicHash::hash(QByteArray::fromStdString(t), QCryptographicHash::Md5)
        .toHex()
        .toStdString();
}

World defaultWorld()
{
    World w;
    Account anchor;
    anchor.user = "mvanchor";
    anchor.phone = "13800000000";
    anchor.area = "86";
    anchor.passwordMd5 = md5Hex("123456");
    anchor.token = "token-mvanchor";
    anchor.nick = "摩瓦主播";
    anchor.uid = 10001;
    anchor.room = 20001;
    anchor.anchor = true;
    w.accounts.push_back(anchor);

    Room room;
    room.id = 20001;
    // Line ids run 1 to 3, and each id also appears in its address's query.
    for (int i = 1; i <= 3; ++i)
        room.lines.push_back({"rtmp://127.0.0.1:1935/live/20001?line=" + std::to_string(i), i});
    w.rooms.push_back(room);

    GiftInfo pearl;
    pearl.id = 1;
    pearl.name = "珍珠";
    pearl.price = "1";
    pearl.kind = "1";
    GiftInfo lollipop;
    lollipop.id = 2;
    lollipop.name = "棒棒糖";
    lollipop.price = "10";
    lollipop.kind = "2";
    w.gifts = {pearl, lollipop};

    w.qr.url = "https://127.0.0.1:9/qrlogin?code=";
    w.qr.account = anchor.user;
    return w;
}

World worldFromJson(const QJsonObject &root)
{
    World w = defaultWorld();
    // A present array replaces all accounts even when empty; the QR account then follows the first
    // account, or becomes empty when none remain.
    if (root.value("accounts").isArray()) {
        w.accounts.clear();
        for (const QJsonValue &v : root.value("accounts").toArray())
            if (v.isObject())
                w.accounts.push_back(accountFrom(v.toObject()));
        w.qr.account = w.accounts.empty() ? std::string() : w.accounts.front().user;
    }
    if (root.value("rooms").isArray()) {
        // Rooms and mutes are replaced together; two rooms with the same id both stay in the
        // vector, but the later one's mutes overwrite the earlier in the map.
        w.rooms.clear();
        w.mutes.clear();
        for (const QJsonValue &v : root.value("rooms").toArray()) {
            if (!v.isObject())
                continue;
            std::vector<MuteEntry> mutes;
            w.rooms.push_back(roomFrom(v.toObject(), &mutes));
            w.mutes[w.rooms.back().id] = mutes;
        }
    }
    if (root.value("gift_catalogue").isArray()) {
        w.gifts.clear();
        for (const QJsonValue &v : root.value("gift_catalogue").toArray()) {
            if (!v.isObject())
                continue;
            if (std::optional<GiftInfo> gift = giftFrom(v.toObject()))
                w.gifts.push_back(*gift);
        }
    }
    // A missing or non-array key gives an empty array, so nothing is added; after_ms defaults to
    // 0.
    for (const QJsonValue &v : root.value("room_messages").toArray()) {
        if (!v.isObject())
            continue;
        const QJsonObject o = v.toObject();
        const QJsonValue m = o.value("message");
        ScheduledMessage s;
        s.afterMs = number(o, "after_ms");
        if (m.isObject())
            s.text = QJsonDocument(m.toObject()).toJson(QJsonDocument::Compact).toStdString();
        else if (m.isString())
            s.text = m.toString().toStdString();
        else
            continue;
        w.roomMessages.push_back(s);
    }
    // Each QR field overrides only when present with the right type, and "account" here overrides
    // the one taken from the accounts.
    if (root.value("qr").isObject()) {
        const QJsonObject q = root.value("qr").toObject();
        w.qr.url = text(q, "url", w.qr.url);
        w.qr.expire = number(q, "expire", w.qr.expire);
        w.qr.confirmAfter = number(q, "confirm_after", w.qr.confirmAfter);
        w.qr.account = text(q, "account", w.qr.account);
    }
    w.confirmMutes = flag(root, "confirm_mutes", w.confirmMutes);
    return w;
}

} // namespace authport

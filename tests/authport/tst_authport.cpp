/*
 * Exercises the INetService implementation against a controllable back end reached through
 * control(). That back end holds a resettable World of accounts, rooms, QR state and gifts, plus
 * one-shot scripted outcomes, a call log that records each caller's thread, and named gates that
 * hold calls. Before each test function, init() builds a fresh temporary environment, control
 * state, listener and service, and cleanup() tears them down roughly in reverse. RecordingListener
 * captures the service's callbacks together with their threads, so tests can wait for asynchronous
 * delivery and inspect it. Table-driven tests cover login result codes, nickname cuts at UTF-8
 * boundaries, live-room failures and how the world file's gift fields are parsed.
 */
#include "AuthControl.h"
#include "DecoderControl.h"
#include "INetService.h"
#include "MessageCodec.h"
#include "TempEnvironment.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

using namespace authport;

namespace {

// MD5 hex digest of the anchor account's password; the account table accepts this digest, while
// the plain text gives 205 like any other wrong password.
const std::string kAnchorMd5 = md5Hex("123456");

// Records every callback with the thread it came on.
class RecordingListener : public INetseriveListener
{
public:
    // One recorded callback: what is "net", "room" or "closed", text holds a room message, a and b
    // hold the integer arguments (0 where a callback has fewer), and thread is the thread that
    // delivered it.
    struct Event
    {
        std::string what;
        std::string text;
        int a = 0;
        int b = 0;
        std::thread::id thread;
    };

    // The net code goes into a; b stays 0.
    void OnNetEvent(int code) override { add({"net", {}, code, 0, std::this_thread::get_id()}); }
    void OnRoomMessage(const std::string &text) override
    {
        add({"room", text, 0, 0, std::this_thread::get_id()});
    }
    // The live-closed state goes into a and the count n into b.
    void OnLiveClosed(int state, int n) override { add({"closed", {}, state, n, std::this_thread::get_id()}); }

    // Blocks until at least n events have been recorded or the timeout passes, and returns false
    // on timeout. The predicate form also covers events that were added before the wait began and
    // rechecks the count after spurious wakeups.
    bool waitFor(size_t n, int timeoutMs = 5000)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return m_events.size() >= n; });
    }
    // Returns a copy taken under the lock, so a test can read it while the service thread keeps
    // appending.
    std::vector<Event> events()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_events;
    }

private:
    // Appends under the lock and notifies after releasing it, so a woken waiter does not block
    // straight away on the mutex it needs.
    void add(Event e)
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_events.push_back(std::move(e));
        }
        m_changed.notify_all();
    }
    // m_mutex guards m_events; m_changed is signalled after each append and is waited on by
    // waitFor.
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<Event> m_events;
};

// The login operations behind one signature: (user or phone, password, area,
// error, token).
int callLogin(INetService *s, const QString &op, const std::string &user, const std::string &password,
              const std::string &area, std::string *error, std::string *token)
{
    // Dispatches by operation name. The captcha variants get fixed placeholder captcha fields, so
    // across table rows only user, password and area vary.
    if (op == "Login")
        return s->Login(user.c_str(), password.c_str(), error, token);
    if (op == "LoginWithCaptcha")
        return s->LoginWithCaptcha(user.c_str(), password.c_str(), "w", "k", "c", "v", "s", error, token);
    if (op == "PhoneLogin")
        return s->PhoneLogin(user.c_str(), password.c_str(), area.c_str(), token, error);
    if (op == "PhoneLoginWithCaptcha")
        return s->PhoneLoginWithCaptcha(user.c_str(), password.c_str(), area.c_str(), "w", "k", "c", "v", "s",
                                        error, token);
    // LoginByToken reads *token as its input rather than writing it, so callers seed token before
    // using this operation.
    if (op == "LoginByToken")
        return s->LoginByToken(*token, error);
    // -100 for an unrecognised name. No row expects that value, so a misspelt op fails its
    // comparison.
    return -100;
}

// Picks the phone number instead of the user name as the identity in loginByScript.
bool isPhoneOp(const QString &op)
{
    return op.startsWith("Phone");
}

} // namespace

// Qt Test runs each private slot as a test function, with init() before it and cleanup() after it;
// a slot with a _data partner runs once per row of that table.
class TestAuthport : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void loginByAccountTable_data();
    void loginByAccountTable();
    void loginByScript_data();
    void loginByScript();
    void tokenLogin();
    void loginArgumentsLogged();
    void captchaDemandingAccount();
    void qrRequest();
    void qrPollScriptedSequence();
    void qrPollByWorld();
    void qrFailureKeepsSession();
    void accountQueries();
    void nickNameCutOnWholeCharacter_data();
    void nickNameCutOnWholeCharacter();
    void openLiveByWorld();
    void openLiveFailures_data();
    void openLiveFailures();
    void liveLinesListsAreCounted();
    void muteUnmuteByWorld();
    void muteListVariants_data();
    void muteListVariants();
    void unmuteScriptedRefusal();
    void gateHoldsCallOnWorkerThread();
    void safeFromPoolAndJobThreads();
    void callbacksOnServiceThread();
    void scriptedRoomMessagesFollowTheRoom();
    void giftCatalogue();
    void worldGiftPrices_data();
    void worldGiftPrices();
    void creationCanFail();
    void worldGiftKinds_data();
    void worldGiftKinds();
    void worldFile();

private:
    // Logs in the built-in anchor by user name and fails the current test unless the result is 0.
    void signIn();

    // The service is handed the listener's raw pointer and delivers callbacks to it, so cleanup()
    // destroys the service before the listener.
    std::unique_ptr<testsupport::TempEnvironment> m_env;
    std::unique_ptr<RecordingListener> m_listener;
    std::unique_ptr<INetService> m_service;
};

void TestAuthport::init()
{
    // The environment is created first and reset last in cleanup(), so it outlives the control
    // state and the service.
    m_env = std::make_unique<testsupport::TempEnvironment>();
    // Returns the shared control to its starting state before any service exists, so a changed
    // world or leftover script from an earlier test function cannot carry over.
    control().reset();
    m_listener = std::make_unique<RecordingListener>();
    // The unique_ptr takes over the raw pointer from CreateNetService, which can return null (see
    // creationCanFail); QVERIFY stops the test in that case.
    m_service.reset(CreateNetService(m_listener.get()));
    QVERIFY(m_service);
}

void TestAuthport::cleanup()
{
    // Opening every gate first releases any call still held, so destroying the service does not
    // wait forever on a blocked worker.
    control().gates().openAll();
    m_service.reset();
    m_listener.reset();
    control().reset();
    m_env.reset();
}

void TestAuthport::signIn()
{
    std::string error, token;
    // Tests that edit accounts.front() before calling this rely on that entry being this account.
    QCOMPARE(m_service->Login("mvanchor", kAnchorMd5.c_str(), &error, &token), 0);
}

// Rows for the built-in account table. The nickname row shows an account can also be found by its
// nick. The plain-password row shows that only the digest matches. An empty user or phone gives
// 207 rather than 204.
void TestAuthport::loginByAccountTable_data()
{
    QTest::addColumn<QString>("op");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("area");
    QTest::addColumn<int>("code");
    const QString md5 = QString::fromStdString(kAnchorMd5);
    // Both name-based operations share the same rows and expected codes.
    for (const QString op : {"Login", "LoginWithCaptcha"}) {
        QTest::addRow("%s ok", qPrintable(op)) << op << "mvanchor" << md5 << "" << 0;
        QTest::addRow("%s by nickname", qPrintable(op)) << op << QStringLiteral("摩瓦主播") << md5 << "" << 0;
        QTest::addRow("%s wrong password", qPrintable(op)) << op << "mvanchor" << "0123" << "" << 205;
        QTest::addRow("%s plain password", qPrintable(op)) << op << "mvanchor" << "123456" << "" << 205;
        QTest::addRow("%s unknown user", qPrintable(op)) << op << "nobody" << md5 << "" << 204;
        QTest::addRow("%s empty user", qPrintable(op)) << op << "" << md5 << "" << 207;
    }
    // Phone operations also match on area: the right number under area 852 is treated as an
    // unknown account and gives 204.
    for (const QString op : {"PhoneLogin", "PhoneLoginWithCaptcha"}) {
        QTest::addRow("%s ok", qPrintable(op)) << op << "13800000000" << md5 << "86" << 0;
        QTest::addRow("%s other area", qPrintable(op)) << op << "13800000000" << md5 << "852" << 204;
        QTest::addRow("%s wrong password", qPrintable(op)) << op << "13800000000" << "x" << "86" << 205;
        QTest::addRow("%s empty phone", qPrintable(op)) << op << "" << md5 << "86" << 207;
    }
}

void TestAuthport::loginByAccountTable()
{
    QFETCH(QString, op);
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(QString, area);
    QFETCH(int, code);
    // token starts as a sentinel, so a failing call can be shown to leave it unwritten.
    std::string error, token = "unchanged";
    QCOMPARE(callLogin(m_service.get(), op, user.toStdString(), password.toStdString(), area.toStdString(), &error,
                       &token),
             code);
    std::string current;
    // On success the returned token, the stored session token and the nickname all come from the
    // same account.
    if (code == 0) {
        QCOMPARE(token, std::string("token-mvanchor"));
        QCOMPARE(m_service->GetToken(&current), 0);
        QCOMPARE(current, token);
        // A zero-filled buffer of kNickNameSize bytes for GetNickName to write into.
        char nick[INetService::kNickNameSize] = {};
        QCOMPARE(m_service->GetNickName(nick), 0);
        QCOMPARE(QString::fromUtf8(nick), QStringLiteral("摩瓦主播"));
    } else {
        // A refused login writes no token, gives an error text and leaves no session behind.
        QCOMPARE(token, std::string("unchanged"));
        QVERIFY(!error.empty());
        QVERIFY(m_service->GetToken(&current) != 0);
        QVERIFY(!m_service->IsAnchor());
    }
    // The read-back queries are logged under their own names, so each row records its login
    // operation exactly once.
    QCOMPARE(control().log().count(op.toStdString()), 1);
}

void TestAuthport::loginByScript_data()
{
    QTest::addColumn<QString>("op");
    QTest::addColumn<int>("code");
    // Every login operation is crossed with each scripted failure code; 81 also comes up in
    // captchaDemandingAccount, where the world itself returns it.
    for (const QString op : {"Login", "LoginWithCaptcha", "PhoneLogin", "PhoneLoginWithCaptcha", "LoginByToken"})
        for (int code : {1, 204, 205, 206, 207, 209, 210, 211, 81})
            QTest::addRow("%s %d", qPrintable(op), code) << op << code;
}

void TestAuthport::loginByScript()
{
    QFETCH(QString, op);
    QFETCH(int, code);
    // Identities that the table accepts, so any failure below comes from the script and not from
    // the table.
    const std::string user = isPhoneOp(op) ? "13800000000" : "mvanchor";
    // Right credentials, yet the script decides.
    control().scriptLogin(op.toStdString(), code, "服务端的说明");
    // token is seeded with the valid token so that LoginByToken would pass on the table alone; the
    // check after the call shows that a scripted failure writes nothing back.
    std::string error, token = "token-mvanchor";
    QCOMPARE(callLogin(m_service.get(), op, user, kAnchorMd5, "86", &error, &token), code);
    // The scripted error text reaches the caller unchanged.
    QCOMPARE(QString::fromStdString(error), QStringLiteral("服务端的说明"));
    QCOMPARE(token, std::string("token-mvanchor"));
    QVERIFY(!m_service->IsAnchor());

    // A scripted success writes its token, even for credentials the table refuses.
    control().scriptLogin(op.toStdString(), 0, {}, "scripted-token");
    error.clear();
    token = "token-mvanchor";
    // "wrong" would be refused by the table, so this 0 comes from the script alone.
    QCOMPARE(callLogin(m_service.get(), op, user, "wrong", "86", &error, &token), 0);
    std::string current;
    QCOMPARE(m_service->GetToken(&current), 0);
    QCOMPARE(current, std::string("scripted-token"));
    // LoginByToken takes the token as input, so the written token is only checked for the other
    // operations.
    if (op != "LoginByToken")
        QCOMPARE(token, std::string("scripted-token"));
    QVERIFY(m_service->IsAnchor());
    // The script is used up: the table answers again.
    token = "x";
    QVERIFY(callLogin(m_service.get(), op, user, "wrong", "86", &error, &token) != 0);
}

void TestAuthport::tokenLogin()
{
    std::string error;
    // Token login resolves the account, which gives uid 10001 for the built-in anchor.
    QCOMPARE(m_service->LoginByToken("token-mvanchor", &error), 0);
    int uid = 0;
    QCOMPARE(m_service->GetUserId(&uid), 0);
    QCOMPARE(uid, 10001);
    // An unknown token gives 1, and afterwards IsAnchor is false even though the previous login
    // succeeded.
    QCOMPARE(m_service->LoginByToken("stale-token", &error), 1);
    QVERIFY(!error.empty());
    QVERIFY(!m_service->IsAnchor());
    error.clear();
    // An empty token still reaches the back end and is logged as one empty argument.
    QCOMPARE(m_service->LoginByToken("", &error), 1);
    QCOMPARE(control().log().last("LoginByToken")->args, std::vector<std::string>{""});
}

void TestAuthport::loginArgumentsLogged()
{
    // Clearing the log after init() leaves only the calls made here.
    control().log().clear();
    std::string error, token;
    // SetClientInfo is logged as a call of its own, first in order.
    m_service->SetClientInfo("00:11:22:33:44:55", "2.3.0.0");
    m_service->LoginWithCaptcha("mvanchor", "pw", "word", "key", "challenge", "validate", "seccode", &error, &token);
    m_service->PhoneLoginWithCaptcha("138", "pw", "86", "w1", "k2", "c3", "v4", "s5", &error, &token);
    m_service->PhoneLogin("138", "pw", "852", &token, &error);
    // Four entries in call order: SetClientInfo followed by the three logins, each with all of its
    // string arguments.
    const auto calls = control().log().all();
    QCOMPARE(int(calls.size()), 4);
    QCOMPARE(calls[0].op, std::string("SetClientInfo"));
    QCOMPARE(calls[0].args, (std::vector<std::string>{"00:11:22:33:44:55", "2.3.0.0"}));
    // The captcha variants log all seven or eight arguments, and PhoneLogin logs its area as well.
    QCOMPARE(calls[1].args,
             (std::vector<std::string>{"mvanchor", "pw", "word", "key", "challenge", "validate", "seccode"}));
    QCOMPARE(calls[2].args, (std::vector<std::string>{"138", "pw", "86", "w1", "k2", "c3", "v4", "s5"}));
    QCOMPARE(calls[3].args, (std::vector<std::string>{"138", "pw", "852"}));
    // These calls run synchronously, so each one is logged on the calling thread.
    for (const auto &c : calls)
        QVERIFY(c.thread == std::this_thread::get_id());
}

void TestAuthport::captchaDemandingAccount()
{
    // The world is copied, edited and written back whole with setWorld.
    World w = control().world();
    // With loginCode 81 on the account, Login returns 81, and LoginWithCaptcha returns 81 until
    // its last three captcha fields are filled in.
    w.accounts.front().loginCode = 81;
    control().setWorld(w);
    std::string error, token;
    QCOMPARE(m_service->Login("mvanchor", kAnchorMd5.c_str(), &error, &token), 81);
    QCOMPARE(m_service->LoginWithCaptcha("mvanchor", kAnchorMd5.c_str(), "", "", "", "", "", &error, &token), 81);
    QCOMPARE(m_service->LoginWithCaptcha("mvanchor", kAnchorMd5.c_str(), "", "", "ch", "va", "se", &error, &token), 0);
    QCOMPARE(token, std::string("token-mvanchor"));
    // The captcha does not excuse a wrong password.
    QCOMPARE(m_service->LoginWithCaptcha("mvanchor", "bad", "w", "", "", "", "", &error, &token), 205);
}

void TestAuthport::qrRequest()
{
    std::string url, code;
    int expire = 0;
    // A code issued by the world has a non-empty URL and code, an expiry of 60, and differs on
    // each request.
    QCOMPARE(m_service->RequestQrCode(&url, &code, &expire), 0);
    QVERIFY(!url.empty());
    QVERIFY(!code.empty());
    QCOMPARE(expire, 60);
    std::string second;
    QCOMPARE(m_service->RequestQrCode(&url, &second, &expire), 0);
    QVERIFY(second != code);

    // A scripted failure code of 5 leaves all three outputs alone, as the sentinel values show.
    control().scriptQrCode(5);
    url = "u";
    code = "c";
    expire = -7;
    QCOMPARE(m_service->RequestQrCode(&url, &code, &expire), 5);
    QCOMPARE(url, std::string("u"));
    QCOMPARE(code, std::string("c"));
    QCOMPARE(expire, -7);

    // A scripted success hands out exactly the scripted URL, code and expiry.
    control().scriptQrCode(0, "https://127.0.0.1/q?c=", "KEY1", 30);
    QCOMPARE(m_service->RequestQrCode(&url, &code, &expire), 0);
    QCOMPARE(url, std::string("https://127.0.0.1/q?c="));
    QCOMPARE(code, std::string("KEY1"));
    QCOMPARE(expire, 30);
}

void TestAuthport::qrPollScriptedSequence()
{
    // Scripted poll results are used one per call, in order. None of the six before the final 0
    // writes a token or signs in.
    control().scriptQrPolls({229, -5, -5, 229, -2, 17, 0});
    std::string token, error;
    const std::vector<int> expected = {229, -5, -5, 229, -2, 17};
    for (int code : expected) {
        QCOMPARE(m_service->PollQrLogin("any", &token, &error), code);
        QVERIFY(token.empty());
        QVERIFY(!m_service->IsAnchor());
    }
    QCOMPARE(m_service->PollQrLogin("any", &token, &error), 0);
    QCOMPARE(token, std::string("token-mvanchor"));
    QVERIFY(m_service->IsAnchor());
    // All seven polls are logged, each one with its code argument.
    QCOMPARE(control().log().count("PollQrLogin"), 7);
    QCOMPARE(control().log().last("PollQrLogin")->args.front(), std::string("any"));
}

void TestAuthport::qrPollByWorld()
{
    std::string url, code, token, error;
    int expire = 0;
    // A code issued by the built-in world, used by the polls below.
    QCOMPARE(m_service->RequestQrCode(&url, &code, &expire), 0);
    // Three polls wait, the fourth signs in; the code is then used up.
    for (int i = 0; i < 3; ++i)
        QCOMPARE(m_service->PollQrLogin(code, &token, &error), 229);
    QCOMPARE(m_service->PollQrLogin(code, &token, &error), 0);
    QCOMPARE(token, std::string("token-mvanchor"));
    // Once the code has signed in, polling it gives -2, and so does polling a code that was never
    // issued.
    QCOMPARE(m_service->PollQrLogin(code, &token, &error), -2);
    QCOMPARE(m_service->PollQrLogin("never-issued", &token, &error), -2);

    // An expiry of 0 makes a fresh code already expired, so its first poll gives -2 along with an
    // error text.
    World w = control().world();
    w.qr.expire = 0;
    control().setWorld(w);
    QCOMPARE(m_service->RequestQrCode(&url, &code, &expire), 0);
    QCOMPARE(m_service->PollQrLogin(code, &token, &error), -2);
    QVERIFY(!error.empty());
}

void TestAuthport::qrFailureKeepsSession()
{
    // Scripted poll failures of -2 and then 31 leave the existing session and its token in place.
    signIn();
    control().scriptQrPolls({-2, 31});
    std::string token, error;
    QCOMPARE(m_service->PollQrLogin("c", &token, &error), -2);
    QCOMPARE(m_service->PollQrLogin("c", &token, &error), 31);
    QVERIFY(m_service->IsAnchor());
    QCOMPARE(m_service->GetToken(&token), 0);
}

void TestAuthport::accountQueries()
{
    // Sentinel values show that, without a session, the queries return non-zero and leave their
    // outputs unchanged, while GetRoomId gives -1.
    int uid = 5;
    char nick[INetService::kNickNameSize] = {};
    std::string token = "t";
    QCOMPARE(m_service->GetRoomId(), -1);
    QVERIFY(!m_service->IsAnchor());
    QVERIFY(m_service->GetUserId(&uid) != 0);
    QCOMPARE(uid, 5);
    QVERIFY(m_service->GetNickName(nick) != 0);
    QCOMPARE(nick[0], '\0');
    QVERIFY(m_service->GetToken(&token) != 0);
    QCOMPARE(token, std::string("t"));

    signIn();
    // The built-in anchor's room is 20001.
    QCOMPARE(m_service->GetRoomId(), 20001);
    QVERIFY(m_service->IsAnchor());
    // The scripted 500 applies to one GetUserId call and leaves uid as it was; the next call reads
    // the world again.
    control().scriptCode("GetUserId", 500);
    QCOMPARE(m_service->GetUserId(&uid), 500);
    QCOMPARE(uid, 5);
    QCOMPARE(m_service->GetUserId(&uid), 0);
    QCOMPARE(uid, 10001);
}

// Each row builds a nickname that crosses the 1023-byte limit in the middle of a character, and
// keptBytes is the expected cut, so that only whole UTF-8 characters remain. With 1020 'a' and
// 3-byte characters, 1020+3=1023 fits and 1023 bytes are kept. With 1021 'a', 1021+3=1024 does not
// fit, so the cut falls at 1021.
void TestAuthport::nickNameCutOnWholeCharacter_data()
{
    // The buffer is 1024 bytes: at most 1023 bytes of text and a terminator.
    QTest::addColumn<QByteArray>("nick");
    QTest::addColumn<int>("keptBytes");
    const QByteArray two("\xC3\xA9");              // é
    const QByteArray three("\xE6\x91\xA9");         // 摩
    const QByteArray four("\xF0\x9F\x98\x80");     // 😀
    // 1022+2=1024 is one byte over, so the 2-byte character is dropped and 1022 bytes remain.
    QTest::newRow("2-byte after 1") << QByteArray(1022, 'a') + two.repeated(8) << 1022;
    QTest::newRow("3-byte after 1") << QByteArray(1022, 'a') + three.repeated(8) << 1022;
    QTest::newRow("3-byte after 2") << QByteArray(1021, 'a') + three.repeated(8) << 1021;
    // 1020+3=1023 is exactly the limit.
    QTest::newRow("3-byte ends on 1023") << QByteArray(1020, 'a') + three.repeated(8) << 1023;
    QTest::newRow("4-byte after 1") << QByteArray(1022, 'a') + four.repeated(8) << 1022;
    QTest::newRow("4-byte after 2") << QByteArray(1021, 'a') + four.repeated(8) << 1021;
    QTest::newRow("4-byte after 3") << QByteArray(1020, 'a') + four.repeated(8) << 1020;
    // 1019+4=1023 also lands exactly on the limit.
    QTest::newRow("4-byte ends on 1023") << QByteArray(1019, 'a') + four.repeated(8) << 1023;
    // 102 rounds of 10 bytes, then a 4-byte character that does not fit.
    QTest::newRow("mixed widths") << (four + three + two + QByteArray("a")).repeated(110) << 1020;
    // A 10-byte nickname is kept whole.
    QTest::newRow("short") << three + two + four + QByteArray("a") << 10;
}

void TestAuthport::nickNameCutOnWholeCharacter()
{
    QFETCH(QByteArray, nick);
    QFETCH(int, keptBytes);
    World w = control().world();
    w.accounts.front().nick = nick.toStdString();
    control().setWorld(w);
    signIn();
    char buffer[INetService::kNickNameSize];
    // Filling the buffer with 'x' shows that the service writes the terminator itself, because
    // QByteArray(buffer) reads up to the first zero.
    std::memset(buffer, 'x', sizeof buffer);
    QCOMPARE(m_service->GetNickName(buffer), 0);
    // The expected text is the first keptBytes bytes of the stored nickname.
    QCOMPARE(QByteArray(buffer), nick.left(keptBytes));
}

void TestAuthport::openLiveByWorld()
{
    bool live = true;
    QCOMPARE(m_service->IsRoomLive(&live), -1); // no session
    signIn();
    // The built-in anchor's room starts out not live, and GetPushAddress then returns 0 with an
    // empty url.
    QCOMPARE(m_service->IsRoomLive(&live), 0);
    QVERIFY(!live);
    std::string url = "x";
    int reserved = 1;
    QCOMPARE(m_service->GetPushAddress(&url, &reserved), 0);
    QVERIFY(url.empty()); // a room that is not live has no address

    // Sentinels for the list pointer and the count; the built-in room has three lines.
    LiveLine *lines = nullptr;
    int count = -1;
    QCOMPARE(m_service->GetLiveLines(&lines, &count), 0);
    QCOMPARE(count, 3);
    QVERIFY(lines);
    QVERIFY(QString::fromStdString(lines[2].url).startsWith("rtmp://127.0.0.1"));
    // The url is copied out before the list is handed back with FreeLiveLines.
    const std::string chosen = lines[1].url;
    m_service->FreeLiveLines(lines);

    // Confirming a line takes the room live, and that line's url becomes the push address.
    QCOMPARE(m_service->ConfirmLiveLine(chosen), 0);
    QCOMPARE(m_service->IsRoomLive(&live), 0);
    QVERIFY(live);
    QCOMPARE(m_service->GetPushAddress(&url, &reserved), 0);
    QCOMPARE(url, chosen);
    // A second CloseLive, on a room that is no longer live, gives 219.
    QCOMPARE(m_service->CloseLive(), 0);
    QCOMPARE(m_service->IsRoomLive(&live), 0);
    QVERIFY(!live);
    QCOMPARE(m_service->CloseLive(), 219);

    // An account that is no anchor has no room to open.
    World w = control().world();
    // After anchor is cleared and the account signs in again, both room queries give 214.
    w.accounts.front().anchor = false;
    control().setWorld(w);
    signIn();
    QCOMPARE(m_service->IsRoomLive(&live), 214);
    QCOMPARE(m_service->GetLiveLines(&lines, &count), 214);
}

void TestAuthport::openLiveFailures_data()
{
    QTest::addColumn<QString>("op");
    QTest::addColumn<int>("code");
    // One row per operation and scripted code. The IsRoomLive set includes 214, which
    // openLiveByWorld also gets from the world for an account that is no anchor.
    for (int code : {214, 215, 216, 217, 220, 221, 222, 223, 225, 226, 233})
        QTest::addRow("IsRoomLive %d", code) << "IsRoomLive" << code;
    QTest::newRow("GetPushAddress") << "GetPushAddress" << 210;
    QTest::newRow("GetLiveLines") << "GetLiveLines" << 9;
    for (int code : {218, 226, 3})
        QTest::addRow("ConfirmLiveLine %d", code) << "ConfirmLiveLine" << code;
    QTest::newRow("CloseLive") << "CloseLive" << 230;
}

void TestAuthport::openLiveFailures()
{
    QFETCH(QString, op);
    QFETCH(int, code);
    signIn();
    // The script makes the next call of op return this code and text; the final IsRoomLive shows
    // that this call does not affect the one after it.
    Outcome o;
    o.code = code;
    o.text = "分类暂停开播";
    control().script(op.toStdString(), o);
    // Each output starts at a sentinel value so the checks below can show it was not written.
    bool live = true;
    std::string url = "kept";
    LiveLine *lines = reinterpret_cast<LiveLine *>(&live);
    int count = 42;
    int result = 0;
    // Each row calls only its own operation; GetPushAddress is given a null second argument.
    if (op == "IsRoomLive")
        result = m_service->IsRoomLive(&live);
    else if (op == "GetPushAddress")
        result = m_service->GetPushAddress(&url, nullptr);
    else if (op == "GetLiveLines")
        result = m_service->GetLiveLines(&lines, &count);
    else if (op == "ConfirmLiveLine")
        result = m_service->ConfirmLiveLine("rtmp://127.0.0.1/x");
    else
        result = m_service->CloseLive();
    QCOMPARE(result, code);
    // Outputs are left alone on failure; the text is the service's last error text.
    QVERIFY(live);
    QCOMPARE(url, std::string("kept"));
    QCOMPARE(count, 42);
    // A failed GetLiveLines leaves no list outstanding.
    QCOMPARE(control().outstandingLineLists(), 0);
    std::string text;
    QCOMPARE(m_service->GetLastErrorText(&text), 0);
    QCOMPARE(QString::fromStdString(text), QStringLiteral("分类暂停开播"));
    // The room did not go live.
    QCOMPARE(m_service->IsRoomLive(&live), 0);
    QVERIFY(!live);
}

void TestAuthport::liveLinesListsAreCounted()
{
    signIn();
    LiveLine *a = nullptr, *b = nullptr;
    int n = 0;
    QCOMPARE(m_service->GetLiveLines(&a, &n), 0);
    QCOMPARE(m_service->GetLiveLines(&b, &n), 0);
    // Each successful GetLiveLines counts as outstanding until its list is freed.
    QCOMPARE(control().outstandingLineLists(), 2);
    // A null pointer changes nothing, and neither does the foreign array below; both are still
    // logged.
    m_service->FreeLiveLines(nullptr);
    m_service->FreeLiveLines(a);
    QCOMPARE(control().outstandingLineLists(), 1);
    LiveLine foreign[1];
    m_service->FreeLiveLines(foreign); // not ours: ignored
    m_service->FreeLiveLines(b);
    QCOMPARE(control().outstandingLineLists(), 0);
    // Four FreeLiveLines entries: the null call, the foreign array and the two real lists.
    QCOMPARE(control().log().count("FreeLiveLines"), 4);

    // An empty scripted list gives a count of 0 and writes null over the sentinel pointer, and
    // nothing becomes outstanding.
    control().scriptLiveLines(0, {});
    a = reinterpret_cast<LiveLine *>(&n);
    QCOMPARE(m_service->GetLiveLines(&a, &n), 0);
    QCOMPARE(n, 0);
    QVERIFY(!a);
    // A scripted line is handed out with its url and lineId unchanged.
    control().scriptLiveLines(0, {{"rtmp://127.0.0.1/only", 9}});
    QCOMPARE(m_service->GetLiveLines(&a, &n), 0);
    QCOMPARE(n, 1);
    QCOMPARE(a[0].url, std::string("rtmp://127.0.0.1/only"));
    QCOMPARE(a[0].lineId, 9);
    m_service->FreeLiveLines(a);
    QCOMPARE(control().outstandingLineLists(), 0);
}

void TestAuthport::muteUnmuteByWorld()
{
    signIn();
    // Numeric arguments are logged as decimal text.
    QCOMPARE(m_service->MuteUser(77, 2, 3600), 0);
    QCOMPARE(control().log().last("MuteUser")->args, (std::vector<std::string>{"77", "2", "3600"}));
    // The server confirms the mute with a blacklist message.
    QVERIFY(m_listener->waitFor(1));
    // The decoder classifies the text as type 14, and DecodeBlacklist fills status and userId from
    // it; status is preset to 5, so the 0 has to come from the decode.
    const auto ev = m_listener->events().front();
    QCOMPARE(ev.what, std::string("room"));
    std::unique_ptr<IMessageDecoder> decoder(CreateMvMessageDecoder());
    QCOMPARE(decoder->GetMessageType(ev.text.c_str()), 14);
    BlacklistRecord black;
    black.status = 5;
    QCOMPARE(decoder->DecodeBlacklist(ev.text.c_str(), &black), 0);
    QCOMPARE(black.status, 0);
    QCOMPARE(black.userId, 77);

    std::string json;
    // The mute list is JSON with a data array of string fields, and op_user is the anchor's
    // nickname.
    QCOMPARE(m_service->GetMuteList(&json), 0);
    const QJsonObject list = QJsonDocument::fromJson(QByteArray::fromStdString(json)).object();
    const QJsonArray data = list.value("data").toArray();
    QCOMPARE(data.size(), 1);
    const QJsonObject entry = data.at(0).toObject();
    QCOMPARE(entry.value("mute_user_id").toString(), QStringLiteral("77"));
    QCOMPARE(entry.value("op_user").toString(), QStringLiteral("摩瓦主播"));
    QVERIFY(entry.value("nick_name").isString());
    QVERIFY(entry.value("invalid_timestamp").isString());

    std::string reply;
    // The first Unmute returns 0 with a reply whose code is 0; a second one for the same user
    // returns 1 with a reply whose data is a string.
    QCOMPARE(m_service->Unmute(77, &reply), 0);
    QCOMPARE(QJsonDocument::fromJson(QByteArray::fromStdString(reply)).object().value("code").toInt(-1), 0);
    QCOMPARE(m_service->Unmute(77, &reply), 1);
    const QJsonObject refusal = QJsonDocument::fromJson(QByteArray::fromStdString(reply)).object();
    QCOMPARE(refusal.value("code").toInt(), 1);
    QVERIFY(refusal.value("data").isString());
    QCOMPARE(m_service->GetMuteList(&json), 0);
    QCOMPARE(QJsonDocument::fromJson(QByteArray::fromStdString(json)).object().value("data").toArray().size(), 0);

    // Without confirmations no message follows.
    World w = control().world();
    // With confirmMutes off, no message is sent; waitIdle lets any pending delivery finish before
    // the events are counted.
    w.confirmMutes = false;
    control().setWorld(w);
    QCOMPARE(m_service->MuteUser(78, 2, 3600), 0);
    QVERIFY(control().waitIdle());
    QCOMPARE(int(m_listener->events().size()), 1);
}

void TestAuthport::muteListVariants_data()
{
    QTest::addColumn<int>("variant");
    QTest::newRow("malformed") << int(MuteListVariant::Malformed);
    QTest::newRow("not an array") << int(MuteListVariant::NotAnArray);
    QTest::newRow("numeric ids") << int(MuteListVariant::NumericIds);
    QTest::newRow("empty") << int(MuteListVariant::Empty);
}

void TestAuthport::muteListVariants()
{
    QFETCH(int, variant);
    signIn();
    // Each variant replaces one GetMuteList reply, and the call still returns 0; the raw text is
    // handed through even when it does not parse as JSON.
    control().scriptMuteList(MuteListVariant(variant));
    std::string json;
    QCOMPARE(m_service->GetMuteList(&json), 0);
    QJsonParseError err;
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(json), &err);
    switch (MuteListVariant(variant)) {
    case MuteListVariant::Malformed:
        QVERIFY(err.error != QJsonParseError::NoError);
        break;
    case MuteListVariant::NotAnArray:
        QVERIFY(doc.object().contains("data"));
        QVERIFY(!doc.object().value("data").isArray());
        break;
    case MuteListVariant::NumericIds:
        QVERIFY(doc.object().value("data").toArray().at(0).toObject().value("mute_user_id").isDouble());
        break;
    case MuteListVariant::Empty:
        QVERIFY(doc.object().value("data").isArray());
        QCOMPARE(doc.object().value("data").toArray().size(), 0);
        break;
    }
    // One reply only: the world answers the next request.
    QCOMPARE(m_service->GetMuteList(&json), 0);
    QVERIFY(QJsonDocument::fromJson(QByteArray::fromStdString(json)).object().value("data").isArray());
}

void TestAuthport::unmuteScriptedRefusal()
{
    signIn();
    // A scripted reply sets both the return code and the reply text of one Unmute call; a text
    // that is not JSON is handed through unchanged.
    control().scriptReply("Unmute", 3, "{\"code\":1,\"data\":\"操作太频繁\"}");
    std::string reply;
    QCOMPARE(m_service->Unmute(12, &reply), 3);
    QCOMPARE(QJsonDocument::fromJson(QByteArray::fromStdString(reply)).object().value("data").toString(),
             QStringLiteral("操作太频繁"));
    control().scriptReply("Unmute", 0, "not json");
    QCOMPARE(m_service->Unmute(12, &reply), 0);
    QCOMPARE(reply, std::string("not json"));
}

void TestAuthport::gateHoldsCallOnWorkerThread()
{
    signIn();
    // A closed gate holds GetMuteList inside the service until the gate is opened.
    control().gates().close("GetMuteList");
    // These are atomics because the worker writes them while this thread reads them.
    std::atomic<bool> done{false};
    std::atomic<int> code{-100};
    std::string json;
    std::thread worker([&] {
        code = m_service->GetMuteList(&json);
        done = true;
    });
    // Waiting until one caller sits at the gate makes sure the worker has reached it before
    // anything is asserted.
    QVERIFY(control().gates().waitForWaiting("GetMuteList", 1, 5000));
    QVERIFY(!done);
    // Other operations go on meanwhile.
    std::string reply;
    // Unmute of a user who was never muted returns 1 from the world, and it returns while
    // GetMuteList is still held, so calls do not queue behind each other.
    QCOMPARE(m_service->Unmute(1, &reply), 1);
    QVERIFY(!done);
    control().gates().open("GetMuteList");
    // join comes before json is read, because the worker writes it.
    worker.join();
    QVERIFY(done);
    QCOMPARE(code.load(), 0);
    QVERIFY(QJsonDocument::fromJson(QByteArray::fromStdString(json)).isObject());
    const auto call = control().log().last("GetMuteList");
    // The held call is logged on the worker thread, not on this one.
    QVERIFY(call->thread != std::this_thread::get_id());
}

void TestAuthport::safeFromPoolAndJobThreads()
{
    signIn();
    World w = control().world();
    // With confirmMutes off, the mutes below send no messages to the listener.
    w.confirmMutes = false;
    control().setWorld(w);
    std::atomic<int> failures{0};
    std::vector<std::thread> pool;
    for (int t = 0; t < 4; ++t) {
        pool.emplace_back([&, t] {
            for (int i = 0; i < 100; ++i) {
                // Thread t uses uids 1000*(t+1) to 1000*(t+1)+99, for example 3000–3099 for t=2,
                // so no two threads share a user.
                const int uid = 1000 * (t + 1) + i;
                std::string json, reply;
                if (m_service->MuteUser(uid, 2, 3600) != 0)
                    ++failures;
                // A failure is counted if the call fails or if its text does not parse as a JSON
                // object.
                if (m_service->GetMuteList(&json) != 0 || !QJsonDocument::fromJson(QByteArray::fromStdString(json)).isObject())
                    ++failures;
                if (m_service->Unmute(uid, &reply) != 0)
                    ++failures;
                if (m_service->SendChat("大家好") != 0)
                    ++failures;
            }
        });
    }
    std::thread job([&] {
        for (int i = 0; i < 100; ++i) {
            bool live = false;
            LiveLine *lines = nullptr;
            int n = 0;
            std::string error, token;
            // Each round checks the room and its three lines, frees the list, and logs in again by
            // token while the pool threads use the session.
            if (m_service->IsRoomLive(&live) != 0 || m_service->GetLiveLines(&lines, &n) != 0 || n != 3)
                ++failures;
            m_service->FreeLiveLines(lines);
            if (m_service->LoginByToken("token-mvanchor", &error) != 0)
                ++failures;
        }
    });
    for (auto &th : pool)
        th.join();
    job.join();
    QCOMPARE(failures.load(), 0);
    QCOMPARE(control().outstandingLineLists(), 0);
    // Four threads times 100 rounds give 400 logged MuteUser calls.
    QCOMPARE(control().log().count("MuteUser"), 400);
    std::set<std::thread::id> threads;
    for (const auto &c : control().log().all())
        threads.insert(c.thread);
    QCOMPARE(int(threads.size()), 6); // this thread, four pool threads, the job thread
    std::string json;
    QCOMPARE(m_service->GetMuteList(&json), 0);
    // Every mute was matched by an unmute, so the list ends up empty.
    QCOMPARE(QJsonDocument::fromJson(QByteArray::fromStdString(json)).object().value("data").toArray().size(), 0);
}

void TestAuthport::callbacksOnServiceThread()
{
    // Callbacks fired through control are delivered on the service's own thread, in the order they
    // were fired.
    control().fireNetEvent(211);
    control().fireRoomMessage("{\"type\":2}");
    for (int state = 0; state <= 3; ++state)
        control().fireLiveClosed(state);
    // waitFor is followed by waitIdle so that no late event can change the count that is checked
    // next.
    QVERIFY(m_listener->waitFor(6));
    QVERIFY(control().waitIdle());
    const auto events = m_listener->events();
    QCOMPARE(int(events.size()), 6);
    // One service exists, so it has exactly one service thread.
    const auto threads = control().serviceThreads();
    QCOMPARE(int(threads.size()), 1);
    QCOMPARE(events[0].what, std::string("net"));
    QCOMPARE(events[0].a, 211);
    QCOMPARE(events[1].what, std::string("room"));
    QCOMPARE(events[1].text, std::string("{\"type\":2}"));
    for (int state = 0; state <= 3; ++state) {
        QCOMPARE(events[2 + state].what, std::string("closed"));
        QCOMPARE(events[2 + state].a, state);
    }
    for (const auto &e : events) {
        QVERIFY(e.thread == threads.front());
        QVERIFY(e.thread != std::this_thread::get_id());
    }
    // Tests may also drive a callback synchronously.
    control().fireNetEvent(5, Delivery::CallerThread);
    // No wait is needed: the synchronous delivery is done by the time fireNetEvent returns.
    QCOMPARE(int(m_listener->events().size()), 7);
    QVERIFY(m_listener->events().back().thread == std::this_thread::get_id());
}

void TestAuthport::scriptedRoomMessagesFollowTheRoom()
{
    World w = control().world();
    ChatRecord chat;
    chat.senderId = 9;
    chat.nickname = "观众";
    chat.content = "第一条";
    // Each entry pairs a first value, 0 and 60000 here, with a message text; only the 0 entry is
    // delivered before CloseLive.
    w.roomMessages.push_back({0, chatlink::encodeChat(chat)});
    w.roomMessages.push_back({60000, "{\"type\":2,\"content\":\"much later\"}"});
    control().setWorld(w);
    signIn();
    QVERIFY(control().waitIdle());
    QCOMPARE(int(m_listener->events().size()), 0); // not before the room is live
    // Going live starts the scripted messages, and the 0 entry arrives first.
    QCOMPARE(m_service->ConfirmLiveLine("rtmp://127.0.0.1/a"), 0);
    QVERIFY(m_listener->waitFor(1));
    QCOMPARE(m_listener->events().front().text, chatlink::encodeChat(chat));
    QCOMPARE(m_service->CloseLive(), 0);
    // The later message is dropped with the room; the service closes promptly.
    QVERIFY(control().waitIdle());
    // Destroying the service straight away does not wait for the 60000 entry, and the count stays
    // at one.
    m_service.reset();
    QCOMPARE(int(m_listener->events().size()), 1);
}

void TestAuthport::giftCatalogue()
{
    std::vector<GiftInfo> gifts;
    QCOMPARE(m_service->GetGiftCatalogue(&gifts), 0);
    // The check is at least two so that further built-in gifts do not break it; entries are looked
    // up by id.
    QVERIFY(gifts.size() >= 2);
    auto find = [&](int id) {
        for (const GiftInfo &g : gifts)
            if (g.id == id)
                return g;
        // An id that is not found gives a default GiftInfo, so the comparisons fail instead of
        // reading past the list.
        return GiftInfo();
    };
    QCOMPARE(QString::fromStdString(find(1).name), QStringLiteral("珍珠"));
    QCOMPARE(find(1).price, std::string("1"));
    QCOMPARE(find(1).kind, std::string("1"));
    QCOMPARE(QString::fromStdString(find(2).name), QStringLiteral("棒棒糖"));
    QCOMPARE(find(2).price, std::string("10"));
    QCOMPARE(find(2).kind, std::string("2"));

    // The empty catalogue applies to one request; the next one gets the world's list again.
    control().scriptEmptyGiftCatalogue();
    QCOMPARE(m_service->GetGiftCatalogue(&gifts), 0);
    QVERIFY(gifts.empty());
    QCOMPARE(m_service->GetGiftCatalogue(&gifts), 0);
    QVERIFY(gifts.size() >= 2);
}

void TestAuthport::creationCanFail()
{
    // Only the next CreateNetService returns null; the one after it succeeds.
    control().failNextCreates(1);
    QVERIFY(!CreateNetService(nullptr));
    std::unique_ptr<INetService> other(CreateNetService(nullptr));
    QVERIFY(other);
    // A service without a listener drops its callbacks.
    control().fireNetEvent(211);
    QVERIFY(control().waitIdle());
    // Two services exist now, each with its own thread; waitIdle makes sure the event was handled
    // even though nothing records it.
    QCOMPARE(int(control().serviceThreads().size()), 2);
}

void TestAuthport::worldGiftPrices_data()
{
    // A price given as text or as a whole number is kept as the text "25"; true, a list or a
    // fraction leaves the gift out with a warning.
    QTest::addColumn<QJsonValue>("price");
    QTest::addColumn<QString>("catalogued"); // the price handed out; empty: the gift is left out
    QTest::newRow("text") << QJsonValue(QStringLiteral("25")) << QStringLiteral("25");
    QTest::newRow("whole number") << QJsonValue(25) << QStringLiteral("25");
    QTest::newRow("true") << QJsonValue(true) << QString();
    QTest::newRow("list") << QJsonValue(QJsonArray{25}) << QString();
    QTest::newRow("fraction") << QJsonValue(2.5) << QString();
}

// A number that the world file's catalogue read as 0 made donations of the
// gift count "0珍珠".
void TestAuthport::worldGiftPrices()
{
    QFETCH(QJsonValue, price);
    QFETCH(QString, catalogued);
    const QJsonObject root{{"gift_catalogue",
                            QJsonArray{QJsonObject{{"id", 7}, {"name", "玫瑰"}, {"price", price}, {"kind", "1"}},
                                       QJsonObject{{"id", 8}, {"name", "跑车"}, {"price", "500"}, {"kind", "2"}}}}};
    // ignoreMessage both silences the warning and requires it: Qt Test fails the row if the
    // expected message is never emitted.
    if (catalogued.isEmpty())
        QTest::ignoreMessage(QtWarningMsg, "MORVASHOW_WORLD: \"price\" of gift 7 needs a whole number or a decimal "
                                           "text; the gift is left out");
    // worldFromJson builds a World directly from a root object, without a file.
    const World w = worldFromJson(root);
    QStringList gifts;
    for (const GiftInfo &g : w.gifts)
        gifts << QString::number(g.id) + QLatin1Char(' ') + QString::fromStdString(g.price);
    // Gift 8 is always valid, so a bad gift 7 drops only itself.
    QStringList expected{QStringLiteral("8 500")};
    if (!catalogued.isEmpty())
        expected.prepend(QStringLiteral("7 ") + catalogued);
    QCOMPARE(gifts, expected);
}

void TestAuthport::worldGiftKinds_data()
{
    QTest::addColumn<QJsonValue>("kind");
    QTest::addColumn<QString>("catalogued"); // the kind handed out; "-": the gift is left out
    QTest::newRow("text") << QJsonValue(QStringLiteral("1")) << QStringLiteral("1");
    QTest::newRow("whole number, as the fuzz corpus writes it") << QJsonValue(1) << QStringLiteral("1");
    QTest::newRow("whole number 2") << QJsonValue(2) << QStringLiteral("2");
    // A missing kind keeps the gift, with an empty kind and no warning.
    QTest::newRow("missing") << QJsonValue(QJsonValue::Undefined) << QString();
    QTest::newRow("true") << QJsonValue(true) << QStringLiteral("-");
    QTest::newRow("object") << QJsonValue(QJsonObject{{"kind", 1}}) << QStringLiteral("-");
    QTest::newRow("fraction") << QJsonValue(1.5) << QStringLiteral("-");
}

// A kind the catalogue handed out empty made the gift's donations reach
// nobody, without a word.
void TestAuthport::worldGiftKinds()
{
    QFETCH(QJsonValue, kind);
    QFETCH(QString, catalogued);
    // The price is the number 100, which is kept as the text "100", as worldGiftPrices shows for
    // 25.
    QJsonObject gift{{"id", 7}, {"name", "玫瑰"}, {"price", 100}};
    // The kind key is inserted only when defined, so the "missing" row has no such key at all.
    if (!kind.isUndefined())
        gift.insert("kind", kind);
    const QJsonObject root{
        {"gift_catalogue", QJsonArray{gift, QJsonObject{{"id", 8}, {"name", "跑车"}, {"price", "500"}, {"kind", "2"}}}}};
    if (catalogued == QLatin1String("-"))
        QTest::ignoreMessage(QtWarningMsg, "MORVASHOW_WORLD: \"kind\" of gift 7 needs a whole number or a decimal "
                                           "text; the gift is left out");
    const World w = worldFromJson(root);
    QStringList gifts;
    for (const GiftInfo &g : w.gifts)
        gifts << QString::number(g.id) + QLatin1Char(' ') + QString::fromStdString(g.price) + QLatin1Char('/')
                     + QString::fromStdString(g.kind);
    QStringList expected{QStringLiteral("8 500/2")};
    if (catalogued != QLatin1String("-"))
        expected.prepend(QStringLiteral("7 100/") + catalogued);
    QCOMPARE(gifts, expected);
}

void TestAuthport::worldFile()
{
    // The world file is written into the temporary environment's root directory.
    const QString path = m_env->root() + "/world.json";
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // The file replaces accounts, rooms and qr. fan has a plain password; star has password_md5
    // given directly and a phone number under area 852; live_lines mixes bare urls with objects
    // that carry an id.
    f.write(R"({
        "accounts": [{"user": "fan", "password": "pw", "token": "tf", "nick": "粉丝", "uid": 3, "room": 0},
                     {"user": "star", "phone": "13900000000", "area": "852", "password_md5": "abc",
                      "token": "ts", "nick": "明星", "uid": 4, "room": 44, "anchor": true}],
        "rooms": [{"id": 44, "live": true, "push_address": "rtmp://127.0.0.1/star",
                   "live_lines": ["rtmp://127.0.0.1/l1", {"url": "rtmp://127.0.0.1/l2", "id": 7}],
                   "mutes": [{"mute_user_id": "5", "nick_name": "甲", "op_user": "乙", "invalid_timestamp": "t"}]}],
        "qr": {"account": "star", "confirm_after": 0, "expire": 90}
    })");
    f.close();
    // control().reset() loads the file named by the variable. Clearing the variable afterwards
    // sends later resets back to the built-in world, as the final check shows.
    qputenv("MORVASHOW_WORLD", QFile::encodeName(path));
    control().reset();
    qputenv("MORVASHOW_WORLD", "");

    std::string error, token;
    // fan's plain password "pw" is accepted when sent as its md5Hex digest.
    QCOMPARE(m_service->Login("fan", md5Hex("pw").c_str(), &error, &token), 0);
    QVERIFY(!m_service->IsAnchor());
    // star's password_md5 is compared as given, so "abc" is passed unchanged.
    QCOMPARE(m_service->PhoneLogin("13900000000", "abc", "852", &token, &error), 0);
    QCOMPARE(token, std::string("ts"));
    bool live = false;
    QCOMPARE(m_service->IsRoomLive(&live), 0);
    QVERIFY(live);
    std::string url;
    QCOMPARE(m_service->GetPushAddress(&url, nullptr), 0);
    QCOMPARE(url, std::string("rtmp://127.0.0.1/star"));
    LiveLine *lines = nullptr;
    int n = 0;
    QCOMPARE(m_service->GetLiveLines(&lines, &n), 0);
    QCOMPARE(n, 2);
    // The second entry is an object, and its id becomes lineId 7.
    QCOMPARE(lines[1].lineId, 7);
    m_service->FreeLiveLines(lines);
    std::string json;
    QCOMPARE(m_service->GetMuteList(&json), 0);
    QVERIFY(QString::fromStdString(json).contains(QStringLiteral("甲")));
    std::string code;
    int expire = 0;
    // With confirm_after at 0 the first poll signs in, and expire 90 comes back from the request.
    QCOMPARE(m_service->RequestQrCode(&url, &code, &expire), 0);
    QCOMPARE(expire, 90);
    QCOMPARE(m_service->PollQrLogin(code, &token, &error), 0);
    QCOMPARE(token, std::string("ts"));
    // Sections the file leaves out keep the built-in world.
    std::vector<GiftInfo> gifts;
    QCOMPARE(m_service->GetGiftCatalogue(&gifts), 0);
    QVERIFY(gifts.size() >= 2);

    control().reset(); // the variable is empty again: built-in world
    // fan does not exist in the built-in world, so the login gives 204.
    QCOMPARE(m_service->Login("fan", md5Hex("pw").c_str(), &error, &token), 204);
}

// Runs without a GUI application object; the included moc file provides the meta-object code for
// the Q_OBJECT class declared in this .cpp.
QTEST_GUILESS_MAIN(TestAuthport)
#include "tst_authport.moc"

// The send queue drops whole GOPs when it overflows, counting what the
// connection still holds, by the stream time it spans and by the time it
// takes to deliver; a connection's progress, its peer's reading and a
// server's answer as the push watches them.

#include "mvencode/IoDeadline.h"
#include "mvencode/PacketQueue.h"

#include <QtTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

using namespace castcore;

namespace {

EncodedPacket packet(bool video, bool key, int64_t ptsUs, int bytes = 0)
{
    EncodedPacket p;
    p.packet.reset(av_packet_alloc());
    if (bytes > 0 && av_new_packet(p.packet.get(), bytes) < 0)
        p.packet.reset();
    p.packet->flags = key ? AV_PKT_FLAG_KEY : 0;
    p.video = video;
    p.ptsUs = ptsUs;
    return p;
}

// A link of a fixed rate and round trip, fed as the push feeds it: each
// packet goes to the queue as the encoder hands it over and is written out
// at once (the connection takes it all, into a modem's queue or onto a fast
// link); the peer acknowledges it a round trip after its last byte went
// over the link. Each look is the kernel's, as the push reads it: the round
// trip of the packet last acknowledged (from its writing to its
// acknowledgement) and the least so far, and the kernel's flag that it was
// sent with nothing more waiting and room in the congestion window. A link
// that keeps the window full sets the flag only for a packet written onto
// an idle link; one that buffers seconds keeps the window open while its
// queue grows, so every packet written at once has the flag.
class ModelledLink
{
public:
    ModelledLink(PacketQueue *queue, int64_t bytesPerSecond, int64_t roundTripUs, bool windowOpen)
        : m_queue(queue), m_rate(bytesPerSecond), m_roundTripUs(roundTripUs), m_windowOpen(windowOpen)
    {
    }

    // Returns the video frames dropped.
    int handOver(bool video, bool key, int64_t ptsUs, int bytes)
    {
        look(ptsUs);
        const int dropped = m_queue->push(packet(video, key, ptsUs, bytes));
        while (!m_queue->empty()) {
            const EncodedPacket sent = m_queue->pop();
            const bool flagged = m_queue->empty() && (m_windowOpen || m_linkFreeUs <= ptsUs);
            m_linkFreeUs = std::max(m_linkFreeUs, ptsUs) + int64_t(sent.packet->size) * 1000000 / m_rate;
            m_written += sent.packet->size;
            const int64_t acknowledgedUs = m_linkFreeUs + m_roundTripUs;
            m_sent.push_back({m_written, acknowledgedUs, uint32_t(acknowledgedUs - ptsUs), flagged});
            if (sent.video)
                m_worstDelayUs = std::max(m_worstDelayUs, acknowledgedUs - sent.ptsUs);
            look(ptsUs);
            m_queue->written(sent.ptsUs, m_written);
        }
        return dropped;
    }
    // From a picture's hand-over to its acknowledgement.
    int64_t worstDelayUs() const { return m_worstDelayUs; }

private:
    struct Sent
    {
        int64_t end;
        int64_t acknowledgedUs;
        uint32_t roundTripUs;
        bool flagged;
    };
    void look(int64_t nowUs)
    {
        while (m_acknowledged < m_sent.size() && m_sent[m_acknowledged].acknowledgedUs <= nowUs) {
            m_leastRoundTripUs = std::min(m_leastRoundTripUs, m_sent[m_acknowledged].roundTripUs);
            ++m_acknowledged;
        }
        if (m_acknowledged == 0) {
            m_queue->acknowledged(0, nowUs);
            return;
        }
        const Sent &last = m_sent[m_acknowledged - 1];
        tcp_info info{};
        info.tcpi_delivery_rate_app_limited = last.flagged ? 1 : 0;
        info.tcpi_rtt = last.roundTripUs;
        info.tcpi_min_rtt = m_leastRoundTripUs;
        m_queue->acknowledged(last.end, nowUs, PacketQueue::sentAppLimited(info, sizeof(info)));
    }

    PacketQueue *m_queue;
    int64_t m_rate;
    int64_t m_roundTripUs;
    bool m_windowOpen;
    int64_t m_linkFreeUs = 0;
    int64_t m_written = 0;
    std::vector<Sent> m_sent;
    size_t m_acknowledged = 0;
    uint32_t m_leastRoundTripUs = UINT32_MAX;
    int64_t m_worstDelayUs = 0;
};

} // namespace

class TestSendQueue : public QObject
{
    Q_OBJECT
private slots:
    void overflowDropsUntilNextKeyframe();
    void unacknowledgedBytesCount_data();
    void unacknowledgedBytesCount();
    void overflowForgetsWhatConnectionHolds();
    void deliveryTimeBounds_data();
    void deliveryTimeBounds();
    void keyframeWaitsForWhatConnectionHolds();
    void idleLinkTellsNoRate();
    void stillSceneThenMotion_data();
    void stillSceneThenMotion();
    void kernelLookAppLimited_data();
    void kernelLookAppLimited();
    void kernelLookOfAnIdleConnection();
    void appLimitedLooksOnlyRaiseTheRate_data();
    void appLimitedLooksOnlyRaiseTheRate();
    void rateWindow_data();
    void rateWindow();
    void progressWatch_data();
    void progressWatch();
    void readingWatch_data();
    void readingWatch();
    void answerWatch_data();
    void answerWatch();
};

void TestSendQueue::overflowDropsUntilNextKeyframe()
{
    PacketQueue queue(1000000); // 1 s
    int dropped = 0;
    // Just under 1 s of pictures at 25 fps plus sound: still within the span.
    for (int i = 0; i < 25; ++i) {
        dropped += queue.push(packet(true, i == 0, i * 40000));
        dropped += queue.push(packet(false, false, i * 40000 + 1000));
    }
    QCOMPARE(dropped, 0);
    QVERIFY(!queue.waitingForKeyframe());

    // A picture past the span: the 25 queued ones and itself leave, sound too.
    QCOMPARE(queue.push(packet(true, false, 26 * 40000)), 26);
    QVERIFY(queue.empty());
    QVERIFY(queue.waitingForKeyframe());
    QCOMPARE(queue.push(packet(true, false, 27 * 40000)), 1);
    QCOMPARE(queue.push(packet(false, false, 27 * 40000 + 1000)), 0);
    QVERIFY(queue.empty());

    // Sending resumes at the keyframe, which comes out first.
    QCOMPARE(queue.push(packet(true, true, 28 * 40000)), 0);
    QCOMPARE(queue.push(packet(false, false, 28 * 40000 + 1000)), 0);
    QVERIFY(!queue.waitingForKeyframe());
    const EncodedPacket first = queue.pop();
    QVERIFY(first.keyframe());
    QCOMPARE(first.ptsUs, int64_t(28 * 40000));
    QVERIFY(!queue.pop().video);
    QVERIFY(queue.empty());
}

void TestSendQueue::unacknowledgedBytesCount_data()
{
    QTest::addColumn<qint64>("acknowledged");
    QTest::addColumn<int>("dropped");
    // Ten pictures 100 ms apart written out, 1000 bytes each; the next comes
    // at 1.25 s, the queue spans 1 s.
    QTest::newRow("none acknowledged") << qint64(0) << 1;
    QTest::newRow("one byte of the third missing") << qint64(2999) << 1;
    QTest::newRow("three acknowledged") << qint64(3000) << 0;
    QTest::newRow("all acknowledged") << qint64(10000) << 0;
}

void TestSendQueue::unacknowledgedBytesCount()
{
    QFETCH(qint64, acknowledged);
    QFETCH(int, dropped);
    PacketQueue queue(1000000);
    for (int i = 0; i < 10; ++i) {
        QCOMPARE(queue.push(packet(true, i == 0, i * 100000)), 0);
        queue.written(queue.pop().ptsUs, (i + 1) * 1000);
    }
    QVERIFY(queue.empty());
    queue.acknowledged(acknowledged, 0); // one look: no rate yet
    QCOMPARE(queue.push(packet(true, false, 1250000)), dropped);
    QCOMPARE(queue.waitingForKeyframe(), dropped > 0);
    QCOMPARE(queue.empty(), dropped > 0);
}

void TestSendQueue::overflowForgetsWhatConnectionHolds()
{
    PacketQueue queue(1000000);
    QCOMPARE(queue.push(packet(true, true, 0)), 0);
    queue.written(queue.pop().ptsUs, 1000); // never acknowledged
    QCOMPARE(queue.push(packet(true, false, 500000)), 0);
    // Past the span from the written one: the queued picture and this one go.
    QCOMPARE(queue.push(packet(true, false, 1100000)), 2);
    QVERIFY(queue.waitingForKeyframe());
    // What the connection holds cannot be taken back: it no longer counts,
    // so the keyframe and what follows it are taken.
    QCOMPARE(queue.push(packet(true, true, 1200000)), 0);
    QCOMPARE(queue.push(packet(true, false, 1300000)), 0);
    QVERIFY(queue.pop().keyframe());
    QCOMPARE(queue.pop().ptsUs, int64_t(1300000));
}

void TestSendQueue::deliveryTimeBounds_data()
{
    // A keyframe of 100000 bytes at 0 s was written out; the peer had
    // acknowledged none of it at 0 s and `acknowledged` at `lookMs`. Then,
    // with a picture of `queued` bytes queued (none if 0), a picture of
    // `bytes` comes at 1 s: the queue bounds delivery to 2 s, and the span
    // (1 s) is within it.
    QTest::addColumn<int>("lookMs");
    QTest::addColumn<qint64>("acknowledged");
    QTest::addColumn<int>("queued");
    QTest::addColumn<int>("bytes");
    QTest::addColumn<int>("dropped");
    // 50000 bytes a second; 50000 still to deliver: 1 s.
    QTest::newRow("1.5 s to deliver") << 1000 << qint64(50000) << 0 << 25000 << 0;
    QTest::newRow("2 s to deliver") << 1000 << qint64(50000) << 0 << 50000 << 0;
    QTest::newRow("one byte more than 2 s") << 1000 << qint64(50000) << 0 << 50001 << 1;
    QTest::newRow("queued bytes count") << 1000 << qint64(50000) << 40000 << 20000 << 2;
    // 1 s of the stream in flight, 4 s of the link's time.
    QTest::newRow("slow link, small picture") << 1000 << qint64(20000) << 0 << 1000 << 1;
    QTest::newRow("fast link, large picture") << 1000 << qint64(90000) << 0 << 150000 << 0;
    // The rate is not known yet: only the span counts.
    QTest::newRow("nothing acknowledged") << 1000 << qint64(0) << 0 << 1000 << 0;
    QTest::newRow("rate seen for 0.4 s") << 400 << qint64(8000) << 0 << 1000 << 0;
    QTest::newRow("rate seen for 0.5 s") << 500 << qint64(10000) << 0 << 1000 << 1;
}

void TestSendQueue::deliveryTimeBounds()
{
    QFETCH(int, lookMs);
    QFETCH(qint64, acknowledged);
    QFETCH(int, queued);
    QFETCH(int, bytes);
    QFETCH(int, dropped);
    PacketQueue queue(2000000);
    QCOMPARE(queue.push(packet(true, true, 0, 100000)), 0);
    queue.written(queue.pop().ptsUs, 100000);
    queue.acknowledged(0, 0);
    queue.acknowledged(acknowledged, lookMs * 1000);
    if (queued > 0)
        QCOMPARE(queue.push(packet(true, false, 960000, queued)), 0);
    QCOMPARE(queue.push(packet(true, false, 1000000, bytes)), dropped);
    QCOMPARE(queue.waitingForKeyframe(), dropped > 0);
    QCOMPARE(queue.empty(), dropped > 0);
}

void TestSendQueue::keyframeWaitsForWhatConnectionHolds()
{
    PacketQueue queue(2000000);
    QCOMPARE(queue.push(packet(true, true, 0, 10000)), 0);
    queue.written(queue.pop().ptsUs, 100000); // the stream's head before it
    queue.acknowledged(0, 0);
    queue.acknowledged(20000, 1000000); // 20000 bytes a second, 4 s to go
    QCOMPARE(queue.push(packet(true, false, 1000000, 1000)), 1);
    QVERIFY(queue.waitingForKeyframe());
    // A keyframe like the last (10000 bytes) would be 4.5 s behind.
    QVERIFY(!queue.readyForKeyframe());
    // The overflow forgot the written packet's stream time, not its bytes.
    QCOMPARE(queue.push(packet(true, true, 1040000, 10000)), 1);
    QCOMPARE(queue.push(packet(false, false, 1041000, 300)), 0);
    QVERIFY(queue.empty());
    QVERIFY(queue.waitingForKeyframe());

    // 60000 acknowledged over 2 s: 40000 to go and the keyframe, 1.67 s.
    queue.acknowledged(60000, 2000000);
    QVERIFY(queue.readyForKeyframe());
    QCOMPARE(queue.push(packet(true, true, 2000000, 10000)), 0);
    QVERIFY(!queue.waitingForKeyframe());
    QVERIFY(!queue.readyForKeyframe());
    QCOMPARE(queue.pop().ptsUs, int64_t(2000000));
}

void TestSendQueue::idleLinkTellsNoRate()
{
    // Everything written was acknowledged at 0 s: the second before says
    // nothing of how fast the link is, however little came through in it.
    PacketQueue queue(2000000);
    QCOMPARE(queue.push(packet(true, true, 0, 1000)), 0);
    queue.written(queue.pop().ptsUs, 1000);
    queue.acknowledged(1000, 0);
    QCOMPARE(queue.push(packet(true, false, 1000000, 100000)), 0);
    queue.written(queue.pop().ptsUs, 101000);
    queue.acknowledged(2000, 1000000);
    QCOMPARE(queue.push(packet(true, false, 1040000, 1000)), 0);
    // Counted from the second look: 10000 bytes in 0.5 s, 89000 to go.
    queue.acknowledged(12000, 1500000);
    QCOMPARE(queue.push(packet(true, false, 1080000, 1000)), 2);
}

void TestSendQueue::stillSceneThenMotion_data()
{
    // 30 s of a still scene (about 210 kbit/s: small pictures, a keyframe
    // of 6000 bytes every 2 s, sound), then 10 s of motion (about 950
    // kbit/s, starting with a keyframe), pushed over a modelled link.
    QTest::addColumn<qint64>("bytesPerSecond");
    QTest::addColumn<int>("roundTripMs");
    QTest::addColumn<bool>("windowOpen");
    QTest::addColumn<bool>("dropsSome");
    // The link carries it all: a burst after the still scene is no backlog.
    QTest::newRow("10 Mbit/s, 300 ms") << qint64(1250000) << 300 << false << false;
    QTest::newRow("10 Mbit/s, 100 ms") << qint64(1250000) << 100 << false << false;
    QTest::newRow("2 Mbit/s, 300 ms") << qint64(250000) << 300 << false << false;
    QTest::newRow("10 Mbit/s, 300 ms, window open") << qint64(1250000) << 300 << true << false;
    QTest::newRow("2 Mbit/s, 300 ms, window open") << qint64(250000) << 300 << true << false;
    // 40 % of the motion: still within 3 s once the scene moves.
    QTest::newRow("380 kbit/s, 300 ms") << qint64(47500) << 300 << false << true;
    QTest::newRow("380 kbit/s, 20 ms") << qint64(47500) << 20 << false << true;
    // A link that buffers seconds: the kernel's flag is set throughout, and
    // only the round trip tells that the link is the limit.
    QTest::newRow("380 kbit/s, 300 ms, window open") << qint64(47500) << 300 << true << true;
    QTest::newRow("380 kbit/s, 20 ms, window open") << qint64(47500) << 20 << true << true;
}

void TestSendQueue::stillSceneThenMotion()
{
    QFETCH(qint64, bytesPerSecond);
    QFETCH(int, roundTripMs);
    QFETCH(bool, windowOpen);
    QFETCH(bool, dropsSome);
    PacketQueue queue(2000000);
    ModelledLink link(&queue, bytesPerSecond, roundTripMs * 1000, windowOpen);
    int stillDropped = 0;
    int movingDropped = 0;
    for (int frame = 0; frame < 40 * 25; ++frame) {
        const int64_t ptsUs = int64_t(frame) * 40000;
        const bool moving = frame >= 30 * 25;
        const bool key = frame % 50 == 0;
        const int bytes = moving ? (key ? 20000 : 4000) : (key ? 6000 : 200);
        int &dropped = moving ? movingDropped : stillDropped;
        dropped += link.handOver(true, key, ptsUs, bytes);
        dropped += link.handOver(false, false, ptsUs + 1000, 740);
    }
    const QString figures = QStringLiteral("%1 pictures dropped while still, %2 moving; worst delay %3 ms")
                                .arg(stillDropped)
                                .arg(movingDropped)
                                .arg(link.worstDelayUs() / 1000);
    qInfo("%s", qPrintable(figures));
    QVERIFY2(stillDropped == 0, qPrintable(figures));
    QVERIFY2((movingDropped > 0) == dropsSome, qPrintable(figures));
    QVERIFY2(link.worstDelayUs() <= 3000000, qPrintable(figures));
}

void TestSendQueue::kernelLookAppLimited_data()
{
    // The kernel's flag, the round trip and its least (microseconds), and
    // whether its answer holds the least round trip (kernels before 4.10
    // give less).
    QTest::addColumn<bool>("flag");
    QTest::addColumn<uint>("roundTripUs");
    QTest::addColumn<uint>("leastUs");
    QTest::addColumn<bool>("leastKnown");
    QTest::addColumn<bool>("appLimited");
    QTest::newRow("flag, round trip at its least") << true << 20000u << 20000u << true << true;
    // The least, a quarter of it and 10 ms.
    QTest::newRow("flag, round trip 15 ms above") << true << 35000u << 20000u << true << true;
    QTest::newRow("flag, the path queues") << true << 35001u << 20000u << true << false;
    QTest::newRow("flag, 300 ms path at its least") << true << 300000u << 300000u << true << true;
    QTest::newRow("flag, 300 ms path queueing 100 ms") << true << 400000u << 300000u << true << false;
    QTest::newRow("no flag") << false << 20000u << 20000u << true << false;
    QTest::newRow("no least round trip") << true << 20000u << 20000u << false << false;
}

void TestSendQueue::kernelLookAppLimited()
{
    QFETCH(bool, flag);
    QFETCH(uint, roundTripUs);
    QFETCH(uint, leastUs);
    QFETCH(bool, leastKnown);
    QFETCH(bool, appLimited);
    tcp_info info{};
    info.tcpi_delivery_rate_app_limited = flag ? 1 : 0;
    info.tcpi_rtt = roundTripUs;
    info.tcpi_min_rtt = leastUs;
    const socklen_t length = leastKnown ? socklen_t(sizeof(info)) : socklen_t(offsetof(tcp_info, tcpi_min_rtt));
    QCOMPARE(PacketQueue::sentAppLimited(info, length), appLimited);
}

// The push's own look at a real connection: a sender with nothing more to
// send once its bytes were taken is application-limited, as a still scene's
// push is between its pictures.
void TestSendQueue::kernelLookOfAnIdleConnection()
{
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    QVERIFY(listener >= 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof(address);
    QVERIFY(::bind(listener, reinterpret_cast<sockaddr *>(&address), size) == 0);
    QVERIFY(::listen(listener, 1) == 0);
    QVERIFY(::getsockname(listener, reinterpret_cast<sockaddr *>(&address), &size) == 0);
    const int sender = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    QVERIFY(::connect(sender, reinterpret_cast<sockaddr *>(&address), sizeof(address)) == 0);
    const int receiver = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    QVERIFY(receiver >= 0);

    // A picture's bytes now and then, each read as it comes.
    constexpr int kPicture = 3000;
    constexpr int kPictures = 10;
    const std::vector<char> picture(kPicture, 'p');
    std::vector<char> taken(kPicture);
    for (int i = 0; i < kPictures; ++i) {
        QCOMPARE(::send(sender, picture.data(), picture.size(), MSG_NOSIGNAL), ssize_t(kPicture));
        int read = 0;
        while (read < kPicture) {
            const ssize_t n = ::recv(receiver, taken.data(), taken.size() - read, 0);
            QVERIFY(n > 0);
            read += int(n);
        }
    }
    int64_t acknowledged = 0;
    int64_t waiting = -1;
    bool appLimited = false;
    QVERIFY(QTest::qWaitFor(
        [&] {
            return PacketQueue::socketCounts(sender, &acknowledged, &waiting, &appLimited) && waiting == 0
                   && acknowledged >= kPicture * kPictures;
        },
        10000));
    ::close(receiver);
    ::close(sender);
    ::close(listener);
    QVERIFY(appLimited);
}

void TestSendQueue::appLimitedLooksOnlyRaiseTheRate_data()
{
    // Looks each 100 ms over the last 2 s: for the first second the link,
    // kept busy, carried `busyRate` bytes a second; for the next it
    // carried `laterRate`, in looks taken application-limited or not. Then
    // `ahead` bytes are yet to deliver when a picture of 1000 comes.
    QTest::addColumn<int>("busyRate");
    QTest::addColumn<int>("laterRate");
    QTest::addColumn<bool>("laterAppLimited");
    QTest::addColumn<int>("ahead");
    QTest::addColumn<int>("dropped");
    // 51000 bytes: 5.1 s at the busy rate, 0.93 s at the whole span's.
    QTest::newRow("fast application-limited looks after a slow busy span")
        << 10000 << 100000 << true << 50000 << 0;
    QTest::newRow("slow all along") << 10000 << 10000 << false << 50000 << 1;
    // 151000 bytes: 1.5 s at the busy rate, 3 s at the whole span's.
    QTest::newRow("slow application-limited looks after a fast busy span")
        << 100000 << 1000 << true << 150000 << 0;
    QTest::newRow("slowed down while busy") << 100000 << 1000 << false << 150000 << 1;
}

void TestSendQueue::appLimitedLooksOnlyRaiseTheRate()
{
    QFETCH(int, busyRate);
    QFETCH(int, laterRate);
    QFETCH(bool, laterAppLimited);
    QFETCH(int, ahead);
    QFETCH(int, dropped);
    PacketQueue queue(2000000);
    constexpr int64_t kNowUs = 2000000;
    int64_t count = 0;
    // Written long before, as far as it takes: the link is never idle.
    queue.written(kNowUs - 100000, busyRate / 10 * 10 + laterRate / 10 * 10 + ahead);
    for (int64_t atUs = 0; atUs <= kNowUs; atUs += 100000) {
        const bool later = atUs > kNowUs / 2;
        if (atUs > 0)
            count += (later ? laterRate : busyRate) / 10;
        queue.acknowledged(count, atUs, later && laterAppLimited);
    }
    QCOMPARE(queue.push(packet(true, false, kNowUs, 1000)), dropped);
}

void TestSendQueue::rateWindow_data()
{
    // A link kept busy carried 100000 bytes a second until it slowed to
    // 10000 bytes a second `slowForMs` ago; 30000 bytes are yet to deliver
    // when a picture of 1000 comes. The rate is the last 2 s's.
    QTest::addColumn<int>("slowForMs");
    QTest::addColumn<int>("dropped");
    QTest::newRow("slow for 2.2 s") << 2200 << 1;
    QTest::newRow("slow for 1.5 s") << 1500 << 0;
}

void TestSendQueue::rateWindow()
{
    QFETCH(int, slowForMs);
    QFETCH(int, dropped);
    PacketQueue queue(2000000);
    constexpr int64_t kNowUs = 40000000;
    const int64_t changeUs = kNowUs - slowForMs * 1000;
    std::vector<int64_t> counts{0}; // one look each 100 ms
    for (int64_t atUs = 0; atUs < kNowUs; atUs += 100000)
        counts.push_back(counts.back() + (atUs < changeUs ? 10000 : 1000));
    // Written long before, as far as it takes: the link is never idle.
    queue.written(kNowUs - 100000, counts.back() + 30000);
    for (size_t i = 0; i < counts.size(); ++i)
        queue.acknowledged(counts[i], int64_t(i) * 100000);
    QCOMPARE(queue.push(packet(true, false, kNowUs, 1000)), dropped);
}

void TestSendQueue::progressWatch_data()
{
    // Looks as (time in ms, bytes acknowledged, bytes waiting), then how
    // long the connection has not moved at the last time + 500 ms.
    QTest::addColumn<QVector<qint64>>("looks");
    QTest::addColumn<qint64>("stalledMs");
    QTest::newRow("acknowledging") << QVector<qint64>{0, 100, 50, 1000, 200, 50, 2000, 300, 50} << qint64(500);
    QTest::newRow("nothing acknowledged, bytes waiting")
        << QVector<qint64>{0, 100, 50, 1000, 100, 50, 2000, 100, 50} << qint64(2500);
    QTest::newRow("nothing waiting") << QVector<qint64>{0, 100, 0, 1000, 100, 0, 2000, 100, 0} << qint64(500);
    QTest::newRow("stopped after moving")
        << QVector<qint64>{0, 100, 50, 1000, 200, 50, 2000, 200, 80, 3000, 200, 80} << qint64(2500);
    // The first look only learns the count.
    QTest::newRow("first look") << QVector<qint64>{1000, 500, 50, 2000, 500, 50} << qint64(1500);
}

void TestSendQueue::progressWatch()
{
    QFETCH(QVector<qint64>, looks);
    QFETCH(qint64, stalledMs);
    ProgressWatch watch;
    watch.restart(0);
    for (int i = 0; i + 2 < looks.size(); i += 3)
        watch.observe(looks[i] * 1000, looks[i + 1], looks[i + 2]);
    QCOMPARE(watch.stalledUs((looks[looks.size() - 3] + 500) * 1000), stalledMs * 1000);
}

void TestSendQueue::readingWatch_data()
{
    // The window the peer offers at looks 500 ms apart, and the bytes it
    // acknowledged between two looks; whether it reads, judged over 6 s.
    QTest::addColumn<QVector<qint64>>("windows");
    QTest::addColumn<qint64>("acknowledgedEach");
    QTest::addColumn<bool>("notReading");
    QTest::newRow("hung, still scene")
        << QVector<qint64>{85000, 84000, 83000, 82000, 81000, 80000, 79000, 78000, 77000, 76000, 75000, 74000, 73000}
        << qint64(4000) << true;
    QTest::newRow("hung, 5.5 s so far")
        << QVector<qint64>{85000, 84000, 83000, 82000, 81000, 80000, 79000, 78000, 77000, 76000, 75000, 74000}
        << qint64(4000) << false;
    // Its kernel widens the window once as the buffer grows.
    QTest::newRow("hung, widened by the kernel")
        << QVector<qint64>{85000, 84000, 82000, 84500, 83500, 82500, 81500, 80500, 79500, 78500, 77500, 76500, 75500}
        << qint64(4000) << true;
    // Between a hung Linux receiver's 0.26 and a reading one's next to
    // nothing: a fifth, and an eighth exactly.
    QTest::newRow("hung, narrowed by a fifth of what it took")
        << QVector<qint64>{85000, 84200, 83400, 82600, 81800, 81000, 80200, 79400, 78600, 77800, 77000, 76200, 75400}
        << qint64(4000) << true;
    QTest::newRow("hung, narrowed by an eighth of what it took")
        << QVector<qint64>{85000, 84500, 84000, 83500, 83000, 82500, 82000, 81500, 81000, 80500, 80000, 79500, 79000}
        << qint64(4000) << true;
    QTest::newRow("hung, moving scene")
        << QVector<qint64>{85000, 40000, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0} << qint64(7000) << true;
    QTest::newRow("read all it had taken")
        << QVector<qint64>{85000, 84000, 83000, 82000, 81000, 80000, 79000, 78000, 77000, 76000, 75000, 74000, 85000}
        << qint64(4000) << false;
    QTest::newRow("keeps up")
        << QVector<qint64>{85000, 85000, 85000, 85000, 85000, 85000, 85000, 85000, 85000, 85000, 85000, 85000, 85000}
        << qint64(4000) << false;
    QTest::newRow("keeps up, seen before it read")
        << QVector<qint64>{85000, 83000, 85000, 84000, 85000, 81000, 85000, 83000, 85000, 84000, 85000, 82000, 84000}
        << qint64(4000) << false;
    QTest::newRow("keeps up, a keyframe seen before it read")
        << QVector<qint64>{85000, 85000, 85000, 85000, 85000, 85000, 85000, 85000, 85000, 85000, 85000, 85000, 65000}
        << qint64(4000) << false;
    // Its buffer is full; it reads a little now and then.
    QTest::newRow("slow reader")
        << QVector<qint64>{2048, 0, 1024, 0, 1536, 0, 512, 0, 1024, 0, 1536, 0, 1024} << qint64(2000) << false;
    QTest::newRow("trimmed by a few bytes")
        << QVector<qint64>{2048, 2040, 2040, 2040, 2040, 2040, 2040, 2040, 2032, 2032, 2032, 2032, 2032}
        << qint64(20000) << false;
    QTest::newRow("nothing taken")
        << QVector<qint64>{85000, 84000, 83000, 82000, 81000, 80000, 79000, 78000, 77000, 76000, 75000, 74000, 73000}
        << qint64(0) << false;
    // The window narrows by a tenth of what it took.
    QTest::newRow("reads most of it")
        << QVector<qint64>{85000, 84600, 84200, 83800, 83400, 83000, 82600, 82200, 81800, 81400, 81000, 80600, 80200}
        << qint64(4000) << false;
}

void TestSendQueue::readingWatch()
{
    QFETCH(QVector<qint64>, windows);
    QFETCH(qint64, acknowledgedEach);
    QFETCH(bool, notReading);
    ReadingWatch watch;
    watch.restart(6000000);
    for (int i = 0; i < windows.size(); ++i)
        watch.observe(100000000 + i * 500000, 1000 + i * acknowledgedEach, windows[i]);
    QCOMPARE(watch.notReading(), notReading);
}

void TestSendQueue::answerWatch_data()
{
    // Looks at a connection being opened as (time in ms, bytes sent, bytes
    // not yet acknowledged, bytes received), then how long the server has
    // not answered what it took, at the last time + 500 ms.
    QTest::addColumn<QVector<qint64>>("looks");
    QTest::addColumn<qint64>("unansweredMs");
    QTest::newRow("answer with the acknowledgement")
        << QVector<qint64>{0, 0, 0, 0, 100, 1537, 1537, 0, 400, 1537, 0, 3073} << qint64(0);
    QTest::newRow("taken, never answered")
        << QVector<qint64>{0, 0, 0, 0, 100, 1537, 1537, 0, 200, 1537, 0, 0, 2200, 1537, 0, 0} << qint64(2500);
    QTest::newRow("answered late") << QVector<qint64>{100, 1537, 0, 0, 1900, 1537, 0, 3073} << qint64(0);
    // A request on its way is the connect's own deadline.
    QTest::newRow("not yet acknowledged")
        << QVector<qint64>{0, 0, 0, 0, 100, 1537, 1537, 0, 3000, 1537, 1537, 0} << qint64(0);
    QTest::newRow("nothing sent yet") << QVector<qint64>{0, 0, 0, 0, 3000, 0, 0, 0} << qint64(0);
    // Counts from the first request taken, whatever follows it.
    QTest::newRow("more sent since")
        << QVector<qint64>{100, 1537, 0, 0, 1000, 3000, 1463, 0} << qint64(1400);
}

void TestSendQueue::answerWatch()
{
    QFETCH(QVector<qint64>, looks);
    QFETCH(qint64, unansweredMs);
    AnswerWatch watch;
    watch.restart();
    for (int i = 0; i + 3 < looks.size(); i += 4)
        watch.observe(looks[i] * 1000, looks[i + 1], looks[i + 2], looks[i + 3]);
    QCOMPARE(watch.unansweredUs((looks[looks.size() - 4] + 500) * 1000), unansweredMs * 1000);
}

std::unique_ptr<QObject> makeSendQueueTest()
{
    return std::make_unique<TestSendQueue>();
}

#include "tst_sendqueue.moc"

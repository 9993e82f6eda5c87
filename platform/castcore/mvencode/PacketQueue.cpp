#include "mvencode/PacketQueue.h"

#include <linux/sockios.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstddef>

namespace castcore {

namespace {

// The acknowledged rate is taken over this much of the recent past (a GOP
// at the push's settings, so a keyframe's bytes are in it)...
constexpr int64_t kRateWindowUs = 2000000;
// ...and trusted once it spans this much.
constexpr int64_t kRateMinUs = 500000;
// A round trip longer than its least by a quarter and this much: the path
// queues what is sent.
constexpr uint32_t kQueueingRttUs = 10000;

} // namespace

int PacketQueue::push(EncodedPacket packet)
{
    if (!packet.packet)
        return packet.video ? 1 : 0; // out of memory
    const int64_t bytes = packet.packet->size;
    const bool waiting = !m_packets.empty() || !m_inFlight.empty();
    const int64_t oldestUs = !m_inFlight.empty() ? m_inFlight.front().ptsUs
                                                 : (!m_packets.empty() ? m_packets.front().ptsUs : 0);
    int dropped = 0;
    if ((waiting && packet.ptsUs - oldestUs > m_maxUs) || deliveryUs(bytes) > m_maxUs) {
        dropped = dropQueued();
        m_inFlight.clear();
        m_waitKeyframe = true;
    }
    if (m_waitKeyframe) {
        // Sound waits too: resuming both at the keyframe keeps them together.
        // The keyframe waits for what the connection still holds to leave
        // room for it.
        if (!packet.keyframe() || deliveryUs(bytes) > m_maxUs)
            return dropped + (packet.video ? 1 : 0);
        m_waitKeyframe = false;
    }
    if (packet.keyframe())
        m_lastKeyframeBytes = bytes;
    m_queuedBytes += bytes;
    m_packets.push_back(std::move(packet));
    return dropped;
}

int PacketQueue::dropQueued()
{
    int dropped = 0;
    for (const EncodedPacket &queued : m_packets)
        dropped += queued.video ? 1 : 0;
    m_packets.clear();
    m_queuedBytes = 0;
    return dropped;
}

bool PacketQueue::readyForKeyframe() const
{
    return m_waitKeyframe && deliveryUs(m_lastKeyframeBytes) <= m_maxUs;
}

EncodedPacket PacketQueue::pop()
{
    EncodedPacket packet = std::move(m_packets.front());
    m_packets.pop_front();
    m_queuedBytes -= packet.packet->size;
    return packet;
}

void PacketQueue::clear()
{
    dropQueued();
    m_inFlight.clear();
    m_looks.clear();
    m_writtenEnd = 0;
    m_acknowledged = 0;
    m_idleAtLastLook = true;
    m_waitKeyframe = false;
}

void PacketQueue::written(int64_t ptsUs, int64_t end)
{
    m_inFlight.push_back({ptsUs, end});
    m_writtenEnd = std::max(m_writtenEnd, end);
}

void PacketQueue::acknowledged(int64_t count, int64_t nowUs, bool appLimited)
{
    while (!m_inFlight.empty() && m_inFlight.front().end <= count)
        m_inFlight.pop_front();
    // A link that had nothing to carry since the last look says nothing of
    // its rate: the count starts again here.
    if (m_idleAtLastLook)
        m_looks.clear();
    m_acknowledged = std::max(m_acknowledged, count);
    m_idleAtLastLook = m_acknowledged >= m_writtenEnd;
    m_looks.push_back({nowUs, m_acknowledged, appLimited});
    while (m_looks.size() > 2 && m_looks[1].atUs <= nowUs - kRateWindowUs)
        m_looks.pop_front();
}

bool PacketQueue::sentAppLimited(const tcp_info &info, socklen_t length)
{
    return info.tcpi_delivery_rate_app_limited != 0
           && length >= offsetof(tcp_info, tcpi_min_rtt) + sizeof(info.tcpi_min_rtt)
           && info.tcpi_rtt <= info.tcpi_min_rtt + info.tcpi_min_rtt / 4 + kQueueingRttUs;
}

bool PacketQueue::socketCounts(int fd, int64_t *acknowledged, int64_t *waiting, bool *appLimited)
{
    // Waiting first: an acknowledgement between the two reads then makes
    // the sum larger, never smaller, than what was written.
    int unacknowledged = 0;
    tcp_info info{};
    socklen_t length = sizeof(info);
    if (ioctl(fd, SIOCOUTQ, &unacknowledged) != 0 || getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &length) != 0
        || length < offsetof(tcp_info, tcpi_bytes_acked) + sizeof(info.tcpi_bytes_acked))
        return false;
    *acknowledged = int64_t(info.tcpi_bytes_acked);
    *waiting = unacknowledged;
    if (appLimited)
        *appLimited = sentAppLimited(info, length);
    return true;
}

int64_t PacketQueue::deliveryUs(int64_t bytes) const
{
    // The rate is what the link carried while the sender kept it busy; what
    // it carried besides only counts where it shows more. Nothing
    // acknowledged for a while is a stall, which the connection's watch
    // reports; the span still bounds the queue meanwhile.
    int64_t busyUs = 0;
    int64_t busyDelivered = 0;
    for (size_t i = 1; i < m_looks.size(); ++i) {
        if (!m_looks[i].appLimited) {
            busyUs += m_looks[i].atUs - m_looks[i - 1].atUs;
            busyDelivered += m_looks[i].count - m_looks[i - 1].count;
        }
    }
    if (busyUs < kRateMinUs || busyDelivered <= 0)
        return -1;
    double usPerByte = double(busyUs) / double(busyDelivered);
    const int64_t spanUs = m_looks.back().atUs - m_looks.front().atUs;
    const int64_t delivered = m_looks.back().count - m_looks.front().count;
    usPerByte = std::min(usPerByte, double(spanUs) / double(delivered));
    const int64_t ahead = std::max<int64_t>(0, m_writtenEnd - m_acknowledged) + m_queuedBytes + bytes;
    return int64_t(double(ahead) * usPerByte);
}

} // namespace castcore

#pragma once

// A send queue that keeps the receiver close to live. When it overflows (the
// output is slower than the encoder) it drops whole GOPs: everything queued
// goes, and video is taken again only from the next keyframe, so the
// receiver never sees a picture that refers to a lost one. Not thread-safe:
// its owner locks.
//
// Two bounds, each the same number of microseconds:
// - the stream time it spans. A network output also tells it what left the
//   queue but still waits in the connection (written, not yet acknowledged
//   by the peer): that counts too, since the receiver is behind by all of
//   it. It cannot be taken back, so an overflow drops only what is queued
//   and the span counts afresh from what comes next.
// - the time the bytes ahead of a new packet take to reach the peer: those
//   queued and those unacknowledged, at the rate the peer acknowledged
//   bytes over the last seconds. A link that buffers seconds of data (a
//   modem's queue) holds far more than the stream time it spans suggests,
//   and these bytes still count after an overflow. Until the rate is known
//   (the first look, or a link that had nothing to carry) only the span
//   counts. Bytes the sender sent while it had nothing more waiting
//   (application-limited, a still scene on a fast link) were acknowledged
//   at the stream's pace, not the link's: such looks may raise the rate,
//   never lower it, so a burst that follows them is not cut to the pace of
//   what came before.

#include "mvencode/EncodedStream.h"

#include <linux/tcp.h>
#include <sys/socket.h>

#include <deque>

namespace castcore {

class PacketQueue
{
public:
    explicit PacketQueue(int64_t maxUs) : m_maxUs(maxUs) {}

    // Queues the packet or drops it; returns the number of video frames
    // dropped by this call (queued ones included).
    int push(EncodedPacket packet);
    bool empty() const { return m_packets.empty(); }
    EncodedPacket pop();
    void clear();
    // True after an overflow until a keyframe came in.
    bool waitingForKeyframe() const { return m_waitKeyframe; }
    // Waiting, and a keyframe as large as the last one would be taken now:
    // asking the encoder for one earlier would only waste it.
    bool readyForKeyframe() const;

    // A popped packet was written out; its last byte is byte `end` of the
    // connection (counted as the peer acknowledges them).
    void written(int64_t ptsUs, int64_t end);
    // The peer has acknowledged `count` bytes of the connection, seen at
    // `nowUs` (any steady clock); `appLimited`: those last acknowledged were
    // sent while the sender had nothing more waiting.
    void acknowledged(int64_t count, int64_t nowUs, bool appLimited = false);

    // Whether the kernel's look at the connection (TCP_INFO, the first
    // `length` bytes of it) says the bytes last acknowledged were sent
    // application-limited. The kernel's flag is judged by its own congestion
    // window, which on a link that buffers seconds stays open while the
    // path's queue grows: there the round trip, far above its least, tells
    // that the link is the limit.
    static bool sentAppLimited(const tcp_info &info, socklen_t length);
    // The kernel's look at connected socket `fd`: what the peer has
    // acknowledged since the connection began, and what it has yet to
    // acknowledge (sent or not); false when the kernel cannot say.
    // `appLimited`, if asked: sentAppLimited of the same look.
    static bool socketCounts(int fd, int64_t *acknowledged, int64_t *waiting, bool *appLimited = nullptr);

private:
    struct InFlight
    {
        int64_t ptsUs;
        int64_t end;
    };
    struct Look
    {
        int64_t atUs;
        int64_t count;
        bool appLimited; // what it adds since the look before
    };

    // How long `bytes` more than the connection holds take to reach the
    // peer; -1 while the rate is unknown.
    int64_t deliveryUs(int64_t bytes) const;
    int dropQueued();

    std::deque<EncodedPacket> m_packets;
    std::deque<InFlight> m_inFlight;
    std::deque<Look> m_looks; // the recent acknowledged counts
    int64_t m_maxUs;
    int64_t m_queuedBytes = 0;
    int64_t m_writtenEnd = 0;
    int64_t m_acknowledged = 0;
    int64_t m_lastKeyframeBytes = 0;
    bool m_idleAtLastLook = true;
    bool m_waitKeyframe = false;
};

} // namespace castcore

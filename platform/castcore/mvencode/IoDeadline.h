#pragma once

// Bounds every blocking libavformat call of an output: FFmpeg polls the
// callback while it connects, reads or writes, and gives up when it answers 1.
// Besides a fixed deadline, a connection's progress can bound it: a write
// into a slow link may take long, but one into a link that stopped moving,
// or whose peer stopped reading what its kernel still takes, is abandoned a
// fixed time after it stopped, whatever the buffers on the way hold. While
// connecting, a server that takes the connection and the request but says
// nothing is given up sooner than the whole connect's deadline.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>

namespace castcore {

// How long a connection has not moved. Fed the byte count the peer has
// acknowledged and the bytes still waiting for it: it is moving while the
// count grows, and idle (not stalled) while nothing waits.
class ProgressWatch
{
public:
    void restart(int64_t nowUs)
    {
        m_sinceUs = nowUs;
        m_started = false;
    }
    void observe(int64_t nowUs, int64_t acknowledged, int64_t waiting)
    {
        if (!m_started || waiting == 0 || acknowledged != m_acknowledged)
            m_sinceUs = nowUs;
        m_started = true;
        m_acknowledged = acknowledged;
    }
    int64_t stalledUs(int64_t nowUs) const { return nowUs - m_sinceUs; }

private:
    int64_t m_sinceUs = 0;
    int64_t m_acknowledged = 0;
    bool m_started = false;
};

// Whether the peer reads what it acknowledges. A server whose process hangs
// leaves its kernel acknowledging into the socket's buffer, which may take
// tens of seconds of a thin stream before the window closes and the
// acknowledgements stop; meanwhile the window it offers only narrows. A
// peer that reads opens it again: one that keeps up gives back all it took,
// a slow one that keeps its buffer full opens it as much as it narrows. Fed
// the byte count acknowledged and the window offered, it finds the peer not
// reading once, for a whole span, bytes were acknowledged while the window
// stayed below where it was at the span's start, opened by less than half
// as much as it narrowed, and narrowed by an eighth of what was
// acknowledged at least. The last because a receiver's kernel trims a
// window by a few bytes now and then by itself, and grows its buffer as it
// fills: a hung Linux receiver's window narrows by about a quarter of what
// it takes (measured 0.26 over 6 s of a still scene), a reading one's by
// next to nothing. A peer that reads less than it is sent looks hung only
// where most of what it takes stays unread.
class ReadingWatch
{
public:
    void restart(int64_t spanUs)
    {
        m_spanUs = spanUs;
        m_looks.clear();
    }
    void observe(int64_t nowUs, int64_t acknowledged, int64_t window)
    {
        m_looks.push_back({nowUs, acknowledged, window});
        // The span's start is the last look at or before it.
        while (m_looks.size() > 2 && m_looks[1].atUs <= nowUs - m_spanUs)
            m_looks.pop_front();
    }
    bool notReading() const
    {
        if (m_looks.size() < 2 || m_looks.front().atUs > m_looks.back().atUs - m_spanUs)
            return false;
        const Look &start = m_looks.front();
        int64_t opened = 0;
        int64_t narrowed = 0;
        for (size_t i = 1; i < m_looks.size(); ++i) {
            if (m_looks[i].window >= start.window)
                return false;
            const int64_t change = m_looks[i].window - m_looks[i - 1].window;
            if (change > 0)
                opened += change;
            else
                narrowed -= change;
        }
        const int64_t taken = m_looks.back().acknowledged - start.acknowledged;
        return taken > 0 && opened * 2 < narrowed && narrowed * 8 >= taken;
    }

private:
    struct Look
    {
        int64_t atUs;
        int64_t acknowledged;
        int64_t window;
    };
    int64_t m_spanUs = 0;
    std::deque<Look> m_looks;
};

// Whether a server answers what its kernel took. The kernel of a server
// whose process hangs still takes connections and acknowledges what comes
// on them; a server that runs answers the handshake as it reads it, so its
// answer comes with the acknowledgement, or a resent segment later. Fed the
// bytes sent on the connection, those not yet acknowledged and those
// received, it counts from the first look at which all that was sent was
// acknowledged until anything is received. A request still unacknowledged
// (a lossy or distant path, a host that is gone) is not counted: that is
// the connect's own deadline.
class AnswerWatch
{
public:
    void restart()
    {
        m_sinceUs = -1;
        m_answered = false;
    }
    void observe(int64_t nowUs, int64_t sent, int64_t waiting, int64_t received)
    {
        if (received > 0)
            m_answered = true;
        else if (m_sinceUs < 0 && sent > 0 && waiting == 0)
            m_sinceUs = nowUs;
    }
    bool answered() const { return m_answered; }
    int64_t unansweredUs(int64_t nowUs) const { return m_answered || m_sinceUs < 0 ? 0 : nowUs - m_sinceUs; }

private:
    int64_t m_sinceUs = -1;
    bool m_answered = false;
};

class IoDeadline
{
public:
    // Reads a connection's counts for a ProgressWatch; false when it cannot.
    using ProgressProbe = std::function<bool(int64_t *acknowledged, int64_t *waiting)>;
    // Reads a connection's acknowledged count and the peer's window for a
    // ReadingWatch; false when it cannot.
    using ReadingProbe = std::function<bool(int64_t *acknowledged, int64_t *window)>;
    // Reads a connection's bytes sent, not yet acknowledged and received
    // for an AnswerWatch; false while there is no connection to read.
    using AnswerProbe = std::function<bool(int64_t *sent, int64_t *waiting, int64_t *received)>;

    // No limit until arm(); abort() ends every wait for good.
    void arm(std::chrono::milliseconds limit)
    {
        m_deadlineUs.store(nowUs() + limit.count() * 1000);
    }
    void disarm() { m_deadlineUs.store(0); }
    // Interrupts the call under way (the next arm() lifts it).
    void cancel() { m_cancelled.store(true); }
    void resetCancel() { m_cancelled.store(false); }
    void abort() { m_aborted.store(true); }
    bool aborted() const { return m_aborted.load(); }

    // From now on, also gives up once `probe` has shown no progress for
    // `limit`. Only the thread that does the I/O calls these two (and the
    // probe runs on it, from inside FFmpeg's calls).
    void followProgress(ProgressProbe probe, std::chrono::milliseconds limit)
    {
        m_probe = std::move(probe);
        m_stallLimitUs = limit.count() * 1000;
        m_lastProbeUs = 0;
        m_watch.restart(nowUs());
        m_readingProbe = nullptr;
    }
    // After followProgress(): also gives up once `probe` shows a peer that
    // has not read for the same limit.
    void followReading(ReadingProbe probe)
    {
        m_readingProbe = std::move(probe);
        m_reading.restart(m_stallLimitUs);
    }
    // While connecting: also gives up once `probe` shows a server that has
    // taken the request and not answered for `limit`.
    void awaitAnswer(AnswerProbe probe, std::chrono::milliseconds limit)
    {
        m_answerProbe = std::move(probe);
        m_answerLimitUs = limit.count() * 1000;
        m_lastProbeUs = 0;
        m_answer.restart();
        m_unanswered = false;
    }
    // Whether the last call was given up for want of an answer.
    bool unanswered() const { return m_unanswered; }
    void stopFollowing()
    {
        m_probe = nullptr;
        m_readingProbe = nullptr;
        m_answerProbe = nullptr;
    }

    bool expired()
    {
        if (m_aborted.load() || m_cancelled.load())
            return true;
        const int64_t deadline = m_deadlineUs.load();
        if (deadline == 0 && !m_probe && !m_answerProbe)
            return false;
        const int64_t now = nowUs();
        return (deadline != 0 && now > deadline) || stalled(now);
    }
    // AVIOInterruptCB::callback
    static int check(void *self) { return static_cast<IoDeadline *>(self)->expired() ? 1 : 0; }

private:
    static int64_t nowUs()
    {
        using namespace std::chrono;
        return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
    }

    bool stalled(int64_t now)
    {
        if (m_answerProbe)
            return unansweredFor(now);
        if (!m_probe)
            return false;
        // FFmpeg polls for every few hundred bytes; the counts need no more
        // than a look every 50 ms.
        if (now - m_lastProbeUs >= 50000) {
            m_lastProbeUs = now;
            int64_t acknowledged = 0;
            int64_t waiting = 0;
            if (m_probe(&acknowledged, &waiting))
                m_watch.observe(now, acknowledged, waiting);
            int64_t window = 0;
            if (m_readingProbe && m_readingProbe(&acknowledged, &window))
                m_reading.observe(now, acknowledged, window);
        }
        return m_watch.stalledUs(now) > m_stallLimitUs || (m_readingProbe && m_reading.notReading());
    }

    bool unansweredFor(int64_t now)
    {
        if (now - m_lastProbeUs >= 50000 && !m_answer.answered()) {
            m_lastProbeUs = now;
            int64_t sent = 0;
            int64_t waiting = 0;
            int64_t received = 0;
            if (m_answerProbe(&sent, &waiting, &received))
                m_answer.observe(now, sent, waiting, received);
        }
        m_unanswered = m_unanswered || m_answer.unansweredUs(now) > m_answerLimitUs;
        return m_unanswered;
    }

    std::atomic<int64_t> m_deadlineUs{0};
    std::atomic<bool> m_cancelled{false};
    std::atomic<bool> m_aborted{false};
    // The I/O thread's alone.
    ProgressProbe m_probe;
    int64_t m_stallLimitUs = 0;
    int64_t m_lastProbeUs = 0;
    ProgressWatch m_watch;
    ReadingProbe m_readingProbe;
    ReadingWatch m_reading;
    AnswerProbe m_answerProbe;
    int64_t m_answerLimitUs = 0;
    AnswerWatch m_answer;
    bool m_unanswered = false;
};

} // namespace castcore

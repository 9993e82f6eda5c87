#pragma once

#include "audio/RetryBackoff.h"

#include <chrono>
#include <optional>

namespace castcore {

// When the sound keeper tries to reopen lost devices. A new outage is tried
// at once with the pauses started over, so that a device that comes back
// after a long absence earlier is heard again as quickly as after the first;
// only an outage that begins soon after a reopen waits first (a server that
// keeps ending streams costs a pause each). Failed attempts wait ever longer.
class ReopenPacing
{
public:
    using Clock = std::chrono::steady_clock;

    // An outage began at `now`: the pause before its first attempt, zero for
    // at once.
    std::chrono::milliseconds outageBegins(Clock::time_point now)
    {
        if (m_lastReopen && now - *m_lastReopen < RetryBackoff::kLongest)
            return m_backoff.next();
        m_backoff.reset();
        return std::chrono::milliseconds(0);
    }
    // An attempt failed: the pause before the next.
    std::chrono::milliseconds attemptFailed() { return m_backoff.next(); }
    // Every lost device was opened again at `now`.
    void reopened(Clock::time_point now) { m_lastReopen = now; }

private:
    RetryBackoff m_backoff;
    std::optional<Clock::time_point> m_lastReopen;
};

} // namespace castcore

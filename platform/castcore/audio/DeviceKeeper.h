#pragma once

// The sound keeper's loop, apart from the server it keeps devices on: it
// looks at the devices it keeps open and, while one is lost, tries to open
// it again, paced by ReopenPacing; news (a loss, a source that appears)
// wakes it early. Its owner runs it on a thread of its own.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace castcore {

// Wakes the keeper early: from the server's thread on news, from its owner
// to stop. Shared with the connections, which may outlive the keeper.
class KeeperWakeup
{
public:
    void wake();
    // News so far is seen: the keeper is about to look at its devices.
    void seen();
    // False once stopping; `pause` < 0 waits for news alone.
    bool wait(std::chrono::milliseconds pause);
    // Stops the keeper (true) or lets it run again (false).
    void setStopping(bool stopping);
    const std::atomic<bool> &stopping() const { return m_stopping; }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_woken = false;
    std::atomic<bool> m_stopping{false};
};

class DeviceKeeper
{
public:
    class Devices
    {
    public:
        virtual ~Devices() = default;
        // Whether a device it keeps is lost now.
        virtual bool lost() = 0;
        // Tries to open every lost device again, reaching the server first
        // when needed: true when all are open again.
        virtual bool reopen() = 0;
    };

    // Until `wake` stops.
    static void run(Devices &devices, KeeperWakeup &wake);
};

} // namespace castcore

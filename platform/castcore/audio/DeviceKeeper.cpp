#include "audio/DeviceKeeper.h"

#include "audio/ReopenPacing.h"

namespace castcore {

void KeeperWakeup::wake()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_woken = true;
    m_cv.notify_all();
}

void KeeperWakeup::seen()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_woken = false;
}

bool KeeperWakeup::wait(std::chrono::milliseconds pause)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    const auto news = [this] { return m_woken || m_stopping; };
    if (pause.count() < 0)
        m_cv.wait(lock, news);
    else
        m_cv.wait_for(lock, pause, news);
    m_woken = false;
    return !m_stopping;
}

void KeeperWakeup::setStopping(bool stopping)
{
    m_stopping = stopping;
    if (stopping)
        wake();
}

void DeviceKeeper::run(Devices &devices, KeeperWakeup &wake)
{
    ReopenPacing pacing;
    bool outage = false;
    for (;;) {
        // A loss told while the keeper was busy is seen below; left pending,
        // it would cut short the pause that loss begins.
        wake.seen();
        if (!devices.lost()) {
            outage = false;
            if (!wake.wait(std::chrono::milliseconds(-1)))
                return;
            continue;
        }
        if (!outage) {
            outage = true;
            const std::chrono::milliseconds pause = pacing.outageBegins(ReopenPacing::Clock::now());
            if (pause.count() > 0) {
                if (!wake.wait(pause))
                    return;
                continue;
            }
        }
        if (devices.reopen()) {
            pacing.reopened(ReopenPacing::Clock::now());
            // Lost again before the next look (a server that ends streams at
            // once) is a new outage too, and waits as one.
            outage = false;
            continue;
        }
        if (!wake.wait(pacing.attemptFailed()))
            return;
    }
}

} // namespace castcore

/*
 * Runs posted callbacks on one dedicated thread, in order of due time and then posting sequence,
 * from a map keyed by both. It also interleaves an optional ticker with them in loop(). Every
 * public method changes shared state under m_mutex and wakes the loop through m_changed. loop()
 * releases the lock around each callback or tick, so other threads can post meanwhile. m_running
 * and m_ticking let waitIdle and clearTicker wait for work in flight. Once stop() sets m_stopping,
 * post, run and setTicker return without queuing.
 */
#include "CallbackThread.h"

#include "ThreadSignalStack.h"

#include <algorithm>
#include <future>
#include <memory>

#include <pthread.h>

namespace mvplatform {

CallbackThread::CallbackThread(const char *name)
{
    // Held until m_id is set: a callback may compare against it.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_thread = std::thread([this] { loop(); });
    m_id = m_thread.get_id();
    pthread_setname_np(m_thread.native_handle(), name);
}

CallbackThread::~CallbackThread()
{
    stop();
}

void CallbackThread::stop(Pending pending)
{
    {
        // Only the first call goes on to join; a later or concurrent caller returns at once,
        // possibly before the thread has ended.
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_stopping)
            return;
        m_stopping = true;
        if (pending == Pending::Drop)
            m_tasks.clear();
    }
    m_changed.notify_all();
    if (m_thread.joinable())
        m_thread.join();
    // The loop exits only once no task is due, so anything left here was still waiting for a later
    // time.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_tasks.clear();
}

void CallbackThread::post(std::function<void()> task, int delayMs)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_stopping)
            return;
        // A negative delay counts as zero; two zero-delay posts at the same instant get keys (t,
        // 5) and (t, 6) and run in that order.
        const auto due = Clock::now() + std::chrono::milliseconds(delayMs > 0 ? delayMs : 0);
        m_tasks.emplace(Key(due, ++m_sequence), std::move(task));
    }
    m_changed.notify_all();
}

void CallbackThread::run(const std::function<void()> &task)
{
    // Queuing and waiting from the loop's own thread would deadlock, since the loop cannot reach
    // the task while this call blocks it.
    if (std::this_thread::get_id() == m_id) {
        task();
        return;
    }
    // The queued callback owns the only promise: dropped unrun, it breaks the
    // promise, and that ends the wait too.
    auto finished = std::make_shared<std::promise<void>>();
    std::future<void> done = finished->get_future();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_stopping)
            return;
        // task is captured by reference, which holds because this call does not return before the
        // callback has run or been dropped.
        m_tasks.emplace(Key(Clock::now(), ++m_sequence), [&task, finished] {
            task();
            finished->set_value();
        });
    }
    finished.reset();
    m_changed.notify_all();
    done.wait();
}

bool CallbackThread::dueLocked() const
{
    // Checking only the first entry is enough because the map orders by due time first.
    return !m_tasks.empty() && m_tasks.begin()->first.first <= Clock::now();
}

bool CallbackThread::waitIdle(int timeoutMs)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                              [&] { return m_stopping || (!m_running && !dueLocked()); });
}

std::size_t CallbackThread::queued() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_tasks.size();
}

void CallbackThread::setTicker(Ticker ticker, Clock::time_point due)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_stopping)
            return;
        m_ticker = std::move(ticker);
        m_tickDue = due;
        ++m_tickerGeneration;
    }
    m_changed.notify_all();
}

void CallbackThread::hastenTicker(Clock::time_point due)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_ticker)
            return;
        // While a tick runs, its returned next time will overwrite m_tickDue, so the request waits
        // in m_hastenTo and is applied as a minimum afterwards.
        if (m_ticking)
            m_hastenTo = std::min(m_hastenTo, due);
        else if (due < m_tickDue)
            m_tickDue = due;
    }
    m_changed.notify_all();
}

void CallbackThread::clearTicker()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_ticker = nullptr;
    ++m_tickerGeneration;
    // From the ticker itself this wait could never end, since m_ticking stays true until it
    // returns.
    if (std::this_thread::get_id() != m_id)
        m_changed.wait(lock, [&] { return !m_ticking; });
}

void CallbackThread::loop()
{
    const ThreadSignalStack signalStack;
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        const bool taskDue = dueLocked();
        // A tick goes ahead of a due task only when its due time is no later than that task's; no
        // tick starts once stopping.
        const bool tickDue = m_ticker && !m_stopping && m_tickDue <= Clock::now()
                             && (!taskDue || m_tickDue <= m_tasks.begin()->first.first);
        if (tickDue) {
            Ticker ticker = m_ticker; // clearTicker() may drop it meanwhile
            const unsigned long long generation = m_tickerGeneration;
            m_ticking = true;
            lock.unlock();
            const Clock::time_point next = ticker(Clock::now());
            lock.lock();
            m_ticking = false;
            // If setTicker or clearTicker ran during the tick, the generation differs and the
            // returned time is discarded, keeping the new ticker's own due time.
            if (m_ticker && generation == m_tickerGeneration)
                m_tickDue = std::min(next, m_hastenTo);
            m_hastenTo = Clock::time_point::max();
            m_changed.notify_all();
            continue;
        }
        if (!taskDue) {
            // Returning only when nothing is due lets due tasks drain first after stop with
            // Pending::Run.
            if (m_stopping)
                return;
            // Copies: stop() may drop the task, and its key, during the wait.
            Clock::time_point wake = Clock::time_point::max();
            if (!m_tasks.empty())
                wake = m_tasks.begin()->first.first;
            if (m_ticker && m_tickDue < wake)
                wake = m_tickDue;
            if (wake == Clock::time_point::max())
                m_changed.wait(lock);
            else
                m_changed.wait_until(lock, wake);
            continue;
        }
        std::function<void()> task = std::move(m_tasks.begin()->second);
        m_tasks.erase(m_tasks.begin());
        m_running = true;
        lock.unlock();
        task();
        lock.lock();
        m_running = false;
        m_changed.notify_all();
    }
}

} // namespace mvplatform

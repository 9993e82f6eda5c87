#include "UITaskQueueWnd.h"

#include "CSttTaskQueue.h"

#include <QElapsedTimer>
#include <QThread>
#include <QTimer>

#include <mutex>

struct UITaskQueueWnd::State
{
    std::mutex guard; // guards everything below but draining
    bool stopped = true;
    std::shared_ptr<CSttTaskQueue> queue;
    QTimer *timer = nullptr; // single-shot, lives on the GUI thread
    int periodMs = 0;
    QElapsedTimer since; // the ticks fall every period from here
    // The timer runs only while tasks wait, so that an idle program is not
    // woken once a period for nothing; armed, it fires at the next tick.
    bool armed = false;
    bool draining = false; // GUI thread only

    // Starts the timer for the next tick, on the timer's thread.
    void armLocked();
    void startLocked();
};

void UITaskQueueWnd::State::armLocked()
{
    if (armed || !timer)
        return;
    armed = true;
    if (timer->thread() == QThread::currentThread()) {
        startLocked();
        return;
    }
    // Dropped with the timer, should the pump be destroyed before it arrives;
    // the timer's own connection keeps this state alive until then.
    QMetaObject::invokeMethod(
        timer,
        [this] {
            std::lock_guard<std::mutex> lock(guard);
            startLocked();
        },
        Qt::QueuedConnection);
}

void UITaskQueueWnd::State::startLocked()
{
    if (!armed || !timer)
        return;
    const qint64 intoPeriod = periodMs > 0 ? since.elapsed() % periodMs : 0;
    timer->start(int(periodMs - intoPeriod));
}

UITaskQueueWnd::UITaskQueueWnd()
    : m_state(std::make_shared<State>())
{
}

UITaskQueueWnd::~UITaskQueueWnd()
{
    Destroy();
}

bool UITaskQueueWnd::Create(int periodMs)
{
    if (periodMs < 0)
        return false;
    if (!m_timer) {
        m_timer = new QTimer;
        m_timer->setSingleShot(true);
        // A coarse timer may tick up to 5% late, past the promised period.
        m_timer->setTimerType(Qt::PreciseTimer);
        std::shared_ptr<State> state = m_state;
        QObject::connect(m_timer, &QTimer::timeout, m_timer, [state] { drain(state); });
    }
    std::lock_guard<std::mutex> lock(m_state->guard);
    if (!m_state->queue)
        m_state->queue = std::make_shared<CSttTaskQueue>();
    m_state->stopped = false;
    m_state->timer = m_timer;
    m_state->periodMs = periodMs;
    m_state->since.start();
    if (m_state->armed)
        m_state->startLocked();
    else if (m_state->queue->PendingCount() > 0)
        m_state->armLocked();
    return true;
}

bool UITaskQueueWnd::Create(void *moduleInstance, int periodMs)
{
    Q_UNUSED(moduleInstance);
    return Create(periodMs);
}

int UITaskQueueWnd::PostTask(const SttTask &task, int tag)
{
    std::lock_guard<std::mutex> lock(m_state->guard);
    if (m_state->stopped || !m_state->queue)
        return 0;
    const int waiting = m_state->queue->Post(task, tag, 0, -1);
    m_state->armLocked();
    return waiting;
}

void UITaskQueueWnd::Destroy()
{
    std::shared_ptr<CSttTaskQueue> queue;
    {
        std::lock_guard<std::mutex> lock(m_state->guard);
        m_state->stopped = true;
        queue.swap(m_state->queue);
        m_state->timer = nullptr;
        m_state->armed = false;
    }
    if (m_timer) {
        // The timer is deleted on its own thread, and never under its own
        // timeout (a task of the drain may be the one destroying the pump).
        if (m_timer->thread() != QThread::currentThread()) {
            m_timer->deleteLater();
        } else if (m_state->draining) {
            m_timer->stop();
            m_timer->deleteLater();
        } else {
            delete m_timer;
        }
        m_timer = nullptr;
    }
    // Releasing our share drops the waiting tasks, unless a drain still
    // holds the queue; that drain stops before its next task.
    queue.reset();
}

CSttTaskQueue *UITaskQueueWnd::TaskQueue() const
{
    std::lock_guard<std::mutex> lock(m_state->guard);
    return m_state->queue.get();
}

void UITaskQueueWnd::drain(const std::shared_ptr<State> &state)
{
    std::shared_ptr<CSttTaskQueue> queue;
    {
        std::lock_guard<std::mutex> lock(state->guard);
        queue = state->queue;
    }
    if (!queue)
        return;
    state->draining = true;
    // One task at a time, so that a task destroying the pump ends the drain;
    // tasks posted meanwhile still run in this drain.
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(state->guard);
            if (state->stopped)
                break;
        }
        if (!queue->RunOne())
            break;
    }
    state->draining = false;
    // Disarmed under the guard PostTask arms under: a task posted after the
    // last one ran waits for the next tick.
    std::lock_guard<std::mutex> lock(state->guard);
    if (!state->armed || !state->timer || queue != state->queue)
        return;
    if (queue->PendingCount() == 0)
        state->armed = false;
    else
        state->startLocked();
}

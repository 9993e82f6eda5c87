#pragma once

// A disk that stops answering, or answers slowly, in miniature: the reading
// end of a FIFO standing in for a recording's file, which takes what is
// written while it reads, and nothing once paused. Reads on its own thread;
// it may keep what it read in a file of the test's, to be played back.
//
//   FifoDisk disk(folder + "/rec.mp4", 4096); // before the writer opens it
//   ... recording to that path ...
//   disk.pause();
//   QVERIFY(QTest::qWaitFor([&] { return disk.writerWaits(); }, 60000));

#include <QString>
#include <QtGlobal>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

namespace testsupport {

// Whether a descriptor of this process that may write points at `file` (a
// FifoDisk's own reading end does not count): a writer that has not let go.
bool heldOpen(const QString &file);

class FifoDisk
{
public:
    // `capacity` > 0: the FIFO holds only this many bytes (a page at
    // least), so that a thin stream fills it soon.
    explicit FifoDisk(const QString &path, int capacity = 0);
    ~FifoDisk();
    FifoDisk(const FifoDisk &) = delete;
    FifoDisk &operator=(const FifoDisk &) = delete;

    bool isValid() const { return m_fd >= 0; }
    void pause() { m_reading.store(false); }
    void resume() { m_reading.store(true); }
    // Paused, it reads again `ms` from now: a disk that answers late.
    void resumeIn(int ms);
    // Reads no more than this many bytes a second from now on (0: as fast
    // as the writer writes): a disk slower than what is written to it.
    void limitRate(int bytesPerSecond);
    // Before the writer opens it: what is read is kept in `file` too.
    bool keepIn(const QString &file);
    qint64 bytesRead() const { return m_bytes.load(); }
    // Once paused: whether the writer waits on it: what the FIFO holds has
    // not grown for 2 s (a recording writes at least once a second).
    bool writerWaits() const;
    // The writer let go of it after writing, and everything was read (and
    // kept).
    bool writerClosed() const { return m_closed.load(); }

private:
    int queued() const;
    void run();
    // How many bytes the rate lets the next read take; 0: none yet.
    size_t allowance(size_t want);

    int m_fd = -1;
    std::atomic<std::FILE *> m_kept{nullptr};
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_reading{true};
    std::atomic<int64_t> m_resumeAtMs{0}; // steady clock; 0: not set
    std::atomic<int> m_rate{0};
    std::atomic<qint64> m_bytes{0};
    std::atomic<bool> m_closed{false};
    // The reading thread's: where the rate's count starts.
    int m_rateCounted = 0;
    std::chrono::steady_clock::time_point m_rateSince;
    qint64 m_rateBytes = 0;
    std::thread m_thread;
};

} // namespace testsupport

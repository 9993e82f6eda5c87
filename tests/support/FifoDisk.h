#pragma once

// A disk that stops answering, in miniature: the reading end of a FIFO
// standing in for a recording's file, which takes what is written while it
// reads, and nothing once paused. Reads on its own thread.
//
//   FifoDisk disk(folder + "/rec.mp4", 4096); // before the writer opens it
//   ... recording to that path ...
//   disk.pause();
//   QVERIFY(QTest::qWaitFor([&] { return disk.writerWaits(); }, 60000));

#include <QString>
#include <QtGlobal>

#include <atomic>
#include <thread>

namespace testsupport {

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
    qint64 bytesRead() const { return m_bytes.load(); }
    // Once paused: whether the writer waits on it: what the FIFO holds has
    // not grown for 2 s (a recording writes at least once a second).
    bool writerWaits() const;

private:
    int queued() const;
    void run();

    int m_fd = -1;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_reading{true};
    std::atomic<qint64> m_bytes{0};
    std::thread m_thread;
};

} // namespace testsupport

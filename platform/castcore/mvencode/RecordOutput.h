#pragma once

// One recording: a fragmented MP4 (its header and empty index written at
// once, a fragment at each keyframe and at least every second, each flushed
// to the file) written on its own thread, so a crash at any moment leaves a
// file that opens, playable up to its last fragment.
//
// The writing thread owns the recording, from the file's creation on:
// start() and finish() only ask, and return at once whatever the disk does.
// The end is written as long as the disk takes data: it is given up on when
// the disk takes nothing for kStallLimit (a FIFO nobody reads; a write stuck
// in the kernel on a dead disk just keeps its thread), or when it is not
// written within kFinishLimit, keeping every fragment written. A write error
// (a full disk), or a write that takes nothing in for kStallLimit (a disk
// that stopped answering), ends the recording by itself, keeping what was
// written, and is reported once through RecordingReport; so is a file that
// cannot be created or take its header, as a recording that never started.
// A file cut by an error ends at its last whole fragment. An end that could
// not be written after finish() is reported once too, as a recording that
// never started when it was stopped before its header got out (no file is
// left then). Which of the two a failure is told as is decided once, under
// the recording's lock, whatever the order of the stop and the failure
// (RecordingOutcome). The file is let go of (its descriptor closed) as soon
// as its end is written or given up.
//
// A write stuck inside the kernel never returns to tell anything: a watch
// on a thread of its own tells the stall and the lost end in its place, and
// nothing waits for the writing thread (it and the watch own the recording,
// so whatever it touches when the disk answers at last is still there).

#include "mvencode/EncodedStream.h"
#include "mvencode/IoDeadline.h"
#include "mvencode/MuxWriter.h"
#include "mvencode/PacketQueue.h"
#include "mvencode/RecordingOutcome.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace castcore {

// The owner's word that a recording ended by itself, or that the end of one
// it stopped could not be written (`started` false: it was stopped before
// anything was recorded, and no file is left), passed on only while the
// owner is there:
// close() waits for a report under way and lets none start after it. The
// callbacks must not wait for the owner's thread.
class RecordingReport
{
public:
    // `started`: false when nothing was recorded (no file is left).
    using Ended = std::function<void(const std::string &path, int error, bool started, const std::string &why)>;
    using EndLost = std::function<void(const std::string &path, int error, bool started, const std::string &why)>;
    explicit RecordingReport(Ended ended, EndLost endLost = nullptr)
        : m_ended(std::move(ended)), m_endLost(std::move(endLost))
    {
    }

    void ended(const std::string &path, int error, bool started, const std::string &why);
    void endLost(const std::string &path, int error, bool started, const std::string &why);
    void close();

private:
    std::mutex m_mutex;
    Ended m_ended;
    EndLost m_endLost;
};

class RecordOutput : public std::enable_shared_from_this<RecordOutput>
{
public:
    // The end of a stopped recording is written within this, or given up.
    static constexpr std::chrono::seconds kFinishLimit{30};
    static constexpr std::chrono::seconds kStallLimit{10};
    // A write under way this long is stuck, maybe in the kernel, where only
    // the watch can tell it: the stall limit, and a second's grace for a
    // write that its own deadline can interrupt.
    static constexpr std::chrono::milliseconds kStuckLimit{11000};

    // Starts the writing thread, which creates the file for `path` without
    // replacing any (RecordFile) and writes its header with `params`, the
    // encoders' at the start (again with the first packet's, should the
    // encoders have changed before it). Null with `error` only when there is
    // nothing to record or no name; a file that cannot be made is reported as
    // a recording that did not start.
    static std::shared_ptr<RecordOutput> start(const std::string &path, StreamParamsPtr params,
                                               std::shared_ptr<RecordingReport> report, std::string *error);
    ~RecordOutput();
    RecordOutput(const RecordOutput &) = delete;
    RecordOutput &operator=(const RecordOutput &) = delete;

    // Encoder thread: queues a copy of the packet, made by encoders with
    // `params`. Ignored once finish() was asked or the recording ended.
    void submit(const EncodedPacket &packet, const StreamParamsPtr &params);
    // Writes what is queued and the trailer on the writing thread, bounded by
    // kFinishLimit and kStallLimit; returns at once. The recording is then
    // not reported as ended, only its end as lost.
    void finish();
    // Whether the writing thread is done, waiting up to `limit` for it.
    bool waitDone(std::chrono::milliseconds limit);
    // The same, but given up at once when one write has taken `stall`: a
    // disk that stopped answering is not waited for.
    bool waitDone(std::chrono::milliseconds limit, std::chrono::milliseconds stall);
    // The recording ended by itself (write error, stalled disk, new encoder
    // settings, no file), or its end was given up on.
    bool ended() const { return m_ended.load(); }
    // The file written (empty until it is made), and the name it was asked for.
    std::string path() const;
    const std::string &requestedPath() const { return m_requested; }

private:
    RecordOutput(std::string requested, StreamParamsPtr params, std::shared_ptr<RecordingReport> report);
    void run();
    bool open(); // creates the file and writes its header
    // The watch's thread: tells a write stuck in the kernel for the writing
    // thread, which cannot.
    void watch();
    bool writeHeader(std::string *error, int *code);
    bool writePacket(const EncodedPacket &packet);
    void finishFile();
    // The recording cannot go on (a failed write, creation or header; a
    // stalled disk): ends it, or after finish() its end, keeping what lies
    // before, and tells the owner the one word it gets.
    void fail(const std::string &why, int error);
    // Ended with nothing lost (new video settings); told only when not stopped.
    void endByItself(const std::string &why);
    // Under m_mutex: what the owner is told, the recording over from now on.
    struct Told
    {
        RecordingOutcome::Word word = RecordingOutcome::Word::None;
        bool nowOver = false; // this call ended it
        bool started = false;
    };
    Told conclude(bool failure);
    // Outside the lock: logs and reports what conclude() decided.
    void tell(const Told &told, const std::string &why, int error);
    // Why an end that did not get out was given up.
    std::string givenUpReason();
    // The name to report an end under: the file's, or the one asked for.
    std::string reportedPath() const;
    void letGo(); // closes the writer and the file, cut to its last whole fragment
    StreamParamsPtr headerParams();
    void noteCaughtUp(); // under m_mutex
    bool progressed(int64_t *count, int64_t *waiting);

    const std::string m_requested;
    mutable std::mutex m_pathMutex;
    std::string m_path;
    // The writing thread's.
    int m_fd = -1;
    bool m_created = false; // a file of ours, not a FIFO or a device
    std::shared_ptr<RecordingReport> m_report;
    IoDeadline m_deadline;
    MuxWriter m_writer;
    // Writing thread: where the last whole fragment ends.
    int64_t m_wholeSize = 0;
    std::atomic<bool> m_ended{false};
    std::atomic<bool> m_started{false}; // the header is out: something is kept
    std::atomic<bool> m_toldNotStarted{false}; // no file may be left
    std::atomic<int64_t> m_writingSinceUs{0}; // when the write under way began; 0: none
    std::atomic<int64_t> m_writes{0};         // writes begun so far

    std::mutex m_mutex;
    std::condition_variable m_wake;
    StreamParamsPtr m_params;
    PacketQueue m_queue;
    RecordingOutcome m_outcome;
    bool m_finish = false; // stopped, or over: nothing more is queued
    int64_t m_finishAskedUs = 0; // when the owner asked finish(); 0: not asked
    bool m_behind = false; // frames are being left out
    int64_t m_leftOut = 0;
    bool m_done = false;
    std::condition_variable m_watchWake; // the writing thread is done
};

} // namespace castcore

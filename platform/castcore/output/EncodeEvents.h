#pragma once

// What the encoder reports to its owner. Shared by FfmpegEncoder and the
// push, which reports through it directly.

#include <cstdint>
#include <functional>
#include <string>

namespace castcore {

struct EncodeEvents
{
    // The push's outcome: after connect() (connected or not), and later a
    // connection lost while live (false).
    std::function<void(const std::string &url, bool connected)> pushState;
    // Once a second while live: kilobits per second actually sent.
    std::function<void(float kbps)> kbps;
    // When frames leave the send queue: the total and its share of all frames.
    std::function<void(int64_t total, float percent)> framesDropped;
    // Once, from the recording's threads, when a recording ends by itself:
    // the file written (the name asked for when none was made), the system's
    // error number (ENOSPC for a full disk, ETIMEDOUT for a disk that took
    // nothing for 10 s, 0 when no system error caused it, e.g. new video
    // settings), whether it started (false: the file could not be made or
    // take its header, nothing was recorded and no file is left) and why, in
    // words for the log. Not called for a recording that its owner stopped.
    std::function<void(const std::string &path, int error, bool started, const std::string &why)> recordingEnded;
    // Once, from the recording's threads, when the end of a recording its
    // owner stopped could not be written (the disk took nothing for 10 s, did
    // not take it within 30 s, or refused it; told whether or not the write
    // stuck in the kernel ever returns): the name asked for at its start, the
    // error (ETIMEDOUT for a disk that stopped answering), whether it started
    // and why. The file keeps what was written before, up to its last whole
    // fragment; `started` false: it was stopped before its file was made or
    // took its header, nothing was recorded and no file is left.
    std::function<void(const std::string &path, int error, bool started, const std::string &why)> recordingEndLost;
};

} // namespace castcore

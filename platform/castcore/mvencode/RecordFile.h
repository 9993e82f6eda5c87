#pragma once

// Where a recording goes: a file that did not exist before, so that no
// earlier recording is ever replaced (two starts in one second, a clock set
// back, the hour repeated when daylight saving ends). A taken name gets
// "-1", "-2", ... before its extension; the file is created in the same
// step as the name is checked, so nothing slips in between. A FIFO or a
// device (/dev/null) is written in place: it holds nothing to lose. The
// folders on the way that are missing are made first, here, so that no
// caller touches the disk before a recording starts.

#include <string>

namespace castcore {

struct RecordFile
{
    int fd = -1;      // blocking for a regular file; non-blocking for a FIFO or a device
    std::string path; // the name actually written
    bool created = false; // a new file, not a FIFO or a device
    int errorNumber = 0;  // the system's error number when fd < 0

    // How many numbered names are tried beside a taken one.
    static constexpr int kMaxNumber = 99;

    // Creates (or, for a FIFO or a device, opens) the file for `path`, making
    // its missing folders first; fd < 0 with `error` and errorNumber set when
    // neither it nor a numbered name can be written. Touches the disk: never
    // on a thread that must not wait.
    static RecordFile create(const std::string &path, std::string *error);
    // `path` with "-n" before its extension: "a/rec.mp4", 2 -> "a/rec-2.mp4".
    static std::string numbered(const std::string &path, int n);
    // `path` cut to 200 characters for a log line.
    static std::string shortened(const std::string &path)
    {
        return path.size() > 200 ? path.substr(0, 200) + "..." : path;
    }
};

} // namespace castcore

#pragma once

#include <QString>

// What the user is told when the recording beside a broadcast fails; the
// broadcast itself goes on.
namespace livetexts {

// The recorder refused to start (the record folder cannot be written).
QString recordingNotStartedMessage();
// The broadcast started with "同步录制" ticked and no record folder set.
QString recordingWithoutFolderMessage();
// The recording did not start, nothing was recorded; `error` is the system's
// error number that stopped it (ENOSPC: the disk is full; ETIMEDOUT: the
// disk did not answer; any other: the folder cannot be written).
QString recordingNotStartedMessage(int error);
// The recording ended by itself; `error` is the system's error number that
// ended it, 0 when none did (the video settings changed).
QString recordingEndedMessage(int error);
// The end of a stopped recording could not be written; `error` as above
// (ETIMEDOUT: the disk stopped answering).
QString recordingEndLostMessage(int error);

} // namespace livetexts

// Starting and stopping recordings. A recording asked again by the name it
// was asked for or the name it writes goes on in its file (a line
// fallback). One stopped or replaced while the encoding runs is handed to
// the encoder thread, which gives it the packets of what came before its
// stop (RecordingCuts) and then lets its writer finish the file; a stop
// waits for a healthy disk a moment, never for a stalled one.

#include "mvencode/EncoderCore.h"
#include "mvencode/FfmpegEncoder.h"
#include "mvencode/RecordFile.h"

#include <QtGlobal>

#include <algorithm>
#include <chrono>

namespace castcore {

namespace {

// A stop gives a healthy disk the moment it needs to take the end, so that
// the file is whole on return, but not a write that has hung this long, and
// never more than kStopLimit. Stopped while live, the recording still waits
// for its last sound: it is not waited for beyond kStopWait.
constexpr std::chrono::milliseconds kStopWait{20};
constexpr std::chrono::milliseconds kStopLimit{1000};

} // namespace

void EncoderCore::handOver(std::shared_ptr<RecordOutput> recorder)
{
    const auto done = [](const std::shared_ptr<RecordOutput> &r) { return r->waitDone(std::chrono::milliseconds(0)); };
    finishing.erase(std::remove_if(finishing.begin(), finishing.end(), done), finishing.end());
    finishing.push_back(recorder);
    requests.ask(std::move(recorder), canvasSeq);
    requestsPending.store(true);
}

void EncoderCore::takeRequests()
{
    cuts.adopt(requests);
    requestsPending.store(false);
}

bool EncoderCore::recordingOn()
{
    std::lock_guard<std::mutex> lock(inputMutex);
    return record && !record->ended();
}

void EncoderCore::close(const Cuts::Cut &cut)
{
    if (!cut.broadcast)
        cut.output->finish();
    else if (cut.liveEpoch == liveEpoch.load())
        push->setLive(false);
}

bool FfmpegEncoder::startRecording(const std::string &path)
{
    {
        std::lock_guard<std::mutex> lock(d->inputMutex);
        if (d->record && !d->record->ended() && (path == d->record->requestedPath() || path == d->record->path())) {
            // Asked again (a line fallback): one continuous file.
            qInfo("engine: recording %s goes on", d->record->path().c_str());
            return true;
        }
    }
    StreamParamsPtr params;
    {
        std::lock_guard<std::mutex> lock(d->codecMutex);
        params = d->ensureEncoders();
    }
    std::string error;
    auto recorder = RecordOutput::start(path, params, d->report, &error);
    if (!recorder) {
        qWarning("engine: cannot record to \"%s\": %s", RecordFile::shortened(path).c_str(), error.c_str());
        return false;
    }
    {
        std::lock_guard<std::mutex> lock(d->inputMutex);
        if (d->record)
            d->handOver(std::move(d->record));
        d->record = recorder;
    }
    d->inputWake.notify_all();
    d->wantKeyframe.store(true);
    return true;
}

void FfmpegEncoder::stopRecording()
{
    std::shared_ptr<RecordOutput> recorder;
    const bool live = d->live.load();
    {
        std::lock_guard<std::mutex> lock(d->inputMutex);
        recorder = d->record;
        if (recorder)
            d->handOver(std::move(d->record));
        if (!live)
            d->requestEnd();
    }
    d->inputWake.notify_all();
    // One that ended by itself has nothing left to write (and this may be
    // its own report's thread).
    if (!recorder || recorder->ended())
        return;
    if (live)
        recorder->waitDone(kStopWait);
    else
        recorder->waitDone(kStopLimit, kStopWait);
}

bool FfmpegEncoder::recording() const
{
    return d->recordingOn();
}

} // namespace castcore

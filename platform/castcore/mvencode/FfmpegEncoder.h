#pragma once

// The encoder of the broadcast and the recording: one H.264 (libx264) and one AAC
// encoding of the composed canvas and the mixed sound, shared by the push
// (FLV over RTMP, on its own network thread, bounded queue) and the
// recording (fragmented MP4). Encoding runs only while live or recording.
// Neither onCanvas nor onAudio ever waits on the network or the disk, and
// no call waits on the disk for more than a moment, but the end: it is the
// program's end, and waits until the recordings stopped take their ends on
// a disk that still takes data (30 s at most, RecordOutput::kFinishLimit,
// and 2 s of slack), not on one whose write has been stuck for 11 s.
//
// A session runs from the first canvas while live or recording until
// neither is on; SessionTimeline gives it its timestamps, picture and sound
// from one origin. At its end the encoders are drained (the sound brought
// to the end of the picture in whole frames, then flushed) into the
// recordings stopped with it, and opened anew for the next. A recording
// stopped while live is cut where its last picture ends and takes the sound
// up to there, which comes a little later. New video settings asked for
// while live or recording wait for the end of the session.
//
// Built into libmvencode.so; the program reaches it through EncodeLibraryClient.
// Its jobs, and which thread owns what, are in EncoderCore.h.

#include "output/Encoder.h"

#include <memory>

namespace castcore {

struct EncoderCore;

class FfmpegEncoder : public Encoder
{
public:
    explicit FfmpegEncoder(EncodeEvents events);
    ~FfmpegEncoder() override; // ends the push and the recording cleanly, its file whole

    void configure(int width, int height, int fps, int bitRate) override;
    void connect(const std::string &url) override;
    void setLive(bool live) override;
    bool startRecording(const std::string &path) override;
    void stopRecording() override;
    bool recording() const override;
    bool active() const override;
    SendLatency sendLatency() const override;

    void onCanvas(const QImage &canvas, int64_t ptsUs) override;
    void onAudio(const int16_t *samples, int frames, int64_t ptsUs) override;

    // For tests: while held, the encoder thread takes nothing in, as one
    // that fell behind on a loaded machine; what is handed in waits (the
    // oldest canvases leaving, as then).
    void holdEncoding(bool held);
    // For tests: canvases handed in that the encoder thread has not taken.
    int canvasesWaiting() const;

private:
    std::unique_ptr<EncoderCore> d;
};

} // namespace castcore

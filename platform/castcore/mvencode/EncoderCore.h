#pragma once

// FfmpegEncoder's inside (EncoderCore), one job per file, after FFmpeg's muxing example:
//   FfmpegEncoder.cpp      the interface: what the owner, the video thread
//                          and the mixer hand over
//   EncodeLoop.cpp         the encoder thread: takes canvases and sound,
//                          encodes them, hands each packet to its outputs
//   EncoderSettings.cpp    video settings, and opening the encoders anew
//   RecordingHandOver.cpp  starting and stopping recordings
//   SessionDrain.cpp       the end of a session: sound brought to the end
//                          of the picture, the encoders flushed
//   RecordingCuts.h        where stopped outputs end (pure logic)
//
// Who owns what: each group below says which thread or lock it belongs to.
// Locks are taken in one order: codecMutex, then inputMutex (never the
// other way round); neither is held while waiting on a disk.

#include "mvencode/AudioEncoder.h"
#include "mvencode/EncodedStream.h"
#include "output/EncodeEvents.h"
#include "mvencode/PushOutput.h"
#include "mvencode/RecordOutput.h"
#include "mvencode/RecordingCuts.h"
#include "mvencode/SessionTimeline.h"
#include "mvencode/VideoEncoder.h"

extern "C" {
#include <libavutil/audio_fifo.h>
}

#include <QImage>

#include <array>
#include <atomic>
#include <climits>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

namespace castcore {

constexpr int kCanvasQueue = 3;
constexpr int kSoundChunk = 1024; // AAC frame
constexpr int kSoundChunksPerPass = 8;

struct EncoderCore
{
    explicit EncoderCore(EncodeEvents e) : events(std::move(e)) {}

    struct Settings
    {
        int width = 1280;
        int height = 720;
        int fps = 25;
        int bitRate = 2500000;
        bool operator==(const Settings &o) const
        {
            return width == o.width && height == o.height && fps == o.fps && bitRate == o.bitRate;
        }
    };
    using Cuts = RecordingCuts<std::shared_ptr<RecordOutput>>;
    // Where the packets being encoded go: a drain's packets end the session
    // that is over, for the outputs stopped with it only.
    enum class Route { Live, DrainRecordings, DrainAll };

    // EncoderSettings.cpp
    StreamParamsPtr ensureEncoders(); // under codecMutex
    void applyPending();              // under codecMutex
    // RecordingHandOver.cpp
    void handOver(std::shared_ptr<RecordOutput> recorder); // under inputMutex
    void takeRequests();                                   // encoder thread
    bool recordingOn();
    void close(const Cuts::Cut &cut); // encoder thread
    // SessionDrain.cpp
    void requestEnd();                 // under inputMutex
    void endSessionSoon();
    void writeSilence(int64_t frames); // under inputMutex
    void drain();                      // encoder thread
    // EncodeLoop.cpp
    void wakeEncoder();
    void run();
    void encodeSound(int chunks, int64_t pts);
    void encodeCanvas(const QImage &canvas, int64_t pts, int64_t originUs);
    void deliver(AVPacket *packet, bool video);
    void reviewCuts();

    const EncodeEvents events;
    std::shared_ptr<RecordingReport> report;
    std::unique_ptr<PushOutput> push; // its own thread and lock

    // codecMutex: the settings and the encoders. The encoder thread holds it
    // per frame; the owner when it configures; the push when it connects.
    std::mutex codecMutex;
    Settings settings;
    std::optional<Settings> pending; // asked for while busy
    bool reopen = true;
    bool dirty = false; // the encoders hold a session that is not drained yet
    VideoEncoder video;
    AudioEncoder audio;
    std::shared_ptr<StreamParams> params;
    int generation = 0;
    std::atomic<int> sessionFps{25}; // the settings' rate, for the next session

    // The owner's word, read by every thread.
    std::atomic<bool> live{false};
    std::atomic<uint64_t> liveEpoch{0};   // a new one at every setLive(true)
    std::atomic<uint64_t> pushEndEpoch{0}; // the broadcast last ended at a cut
    std::atomic<bool> wantKeyframe{false};
    std::atomic<bool> sessionOn{false};

    // inputMutex: what the video thread, the mixer and the owner hand the
    // encoder thread.
    std::mutex inputMutex;
    std::condition_variable inputWake;
    struct Canvas
    {
        QImage image;
        int64_t clockUs = 0;
        uint64_t seq = 0;
    };
    std::array<Canvas, kCanvasQueue> canvases;
    int canvasHead = 0;
    int canvasCount = 0;
    uint64_t canvasSeq = 0; // the last canvas handed in
    AVAudioFifo *sound = nullptr;
    SessionTimeline timeline;
    bool endPending = false;        // the session ended; its drain is due
    bool held = false;              // held back by a test: takes nothing in
    bool pushEndAfterDrain = false; // the broadcast ends with the drain
    bool stop = false;
    std::vector<int16_t> silence;
    std::shared_ptr<RecordOutput> record;
    // Outputs just stopped, on their way to the encoder thread: a packet
    // goes either to `record` or, once it left, to them.
    Cuts requests;
    std::atomic<bool> requestsPending{false};
    // Stopped recordings whose writers may still be finishing their files.
    std::vector<std::shared_ptr<RecordOutput>> finishing;

    // The encoder thread's alone.
    Cuts cuts;
    Route route = Route::Live;
    int64_t lastPictureUs = INT64_MIN;
    std::vector<int16_t> soundChunks;
    std::vector<int16_t> tail;
    // Each recent picture's canvas time by its pts, for its packet.
    std::array<std::pair<int64_t, int64_t>, 16> origins{};
    VideoEncoder::PacketSink videoSink;
    AudioEncoder::PacketSink audioSink;
    std::thread thread;
};

} // namespace castcore

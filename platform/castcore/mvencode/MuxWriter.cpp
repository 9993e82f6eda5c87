/*
 * Implements the container writer: open allocates the output context and opens its I/O with the
 * deadline as the interrupt callback, and writeHeader adds one video and one audio stream and
 * writes the header. Until a base time is set, write sends packets to writeBeforeStart, which
 * drops video before the first keyframe and keeps recent sound. startAt then fixes the base and
 * replays what was held through writeNow, which shifts timestamps by the base in each stream's
 * time base. writeNow also records video origins in a 64-slot ring that noteWritten reads for
 * latency, and close resets all of this so the writer can be reopened.
 */
#include "mvencode/MuxWriter.h"

#include "MediaSinks.h"
#include "mvencode/AvError.h"

extern "C" {
#include <libavutil/opt.h>
}

#include <algorithm>

namespace castcore {

namespace {
constexpr AVRational kMicroseconds{1, 1000000};
constexpr size_t kEarlySoundMax = 48; // ~1 s of AAC packets
// How long pictures wait for the sound of their start before they begin
// alone.
constexpr int64_t kSoundWaitUs = 1000000;

// A failed clone leaves a null packet in the deque; the loops in writeBeforeStart and startAt skip
// it.
PacketPtr clonePacket(const EncodedPacket &packet)
{
    return PacketPtr(av_packet_clone(packet.packet.get()));
}

int64_t soundEndUs(const EncodedPacket &sound)
{
    // Duration is read as samples at 48 kHz, with 1024 when unknown: a packet at 1,000,000 µs ends
    // at 1,000,000 + 21,333 = 1,021,333 µs.
    const int64_t frames = sound.packet->duration > 0 ? sound.packet->duration : 1024;
    return sound.ptsUs + av_rescale(frames, 1000000, 48000);
}
} // namespace

// The scratch packet is allocated once and re-referenced by each writeNow.
MuxWriter::MuxWriter(const char *format, IoDeadline *deadline, bool alignStart)
    : m_format(format), m_deadline(deadline), m_alignStart(alignStart), m_scratch(av_packet_alloc())
{
}

MuxWriter::~MuxWriter()
{
    close();
    av_packet_free(&m_scratch);
}

bool MuxWriter::open(const std::string &target, std::string *error)
{
    // Reopening discards the previous context and all start state first.
    close();
    int rc = avformat_alloc_output_context2(&m_context, nullptr, m_format, target.c_str());
    if (rc < 0 || !m_context) {
        *error = avError(rc);
        m_context = nullptr;
        return false;
    }
    // Blocking I/O in this context polls IoDeadline::check; avio_open2 gets the same callback, so
    // the connect is bounded too.
    m_context->interrupt_callback = AVIOInterruptCB{&IoDeadline::check, m_deadline};
    // Each packet reaches the target at once: the receiver sees it now, and a
    // fragment that was written survives a crash.
    m_context->flags |= AVFMT_FLAG_FLUSH_PACKETS;
    rc = avio_open2(&m_context->pb, target.c_str(), AVIO_FLAG_WRITE, &m_context->interrupt_callback,
                    nullptr);
    if (rc < 0) {
        *error = avError(rc);
        avformat_free_context(m_context);
        m_context = nullptr;
        return false;
    }
    return true;
}

bool MuxWriter::writeHeader(const StreamParams &params, const char *muxerOptions, std::string *error, int *code)
{
    int unused = 0;
    // With no `code`, failures are written to a local, so the assignments below need no null
    // checks.
    int &failure = code ? *code : unused;
    m_video = avformat_new_stream(m_context, nullptr);
    m_audio = avformat_new_stream(m_context, nullptr);
    if (!m_video || !m_audio || avcodec_parameters_copy(m_video->codecpar, params.video) < 0
        || avcodec_parameters_copy(m_audio->codecpar, params.audio) < 0) {
        *error = "out of memory";
        failure = AVERROR(ENOMEM);
        return false;
    }
    // A zero tag lets the muxer choose the container's own tag rather than keep the encoder's.
    m_video->codecpar->codec_tag = 0;
    m_audio->codecpar->codec_tag = 0;
    m_video->time_base = params.videoTimeBase;
    m_video->avg_frame_rate = params.frameRate;
    m_audio->time_base = params.audioTimeBase;
    // Kept apart from the streams because avformat_write_header may change stream time bases;
    // writeNow rescales from these encoder bases to the stream's.
    m_videoTimeBase = params.videoTimeBase;
    m_audioTimeBase = params.audioTimeBase;
    m_generation = params.generation;

    AVDictionary *options = nullptr;
    // Options are read as "key=value:key=value".
    if (muxerOptions)
        av_dict_parse_string(&options, muxerOptions, "=", ":", 0);
    const int rc = avformat_write_header(m_context, &options);
    av_dict_free(&options);
    if (rc < 0) {
        *error = avError(rc);
        failure = rc;
        return false;
    }
    // Flushed so the header reaches the target now; an I/O error shows only in pb->error.
    avio_flush(m_context->pb);
    if (m_context->pb->error < 0) {
        *error = avError(m_context->pb->error);
        failure = m_context->pb->error;
        return false;
    }
    m_headerWritten = true;
    return true;
}

int MuxWriter::write(const EncodedPacket &packet)
{
    if (!m_headerWritten)
        return AVERROR(EINVAL);
    if (m_baseUs == kNoBase)
        return writeBeforeStart(packet);
    // Once started, packets earlier than the base are dropped, except video while none has been
    // written, which writeNow moves to zero.
    if (packet.ptsUs < m_baseUs && !(packet.video && !m_videoWritten))
        return 0;
    return writeNow(packet);
}

int MuxWriter::writeBeforeStart(const EncodedPacket &packet)
{
    if (packet.video) {
        // Pictures before the first keyframe cannot be decoded and are dropped.
        if (!packet.keyframe() && m_heldVideo.empty())
            return 0;
        // Without alignment the first keyframe sets the base; held sound earlier than it is
        // discarded by startAt.
        if (!m_alignStart) {
            const int rc = startAt(packet.ptsUs);
            return rc < 0 ? rc : writeNow(packet);
        }
        m_heldVideo.push_back({clonePacket(packet), true, packet.generation, packet.ptsUs, packet.originUs});
    } else {
        // Only the most recent 48 sound packets are kept.
        if (m_earlySound.size() >= kEarlySoundMax)
            m_earlySound.pop_front();
        m_earlySound.push_back({clonePacket(packet), false, packet.generation, packet.ptsUs});
    }
    if (m_heldVideo.empty())
        return 0;
    // The sound frame that covers the first keyframe sets the start.
    const int64_t keyUs = m_heldVideo.front().ptsUs;
    // Example: keyframe at 1,000,000 µs; sound at 970,000 ends at 991,333 and is passed over;
    // sound at 980,000 ends at 1,001,333, so the start is 980,000.
    for (const EncodedPacket &sound : m_earlySound) {
        if (sound.packet && soundEndUs(sound) > keyUs)
            return startAt(std::min(sound.ptsUs, keyUs));
    }
    // No covering sound after a second of held pictures: the keyframe starts the file alone.
    if (m_heldVideo.back().ptsUs - keyUs >= kSoundWaitUs)
        return startAt(keyUs);
    return 0;
}

int MuxWriter::startAt(int64_t baseUs)
{
    m_baseUs = baseUs;
    std::deque<EncodedPacket> sound;
    std::deque<EncodedPacket> video;
    // Swapped out first, so both holds are empty after the start even when a write fails midway.
    sound.swap(m_earlySound);
    video.swap(m_heldVideo);
    for (const EncodedPacket &s : sound) {
        // Sound from before the base is dropped; the interleaver orders what remains across the
        // two streams.
        if (s.packet && s.ptsUs >= m_baseUs) {
            const int rc = writeNow(s);
            if (rc < 0)
                return rc;
        }
    }
    for (const EncodedPacket &v : video) {
        if (v.packet) {
            const int rc = writeNow(v);
            if (rc < 0)
                return rc;
        }
    }
    return 0;
}

int MuxWriter::writeNow(const EncodedPacket &packet)
{
    const AVRational tb = packet.video ? m_videoTimeBase : m_audioTimeBase;
    AVStream *stream = packet.video ? m_video : m_audio;
    av_packet_unref(m_scratch);
    int rc = av_packet_ref(m_scratch, packet.packet.get());
    if (rc < 0)
        return rc;
    // A packet without dts takes its pts, so the shift and the checks below have a value.
    if (m_scratch->dts == AV_NOPTS_VALUE)
        m_scratch->dts = m_scratch->pts;
    av_packet_rescale_ts(m_scratch, tb, stream->time_base);
    // Moved in the stream's own time base: a start between two picture
    // slots keeps its place.
    const int64_t base = av_rescale_q(m_baseUs, kMicroseconds, stream->time_base);
    m_scratch->pts -= base;
    m_scratch->dts -= base;
    if (packet.video && !m_videoWritten && m_scratch->dts < 0) {
        // The first keyframe, a little before the sound that starts the file.
        m_scratch->duration = std::max<int64_t>(1, m_scratch->duration + m_scratch->dts);
        m_scratch->pts = m_scratch->dts = 0;
    }
    if (m_scratch->dts < 0 || m_scratch->pts < 0)
        return 0; // sound from just before the start
    m_scratch->stream_index = stream->index;
    if (packet.video) {
        m_videoWritten = true;
        // The origin goes to the slot of this packet's sequence number modulo 64.
        m_origins[size_t(m_videoQueued++ % int64_t(m_origins.size()))] = packet.originUs;
    }
    rc = av_interleaved_write_frame(m_context, m_scratch);
    // A write can return success while the AVIO layer has recorded an error.
    if (rc >= 0 && m_context->pb && m_context->pb->error < 0)
        rc = m_context->pb->error;
    if (m_latency && rc >= 0)
        noteWritten();
    return rc;
}

void MuxWriter::noteWritten()
{
    // Each packet is flushed as it is written (AVFMT_FLAG_FLUSH_PACKETS), so
    // a frame counted by the muxer has reached the target.
    const int64_t written = std::min<int64_t>(m_video->nb_frames, m_videoQueued);
    if (written <= m_videoMeasured)
        return;
    const int64_t now = mediaNowUs();
    // Only the last 64 origins are kept; older unmeasured packets are skipped.
    const int64_t oldestKept = m_videoQueued - int64_t(m_origins.size());
    for (int64_t n = std::max(m_videoMeasured, oldestKept); n < written; ++n) {
        const int64_t origin = m_origins[size_t(n % int64_t(m_origins.size()))];
        // An origin of zero or less means none was given.
        if (origin > 0)
            m_latency->add(now - origin);
    }
    m_videoMeasured = written;
}

bool MuxWriter::finish()
{
    if (!m_context)
        return false;
    bool ok = true;
    if (m_headerWritten) {
        // A trailer follows only a written header; close runs in every case.
        ok = av_write_trailer(m_context) >= 0;
        if (m_context->pb) {
            avio_flush(m_context->pb);
            ok = ok && m_context->pb->error >= 0;
        }
        m_headerWritten = false;
    }
    close();
    return ok;
}

void MuxWriter::close()
{
    // Start state is reset even when no context is open.
    m_earlySound.clear();
    m_heldVideo.clear();
    m_videoWritten = false;
    m_videoQueued = m_videoMeasured = 0;
    m_baseUs = kNoBase;
    m_headerWritten = false;
    m_video = m_audio = nullptr;
    if (!m_context)
        return;
    avio_closep(&m_context->pb);
    avformat_free_context(m_context);
    m_context = nullptr;
}

int64_t MuxWriter::bytesWritten() const
{
    // The AVIO position, which counts bytes handed to the target; 0 when closed.
    return m_context && m_context->pb ? avio_tell(m_context->pb) : 0;
}

} // namespace castcore

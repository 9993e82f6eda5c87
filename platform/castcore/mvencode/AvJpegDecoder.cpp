// The MJPG decoder of real cameras (libavcodec), built into libmvencode.so
// so that the program maps libavcodec only once such a camera opens.

#include "output/Encoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <cstring>
#include <vector>

namespace castcore {

namespace {

// Decodes one whole MJPG frame per call. The planes it reports point into m_kept, so they stay
// valid only until the next decode() call or destruction.
class AvJpegDecoder : public JpegDecoder
{
public:
    ~AvJpegDecoder() override
    {
        av_frame_free(&m_kept);
        av_frame_free(&m_decoded);
        av_packet_free(&m_packet);
        avcodec_free_context(&m_decoder);
    }

    // Fails when libavcodec has no MJPEG decoder or an allocation fails; the destructor frees
    // whatever was allocated.
    bool open()
    {
        const AVCodec *codec = avcodec_find_decoder(AV_CODEC_ID_MJPEG);
        m_decoder = codec ? avcodec_alloc_context3(codec) : nullptr;
        m_packet = av_packet_alloc();
        m_decoded = av_frame_alloc();
        m_kept = av_frame_alloc();
        // Short-circuiting means avcodec_open2 runs only once every allocation has succeeded.
        return m_decoder && m_packet && m_decoded && m_kept && avcodec_open2(m_decoder, codec, nullptr) == 0;
    }

    bool decode(const uint8_t *data, size_t bytes, DecodedPicture *picture) override
    {
        // Releasing the last picture first means pointers from an earlier call must not be used
        // past this point.
        av_frame_unref(m_kept);
        // The decoder reads a little past the end: copy into a padded buffer.
        if (m_packetData.size() < bytes + AV_INPUT_BUFFER_PADDING_SIZE)
            m_packetData.resize(bytes + AV_INPUT_BUFFER_PADDING_SIZE);
        // The padded buffer only ever grows and is reused across calls.
        std::memcpy(m_packetData.data(), data, bytes);
        std::memset(m_packetData.data() + bytes, 0, AV_INPUT_BUFFER_PADDING_SIZE);
        m_packet->data = m_packetData.data();
        m_packet->size = int(bytes);
        const int sent = avcodec_send_packet(m_decoder, m_packet);
        // The packet only borrowed m_packetData, so it is detached again right after sending.
        m_packet->data = nullptr;
        m_packet->size = 0;
        if (sent < 0)
            return false;
        bool got = false;
        // Every frame the decoder has ready is drained, and only the newest is kept.
        while (avcodec_receive_frame(m_decoder, m_decoded) == 0) {
            av_frame_unref(m_kept);
            av_frame_move_ref(m_kept, m_decoded);
            got = true;
        }
        // No frame means this input produced no picture, and the caller gets false.
        if (!got)
            return false;
        AVPixelFormat format = AVPixelFormat(m_kept->format);
        bool fullRange = m_kept->color_range == AVCOL_RANGE_JPEG;
        // The "J" formats are the plain ones at full range.
        switch (format) {
        case AV_PIX_FMT_YUVJ420P: format = AV_PIX_FMT_YUV420P, fullRange = true; break;
        case AV_PIX_FMT_YUVJ422P: format = AV_PIX_FMT_YUV422P, fullRange = true; break;
        case AV_PIX_FMT_YUVJ444P: format = AV_PIX_FMT_YUV444P, fullRange = true; break;
        default: break;
        }
        // All four planes are copied; the ones a format does not use come from the frame as they
        // are.
        for (int i = 0; i < 4; ++i) {
            picture->planes[i] = m_kept->data[i];
            picture->strides[i] = m_kept->linesize[i];
        }
        picture->width = m_kept->width;
        picture->height = m_kept->height;
        picture->pixelFormat = format;
        picture->fullRange = fullRange;
        return true;
    }

private:
    AVCodecContext *m_decoder = nullptr;
    AVPacket *m_packet = nullptr;
    AVFrame *m_decoded = nullptr;
    AVFrame *m_kept = nullptr;
    std::vector<uint8_t> m_packetData;
};

} // namespace

} // namespace castcore

// The caller owns the decoder returned here. It gets null when the decoder cannot be opened.
castcore::JpegDecoder *mvencode_create_jpeg_decoder()
{
    auto *decoder = new castcore::AvJpegDecoder;
    if (decoder->open())
        return decoder;
    delete decoder;
    return nullptr;
}

/*
 * Finds V4L2 capture devices and reads frames from one. listV4l2Cameras scans a directory for
 * videoN nodes and lists the sizes, rates and colour formats of each that we convert.
 * V4l2Camera::open negotiates a format, maps a set of driver buffers and starts streaming. read
 * then waits for a filled buffer and converts it into a frame taken from the caller's pool: raw
 * layouts go straight to the converter, MJPG goes through a JPEG decoder first. The buffer then
 * goes straight back to the driver. Device owns the descriptor and mappings and undoes them on
 * destruction.
 */
#include "sources/V4l2Camera.h"

#include "sources/CameraConverter.h"
#include "sources/CameraFramePool.h"
#include "output/EncodeLibrary.h"

#include <QtGlobal>

extern "C" {
#include <libavutil/imgutils.h>
}

#include <libv4l2.h>
#include <linux/videodev2.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>
#include <sys/mman.h>

namespace castcore {

namespace {

// colourNumber's answer for a pixel format we neither convert nor decode; deviceFormats drops
// those.
constexpr int kNoFormat = 7;
// colourNumber's answer for JPEG-compressed formats, which go to the decoder instead of through
// avFormat.
constexpr int kMjpg = 6;

// Our colour format number of a V4L2 pixel format; kNoFormat when we do not
// convert it. RGB32 and RGB24 are bottom-up DIB layouts in memory order blue,
// green, red: V4L2's BGR formats.
int colourNumber(uint32_t fourcc)
{
    switch (fourcc) {
    case V4L2_PIX_FMT_YUYV: return 0;
    case V4L2_PIX_FMT_YVYU: return 1;
    case V4L2_PIX_FMT_UYVY: return 2;
    case V4L2_PIX_FMT_YUV420: return 3;
    // Three 32-bit layouts share one number; deviceFormats keeps the first one offered at each
    // size.
    case V4L2_PIX_FMT_XBGR32:
    case V4L2_PIX_FMT_ABGR32:
    case V4L2_PIX_FMT_BGR32: return 4;
    case V4L2_PIX_FMT_BGR24: return 5;
    case V4L2_PIX_FMT_MJPEG:
    case V4L2_PIX_FMT_JPEG: return kMjpg;
    default: return kNoFormat;
    }
}

// The libavutil layout the converter reads for each raw format. MJPEG and JPEG get AV_PIX_FMT_NONE
// because they are decoded first.
AVPixelFormat avFormat(uint32_t fourcc)
{
    switch (fourcc) {
    case V4L2_PIX_FMT_YUYV: return AV_PIX_FMT_YUYV422;
    case V4L2_PIX_FMT_YVYU: return AV_PIX_FMT_YVYU422;
    case V4L2_PIX_FMT_UYVY: return AV_PIX_FMT_UYVY422;
    case V4L2_PIX_FMT_YUV420: return AV_PIX_FMT_YUV420P;
    case V4L2_PIX_FMT_XBGR32:
    case V4L2_PIX_FMT_ABGR32:
    case V4L2_PIX_FMT_BGR32: return AV_PIX_FMT_BGR0;
    case V4L2_PIX_FMT_BGR24: return AV_PIX_FMT_BGR24;
    default: return AV_PIX_FMT_NONE;
    }
}

// Opens a capture device: the plain open and capability query first, so that
// other files are turned away quietly (libv4l2 complains about them on
// stderr), then libv4l2 takes the descriptor. -1 with errno set, ENOTTY for a
// file that is no capture device.
int openCaptureDevice(const char *path, v4l2_capability *cap)
{
    const int fd = ::open(path, O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return -1;
    int r;
    do {
        r = ::ioctl(fd, VIDIOC_QUERYCAP, cap);
    } while (r < 0 && errno == EINTR);
    // When the driver reports per-node capabilities, those describe this node rather than the
    // whole device.
    const uint32_t caps = (cap->capabilities & V4L2_CAP_DEVICE_CAPS) ? cap->device_caps : cap->capabilities;
    if (r < 0 || !(caps & V4L2_CAP_VIDEO_CAPTURE) || !(caps & V4L2_CAP_STREAMING)) {
        ::close(fd);
        errno = ENOTTY;
        return -1;
    }
    const int wrapped = v4l2_fd_open(fd, 0);
    if (wrapped < 0) {
        // close may change errno, and the caller reads errno to choose its message.
        const int e = errno;
        ::close(fd);
        errno = e;
    }
    return wrapped;
}

// Every device call goes through libv4l2 and is retried when a signal interrupts it.
int xioctl(int fd, unsigned long request, void *arg)
{
    int r;
    do {
        r = v4l2_ioctl(fd, request, arg);
    } while (r < 0 && errno == EINTR);
    return r;
}

std::u16string cardName(const v4l2_capability &cap)
{
    const char *card = reinterpret_cast<const char *>(cap.card);
    // The card field need not end in a zero byte, so its length is bounded by the field's size.
    const size_t n = strnlen(card, sizeof cap.card);
    return QString::fromUtf8(card, int(n)).toStdU16String();
}

// The highest rate the device offers for one format and size; 0 when it
// does not say.
int highestRate(int fd, uint32_t fourcc, uint32_t width, uint32_t height)
{
    v4l2_frmivalenum iv{};
    iv.pixel_format = fourcc;
    iv.width = width;
    iv.height = height;
    double best = 0;
    for (iv.index = 0; xioctl(fd, VIDIOC_ENUM_FRAMEINTERVALS, &iv) == 0; ++iv.index) {
        // Intervals are seconds per frame, so 1/30 gives 30 frames per second; for a range, the
        // shortest interval is the fastest.
        const v4l2_fract f = iv.type == V4L2_FRMIVAL_TYPE_DISCRETE ? iv.discrete : iv.stepwise.min;
        if (f.numerator > 0)
            best = std::max(best, double(f.denominator) / f.numerator);
        // A stepwise or continuous answer describes the whole range at index 0, so the scan stops
        // there.
        if (iv.type != V4L2_FRMIVAL_TYPE_DISCRETE)
            break;
    }
    return int(std::lround(best));
}

// The sizes of one format: the listed ones, or for a range the usual sizes
// inside it and its largest.
std::vector<std::pair<uint32_t, uint32_t>> frameSizes(int fd, uint32_t fourcc)
{
    std::vector<std::pair<uint32_t, uint32_t>> sizes;
    v4l2_frmsizeenum fs{};
    fs.pixel_format = fourcc;
    for (fs.index = 0; xioctl(fd, VIDIOC_ENUM_FRAMESIZES, &fs) == 0; ++fs.index) {
        if (fs.type == V4L2_FRMSIZE_TYPE_DISCRETE) {
            sizes.emplace_back(fs.discrete.width, fs.discrete.height);
            continue;
        }
        const v4l2_frmsize_stepwise &s = fs.stepwise;
        const std::pair<uint32_t, uint32_t> usual[] = {{320, 240}, {640, 480}, {1280, 720}, {1920, 1080}};
        for (const auto &u : usual) {
            const bool inside = u.first >= s.min_width && u.first <= s.max_width && u.second >= s.min_height
                                && u.second <= s.max_height;
            // Each usual size must also fall on the range's steps: with a minimum width of 160 and
            // a step of 16, width 640 qualifies because 480 divides by 16.
            const bool onStep = (s.step_width == 0 || (u.first - s.min_width) % s.step_width == 0)
                                && (s.step_height == 0 || (u.second - s.min_height) % s.step_height == 0);
            if (inside && onStep)
                sizes.push_back(u);
        }
        // The range's largest size is always offered, once.
        if (std::find(sizes.begin(), sizes.end(), std::make_pair(s.max_width, s.max_height)) == sizes.end())
            sizes.emplace_back(s.max_width, s.max_height);
        break;
    }
    return sizes;
}

std::vector<CameraFormat> deviceFormats(int fd)
{
    std::vector<CameraFormat> formats;
    v4l2_fmtdesc desc{};
    desc.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    for (desc.index = 0; xioctl(fd, VIDIOC_ENUM_FMT, &desc) == 0; ++desc.index) {
        const int colour = colourNumber(desc.pixelformat);
        if (colour == kNoFormat)
            continue;
        for (const auto &size : frameSizes(fd, desc.pixelformat)) {
            CameraFormat f;
            f.colorFormat = colour;
            f.width = int(size.first);
            f.height = int(size.second);
            f.fps = highestRate(fd, desc.pixelformat, size.first, size.second);
            // Entries with the same colour number and size are dropped. When two pixel formats
            // share a number, the first one listed keeps its rate.
            const bool known = std::any_of(formats.begin(), formats.end(), [&](const CameraFormat &g) {
                return g.colorFormat == f.colorFormat && g.width == f.width && g.height == f.height;
            });
            if (!known)
                formats.push_back(f);
        }
    }
    return formats;
}

// The number after "video" in a device name, or -1.
int videoNumber(const char *name)
{
    if (std::strncmp(name, "video", 5) != 0 || !name[5])
        return -1;
    int n = 0;
    for (const char *p = name + 5; *p; ++p) {
        // Anything but digits after "video" rejects the name. Stopping above 100000 keeps n from
        // overflowing.
        if (*p < '0' || *p > '9' || n > 100000)
            return -1;
        n = n * 10 + (*p - '0');
    }
    return n;
}

} // namespace

std::vector<CameraEntry> listV4l2Cameras(const std::string &dir)
{
    std::vector<std::pair<int, std::string>> nodes;
    // A missing or unreadable directory gives an empty list.
    if (DIR *d = opendir(dir.c_str())) {
        while (const dirent *e = readdir(d)) {
            const int n = videoNumber(e->d_name);
            if (n >= 0)
                nodes.emplace_back(n, dir + "/" + e->d_name);
        }
        closedir(d);
    }
    // Sorting by number puts video2 before video10, which a sort by name would not.
    std::sort(nodes.begin(), nodes.end());

    std::vector<CameraEntry> entries;
    for (const auto &node : nodes) {
        v4l2_capability cap{};
        const int fd = openCaptureDevice(node.second.c_str(), &cap);
        // Nodes that cannot be opened, or are not capture devices, are passed over.
        if (fd < 0)
            continue;
        {
            CameraEntry entry;
            entry.device.name = cardName(cap);
            entry.device.formats = deviceFormats(fd);
            entry.devicePath = node.second;
            // Two cameras of one model: the later ones get their number.
            const auto sameName = std::count_if(entries.begin(), entries.end(), [&](const CameraEntry &e) {
                // Counts earlier entries whose name begins with this one. The second copy of a
                // model becomes "Name #2", so a third copy counts two matches and becomes "Name
                // #3".
                return e.device.name.compare(0, entry.device.name.size(), entry.device.name) == 0;
            });
            if (sameName > 0)
                entry.device.name += u" #" + QString::number(sameName + 1).toStdU16String();
            // A device with no format we convert is left out, but its descriptor is still closed
            // below.
            if (!entry.device.formats.empty())
                entries.push_back(std::move(entry));
        }
        v4l2_close(fd);
    }
    return entries;
}

struct V4l2Camera::Device
{
    struct Buffer
    {
        // MAP_FAILED marks a slot not yet mapped, so the destructor unmaps only what open mapped
        // before it failed.
        void *start = MAP_FAILED;
        size_t length = 0;
    };

    // Stops the stream before unmapping the buffers and closes the descriptor last. A Device whose
    // open failed early has fd -1 and does nothing here.
    ~Device()
    {
        if (fd < 0)
            return;
        if (streaming) {
            v4l2_buf_type type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
            xioctl(fd, VIDIOC_STREAMOFF, &type);
        }
        for (const Buffer &b : buffers)
            if (b.start != MAP_FAILED)
                v4l2_munmap(b.start, b.length);
        v4l2_close(fd);
    }

    // Logs the path, the failed step and errno's text, then returns false so open can return its
    // result directly. errno must describe the failure when this is called.
    bool fail(const char *what)
    {
        qWarning("engine: camera %s %s (%s)", path.c_str(), what, std::strerror(errno));
        return false;
    }

    // MJPG comes through the encoding library, loaded by the first such camera.
    bool startDecoder()
    {
        decoder = EncodeLibrary::createJpegDecoder();
        return decoder != nullptr;
    }

    // Points the converter's planes into the mapped buffer and refuses a buffer too short for the
    // negotiated size.
    bool convertRaw(const uint8_t *data, size_t bytes, QImage &frame)
    {
        const AVPixelFormat format = avFormat(fourcc);
        uint8_t *planes[4] = {};
        int strides[4] = {};
        if (format == AV_PIX_FMT_YUV420P) {
            // Planar 4:2:0 sits in one buffer: a full-size first plane, then two planes of half
            // the stride and (height + 1) / 2 rows. At 640x480 with 640 bytes per line, the second
            // plane starts at byte 307200 and the third at 384000, and 460800 bytes are needed.
            strides[0] = int(bytesPerLine);
            strides[1] = strides[2] = int(bytesPerLine) / 2;
            planes[0] = const_cast<uint8_t *>(data);
            planes[1] = planes[0] + size_t(strides[0]) * size_t(height);
            planes[2] = planes[1] + size_t(strides[1]) * size_t((height + 1) / 2);
            if (size_t(planes[2] - planes[0]) + size_t(strides[2]) * size_t((height + 1) / 2) > bytes)
                return false;
        } else {
            strides[0] = int(bytesPerLine);
            planes[0] = const_cast<uint8_t *>(data);
            if (size_t(bytesPerLine) * size_t(height) > bytes)
                return false;
        }
        // false fills the argument in which decodeJpeg passes the picture's full-range flag.
        return converter.convert(planes, strides, format, false, frame);
    }

    bool decodeJpeg(const uint8_t *data, size_t bytes, QImage &frame)
    {
        DecodedPicture picture;
        // A decoded picture of another size is refused, since the target was taken from the pool
        // at the negotiated width and height.
        if (!decoder->decode(data, bytes, &picture) || picture.width != width || picture.height != height)
            return false;
        return converter.convert(picture.planes, picture.strides, AVPixelFormat(picture.pixelFormat),
                                 picture.fullRange, frame);
    }

    std::string path;
    int fd = -1;
    bool streaming = false;
    uint32_t fourcc = 0;
    int width = 0;
    int height = 0;
    uint32_t bytesPerLine = 0;
    std::vector<Buffer> buffers;
    CameraConverter converter;
    std::unique_ptr<JpegDecoder> decoder;
};

V4l2Camera::V4l2Camera() = default;

V4l2Camera::~V4l2Camera() = default;

bool V4l2Camera::open(const std::string &path, const CameraParams &params)
{
    // Replacing m_device destroys any previous Device, which stops and closes its camera. If any
    // later step fails, the new Device keeps streaming false, so read answers Lost.
    m_device = std::make_unique<Device>();
    Device &d = *m_device;
    d.path = path;
    v4l2_capability cap{};
    d.fd = openCaptureDevice(path.c_str(), &cap);
    if (d.fd < 0)
        return d.fail(errno == ENOTTY ? "is no video capture device" : "cannot be opened");

    // The wanted colour format, if the device offers it; else what it has set.
    v4l2_format fmt{};
    fmt.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    // Starts from the device's current format, so fields not set here keep their values.
    if (xioctl(d.fd, VIDIOC_G_FMT, &fmt) < 0)
        return d.fail("reports no format");
    v4l2_fmtdesc desc{};
    desc.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    // The first pixel format whose colour number matches the request replaces the current one; if
    // none matches, the device's own format stays.
    for (desc.index = 0; xioctl(d.fd, VIDIOC_ENUM_FMT, &desc) == 0; ++desc.index)
        if (colourNumber(desc.pixelformat) == params.colorFormat) {
            fmt.fmt.pix.pixelformat = desc.pixelformat;
            break;
        }
    if (params.width > 0 && params.height > 0) {
        fmt.fmt.pix.width = uint32_t(params.width);
        fmt.fmt.pix.height = uint32_t(params.height);
    }
    fmt.fmt.pix.field = V4L2_FIELD_ANY;
    // Zero lets the driver pick the line size.
    fmt.fmt.pix.bytesperline = 0;
    if (xioctl(d.fd, VIDIOC_S_FMT, &fmt) < 0)
        return d.fail("refuses the format");
    // The driver may change the size or format it was asked for, so what it set is read back and
    // used from here on.
    d.fourcc = fmt.fmt.pix.pixelformat;
    d.width = int(fmt.fmt.pix.width);
    d.height = int(fmt.fmt.pix.height);
    d.bytesPerLine = fmt.fmt.pix.bytesperline;
    const bool jpeg = colourNumber(d.fourcc) == kMjpg;
    if (d.width <= 0 || d.height <= 0 || (!jpeg && avFormat(d.fourcc) == AV_PIX_FMT_NONE)) {
        errno = EINVAL;
        return d.fail("offers no format we convert");
    }
    if (!jpeg && d.bytesPerLine == 0)
        d.bytesPerLine = uint32_t(av_image_get_linesize(avFormat(d.fourcc), d.width, 0));
    if (jpeg && !d.startDecoder()) {
        errno = ENOSYS;
        return d.fail("has no MJPG decoder");
    }

    // The rate is a wish: a device without rate control keeps its own.
    v4l2_streamparm parm{};
    parm.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (params.fps > 0 && xioctl(d.fd, VIDIOC_G_PARM, &parm) == 0
        && (parm.parm.capture.capability & V4L2_CAP_TIMEPERFRAME)) {
        // One frame per interval of 1/fps seconds; the answer to S_PARM is not checked.
        parm.parm.capture.timeperframe = {1, uint32_t(params.fps)};
        xioctl(d.fd, VIDIOC_S_PARM, &parm);
    }

    v4l2_requestbuffers req{};
    // Four buffers are asked for. The driver may grant another number, and fewer than two are
    // refused.
    req.count = 4;
    req.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    req.memory = V4L2_MEMORY_MMAP;
    if (xioctl(d.fd, VIDIOC_REQBUFS, &req) < 0 || req.count < 2)
        return d.fail("gives no capture buffers");
    d.buffers.resize(req.count);
    for (uint32_t i = 0; i < req.count; ++i) {
        v4l2_buffer buf{};
        buf.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        buf.memory = V4L2_MEMORY_MMAP;
        buf.index = i;
        if (xioctl(d.fd, VIDIOC_QUERYBUF, &buf) < 0)
            return d.fail("does not describe its buffers");
        d.buffers[i].length = buf.length;
        d.buffers[i].start = v4l2_mmap(nullptr, buf.length, PROT_READ | PROT_WRITE, MAP_SHARED, d.fd, buf.m.offset);
        if (d.buffers[i].start == MAP_FAILED)
            return d.fail("buffers cannot be mapped");
        // Each buffer is queued as soon as it is mapped, so streaming starts with every buffer
        // waiting to be filled.
        if (xioctl(d.fd, VIDIOC_QBUF, &buf) < 0)
            return d.fail("refuses a buffer");
    }
    v4l2_buf_type type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (xioctl(d.fd, VIDIOC_STREAMON, &type) < 0)
        return d.fail("does not start streaming");
    d.streaming = true;
    // The pixel format code's four bytes, lowest first, as text for the log.
    char name[5] = {char(d.fourcc), char(d.fourcc >> 8), char(d.fourcc >> 16), char(d.fourcc >> 24), 0};
    qInfo("engine: camera %s streams %s %dx%d", path.c_str(), name, d.width, d.height);
    return true;
}

V4l2Camera::Read V4l2Camera::read(CameraFramePool &pool, QImage *frame, int timeoutMs)
{
    // A camera never opened, or whose open failed, reports Lost on every read.
    if (!m_device || !m_device->streaming)
        return Read::Lost;
    Device &d = *m_device;
    pollfd p{d.fd, POLLIN, 0};
    const int ready = ::poll(&p, 1, timeoutMs);
    // A timeout or a signal only means there is no frame yet.
    if (ready == 0 || (ready < 0 && errno == EINTR))
        return Read::Waiting;
    if (ready < 0 || (p.revents & (POLLERR | POLLHUP | POLLNVAL))) {
        // Error flags from poll come with no errno, so ENODEV is set for the message.
        if (ready > 0)
            errno = ENODEV;
        d.fail("is gone");
        return Read::Lost;
    }

    v4l2_buffer buf{};
    buf.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    buf.memory = V4L2_MEMORY_MMAP;
    if (xioctl(d.fd, VIDIOC_DQBUF, &buf) < 0) {
        // The descriptor is non-blocking, so an empty queue after a wakeup gives EAGAIN.
        if (errno == EAGAIN)
            return Read::Waiting;
        d.fail("stopped delivering frames");
        return Read::Lost;
    }
    bool converted = false;
    // A buffer flagged as damaged, or with an index outside the mapped set, is not converted.
    if (buf.index < d.buffers.size() && !(buf.flags & V4L2_BUF_FLAG_ERROR)) {
        const auto *data = static_cast<const uint8_t *>(d.buffers[buf.index].start);
        // Never reads past the mapped length, even if the driver reports more bytes used.
        const size_t bytes = std::min<size_t>(buf.bytesused, d.buffers[buf.index].length);
        // With no frame free in the pool, the buffer goes back unconverted.
        if (QImage *target = pool.take(QSize(d.width, d.height))) {
            converted = colourNumber(d.fourcc) == kMjpg ? d.decodeJpeg(data, bytes, *target)
                                                         : d.convertRaw(data, bytes, *target);
            if (converted)
                *frame = *target;
        }
    }
    // The buffer is queued again whether or not it converted, which keeps the driver's full set in
    // circulation.
    if (xioctl(d.fd, VIDIOC_QBUF, &buf) < 0) {
        d.fail("takes no buffer back");
        return Read::Lost;
    }
    // A damaged frame is skipped; the next one may be whole.
    return converted ? Read::Frame : Read::Waiting;
}

} // namespace castcore

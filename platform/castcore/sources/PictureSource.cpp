/*
 * Decodes pictures on a loader thread and hands the results to the video thread through a
 * mutex-guarded Shared block. Each update or resize that needs new pixels bumps a request number;
 * a job checks it before, between frames and after decoding, so only the newest request publishes.
 * tick first takes a published result, then steps any animation by its delays. Jobs hold their own
 * shared_ptr to Shared, so the destructor need only mark it closed.
 */
#include "sources/PictureSource.h"

#include "CallbackThread.h"
#include "sources/PictureDecoder.h"

#include <QFileInfo>
#include <QtGlobal>

#include <mutex>
#include <numeric>

namespace castcore {

namespace {

std::unique_ptr<MediaSource> makePicture(mvplatform::CallbackThread &loader)
{
    return std::make_unique<PictureSource>(loader);
}

// Fails when there is no file or its header gives no size; otherwise the item's source size is
// filled from the first file.
int restorePicture(SceneItem &item, const RestoreContext &)
{
    if (item.sources.empty() || !imageFileSize(item.sources.front(), &item.sourceWidth, &item.sourceHeight))
        return -2;
    return 0;
}

bool pictureTakesFiles(const std::vector<std::string> &files, QSize *size)
{
    int width = 0;
    int height = 0;
    if (files.empty() || !imageFileSize(files.front(), &width, &height))
        return false;
    *size = QSize(width, height);
    return true;
}

int restoreOverlayFile(SceneItem &item, const RestoreContext &)
{
    if (item.sources.empty() || !QFileInfo(QString::fromStdString(item.sources.front())).isFile())
        return -2;
    return 0;
}

// Only checks that the first path exists, without reading it; restoring an overlay needs a regular
// file.
bool overlayTakesFiles(const std::vector<std::string> &files, QSize *)
{
    return !files.empty() && QFileInfo::exists(QString::fromStdString(files.front()));
}

} // namespace

const SourceKind kPictureKind = {KindPicture, makePicture, restorePicture, pictureTakesFiles, false};
const SourceKind kOverlayFileKind = {KindOverlayFile, makePicture, restoreOverlayFile, overlayTakesFiles, false};

struct PictureSource::Shared
{
    std::mutex mutex;
    bool closed = false;       // the source is gone
    unsigned long long wanted = 0; // the newest request; older jobs give up
    bool ready = false;
    PictureFrames result;
    // Rescaling reads the file again: a broken or over-long file says so
    // once, not at every resize.
    QString reportedFile;

    // True while the source lives and this request is still the newest.
    bool current(unsigned long long request)
    {
        std::lock_guard<std::mutex> lock(mutex);
        return !closed && wanted == request;
    }
};

PictureSource::PictureSource(mvplatform::CallbackThread &loader)
    : m_loader(loader)
    , m_shared(std::make_shared<Shared>())
{
}

// A running job then drops its result and stops at its next keepGoing check.
PictureSource::~PictureSource()
{
    std::lock_guard<std::mutex> lock(m_shared->mutex);
    m_shared->closed = true;
}

void PictureSource::update(const SceneItem &item)
{
    const std::string file = item.sources.empty() ? std::string() : item.sources.front();
    // The same file again does nothing, so repeated updates with unchanged settings start no
    // decode.
    if (file == m_file)
        return;
    m_file = file;
    // The old picture stays until the new one is decoded (or found broken).
    requestDecode();
}

void PictureSource::resize(const QSize &itemSize)
{
    // An invalid or empty size becomes QSize(), meaning the picture's own size.
    const QSize size = itemSize.isValid() && !itemSize.isEmpty() ? itemSize : QSize();
    if (size == m_size)
        return;
    m_size = size;
    {
        std::lock_guard<std::mutex> lock(m_shared->mutex);
        // Nothing to rescale in a file that could not be read.
        if (m_frames.empty() && !m_shared->ready && !m_file.empty()
            && m_shared->reportedFile == QString::fromStdString(m_file))
            return;
    }
    if (!m_file.empty())
        requestDecode();
}

void PictureSource::requestDecode()
{
    unsigned long long request;
    {
        std::lock_guard<std::mutex> lock(m_shared->mutex);
        // Bumping wanted makes every older job's current() false, and clearing the result keeps
        // tick from taking a stale one.
        request = ++m_shared->wanted;
        m_shared->ready = false;
        m_shared->result = PictureFrames();
        if (m_file.empty()) {
            // An empty file name publishes an empty result, so the next tick clears the picture.
            m_shared->ready = true; // an empty picture, at once
            return;
        }
    }
    // Only this job's own copies go to the loader.
    std::shared_ptr<Shared> shared = m_shared;
    const QString path = QString::fromStdString(m_file);
    const QSize size = PictureDecoder::boundedSize(m_size);
    m_loader.post([shared, request, path, size] { decodeJob(shared, request, path, size); });
}

void PictureSource::decodeJob(const std::shared_ptr<Shared> &shared, unsigned long long request, const QString &path,
                              const QSize &size)
{
    if (!shared->current(request))
        return;
    // The lambda captures by reference, which holds because decodeFile returns before this frame
    // ends.
    PictureFrames decoded = PictureDecoder::decodeFile(path, size, [&] { return shared->current(request); });
    std::lock_guard<std::mutex> lock(shared->mutex);
    // A newer request may have come, or the source gone, while decoding ran unlocked, so both are
    // checked again under the lock.
    if (shared->closed || shared->wanted != request)
        return;
    // Each path is logged once: failing or capped again (as at every resize) stays quiet, and a
    // clean decode clears reportedFile so a later failure of the same file is logged.
    const bool reported = shared->reportedFile == path;
    if (!decoded.error.isEmpty()) {
        if (!reported)
            warnPictureUnreadable(path, decoded.error);
        shared->reportedFile = path;
    } else if (decoded.framesDropped > 0) {
        if (!reported)
            qWarning("engine: picture frames capped: %s (kept %d of %d frames, %lld MB at most)",
                     qUtf8Printable(path), int(decoded.frames.size()),
                     int(decoded.frames.size()) + decoded.framesDropped,
                     PictureDecoder::kMaxFrameBytes / (1024 * 1024));
        shared->reportedFile = path;
    } else {
        shared->reportedFile.clear();
    }
    shared->result = std::move(decoded);
    shared->ready = true;
}

bool PictureSource::takeDecoded(MediaClock::time_point now)
{
    PictureFrames decoded;
    {
        std::lock_guard<std::mutex> lock(m_shared->mutex);
        if (!m_shared->ready)
            return false;
        m_shared->ready = false;
        decoded = std::move(m_shared->result);
        m_shared->result = PictureFrames();
    }
    const bool wasNull = m_picture.isNull();
    // A rescaled animation goes on at the frame it showed.
    const bool sameAnimation = decoded.frames.size() == m_frames.size() && m_frames.size() > 1
                               && decoded.delaysMs == m_delaysMs;
    m_frames = std::move(decoded.frames);
    m_delaysMs = std::move(decoded.delaysMs);
    m_cycleMs = std::accumulate(m_delaysMs.begin(), m_delaysMs.end(), 0);
    if (m_frames.empty()) {
        m_index = 0;
        m_picture = QImage();
        // An empty result reports a change only when a picture was shown before.
        return !wasNull;
    }
    if (!sameAnimation) {
        m_index = 0;
        m_frameEnd = now + std::chrono::milliseconds(m_delaysMs.front());
    }
    m_picture = m_frames[m_index];
    return true;
}

bool PictureSource::advanceAnimation(MediaClock::time_point now)
{
    if (m_frames.size() < 2 || m_cycleMs <= 0 || now < m_frameEnd)
        return false;
    // After a long stall skip whole cycles instead of walking through them.
    const auto cycle = std::chrono::milliseconds(m_cycleMs);
    // E.g. with a 300 ms cycle and now 1000 ms past m_frameEnd, 3 whole cycles (900 ms) are added,
    // leaving the loop under one cycle to walk.
    if (now - m_frameEnd >= cycle)
        m_frameEnd += cycle * ((now - m_frameEnd) / cycle);
    const std::size_t before = m_index;
    while (now >= m_frameEnd) {
        m_index = (m_index + 1) % m_frames.size();
        m_frameEnd += std::chrono::milliseconds(m_delaysMs[m_index]);
    }
    // Stepping can wrap round to the frame already shown, which is no change.
    if (m_index == before)
        return false;
    m_picture = m_frames[m_index];
    return true;
}

bool PictureSource::tick(MediaClock::time_point now)
{
    // Taking first lets a newly decoded animation restart its timing at frame 0 before any
    // stepping.
    const bool taken = takeDecoded(now);
    const bool advanced = advanceAnimation(now);
    return taken || advanced;
}

QImage PictureSource::picture() const
{
    return m_picture;
}

} // namespace castcore

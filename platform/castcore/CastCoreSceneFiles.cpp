/*
 * Adds picture and overlay items from files, and reads or replaces the file list of an item. Each
 * call first goes through enter, which logs and gates it, and may then be cut short by a scripted
 * result. Only after that does it check its arguments and take m_state.mutex for the table. A list
 * handed out is lent through SceneState and stays valid until the caller passes the same pointer
 * to FreeBuffer.
 */
#include "CastCoreScene.h"

#include "CastCoreSceneCalls.h"
#include "EngineCalls.h"
#include "sources/PictureDecoder.h"
#include "sources/SourceKinds.h"

#include <QFileInfo>

// Items made from files (pictures, overlays) and the files of an item.

namespace castcore {

int CastCoreScene::CreateItem(const char *path, int x, int y, int widthPercent, int heightPercent)
{
    enter("CreateItem", {arg(path), arg(x), arg(y), arg(widthPercent), arg(heightPercent)});
    if (auto f = scriptedFailure("CreateItem"))
        return *f;
    if (!path)
        return -1;
    int w = 0;
    int h = 0;
    // A path whose picture size cannot be read gives -2; a null path gives -1.
    if (!imageFileSize(path, &w, &h))
        return -2;
    SceneItem it;
    it.kind = KindPicture;
    it.sources = {path};
    it.sourceWidth = w;
    it.sourceHeight = h;
    it.x = x;
    it.y = y;
    // Percentages of the picture's own size, multiplied in 64 bits so the product cannot overflow
    // int before the division; a 1920-wide picture at 50 gives 960.
    it.width = int(qint64(w) * widthPercent / 100);
    it.height = int(qint64(h) * heightPercent / 100);
    // The lock covers only the insertion; the file was read before it without the lock.
    std::lock_guard<std::mutex> lock(m_state.mutex);
    return m_state.addItem(std::move(it));
}

const char *const *CastCoreScene::GetItemSourceFiles(int id, int *count)
{
    enter("GetItemSourceFiles", {arg(id)});
    // Zeroed first, so every early return leaves a count of 0.
    put(count, 0);
    if (scriptedRefusal("GetItemSourceFiles"))
        return nullptr;
    std::lock_guard<std::mutex> lock(m_state.mutex);
    const SceneItem *it = m_state.item(id);
    if (!it || it->sources.empty())
        return nullptr;
    // The strings and the pointer array share one owner, so the pointers stay valid exactly as
    // long as the lent object does.
    struct List
    {
        std::vector<std::string> files;
        std::vector<const char *> pointers;
    };
    auto list = std::make_shared<List>();
    list->files = it->sources;
    // The pointers are taken only once files is complete, so no reallocation moves the strings
    // they point into.
    for (const std::string &f : list->files)
        list->pointers.push_back(f.c_str());
    const char *const *data = list->pointers.data();
    m_state.lend(data, list);
    put(count, int(list->files.size()));
    return data;
}

bool CastCoreScene::SetItemSourceFiles(int id, const char *const *files, int count)
{
    // Built while copying, so the log holds every file given up to the first null.
    std::vector<std::string> args{arg(id), arg(count)};
    std::vector<std::string> list;
    bool valid = count > 0 && files;
    for (int i = 0; valid && i < count; ++i) {
        if (!files[i]) {
            valid = false;
            break;
        }
        list.push_back(files[i]);
        args.push_back(files[i]);
    }
    // Logged before the validity check, so a refused call is still recorded.
    enter("SetItemSourceFiles", std::move(args));
    if (scriptedRefusal("SetItemSourceFiles") || !valid)
        return false;
    int kind = -1;
    // An unknown id fails here; the kind is copied out so that the lock can be dropped.
    if (!m_state.withItem(id, [&](SceneItem &it) { kind = it.kind; }))
        return false;
    // Checked without the table's lock: a kind may read its file.
    const SourceKind *source = findSourceKind(kind);
    QSize measured;
    // A kind may refuse the list, and it may measure it. When nothing is measured, measured stays
    // invalid and the item keeps its old source size.
    if (source && source->takesFiles && !source->takesFiles(list, &measured))
        return false;
    // Looked up again because the lock was released; if the item was removed meanwhile, this
    // returns false and nothing is stored.
    return m_state.withItem(id, [&](SceneItem &it) {
        it.sources = list;
        m_state.touch(it);
        if (measured.isValid()) {
            it.sourceWidth = measured.width();
            it.sourceHeight = measured.height();
        }
    });
}

int CastCoreScene::AddOverlayFile(const char16_t *path)
{
    enter("AddOverlayFile", {arg(path)});
    if (auto f = scriptedFailure("AddOverlayFile"))
        return *f;
    if (!path)
        return -1;
    const QString file = QString::fromUtf16(path);
    // Only an existing regular file is accepted; a folder or a missing path gives -2.
    if (!QFileInfo(file).isFile())
        return -2;
    SceneItem it;
    it.kind = KindOverlayFile;
    it.sources = {file.toStdString()};
    it.sourceWidth = kOverlayWidth;
    it.sourceHeight = kOverlayHeight;
    it.width = kOverlayWidth;
    it.height = kOverlayHeight;
    std::lock_guard<std::mutex> lock(m_state.mutex);
    return m_state.addItem(std::move(it));
}

} // namespace castcore

/*
 * Implements SceneState's item table, named store, scene file and lent-buffer map. Live items sit
 * in `items` keyed by id. Store entries point at a live item through liveId, so snapshot() and
 * save() take the live copy while it exists and the saved copy otherwise. load() only fills
 * `entries`, each closed (liveId 0), and save() writes them back in list order.
 */
#include "scene/SceneState.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSaveFile>

#include <algorithm>
#include <cmath>

namespace castcore {

namespace {
const char kFormatTag[] = "castcore-scene";
}

SceneItem *SceneState::item(int id)
{
    auto it = items.find(id);
    return it == items.end() ? nullptr : &it->second;
}

// Whatever id the caller put in the item is overwritten, and touch() gives it a fresh revision so
// the compositor reads its source.
int SceneState::addItem(SceneItem item)
{
    item.id = m_nextId++;
    touch(item);
    const int id = item.id;
    items[id] = std::move(item);
    return id;
}

// With m_nextId at 5, id 3 fails while id 9 succeeds and moves the counter to 10, so ids 5 to 8
// are never handed out.
bool SceneState::addItemAt(SceneItem item, int id)
{
    if (id < m_nextId)
        return false;
    m_nextId = id + 1;
    item.id = id;
    touch(item);
    items[id] = std::move(item);
    return true;
}

bool SceneState::nameFits(const std::string &name)
{
    // The name must be strictly shorter than the record's name array, which leaves room for its
    // terminator: an array of N bytes takes at most N - 1.
    return name.size() < sizeof(SceneItemRecord::name);
}

bool SceneState::pluginKnown(const std::u16string &name, const std::vector<std::u16string> &worldPlugins) const
{
    return listedPlugins.count(name) > 0
        || std::find(worldPlugins.begin(), worldPlugins.end(), name) != worldPlugins.end();
}

void SceneState::eraseItem(int id)
{
    items.erase(id);
}

void SceneState::applyRelativeRect(SceneItem &it) const
{
    // Relative values are fractions of the canvas, so without a canvas size nothing is placed. For
    // example, relX 0.25 on a 1920-wide canvas gives x 480. A relWidth or relHeight of 0 or less
    // keeps the absolute size.
    if (!it.hasRelativeRect || canvasWidth <= 0 || canvasHeight <= 0)
        return;
    it.x = int(std::lround(double(it.relX) * canvasWidth));
    it.y = int(std::lround(double(it.relY) * canvasHeight));
    if (it.relWidth > 0)
        it.width = int(std::lround(double(it.relWidth) * canvasWidth));
    if (it.relHeight > 0)
        it.height = int(std::lround(double(it.relHeight) * canvasHeight));
}

void SceneState::applyRelativeRects()
{
    for (auto &kv : items)
        applyRelativeRect(kv.second);
}

StoreEntry *SceneState::entry(const std::string &name)
{
    for (StoreEntry &e : entries)
        if (e.name == name)
            return &e;
    return nullptr;
}

bool SceneState::nameHeld(const std::string &name, int exceptId) const
{
    // An entry whose liveId is exceptId does not count, so an item does not block its own name. A
    // closed entry (liveId 0) always counts.
    for (const StoreEntry &e : entries)
        if (e.name == name && (e.liveId == 0 || e.liveId != exceptId))
            return true;
    for (const auto &kv : items)
        if (kv.first != exceptId && kv.second.name == name)
            return true;
    return false;
}

SceneItem SceneState::snapshot(const StoreEntry &e) const
{
    // When the entry's live id no longer has an item, the saved copy is used.
    if (e.liveId > 0) {
        auto it = items.find(e.liveId);
        if (it != items.end())
            return it->second;
    }
    return e.saved;
}

bool SceneState::load(const std::string &p)
{
    path = p;
    const QString file = QString::fromStdString(p);
    QFile f(file);
    // The path is kept anyway, so a later save() creates the file.
    if (!f.exists())
        return true;
    QJsonParseError error{};
    QJsonDocument doc;
    if (f.open(QIODevice::ReadOnly))
        doc = QJsonDocument::fromJson(f.readAll(), &error);
    f.close();
    const QJsonObject root = doc.object();
    // A file that exists but cannot be opened leaves `doc` null, so it takes this branch too.
    if (error.error != QJsonParseError::NoError || !doc.isObject()
        || root.value(QStringLiteral("format")).toString() != QLatin1String(kFormatTag)
        || !root.value(QStringLiteral("items")).isArray()) {
        // Keep what cannot be read; the next save would overwrite it.
        const QString aside = file + QStringLiteral(".bad");
        // QFile::copy does not overwrite an existing target, so the old copy is removed first.
        QFile::remove(aside);
        QFile::copy(file, aside);
        return false;
    }
    for (const QJsonValue &v : root.value(QStringLiteral("items")).toArray()) {
        SceneItem it = SceneItem::fromJson(v.toObject());
        // Items without a name, with a name too long for a record, with a negative kind, or with a
        // name already taken are dropped. The first item under a name wins.
        if (it.name.empty() || !nameFits(it.name) || it.kind < 0 || entry(it.name))
            continue;
        StoreEntry e;
        e.name = it.name;
        e.saved = std::move(it);
        entries.push_back(std::move(e));
    }
    return true;
}

bool SceneState::save()
{
    if (path.empty())
        return false;
    QJsonArray list;
    for (const StoreEntry &e : entries) {
        SceneItem it = snapshot(e);
        // The entry's name is the one written, whatever name the live item carries.
        it.name = e.name;
        list.append(it.toJson());
    }
    QJsonObject root;
    root[QStringLiteral("format")] = QLatin1String(kFormatTag);
    root[QStringLiteral("version")] = 1;
    root[QStringLiteral("items")] = list;
    const QString file = QString::fromStdString(path);
    // QSaveFile writes to a temporary file and replaces the target only on commit(), so a failed
    // write keeps the old scene.
    QDir().mkpath(QFileInfo(file).absolutePath());
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    out.write(QJsonDocument(root).toJson(QJsonDocument::Indented));
    return out.commit();
}

void SceneState::lend(const void *buffer, std::shared_ptr<void> owner)
{
    // A null buffer is ignored. Lending the same pointer again replaces its owner and drops the
    // earlier one.
    if (buffer)
        m_lent[buffer] = std::move(owner);
}

bool SceneState::release(const void *buffer)
{
    // False for a pointer never lent or already released.
    return m_lent.erase(buffer) > 0;
}

} // namespace castcore

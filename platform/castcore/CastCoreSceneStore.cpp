/*
 * Keeps named items as a list of store entries inside SceneState; each entry ties a name to a
 * saved copy of an item and, while it is open, to its live id. Naming, removing and opening change
 * that list under m_state.mutex, and naming and removing write it out through save. Open rebuilds
 * a live item from an entry's saved copy, releasing the lock while the item's source kind checks
 * that it can still be restored. Count and Fill only read the entries.
 */
#include "CastCoreScene.h"

#include "CastCoreSceneCalls.h"
#include "EngineCalls.h"
#include "sources/SourceKinds.h"

#include <algorithm>

// The named items, kept in the scene file from one run to the next.

namespace castcore {

CastCoreSceneStore::CastCoreSceneStore(SceneState &state)
    : m_state(state)
{
}

bool CastCoreSceneStore::OpenFile(const char *name, const char *path)
{
    enter("OpenFile", {arg(name), arg(path)});
    // An empty or null path fails without touching the state.
    if (!path || !*path)
        return false;
    std::lock_guard<std::mutex> lock(m_state.mutex);
    return m_state.load(path);
}

bool CastCoreSceneStore::IsNameFree(const char *name)
{
    enter("IsNameFree", {arg(name)});
    if (!name || !*name)
        return false;
    std::lock_guard<std::mutex> lock(m_state.mutex);
    // Id 0 is never an item, so no holder is excluded from the check.
    return !m_state.nameHeld(name, 0);
}

bool CastCoreSceneStore::SetItemName(int id, const char *name)
{
    enter("SetItemName", {arg(id), arg(name)});
    if (scriptedRefusal("SetItemName") || !name || !*name)
        return false;
    const std::string n(name);
    // Checked before the lock, since it needs only the text.
    if (!SceneState::nameFits(n))
        return false;
    std::lock_guard<std::mutex> lock(m_state.mutex);
    SceneItem *it = m_state.item(id);
    // The item itself is excluded from the check, so renaming an item to its current name
    // succeeds.
    if (!it || m_state.nameHeld(n, id))
        return false;
    // An item that already has a name renames its entry in place. An unnamed item, or a name with
    // no entry, gets a new entry tied to its live id.
    if (StoreEntry *e = it->name.empty() ? nullptr : m_state.entry(it->name)) {
        e->name = n;
    } else {
        StoreEntry fresh;
        fresh.name = n;
        fresh.liveId = id;
        m_state.entries.push_back(std::move(fresh));
    }
    it->name = n;
    m_state.save();
    return true;
}

bool CastCoreSceneStore::Remove(const char *name)
{
    enter("Remove", {arg(name)});
    if (!name || !*name)
        return false;
    const std::string n(name);
    std::lock_guard<std::mutex> lock(m_state.mutex);
    bool removed = false;
    // Only the first entry with the name is removed, together with its live item when it is open.
    for (auto e = m_state.entries.begin(); e != m_state.entries.end(); ++e) {
        if (e->name != n)
            continue;
        if (e->liveId > 0)
            m_state.eraseItem(e->liveId);
        m_state.entries.erase(e);
        removed = true;
        break;
    }
    // Any live item still carrying the name is dropped too, so the call succeeds even when only
    // live items matched.
    for (auto it = m_state.items.begin(); it != m_state.items.end();) {
        if (it->second.name == n) {
            it = m_state.items.erase(it);
            removed = true;
        } else {
            ++it;
        }
    }
    if (removed)
        m_state.save();
    return removed;
}

int CastCoreSceneStore::Count()
{
    enter("Count");
    std::lock_guard<std::mutex> lock(m_state.mutex);
    return int(m_state.entries.size());
}

int CastCoreSceneStore::Fill(SceneItemRecord *records, int count)
{
    enter("Fill", {ptrArg(records), arg(count)});
    if (!records || count <= 0)
        return 0;
    std::lock_guard<std::mutex> lock(m_state.mutex);
    // Writes at most count records, in entry order, and returns how many it wrote.
    const int n = std::min<int>(count, int(m_state.entries.size()));
    for (int i = 0; i < n; ++i) {
        const StoreEntry &e = m_state.entries[size_t(i)];
        const SceneItem it = m_state.snapshot(e);
        SceneItemRecord r;
        r.kind = it.kind;
        r.id = e.liveId;
        r.x = it.x;
        r.y = it.y;
        r.width = it.width;
        r.height = it.height;
        r.z = it.z;
        r.alpha = it.alpha;
        r.sourceWidth = it.sourceWidth;
        r.sourceHeight = it.sourceHeight;
        r.flag = it.flag;
        // qstrncpy cuts the name at 255 bytes and always terminates it.
        qstrncpy(r.name, e.name.c_str(), sizeof(r.name));
        if (!it.sources.empty())
            qstrncpy(r.source, it.sources.front().c_str(), sizeof(r.source));
        records[i] = r;
    }
    return n;
}

int CastCoreSceneStore::Open(const char *name)
{
    enter("Open", {arg(name)});
    if (!name || !*name)
        return -1;
    const std::string n(name);
    // A failure the control sets for this name comes before the scripted one.
    if (auto code = control().openFailure(n))
        return *code;
    if (auto f = scriptedFailure("Open"))
        return *f;
    const World world = control().world();
    std::unique_lock<std::mutex> lock(m_state.mutex);
    StoreEntry *e = m_state.entry(n);
    if (!e)
        return -1;
    // An entry that is already open returns its live id instead of making a second item.
    if (e->liveId > 0 && m_state.item(e->liveId))
        return e->liveId;
    SceneItem it = e->saved;
    // Unlocked before restore, because pluginKnown locks m_state.mutex itself and would block if
    // the lock were still held here.
    lock.unlock();

    // What the item's source needs must still be there.
    RestoreContext context;
    context.world = world;
    context.pluginKnown = [&](const std::u16string &plugin) {
        std::lock_guard<std::mutex> relock(m_state.mutex);
        return m_state.pluginKnown(plugin, world.plugins);
    };
    const SourceKind *kind = findSourceKind(it.kind);
    // An unknown kind gives kNotRestorable; any nonzero result from restore is returned as the
    // failure.
    if (const int refused = kind ? kind->restore(it, context) : kNotRestorable)
        return refused;

    // The entry is found again because the pointer may be stale. While unlocked, the entry may
    // have been removed, or opened by another call whose id is then returned.
    lock.lock();
    e = m_state.entry(n);
    if (!e)
        return -1;
    if (e->liveId > 0 && m_state.item(e->liveId))
        return e->liveId;
    it.name = n;
    // Cleared so that a reopened item starts without a video filter or custom capture taken from
    // the saved copy.
    it.filter = nullptr;
    it.capture = nullptr;
    m_state.applyRelativeRect(it);
    const int id = m_state.addItem(std::move(it));
    e->liveId = id;
    return id;
}

bool CastCoreSceneStore::GetItemName(int id, char *buffer, int size)
{
    enter("GetItemName", {arg(id), arg(size)});
    if (scriptedRefusal("GetItemName") || !buffer || size <= 0)
        return false;
    return m_state.withItem(id, [&](SceneItem &it) {
        // A cut name would address another item later: refuse instead.
        if (it.name.empty() || int(it.name.size()) >= size)
            return false;
        // The size must leave room for the terminator; a 5-byte name needs a size of at least 6.
        qstrncpy(buffer, it.name.c_str(), uint(size));
        return true;
    });
}

int CastCoreSceneStore::Kind(int id)
{
    enter("Kind", {arg(id)});
    std::lock_guard<std::mutex> lock(m_state.mutex);
    const SceneItem *it = m_state.item(id);
    return it ? it->kind : -1;
}

} // namespace castcore

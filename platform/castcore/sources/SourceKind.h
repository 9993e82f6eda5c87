#pragma once

// Four things the engine asks of a kind of item, answered by its descriptor
// instead of by a test of the kind: how to make its source (the compositor),
// whether a saved item can be opened again (the scene store's Open), which
// files it takes (SetItemSourceFiles), and whether its pictures pass through
// the item's video filter. Each source file defines the descriptors of its
// kinds; SourceKinds.h lists them all.
//
// Not here, and known by kind where they are: how an item of a kind is made
// (each has its own call of the scene interface: CreateItem, OpenCamera,
// CreateTextItem, ...), the calls that take one kind only (a camera's
// device, a text's style and a plug-in's settings window check the item's
// kind), and what the scene file keeps of a kind (SceneItem's camera and
// text fields).

#include "control/CastCoreWorld.h"
#include "scene/SceneItem.h"

#include <QSize>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace mvplatform {
class CallbackThread;
}

namespace castcore {

class MediaSource;

// What an item saved in the scene file may need of this run when it is
// opened again.
struct RestoreContext
{
    World world;
    // Whether a plug-in of that name is installed or was listed in this run.
    std::function<bool(const std::u16string &name)> pluginKnown;
};

struct SourceKind
{
    int kind = -1; // SceneItemKind
    // A new source for an item of this kind; the compositor hands it the
    // item next. `loader` runs slow work (decoding) and outlives the source.
    std::unique_ptr<MediaSource> (*make)(mvplatform::CallbackThread &loader) = nullptr;
    // Whether the saved `item` can be opened again: 0 when it can (with what
    // its source measures filled in, such as a picture's size), else the
    // code ISceneStore::Open answers.
    int (*restore)(SceneItem &item, const RestoreContext &context) = nullptr;
    // Whether the item can show `files` (SetItemSourceFiles); a kind that
    // measures its file sets `size`. Null: any files are taken as given.
    bool (*takesFiles)(const std::vector<std::string> &files, QSize *size) = nullptr;
    // Whether each new picture passes through the item's video filter
    // (MediaSource::filterablePixels()).
    bool filtered = false;
};

// Open's answer for an item that cannot be restored in another run: a
// custom capture belongs to the run that added it; an unknown kind to none.
constexpr int kNotRestorable = -6;

} // namespace castcore

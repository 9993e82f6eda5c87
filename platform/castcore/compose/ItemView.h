#pragma once

// What the compositor needs of one item for one frame: plain values copied
// from the item table under its lock, so that drawing never holds it.

#include "scene/SceneItem.h"

#include <array>
#include <cstdint>

namespace castcore {

struct ItemView
{
    int id = 0;
    int kind = 0;
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    int z = 0;
    int alpha = 255;
    bool flag = false;
    float aspect = 0.0f;
    int aspectMode = 0;
    std::array<float, 3> rotation = {0.0f, 0.0f, 0.0f};
    uint32_t colorEffect = 0;
    uint64_t revision = 0;
    IVideoFilter *filter = nullptr;
    ICustomCapture *capture = nullptr;

    static ItemView of(const SceneItem &item);
    // A scene whose views all compare equal to those last drawn is not drawn again.
    bool operator==(const ItemView &o) const;
    bool operator!=(const ItemView &o) const { return !(*this == o); }
};

// Every field of ItemView with the SceneItem field it is taken from:
// visit(&SceneItem::field, &ItemView::field). The one list both the copy
// and the comparison walk, so a field drawn is a field compared: a new one
// is added here and nowhere else in the compositor.
template <class Visit>
void forEachViewField(Visit visit)
{
    visit(&SceneItem::id, &ItemView::id);
    visit(&SceneItem::kind, &ItemView::kind);
    visit(&SceneItem::x, &ItemView::x);
    visit(&SceneItem::y, &ItemView::y);
    visit(&SceneItem::width, &ItemView::width);
    visit(&SceneItem::height, &ItemView::height);
    visit(&SceneItem::z, &ItemView::z);
    visit(&SceneItem::alpha, &ItemView::alpha);
    visit(&SceneItem::flag, &ItemView::flag);
    visit(&SceneItem::aspect, &ItemView::aspect);
    visit(&SceneItem::aspectMode, &ItemView::aspectMode);
    visit(&SceneItem::rotation, &ItemView::rotation);
    visit(&SceneItem::colorEffect, &ItemView::colorEffect);
    visit(&SceneItem::revision, &ItemView::revision); // what the source shows
    visit(&SceneItem::filter, &ItemView::filter);
    visit(&SceneItem::capture, &ItemView::capture);
}

inline ItemView ItemView::of(const SceneItem &item)
{
    ItemView v;
    forEachViewField([&](auto theirs, auto mine) { v.*mine = item.*theirs; });
    return v;
}

inline bool ItemView::operator==(const ItemView &o) const
{
    bool same = true;
    forEachViewField([&](auto, auto mine) { same = same && this->*mine == o.*mine; });
    return same;
}

} // namespace castcore

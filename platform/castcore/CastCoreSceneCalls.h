#pragma once

// What the parts of CastCoreScene and CastCoreSceneStore share: writing
// out-parameters, lending buffers until FreeBuffer, and the cameras on offer
// (CameraCatalog.h).

#include "control/CastCoreWorld.h"
#include "scene/SceneState.h"
#include "sources/CameraCatalog.h"

#include <memory>
#include <string>
#include <vector>

namespace castcore {

template <class T>
void put(T *out, T value)
{
    if (out)
        *out = value;
}

inline void putRect(int *x, int *y, int *width, int *height, int rx, int ry, int rw, int rh)
{
    put(x, rx);
    put(y, ry);
    put(width, rw);
    put(height, rh);
}

// Lends a vector's storage to the caller until FreeBuffer.
template <class T>
T *lendVector(SceneState &state, std::vector<T> v)
{
    if (v.empty())
        return nullptr;
    auto owner = std::make_shared<std::vector<T>>(std::move(v));
    T *data = owner->data();
    state.lend(data, owner);
    return data;
}

} // namespace castcore

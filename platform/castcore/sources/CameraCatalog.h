#pragma once

// The cameras the engine offers: the real V4L2 devices (/dev/video*) with
// their real formats when any exist, else the world's cameras. A world file
// that names cameras always lists them too (after the real ones).

#include "sources/CameraEntry.h"
#include "control/CastCoreWorld.h"

#include <vector>

namespace castcore {

// `worldFromFile`: whether the world's cameras came from a world file (then
// they are listed beside real ones) or from the built-in world (then only
// when no real camera exists).
std::vector<CameraEntry> listCameraEntries(const World &world, bool worldFromFile);

// The cameras on offer: real ones when there are any, and the world's.
std::vector<CameraDevice> availableCameras(const World &world);
const CameraDevice *findCamera(const std::vector<CameraDevice> &cameras, const std::u16string &name);

} // namespace castcore

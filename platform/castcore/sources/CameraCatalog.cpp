/*
 * Builds the engine's camera list from the V4L2 devices under /dev and the world's cameras, and
 * finds a camera by name.
 */
#include "sources/CameraCatalog.h"

#include "sources/CameraEntries.h"
#include "sources/V4l2Camera.h"

namespace castcore {

std::vector<CameraEntry> combineCameraEntries(std::vector<CameraEntry> real, const World &world,
                                              bool worldFromFile)
{
    // With two real devices and the built-in world, only those two are listed. World entries get
    // an empty devicePath.
    if (!real.empty() && !worldFromFile)
        return real;
    for (const CameraDevice &cam : world.cameras)
        real.push_back(CameraEntry{cam, std::string()});
    return real;
}

std::vector<CameraEntry> listCameraEntries(const World &world, bool worldFromFile)
{
    return combineCameraEntries(listV4l2Cameras("/dev"), world, worldFromFile);
}

std::vector<CameraDevice> availableCameras(const World &world)
{
    std::vector<CameraDevice> cameras;
    // Each call scans /dev anew.
    for (CameraEntry &e : listCameraEntries(world, world.camerasFromFile))
        cameras.push_back(std::move(e.device));
    return cameras;
}

const CameraDevice *findCamera(const std::vector<CameraDevice> &cameras, const std::u16string &name)
{
    // The first exact name match wins. The pointer stays valid only as long as `cameras` does.
    for (const CameraDevice &cam : cameras)
        if (cam.name == name)
            return &cam;
    return nullptr;
}

} // namespace castcore

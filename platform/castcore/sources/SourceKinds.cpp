/*
 * Holds the one list of kind descriptors and looks a kind number up in it by a linear scan.
 */
#include "sources/SourceKinds.h"

#include "sources/CameraSource.h"
#include "sources/CustomCaptureSource.h"
#include "sources/PictureSource.h"
#include "sources/PluginSource.h"
#include "sources/ScreenSource.h"
#include "sources/TextSource.h"

namespace castcore {

const std::vector<const SourceKind *> &sourceKinds()
{
    // Built once, on the first call, from each kind's own constant descriptor.
    static const std::vector<const SourceKind *> kinds = {
        &kCustomCaptureKind, &kCameraKind, &kScreenCaptureKind, &kTextKind,
        &kPictureKind,       &kPluginKind, &kOverlayFileKind,
    };
    return kinds;
}

const SourceKind *findSourceKind(int kind)
{
    // The first match wins; a kind with no descriptor gives null.
    for (const SourceKind *k : sourceKinds())
        if (k->kind == kind)
            return k;
    return nullptr;
}

} // namespace castcore

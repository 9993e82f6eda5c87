#pragma once

// Plug-in items: the plug-in draws nothing of its own on the canvas here, so
// the item shows an EmptySource. Opened again only while the plug-in is
// known to this run.

#include "sources/SourceKind.h"

namespace castcore {

extern const SourceKind kPluginKind;

} // namespace castcore

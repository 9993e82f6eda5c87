#pragma once

// The one list of item kinds the engine shows. The compositor and the store
// look a kind up here instead of knowing it; a new kind adds its source file
// with its descriptor and one line to this list.

#include "sources/SourceKind.h"

#include <vector>

namespace castcore {

// Every kind, one descriptor each.
const std::vector<const SourceKind *> &sourceKinds();
// The descriptor of `kind`; null for a kind the engine does not know.
const SourceKind *findSourceKind(int kind);

} // namespace castcore

#pragma once

// The one list of the descriptors of the kinds of item (SourceKind.h): the
// compositor, the scene store's Open and SetItemSourceFiles look a kind up
// here for what a descriptor answers. A new kind adds its descriptor with its
// source file and one line to this list, and beyond it what SourceKind.h
// lists as not covered (its creating call, its own calls, its fields in the
// scene file). An item of a kind that has no descriptor draws nothing and is
// not opened again from the scene file.

#include "sources/SourceKind.h"

#include <vector>

namespace castcore {

// Every kind, one descriptor each.
const std::vector<const SourceKind *> &sourceKinds();
// The descriptor of `kind`; null for a kind the engine does not know.
const SourceKind *findSourceKind(int kind);

} // namespace castcore

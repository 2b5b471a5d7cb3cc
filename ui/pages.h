#pragma once
#include <string>
#include <vector>

#include "ui/app.h"

namespace talv {

// Label of a SYS item id 0..31; empty for ids without an item.
const char* SysItemLabel(int id);

// Each control of the list as a plain cell; the pages draw over or instead
// of it as they grow their own pictures.

// Name of an LFO destination of a voice: "PITCH", "AMP", a parameter's long
// name, or "---" for none and anything out of range.
std::string LfoDestinationName(const AudioEngine& engine, int voice, int target);

}  // namespace talv

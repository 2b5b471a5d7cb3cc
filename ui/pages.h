#pragma once
#include <string>
#include <vector>

#include "ui/app.h"
#include "ui/text_fit.h"

namespace talv {

// Label of a SYS item id 0..31; empty for ids without an item.
const char* SysItemLabel(int id);

// Each control of the list as a plain cell; the pages draw over or instead
// of it as they grow their own pictures.

// Name of an LFO destination of a voice: "PITCH", "AMP", a parameter's long
// name, or "---" for none and anything out of range.
std::string LfoDestinationName(const AudioEngine& engine, int voice, int target);

// Where the VOICE page writes the value of a Param control: under its knob,
// across its cell (the small knobs of the common parameters when `common`).
TextSpan VoiceValueSpan(const Control& ctl, bool common);

// The columns of a parameter row of the step-lock overlay: long name, BASE
// value and LOCK value.
extern const TextSpan kLockNameColumn;
extern const TextSpan kLockBaseColumn;
extern const TextSpan kLockValueColumn;

}  // namespace talv

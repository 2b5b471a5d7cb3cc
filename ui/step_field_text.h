#pragma once
#include <string>

#include "core/project.h"

namespace talv {

// A step field's value as the SEQ page's cells show it, or spelled out as the
// step-lock overlay's rows do.
enum class StepFieldForm { kCell, kRow };

// The value of step field `field` (a StepFieldId). On a drum kit the note is
// the lane mask: its lane letters in a cell, "MASK" and its number in a row.
std::string StepFieldText(const Step& step, int field, bool drum, StepFieldForm form);

}  // namespace talv

/*
 * Turns one field of a sequencer step into the text to show, with the form choosing between a
 * row's longer wording and a bare value. Fields are loaded one at a time, and an unlisted field
 * number is shown as the micro value.
 */
#include "ui/step_field_text.h"

#include <cstdio>

#include "core/param_descriptor.h"
#include "core/relaxed.h"
#include "ui/app.h"

namespace talv {
namespace {

constexpr const char* kLaneLetters[4] = {"K", "S", "H", "F"};

// "-" for none.
std::string LaneLetters(int note) {
  // Each of the four low bits is a lane: a note of 5 has bits 0 and 2 set and gives "KH".
  std::string out;
  for (int lane = 0; lane < 4; ++lane)
    if (note & (1 << lane)) out += kLaneLetters[lane];
  return out.empty() ? "-" : out;
}

}  // namespace

std::string StepFieldText(const Step& step, int field, bool drum, StepFieldForm form) {
  const bool row = form == StepFieldForm::kRow;
  char text[32];
  switch (field) {
    case kStepFieldNote:
      if (!drum) return NoteName(Load(step.note));
      if (!row) return LaneLetters(Load(step.note));
      std::snprintf(text, sizeof text, "MASK %d", Load(step.note) & 15);
      break;
    case kStepFieldVelocity:
      std::snprintf(text, sizeof text, "%d", static_cast<int>(Load(step.velocity)));
      break;
    case kStepFieldLength:
      // The length is stored in quarters of a step: 6 reads 1.5.
      std::snprintf(text, sizeof text, row ? "%.2g STEPS" : "%.2g", Load(step.length) / 4.0);
      break;
    case kStepFieldProbability:
      std::snprintf(text, sizeof text, "%d%%", static_cast<int>(Load(step.probability)));
      break;
    case kStepFieldRatchet:
      std::snprintf(text, sizeof text, "%dx", static_cast<int>(Load(step.ratchet)));
      break;
    default:
      std::snprintf(text, sizeof text, row ? "%+d/24" : "%+d", static_cast<int>(Load(step.micro)));
      break;
  }
  return text;
}

}  // namespace talv

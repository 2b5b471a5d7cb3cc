#pragma once
#include <cstdint>
#include <string>

namespace talv {

enum class ParamKind : uint8_t {
  Percent = 0,
  Bipolar = 1,
  Choice = 2,
  Semitones = 3,
  Cents = 4,
  Time = 5,
  SignedSteps = 6,
};

struct ParamDescriptor {
  const char* name;
  const char* short_name;
  ParamKind kind;
  float default_value;
  int choice_count;
  const char* const* choices;
};

// Indexes of the common voice parameters after the engine's own.
enum CommonParam : int {
  kAmpEnvelope = 0,
  kAttack = 1,
  kDecay = 2,
  kSustain = 3,
  kRelease = 4,
  kGlide = 5,
  kDrive = 6,
  kCommonParamCount = 7,
};

constexpr int kMaxVoiceParams = 25;

struct LfoSettings;

const ParamDescriptor* CommonParamTable();

// Index of a choice value stored as index/(n-1); clamped to the labels.
int ChoiceIndex(float x, int count);

std::string FormatParamValue(const ParamDescriptor& d, float x);
float KnobToSeconds(float x);
std::string NoteName(int note);

constexpr int kLfoDivisionCount = 13;
float LfoRateHz(const LfoSettings& lfo, float bpm);
std::string LfoRateText(const LfoSettings& lfo);
float LfoShapeValue(int shape, float phase, float previous, float current);

int DrumNoteToLanes(int note);

}  // namespace talv

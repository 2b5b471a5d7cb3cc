#include <iterator>

#include "core/table_engine.h"

namespace talv {
namespace {

enum Param : int {
  kModel, kHarmonics, kTimbre, kMorph, kTune, kFine, kLpgDecay, kLpgColour,
  kTimbreEnv, kMorphEnv, kPitchEnv, kOutAux, kTrigger, kParamCount
};

const char* const kModelLabels[] = {
    "CLASSIC VCF", "PHASE DIST", "6-OP FM I",   "6-OP FM II",   "6-OP FM III",   "WAVE TERRAIN",
    "STRING MACH", "CHIPTUNE",   "VIRTUAL ANLG", "WAVESHAPER",  "2-OP FM",       "FORMANT GRAIN",
    "ADDITIVE",    "WAVETABLE",  "CHORDS",       "SPEECH",      "SWARM",         "FILT NOISE",
    "PARTICLES",   "INHARM STRING", "MODAL",     "ANALOG KICK", "ANALOG SNARE",  "ANALOG HAT"};
const char* const kTriggerLabels[] = {"LPG", "DRONE"};

constexpr ParamDescriptor kParams[] = {
    {"MODEL", "MODEL", ParamKind::Choice, 8.0f / 23.0f, 24, kModelLabels},
    {"HARMONICS", "HARM", ParamKind::Percent, 0.5f, 0, nullptr},
    {"TIMBRE", "TIMBR", ParamKind::Percent, 0.5f, 0, nullptr},
    {"MORPH", "MORPH", ParamKind::Percent, 0.5f, 0, nullptr},
    {"TUNE", "TUNE", ParamKind::Semitones, 0.5f, 0, nullptr},
    {"FINE", "FINE", ParamKind::Cents, 0.5f, 0, nullptr},
    {"LPG DECAY", "DECAY", ParamKind::Percent, 0.5f, 0, nullptr},
    {"LPG COLOUR", "COLOR", ParamKind::Percent, 0.5f, 0, nullptr},
    {"TIMBRE ENV", "T.ENV", ParamKind::Bipolar, 0.5f, 0, nullptr},
    {"MORPH ENV", "M.ENV", ParamKind::Bipolar, 0.5f, 0, nullptr},
    {"PITCH ENV", "F.ENV", ParamKind::Bipolar, 0.5f, 0, nullptr},
    {"OUT/AUX", "AUX", ParamKind::Percent, 0.0f, 0, nullptr},
    {"TRIGGER", "TRIG", ParamKind::Choice, 0.0f, 2, kTriggerLabels},
};
static_assert(std::size(kParams) == kParamCount);

class VornelEngine final : public SilentEngine {
 public:
  VornelEngine() : SilentEngine(kVornelInfo) {}
};

}  // namespace

const EngineInfo kVornelInfo = MakeEngineInfo(
    "VORNEL", "MACRO OSCILLATOR 2", "24 MODELS: VA, FM, GRAIN, CHORDS,\nSPEECH, MODAL AND ANALOG DRUMS",
    0x5EE8C8, "vornel", kParams, false);

Engine* CreateVornelEngine() { return new VornelEngine(); }

}  // namespace talv

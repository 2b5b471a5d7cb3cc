#include <iterator>

#include "core/table_engine.h"

namespace talv {
namespace {

enum Param : int {
  kShape, kTimbre, kColor, kTune, kFine, kVcoDrift, kSignature, kBitDepth, kSampleRate, kParamCount
};

const char* const kShapeLabels[] = {
    "CSAW",       "MORPH",     "SAW/SQR",     "FOLD",        "SQR PULSE",   "SUB SQR",
    "SUB SAW",    "SYNC SQR",  "SYNC SAW",    "TRI SAW x3",  "SQR x3",      "TRI x3",
    "SIN x3",     "RING",      "SAW SWARM",   "SAW COMB",    "TOY",         "ZERO LPF",
    "ZERO PKF",   "ZERO BPF",  "ZERO HPF",    "VOSIM",       "VOWEL",       "VOWEL FOF",
    "HARMONICS",  "FM",        "FEEDBACK FM", "CHAOTIC FM",  "PLUCKED",     "BOWED",
    "BLOWN",      "FLUTED",    "STRUCK BELL", "STRUCK DRUM", "KICK",        "CYMBAL",
    "SNARE",      "WAVETABLES", "WAVE MAP",   "WAVE LINE",   "WAVE PARA",   "FILT NOISE",
    "TWIN HOLMET", "CLOCKED NSE", "GRANULAR", "PARTICLES",   "DIGI MOD"};

constexpr ParamDescriptor kParams[] = {
    {"SHAPE", "SHAPE", ParamKind::Choice, 0.0f, 47, kShapeLabels},
    {"TIMBRE", "TIMBR", ParamKind::Percent, 0.5f, 0, nullptr},
    {"COLOR", "COLOR", ParamKind::Percent, 0.5f, 0, nullptr},
    {"TUNE", "TUNE", ParamKind::Semitones, 0.5f, 0, nullptr},
    {"FINE", "FINE", ParamKind::Cents, 0.5f, 0, nullptr},
    {"VCO DRIFT", "DRIFT", ParamKind::Percent, 0.0f, 0, nullptr},
    {"SIGNATURE", "SIGN", ParamKind::Percent, 0.0f, 0, nullptr},
    {"BIT DEPTH", "BITS", ParamKind::Percent, 1.0f, 0, nullptr},
    {"SAMPLE RATE", "RATE", ParamKind::Percent, 1.0f, 0, nullptr},
};
static_assert(std::size(kParams) == kParamCount);

class TesmarEngine final : public SilentEngine {
 public:
  TesmarEngine() : SilentEngine(kTesmarInfo) {}
};

}  // namespace

const EngineInfo kTesmarInfo = MakeEngineInfo(
    "TESMAR", "MACRO OSCILLATOR", "47 DIGITAL SHAPES: CSAW, VOSIM,\nPHYSICAL MODELS, CHAOS AND NOISE",
    0xF2B84B, "tesmar", kParams, true);

Engine* CreateTesmarEngine() { return new TesmarEngine(); }

}  // namespace talv

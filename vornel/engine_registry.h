#pragma once
#include <cstdint>
#include <iterator>

#include "vornel/engine.h"
#include "vornel/engine_set.h"
#include "vornel/sixop_banks.h"

namespace vornel {

// One model of the MODEL list: its name, the engine that plays it, the
// engine's output gains (negative: limited), whether the engine shapes its
// own amplitude, and the data block it loads when the model is entered.
struct ModelEntry {
  const char* name;
  Engine* (*engine)(EngineSet& set);
  float out_gain;
  float aux_gain;
  bool already_enveloped;
  const uint8_t* data = nullptr;
};

template <auto kMember>
Engine* EngineOf(EngineSet& set) {
  return &(set.*kMember);
}

// The models in the order of the MODEL list: a model is added here alone.
inline constexpr ModelEntry kModels[] = {
    {"CLASSIC VCF", EngineOf<&EngineSet::classic_vcf>, 1.0f, 1.0f, false},
    {"PHASE DIST", EngineOf<&EngineSet::phase_distortion>, 0.7f, 0.7f, false},
    {"6-OP FM I", EngineOf<&EngineSet::six_op>, 1.0f, 1.0f, true, kSixOpBanks[0]},
    {"6-OP FM II", EngineOf<&EngineSet::six_op>, 1.0f, 1.0f, true, kSixOpBanks[1]},
    {"6-OP FM III", EngineOf<&EngineSet::six_op>, 1.0f, 1.0f, true, kSixOpBanks[2]},
    {"WAVE TERRAIN", EngineOf<&EngineSet::wave_terrain>, 0.7f, 0.7f, false},
    {"STRING MACH", EngineOf<&EngineSet::string_machine>, 0.8f, 0.8f, false},
    {"CHIPTUNE", EngineOf<&EngineSet::chiptune>, 0.5f, 0.5f, false},
    {"VIRTUAL ANLG", EngineOf<&EngineSet::virtual_analog>, 0.8f, 0.8f, false},
    {"WAVESHAPER", EngineOf<&EngineSet::waveshaping>, 0.7f, 0.6f, false},
    {"2-OP FM", EngineOf<&EngineSet::fm>, 0.6f, 0.6f, false},
    {"FORMANT GRAIN", EngineOf<&EngineSet::grain>, 0.7f, 0.6f, false},
    {"ADDITIVE", EngineOf<&EngineSet::additive>, 0.8f, 0.8f, false},
    {"WAVETABLE", EngineOf<&EngineSet::wavetable>, 0.6f, 0.6f, false},
    {"CHORDS", EngineOf<&EngineSet::chords>, 0.8f, 0.8f, false},
    {"SPEECH", EngineOf<&EngineSet::speech>, -0.7f, 0.8f, false},
    {"SWARM", EngineOf<&EngineSet::swarm>, -3.0f, 1.0f, false},
    {"FILT NOISE", EngineOf<&EngineSet::noise>, -1.0f, -1.0f, false},
    {"PARTICLES", EngineOf<&EngineSet::particles>, -2.0f, 1.0f, false},
    {"INHARM STRING", EngineOf<&EngineSet::string>, -1.0f, 0.8f, true},
    {"MODAL", EngineOf<&EngineSet::modal>, -1.0f, 0.8f, true},
    {"ANALOG KICK", EngineOf<&EngineSet::bass_drum>, 0.8f, 0.8f, true},
    {"ANALOG SNARE", EngineOf<&EngineSet::snare_drum>, 0.8f, 0.8f, true},
    {"ANALOG HAT", EngineOf<&EngineSet::hi_hat>, 0.8f, 0.8f, true},
};
inline constexpr int kModelCount = static_cast<int>(std::size(kModels));

// The models whose engines the voice drives with more than the common
// controls.
inline constexpr int kChiptuneModel = 7;
inline constexpr int kSpeechModel = 15;
static_assert(kModels[kChiptuneModel].engine == EngineOf<&EngineSet::chiptune>);
static_assert(kModels[kSpeechModel].engine == EngineOf<&EngineSet::speech>);

// Maps model numbers onto the voice's engines, with the data block each
// model's engine loads when it is entered (null for most).
struct EngineRegistry {
  void Build(EngineSet& set);

  Engine* engines[kModelCount] = {};
  const uint8_t* data[kModelCount] = {};
};

}  // namespace vornel

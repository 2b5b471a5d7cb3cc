#pragma once
#include <cstdint>

#include "vornel/engine.h"
#include "vornel/engine_set.h"

namespace vornel {

// Models in the order of the MODEL list.
inline constexpr int kModelCount = 24;
inline constexpr int kChiptuneModel = 7;
inline constexpr int kSpeechModel = 15;

// Maps model numbers onto the voice's engines, with the data block each
// model's engine loads when it is entered (null for most).
struct EngineRegistry {
  void Build(EngineSet& set);

  Engine* engines[kModelCount] = {};
  const uint8_t* data[kModelCount] = {};

 private:
  void Add(int model, Engine* engine, float out_gain, float aux_gain, bool already_enveloped,
           const uint8_t* model_data = nullptr);
};

}  // namespace vornel

#include "vornel/engine_registry.h"

#include "vornel/sixop_banks.h"

namespace vornel {

void EngineRegistry::Add(int model, Engine* engine, float out_gain, float aux_gain,
                         bool already_enveloped, const uint8_t* model_data) {
  engine->out_gain = out_gain;
  engine->aux_gain = aux_gain;
  engine->already_enveloped = already_enveloped;
  engines[model] = engine;
  data[model] = model_data;
}

// One line per model: engine, OUT gain, AUX gain (negative: limited), whether
// the engine shapes its own amplitude, and its data block.
void EngineRegistry::Build(EngineSet& e) {
  Add(0, &e.classic_vcf, 1.0f, 1.0f, false);
  Add(1, &e.phase_distortion, 0.7f, 0.7f, false);
  Add(2, &e.six_op, 1.0f, 1.0f, true, kSixOpBanks[0]);
  Add(3, &e.six_op, 1.0f, 1.0f, true, kSixOpBanks[1]);
  Add(4, &e.six_op, 1.0f, 1.0f, true, kSixOpBanks[2]);
  Add(5, &e.wave_terrain, 0.7f, 0.7f, false);
  Add(6, &e.string_machine, 0.8f, 0.8f, false);
  Add(7, &e.chiptune, 0.5f, 0.5f, false);
  Add(8, &e.virtual_analog, 0.8f, 0.8f, false);
  Add(9, &e.waveshaping, 0.7f, 0.6f, false);
  Add(10, &e.fm, 0.6f, 0.6f, false);
  Add(11, &e.grain, 0.7f, 0.6f, false);
  Add(12, &e.additive, 0.8f, 0.8f, false);
  Add(13, &e.wavetable, 0.6f, 0.6f, false);
  Add(14, &e.chords, 0.8f, 0.8f, false);
  Add(15, &e.speech, -0.7f, 0.8f, false);
  Add(16, &e.swarm, -3.0f, 1.0f, false);
  Add(17, &e.noise, -1.0f, -1.0f, false);
  Add(18, &e.particles, -2.0f, 1.0f, false);
  Add(19, &e.string, -1.0f, 0.8f, true);
  Add(20, &e.modal, -1.0f, 0.8f, true);
  Add(21, &e.bass_drum, 0.8f, 0.8f, true);
  Add(22, &e.snare_drum, 0.8f, 0.8f, true);
  Add(23, &e.hi_hat, 0.8f, 0.8f, true);
}

}  // namespace vornel

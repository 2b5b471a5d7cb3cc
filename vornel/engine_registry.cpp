/*
 * Copies each model's gains and envelope flag into its engine; where models share an engine, the
 * last one's settings stay.
 */
#include "vornel/engine_registry.h"

namespace vornel {

void EngineRegistry::Build(EngineSet& set) {
  for (int model = 0; model < kModelCount; ++model) {
    const ModelEntry& entry = kModels[model];
    Engine* engine = entry.engine(set);
    engine->out_gain = entry.out_gain;
    engine->aux_gain = entry.aux_gain;
    engine->already_enveloped = entry.already_enveloped;
    engines[model] = engine;
    data[model] = entry.data;
  }
}

}  // namespace vornel

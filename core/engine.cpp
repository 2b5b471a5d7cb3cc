#include "core/engine.h"

namespace talv {

const EngineFactory kDefaultEngineFactories[8] = {
    CreateVornelEngine, CreateTesmarEngine, CreateKalvoEngine,  CreateDurnigEngine,
    CreateOrlunEngine,  CreateFendraEngine, CreateHolmetEngine, CreateZebrunEngine};

const char* ChoiceLabel(const ParamDescriptor& d, float x) {
  if (!d.choices || d.choice_count < 1) return "";
  return d.choices[ChoiceIndex(x, d.choice_count)];
}

}  // namespace talv

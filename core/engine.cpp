/*
 * Ties each voice to its engine and gives access to the parameter tables. The factory list and the
 * rack's info list must name the engines in the same voice order.
 */
#include "core/engine.h"

#include "core/engine_info.h"

namespace talv {

const EngineFactory kDefaultEngineFactories[kVoiceCount] = {
    CreateVornelEngine, CreateTesmarEngine, CreateKalvoEngine,  CreateDurnigEngine,
    CreateOrlunEngine,  CreateFendraEngine, CreateHolmetEngine, CreateZebrunEngine};

const char* ChoiceLabel(const ParamDescriptor& d, float x) {
  if (!d.choices || d.choice_count < 1) return "";
  return d.choices[ChoiceIndex(x, d.choice_count)];
}

const ParamDescriptor* RackInfo::Descriptor(int voice, int index) const {
  const EngineInfo& e = *engines[voice];
  // Common parameters follow the engine's own: with DURNIG's 16, index 16 is the first common one.
  if (index < e.param_count) return &e.params[index];
  return &CommonParamTable()[index - e.param_count];
}

const RackInfo& DefaultRack() {
  static constexpr RackInfo kRack = {{&kVornelInfo, &kTesmarInfo, &kKalvoInfo, &kDurnigInfo,
                                      &kOrlunInfo, &kFendraInfo, &kHolmetInfo, &kZebrunInfo}};
  return kRack;
}

}  // namespace talv

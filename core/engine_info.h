#pragma once
#include <cstddef>
#include <cstdint>

#include "core/host.h"
#include "core/param_descriptor.h"

namespace talv {

// What the rest of the program knows of an engine without running it: its
// texts, colour, parameter table and voice defaults.
struct EngineInfo {
  const char* name;
  const char* subtitle;
  const char* description;
  uint32_t colour;
  const char* tag;
  const ParamDescriptor* params;
  int param_count;
  bool amp_envelope;
  bool drum_kit = false;
};

// An engine's info with its table counted: the engine's parameters and the
// common seven must fit the voice's storage.
template <size_t N>
constexpr EngineInfo MakeEngineInfo(const char* name, const char* subtitle, const char* description,
                                    uint32_t colour, const char* tag,
                                    const ParamDescriptor (&params)[N], bool amp_envelope,
                                    bool drum_kit = false) {
  static_assert(N + kCommonParamCount <= kMaxVoiceParams, "a voice stores 25 parameters");
  return {name, subtitle, description, colour, tag, params, static_cast<int>(N), amp_envelope,
          drum_kit};
}

// The eight engines of a rack, voice v hosting engines[v]. The project
// record and the text formats work from this alone.
struct RackInfo {
  const EngineInfo* engines[kVoiceCount];

  // The engine's parameters plus the seven common ones.
  int VoiceParamCount(int voice) const { return engines[voice]->param_count + kCommonParamCount; }
  const ParamDescriptor* Descriptor(int voice, int index) const;
};

// The fixed rack of this program, from the adapters' tables; builds no engine.
const RackInfo& DefaultRack();

extern const EngineInfo kVornelInfo;
extern const EngineInfo kTesmarInfo;
extern const EngineInfo kKalvoInfo;
extern const EngineInfo kDurnigInfo;
extern const EngineInfo kOrlunInfo;
extern const EngineInfo kFendraInfo;
extern const EngineInfo kHolmetInfo;
extern const EngineInfo kZebrunInfo;

}  // namespace talv

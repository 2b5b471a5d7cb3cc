#pragma once
#include <cstring>

#include "vornel/engine.h"

namespace vornel {

// Stands in for a model whose engine is not built yet: it renders silence.
class SilentEngine : public Engine {
 public:
  void Init(ScratchAllocator*) override {}
  void Render(const EngineControls&, float* out, float* aux, size_t size, bool*) override {
    std::memset(out, 0, size * sizeof(float));
    std::memset(aux, 0, size * sizeof(float));
  }
};

// The speech stand-in also carries the two values the voice writes.
struct SilentSpeechEngine : SilentEngine {
  float prosody_amount = 0.0f;
  float speed = 0.0f;
};

}  // namespace vornel

#pragma once
#include <cstdint>

#include "core/project.h"

namespace talv {

// The three send effects and their returns.
class FxRack {
 public:
  FxRack();
  ~FxRack();
  FxRack(const FxRack&) = delete;
  FxRack& operator=(const FxRack&) = delete;

  void Init();
  // Adds the three returns into mix_left/right; frames is 192.
  void Process(const FxSettings& fx, const float* send_a_left, const float* send_a_right,
               const float* send_b_left, const float* send_b_right, const float* send_c_left,
               const float* send_c_right, float tempo, float* mix_left, float* mix_right,
               int frames);
};

}  // namespace talv

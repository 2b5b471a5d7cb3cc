#pragma once

namespace talv {

class WavRecorder {
 public:
  // Audio thread, once per block: mix 192 frames per side, stems 8 x 192.
  void Push(const float* mix_left, const float* mix_right, const float* stems_left,
            const float* stems_right);
};

}  // namespace talv

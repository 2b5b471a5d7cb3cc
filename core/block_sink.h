#pragma once

namespace talv {

// Where the audio engine hands each finished block (the recorder): 192 mix
// frames per side and 8 x 192 stem frames per side. Called on the audio
// thread; an implementation never blocks or allocates.
class BlockSink {
 public:
  virtual void Push(const float* mix_left, const float* mix_right, const float* stems_left,
                    const float* stems_right) = 0;

 protected:
  ~BlockSink() = default;
};

}  // namespace talv

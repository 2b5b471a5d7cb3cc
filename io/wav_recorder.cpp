#include "io/wav_recorder.h"

namespace talv {

void WavRecorder::Push(const float*, const float*, const float*, const float*) {}

}  // namespace talv

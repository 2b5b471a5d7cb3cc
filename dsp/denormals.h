#pragma once

namespace dsp {

// Sets flush-to-zero and denormals-are-zero for the calling thread.
void FlushDenormals();

}  // namespace dsp

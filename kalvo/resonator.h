#pragma once

// What the engine adapter needs of the resonator voice: its two parts, which
// share one effect memory of Reverb::kMemorySize 16-bit entries, and the
// records it writes for every block.
#include "kalvo/chord_synth.h"
#include "kalvo/common.h"
#include "kalvo/poly_resonator.h"
#include "kalvo/reverb.h"

/*
 * Turns one packed 128-byte record into a patch with a byte per field. Six operators of 17 bytes
 * fill bytes 0 to 101, and the settings shared by the whole patch follow from byte 102. Two
 * helpers cut out each number and limit it; name characters only lose their top bit.
 */
#include "vornel/sixop_patch.h"

#include <algorithm>

namespace vornel {
namespace {

// The top bit is dropped before the limit applies: 0xE5 becomes 101, then 99.
uint8_t Field(uint8_t byte, uint8_t max) { return std::min<uint8_t>(byte & 0x7F, max); }
uint8_t Bits(uint8_t byte, int shift, uint8_t mask, uint8_t max) {
  return std::min<uint8_t>((byte >> shift) & mask, max);
}

}  // namespace

// Every field is clamped to its range: the voice uses several of them as
// shift amounts and table indexes, and a bank may hold any byte.
void UnpackSixOpPatch(const uint8_t* packed, SixOpPatch* out) {
  for (int i = 0; i < 6; ++i) {
    const uint8_t* p = packed + 17 * i;
    SixOpOperator& op = out->op[i];
    for (int j = 0; j < 4; ++j) {
      op.rate[j] = Field(p[j], 99);
      op.level[j] = Field(p[4 + j], 99);
    }
    op.break_point = Field(p[8], 99);
    op.left_depth = Field(p[9], 99);
    op.right_depth = Field(p[10], 99);
    op.left_curve = Bits(p[11], 0, 3, 3);
    op.right_curve = Bits(p[11], 2, 3, 3);
    op.rate_scaling = Bits(p[12], 0, 7, 7);
    op.amp_mod_sensitivity = Bits(p[13], 0, 3, 3);
    op.velocity_sensitivity = Bits(p[13], 2, 7, 7);
    op.level_out = Field(p[14], 99);
    op.mode = Bits(p[15], 0, 1, 1);
    op.coarse = Bits(p[15], 1, 31, 31);
    op.fine = Field(p[16], 99);
    op.detune = Bits(p[12], 3, 15, 14);
  }
  for (int j = 0; j < 4; ++j) {
    out->pitch_rate[j] = Field(packed[102 + j], 99);
    out->pitch_level[j] = Field(packed[106 + j], 99);
  }
  out->algorithm = Bits(packed[110], 0, 31, 31);
  out->feedback = Bits(packed[111], 0, 7, 7);
  out->reset_phase = Bits(packed[111], 3, 1, 1);
  out->lfo_rate = Field(packed[112], 99);
  out->lfo_delay = Field(packed[113], 99);
  out->lfo_pitch_depth = Field(packed[114], 99);
  out->lfo_amp_depth = Field(packed[115], 99);
  out->lfo_reset_phase = Bits(packed[116], 0, 1, 1);
  // The mask lets through more than the range, so the limit matters here: byte 0x5D holds reset 1,
  // waveform 6, which is cut to 5, and pitch sensitivity 5.
  out->lfo_waveform = Bits(packed[116], 1, 7, 5);
  out->pitch_mod_sensitivity = Bits(packed[116], 4, 15, 7);
  out->transpose = Field(packed[117], 48);
  // All ten characters may be in use and no terminator is added, so readers must go by the length.
  for (int j = 0; j < 10; ++j) out->name[j] = static_cast<char>(packed[118 + j] & 0x7F);
  out->active_operators = 63;
}

}  // namespace vornel

#pragma once
#include <cstddef>
#include <cstdint>

#include "dsp/gate_flags.h"
#include "dsp/waveguide_string.h"
#include "durnig/contour_envelope.h"
#include "durnig/diffuser.h"
#include "durnig/exciter.h"
#include "durnig/modal_resonator.h"
#include "durnig/patch.h"
#include "durnig/rates.h"
#include "durnig/tube.h"

namespace durnig {

// The bowed, blown and struck object: three exciters shaped by a contour
// envelope into a modal resonator, one string or a chord of five strings.
class ObjectVoice {
 public:
  static constexpr int kMaxBlock = kBlockSize;
  static constexpr int kStringCount = 5;
  static constexpr int kModes = 52;
  enum Model : int { kModal, kString, kStrings };

  void Init();
  // After a blow-up: resonator and strings start afresh.
  void Reset();
  // Overwrites count (at most kMaxBlock) samples of raw, centre and sides.
  void Process(const ObjectPatch& patch, bool gate, const float* blow_in, const float* strike_in,
               float* raw, float* centre, float* sides, float frequency, float strength,
               size_t count);

  int model = kModal;

 private:
  void SetUpContour(float contour);
  void ProcessStrings(const ObjectPatch& patch, float* raw, float* centre, float* sides,
                      float frequency, float damping, size_t count);

  ContourEnvelope envelope_;
  float envelope_gain_ = 1.0f;
  Exciter bow_;
  Exciter blow_;
  Exciter strike_;
  Tube tube_;
  Diffuser diffuser_;
  ModalResonator resonator_;
  dsp::WaveguideString strings_[kStringCount];
  dsp::GateFlags gate_flags_ = dsp::kGateLow;
  float chord_ = 0.0f;
  float dc_x_ = 0.0f;
  float dc_y_ = 0.0f;
  float strength_ramp_ = 0.0f;  // 1/256 units
  float envelope_ramp_ = 0.0f;
  float bow_buffer_[kMaxBlock] = {};
  float bow_strength_[kMaxBlock] = {};
  float blow_buffer_[kMaxBlock] = {};
  float strike_buffer_[kMaxBlock] = {};
};

}  // namespace durnig

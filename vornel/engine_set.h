#pragma once

#include "vornel/bass_drum_engine.h"
#include "vornel/hi_hat_engine.h"
#include "vornel/modal_engine.h"
#include "vornel/phase_distortion_engine.h"
#include "vornel/silent_engine.h"
#include "vornel/sixop_engine.h"
#include "vornel/snare_drum_engine.h"
#include "vornel/speech_engine.h"
#include "vornel/string_engine.h"
#include "vornel/virtual_analog_engine.h"
#include "vornel/virtual_analog_vcf_engine.h"
#include "vornel/waveshaping_engine.h"

namespace vornel {

// The engines the voice owns, one object per engine class; several models
// may share one (see the registry).
struct EngineSet {
  VirtualAnalogVCFEngine classic_vcf;
  PhaseDistortionEngine phase_distortion;
  SixOpEngine six_op;
  SilentEngine wave_terrain;
  SilentEngine string_machine;
  SilentEngine chiptune;
  VirtualAnalogEngine virtual_analog;
  WaveshapingEngine waveshaping;
  SilentEngine fm;
  SilentEngine grain;
  SilentEngine additive;
  SilentEngine wavetable;
  SilentEngine chords;
  SpeechEngine speech;
  SilentEngine swarm;
  SilentEngine noise;
  SilentEngine particles;
  StringEngine string;
  ModalEngine modal;
  BassDrumEngine bass_drum;
  SnareDrumEngine snare_drum;
  HiHatEngine hi_hat;
};

}  // namespace vornel

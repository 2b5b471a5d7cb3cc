#pragma once

#include "vornel/additive_engine.h"
#include "vornel/chiptune_engine.h"
#include "vornel/chord_engine.h"
#include "vornel/fm_engine.h"
#include "vornel/grain_engine.h"
#include "vornel/noise_engine.h"
#include "vornel/particle_engine.h"
#include "vornel/phase_distortion_engine.h"
#include "vornel/swarm_engine.h"
#include "vornel/virtual_analog_engine.h"
#include "vornel/virtual_analog_vcf_engine.h"
#include "vornel/wave_terrain_engine.h"
#include "vornel/waveshaping_engine.h"
#include "vornel/wavetable_engine.h"

// FM, speech, physical-model and drum engines.
#include "vornel/silent_engine.h"

namespace vornel {

// The engines the voice owns, one object per engine class; several models
// may share one (see the registry).
struct EngineSet {
  VirtualAnalogVCFEngine classic_vcf;
  PhaseDistortionEngine phase_distortion;
  WaveTerrainEngine wave_terrain;
  StringMachineEngine string_machine;
  ChiptuneEngine chiptune;
  VirtualAnalogEngine virtual_analog;
  WaveshapingEngine waveshaping;
  FMEngine fm;
  GrainEngine grain;
  AdditiveEngine additive;
  WavetableEngine wavetable;
  ChordEngine chords;
  SwarmEngine swarm;
  NoiseEngine noise;
  ParticleEngine particles;

  // FM, speech, physical-model and drum engines.
  SilentEngine six_op;
  SilentSpeechEngine speech;
  SilentEngine string;
  SilentEngine modal;
  SilentEngine bass_drum;
  SilentEngine snare_drum;
  SilentEngine hi_hat;
};

}  // namespace vornel

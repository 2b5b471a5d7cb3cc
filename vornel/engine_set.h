/*
 * Holds the engines by value in one plain struct, so they live and die with it. The registry picks
 * them by member pointer and keeps their addresses, so a set must not move once a registry has
 * been built on it.
 */
#pragma once

#include "vornel/additive_engine.h"
#include "vornel/bass_drum_engine.h"
#include "vornel/chiptune_engine.h"
#include "vornel/chord_engine.h"
#include "vornel/fm_engine.h"
#include "vornel/grain_engine.h"
#include "vornel/hi_hat_engine.h"
#include "vornel/modal_engine.h"
#include "vornel/noise_engine.h"
#include "vornel/particle_engine.h"
#include "vornel/phase_distortion_engine.h"
#include "vornel/sixop_engine.h"
#include "vornel/snare_drum_engine.h"
#include "vornel/speech_engine.h"
#include "vornel/string_engine.h"
#include "vornel/swarm_engine.h"
#include "vornel/virtual_analog_engine.h"
#include "vornel/virtual_analog_vcf_engine.h"
#include "vornel/wave_terrain_engine.h"
#include "vornel/waveshaping_engine.h"
#include "vornel/wavetable_engine.h"

namespace vornel {

// The engines the voice owns, one object per engine class; several models
// may share one (see the registry).
struct EngineSet {
  VirtualAnalogVCFEngine classic_vcf;
  PhaseDistortionEngine phase_distortion;
  // Plays three models, which differ in the data block loaded on entry.
  SixOpEngine six_op;
  WaveTerrainEngine wave_terrain;
  StringMachineEngine string_machine;
  // The registry asserts that kChiptuneModel leads here, as kSpeechModel does to speech.
  ChiptuneEngine chiptune;
  VirtualAnalogEngine virtual_analog;
  WaveshapingEngine waveshaping;
  FMEngine fm;
  GrainEngine grain;
  AdditiveEngine additive;
  WavetableEngine wavetable;
  // Keeps a ChordTable of its own, apart from string_machine's, so their chord selections are
  // independent.
  ChordEngine chords;
  SpeechEngine speech;
  SwarmEngine swarm;
  NoiseEngine noise;
  ParticleEngine particles;
  StringEngine string;
  ModalEngine modal;
  BassDrumEngine bass_drum;
  SnareDrumEngine snare_drum;
  HiHatEngine hi_hat;
};

}  // namespace vornel

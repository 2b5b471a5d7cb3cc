#pragma once
#include <cstring>
#include <string>
#include <vector>

#include "core/engine.h"
#include "support/engine_probe.h"
#include "support/signal.h"

// Voice 1 driven through its adapter, as the voice does, with parameters set
// by name.
namespace talv::testing {

// The voice computes its pitches for this rate and plays at 48 kHz.
inline constexpr double kVornelRateFactor = 48000.0 / 47872.34;
inline constexpr double kRate = 48000.0;

inline double VornelHz(double note) { return NoteHz(note) * kVornelRateFactor; }

enum VornelModel {
  kClassicVcf = 0, kPhaseDist = 1, kWaveTerrain = 5, kStringMachine = 6, kChiptune = 7,
  kVirtualAnalog = 8, kWaveshaper = 9, kTwoOpFm = 10, kFormantGrain = 11, kAdditive = 12,
  kWavetable = 13, kChords = 14, kSwarm = 16, kFiltNoise = 17, kParticles = 18,
  kSixOpI = 2, kSixOpII = 3, kSixOpIII = 4, kSpeech = 15, kInharmString = 19, kModal = 20,
  kAnalogKick = 21, kAnalogSnare = 22, kAnalogHat = 23,
};

struct Setting {
  const char* name;
  float value;
};

class VornelRig {
 public:
  explicit VornelRig(int model = kClassicVcf, bool drone = false) : probe_(CreateVornelEngine()) {
    Model(model);
    Set("TRIGGER", drone ? 1.0f : 0.0f);
  }

  int Index(const char* name) const {
    const Engine& e = const_cast<EngineProbe&>(probe_).engine();
    for (int i = 0; i < e.ParamCount(); ++i)
      if (std::strcmp(e.ParamTable()[i].name, name) == 0) return i;
    ADD_FAILURE() << "no parameter " << name;
    return 0;
  }
  VornelRig& Set(const char* name, float value) {
    probe_.params[Index(name)] = value;
    return *this;
  }
  VornelRig& Model(int model) {
    probe_.SetChoice(0, model);
    return *this;
  }
  void NoteOn(float velocity = 0.8f) { probe_.NoteOn(60, velocity); }
  void NoteOff() { probe_.NoteOff(); }
  std::vector<float> Main(size_t samples, float note) { return probe_.Capture(samples, note); }
  void Render(size_t samples, float note, std::vector<float>* out) { probe_.Render(samples, note, out); }

  EngineProbe& probe() { return probe_; }

 private:
  EngineProbe probe_;
};

inline constexpr float kDroneNote = 57.0f;

// A steady drone of a model's main (aux = false) or auxiliary output, heard
// once it has settled.
inline std::vector<float> Drone(int model, const std::vector<Setting>& settings, bool aux = false,
                                float note = kDroneNote, size_t settle = 9600, size_t length = 1 << 15) {
  VornelRig rig(model, true);
  rig.Set("OUT/AUX", aux ? 1.0f : 0.0f);
  for (const Setting& s : settings) rig.Set(s.name, s.value);
  rig.Main(settle, note);
  return rig.Main(length, note);
}

// The amplitude of the k-th harmonic of a note.
inline double Harmonic(const std::vector<float>& x, double k, float note = kDroneNote) {
  return AmplitudeAt(x, kRate, 0, x.size(), k * VornelHz(note));
}

}  // namespace talv::testing

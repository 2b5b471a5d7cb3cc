#pragma once
#include <cstdint>
#include <string>
#include <utility>

#include "core/param_descriptor.h"

namespace talv {

// The sound source a voice hosts. Render, NoteOn, NoteOff, ModSourceVoice and
// SetExternalInput run on the audio side, never on two threads at once for
// one engine; the rest is constant for the run or main-thread only.
class Engine {
 public:
  virtual ~Engine() = default;
  virtual const char* DisplayName() const = 0;
  virtual const char* Subtitle() const = 0;
  virtual const char* Description() const = 0;
  virtual std::pair<uint32_t, const char*> ColourAndTag() const = 0;
  virtual int ParamCount() const = 0;
  virtual const ParamDescriptor* ParamTable() const = 0;
  virtual int Hint() const { return 4; }
  virtual void Init() = 0;
  virtual void NoteOn(int note, float velocity) = 0;
  virtual void NoteOff() = 0;
  // frames is always 24; every sample of both outputs is written.
  virtual void Render(const float* params, float* out_left, float* out_right, int frames,
                      float pitch) = 0;
  virtual bool DefaultAmpEnvelope() const { return false; }
  virtual bool IsDrumKit() const { return false; }
  virtual int LaneCount() const { return 0; }
  virtual const char* LaneName(int /*lane*/) const { return ""; }
  virtual std::string ModelText(const float* params) const = 0;
  virtual bool ModSourceVoice(const float* /*params*/, int* /*voice*/) { return false; }
  virtual void SetExternalInput(const float* /*left*/, const float* /*right*/, int /*frames*/) {}
  // Whether the engine, silent at these parameters since its last note,
  // could start to sound without a new one: it drones at them, or reaching
  // them strikes it. A sleeping voice wakes when its LFOs or pitch move it
  // where this holds. Unsure is true.
  virtual bool SoundsWithoutNote(const float* /*params*/) const { return true; }
};

using EngineFactory = Engine* (*)();

Engine* CreateVornelEngine();
Engine* CreateTesmarEngine();
Engine* CreateKalvoEngine();
Engine* CreateDurnigEngine();
Engine* CreateOrlunEngine();
Engine* CreateFendraEngine();
Engine* CreateHolmetEngine();
Engine* CreateZebrunEngine();

// The fixed rack: voice v hosts engine v.
extern const EngineFactory kDefaultEngineFactories[8];

// The label of a choice parameter at value x (index clamp(floor((n-1)x+0.5))).
const char* ChoiceLabel(const ParamDescriptor& d, float x);

}  // namespace talv

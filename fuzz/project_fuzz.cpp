// Any text either is refused or reads into a project whose every field is
// finite and in range, and which then writes and reads back unchanged.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>

#include "core/engine_info.h"
#include "core/project_format.h"

namespace {

using namespace talv;

void CheckProject(const Project& p, const RackInfo& engines, const Project* fresh = nullptr);

// Parsing needs the engines' tables only: no engine is built. Nothing big is
// allocated per input. A fresh project is built and checked once: most
// tracks of an input stay as fresh, and need no second look.
struct Rack {
  Rack() {
    fresh->Reset(engines);
    CheckProject(*fresh, engines);
  }
  std::unique_ptr<Project> fresh = std::make_unique<Project>();
  std::unique_ptr<Project> project = std::make_unique<Project>();
  std::unique_ptr<Project> again = std::make_unique<Project>();
  const RackInfo& engines = DefaultRack();
  // The written texts, whose room is kept from input to input.
  std::string once, twice;
  // The projects already checked, by a hash of their bytes: most inputs
  // (three in four) read into a project an earlier input gave, whose checks
  // and round trip would only repeat.
  std::unordered_set<std::size_t> checked;
};

constexpr std::size_t kMaxChecked = std::size_t{1} << 20;

void Require(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "project field out of range: %s\n", what);
  std::abort();
}

bool Unit(float x) { return std::isfinite(x) && x >= 0.0f && x <= 1.0f; }

void CheckProject(const Project& p, const RackInfo& engines, const Project* fresh) {
  Require(p.name[sizeof p.name - 1] == '\0', "name terminated");
  Require(std::isfinite(p.bpm), "bpm");
  Require(std::isfinite(p.swing), "swing");
  Require(Unit(p.master), "master");
  for (int v = 0; v < kVoiceCount; ++v) {
    const int count = engines.VoiceParamCount(v);
    for (int i = 0; i < kMaxVoiceParams; ++i)
      Require(i < count ? Unit(p.voices[v].params[i]) : p.voices[v].params[i] == 0.0f, "param");
    for (const LfoSettings& lfo : p.voices[v].lfos) {
      Require(lfo.shape < kLfoShapeCount, "lfo shape");
      Require(lfo.sync <= 1 && lfo.retrigger <= 1, "lfo flags");
      Require(lfo.target == -1 || (lfo.target >= 0 && lfo.target < count) ||
                  lfo.target == kLfoTargetPitch || lfo.target == kLfoTargetAmp,
              "lfo target");
      Require(Unit(lfo.rate) && Unit(lfo.phase), "lfo rate/phase");
      Require(std::isfinite(lfo.depth) && lfo.depth >= -1.0f && lfo.depth <= 1.0f, "lfo depth");
    }
    const MixerStrip& m = p.mixer[v];
    Require(Unit(m.level) && Unit(m.pan) && Unit(m.send_a) && Unit(m.send_b) && Unit(m.send_c), "mixer");
  }
  for (float x : p.fx.granular) Require(Unit(x), "granular");
  for (float x : p.fx.echo) Require(Unit(x), "echo");
  for (float x : p.fx.reverb) Require(Unit(x), "reverb");
  for (float x : p.fx.returns) Require(Unit(x), "returns");
  for (int pi = 0; pi < kPatternCount; ++pi) {
    for (int t = 0; t < kVoiceCount; ++t) {
      const Track& track = p.patterns[pi].tracks[t];
      if (fresh && std::memcmp(&track, &fresh->patterns[pi].tracks[t], sizeof track) == 0) continue;
      Require(track.length >= 1 && track.length <= kMaxSteps, "track length");
      Require(track.speed <= 4, "track speed");
      const int count = engines.VoiceParamCount(t);
      for (const Step& s : track.steps) {
        Require(s.note <= 127, "note");
        Require(s.velocity >= 1 && s.velocity <= 127, "velocity");
        Require(s.probability <= 100, "probability");
        Require(s.ratchet >= 1 && s.ratchet <= 4, "ratchet");
        Require(s.micro >= -11 && s.micro <= 11, "micro");
        // Every 16-bit value is a lock or the no-lock marker; only slots the
        // voice does not have must stay empty.
        for (int i = count; i < kMaxVoiceParams; ++i) Require(s.locks[i] == kNoLock, "lock slot");
      }
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Rack* rack = new Rack();  // outlives every run; never torn down
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (!ParseProject(text, *rack->project, rack->engines)) return 0;
  const std::string_view bytes(reinterpret_cast<const char*>(rack->project.get()), sizeof(Project));
  if (rack->checked.size() >= kMaxChecked) rack->checked.clear();
  if (!rack->checked.insert(std::hash<std::string_view>()(bytes)).second) return 0;
  CheckProject(*rack->project, rack->engines, rack->fresh.get());
  SerializeProject(*rack->project, rack->engines, rack->once);
  Require(ParseProject(rack->once, *rack->again, rack->engines), "written text has a header");
  CheckProject(*rack->again, rack->engines, rack->fresh.get());
  SerializeProject(*rack->again, rack->engines, rack->twice);
  Require(rack->twice == rack->once, "text stable after a round trip");
  return 0;
}

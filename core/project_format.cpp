/*
 * Saves a project as lines of text and reads it back. Writing walks the voices, the effects and
 * then the patterns, leaving out tracks and steps that hold only defaults; reading relies on this
 * by resetting the project first and then applying line by line. Parameters travel by name, not
 * index, so a file still loads after an engine's parameters are reordered. Each reader checks its
 * indexes before it touches the project, and a bad line is dropped without ending the load.
 */
#include "core/project_format.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "core/engine_info.h"
#include "core/relaxed.h"
#include "core/text_fields.h"
#include "dsp/clamp.h"

namespace talv {
namespace {

constexpr std::string_view kHeaderWord = "TALVIREN";

// Parameters the format can name for a voice: the engine's plus the common
// seven, never more than a voice stores.
int NamedParamCount(const RackInfo& rack, int voice) {
  // The cap also bounds the names array in ParamNames and the params and locks arrays indexed by
  // its results.
  return std::min(rack.VoiceParamCount(voice), kMaxVoiceParams);
}

// Gives an empty string instead of null, since the callers build string views from the result.
const char* ParamName(const RackInfo& rack, int voice, int index) {
  const ParamDescriptor* d = rack.Descriptor(voice, index);
  return d && d->name ? d->name : "";
}

// The parameter names of the eight voices, looked up once per parse rather
// than once per name compared on every line.
struct ParamNames {
  // The views point at the descriptors' own strings, so the rack's descriptors must outlive this
  // object.
  explicit ParamNames(const RackInfo& rack) {
    for (int v = 0; v < kVoiceCount; ++v) {
      count[v] = NamedParamCount(rack, v);
      for (int i = 0; i < count[v]; ++i) names[v][i] = ParamName(rack, v, i);
    }
  }
  // First index whose name is `name`, or -1.
  int Find(long long voice, std::string_view name) const {
    // Takes the wide integer as parsed, so a huge voice number is rejected here rather than
    // wrapped into range.
    if (voice < 0 || voice >= kVoiceCount) return -1;
    for (int i = 0; i < count[voice]; ++i)
      if (names[voice][i] == name) return i;
    return -1;
  }
  int count[kVoiceCount];
  std::string_view names[kVoiceCount][kMaxVoiceParams];
};

// Appends one record through chained calls. Int, Float and Named put a blank ahead of themselves,
// so a record needs no separators between its fields; Whole and Value are for text that must
// follow directly, such as the number after a bar. End returns nothing and so closes the chain.
class Writer {
 public:
  explicit Writer(std::string& out) : out_(out) {}
  Writer& Text(std::string_view text) {
    out_.append(text);
    return *this;
  }
  Writer& Int(long long v) {
    out_.push_back(' ');
    return Whole(v);
  }
  // An integer that follows without a blank.
  Writer& Whole(long long v) {
    char buffer[24];
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, v);
    out_.append(buffer, static_cast<std::size_t>(written.ptr - buffer));
    return *this;
  }
  Writer& Float(float v) {
    out_.push_back(' ');
    return Value(v);
  }
  // A float that follows without a blank.
  Writer& Value(float v) {
    char buffer[32];
    const int n = FormatFloat(v, buffer, sizeof buffer);
    out_.append(buffer, static_cast<std::size_t>(n));
    return *this;
  }
  Writer& Floats(const float* values, int count) {
    for (int i = 0; i < count; ++i) Float(Load(values[i]));
    return *this;
  }
  // " NAME|" ahead of a value that follows without a blank.
  Writer& Named(const char* name) {
    out_.push_back(' ');
    out_.append(name);
    // Names such as "RAMP MODE" contain blanks, so a bar marks where the name stops.
    out_.push_back('|');
    return *this;
  }
  void End() { out_.push_back('\n'); }

 private:
  std::string& out_;
};

// The project is saved while it plays: the audio thread writes recorded
// notes and MIDI controller values into it, so every field is read as the
// interface reads it, with a relaxed load.

// One test per step, not one per lock: a save looks at all 204,800 locks.
bool StepHoldsLock(const Step& step) {
  // The AND of all locks stays 0xFFFF only if every one is 0xFFFF; a single lock of 0x8000 clears
  // the lower bits and shows up in the final comparison.
  ParamLock all = kNoLock;
  for (const ParamLock& lock : step.locks) all &= Load(lock);
  return all != kNoLock;
}

bool TrackWritten(const Track& track) {
  // 16 and 2 repeat the defaults in Track. They must change together, or a skipped track would
  // load with a different length or speed than it was saved with.
  if (Load(track.length) != 16 || Load(track.speed) != 2) return true;
  return std::any_of(std::begin(track.steps), std::end(track.steps),
                     [](const Step& s) { return Load(s.on) || StepHoldsLock(s); });
}

void WriteVoice(Writer& w, const Project& project, const RackInfo& rack, int v) {
  const VoiceParams& vp = project.voices[v];
  const int count = NamedParamCount(rack, v);
  for (int i = 0; i < count; ++i) {
    // Written as, for example, "param 2 SLOPE|" followed by the value.
    w.Text("param").Int(v).Named(ParamName(rack, v, i)).Value(Load(vp.params[i])).End();
  }
  for (int k = 0; k < kLfoCount; ++k) {
    const LfoSettings& lfo = vp.lfos[k];
    w.Text("lfo").Int(v).Int(k).Int(Load(lfo.shape)).Int(Load(lfo.sync)).Int(Load(lfo.retrigger));
    w.Float(Load(lfo.rate)).Float(Load(lfo.depth)).Float(Load(lfo.phase)).Text(" ");
    // Loaded once, so the tests and the name lookup below all see the same target even if it
    // changes meanwhile.
    const int target = Load(lfo.target);
    if (target == kLfoTargetPitch) {
      w.Text("@PITCH");
    } else if (target == kLfoTargetAmp) {
      w.Text("@AMP");
    } else if (target >= 0 && target < count) {
      w.Text(ParamName(rack, v, target));
    } else {
      // No parameter is expected to carry this word, so ReadLfo's name search yields -1, which is
      // written as "@NONE" again at the next save.
      w.Text("@NONE");
    }
    w.End();
  }
  const MixerStrip& m = project.mixer[v];
  w.Text("mix").Int(v).Float(Load(m.level)).Float(Load(m.pan)).Float(Load(m.send_a));
  w.Float(Load(m.send_b)).Float(Load(m.send_c)).Int(Load(m.mute)).Int(Load(m.solo)).End();
}

void WriteTrack(Writer& w, const Track& track, const RackInfo& rack, int p, int t) {
  w.Text("track").Int(p).Int(t).Int(Load(track.length)).Int(Load(track.speed)).End();
  const int count = NamedParamCount(rack, t);
  for (int s = 0; s < kMaxSteps; ++s) {
    const Step& step = track.steps[s];
    const int on = Load(step.on);
    // A step that is off but holds a lock is still written, with on as 0. One that is off without
    // locks is left out, so its note, velocity and other fields load as defaults.
    if (!on && !StepHoldsLock(step)) continue;
    w.Text("step").Int(p).Int(t).Int(s).Int(on).Int(Load(step.note)).Int(Load(step.velocity));
    w.Int(Load(step.length)).Int(Load(step.probability)).Int(Load(step.ratchet));
    w.Int(Load(step.micro)).End();
    for (int i = 0; i < count; ++i) {
      // One load for both the test and the output; a second one could return kNoLock after the
      // test had passed.
      const ParamLock lock = Load(step.locks[i]);
      if (lock == kNoLock) continue;
      w.Text("lock").Int(p).Int(t).Int(s).Named(ParamName(rack, t, i));
      // The raw integer is stored, so a lock survives saving and loading without rounding.
      w.Whole(lock).End();
    }
  }
}

// ---- reading ----

// Reads the integer fields of a line in order; any failure sticks.
struct IntFields {
  FieldReader& reader;
  bool ok = true;
  long long Next() {
    long long v = 0;
    if (ok && !ParseIntField(reader.Word(), v)) ok = false;
    return v;
  }
};

struct FloatFields {
  FieldReader& reader;
  bool ok = true;
  float Next() {
    float v = 0.0f;
    if (ok && !ParseFloatField(reader.Word(), v)) ok = false;
    return v;
  }
};

template <typename T>
T Clamp(long long v, long long lo, long long hi) {
  // Clamps in the wide type before narrowing: 300 becomes 255 for a byte instead of wrapping to
  // 44.
  return static_cast<T>(v < lo ? lo : (v > hi ? hi : v));
}

using dsp::Clamp01;

bool InRange(long long v, int lo, int hi) { return v >= lo && v <= hi; }

void ReadName(FieldReader& r, Project& project) {
  const std::string_view text = r.Rest();
  std::memset(project.name, 0, sizeof project.name);
  // At most 23 bytes are copied, so the last zero from the memset always ends the name.
  const std::size_t n = std::min(text.size(), sizeof project.name - 1);
  std::memcpy(project.name, text.data(), n);
}

void ReadScalar(FieldReader& r, float& field, bool normalised) {
  float v = 0.0f;
  // An unreadable value leaves what Reset put in the field.
  if (!ParseFloatField(r.Word(), v)) return;
  // Tempo and swing come in unclamped; for tempo, PlayedTempo applies the playing range later.
  field = normalised ? Clamp01(v) : v;
}

void ReadParam(FieldReader& r, Project& project, const ParamNames& names) {
  long long v = 0;
  std::string_view name, value;
  // The voice is checked before it is used as an index into the project below.
  if (!ParseIntField(r.Word(), v) || !InRange(v, 0, kVoiceCount - 1)) return;
  if (!SplitNameValue(r.Rest(), name, value)) return;
  const int index = names.Find(v, name);
  float x = 0.0f;
  if (index < 0 || !ParseFloatField(TrimBlanks(value), x)) return;
  project.voices[v].params[index] = Clamp01(x);
}

void ReadLfo(FieldReader& r, Project& project, const ParamNames& names) {
  IntFields ints{r};
  const long long v = ints.Next(), k = ints.Next();
  const long long shape = ints.Next(), sync = ints.Next(), retrig = ints.Next();
  FloatFields floats{r};
  const float rate = floats.Next(), depth = floats.Next(), phase = floats.Next();
  // The target is the rest of the line, because a parameter name may contain blanks.
  const std::string_view target = r.Rest();
  // If an integer failed, the floats were read from the wrong words. That does no harm, as nothing
  // is stored until both groups are known to be good.
  if (!ints.ok || !floats.ok || target.empty()) return;
  if (!InRange(v, 0, kVoiceCount - 1) || !InRange(k, 0, kLfoCount - 1)) return;
  LfoSettings& lfo = project.voices[v].lfos[k];
  lfo.shape = Clamp<uint8_t>(shape, 0, kLfoShapeCount - 1);
  lfo.sync = sync != 0;
  lfo.retrigger = retrig != 0;
  lfo.rate = Clamp01(rate);
  lfo.depth = std::clamp(depth, -1.0f, 1.0f);
  lfo.phase = Clamp01(phase);
  if (target == "@AMP") {
    lfo.target = kLfoTargetAmp;
  } else if (target == "@PITCH") {
    lfo.target = kLfoTargetPitch;
  } else {
    // An unknown name becomes -1, so an LFO aimed at a parameter the engine does not have loads
    // without a target while its other settings are kept.
    lfo.target = static_cast<int16_t>(names.Find(v, target));
  }
}

void ReadMix(FieldReader& r, Project& project) {
  long long v = 0;
  if (!ParseIntField(r.Word(), v) || !InRange(v, 0, kVoiceCount - 1)) return;
  // Fields missing at the end of the line take these; a present field that
  // cannot be read drops the line.
  float values[5] = {0.75f, 0.5f, 0.0f, 0.0f, 0.15f};
  long long flags[2] = {0, 0};
  std::string_view word;
  int got = 0;
  // Words 0..4 are the levels and 5..6 the flags. "mix 0 0.9" stops at got = 1: level is 0.9 and
  // the rest keep their defaults.
  for (; got < 7 && !(word = r.Word()).empty(); ++got) {
    const bool ok = got < 5 ? ParseFloatField(word, values[got]) : ParseIntField(word, flags[got - 5]);
    if (!ok) return;
  }
  MixerStrip& m = project.mixer[v];
  m.level = Clamp01(values[0]);
  m.pan = Clamp01(values[1]);
  m.send_a = Clamp01(values[2]);
  m.send_b = Clamp01(values[3]);
  m.send_c = Clamp01(values[4]);
  m.mute = Clamp<uint8_t>(flags[0], 0, 255);
  m.solo = Clamp<uint8_t>(flags[1], 0, 255);
}

void ReadFloats(FieldReader& r, float* out, int count) {
  // Sized for the longest list, the granular one; a longer count would overrun it. Collecting the
  // values here first means a line with one bad number changes none of the fields.
  float values[kGranularParamCount];
  FloatFields floats{r};
  for (int i = 0; i < count; ++i) values[i] = floats.Next();
  if (!floats.ok) return;
  for (int i = 0; i < count; ++i) out[i] = Clamp01(values[i]);
}

void ReadTrack(FieldReader& r, Project& project) {
  IntFields ints{r};
  const long long p = ints.Next(), t = ints.Next(), length = ints.Next(), speed = ints.Next();
  if (!ints.ok || !InRange(p, 0, kPatternCount - 1) || !InRange(t, 0, kVoiceCount - 1)) return;
  Track& track = project.patterns[p].tracks[t];
  // A length of 0 is raised to 1, so a loaded track has at least one step.
  track.length = Clamp<uint8_t>(length, 1, kMaxSteps);
  track.speed = Clamp<uint8_t>(speed, 0, 4);
}

void ReadStep(FieldReader& r, Project& project) {
  IntFields ints{r};
  long long f[10];
  // Order as in WriteTrack: pattern, track, step, on, note, velocity, length, probability,
  // ratchet, micro. All ten are required.
  for (auto& x : f) x = ints.Next();
  if (!ints.ok || !InRange(f[0], 0, kPatternCount - 1) || !InRange(f[1], 0, kVoiceCount - 1) ||
      !InRange(f[2], 0, kMaxSteps - 1))
    return;
  Step& step = project.patterns[f[0]].tracks[f[1]].steps[f[2]];
  // on and length have no range of their own here (the sequencer reads any
  // length); they are only kept from wrapping around the byte.
  step.on = Clamp<uint8_t>(f[3], 0, 255);
  step.note = Clamp<uint8_t>(f[4], 0, 127);
  step.velocity = Clamp<uint8_t>(f[5], 1, 127);
  step.length = Clamp<uint8_t>(f[6], 0, 255);
  step.probability = Clamp<uint8_t>(f[7], 0, 100);
  step.ratchet = Clamp<uint8_t>(f[8], 1, 4);
  step.micro = Clamp<int8_t>(f[9], -11, 11);
}

void ReadLock(FieldReader& r, Project& project, const ParamNames& names) {
  IntFields ints{r};
  const long long p = ints.Next(), t = ints.Next(), s = ints.Next();
  if (!ints.ok || !InRange(p, 0, kPatternCount - 1) || !InRange(t, 0, kVoiceCount - 1) ||
      !InRange(s, 0, kMaxSteps - 1))
    return;
  std::string_view name, value;
  if (!SplitNameValue(r.Rest(), name, value)) return;
  const int index = names.Find(t, name);
  long long lock = 0;
  if (index < 0 || !ParseIntField(TrimBlanks(value), lock)) return;
  // Stops at 65534, so a file cannot store the kNoLock value: 70000 becomes the highest lock, not
  // an absent one.
  project.patterns[p].tracks[t].steps[s].locks[index] = Clamp<ParamLock>(lock, 0, 65534);
}

// Hands the rest of the line to the reader for its first word. Unknown words are ignored, and so
// is "end", which does not stop the reading. Since each line is applied on its own, a later record
// for the same item replaces an earlier one.
void ReadLine(std::string_view line, Project& project, const ParamNames& names) {
  FieldReader r(line);
  const std::string_view key = r.Word();
  if (key == "name") {
    ReadName(r, project);
  } else if (key == "bpm") {
    ReadScalar(r, project.bpm, false);
  } else if (key == "swing") {
    ReadScalar(r, project.swing, false);
  } else if (key == "master") {
    ReadScalar(r, project.master, true);
  } else if (key == "param") {
    ReadParam(r, project, names);
  } else if (key == "lfo") {
    ReadLfo(r, project, names);
  } else if (key == "mix") {
    ReadMix(r, project);
  } else if (key == "mesvik") {
    ReadFloats(r, project.fx.granular, kGranularParamCount);
  } else if (key == "delay") {
    ReadFloats(r, project.fx.echo, kEchoParamCount);
  } else if (key == "reverb") {
    ReadFloats(r, project.fx.reverb, kReverbParamCount);
  } else if (key == "returns") {
    ReadFloats(r, project.fx.returns, kReturnCount);
  } else if (key == "track") {
    ReadTrack(r, project);
  } else if (key == "step") {
    ReadStep(r, project);
  } else if (key == "lock") {
    ReadLock(r, project, names);
  }
}

// The next line of `text` from `pos`, without its line feed and one carriage return.
bool NextLine(std::string_view text, std::size_t& pos, std::string_view& line) {
  // After a last line without a line feed, pos is one past the size, hence >= rather than ==. For
  // "a\nb" the calls give "a", then "b" with pos 4, then false.
  if (pos >= text.size()) return false;
  std::size_t end = text.find('\n', pos);
  if (end == std::string_view::npos) end = text.size();
  line = text.substr(pos, end - pos);
  pos = end + 1;
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return true;
}

}  // namespace

std::string SerializeProject(const Project& project, const RackInfo& rack) {
  std::string out;
  out.reserve(1 << 16);
  SerializeProject(project, rack, out);
  return out;
}

void SerializeProject(const Project& project, const RackInfo& rack, std::string& out) {
  // Emptied first, since the records are appended.
  out.clear();
  Writer w(out);
  w.Text("TALVIREN 1").End();
  // A line break in the name would end the record early.
  std::string_view name(project.name, strnlen(project.name, sizeof project.name));
  // npos is the largest size, so min picks the earlier break, or keeps the whole name when there
  // is none: "AB\nCD" is saved as "AB".
  name = name.substr(0, std::min(name.find('\n'), name.find('\r')));
  w.Text("name ").Text(name).End();
  w.Text("bpm").Float(Load(project.bpm)).End();
  w.Text("swing").Float(Load(project.swing)).End();
  w.Text("master").Float(Load(project.master)).End();
  for (int v = 0; v < kVoiceCount; ++v) WriteVoice(w, project, rack, v);
  w.Text("mesvik").Floats(project.fx.granular, kGranularParamCount).End();
  w.Text("delay").Floats(project.fx.echo, kEchoParamCount).End();
  w.Text("reverb").Floats(project.fx.reverb, kReverbParamCount).End();
  w.Text("returns").Floats(project.fx.returns, kReturnCount).End();
  for (int p = 0; p < kPatternCount; ++p) {
    for (int t = 0; t < kVoiceCount; ++t) {
      const Track& track = project.patterns[p].tracks[t];
      // Skipped tracks need no mark in the text, because ParseProject starts from a project whose
      // patterns are all default.
      if (TrackWritten(track)) WriteTrack(w, track, rack, p, t);
    }
  }
  w.Text("end").End();
}

bool IsProjectText(std::string_view text) {
  std::size_t pos = 0;
  std::string_view line;
  // Only the leading word is compared; the number after it is not read.
  if (!NextLine(text, pos, line) || line.substr(0, kHeaderWord.size()) != kHeaderWord) return false;
  // A carriage return left inside the header line means carriage-return-only
  // line ends: the whole file would read as that one line, an empty project
  // written over the real one at the next save.
  return line.find('\r') == std::string_view::npos;
}

bool ParseProject(std::string_view text, Project& project, const RackInfo& rack) {
  // Tested before Reset, so text of another kind leaves the current project as it was.
  if (!IsProjectText(text)) return false;
  // Every omitted record depends on this. It also brings Reset's conditions along: callers hold
  // the project mutex and have the transport stopped.
  project.Reset(rack);
  std::size_t pos = 0;
  std::string_view line;
  NextLine(text, pos, line);  // the header
  // Built once, before the loop, and shared by all the lines that name a parameter.
  const ParamNames names(rack);
  while (NextLine(text, pos, line)) ReadLine(line, project, names);
  return true;
}

bool SplitNameValue(std::string_view rest, std::string_view& name, std::string_view& value) {
  while (!rest.empty() && IsBlank(rest.front())) rest.remove_prefix(1);
  // Only the first bar splits, so further bars stay in the value. Blanks around the value are kept
  // here; ReadParam and ReadLock trim them before parsing.
  const std::size_t bar = rest.find('|');
  if (rest.empty() || bar == std::string_view::npos) return false;
  name = rest.substr(0, bar);
  value = rest.substr(bar + 1);
  return true;
}

int FindParamIndexByName(const RackInfo& rack, int voice, std::string_view name) {
  // Builds the names of all voices for a single search. For many lookups, keep one ParamNames as
  // ParseProject does.
  return ParamNames(rack).Find(voice, name);
}

}  // namespace talv

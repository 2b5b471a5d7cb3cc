// Renders one voice engine to a 16-bit stereo WAV for listening, driven the
// way its voice drives it (24-sample slices, one block's external input).
//   render_engine VOICE OUT.wav SECONDS [NAME=VALUE] [note=TIME:NOTE[:LENGTH[:VELOCITY]]]
//                 [pitch=NOTE] [input=HZ]
// NAME is a parameter's name or short name; VALUE is 0..1. The pitch follows
// each note as the voice's does, unless `pitch` holds it. `input` feeds a
// sine of that frequency as the engine's external input. Values out of range
// are limited and values that are no finite number replaced by the default,
// as the program does, each with a line on standard error.
//   render_engine demo PREFIX SECONDS
// plays the built-in demo and writes PREFIX_mix.wav and PREFIX_1.wav ..
// PREFIX_8.wav, the stems as a recording holds them.
//   render_engine fingerprint DIR
// writes the renders of tools/render_set.h as raw 32-bit floats, so that two
// builds can be compared byte for byte (tools/compare_renders.py).
// Each file is written beside its path and takes its name only once whole,
// so a render that fails leaves nothing at the paths it was given.
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/engine.h"
#include "core/host.h"
#include "core/param_descriptor.h"
#include "core/text_fields.h"
#include "tools/render_set.h"
#include "tools/wav_file.h"

namespace {

using talv::tools::DefaultParams;
using talv::tools::DemoTake;
using talv::tools::Note;
using talv::tools::RenderDemoTake;
using talv::tools::RenderNotes;

// A file written, or false with the reason on standard error.
bool Written(bool ok, const std::string& path) {
  if (!ok) fprintf(stderr, "cannot write %s: %s\n", path.c_str(), std::strerror(errno));
  return ok;
}

// A file written beside its path and moved there only once whole: a render
// that fails (a full card, a folder it may not write) leaves nothing where it
// was asked to write, least of all a WAV whose header promises samples it
// lacks.
class StagedFile {
 public:
  explicit StagedFile(std::string path) : path_(std::move(path)), part_(path_ + ".part") {}
  StagedFile(const StagedFile&) = delete;
  StagedFile& operator=(const StagedFile&) = delete;
  ~StagedFile() {
    if (!placed_) std::remove(part_.c_str());
  }

  const std::string& path() const { return path_; }
  const std::string& part() const { return part_; }

  // Whether the folder takes the file at all, asked before the render.
  bool Create() {
    FILE* f = fopen(part_.c_str(), "wb");
    return f && fclose(f) == 0;
  }
  bool Place() {
    placed_ = std::rename(part_.c_str(), path_.c_str()) == 0;
    return placed_;
  }

 private:
  const std::string path_, part_;
  bool placed_ = false;
};

int RenderDemo(const std::string& prefix, double seconds) {
  // The mix, then the stems of voices 1..8.
  std::vector<std::unique_ptr<StagedFile>> files;
  files.push_back(std::make_unique<StagedFile>(prefix + "_mix.wav"));
  for (int v = 0; v < talv::kVoiceCount; ++v)
    files.push_back(std::make_unique<StagedFile>(prefix + "_" + std::to_string(v + 1) + ".wav"));
  for (const auto& file : files)
    if (!Written(file->Create(), file->path())) return 1;

  DemoTake take;
  RenderDemoTake(static_cast<int>(std::ceil(seconds * talv::kSampleRate / talv::kBlockFrames)), take);
  for (int v = 0; v < talv::kVoiceCount; ++v) {
    float peak = 0.0f;
    for (int side = 0; side < 2; ++side)
      for (float x : take.stems[v][side]) peak = std::fmax(peak, std::fabs(x));
    printf("stem %d peak %.3f\n", v + 1, peak);
  }
  for (size_t i = 0; i < files.size(); ++i) {
    const std::vector<float>* sides = i == 0 ? take.mix : take.stems[i - 1];
    if (!Written(talv::tools::WriteWav16(files[i]->part(), {&sides[0], &sides[1]}), files[i]->path()))
      return 1;
  }
  // Only once every file is whole does any of them take its name.
  for (const auto& file : files)
    if (!Written(file->Place(), file->path())) return 1;
  return 0;
}

bool WriteRaw(const std::string& path, const std::vector<float>& l, const std::vector<float>& r) {
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return false;
  for (size_t i = 0; i < l.size(); ++i) {
    fwrite(&l[i], sizeof(float), 1, f);
    fwrite(&r[i], sizeof(float), 1, f);
  }
  const bool written = !ferror(f);
  return fclose(f) == 0 && written;
}

// A value the engines get as the program would hand it over: clamped to
// lo..hi, and the fallback (a parameter's default) in place of anything that
// is not a finite number. Says so on standard error when that changed it.
float Checked(const std::string& arg, const char* what, float v, float lo, float hi, float fallback) {
  if (!std::isfinite(v)) {
    fprintf(stderr, "%s: %s is not a finite number, %g used\n", arg.c_str(), what, fallback);
    return fallback;
  }
  const float c = std::clamp(v, lo, hi);
  if (c != v) fprintf(stderr, "%s: %s limited to %g..%g, %g used\n", arg.c_str(), what, lo, hi, c);
  return c;
}

float Checked(const std::string& arg, const std::string& text, float lo, float hi, float fallback) {
  float v = NAN;
  talv::ParseFloatField(text, v);
  return Checked(arg, "value", v, lo, hi, fallback);
}

// Longest render: beyond it the takes no longer fit in memory (the demo holds
// eighteen channels) or in a WAV's 32-bit sizes.
constexpr float kMaxSeconds = 300.0f;

size_t Frames(float seconds) { return static_cast<size_t>(seconds * talv::kSampleRate); }

// SECONDS as a number of seconds of at least one frame and at most
// kMaxSeconds; false, with a message, for anything else.
bool ParseSeconds(const char* text, float& seconds) {
  if (talv::ParseFloatField(text, seconds) && seconds > 0.0f && seconds <= kMaxSeconds && Frames(seconds) >= 1)
    return true;
  fprintf(stderr, "SECONDS must be a number of seconds from one frame (1/%d) to %g, not %s\n", talv::kSampleRate,
          static_cast<double>(kMaxSeconds), text);
  return false;
}

// note=TIME:NOTE[:LENGTH[:VELOCITY]]: a time inside the render, a whole note
// number (limited to 0..127), a length above 0 and a velocity (limited to
// 0..1, the default in place of anything that is no finite number). False,
// with a message, for a note that would never sound as written.
bool ParseNote(const std::string& arg, const std::string& value, float seconds, Note& n) {
  n = Note{0.0, 0.25, 60, 0.8f};
  std::vector<std::string> fields;
  for (size_t from = 0;;) {
    const size_t colon = value.find(':', from);
    fields.push_back(value.substr(from, colon - from));
    if (colon == std::string::npos) break;
    from = colon + 1;
  }
  auto refuse = [&arg](const char* why) {
    fprintf(stderr, "%s: %s\n", arg.c_str(), why);
    return false;
  };
  if (fields.size() < 2 || fields.size() > 4) return refuse("not TIME:NOTE[:LENGTH[:VELOCITY]]");
  float time = 0.0f;
  if (!talv::ParseFloatField(fields[0], time) || time < 0.0f || time >= seconds)
    return refuse("time is not a number of seconds within the render");
  n.time = time;
  long long note = 0;
  if (!talv::ParseIntField(fields[1], note)) return refuse("note is not a whole note number");
  n.note = static_cast<int>(Checked(arg, "note", static_cast<float>(note), 0.0f, 127.0f, 60.0f));
  if (fields.size() > 2) {
    float length = 0.0f;
    if (!talv::ParseFloatField(fields[2], length) || length <= 0.0f)
      return refuse("length is not a number of seconds above 0");
    n.length = length;
  }
  if (fields.size() > 3) {
    float velocity = NAN;
    talv::ParseFloatField(fields[3], velocity);
    n.velocity = velocity;
  }
  n.velocity = Checked(arg, "velocity", n.velocity, 0.0f, 1.0f, 0.8f);
  return true;
}

int Fingerprint(const std::string& dir) {
  bool ok = true;
  for (int group = 0; group < talv::tools::kRenderGroupCount; ++group) {
    talv::tools::RenderGroup(group, talv::tools::kComparisonLengths,
                             [&](const std::string& name, const std::string&, const std::vector<float>& left,
                                 const std::vector<float>& right) {
                               StagedFile file(dir + "/" + name + ".f32");
                               ok = ok && Written(WriteRaw(file.part(), left, right) && file.Place(), file.path());
                             });
  }
  return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    fprintf(stderr,
            "usage: %s VOICE OUT.wav SECONDS [NAME=VALUE] [note=T:N[:LEN[:VEL]]] [pitch=N] [input=HZ]\n"
            "       %s demo PREFIX SECONDS\n       %s fingerprint DIR\n",
            argv[0], argv[0], argv[0]);
    return 2;
  }
  if (std::string(argv[1]) == "fingerprint") return Fingerprint(argv[2]);
  if (argc < 4) {
    fprintf(stderr, "%s %s: SECONDS missing\n", argv[0], argv[1]);
    return 2;
  }
  float seconds = 0.0f;
  if (!ParseSeconds(argv[3], seconds)) return 2;
  if (std::string(argv[1]) == "demo") return RenderDemo(argv[2], seconds);
  long long voice_number = 0;
  if (!talv::ParseIntField(argv[1], voice_number) || voice_number < 1 ||
      voice_number > talv::kVoiceCount) {
    fprintf(stderr, "VOICE must be 1..%d, demo or fingerprint, not %s\n", talv::kVoiceCount, argv[1]);
    return 2;
  }
  const int voice = static_cast<int>(voice_number) - 1;
  std::unique_ptr<talv::Engine> engine(talv::kDefaultEngineFactories[voice]());
  engine->Init();
  const int count = engine->ParamCount();
  float params[talv::kMaxVoiceParams] = {};
  DefaultParams(*engine, params);

  std::vector<Note> notes;
  float pitch = -1.0f;
  double input_hz = 0.0;
  for (int a = 4; a < argc; ++a) {
    const std::string arg = argv[a];
    const size_t eq = arg.find('=');
    if (eq == std::string::npos) {
      fprintf(stderr, "%s: not NAME=VALUE\n", arg.c_str());
      return 2;
    }
    const std::string key = arg.substr(0, eq), value = arg.substr(eq + 1);
    if (key == "note") {
      Note n;
      if (!ParseNote(arg, value, seconds, n)) return 2;
      notes.push_back(n);
    } else if (key == "pitch") {
      pitch = Checked(arg, value, 0.0f, 127.0f, 60.0f);
    } else if (key == "input") {
      input_hz = Checked(arg, value, 0.0f, talv::kSampleRate / 2.0f, 0.0f);
    } else {
      int found = -1;
      for (int p = 0; p < count; ++p) {
        const talv::ParamDescriptor& d = engine->ParamTable()[p];
        if (key == d.name || key == d.short_name) found = p;
      }
      if (found < 0) {
        fprintf(stderr, "no parameter %s\n", key.c_str());
        return 2;
      }
      params[found] = Checked(arg, value, 0.0f, 1.0f, engine->ParamTable()[found].default_value);
    }
  }

  StagedFile out(argv[2]);
  if (!Written(out.Create(), out.path())) return 1;
  std::vector<float> left, right;
  RenderNotes(*engine, params, notes, pitch, input_hz, Frames(seconds), left, right);
  return Written(talv::tools::WriteWav16(out.part(), {&left, &right}) && out.Place(), out.path()) ? 0 : 1;
}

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
// writes raw 32-bit float renders of every voice at every value of each of
// its choice parameters (notes 36, 60, 96) and of the demo's mix and stems
// (as a recording holds them) and of the demo's mix with send A in each mode,
// so that two builds can be compared byte for byte (cmp -r).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "core/audio_engine.h"
#include "core/engine.h"
#include "core/fx_params.h"
#include "core/host.h"
#include "core/param_descriptor.h"
#include "core/text_fields.h"
#include "tools/wav_file.h"

namespace {

struct Note {
  double time, length;
  int note;
  float velocity;
};


// The demo as a recording of it holds it: the mix and the eight stems as the
// engine hands them to the recorder.
struct DemoTake final : talv::BlockSink {
  void Push(const float* mix_left, const float* mix_right, const float* stems_left,
            const float* stems_right) override {
    mix[0].insert(mix[0].end(), mix_left, mix_left + talv::kBlockFrames);
    mix[1].insert(mix[1].end(), mix_right, mix_right + talv::kBlockFrames);
    for (int v = 0; v < talv::kVoiceCount; ++v) {
      const float* side[2] = {stems_left + v * talv::kBlockFrames, stems_right + v * talv::kBlockFrames};
      for (int c = 0; c < 2; ++c) stems[v][c].insert(stems[v][c].end(), side[c], side[c] + talv::kBlockFrames);
    }
  }
  std::vector<float> mix[2], stems[talv::kVoiceCount][2];
};

// send_a_mode and send_a_quality (choice indexes) replace the demo's own
// when not negative.
void RenderDemoTake(int blocks, DemoTake& take, int send_a_mode = -1, int send_a_quality = -1) {
  auto project = std::make_unique<talv::Project>();
  talv::Settings settings;
  talv::AudioEngine engine(project.get(), &settings);
  project->Reset(engine.rack());
  project->LoadDemo(engine.rack());
  for (int p = 0; p < talv::kGranularParamCount; ++p) {
    const talv::ParamDescriptor& d = talv::GranularParamTable()[p];
    const int choice = std::string(d.name) == "MODE" ? send_a_mode : std::string(d.name) == "QUALITY" ? send_a_quality : -1;
    if (choice >= 0) project->fx.granular[p] = static_cast<float>(choice) / static_cast<float>(d.choice_count - 1);
  }
  engine.Start(0);
  engine.recorder = &take;
  engine.events.Push({talv::EngineEventType::Play, 0, 0, 0, 0});
  float left[talv::kBlockFrames], right[talv::kBlockFrames];
  for (int b = 0; b < blocks; ++b) engine.RenderBlock(left, right);
}

int RenderDemo(const std::string& prefix, double seconds) {
  DemoTake take;
  RenderDemoTake(static_cast<int>(std::ceil(seconds * talv::kSampleRate / talv::kBlockFrames)), take);
  for (int v = 0; v < talv::kVoiceCount; ++v) {
    float peak = 0.0f;
    for (int side = 0; side < 2; ++side)
      for (float x : take.stems[v][side]) peak = std::fmax(peak, std::fabs(x));
    printf("stem %d peak %.3f\n", v + 1, peak);
  }
  bool ok = talv::tools::WriteWav16(prefix + "_mix.wav", {&take.mix[0], &take.mix[1]});
  for (int v = 0; v < talv::kVoiceCount; ++v)
    ok = talv::tools::WriteWav16(prefix + "_" + std::to_string(v + 1) + ".wav",
                                 {&take.stems[v][0], &take.stems[v][1]}) &&
         ok;
  return ok ? 0 : 1;
}

bool WriteRaw(const std::string& path, const std::vector<float>& l, const std::vector<float>& r) {
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return false;
  for (size_t i = 0; i < l.size(); ++i) {
    fwrite(&l[i], sizeof(float), 1, f);
    fwrite(&r[i], sizeof(float), 1, f);
  }
  return fclose(f) == 0;
}

// Plays notes on one engine the way its voice does: 24-sample slices, the
// external input fed once per block; a negative pitch follows the notes.
void RenderNotes(talv::Engine& engine, const float* params, const std::vector<Note>& notes, float pitch,
                 double input_hz, size_t frames, std::vector<float>& left, std::vector<float>& right) {
  left.assign(frames + talv::kBlockFrames, 0.0f);
  right.assign(frames + talv::kBlockFrames, 0.0f);
  float in_l[talv::kBlockFrames], in_r[talv::kBlockFrames];
  int source = -1;
  const bool follow = pitch < 0.0f;
  if (follow) pitch = notes.empty() ? 60.0f : static_cast<float>(notes.front().note);
  for (size_t block = 0; block < frames; block += talv::kBlockFrames) {
    if (engine.ModSourceVoice(params, &source)) {
      for (int i = 0; i < talv::kBlockFrames; ++i) {
        in_l[i] = in_r[i] = static_cast<float>(
            0.5 * std::sin(2.0 * std::numbers::pi * input_hz * static_cast<double>(block + i) / talv::kSampleRate));
      }
      engine.SetExternalInput(in_l, in_r, talv::kBlockFrames);
    }
    for (size_t s = block; s < block + talv::kBlockFrames; s += talv::kSliceFrames) {
      const double t0 = static_cast<double>(s) / talv::kSampleRate;
      const double t1 = static_cast<double>(s + talv::kSliceFrames) / talv::kSampleRate;
      for (const Note& n : notes) {
        if (n.time + n.length >= t0 && n.time + n.length < t1) engine.NoteOff();
        if (n.time >= t0 && n.time < t1) {
          engine.NoteOn(n.note, n.velocity);
          if (follow) pitch = static_cast<float>(n.note);
        }
      }
      engine.Render(params, &left[s], &right[s], talv::kSliceFrames, pitch);
    }
  }
  left.resize(frames);
  right.resize(frames);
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

// SECONDS as a number of seconds above 0 and at most kMaxSeconds; false,
// with a message, for anything else.
bool ParseSeconds(const char* text, float& seconds) {
  if (talv::ParseFloatField(text, seconds) && seconds > 0.0f && seconds <= kMaxSeconds) return true;
  fprintf(stderr, "SECONDS must be a number of seconds above 0 and at most %g, not %s\n",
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

void DefaultParams(const talv::Engine& engine, float* params) {
  const int count = engine.ParamCount();
  for (int p = 0; p < count; ++p) params[p] = engine.ParamTable()[p].default_value;
  for (int p = 0; p < talv::kCommonParamCount; ++p)
    params[count + p] = talv::CommonParamTable()[p].default_value;
}

int Fingerprint(const std::string& dir) {
  bool ok = true;
  const std::vector<Note> notes = {{0.0, 0.4, 36, 0.8f}, {0.5, 0.4, 60, 1.0f}, {1.0, 0.4, 96, 0.6f}};
  const size_t frames = static_cast<size_t>(1.6 * talv::kSampleRate);
  std::vector<float> left, right;
  for (int v = 0; v < talv::kVoiceCount; ++v) {
    std::unique_ptr<talv::Engine> probe(talv::kDefaultEngineFactories[v]());
    float defaults[talv::kMaxVoiceParams] = {};
    DefaultParams(*probe, defaults);
    for (int p = 0; p < probe->ParamCount(); ++p) {
      const talv::ParamDescriptor& d = probe->ParamTable()[p];
      if (d.kind != talv::ParamKind::Choice || d.choice_count < 2) continue;
      for (int c = 0; c < d.choice_count; ++c) {
        // Knobs at their defaults, then all low, then all high.
        for (int knobs = 0; knobs < 3; ++knobs) {
          // A fresh engine per render, so no render depends on the one before.
          std::unique_ptr<talv::Engine> engine(talv::kDefaultEngineFactories[v]());
          engine->Init();
          float params[talv::kMaxVoiceParams];
          std::copy(defaults, defaults + talv::kMaxVoiceParams, params);
          for (int k = 0; k < probe->ParamCount() && knobs > 0; ++k) {
            if (probe->ParamTable()[k].kind != talv::ParamKind::Choice) params[k] = knobs == 1 ? 0.15f : 0.85f;
          }
          params[p] = static_cast<float>(c) / static_cast<float>(d.choice_count - 1);
          RenderNotes(*engine, params, notes, -1.0f, 220.0, frames, left, right);
          char name[64];
          snprintf(name, sizeof name, "/v%d_p%02d_c%02d_k%d.f32", v + 1, p, c, knobs);
          ok = WriteRaw(dir + name, left, right) && ok;
        }
      }
    }
  }
  DemoTake take;
  RenderDemoTake(16 * talv::kSampleRate / talv::kBlockFrames, take);
  ok = WriteRaw(dir + "/demo_mix.f32", take.mix[0], take.mix[1]) && ok;
  for (int v = 0; v < talv::kVoiceCount; ++v)
    ok = WriteRaw(dir + "/demo_" + std::to_string(v + 1) + ".f32", take.stems[v][0], take.stems[v][1]) && ok;
  // Send A's every mode at its best and plainest quality.
  for (int mode = 0; mode < 4; ++mode) {
    for (int quality : {0, 3}) {
      DemoTake send;
      RenderDemoTake(8 * talv::kSampleRate / talv::kBlockFrames, send, mode, quality);
      char name[64];
      snprintf(name, sizeof name, "/demo_send_a_m%d_q%d.f32", mode, quality);
      ok = WriteRaw(dir + name, send.mix[0], send.mix[1]) && ok;
    }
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

  const size_t frames = static_cast<size_t>(seconds * talv::kSampleRate);
  std::vector<float> left, right;
  RenderNotes(*engine, params, notes, pitch, input_hz, frames, left, right);
  return talv::tools::WriteWav16(argv[2], {&left, &right}) ? 0 : 1;
}

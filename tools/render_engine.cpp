// Renders one voice engine to a 16-bit stereo WAV for listening, driven the
// way its voice drives it (24-sample slices, one block's external input).
//   render_engine VOICE OUT.wav SECONDS [NAME=VALUE] [note=TIME:NOTE[:LENGTH[:VELOCITY]]]
//                 [pitch=NOTE] [input=HZ]
// NAME is a parameter's name or short name; VALUE is 0..1. `input` feeds a
// sine of that frequency as the engine's external input.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/engine.h"
#include "core/host.h"
#include "core/param_descriptor.h"

namespace {

struct Note {
  double time, length;
  int note;
  float velocity;
};

void Put(FILE* f, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) fputc((v >> (8 * i)) & 0xFF, f);
}

bool WriteWav(const char* path, const std::vector<float>& l, const std::vector<float>& r) {
  FILE* f = fopen(path, "wb");
  if (!f) return false;
  const uint32_t data = static_cast<uint32_t>(l.size() * 4);
  fwrite("RIFF", 1, 4, f);
  Put(f, 36 + data, 4);
  fwrite("WAVEfmt ", 1, 8, f);
  Put(f, 16, 4);
  Put(f, 1, 2);
  Put(f, 2, 2);
  Put(f, talv::kSampleRate, 4);
  Put(f, talv::kSampleRate * 4, 4);
  Put(f, 4, 2);
  Put(f, 16, 2);
  fwrite("data", 1, 4, f);
  Put(f, data, 4);
  for (size_t i = 0; i < l.size(); ++i) {
    for (float x : {l[i], r[i]}) {
      const float c = std::fmax(-1.0f, std::fmin(1.0f, x));
      Put(f, static_cast<uint16_t>(static_cast<int16_t>(std::lrint(c * 32767.0f))), 2);
    }
  }
  return fclose(f) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    fprintf(stderr, "usage: %s VOICE OUT.wav SECONDS [NAME=VALUE] [note=T:N[:LEN[:VEL]]] [pitch=N] [input=HZ]\n",
            argv[0]);
    return 2;
  }
  const int voice = atoi(argv[1]) - 1;
  if (voice < 0 || voice >= talv::kVoiceCount) return 2;
  std::unique_ptr<talv::Engine> engine(talv::kDefaultEngineFactories[voice]());
  engine->Init();
  const int count = engine->ParamCount();
  float params[talv::kMaxVoiceParams] = {};
  for (int p = 0; p < count; ++p) params[p] = engine->ParamTable()[p].default_value;
  for (int p = 0; p < talv::kCommonParamCount; ++p)
    params[count + p] = talv::CommonParamTable()[p].default_value;

  std::vector<Note> notes;
  float pitch = 60.0f;
  double input_hz = 0.0;
  for (int a = 4; a < argc; ++a) {
    const std::string arg = argv[a];
    const size_t eq = arg.find('=');
    if (eq == std::string::npos) return 2;
    const std::string key = arg.substr(0, eq), value = arg.substr(eq + 1);
    if (key == "note") {
      Note n{0.0, 0.25, 60, 0.8f};
      sscanf(value.c_str(), "%lf:%d:%lf:%f", &n.time, &n.note, &n.length, &n.velocity);
      notes.push_back(n);
    } else if (key == "pitch") {
      pitch = std::stof(value);
    } else if (key == "input") {
      input_hz = std::stod(value);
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
      params[found] = std::stof(value);
    }
  }

  const size_t frames = static_cast<size_t>(std::stod(argv[3]) * talv::kSampleRate);
  std::vector<float> left(frames + talv::kBlockFrames), right(frames + talv::kBlockFrames);
  float in_l[talv::kBlockFrames], in_r[talv::kBlockFrames];
  int source = -1;
  for (size_t block = 0; block < frames; block += talv::kBlockFrames) {
    if (engine->ModSourceVoice(params, &source)) {
      for (int i = 0; i < talv::kBlockFrames; ++i) {
        in_l[i] = in_r[i] = static_cast<float>(
            0.5 * std::sin(2.0 * M_PI * input_hz * static_cast<double>(block + i) / talv::kSampleRate));
      }
      engine->SetExternalInput(in_l, in_r, talv::kBlockFrames);
    }
    for (size_t s = block; s < block + talv::kBlockFrames; s += talv::kSliceFrames) {
      const double t0 = static_cast<double>(s) / talv::kSampleRate;
      const double t1 = static_cast<double>(s + talv::kSliceFrames) / talv::kSampleRate;
      for (const Note& n : notes) {
        if (n.time + n.length >= t0 && n.time + n.length < t1) engine->NoteOff();
        if (n.time >= t0 && n.time < t1) engine->NoteOn(n.note, n.velocity);
      }
      engine->Render(params, &left[s], &right[s], talv::kSliceFrames, pitch);
    }
  }
  left.resize(frames);
  right.resize(frames);
  return WriteWav(argv[2], left, right) ? 0 : 1;
}

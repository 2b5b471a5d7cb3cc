/*
 * Times the drawing of the user interface into a plain pixel buffer in memory. One app, built over
 * the demo project and an engine that is never started here, is switched through a table of pages
 * at each screen size. For every pair it prints two medians: a full draw, and the check whether
 * the picture has changed. Missing fonts end the benchmark with status 1 before anything is timed.
 */
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench.h"
#include "core/audio_engine.h"
#include "io/midi_io.h"
#include "io/wav_recorder.h"
#include "ui/app.h"
#include "ui/canvas.h"

namespace {

struct PageCase {
  const char* name;
  talv::Page page;
  bool overlay;
};

// Two entries share the Seq page and differ only in the lock overlay, so the flag has to be set
// for each case.
constexpr PageCase kPages[] = {
    {"rack", talv::Page::Rack, false}, {"voice", talv::Page::Voice, false},
    {"seq", talv::Page::Seq, false},   {"locks", talv::Page::Seq, true},
    {"mix", talv::Page::Mix, false},   {"fx", talv::Page::Fx, false},
    {"sys", talv::Page::Sys, false},
};

// Fonts from the argument, else TALVIREN_HOME, else beside the program, as
// the program itself finds them.
std::string FontFolder(int argc, char** argv) {
  if (argc > 1) return argv[1];
  const char* home = std::getenv("TALVIREN_HOME");
  // A variable that is set but empty counts as unset.
  if (home && *home) return std::string(home) + "/assets/fonts";
  // With the error code a failed read does not throw, and the folder is then looked for under the
  // current directory.
  std::error_code ec;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  return (ec ? std::filesystem::path(".") : self.parent_path()).string() + "/assets/fonts";
}

}  // namespace

// Median time of App::Draw per page at the two screen sizes the program
// meets: the native 640x480 and the 1024x768 window.
int BenchUi(int argc, char** argv) {
  auto project = std::make_unique<talv::Project>();
  talv::Settings settings;
  talv::AudioEngine engine(project.get(), &settings);
  project->LoadDemo(engine.rack());
  talv::WavRecorder recorder;
  talv::MidiIo midi("/nonexistent", {});
  talv::App app(project.get(), &settings, &engine, &recorder, &midi, ".");
  talv::Canvas canvas;
  const std::string fonts = FontFolder(argc, argv);
  if (!canvas.LoadFonts(fonts)) {
    std::fprintf(stderr, "fonts missing in %s\n", fonts.c_str());
    return 1;
  }

  constexpr int kRuns = 60;
  const int sizes[2][2] = {{640, 480}, {1024, 768}};
  for (const auto& size : sizes) {
    std::vector<uint32_t> pixels(static_cast<size_t>(size[0]) * size[1]);
    for (const PageCase& p : kPages) {
      app.SetPage(static_cast<int>(p.page));
      app.lock_overlay_open = p.overlay;
      app.RebuildControls();
      std::vector<double> us, sketch_us;
      // The first 5 of the 65 rounds are run but not recorded, which leaves 60 samples.
      for (int i = 0; i < kRuns + 5; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        canvas.Bind(pixels.data(), size[0], size[1], size[0]);
        app.Draw(canvas);
        const auto t1 = std::chrono::steady_clock::now();
        // The app moves on by a thirtieth of a second between the two timed spans, so its cost is
        // in neither figure.
        app.Update(1.0f / 30.0f);
        // What an idle frame costs: the check that finds nothing to draw.
        const auto t2 = std::chrono::steady_clock::now();
        app.PictureChanged(canvas);
        const auto t3 = std::chrono::steady_clock::now();
        if (i >= 5) {
          us.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
          sketch_us.push_back(std::chrono::duration<double, std::micro>(t3 - t2).count());
        }
      }
      // Sorting puts the median in the middle: with 60 samples that is index 30, the upper of the
      // two middle values.
      std::sort(us.begin(), us.end());
      std::sort(sketch_us.begin(), sketch_us.end());
      std::printf("draw_us_%s_%d %.1f us\n", p.name, size[0], us[us.size() / 2]);
      std::printf("check_us_%s_%d %.1f us\n", p.name, size[0], sketch_us[sketch_us.size() / 2]);
    }
  }
  return 0;
}

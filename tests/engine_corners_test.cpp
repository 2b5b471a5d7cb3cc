// Every engine of the rack at the corners of every parameter, over the whole
// keyboard and under rapid retriggers: both outputs stay finite and below the
// engine's bound, and under the sanitizers nothing on the way is undefined.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <iterator>
#include <limits>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "core/engine.h"
#include "support/engine_probe.h"
#include "support/signal.h"

namespace talv::testing {
namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();

// The values a stored parameter can hold that an engine must survive: the
// ends and middle of its range, beyond either end, and no number at all.
struct Corner {
  float value;
  const char* name;
};
constexpr Corner kCorners[] = {{0.0f, "0"},  {0.5f, "0.5"}, {1.0f, "1"},  {-1.0f, "-1"},
                               {2.0f, "2"},  {std::numeric_limits<float>::quiet_NaN(), "NaN"},
                               {kInf, "inf"}, {-kInf, "-inf"}};

// The in-range corners that every two parameters meet in.
constexpr float kLevels[] = {0.0f, 0.5f, 1.0f};

// A note and the pitch the voice renders it at: the keyboard's ends and
// middle, and pitches far beyond it, where TUNE, bends and LFOs take a note.
struct Played {
  int note;
  float pitch;
};
constexpr Played kPlayed[] = {{60, 60.0f},   {0, 0.0f},     {127, 127.0f}, {24, 24.0f},  {108, 108.0f},
                              {60, -200.0f}, {60, 400.0f}, {0, -60.0f},   {127, 140.0f}};

// A drum kit takes lanes for notes.
constexpr int kAllLanes = 15;

// One engine of the rack and the loudest peak it may reach.
struct EngineCase {
  int voice;
  float bound;
};

void PrintTo(const EngineCase& c, std::ostream* os) {
  *os << "voice " << c.voice + 1 << ", peak up to " << c.bound;
}

// Each bound follows from what limits the engine's output, or, where
// nothing does, from the loudest it was heard here with a margin.
constexpr EngineCase kRack[] = {
    // 16-bit frames at 1/32768, at most velocity 1's gain, less the middle
    // the adapter takes off the models whose waves stand off zero (within
    // full scale too): at most 2 (loudest heard 1.18).
    {0, 2.0f},
    // 16-bit frames less the middle that the adapter takes off VOSIM and
    // CHAOTIC FM (within full scale too), at 0.9: at most 1.8 into the 2:1
    // decimator, whose taps' magnitudes sum to 1.30 (loudest heard 1.66).
    {1, 2.34f},
    // A limiter holds it at full scale (loudest heard 0.99); 3 dB for a jump
    // faster than the limiter's attack.
    {2, 1.41f},
    // Nothing but an energy guard, which only silences a block once its
    // mean square reaches 200: with the pitch jumping every slice the object
    // rings up to 16.5 (+24 dBFS) first. Twice that.
    {3, 33.0f},
    // The slopes' 8 V at the adapter's 0.16, and 3 dB for the overshoot of a
    // slope whose mode or pitch jumps (loudest heard 1.54).
    {4, 1.81f},
    // 16-bit frames at 1/32768 through the two poles of the low cut, whose
    // impulse response sums to 2.43 in magnitude (loudest heard 1.15).
    {5, 2.44f},
    // Four 16-bit drums at their levels, panned: 0.7 (1.2 hat + 0.9 snare +
    // kick + FM drum) on the right (loudest heard 2.54).
    {6, 2.87f},
    // Six oscillators, each at 0.28 of full scale at most and centred on
    // zero: a pulse of width 0.9 reaches 1.8 (loudest heard 2.36).
    {7, 3.03f},
};

std::string CaseName(const ::testing::TestParamInfo<EngineCase>& info) {
  std::unique_ptr<Engine> e(kDefaultEngineFactories[info.param.voice]());
  std::string name = "Voice" + std::to_string(info.param.voice + 1) + "_";
  for (const char* p = e->DisplayName(); *p; ++p)
    name += p == e->DisplayName() ? *p : static_cast<char>(std::tolower(static_cast<unsigned char>(*p)));
  return name;
}

// Rows of levels (row[f] < levels[f]) in which every two factors meet in
// every pair of their levels, and a lone factor takes each of its own: a
// greedy all-pairs design.
std::vector<std::vector<int>> AllPairs(const std::vector<int>& levels) {
  const size_t n = levels.size();
  if (n < 2) {
    std::vector<std::vector<int>> rows(n == 0 ? 1 : static_cast<size_t>(levels[0]));
    for (size_t a = 0; n == 1 && a < rows.size(); ++a) rows[a] = {static_cast<int>(a)};
    return rows;
  }
  std::vector<std::vector<std::vector<bool>>> open(n, std::vector<std::vector<bool>>(n));
  size_t left = 0;
  for (size_t f = 0; f < n; ++f)
    for (size_t g = f + 1; g < n; ++g) {
      open[f][g].assign(static_cast<size_t>(levels[f] * levels[g]), true);
      left += open[f][g].size();
    }
  auto cell = [&](size_t f, int a, size_t g, int b) {
    if (f > g) {
      std::swap(f, g);
      std::swap(a, b);
    }
    return open[f][g][static_cast<size_t>(a * levels[g] + b)];
  };
  std::vector<std::vector<int>> rows;
  while (left > 0) {
    std::vector<int> row(n, -1);
    // Seeded with the first pair still open, so that every row closes one.
    for (size_t f = 0; f < n && row[f] < 0; ++f)
      for (size_t g = f + 1; g < n && row[f] < 0; ++g)
        for (size_t k = 0; k < open[f][g].size(); ++k)
          if (open[f][g][k]) {
            row[f] = static_cast<int>(k) / levels[g];
            row[g] = static_cast<int>(k) % levels[g];
            break;
          }
    // Every other factor takes the level that closes the most open pairs.
    for (size_t h = 0; h < n; ++h) {
      if (row[h] >= 0) continue;
      int best_gain = -1;
      for (int a = 0; a < levels[h]; ++a) {
        int gain = 0;
        for (size_t f = 0; f < n; ++f) gain += f != h && row[f] >= 0 && cell(h, a, f, row[f]);
        if (gain > best_gain) {
          best_gain = gain;
          row[h] = a;
        }
      }
    }
    for (size_t f = 0; f < n; ++f)
      for (size_t g = f + 1; g < n; ++g)
        if (cell(f, row[f], g, row[g])) {
          open[f][g][static_cast<size_t>(row[f] * levels[g] + row[g])] = false;
          --left;
        }
    rows.push_back(std::move(row));
  }
  return rows;
}

// Parameter values to play, by index into the voice's array, and what they
// are for a failure's message.
struct Patch {
  std::vector<std::pair<int, float>> values;
  std::string what;
};

class EveryEngine : public ::testing::TestWithParam<EngineCase> {
 protected:
  EveryEngine() : table_(kDefaultEngineFactories[GetParam().voice]()) {
    count_ = table_->ParamCount();
    drum_kit_ = table_->IsDrumKit();
    for (int p = 0; p < count_; ++p) {
      const int labels = Descriptor(p).choice_count;
      if (labels > models_) {
        model_ = p;
        models_ = labels;
      }
    }
    for (int p = 0; p < count_; ++p)
      if (p != model_) (Descriptor(p).choice_count > 1 ? choices_ : knobs_).push_back(p);
  }

  const ParamDescriptor& Descriptor(int p) const { return table_->ParamTable()[p]; }
  const char* Name(int p) const { return Descriptor(p).name; }
  int Labels(int p) const { return Descriptor(p).choice_count; }
  float Label(int p, int index) const {
    return static_cast<float>(index) / static_cast<float>(Labels(p) - 1);
  }

  // A fresh engine on model m of the model choice (if it has one), with
  // another voice's sine to listen to if it likes.
  std::unique_ptr<EngineProbe> Fresh(int m) const {
    auto probe = std::make_unique<EngineProbe>(kDefaultEngineFactories[GetParam().voice]());
    if (model_ >= 0) probe->SetChoice(model_, m);
    probe->FeedSine(220.0, 1.0f);
    return probe;
  }
  std::string ModelName(int m) const {
    return model_ >= 0 ? std::string(Name(model_)) + " " + Descriptor(model_).choices[m] + ", " : "";
  }

  // Every sample of both outputs a number within the engine's bound; the
  // first that is not fails with `what`.
  bool Heard(const std::vector<float>& l, const std::vector<float>& r, const std::string& what) {
    if (!AllFinite(l) || !AllFinite(r)) {
      ADD_FAILURE() << what << ": a sample that is no finite number";
      return false;
    }
    const float peak = std::max(Peak(l), Peak(r));
    if (peak > GetParam().bound) {
      ADD_FAILURE() << what << ": peak " << peak << ", above " << GetParam().bound;
      return false;
    }
    return true;
  }

  // Every played note struck in turn; then, on the last, new notes every
  // slice (inside a drum's trigger pulse), two within one slice, one at
  // velocity 0, and the release.
  void Perform(EngineProbe& probe, std::vector<float>* l, std::vector<float>* r) const {
    for (const Played& p : kPlayed) {
      probe.NoteOn(drum_kit_ ? kAllLanes : p.note, 1.0f);
      probe.Render(Samples(0.03), p.pitch, l, r);
    }
    const Played& last = kPlayed[std::size(kPlayed) - 1];
    for (int k = 0; k < 8; ++k) {
      probe.NoteOn(drum_kit_ ? 1 + k : (last.note + 7 * k) % 128, k % 2 == 0 ? 1.0f : 0.5f);
      probe.Render(kSliceFrames, last.pitch, l, r);
    }
    probe.NoteOn(drum_kit_ ? kAllLanes : last.note, 1.0f);
    probe.NoteOn(drum_kit_ ? kAllLanes : 60, 0.5f);
    probe.Render(Samples(0.02), last.pitch, l, r);
    probe.NoteOn(drum_kit_ ? kAllLanes : 72, 0.0f);
    probe.Render(Samples(0.02), last.pitch, l, r);
    probe.NoteOff();
    probe.Render(Samples(0.05), last.pitch, l, r);
  }

  // The patches that take every parameter but the model choice through its
  // corners: all of them (the common seven too) at each corner at once, and
  // again with the other choices through every pair of their labels; each
  // alone at each corner, the rest at their defaults; and every two through
  // every pair of in-range corners (a choice through every label).
  std::vector<Patch> Patches() const {
    std::vector<Patch> patches;
    std::vector<int> labels;
    for (int p : choices_) labels.push_back(Labels(p));
    for (const Corner& c : kCorners) {
      Patch every{{}, std::string("every parameter at ") + c.name};
      for (int p = 0; p < count_ + kCommonParamCount; ++p)
        if (p != model_) every.values.push_back({p, c.value});
      patches.push_back(every);
      if (choices_.empty()) continue;
      for (const std::vector<int>& row : AllPairs(labels)) {
        Patch labelled = every;  // later values win
        for (size_t i = 0; i < choices_.size(); ++i) {
          labelled.values.push_back({choices_[i], Label(choices_[i], row[i])});
          labelled.what +=
              std::string(", but ") + Name(choices_[i]) + " " + Descriptor(choices_[i]).choices[row[i]];
        }
        patches.push_back(std::move(labelled));
      }
    }
    for (int p = 0; p < count_; ++p)
      if (p != model_)
        for (const Corner& c : kCorners)
          patches.push_back({{{p, c.value}}, std::string(Name(p)) + " at " + c.name});
    std::vector<int> swept = knobs_;
    swept.insert(swept.end(), choices_.begin(), choices_.end());
    labels.assign(knobs_.size(), static_cast<int>(std::size(kLevels)));
    for (int p : choices_) labels.push_back(Labels(p));
    for (const std::vector<int>& row : AllPairs(labels)) {
      Patch pair;
      for (size_t i = 0; i < swept.size(); ++i) {
        const int p = swept[i];
        const float value = Labels(p) > 1 ? Label(p, row[i]) : kLevels[row[i]];
        pair.values.push_back({p, value});
        pair.what += std::string(i ? ", " : "") + Name(p) + " " + std::to_string(value);
      }
      patches.push_back(std::move(pair));
    }
    return patches;
  }

  std::unique_ptr<Engine> table_;
  int count_ = 0;
  bool drum_kit_ = false;
  int model_ = -1;  // the choice with the most labels, swept around all the rest
  int models_ = 1;
  std::vector<int> knobs_, choices_;  // the other parameters
};

TEST_P(EveryEngine, EveryParameterAtEveryCorner) {
  const std::vector<Patch> patches = Patches();
  for (int m = 0; m < models_; ++m)
    for (const Patch& patch : patches) {
      auto probe = Fresh(m);
      for (const auto& [p, value] : patch.values) probe->params[p] = value;
      std::vector<float> l, r;
      Perform(*probe, &l, &r);
      if (!Heard(l, r, ModelName(m) + patch.what)) return;
    }
}

// Every note, struck every slice or every other one, at every velocity, up
// and down the keyboard.
TEST_P(EveryEngine, EveryNote) {
  for (int m = 0; m < models_; ++m) {
    auto probe = Fresh(m);
    std::vector<float> l, r;
    for (int note = 0; note < 128; ++note) {
      probe->NoteOn(note, static_cast<float>(note % 5) / 4.0f);
      probe->Render(2 * kSliceFrames, static_cast<float>(note), &l, &r);
    }
    for (int note = 127; note >= 0; --note) {
      probe->NoteOn(note, 1.0f);
      probe->Render(kSliceFrames, static_cast<float>(note), &l, &r);
    }
    probe->NoteOff();
    probe->Render(Samples(0.05), 0.0f, &l, &r);
    if (!Heard(l, r, ModelName(m) + "notes 0 to 127 and back")) return;
  }
}

// Each parameter swept across its range a step every slice, then thrown from
// end to end, while the pitch jumps across the keyboard every slice; with
// all the others at each corner in turn.
TEST_P(EveryEngine, KnobsMovingEverySlice) {
  constexpr int kSteps = 48;
  for (int m = 0; m < models_; ++m)
    for (const Corner& c : kCorners) {
      auto probe = Fresh(m);
      for (int p = 0; p < count_ + kCommonParamCount; ++p)
        if (p != model_) probe->params[p] = c.value;
      std::vector<float> l, r;
      probe->NoteOn(drum_kit_ ? kAllLanes : 60, 1.0f);
      for (int p = 0; p < count_; ++p) {
        const float kept = probe->params[p];
        for (int step = 0; step <= kSteps + 4; ++step) {
          probe->params[p] =
              step <= kSteps ? static_cast<float>(step) / kSteps : static_cast<float>(step % 2);
          probe->Render(kSliceFrames, step % 2 ? 127.0f : 0.0f, &l, &r);
        }
        probe->params[p] = kept;
      }
      if (!Heard(l, r, ModelName(m) + "every parameter swept from all at " + c.name)) return;
    }
}

INSTANTIATE_TEST_SUITE_P(Rack, EveryEngine, ::testing::ValuesIn(kRack), CaseName);

}  // namespace
}  // namespace talv::testing

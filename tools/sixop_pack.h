/*
 * Parsing is one pass inside the Parser constructor, which splits the text into lines and tokens
 * and hands them to Line for dispatch. A patch line opens a voice with defaults, the lines after
 * it overwrite bytes of that voice, and the next patch line or the end of the text closes it
 * through Finish. The first failure records a message with its line number and stops the pass.
 * Parse exposes the result as it stands, while PackBank also insists on a full bank and flattens
 * it to 4096 bytes.
 */
#pragma once
// Reads the readable six-operator patch descriptions of tools/sixop/*.txt and
// packs them into 32-voice banks of 128-byte voices. Used by the bank packer
// and by the test that checks the committed banks.

#include <array>
#include <cmath>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

namespace sixop_pack {

using Voice = std::array<uint8_t, 128>;

// The three vectors grow together in Finish, so one index names the same patch in each. After a
// failure they still hold the patches closed before it, so check error first.
struct Result {
  std::vector<Voice> voices;
  std::vector<bool> pitched;        // not packed: tells tests which patches have a tuned fundamental
  std::vector<std::string> family;  // not packed: the audit's family of each patch, empty if none
  std::string error;                // empty on success
};

inline const char* const kBankFiles[] = {"tools/sixop/keys_bells.txt", "tools/sixop/basses_plucks.txt",
                                         "tools/sixop/brass_organs_pads.txt"};

namespace detail {

inline bool Number(const std::string& token, double* value) {
  std::istringstream in(token);
  in >> *value;
  // Requiring the end of the stream rejects trailing characters: 1.5 passes, 1.5x does not.
  return !in.fail() && in.eof();
}

// The index is the two-bit code that Operator packs into byte 11 of its block, so the order of
// names is part of the format.
inline int Curve(const std::string& name) {
  const char* const names[] = {"-lin", "-exp", "+exp", "+lin"};
  for (int i = 0; i < 4; ++i) {
    if (name == names[i]) return i;
  }
  return -1;
}

inline int Waveform(const std::string& name) {
  const char* const names[] = {"triangle", "saw-down", "saw-up", "square", "sine", "sample-hold"};
  for (int i = 0; i < 6; ++i) {
    if (name == names[i]) return i;
  }
  return -1;
}

// Coarse and fine settings nearest to a frequency ratio (coarse 0 is one half).
inline bool RatioSettings(double ratio, int* coarse, int* fine) {
  double best = 1e9;
  for (int c = 0; c < 32; ++c) {
    for (int f = 0; f < 100; ++f) {
      const double r = (c == 0 ? 0.5 : c) * (1.0 + 0.01 * f);
      // The small margin makes the first of equal matches win despite rounding. Ratio 3 is reached
      // by coarse 2 fine 50 (2 * 1.5) before coarse 3 fine 0, and the former is kept.
      if (std::fabs(r - ratio) < best - 1e-12) {
        best = std::fabs(r - ratio);
        *coarse = c;
        *fine = f;
      }
    }
  }
  // The nearest setting must lie within half a percent. A zero or negative ratio fails here too,
  // since its tolerance is not positive.
  return best <= 0.005 * ratio;
}

// Fixed frequencies span 1 Hz to about 9.8 kHz in steps of 1/100 decade.
inline bool FixedSettings(double hz, int* coarse, int* fine) {
  if (hz < 1.0) return false;
  // 440 Hz gives 264.3, rounded to 264, so coarse 2 and fine 64, which is about 436.5 Hz.
  const int x = static_cast<int>(std::lround(100.0 * std::log10(hz)));
  if (x > 399) return false;
  *coarse = x / 100;
  *fine = x % 100;
  return true;
}

class Parser {
 public:
  explicit Parser(const std::string& text) {
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
      ++line_number_;
      if (const size_t hash = line.find('#'); hash != std::string::npos) line.erase(hash);
      std::istringstream words(line);
      std::vector<std::string> tokens;
      for (std::string w; words >> w;) {
        if (w != "|") tokens.push_back(w);
      }
      // Returning here skips Finish, so a patch that failed halfway is not added to the result.
      if (!tokens.empty() && !Line(tokens)) return;
    }
    // The last patch has no following patch line to close it.
    Finish();
  }

  Result result;

 private:
  bool Fail(const std::string& what) {
    result.error = "line " + std::to_string(line_number_) + ": " + what;
    return false;
  }

  bool Int(const std::string& token, int lo, int hi, int* out) {
    double v;
    // The range is checked on the double, before the cast, so a huge number cannot overflow the
    // int. A token such as 5.0 counts as whole.
    if (!Number(token, &v) || v != std::floor(v) || v < lo || v > hi) {
      return Fail("'" + token + "' is not a whole number in " + std::to_string(lo) + ".." + std::to_string(hi));
    }
    *out = static_cast<int>(v);
    return true;
  }

  void Finish() {
    if (open_ && result.error.empty()) {
      // Operator n sets bit n - 1, so 63 means all six were seen. The line reported is the one
      // that closed the patch, not the one where it began.
      if (ops_seen_ != 63) {
        Fail("patch '" + name_ + "' does not describe all six operators");
        return;
      }
      result.voices.push_back(voice_);
      result.pitched.push_back(pitched_);
      result.family.push_back(family_);
    }
    open_ = false;
  }

  bool Line(const std::vector<std::string>& t) {
    const std::string& key = t[0];
    if (key == "patch") {
      Finish();
      // Finish returns nothing, so a failure of the previous patch shows only in the error.
      if (!result.error.empty()) return false;
      if (t.size() < 2) return Fail("patch needs a name");
      name_.clear();
      for (size_t i = 1; i < t.size(); ++i) name_ += (i > 1 ? " " : "") + t[i];
      if (name_.size() > 10) return Fail("name '" + name_ + "' is longer than 10 characters");
      voice_.fill(0);
      for (int i = 0; i < 10; ++i) voice_[118 + i] = i < static_cast<int>(name_.size()) ? name_[i] : ' ';
      voice_[117] = 24;  // no transpose
      // Fastest rates and four equal levels keep the pitch envelope flat unless a pitch_env line
      // replaces them.
      for (int i = 0; i < 4; ++i) {
        voice_[102 + i] = 99;
        voice_[106 + i] = 50;
      }
      ops_seen_ = 0;
      pitched_ = true;
      family_.clear();
      open_ = true;
      return true;
    }
    if (!open_) return Fail("'" + key + "' outside a patch");
    if (key == "voice") return Pairs(t);
    if (key == "lfo") return Pairs(t);
    if (key == "pitch_env") return PitchEnvelope(t);
    if (key.size() == 3 && key.compare(0, 2, "op") == 0 && key[2] >= '1' && key[2] <= '6') {
      return Operator(key[2] - '0', t);
    }
    return Fail("unknown line '" + key + "'");
  }

  bool Pairs(const std::vector<std::string>& t) {
    // The key plus whole pairs is an odd count; a key alone passes and changes nothing.
    if (t.size() % 2 == 0) return Fail("'" + t[0] + "' needs name value pairs");
    const bool lfo = t[0] == "lfo";
    for (size_t i = 1; i < t.size(); i += 2) {
      const std::string& k = t[i];
      const std::string& v = t[i + 1];
      if (!lfo && k == "pitched") {
        int x;
        if (!Int(v, 0, 1, &x)) return false;
        pitched_ = x != 0;
      } else if (!lfo && k == "family") {
        family_ = v;
      } else if (lfo && k == "wave") {
        const int x = Waveform(v);
        if (x < 0) return Fail("unknown LFO wave '" + v + "'");
        // The mask clears bits 1 to 3 only, so key_sync in bit 0 and pitch_sens from bit 4 survive
        // whatever order the settings come in.
        voice_[116] = static_cast<uint8_t>((voice_[116] & 0xF1) | (x << 1));
      } else if (!ByteSetting(lfo, k, v)) {
        return false;
      }
    }
    return true;
  }

  // The settings kept in a voice byte: a whole number in lo..hi, stored less
  // lo from bit `shift` up, the byte's `keep` bits left as they were.
  struct ByteField {
    bool lfo;
    const char* key;
    int lo, hi;
    int byte, shift;
    int keep;
  };
  static constexpr ByteField kByteFields[] = {
      {false, "algorithm", 1, 32, 110, 0, 0x00}, {false, "feedback", 0, 7, 111, 0, 0x08},
      {false, "key_sync", 0, 1, 111, 3, 0x07},   {false, "transpose", -24, 24, 117, 0, 0x00},
      {true, "speed", 0, 99, 112, 0, 0x00},      {true, "delay", 0, 99, 113, 0, 0x00},
      {true, "pitch_depth", 0, 99, 114, 0, 0x00}, {true, "amp_depth", 0, 99, 115, 0, 0x00},
      {true, "key_sync", 0, 1, 116, 0, 0xFE},    {true, "pitch_sens", 0, 7, 116, 4, 0x0F},
  };

  bool ByteSetting(bool lfo, const std::string& k, const std::string& v) {
    for (const ByteField& f : kByteFields) {
      if (f.lfo != lfo || k != f.key) continue;
      int x;
      if (!Int(v, f.lo, f.hi, &x)) return false;
      // Feedback 7 and key_sync 1 share byte 111 as 7 | 8 = 15; algorithm 32 is stored as 31.
      voice_[f.byte] = static_cast<uint8_t>((voice_[f.byte] & f.keep) | ((x - f.lo) << f.shift));
      return true;
    }
    return Fail("unknown setting '" + k + "'");
  }

  bool PitchEnvelope(const std::vector<std::string>& t) {
    if (t.size() != 9) return Fail("pitch_env needs four rates and four levels");
    for (int i = 0; i < 8; ++i) {
      int x;
      if (!Int(t[1 + i], 0, 99, &x)) return false;
      voice_[102 + i] = static_cast<uint8_t>(x);
    }
    return true;
  }

  // opN frequency detune output | rates x4 | levels x4 | break left right lcurve rcurve | rate_scale ams vel
  bool Operator(int n, const std::vector<std::string>& t) {
    if (t.size() != 20) return Fail("op" + std::to_string(n) + " needs 19 values");
    // Operators are stored in reverse, 17 bytes each: operator 6 starts at byte 0 and operator 1
    // at byte 85, ending just before the pitch envelope at 102.
    uint8_t* b = voice_.data() + 17 * (6 - n);
    const std::string& freq = t[1];
    int coarse = 0, fine = 0, mode = 0;
    double value;
    if (freq.size() > 2 && freq.compare(freq.size() - 2, 2, "Hz") == 0) {
      mode = 1;
      if (!Number(freq.substr(0, freq.size() - 2), &value) || !FixedSettings(value, &coarse, &fine)) {
        return Fail("no fixed frequency '" + freq + "'");
      }
    } else if (!Number(freq, &value) || !RatioSettings(value, &coarse, &fine)) {
      return Fail("no frequency ratio '" + freq + "'");
    }
    int detune, out, v[15];
    if (!Int(t[2], -7, 7, &detune) || !Int(t[3], 0, 99, &out)) return false;
    // These eleven are the four rates, four levels, break point and left and right depths, in the
    // order the block stores them.
    for (int i = 0; i < 11; ++i) {
      if (!Int(t[4 + i], 0, 99, &v[i])) return false;
    }
    const int left_curve = Curve(t[15]), right_curve = Curve(t[16]);
    if (left_curve < 0 || right_curve < 0) return Fail("curves are -lin, -exp, +exp or +lin");
    int rate_scale, ams, vel;
    if (!Int(t[17], 0, 7, &rate_scale) || !Int(t[18], 0, 3, &ams) || !Int(t[19], 0, 7, &vel)) return false;
    // Writing starts only once every value has passed its check.
    for (int i = 0; i < 11; ++i) b[i] = static_cast<uint8_t>(v[i]);
    b[11] = static_cast<uint8_t>(left_curve | (right_curve << 2));
    // Detune is stored plus 7 to stay non-negative: detune 0 with rate_scale 3 gives 3 | 56 = 59.
    b[12] = static_cast<uint8_t>(rate_scale | ((detune + 7) << 3));
    b[13] = static_cast<uint8_t>(ams | (vel << 2));
    b[14] = static_cast<uint8_t>(out);
    b[15] = static_cast<uint8_t>(mode | (coarse << 1));
    b[16] = static_cast<uint8_t>(fine);
    // A repeated operator line overwrites the earlier block and sets the same bit again.
    ops_seen_ |= 1 << (n - 1);
    return true;
  }

  int line_number_ = 0;
  bool open_ = false;
  int ops_seen_ = 0;
  bool pitched_ = true;
  std::string family_;
  std::string name_;
  Voice voice_{};
};

}  // namespace detail

inline Result Parse(const std::string& text) { return detail::Parser(text).result; }

// A whole bank: exactly 32 patches.
inline bool PackBank(const std::string& text, std::vector<uint8_t>* bank, std::string* error) {
  Result r = Parse(text);
  if (!r.error.empty()) {
    *error = r.error;
    return false;
  }
  // On either failure the caller's bank is left untouched.
  if (r.voices.size() != 32) {
    *error = std::to_string(r.voices.size()) + " patches, a bank holds 32";
    return false;
  }
  bank->clear();
  for (const Voice& v : r.voices) bank->insert(bank->end(), v.begin(), v.end());
  return true;
}

}  // namespace sixop_pack

#pragma once

namespace mesvik {

enum class PlaybackMode : int { kGranular = 0, kStretch = 1, kLoopDelay = 2, kSpectral = 3, kNone = 4 };

// Written by the owner before every block; the derived fields are filled
// by the processor for its players.
struct TextureParameters {
  float position = 0.0f;  // 0..1
  float size = 0.0f;      // 0..1
  float pitch = 0.0f;     // semitones, -24..24
  float density = 0.0f;
  float texture = 0.0f;
  float dry_wet = 0.0f;
  float stereo_spread = 0.0f;
  float feedback = 0.0f;
  float reverb = 0.0f;
  bool freeze = false;
  bool trigger = false;
  bool gate = false;

  // GRANULAR
  float grain_overlap = 0.0f;
  float grain_window_shape = 0.0f;
  bool regular_interval = false;
  // SPECTRAL
  float spectral_texture = 0.0f;
  float spectral_refresh = 0.0f;
  float spectral_phase_noise = 0.0f;
  float spectral_size_curve = 0.5f;
};

}  // namespace mesvik

#pragma once
#include <cstddef>
#include <complex>
#include <cstdint>
#include <string>
#include <vector>

// What a listener hears, measured on rendered audio: pitch, level, decay,
// spectrum, finiteness. Every sound test uses these instead of replaying the
// code's own arithmetic.
namespace talv::testing {

enum class Window { kHann, kBlackmanHarris };

double Cents(double measured, double expected);
// 440 * 2^((note - 69)/12).
double NoteHz(double note);

// In-place radix-2 transform, unscaled; the size is a power of two.
void Fft(std::vector<std::complex<double>>& a);

// Amplitude spectrum of x zero-padded to a power of two (at least
// min_size), scaled so that a sinusoid of amplitude A peaks near A; bin k is
// k * rate / (2 * size) Hz for the returned size.
std::vector<double> Spectrum(const std::vector<float>& x, Window window = Window::kHann,
                             size_t min_size = 0);
// Frequency of the strongest spectral peak between lo and hi Hz, refined by
// a parabola through the log magnitudes around it.
double PeakHz(const std::vector<float>& x, double rate, double lo, double hi);
// The fundamental near `expected` Hz: the strongest peak within a quarter
// tone of it. For pitch checks where the harmonics may be louder.
double PitchNear(const std::vector<float>& x, double rate, double expected);
// Mean frequency from interpolated upward zero crossings, first to last.
double PitchByZeroCrossings(const std::vector<float>& x, double rate);
// Amplitude of the component at hz in x[start, start + length), Hann-windowed.
double AmplitudeAt(const std::vector<float>& x, double rate, size_t start, size_t length,
                   double hz);
// Power-weighted mean frequency of the spectrum, in Hz.
double SpectralCentroid(const std::vector<float>& x, double rate);

// The largest magnitude, ignoring NaN.
float Peak(const float* x, size_t n);
float Peak(const std::vector<float>& x);
// Levels in dB relative to full scale (1.0); -inf for silence.
double RmsDb(const std::vector<float>& x, size_t from = 0, size_t to = SIZE_MAX);
double PeakDb(const std::vector<float>& x, size_t from = 0, size_t to = SIZE_MAX);
double Db(double amplitude);
// The loudest less the quietest RMS level (dB) of the whole windows of
// `window` samples from `from` on: how unevenly a steady sound moves.
double LevelSpreadDb(const std::vector<float>& x, size_t window, size_t from = 0);
// Seconds from `from` until the signal stays below `dbfs` for good (the
// sample after the last one above it); 0 when it never rises above it.
double SecondsUntilBelow(const std::vector<float>& x, double rate, double dbfs, size_t from = 0);

// Sum of squares over x[from, to).
double Energy(const std::vector<float>& x, size_t from = 0, size_t to = SIZE_MAX);
// The largest difference between neighbouring samples that ends in
// [from, to): how hard a click or a cut jumps.
float LargestStep(const std::vector<float>& x, size_t from = 0, size_t to = SIZE_MAX);

// x through a fourth-order Butterworth low-pass at `hz` (24 dB down an
// octave above), in double precision from rest: at a few Hz, the swing below
// the audio band that a listener feels as a thump, without the notes.
std::vector<double> LowPassed(const std::vector<float>& x, double rate, double hz);
// The same, high-pass (24 dB down an octave below).
std::vector<double> HighPassed(const std::vector<float>& x, double rate, double hz);
// The largest magnitude of x low-passed at 10 Hz.
double SubsonicSwing(const std::vector<float>& x, double rate);

// Uniform white noise in -level..level from a seeded generator.
std::vector<float> WhiteNoise(size_t count, float level, uint32_t seed = 1);

bool AllFinite(const std::vector<float>& x);
bool AllFinite(const float* x, size_t n);

// 16-bit stereo or mono WAV, for listening to what a test rendered.
bool WriteWav(const std::string& path, const std::vector<float>& left,
              const std::vector<float>& right, int rate);

// Counts heap allocations on every thread between Start and Stop. Linking a
// test that uses it replaces the global operator new of that executable.
class AllocationCounter {
 public:
  void Start();
  long Stop();  // allocations since Start
  long Bytes() const;  // bytes they asked for
};

}  // namespace talv::testing

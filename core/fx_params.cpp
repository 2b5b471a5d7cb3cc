/*
 * Holds the parameter tables of the granular, tape echo and reverb effects, and turns the echo's
 * TIME knob into a length in beats. The accessors return bare pointers to constant tables, so
 * callers need to know the row counts.
 */
#include "core/fx_params.h"

namespace talv {
namespace {

const char* const kModeLabels[] = {"GRANULAR", "STRETCH", "LOOP DELAY", "SPECTRAL"};
const char* const kOffOnLabels[] = {"OFF", "ON"};
const char* const kQualityLabels[] = {"16B STEREO", "16B MONO", "8B STEREO", "8B MONO"};
const char* const kTimeLabels[] = {"1/32", "1/16T", "1/16", "1/8T", "3/32", "1/8", "1/4T",
                                   "3/16", "1/4",   "1/2T", "3/8",  "1/2",  "3/4", "1 BAR"};
// Lengths in quarter-note beats, in the order of kTimeLabels: 1/16 is 0.25, 3/16 is 0.75 and the
// triplet 1/8T is a third. A label added or moved above needs the same change here.
constexpr float kEchoBeats[14] = {0.125f, 0.16666667f, 0.25f, 0.33333334f, 0.375f,
                                  0.5f,   0.6666667f,  0.75f, 1.0f,        1.3333334f,
                                  1.5f,   2.0f,        3.0f,  4.0f};

// A row's position is also its index in the project's stored granular values, so reordering rows
// changes what those values mean.
constexpr ParamDescriptor kGranular[] = {
    {"POSITION", "POS", ParamKind::Percent, 0.3f, 0, nullptr},
    {"SIZE", "SIZE", ParamKind::Percent, 0.5f, 0, nullptr},
    {"PITCH", "PITCH", ParamKind::Semitones, 0.5f, 0, nullptr},
    {"DENSITY", "DENS", ParamKind::Percent, 0.6f, 0, nullptr},
    {"TEXTURE", "TEXT", ParamKind::Percent, 0.5f, 0, nullptr},
    {"BLEND", "BLEND", ParamKind::Percent, 1.0f, 0, nullptr},
    {"SPREAD", "SPRD", ParamKind::Percent, 0.6f, 0, nullptr},
    {"FEEDBACK", "FDBK", ParamKind::Percent, 0.2f, 0, nullptr},
    {"REVERB", "VERB", ParamKind::Percent, 0.3f, 0, nullptr},
    {"MODE", "MODE", ParamKind::Choice, 0.0f, 4, kModeLabels},
    {"FREEZE", "FRZ", ParamKind::Choice, 0.0f, 2, kOffOnLabels},
    {"QUALITY", "QUAL", ParamKind::Choice, 0.0f, 4, kQualityLabels},
};

// The TIME default of 7/13 selects entry 7 of 14: floor(13 * 7/13 + 0.5) = 7, which is "3/16".
constexpr ParamDescriptor kEcho[] = {
    {"TIME", "TIME", ParamKind::Choice, 7.0f / 13.0f, 14, kTimeLabels},
    {"FEEDBACK", "FDBK", ParamKind::Percent, 0.45f, 0, nullptr},
    {"TONE", "TONE", ParamKind::Bipolar, 0.4f, 0, nullptr},
    {"PING-PONG", "PING", ParamKind::Percent, 0.6f, 0, nullptr},
    {"WOW", "WOW", ParamKind::Percent, 0.15f, 0, nullptr},
};

constexpr ParamDescriptor kReverb[] = {
    {"TIME", "TIME", ParamKind::Percent, 0.6f, 0, nullptr},
    {"DAMPING", "DAMP", ParamKind::Percent, 0.4f, 0, nullptr},
    {"DIFFUSION", "DIFF", ParamKind::Percent, 0.6f, 0, nullptr},
    {"INPUT", "INPUT", ParamKind::Percent, 0.5f, 0, nullptr},
};

}  // namespace

const ParamDescriptor* GranularParamTable() { return kGranular; }
const ParamDescriptor* TapeEchoParamTable() { return kEcho; }
const ParamDescriptor* ReverbParamTable() { return kReverb; }

// The 14 must equal the number of time labels, so that the knob picks the length its label shows.
// The default gives 0.75 beats.
float EchoDivisionBeats(float x) { return kEchoBeats[ChoiceIndex(x, 14)]; }

}  // namespace talv

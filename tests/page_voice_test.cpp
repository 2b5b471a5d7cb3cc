/*
 * Checks the VOICE page on a small rig whose voice 0 has a chosen number of engine parameters, and
 * once on the program's real rack. Tests write LFO settings, locks, parameters or scope samples
 * straight into project and engine, draw, and then look for text with TextAt or for single pixels
 * at fixed places. Engine parameters come first in a voice's list and the common ones follow, so a
 * common parameter's index is the engine count plus its own offset. The scope gain is carried from
 * one draw to the next, so its test depends on how many draws have run.
 */
#include <gtest/gtest.h>

#include "core/param_descriptor.h"
#include "support/app_rig.h"
#include "support/page_probe.h"
#include "ui/pages.h"
#include "ui/text_fit.h"
#include "ui/widgets.h"

namespace talv::testing {
namespace {

constexpr FontFace kMedium = FontFace::Medium;

// A VOICE page over voice 0 with `n` engine parameters.
struct VoicePage : AppRig {
  // The order matters: the count has to be set before Reset, which fills the project from the
  // rack, and SetPage comes last so that the page is built from the final parameter list.
  explicit VoicePage(int n = 9) {
    rig->voice(0)->param_count = n;
    project().Reset(engine().rack());
    app->SetPage(static_cast<int>(Page::Voice));
  }
  // Needs a focused control, since the pointer is used unchecked. The reference may go stale when
  // the controls are rebuilt, so the tests fetch it anew after a tap.
  const Control& Focused() { return *app->FocusedControl(); }
  LfoSettings& lfo(int k) { return project().voices[0].lfos[k]; }
};

TEST(VoicePage, CommonRowStaysPutWhateverTheParameterCount) {
  for (const int n : {9, 17}) {
    VoicePage r(n);
    r.app->RebuildControls();
    // Six knobs fit in a row, and the division rounds up: 9 parameters take 2 rows and 17 take 3.
    // The last of 17 has index 16, so it sits in column 4 of the third row, at x 304 and y 210.
    const int rows = (n + 5) / 6;
    const Control& last = r.app->controls[n - 1];
    EXPECT_EQ(last.x, 16.0f + 72.0f * ((n - 1) % 6)) << n;
    EXPECT_EQ(last.y, 82.0f + 64.0f * (rows - 1)) << n;
    for (int j = 0; j < kCommonParamCount; ++j) {
      const Control& c = r.app->controls[n + j];
      EXPECT_EQ(c.a, n + j);
      EXPECT_EQ(c.x, 16.0f + 62.0f * j);
      // The height does not depend on `rows`; this is what keeps the common knobs in place when
      // the engine changes.
      EXPECT_EQ(c.y, 280.0f);
    }
    // The 28 are four LFOs with seven fields each.
    EXPECT_EQ(r.app->controls.size(), static_cast<size_t>(n + kCommonParamCount + 28));
  }
}

TEST(VoicePage, CursorWalksFromKnobsToCommonKnobsToLfoFields) {
  VoicePage r(17);
  // Index 12 is the first knob of the third row, directly above the common row.
  r.Focus(ControlKind::Param, 12);
  r.Tap(Button::Down);
  EXPECT_EQ(r.Focused().a, 17) << "the first common knob below the third row";
  r.Tap(Button::Down);
  EXPECT_EQ(r.Focused().kind, ControlKind::LfoField);
  EXPECT_EQ(r.Focused().a, 0);
  EXPECT_EQ(r.Focused().b, kLfoFieldShape);
  r.Focus(ControlKind::LfoField, 0, kLfoFieldDestination);
  r.Tap(Button::Up);
  // DRIVE is the last of the seven common knobs, so with 17 engine parameters this is index 23.
  EXPECT_EQ(r.Focused().a, 17 + kDrive);
  r.Tap(Button::Up);
  EXPECT_EQ(r.Focused().kind, ControlKind::Param);
  EXPECT_LT(r.Focused().a, 17);
}

TEST(VoicePage, DetailPanelListsLfosAndTheSoundingLock) {
  VoicePage r;
  ASSERT_TRUE(EnsureFonts(r));
  r.Focus(ControlKind::Param, 2);
  r.Draw();
  EXPECT_TRUE(TextAt(r, kMono, "PARAMETER", kColourDim, kColourPanel, kAlignLeft, 9, 474, 40));
  EXPECT_TRUE(TextAt(r, kSemiBold, "P2", kColourText, kColourPanel, kAlignLeft, 13, 474, 52));
  EXPECT_TRUE(TextAt(r, kSemiBold, "30", kVoice, kColourPanel, kAlignLeft, 24, 474, 70));
  EXPECT_TRUE(TextAt(r, kMono, "X: ADD LFO", kColourDim, kColourPanel, kAlignLeft, 9, 474, 122));

  // LFO 1 modulates P2; LFO 2 targets it too but with depth 0, so it is left out.
  r.lfo(0).target = 2;
  r.lfo(0).depth = 0.5f;
  r.lfo(1).target = 2;
  r.lfo(1).depth = 0.0f;
  r.engine().playing.store(true);
  // The lock of 0.8 differs from the stored 0.3 on purpose: if the page showed the sounding value,
  // the text under the knob would read 80 and not 30.
  r.engine().voices[0].active_locks[2] = MakeLock(0.8f);
  r.Draw();
  const std::string line = "LFO1 +50% " + LfoRateText(r.lfo(0));
  EXPECT_TRUE(TextAt(r, kMono, line, kColourText, kColourPanel, kAlignLeft, 9, 474, 122));
  EXPECT_TRUE(
      TextAt(r, kMono, "P-LOCKED THIS STEP", kColourLock, kColourPanel, kAlignLeft, 9, 474, 134))
      << "right below the one LFO line: the depth-0 LFO is left out";
  // The knob's value text shows the stored value, in yellow while locked.
  EXPECT_TRUE(TextAt(r, kMedium, "30", kColourLock, kColourPanel, kAlignCentre, 9.5f, 194, 131));

  r.engine().playing.store(false);
  r.Draw();
  EXPECT_TRUE(TextAt(r, kMedium, "30", kColourText, kColourPanel, kAlignCentre, 9.5f, 194, 131))
      << "a lock only counts while the transport plays";
}

TEST(VoicePage, LfoFieldDetail) {
  VoicePage r;
  ASSERT_TRUE(EnsureFonts(r));
  r.lfo(2).target = kLfoTargetPitch;
  r.lfo(2).depth = -0.25f;
  r.lfo(2).retrigger = 1;
  r.lfo(2).shape = static_cast<uint8_t>(LfoShape::SawDown);
  // The rate field has the focus, yet the panel leads with destination and depth: it describes the
  // whole LFO, whichever field is chosen.
  r.Focus(ControlKind::LfoField, 2, kLfoFieldRate);
  r.Draw();
  EXPECT_TRUE(TextAt(r, kMono, "LFO 3", kColourDim, kColourPanel, kAlignLeft, 9, 474, 40));
  EXPECT_TRUE(TextAt(r, kSemiBold, "PITCH", kColourText, kColourPanel, kAlignLeft, 13, 474, 52));
  EXPECT_TRUE(TextAt(r, kSemiBold, "-25%", kVoice, kColourPanel, kAlignLeft, 24, 474, 70));
  EXPECT_TRUE(TextAt(r, kMono, "SAW DN  " + LfoRateText(r.lfo(2)), kColourText, kColourPanel,
                     kAlignLeft, 9, 474, 104));
  EXPECT_TRUE(
      TextAt(r, kMono, "RESTARTS ON NOTE", kColourDim, kColourPanel, kAlignLeft, 9, 474, 118));
}

TEST(VoicePage, ScopeGainGlidesTowardsFillingTheBox) {
  VoicePage r;
  r.Draw();
  // Each draw moves the gain 15 % of the way to its goal, so the first step from 1 towards 6 gives
  // 1.75. The result is exact only because a single draw has run.
  EXPECT_FLOAT_EQ(r.app->scope_gain, 1.0f + (6.0f - 1.0f) * 0.15f) << "silence aims at the limit 6";
  // After 80 more draws the distance left is about 5 times 0.85 to the power 81, far below the
  // tolerance.
  for (int i = 0; i < 80; ++i) r.Draw();
  EXPECT_NEAR(r.app->scope_gain, 6.0f, 0.01f);

  for (float& s : r.engine().voices[0].scope) s = 0.0f;
  // A single negative sample is enough, since the peak is a magnitude: 0.9 / 0.45 gives the goal
  // of 2.
  r.engine().voices[0].scope[40] = -0.45f;
  for (int i = 0; i < 80; ++i) r.Draw();
  EXPECT_NEAR(r.app->scope_gain, 2.0f, 0.01f) << "the peak fills 90 % of the half height";

  // A quiet level stays under the limit of 6; the trace then runs 21.5 below
  // the centre line, through the middle of a pixel row.
  for (float& s : r.engine().voices[0].scope) s = -21.5f / (28.0f * 6.0f);
  for (int i = 0; i < 80; ++i) r.Draw();
  EXPECT_NEAR(r.app->scope_gain, 6.0f, 0.001f);
  EXPECT_EQ(r.At(548, 215), kVoice);
  EXPECT_EQ(r.At(548, 194), kColourBackground);
}

TEST(VoicePage, EnvelopeBoxFollowsTheAmpEnvelopeChoice) {
  VoicePage r;
  ASSERT_TRUE(EnsureFonts(r));
  const int n = 9;
  // The project stores common parameters behind the nine engine ones, hence the offset n.
  r.project().voices[0].params[n + kAmpEnvelope] = 0.0f;
  r.project().voices[0].params[n + kSustain] = 47.5f / 64.0f;  // sustain line through a pixel row
  r.Draw();
  EXPECT_TRUE(TextAt(r, kMono, "ENGINE VCA (ENV OFF)", kColourDim, kColourPanel, kAlignLeft, 8.5f,
                     474, 234));
  EXPECT_TRUE(TextAt(r, kMono, "LPG / NATIVE", kColourKnobTrack, kColourBackground, kAlignCentre, 9,
                     548, 278));
  EXPECT_EQ(r.At(560, 270), kColourBackground);

  r.project().voices[0].params[n + kAmpEnvelope] = 1.0f;
  r.Draw();
  EXPECT_TRUE(
      TextAt(r, kMono, "AMP ENVELOPE", kColourDim, kColourPanel, kAlignLeft, 8.5f, 474, 234));
  EXPECT_EQ(r.At(560, 270), kVoice) << "the sustain segment";
  // Twenty pixels above the line the box must be empty, so the match above comes from a line and
  // not from a filled area.
  EXPECT_EQ(r.At(560, 250), kColourBackground);
}

TEST(VoicePage, LfoRowsShowActivityDepthAndDestination) {
  VoicePage r;
  ASSERT_TRUE(EnsureFonts(r));
  r.lfo(0).target = 3;
  r.lfo(0).depth = 0.5f;
  r.lfo(0).sync = 1;
  // The three rows separate the two conditions: LFO1 has depth and destination, LFO2 only depth,
  // LFO3 only a destination. Just the first may light up its name.
  r.lfo(1).depth = -0.5f;  // no destination
  r.lfo(2).target = 4;     // no depth
  r.Draw();
  EXPECT_TRUE(TextAt(r, kSemiBold, "LFO1", kVoice, kColourPanel, kAlignLeft, 10, 16, 360));
  EXPECT_TRUE(TextAt(r, kSemiBold, "LFO2", kColourDim, kColourPanel, kAlignLeft, 10, 16, 384));
  EXPECT_TRUE(TextAt(r, kSemiBold, "LFO3", kColourDim, kColourPanel, kAlignLeft, 10, 16, 408));

  // The bar's centre lies between the two sampled columns, 356 and 376, so one must be filled and
  // the other must show the bare chip.
  EXPECT_EQ(r.At(376, 366), kVoice) << "positive depth grows right of the centre";
  EXPECT_EQ(r.At(356, 366), kColourChip);
  EXPECT_EQ(r.At(356, 390), kVoice) << "negative depth grows left";
  EXPECT_EQ(r.At(376, 390), kColourChip);
  EXPECT_TRUE(TextAt(r, kMono, "+50", kColourDim, kColourChip, kAlignRight, 8, 406, 361));
  EXPECT_TRUE(TextAt(r, kMono, "-50", kColourDim, kColourChip, kAlignRight, 8, 406, 385));

  EXPECT_TRUE(TextAt(r, kMono, "SYNC", kColourAccent, kColourChip, kAlignLeft, 9, 274, 361));
  EXPECT_TRUE(TextAt(r, kMono, "FREE", kColourDim, kColourChip, kAlignLeft, 9, 274, 385));
  EXPECT_TRUE(TextAt(r, kMono, "P3", kColourText, kColourChip, kAlignLeft, 9, 422, 361));
  EXPECT_TRUE(TextAt(r, kMono, "---", kColourDim, kColourChip, kAlignLeft, 9, 422, 385));
  EXPECT_TRUE(TextAt(r, kMono, "P4", kColourText, kColourChip, kAlignLeft, 9, 422, 409));
}

// Every value text of every voice of the program's rack, drawn in the cell
// under its knob, stays inside that cell.
TEST(VoicePage, EveryValueOfEveryVoiceStaysInItsCell) {
  AppRig r(false, kDefaultEngineFactories);
  ASSERT_TRUE(EnsureFonts(r));
  r.app->SetPage(static_cast<int>(Page::Voice));
  r.Draw();  // binds the canvas: text widths follow its scale
  for (int v = 0; v < kVoiceCount; ++v) {
    r.app->SelectVoice(v);
    r.app->RebuildControls();
    // This count covers the engine's own parameters only; a control index from n upwards is a
    // common knob, whose value cell has its own span.
    const int n = r.engine().engine(v)->ParamCount();
    for (const Control& ctl : r.app->controls) {
      if (ctl.kind != ControlKind::Param) continue;
      const ParamDescriptor* d = r.engine().GetParamDescriptor(v, ctl.a);
      ASSERT_NE(d, nullptr);
      const TextSpan span = VoiceValueSpan(ctl, ctl.a >= n);
      EXPECT_GE(span.left, ctl.x);
      EXPECT_LE(span.right, ctl.x + ctl.w);
      // The bare text may be wider than the cell. What must hold is that the text fits after
      // FitToSpan has cut it.
      for (const float value : ShownValues(*d)) {
        const std::string text = FitToSpan(r.canvas, span, FormatParamValue(*d, value));
        EXPECT_LE(r.canvas.TextWidth(span.face, text, span.size), span.width())
            << "voice " << v + 1 << " " << d->name << " \"" << text << "\"";
      }
    }
  }

  // The page draws the cut text: voice 1's MODEL at its widest label.
  const ParamDescriptor* model = r.engine().GetParamDescriptor(0, 0);
  int label = 0;
  // The label is looked up by its text, so the test does not depend on its place in the list; the
  // assertion below stops it if the label is gone.
  while (label < model->choice_count && std::string(model->choices[label]) != "INHARM STRING")
    ++label;
  ASSERT_LT(label, model->choice_count);
  // A choice is stored as a fraction of the last index, so the first choice is 0 and the last is
  // 1.
  r.project().voices[0].params[0] = static_cast<float>(label) / (model->choice_count - 1);
  // The loop above left the last voice selected. The focus then goes to the last LFO field, away
  // from the knob whose text is compared.
  r.app->SelectVoice(0);
  r.Focus(ControlKind::LfoField, 3, 6);
  r.Draw();
  const Control& cell = r.app->controls[0];
  const std::string cut = FitToSpan(r.canvas, VoiceValueSpan(cell, false), "INHARM STRING");
  EXPECT_EQ(cut.back(), '.');
  EXPECT_TRUE(TextAt(r, kMedium, cut, kColourText, kColourPanel, kAlignCentre, 9.5f,
                     cell.x + cell.w / 2, cell.y + 49));
}

TEST(VoicePage, LfoDestinationNames) {
  AppRig r;  // nine engine parameters, then the seven common ones
  struct Case {
    int target;
    const char* name;
  };
  // The cases sit on the edges: 15 is the last parameter and 16 the first index past it, while 100
  // and 101 are the special targets. Numbers outside both ranges must read as no destination and
  // never index the table.
  for (const Case c :
       {Case{-1, "---"}, Case{0, "P0"}, Case{9, "AMP ENVELOPE"}, Case{15, "DRIVE"}, Case{16, "---"},
        Case{99, "---"}, Case{100, "PITCH"}, Case{101, "AMP"}, Case{102, "---"}, Case{-5, "---"}})
    EXPECT_EQ(LfoDestinationName(r.engine(), 0, c.target), c.name) << c.target;
}

}  // namespace
}  // namespace talv::testing

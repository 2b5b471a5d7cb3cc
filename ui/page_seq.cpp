/*
 * Lays out and draws the sequencer page: pattern slots, a grid of sixteen steps per voice, the
 * details of one step and the actions of the selected track. LayoutSeq and the drawing helpers
 * take their rectangles from the same geometry functions, so a control and its picture cannot
 * drift apart. DrawSeq gathers the app, canvas, engine and edited pattern into a SeqView and hands
 * it to the helpers in turn. It updates seq_detail_step from the focused grid cell first, because
 * the details panel reads it.
 */
#include <cmath>
#include <cstdio>
#include <string>

#include "core/audio_engine.h"
#include "core/relaxed.h"
#include "dsp/clamp.h"
#include "ui/app.h"
#include "ui/number_text.h"
#include "ui/pages.h"
#include "ui/step_field_text.h"
#include "ui/widgets.h"

namespace talv {

namespace {

constexpr FontFace kSemiBold = FontFace::SemiBold;
constexpr FontFace kMono = FontFace::Mono;

// The step arithmetic and the page marks write this 16 as a literal, so a change here must be
// carried through to them.
constexpr int kGridColumns = 16;
constexpr int kTrackActionCount = 8;
constexpr const char* kStepFieldLabels[kStepFieldCount] = {"NOTE", "VEL",   "LEN",
                                                           "PROB", "RATCH", "MICRO"};
// The order must match the kTrack constants, since DrawTrackPanel uses one index both for the
// label and for its switch.
constexpr const char* kTrackActionLabels[kTrackActionCount] = {
    "LENGTH", "SPEED", "BPM", "SWING", "LIVE REC", "CLEAR", "COPY", "PASTE"};

// The page's geometry, shared by the layout and the drawer (which also draws
// under the step-lock overlay, when the control list holds the overlay rows).
Control PatternSlotControl(int j) {
  return {120.0f + 31.0f * j, 32.0f, 28.0f, 18.0f, ControlKind::PatternSlot, j, 0};
}
// The pitch of 31 leaves 3 units between cells and matches the pattern slots above. The control's
// b is the column on screen, not the step: DrawSeq adds 16 per page to get the step.
Control GridControl(int track, int column) {
  return {120.0f + 31.0f * column,
          56.0f + 26.0f * track,
          28.0f,
          23.0f,
          ControlKind::Step,
          track,
          column};
}
Control StepFieldControl(int j) {
  return {16.0f + 62.0f * j, 314.0f, 58.0f, 40.0f, ControlKind::StepField, j, 0};
}
// Fills two columns from left to right. Action 5 goes to column 1 of row 2, at x 522 and y 380.
Control TrackActionControl(int j) {
  return {410.0f + 112.0f * (j % 2),
          312.0f + 34.0f * (j / 2),
          106.0f,
          30.0f,
          ControlKind::TrackAction,
          j,
          0};
}

// Scans the whole lock array whatever number of parameters the voice has, and stops at the first
// entry that differs from kNoLock.
bool AnyLock(const Step& s) {
  for (const ParamLock& lock : s.locks)
    if (Load(lock) != kNoLock) return true;
  return false;
}

// A pattern has content when a switched-on step lies within its track's length.
bool HasContent(const Pattern& p) {
  for (const Track& t : p.tracks) {
    const int length = Load(t.length);
    // The second bound protects the array when a stored length exceeds kMaxSteps. Steps left on
    // beyond a shortened length do not count, and a length of 0 leaves the track empty.
    for (int s = 0; s < length && s < kMaxSteps; ++s)
      if (Load(t.steps[s].on)) return true;
  }
  return false;
}

// Lives for one DrawSeq call and owns nothing; its references must outlast the helpers. The
// playing state and the edited-is-current test are taken once, so the helpers agree on them even
// if the engine moves on during the frame.
struct SeqView {
  App& app;
  Canvas& canvas;
  const AudioEngine& engine;
  const Pattern& pattern;  // the edited one
  bool playing;
  bool edits_current;  // the edited pattern is the one playing
};

void DrawPatternRow(SeqView& v) {
  Canvas& canvas = v.canvas;
  canvas.DrawText(kMono, "PATTERN", kColourDim, kAlignLeft, 9.0f, 12.0f, 36.0f);
  const int current = v.engine.current_pattern.load();
  const int queued = v.engine.queued_pattern.load();
  for (int i = 0; i < kPatternCount; ++i) {
    const Control c = PatternSlotControl(i);
    Colour fill = kColourChip;
    if (i == current)
      fill = kColourAccent;
    else if (i == queued && std::fmod(v.app.time, 0.5f) < 0.25f)
      fill = ScaleColour(kColourAccent, 0.6f);
    canvas.FillRoundRect(fill, c.x, c.y, c.w, c.h, 3.0f);
    Colour ink = HasContent(v.app.project->patterns[i]) ? kColourText : kColourDim;
    // Replaces the ink chosen by content, because the current slot is filled with the accent
    // colour.
    if (i == current) ink = kColourBackground;
    char digits[12];
    canvas.DrawText(kMono, TwoDigits(i + 1, digits), ink, kAlignCentre, 9.0f, c.x + 14.0f, 35.0f);
  }
}

void DrawTrackHeaders(SeqView& v) {
  Canvas& canvas = v.canvas;
  char text[8];
  for (int t = 0; t < kVoiceCount; ++t) {
    const float y = 56.0f + 26.0f * t;
    const Colour c = v.app.VoiceColour(t);
    const bool muted = Load(v.app.project->mixer[t].mute) != 0;
    canvas.FillRoundRect(t == v.app.selected_voice ? ScaleColour(c, 0.35f) : kColourPanel, 8.0f, y,
                         106.0f, 23.0f, 3.0f);
    std::snprintf(text, sizeof text, "%d", t + 1);
    canvas.DrawText(kSemiBold, text, c, kAlignLeft, 10.0f, 14.0f, y + 4.0f);
    canvas.DrawText(kMono, v.engine.engine(t)->DisplayName(), muted ? kColourDim : kColourText,
                    kAlignLeft, 9.0f, 28.0f, y + 5.0f);
    const float meter = Load(v.engine.voices[t].meter);
    canvas.FillRect(c, 92.0f, y + 5.0f,
                    std::isfinite(meter) ? dsp::Clamp01(meter) * 16.0f : 0.0f,
                    3.0f);
    std::snprintf(text, sizeof text, "%d", static_cast<int>(Load(v.pattern.tracks[t].length)));
    canvas.DrawText(kMono, text, kColourDim, kAlignRight, 8.0f, 108.0f, y + 11.0f);
  }
}

void DrawGrid(SeqView& v) {
  Canvas& canvas = v.canvas;
  const int page = v.app.step_page;
  for (int t = 0; t < kVoiceCount; ++t) {
    const Track& track = v.pattern.tracks[t];
    const int length = Load(track.length);
    const Colour c = v.app.VoiceColour(t);
    const bool muted = Load(v.app.project->mixer[t].mute) != 0;
    const bool drum = v.engine.engine(t)->IsDrumKit();
    // Positions are read per track, as tracks have their own length and speed and need not stand
    // on the same step.
    const int position = v.engine.track_step[t].load();
    for (int i = 0; i < kGridColumns; ++i) {
      const Control cell = GridControl(t, i);
      const float x = cell.x, y = cell.y;
      // On page 2, column 3 shows step 3 + 32 = 35, counted from zero.
      const int s = i + 16 * page;
      // Cells past the track's end are painted blank and left before the steps array is indexed.
      // The same exit keeps the playhead outline off them.
      if (s >= length || s >= kMaxSteps) {
        canvas.FillRoundRect(kColourBackground, x, y, 28.0f, 23.0f, 3.0f);
        continue;
      }
      const Step& step = track.steps[s];
      const bool locked = AnyLock(step);
      if (Load(step.on)) {
        const int velocity = Load(step.velocity);
        // Velocity raises the brightness from 0.45 at 0 to 1.0 at 127, since 127 * 0.0043307086 is
        // 0.55. A muted track uses a flat 0.35, so its velocities cannot be told apart here.
        canvas.FillRoundRect(ScaleColour(c, muted ? 0.35f : 0.45f + velocity * 0.0043307086f), x, y,
                             28.0f, 23.0f, 3.0f);
        const int note = Load(step.note);
        // For a drum kit the note is a mask with one bit per lane. A value of 5 sets bits 0 and 2
        // and draws bars at x + 3 and x + 15.6. Other voices show the same field as a note name.
        if (drum) {
          for (int lane = 0; lane < 4; ++lane)
            if (note & (1 << lane))
              canvas.FillRect(kColourBackground, x + 3.0f + 6.3f * lane, y + 4.0f, 4.3f, 15.0f,
                              0.75f);
        } else {
          canvas.DrawText(kMono, NoteName(note), kColourBackground, kAlignCentre, 7.5f, x + 14.0f,
                          y + 6.0f);
        }
        if (locked) canvas.FillRect(kColourLock, x + 23.0f, y + 2.0f, 3.0f, 3.0f);
        const int probability = Load(step.probability);
        // A certain step has no bar. Below 100 the width is 0.24 units per percent, so 50 gives
        // 12.
        if (probability < 100)
          canvas.FillRect(kColourWhite, x + 2.0f, y + 19.0f, probability * 0.24f, 2.0f, 0.7f);
        const int ratchet = Load(step.ratchet);
        // One small square per repeat, starting with two: a ratchet of 3 draws them at x + 2, x +
        // 6 and x + 10.
        if (ratchet > 1)
          for (int k = 0; k < ratchet; ++k)
            canvas.FillRect(kColourWhite, x + 2.0f + 4.0f * k, y + 2.0f, 2.0f, 2.0f);
      } else {
        // The first column in each group of four has a different fill, which marks the beats on
        // empty steps.
        canvas.FillRoundRect(i % 4 == 0 ? kColourChip : kColourPanel, x, y, 28.0f, 23.0f, 3.0f);
        // Locks stay stored on a step that is off, so the mark is still drawn, but fainter.
        if (locked) canvas.FillRect(kColourLock, x + 23.0f, y + 2.0f, 3.0f, 3.0f, 0.6f);
      }
      // The playhead belongs to the playing pattern, so it is hidden while another one is being
      // edited. It is drawn after the cell's fill, which would otherwise cover it.
      if (v.playing && v.edits_current && s == position)
        canvas.StrokeRoundRect(kColourWhite, x - 1.0f, y - 1.0f, 30.0f, 25.0f, 3.0f, 1.5f);
    }
  }
}

void DrawStepPages(SeqView& v) {
  Canvas& canvas = v.canvas;
  const int page = v.app.step_page;
  char text[48];
  std::snprintf(text, sizeof text, "STEPS %d-%d", 16 * page + 1, 16 * page + 16);
  canvas.DrawText(kMono, text, kColourDim, kAlignLeft, 9.0f, 12.0f, 268.0f);
  const int length = Load(v.pattern.tracks[v.app.selected_voice].length);
  constexpr int kPageMarks = 4;
  constexpr float kMarkX = 96.0f, kMarkStep = 12.0f, kMarkWidth = 9.0f;
  for (int k = 0; k < kPageMarks; ++k) {
    Colour fill = kColourPanel;
    if (k == page)
      fill = kColourAccent;
    else if (k == 0 || length >= 16 * k + 1)
      fill = kColourKnobTrack;
    canvas.FillRoundRect(fill, kMarkX + kMarkStep * k, 269.0f, kMarkWidth, 8.0f, 2.0f);
  }
  // A negative queued_pattern means that nothing is waiting.
  const bool queued = v.engine.queued_pattern.load() >= 0;
  std::snprintf(text, sizeof text, "EDITING PAT %02d%s", v.app.EditedPattern() + 1,
                queued ? " (QUEUED)" : "");
  // Right of the last page mark, so neither covers the other.
  const float text_x = kMarkX + kMarkStep * (kPageMarks - 1) + kMarkWidth + 7.0f;
  canvas.DrawText(kMono, text, kColourDim, kAlignLeft, 9.0f, text_x, 268.0f);
  if (v.engine.live_record.load())
    canvas.DrawText(kSemiBold, v.playing ? "LIVE RECORDING" : "LIVE REC ARMED", kColourLock,
                    kAlignRight, 10.0f, 620.0f, 267.0f);
}

void DrawStepDetails(SeqView& v) {
  App& app = v.app;
  Canvas& canvas = v.canvas;
  const int voice = app.selected_voice;
  const Colour c = app.VoiceColour(voice);
  const Engine* e = v.engine.engine(voice);
  app.DrawPanel(canvas, c, false, 8.0f, 286.0f, 394.0f, 166.0f);
  const int s =
      app.seq_detail_step >= 0 && app.seq_detail_step < kMaxSteps ? app.seq_detail_step : 0;
  const Step& step = v.pattern.tracks[voice].steps[s];

  char text[96];
  std::snprintf(text, sizeof text, "STEP %02d  V%d %s", s + 1, voice + 1, e->DisplayName());
  canvas.DrawText(kSemiBold, text, kColourText, kAlignLeft, 12.0f, 16.0f, 292.0f);
  const bool on = Load(step.on) != 0;
  canvas.DrawText(kMono, on ? "ON" : "OFF", on ? c : kColourDim, kAlignRight, 9.0f, 394.0f, 294.0f);

  for (int j = 0; j < kStepFieldCount; ++j) {
    const Control f = StepFieldControl(j);
    canvas.FillRoundRect(kColourChip, f.x, f.y, f.w, f.h, 4.0f);
    canvas.DrawText(kMono, kStepFieldLabels[j], kColourDim, kAlignCentre, 8.0f, f.x + f.w * 0.5f,
                    f.y + 4.0f);
    canvas.DrawText(kSemiBold, StepFieldText(step, j, e->IsDrumKit(), StepFieldForm::kCell),
                    kColourText, kAlignCentre, 13.0f, f.x + f.w * 0.5f, f.y + 17.0f);
  }

  canvas.DrawText(kMono, "PARAMETER LOCKS", kColourDim, kAlignLeft, 9.0f, 16.0f, 362.0f);
  const int count = v.engine.VoiceParamCount(voice);
  int shown = 0;
  // Lists at most eight locks, the four rows of two that fit the panel. A further lock is not
  // listed, though the step may hold more.
  for (int p = 0; p < count && p < kMaxVoiceParams && shown < 8; ++p) {
    const ParamLock lock = Load(step.locks[p]);
    if (lock == kNoLock) continue;
    const ParamDescriptor* d = v.engine.GetParamDescriptor(voice, p);
    // A lock without a descriptor has no name or format to show. It is skipped before shown is
    // raised, so it leaves no gap in the list.
    if (!d) continue;
    // The position follows the count of locks shown, not the parameter index. With five already
    // drawn, the next goes to x 206 and y 404.
    const float x = 16.0f + 190.0f * (shown % 2);
    const float y = 376.0f + 14.0f * (shown / 2);
    canvas.DrawText(kMono, d->name, kColourLock, kAlignLeft, 9.0f, x, y);
    canvas.DrawText(kMono, FormatParamValue(*d, LockValue(lock)), kColourText, kAlignRight, 9.0f,
                    x + 176.0f, y);
    ++shown;
  }
  if (shown == 0)
    canvas.DrawText(kMono, "NONE - PRESS X ON A STEP TO LOCK ANY PARAMETER", kColourKnobTrack,
                    kAlignLeft, 9.0f, 16.0f, 378.0f);
}

void DrawTrackPanel(SeqView& v) {
  App& app = v.app;
  Canvas& canvas = v.canvas;
  const Track& track = v.pattern.tracks[app.selected_voice];
  app.DrawPanel(canvas, 0, false, 408.0f, 286.0f, 224.0f, 166.0f);
  char text[48];
  std::snprintf(text, sizeof text, "TRACK %d", app.selected_voice + 1);
  canvas.DrawText(kSemiBold, text, kColourText, kAlignLeft, 12.0f, 416.0f, 292.0f);

  for (int j = 0; j < kTrackActionCount; ++j) {
    const Control a = TrackActionControl(j);
    canvas.FillRoundRect(kColourChip, a.x, a.y, a.w, a.h, 4.0f);
    // Actions from kTrackClear on are plain buttons with a centred label and no value. This relies
    // on the constants listing the actions with a value first.
    if (j >= kTrackClear) {
      canvas.DrawText(kSemiBold, kTrackActionLabels[j], kColourText, kAlignCentre, 10.0f,
                      a.x + a.w * 0.5f, a.y + 9.0f);
      continue;
    }
    canvas.DrawText(kMono, kTrackActionLabels[j], kColourDim, kAlignLeft, 8.0f, a.x + 6.0f,
                    a.y + 10.0f);
    Colour ink = kColourText;
    switch (j) {
      case kTrackLength:
        std::snprintf(text, sizeof text, "%d", static_cast<int>(Load(track.length)));
        break;
      case kTrackSpeed: {
        const int speed = Load(track.speed);
        // Speeds from 4 upwards share the label at index 4, so a larger stored number does not
        // read past that entry.
        std::snprintf(text, sizeof text, "%s", kSpeedLabels[speed < 4 ? speed : 4]);
        break;
      }
      case kTrackBpm:
        std::snprintf(text, sizeof text, "%.0f",
                      static_cast<double>(PlayedTempo(Load(app.project->bpm))));
        break;
      case kTrackSwing: {
        const float swing = Load(app.project->swing) * 100.0f;
        std::snprintf(text, sizeof text, "%d%%",
                      std::isfinite(swing) ? static_cast<int>(std::lround(swing)) : 0);
        break;
      }
      // Live recording is the one action with a value that has no case of its own. It also changes
      // the ink, so an armed state stands out.
      default: {
        const bool armed = v.engine.live_record.load();
        std::snprintf(text, sizeof text, "%s", armed ? "ARMED" : "OFF");
        ink = armed ? kColourLock : kColourDim;
        break;
      }
    }
    canvas.DrawText(kSemiBold, text, ink, kAlignRight, 12.0f, a.x + a.w - 6.0f, a.y + 7.0f);
  }
}

}  // namespace

void App::LayoutSeq() {
  // The order is part of the contract: slots first, then the grid row by row. The starting cursor
  // below is computed from it.
  for (int j = 0; j < kPatternCount; ++j) controls.push_back(PatternSlotControl(j));
  for (int i = 0; i < kVoiceCount; ++i)
    for (int j = 0; j < kGridColumns; ++j) controls.push_back(GridControl(i, j));
  for (int j = 0; j < kStepFieldCount; ++j) controls.push_back(StepFieldControl(j));
  for (int j = 0; j < kTrackActionCount; ++j) controls.push_back(TrackActionControl(j));
  // The first visit lands on the selected voice's first visible step.
  if (!seq_visited) {
    // Skips the pattern slots and one grid row per earlier voice. For voice index 2 that is
    // kPatternCount + 32, the leftmost cell of its row. Later visits leave the cursor alone.
    cursor[static_cast<int>(Page::Seq)] = kPatternCount + kGridColumns * selected_voice;
    seq_visited = true;
  }
}

void App::DrawSeq(Canvas& canvas) {
  const int edited = EditedPattern();
  SeqView v{*this,
            canvas,
            *engine,
            project->patterns[edited],
            engine->playing.load(),
            edited == engine->current_pattern.load()};

  // With the overlay open the control list holds its rows, not the grid.
  const Control* f = lock_overlay_open ? nullptr : FocusedControl();
  // Has to run before DrawStepDetails, or the panel would show the step focused in the previous
  // frame. Focus on a slot, field or action leaves the chosen step as it was.
  if (f && f->kind == ControlKind::Step) seq_detail_step = f->b + 16 * step_page;

  DrawPatternRow(v);
  DrawTrackHeaders(v);
  DrawGrid(v);
  DrawStepPages(v);
  DrawStepDetails(v);
  DrawTrackPanel(v);

  // Comes after the panels so that they do not paint over the focus mark. A grid cell gets white,
  // because the voice's colour would blend into a lit step of that voice.
  if (f)
    DrawFocus(canvas, *f,
              f->kind == ControlKind::Step ? kColourWhite : VoiceColour(selected_voice));
}

}  // namespace talv

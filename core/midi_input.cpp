/*
 * Applies one MIDI message to the engine. Realtime bytes steer the clock and transport and return
 * early; channel messages first settle on a voice, then play notes, move parameters or bend pitch.
 */
#include "core/audio_engine.h"
#include "core/relaxed.h"

namespace talv {

void AudioEngine::HandleMidiMessage(uint8_t status, uint8_t d1, uint8_t d2) {
  midi_activity = 6;
  if (status >= 0xF8) {
    if (Load(settings->midi_clock_in) == 0) return;
    switch (status) {
      // MIDI sends 24 clocks a quarter note, so steps of 4 count 96 to the quarter.
      case 0xF8: {
        external_clock = true;
        external_tempo = clock_tempo.Clock(sample_clock, external_tempo);
        last_clock_time = sample_clock;
        // The first clock after start or continue is the tick the song
        // stands on; only the ones after it mark time passed. A running
        // master's position is counted while stopped here too, to rejoin it.
        if (clock_marks_position)
          clock_marks_position = false;
        else if (playing || external_running)
          external_position += 4.0;
        break;
      }
      case 0xFA:
        external_clock = true;
        external_running = true;
        external_position = 0.0;
        clock_marks_position = true;
        SetPlaying(false);
        SetPlaying(true);
        break;
      // Continue keeps external_position, where start sets it to zero.
      case 0xFB:
        external_clock = true;
        external_running = true;
        clock_marks_position = true;
        playing = true;
        break;
      case 0xFC:
        external_running = false;
        SetPlaying(false);
        break;
      default: break;
    }
    return;
  }
  if (status < 0x80) return;

  const int channel = status & 15;
  int voice = selected_voice.load();
  if (Load(settings->midi_in_mode) == 1) {
    if (channel > 7) return;
    voice = channel;
  }
  if (voice < 0 || voice >= kVoiceCount) return;
  d1 &= 127;
  d2 &= 127;
  const int kind = status & 0xF0;
  // A note-on with velocity 0 falls through to the release branch, as MIDI prescribes.
  if (kind == 0x90 && d2 > 0) {
    midi_note_voice[channel][d1] = static_cast<int8_t>(voice);
    NoteOn(voice, d1, false, d2 / 127.0f);
    if (live_record && playing) RecordLiveNote(voice, d1, d2 / 127.0f);
  } else if (kind == 0x80 || kind == 0x90) {
    // The release goes to the voice that took the note, even if another has been selected since.
    const int held = midi_note_voice[channel][d1];
    midi_note_voice[channel][d1] = -1;
    NoteOff(held >= 0 ? held : voice, d1, false);
  } else if (kind == 0xB0) {
    VoiceParams& vp = project->voices[voice];
    int index = -1;
    if (d1 >= 16 && d1 <= 31) index = d1 - 16;
    // Controllers 102 to 109 carry on from 16 to 31, reaching parameters 16 to 23.
    if (d1 >= 102 && d1 <= 109) index = d1 - 86;
    if (index >= 0) {
      if (index < VoiceParamCount(voice)) Store(vp.params[index], d2 / 127.0f);
    } else if (d1 == 1) {
      Store(vp.lfos[0].depth, d2 / 127.0f);
    } else if (d1 == 7) {
      Store(project->mixer[voice].level, d2 / 127.0f);
    } else if (d1 == 10) {
      Store(project->mixer[voice].pan, d2 / 127.0f);
    } else if (d1 == 120 || d1 == 123) {
      ReleaseVoice(voice);
    }
  } else if (kind == 0xE0) {
    // Joins two 7-bit halves: 8192 is no bend, and the ends give -2 and just under 2.
    voices[voice].pitch_bend = static_cast<float>((d1 | d2 << 7) - 8192) / 4096.0f;
  }
}

}  // namespace talv

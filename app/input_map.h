#pragma once
#include <SDL.h>

#include "ui/app.h"

namespace talv {

// Keyboard key to button code; -1 for keys the groovebox ignores.
inline int KeyToButton(SDL_Keycode key) {
  switch (key) {
    case SDLK_UP: return static_cast<int>(Button::Up);
    case SDLK_DOWN: return static_cast<int>(Button::Down);
    case SDLK_LEFT: return static_cast<int>(Button::Left);
    case SDLK_RIGHT: return static_cast<int>(Button::Right);
    case SDLK_x: return static_cast<int>(Button::A);
    case SDLK_z: return static_cast<int>(Button::B);
    case SDLK_s: return static_cast<int>(Button::X);
    case SDLK_a: return static_cast<int>(Button::Y);
    case SDLK_q: return static_cast<int>(Button::L1);
    case SDLK_w: return static_cast<int>(Button::R1);
    case SDLK_1: return static_cast<int>(Button::L2);
    case SDLK_2: return static_cast<int>(Button::R2);
    case SDLK_BACKSPACE:
    case SDLK_RSHIFT: return static_cast<int>(Button::Select);
    case SDLK_RETURN:
    case SDLK_SPACE: return static_cast<int>(Button::Start);
    case SDLK_TAB:
    case SDLK_ESCAPE: return static_cast<int>(Button::Menu);
    default: return -1;
  }
}

// Game-controller button index to button code; -1 above the table.
inline int ControllerToButton(int index) {
  static constexpr Button kMap[15] = {
      Button::A,      Button::B,    Button::X,     Button::Y,  Button::Select,
      Button::Menu,   Button::Start, Button::L2,   Button::R2, Button::L1,
      Button::R1,     Button::Up,   Button::Down,  Button::Left, Button::Right};
  if (index < 0 || index >= 15) return -1;
  return static_cast<int>(kMap[index]);
}

// The analog triggers act as L2 and R2: pressed above 12000, and an edge only
// when that state changes.
class TriggerButtons {
 public:
  // Returns the button code of an edge and sets `pressed`, or -1 for no edge.
  int OnAxis(int axis, int value, bool* pressed) {
    int slot;
    if (axis == SDL_CONTROLLER_AXIS_TRIGGERLEFT)
      slot = 0;
    else if (axis == SDL_CONTROLLER_AXIS_TRIGGERRIGHT)
      slot = 1;
    else
      return -1;
    const bool down = value > 12000;
    if (down == down_[slot]) return -1;
    down_[slot] = down;
    *pressed = down;
    return static_cast<int>(slot == 0 ? Button::L2 : Button::R2);
  }

 private:
  bool down_[2] = {false, false};
};

}  // namespace talv

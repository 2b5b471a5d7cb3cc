#pragma once
#include <gtest/gtest.h>

#include <ostream>

#include "support/app_rig.h"

namespace talv::testing {

// A control by kind and arguments.
struct Target {
  ControlKind kind;
  int a, b;
};

// A cursor move: from a control, one tap, the control the cursor lands on.
struct MoveCase {
  const char* what;
  Target from;
  Button button;
  Target to;
};

inline void PrintTo(const MoveCase& c, std::ostream* os) { *os << c.what; }

// On `page`, with the cursor on c.from, a tap of c.button lands it on c.to.
inline void ExpectMove(int page, const MoveCase& c) {
  AppRig r;
  r.app->SetPage(page);
  ASSERT_NO_FATAL_FAILURE(r.Focus(c.from.kind, c.from.a, c.from.b)) << c.what;
  r.Tap(c.button);
  const Control* f = r.app->FocusedControl();
  EXPECT_EQ(f->kind, c.to.kind) << c.what;
  EXPECT_EQ(f->a, c.to.a) << c.what;
  EXPECT_EQ(f->b, c.to.b) << c.what;
}

}  // namespace talv::testing

#pragma once
// The numbered error an action raises, for tests.

#include "platform/numbered_error.h"

namespace tesselor::testing {

// The code of the numbered error that `action` raises; 0 when it raises none.
template <typename Action>
int errorCodeOf(Action&& action) {
  try {
    action();
  } catch (const NumberedError& error) {
    return error.code();
  }
  return 0;
}

}  // namespace tesselor::testing

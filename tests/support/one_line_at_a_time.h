#pragma once
// A key source that offers no line in bulk: lines are read one at a time,
// echoed as they are typed, as from a source that has no lines waiting.

#include <string>

#include "screen/key_source.h"

namespace tesselor::testing {

class OneLineAtATime : public KeySource {
 public:
  explicit OneLineAtATime(KeySource& keys) : keys_(keys) {}
  std::string pollKey() override { return keys_.pollKey(); }
  bool keyCanCome() override { return keys_.keyCanCome(); }
  void waitForKey() override { keys_.waitForKey(); }
  std::string readLine(LineEcho& echo) override { return keys_.readLine(echo); }

 private:
  KeySource& keys_;
};

}  // namespace tesselor::testing

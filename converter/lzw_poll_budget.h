#pragma once
// PollBudget: the fast decode loop's keyboard polls, one after each code while
// a key can come, with the polls the key source knows to find nothing counted
// instead of made. Internal to the decoder.

#include <cstdint>
#include <utility>

#include "screen/key_source.h"

namespace tesselor {

// Each code's poll is counted as made out of the source's quiet polls while
// any are left (passed on to the source in bulk, skipQuietPolls), and made
// only once they are used up, so that a real poll comes at the very code
// where the source would look: a key ends decoding after the same code as
// with a real poll after every code.
class PollBudget {
 public:
  explicit PollBudget(KeyPoller& keys) : keys_(keys), polling_(keys.keyCanCome()) {}

  // False once no key can come: no code polls any more.
  bool polling() const { return polling_; }
  // How many of the next codes need no real poll: all of them while no key
  // can come; else the quiet polls left, asked of the source anew once they
  // are used up (0: the next poll is a real one).
  std::uint64_t quietCodes() {
    if (!polling_) return UINT64_MAX;
    if (quietLeft_ == 0) {
      report();
      quietLeft_ = keys_.quietPolls();
    }
    return quietLeft_;
  }
  // Counts the polls of `codes` codes (at most quietCodes()) as made.
  void spend(std::uint64_t codes) {
    if (!polling_) return;
    quietLeft_ -= codes;
    unreported_ += codes;
  }
  // The poll after a code, out of the quiet polls left (without asking the
  // source for more) or else a real one; true when it finds a key.
  bool keyAfterCode() {
    if (!polling_) return false;
    if (quietLeft_ != 0) {
      --quietLeft_;
      ++unreported_;
      return false;
    }
    report();
    if (!keys_.pollKey().empty()) return true;
    polling_ = keys_.keyCanCome();
    return false;
  }
  // Tells the source of the polls counted and not yet passed on: before a
  // real poll, and once the decode ends.
  void report() {
    if (unreported_ != 0) keys_.skipQuietPolls(std::exchange(unreported_, 0));
  }

 private:
  KeyPoller& keys_;
  bool polling_;
  std::uint64_t quietLeft_ = 0;
  std::uint64_t unreported_ = 0;
};

}  // namespace tesselor

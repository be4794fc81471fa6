#pragma once
// The console the programs run on: the presenter for standard output (the
// plain transcript, or the terminal) and the key source for standard input
// (typed-ahead bytes, or the terminal read raw).

#include <memory>

#include "screen/display_modes.h"
#include "screen/key_source.h"
#include "screen/presenter.h"

namespace tesselor {

class Console {
 public:
  Console();
  ~Console();
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  // Where standard output goes: a plain transcript, or a terminal someone
  // watches.
  enum class Output { Transcript, Terminal };
  Output output() const { return output_; }
  Presenter& presenter() { return *presenter_; }
  KeySource& keys() { return *keys_; }
  // Adapter::TextOnly when TESSELOR_ADAPTER=none: the adapter then lacks
  // graphics modes.
  static Adapter adapter();

 private:
  Output output_ = Output::Transcript;
  std::unique_ptr<Presenter> presenter_;
  std::unique_ptr<KeySource> keys_;
};

}  // namespace tesselor

#pragma once
// Runs the converter in-process on an in-memory file system, typed-ahead
// keys and a recording presenter.

#include <memory>
#include <string>

#include "platform/memory_file_system.h"
#include "screen/screen_services.h"
#include "screen/typed_ahead_keys.h"
#include "support/recording_presenter.h"

namespace tesselor::testing {

struct ConverterHarness {
  explicit ConverterHarness(std::string_view keys = "", Adapter adapter = Adapter::Vga)
      : keySource(TypedAheadKeys::fromText(keys)), screen(presenter, keySource, adapter) {}

  // Runs the converter on the command line; returns its exit status.
  int run(std::string_view commandLine);

  MemoryFileSystem files;
  RecordingPresenter presenter;
  TypedAheadKeys keySource;
  ScreenServices screen;
  int status = -1;
};

}  // namespace tesselor::testing

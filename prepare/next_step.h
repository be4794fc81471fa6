#pragma once
// The command a plain run prints for each GIF: what to type next to make
// its icons with tesselor (and tscor, where the default scan area would
// leave whole icons out).

#include <string>

#include "prepare/palette_mapping.h"
#include "prepare/prepare_options.h"

namespace tesselor::prepare {

// The shell's quoting, where a word needs it.
std::string shellWord(const std::string& word);

// The command to run next for the GIF written to `outputPath`. The
// converter works in the current directory, so a GIF in another one is
// reached by "cd DIR && " first. The converter's default area is kept where
// it takes in every whole icon of the picture; otherwise tscor is given the
// area of all the whole icons the picture holds on the screen, from 0, 0
// (edges on the 30-pixel grid, which the converter leaves where they are).
// So a 640 x 480 picture in mode 1 is scanned to 630, 480, not the
// default's 630, 330.
std::string nextCommand(const PrepareOptions& options, const std::string& outputPath, const IndexedPicture& picture);

}  // namespace tesselor::prepare

#pragma once
// One picture made into its folder of icons, in the process that calls it
// (a batch's worker: it changes the current directory, which the worker
// changes back before its next picture): the picture
// read, fitted and remapped as plain tessprep does; the folder built under
// a temporary name; in it the GIF87a, the co-ordinate file, the converter
// run in the process on them, the icon sheet; then the folder renamed into
// place.

#include <optional>
#include <string>
#include <vector>

#include "prepare/library_start.h"
#include "prepare/palette_mapping.h"
#include "prepare/picture_loader.h"
#include "prepare/prepare_options.h"

namespace tesselor::prepare {

// One picture of the batch and the folder it gets.
struct IconSetPlan {
  std::string input;
  std::string folder;  // its name in the output directory
  std::string base;    // the converter's base name: BASE.GIF, BASE.TIX, ...
};

// How a folder is named in messages: "DIR/FOLDER/", or "FOLDER/" in the
// current directory (`directory` "."); one "/" between them whatever DIR
// ends with.
std::string shownFolder(const std::string& directory, const std::string& folder);

struct IconSetResult {
  int icons = 0;
  int files = 0;
  std::vector<std::string> warnings;  // each one line, without "tessprep: warning: "
};

// The converter's command line for the folder: BASE, a blank, the mode
// digit, G with --grey (mode 2 always) else N, then S, B and "-".
std::string converterCommandLine(const PrepareOptions& options, const std::string& base);

// The area the icons are cut from for a picture of `width` x `height`: all
// its whole icons from 0, 0 (within the mode's screen), or the area given
// moved inward to whole icons (`moved` then says so). Raises PrepareError
// for a picture too small for one icon or an area outside it.
IconArea iconAreaFor(const PrepareOptions& options, int width, int height, bool& moved);

// Makes the folder, libvips started in `library` (the way `start` says)
// when it is not yet; raises PrepareError naming the input. The picture is
// read, fitted and remapped, then the folder built as buildIconFolder
// does.
IconSetResult makeIconSet(const char* programName, const PrepareOptions& options, const IconSetPlan& plan,
                          const std::string& directory, LibraryStart start, std::optional<ImageLibrary>& library);

// Builds the folder of `picture` in `directory`, adding to `result`;
// raises PrepareError. Before each lasting step it looks for an ending
// signal held back (endIfEndingSignalHeld: the batch's workers block them
// while they make a picture), and on one removes the temporary folder and
// ends the process by that signal.
void buildIconFolder(const PrepareOptions& options, const IconSetPlan& plan, const std::string& directory,
                     const IndexedPicture& picture, IconSetResult& result);

}  // namespace tesselor::prepare

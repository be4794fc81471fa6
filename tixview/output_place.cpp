/*
 * Splits the output name into directory and file name and compares both with the loaded index: a
 * clash raises ViewError, a plain return lets the run go on to read the icons.
 */
#include "tixview/output_place.h"

#include "platform/ascii_case.h"
#include "platform/output_place.h"
#include "tixview/icon_directory.h"

namespace tesselor::tixview {

void checkOutputPlace(const std::string& output, const LoadedIndex& index) {
  const std::string shown = shownTypedName(output);
  // "\" separates directories as "/" does.
  const std::string path = withForwardSlashes(output);
  // Split as loadIndex splits the index's path: "out/a.png" gives "out", "/a.png" gives "/",
  // "a.png" gives "".
  const std::size_t slash = path.rfind('/');
  const std::string directory = slash == std::string::npos ? std::string()
                                : slash == 0               ? std::string("/")
                                                           : path.substr(0, slash);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (!sameDirectory(directory, index.directory)) return;
  if (sameIgnoringCase(name, index.baseName)) {
    throw ViewError("tixview: " + shown + ": is named as the index " + shownIndexName(index.baseName) +
                    " (case aside); it is not written");
  }
  for (const std::string& listed : index.index.names) {
    // A name that is not plain is passed over here; readIconSheet raises ViewError for it before
    // the PNG is written.
    if (isPlainName(listed) && sameIgnoringCase(name, listed)) {
      throw ViewError("tixview: " + shown + ": is named as " + shownIndexName(listed) + ", an icon image file of " +
                      index.shownName + " (case aside); it is not written");
    }
  }
}

}  // namespace tesselor::tixview

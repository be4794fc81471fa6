#pragma once
// The PNG sheet of a folder's icons, drawn as `tixview INDEX OUT.png` draws
// it, with tixview's own sheet code.

#include <string>

namespace tesselor {
class FileSystem;
}

namespace tesselor::prepare {

// Reads the index `indexName` and its icon image files through `files` and
// writes the sheet to `pngName`. Returns the number of icons. Raises
// PrepareError for an index that names an icon no file holds (tixview
// would draw it blank), or a sheet that cannot be written.
int writeIconSheet(FileSystem& files, const std::string& indexName, const std::string& pngName);

}  // namespace tesselor::prepare

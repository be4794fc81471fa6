// Placeholder until the component lands.
#include "converter/scan_area.h"
namespace tesselor {
ScanArea determineScanArea(Options&, FileSystem&, ScreenServices&) { return {}; }
}

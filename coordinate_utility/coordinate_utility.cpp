// Placeholder until the component lands.
#include "coordinate_utility/coordinate_utility.h"
namespace tesselor {
int runCoordinateUtility(ScreenServices&, FileSystem&) { return 0; }
}

// Placeholder until the component lands.
#include "converter/coordinate_file.h"

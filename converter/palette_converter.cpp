// Placeholder until the component lands.
#include "converter/palette_converter.h"
namespace tesselor {
PaletteConverter::PaletteConverter(ScreenServices& screen, ErrorHandlers& handlers, const Options& options,
                   PicturePalette& picturePalette, ColourRemapTable& colourRemap) : screen_(screen), handlers_(handlers), options_(options), picturePalette_(picturePalette), colourRemap_(colourRemap) {}
void PaletteConverter::startConversion() {}
void PaletteConverter::convertColour(int, int, int, int) {}
void PaletteConverter::matchInteractively(int) {}
}

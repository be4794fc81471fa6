#pragma once
// LibraryStart: how libvips is started for a picture. Its loadable modules
// (HEIF/AVIF, ImageMagick, PDF and others) take a third of a whole run to
// load, so only a picture that may need one gets them.

namespace tesselor::prepare {

enum class LibraryStart { WithoutModules, WithModules };

}  // namespace tesselor::prepare

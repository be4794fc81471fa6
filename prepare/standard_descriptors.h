#pragma once
// Descriptors 0, 1 and 2 that are closed at start-up are opened on
// /dev/null, so that no file the program opens later takes their place
// (and a message meant for standard error never lands in the GIF).

namespace tesselor::prepare {

void openClosedStandardDescriptors();

}  // namespace tesselor::prepare

#pragma once
// The converter's fixed texts.

namespace tesselor::texts {

inline constexpr const char* kBannerLine =
    "-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-  Plinkwex  -=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-";
inline constexpr const char* kTitleLine = "Tessellor V1.01  Icon utility for Orlavenix";
inline constexpr const char* kOptionError = "There was an error in your command line option list.";
inline constexpr const char* kNoVga = "Sorry, this program requires a VGA graphics adapter.";
inline constexpr const char* kDiskFull = "Disk Full";
inline constexpr const char* kOops = "OOPS! Looks like something went wrong. Please try again.";
inline constexpr const char* kErrorCode = "Error code:";

}  // namespace tesselor::texts

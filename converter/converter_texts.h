#pragma once
// The converter's fixed texts, and the text colours it prints them in.

#include <string_view>

#include "screen/banner.h"

namespace tesselor::texts {

inline constexpr std::string_view kBannerLine = tesselor::kBannerLine;
inline constexpr const char* kTitleLine = "Tessellor V1.01  Icon utility for Orlavenix";
inline constexpr const char* kOptionError = "There was an error in your command line option list.";
inline constexpr const char* kNoVga = "Sorry, this program requires a VGA graphics adapter.";
inline constexpr const char* kDiskFull = "Disk Full";
inline constexpr const char* kOops = "OOPS! Looks like something went wrong. Please try again.";
inline constexpr const char* kErrorCode = "Error code:";

}  // namespace tesselor::texts

namespace tesselor::textcolour {

inline constexpr int kBanner = 1;        // the opening banner
inline constexpr int kOrdinary = 7;      // everything else printed in text mode, unless said otherwise
inline constexpr int kWarning = 12;      // a warning or error line
inline constexpr int kAfterWarning = 8;  // what follows such a line

}  // namespace tesselor::textcolour

#pragma once
// Test names for parameterised cases from what PrintTo prints of them: the
// case's number, then its printed form with every character that a test name
// cannot hold turned into '_' ("3_PIC_10" for the walk of "PIC 10").

#include <gtest/gtest.h>

#include <cctype>
#include <string>

namespace tesselor::testing {

struct PrintedName {
  template <typename Param>
  std::string operator()(const ::testing::TestParamInfo<Param>& info) const {
    std::string name = std::to_string(info.index);
    bool gap = true;
    for (const char c : ::testing::PrintToString(info.param)) {
      if (std::isalnum(static_cast<unsigned char>(c)) != 0) {
        if (gap) name += '_';
        name += c;
        gap = false;
      } else {
        gap = true;
      }
    }
    return name;
  }
};

}  // namespace tesselor::testing

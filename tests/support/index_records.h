#pragma once
// Icon index records made by hand for tests, byte by byte as the converter
// writes them (36 bytes for a name of up to 12 characters):
//   0  2  x, 16-bit little-endian
//   2  2  y, 16-bit little-endian
//   4  1  the icon's number in its file
//   5  8  the fixed bytes 0 0 0 15 0 0 8 1
//  13  1  the name's length
//  14  n  the name, padded with zeros to 12 bytes
//   .. 10 zero bytes

#include <string>
#include <vector>

namespace tesselor::testing {

inline std::vector<unsigned char> indexRecord(int x, int y, int iconNumber, const std::string& name) {
  std::vector<unsigned char> record{static_cast<unsigned char>(x & 0xFF),
                                    static_cast<unsigned char>(x >> 8),
                                    static_cast<unsigned char>(y & 0xFF),
                                    static_cast<unsigned char>(y >> 8),
                                    static_cast<unsigned char>(iconNumber),
                                    0,
                                    0,
                                    0,
                                    15,
                                    0,
                                    0,
                                    8,
                                    1,
                                    static_cast<unsigned char>(name.size())};
  for (char character : name) record.push_back(static_cast<unsigned char>(character));
  if (name.size() < 12) record.insert(record.end(), 12 - name.size(), 0);
  record.insert(record.end(), 10, 0);
  return record;
}

}  // namespace tesselor::testing

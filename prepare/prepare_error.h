#pragma once
// The two ways a tessprep run fails. Each is thrown by the operation that
// finds the fault; the run prints the message on standard error and ends
// with the status the type stands for.

#include <stdexcept>

namespace tesselor::prepare {

// A picture that cannot be read, a size out of range, a file that cannot
// be written: status 1. The message names the file it concerns.
class PrepareError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A wrong command line: status 2, with a pointer to --help.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace tesselor::prepare

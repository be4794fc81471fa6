#pragma once
// The tessprep run: command line, picture read and fitted, remapped or
// quantised, written as GIF87a, then the size line and the command to run
// next. Returns the exit status: 0, 1 for a failure (message on `errors`
// naming the file), 2 for a wrong command line.

#include <ostream>
#include <string>
#include <vector>

namespace tesselor::prepare {

int runPrepare(const char* programName, const std::vector<std::string>& arguments, std::ostream& output,
               std::ostream& errors);

}  // namespace tesselor::prepare

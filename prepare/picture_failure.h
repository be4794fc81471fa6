#pragma once
// How one picture's failure is told: a line on the run's error stream that
// names the picture, whatever failed (the picture's own error, memory, a
// thread the system would not start), so one bad picture never ends a run
// by an exception of its own.

#include <functional>
#include <ostream>
#include <string>

namespace tesselor::prepare {

// The line, its control bytes shown as PC glyphs, then a line end.
void sayLine(std::ostream& stream, const std::string& line);

// Runs `work` for the picture `input`; 0 when it ended normally, else 1
// with the failure told on `errors` ("tessprep: photo.jpg: out of memory").
int reportingFailure(const std::string& input, std::ostream& errors, const std::function<void()>& work);

}  // namespace tesselor::prepare

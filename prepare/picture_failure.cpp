/*
 * Runs the work for one picture and turns the failures it catches into a single printed line and a
 * status of 1, so that a caller can go on with the next picture.
 */
#include "prepare/picture_failure.h"

#include <new>
#include <system_error>

#include "prepare/prepare_error.h"
#include "screen/code_page_437.h"

namespace tesselor::prepare {

void sayLine(std::ostream& stream, const std::string& line) { stream << withControlGlyphs(line) << '\n'; }

int reportingFailure(const std::string& input, std::ostream& errors, const std::function<void()>& work) {
  try {
    work();
    return 0;
  } catch (const PrepareError& error) {
    // The error's text is printed as it stands: unlike the cases below, `input` is not put in
    // front.
    sayLine(errors, std::string("tessprep: ") + error.what());
  } catch (const std::bad_alloc&) {
    sayLine(errors, "tessprep: " + input + ": out of memory");
  } catch (const std::system_error& error) {
    // A thread the system would not start (a process or memory limit).
    sayLine(errors, "tessprep: " + input + ": out of system resources: " + error.what());
  }
  return 1;
}

}  // namespace tesselor::prepare

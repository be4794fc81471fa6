#include "platform/process_owner.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <string_view>

namespace tesselor {
namespace {

constexpr std::string_view kDigits = "0123456789";
constexpr std::string_view kHexDigits = "0123456789abcdef";

bool allOf(std::string_view text, std::string_view allowed) {
  return !text.empty() && text.find_first_not_of(allowed) == std::string_view::npos;
}

std::string firstLineOf(const std::string& path) {
  std::ifstream file(path);
  std::string line;
  std::getline(file, line);
  return line;
}

// A process ended but not yet reaped: it runs no more.
constexpr const char* kEnded = "ended";

// A process's start time, field 22 of its stat line (after the name in
// brackets, which may hold anything); kEnded for one that has ended and
// waits only to be reaped; empty when there is no stat line.
std::string startTimeOf(const std::string& processId) {
  const std::string line = firstLineOf("/proc/" + processId + "/stat");
  const std::size_t end = line.rfind(')');
  if (end == std::string::npos || end + 2 >= line.size()) return {};
  if (const char state = line[end + 2]; state == 'Z' || state == 'X') return kEnded;
  std::size_t at = end + 2;  // field 3
  for (int field = 3; field < 22 && at != std::string::npos; ++field) {
    at = line.find(' ', at);
    if (at != std::string::npos) ++at;
  }
  if (at == std::string::npos) return {};
  const std::string time = line.substr(at, line.find(' ', at) - at);
  return allOf(time, kDigits) ? time : std::string();
}

ProcessOwner thisMachine() {
  ProcessOwner owner;
  for (const char c : firstLineOf("/proc/sys/kernel/random/boot_id")) {
    if (c != '-') owner.boot.push_back(c);
  }
  if (owner.boot.size() != 32 || !allOf(owner.boot, kHexDigits)) owner.boot.clear();
  char link[64] = {};
  if (::readlink("/proc/self/ns/pid", link, sizeof link - 1) > 0) {
    const std::string_view text = link;  // "pid:[4026531836]"
    const std::size_t open = text.find('['), close = text.find(']');
    if (open != std::string_view::npos && close > open + 1) {
      owner.pidNamespace = text.substr(open + 1, close - open - 1);
    }
  }
  if (!allOf(owner.pidNamespace, kDigits)) owner.pidNamespace.clear();
  return owner;
}

}  // namespace

ProcessOwner thisProcess() {
  ProcessOwner owner = thisMachine();
  owner.processId = std::to_string(::getpid());
  owner.startTime = startTimeOf("self");
  if (owner.startTime == kEnded) owner.startTime.clear();
  return owner;
}

bool provedGone(const ProcessOwner& owner) {
  const ProcessOwner here = thisMachine();
  if (here.boot.empty() || here.pidNamespace.empty()) return false;
  if (owner.boot != here.boot || owner.pidNamespace != here.pidNamespace) return false;
  if (!allOf(owner.processId, kDigits) || owner.processId.size() > 10 || !allOf(owner.startTime, kDigits)) return false;
  if (owner.processId == std::to_string(::getpid())) return false;
  const std::string started = startTimeOf(owner.processId);
  if (started.empty()) {
    // No stat line: gone, unless the process is there and only unreadable.
    const long long number = std::stoll(owner.processId);
    if (number <= 0 || number > 0x7fffffff) return false;  // no process number at all
    return ::kill(static_cast<pid_t>(number), 0) != 0 && errno == ESRCH;
  }
  return started != owner.startTime;
}

}  // namespace tesselor

/*
 * Plans a folder name for each input, sorts out the folders already there, has worker processes
 * build the rest and reports progress and totals. runIconSets drives it: planIconSets gives the
 * plans, and runInWorkers runs makeReporting for each picture left to make. A worker's result
 * comes back as a status and two texts, its counts and its error lines, which outcomeOf and
 * Progress take up in the calling process. Plans and outcomes share one index; the workers count
 * along toMake, so their index has to be translated through it.
 */
#include "prepare/icon_set_run.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <optional>
#include <sstream>

#include "platform/ascii_case.h"
#include "platform/folder_publisher.h"
#include "prepare/batch_workers.h"
#include "prepare/output_name.h"
#include "prepare/picture_failure.h"
#include "prepare/prepare_error.h"
#include "screen/code_page_437.h"

namespace tesselor::prepare {
namespace {

// --- A picture in a worker ----------------------------------------------------

// One picture's folder made in the batch's worker: on `counts` its icons
// and files, on `lines` its warnings or its failure, each a whole line;
// returns 0 when the folder was made.
int makeReporting(const char* programName, const PrepareOptions& options, const IconSetPlan& plan,
                  const std::string& directory, LibraryStart start, std::optional<ImageLibrary>& library,
                  std::ostream& counts, std::ostream& lines) {
  return reportingFailure(plan.input, lines, [&] {
    const IconSetResult result = makeIconSet(programName, options, plan, directory, start, library);
    // Written once makeIconSet has returned, so a picture that raises leaves this text empty. The
    // form is what outcomeOf reads back: 63 icons in 66 files travel as "63 66".
    counts << result.icons << ' ' << result.files;
    if (!options.quiet) {
      for (const std::string& warning : result.warnings) sayLine(lines, "tessprep: warning: " + warning);
    }
  });
}

// The default, not made, is also the final state of a picture refused before the workers start, so
// a refusal counts as a failure without an entry of its own.
struct Outcome {
  bool made = false;
  long icons = 0;
  long files = 0;
};

Outcome outcomeOf(const PictureOutcome& outcome) {
  Outcome made;
  std::istringstream counts(outcome.output);
  // Status 0 alone is not enough: both numbers must parse too, or the picture counts as not made.
  // With any other status the text is not read and the counts stay 0.
  made.made = outcome.status == 0 && static_cast<bool>(counts >> made.icons >> made.files);
  return made;
}

// --- Progress and the end ------------------------------------------------------

// A line cut to the terminal's width less one column, so that it never
// wraps and the next one can take its place; counted in characters of
// UTF-8.
std::string fittedToWidth(const std::string& line) {
  winsize window{};
  // A failed ioctl or a reported width of 0 or 1 gives 79, an 80-column line less one; a width of
  // 1 would otherwise leave no column at all.
  const std::size_t columns =
      ::ioctl(STDERR_FILENO, TIOCGWINSZ, &window) == 0 && window.ws_col > 1 ? window.ws_col - 1u : 79u;
  std::size_t characters = 0;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const auto byte = static_cast<unsigned char>(line[i]);
    // Bytes of the form 10xxxxxx continue a character and are not counted, so the cut falls in
    // front of a character's first byte and splits none. With 79 columns, the first byte of the
    // 80th character ends the line.
    if ((byte & 0xC0) != 0x80 && ++characters > columns) return line.substr(0, i);
  }
  return line;
}

// Keeps lasting lines and the one line in place from running into each other on the error stream.
// The line in place has no newline, and shown_ records that it is there, so anything lasting has
// to go through clear() first. Whether to update in place is decided by standard error's
// descriptor, not by the stream passed in.
class Progress {
 public:
  Progress(std::ostream& errors, std::size_t total, bool quiet)
      : errors_(errors), total_(total), quiet_(quiet), terminal_(::isatty(STDERR_FILENO) == 1) {}
  // A line that stays (a warning, a failure), above the line in place.
  void say(const std::string& line) { sayLines(withControlGlyphs(line) + "\n"); }
  // Lines already shown as glyphs.
  void sayLines(const std::string& lines) {
    // Returning before clear() leaves the progress line standing when a picture has nothing to
    // say.
    if (lines.empty()) return;
    clear();
    errors_ << lines << std::flush;
  }
  void pictureDone(std::size_t done, const std::string& name) {
    if (quiet_) return;
    const std::string line = "tessprep: " + std::to_string(done) + " of " + std::to_string(total_) + ": " + name;
    if (terminal_) {
      // Return to the first column, erase to the end of the line, then write the new text over it.
      // The glyphs are put in before the cut, so the width is measured on what is really shown.
      errors_ << "\r\x1b[K" << fittedToWidth(withControlGlyphs(line)) << std::flush;
      shown_ = true;
    } else {
      sayLine(errors_, line);
      errors_.flush();
    }
  }
  void clear() {
    // shown_ is set only on a terminal, so a redirected error stream gets no escape sequences.
    if (shown_) errors_ << "\r\x1b[K" << std::flush;
    shown_ = false;
  }

 private:
  std::ostream& errors_;
  std::size_t total_;
  bool quiet_;
  bool terminal_;
  bool shown_ = false;
};

std::string plural(long count, const std::string& word) {
  return std::to_string(count) + " " + word + (count == 1 ? "" : "s");
}

// Totals go to `output` and are left out when quiet or when nothing was made; the list of failures
// goes to `errors` even when quiet.
void reportEnd(const PrepareOptions& options, const std::vector<IconSetPlan>& plans,
               const std::vector<Outcome>& outcomes, const std::string& directory, std::ostream& output,
               std::ostream& errors) {
  long made = 0, icons = 0, files = 0;
  std::string failed;
  std::size_t failures = 0;
  const IconSetPlan* only = nullptr;
  for (std::size_t i = 0; i < plans.size(); ++i) {
    if (!outcomes[i].made) {
      failed += (failed.empty() ? "" : ", ") + plans[i].input;
      ++failures;
      continue;
    }
    ++made;
    icons += outcomes[i].icons;
    files += outcomes[i].files;
    // Holds the last folder made; it is read only when `made` is 1, where it is the single one.
    only = &plans[i];
  }
  // back() needs a directory that is not empty, which runIconSets ensures by putting "." for an
  // empty option.
  const std::string prefix = directory == "." ? "" : directory + (directory.back() == '/' ? "" : "/");
  if (!options.quiet && made > 0) {
    const std::string where = made == 1 ? "in " + shownFolder(directory, only->folder)
                                        : "in " + plural(made, "folder") + " in " +
                                              (prefix.empty() ? std::string("the current directory") : prefix);
    sayLine(output, "tessprep: " + plural(made, "picture") + ", " + plural(icons, "icon") + ", " +
                        plural(files, "file") + " " + where);
  }
  if (failures > 0) {
    sayLine(errors, "tessprep: " + std::to_string(failures) + " of " + std::to_string(plans.size()) +
                        " pictures not made into icons: " + failed);
  }
}

}  // namespace

std::vector<IconSetPlan> planIconSets(const std::vector<std::string>& inputs) {
  std::vector<IconSetPlan> plans;
  std::vector<std::string> taken;  // in capitals
  for (const std::string& input : inputs) {
    std::string stem(stemOf(fileNameOf(input)));
    if (stem.empty() || stem == "." || stem == "..") stem = "picture";
    std::string folder = stem;
    // Compared in capitals, so the folders stay apart on a file system that ignores case as well.
    // The number is put after the stem, not after the last try: a/x.png, b/X.jpg and c/x.gif give
    // x, X-2 and x-3.
    for (int number = 2; std::find(taken.begin(), taken.end(), asciiUpper(folder)) != taken.end(); ++number) {
      folder = stem + "-" + std::to_string(number);
    }
    taken.push_back(asciiUpper(folder));
    // The base comes from the input, not from the numbered folder, so two plans may share a base;
    // their files are kept apart by the folders.
    plans.push_back({input, folder, defaultBaseName(input)});
  }
  return plans;
}

int runIconSets(const char* programName, const PrepareOptions& options, std::ostream& output, std::ostream& errors) {
  const std::string directory = options.outputDirectory.empty() ? "." : options.outputDirectory;
  try {
    if (!options.outputDirectory.empty()) makeDirectories(options.outputDirectory);
  } catch (const FolderError& error) {
    sayLine(errors, std::string("tessprep: ") + error.what());
    return 1;
  }
  // Done before the workers start, while this run has no temporary folder of its own.
  removeAbandonedFolders(directory);
  const std::vector<IconSetPlan> plans = planIconSets(options.inputs);
  std::vector<Outcome> outcomes(plans.size());
  Progress progress(errors, plans.size(), options.quiet);
  // A folder that is there is refused before its picture is read.
  std::vector<std::size_t> toMake;
  for (std::size_t i = 0; i < plans.size(); ++i) {
    const FolderPresence presence = folderPresence(directory, plans[i].folder);
    const std::string shown = shownFolder(directory, plans[i].folder);
    if (presence == FolderPresence::NotAFolder) {
      progress.say("tessprep: " + shown + ": exists and is not a folder; it is left as it is");
    } else if (presence == FolderPresence::Folder && !options.force) {
      // The order of these tests matters: without --force any folder already there ends here, so
      // the next test concerns only folders about to be replaced. Replacing one that holds the
      // input would take the source picture away with it.
      progress.say("tessprep: " + shown + ": exists; give --force to replace it");
    } else if (presence == FolderPresence::Folder && folderHolds(directory, plans[i].folder, plans[i].input)) {
      progress.say("tessprep: " + shown + ": holds the picture " + plans[i].input + "; it is not replaced");
    } else {
      toMake.push_back(i);
    }
  }
  // Each picture's folder made in the batch's workers, which hold the
  // ending signals back until a folder is whole or gone.
  std::vector<std::string> inputs;
  // Runs parallel to `inputs` and toMake: entry k of each belongs to plan toMake[k]. With plans 0
  // and 2 left of three, worker index 1 means plan 2.
  std::vector<LibraryStart> starts;
  for (const std::size_t picture : toMake) {
    inputs.push_back(plans[picture].input);
    starts.push_back(libraryStartFor(plans[picture].input));
  }
  // Stays empty until makeIconSet starts libvips in it, and then serves the same worker's later
  // pictures.
  std::optional<ImageLibrary> library;  // a worker's own
  const PrepareInWorker make = [&](std::size_t index, std::ostream& counts, std::ostream& lines) {
    return makeReporting(programName, options, plans[toMake[index]], directory, starts[index], library, counts, lines);
  };
  // Refused pictures count as done from the start: with 2 of 5 refused, the first one finished
  // shows as "3 of 5".
  std::size_t done = plans.size() - toMake.size();
  // Buffered text would be copied into a forked worker and could then appear twice, so both
  // streams are emptied first.
  output.flush();
  errors.flush();
  runInWorkers(
      inputs, starts, make,
      [&](std::size_t index, const PictureOutcome& outcome) {
        outcomes[toMake[index]] = outcomeOf(outcome);
        // The worker's lines go out before the new progress line, so they stay above it.
        progress.sayLines(outcome.errors);
        progress.pictureDone(++done, shownFolder(directory, plans[toMake[index]].folder));
      },
      EndingSignals::AtSafePoints);
  // The last progress line has no newline; without this the closing lines would be written onto
  // it.
  progress.clear();
  reportEnd(options, plans, outcomes, directory, output, errors);
  // One refused or failed picture makes the status 1, even when the other folders were made.
  for (const Outcome& outcome : outcomes) {
    if (!outcome.made) return 1;
  }
  return 0;
}

}  // namespace tesselor::prepare

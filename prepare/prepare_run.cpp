#include "prepare/prepare_run.h"

#include <map>
#include <optional>

#include "platform/input_kind.h"
#include "platform/output_place.h"
#include "prepare/batch_workers.h"
#include "prepare/display_targets.h"
#include "prepare/gif87_encoder.h"
#include "prepare/icon_set_run.h"
#include "prepare/next_step.h"
#include "prepare/output_name.h"
#include "prepare/output_plan.h"
#include "prepare/palette_mapping.h"
#include "prepare/picture_failure.h"
#include "prepare/picture_loader.h"
#include "prepare/prepare_error.h"
#include "prepare/prepare_options.h"
#include "prepare/replacing_file.h"
#include "screen/code_page_437.h"

namespace tesselor::prepare {
namespace {

void printSummary(const PrepareOptions& options, const PlannedPicture& planned, const IndexedPicture& picture,
                  bool batch, std::ostream& output) {
  const DisplayTarget& target = displayTarget(options.mode);
  const std::string size = std::to_string(picture.width) + " x " + std::to_string(picture.height);
  if (batch) {
    sayLine(output, planned.output + ": " + size + " (" + planned.input +
                        "); next: " + nextCommand(options, planned.output, picture));
    return;
  }
  sayLine(output, planned.output + ": " + size + ", " +
                      (options.palette == PaletteChoice::Reference ? "reference colours" : "its own colours") +
                      ", for mode " + std::to_string(options.mode) + " (" + std::to_string(target.screenWidth) + " x " +
                      std::to_string(target.screenHeight) + "); tesselor scans 0,0 to " +
                      std::to_string(target.scanRight) + "," + std::to_string(target.scanBottom) + " by default");
  sayLine(output, nextCommand(options, planned.output, picture));
}

// One picture, start to end. Throws PrepareError.
void preparePicture(const char* programName, const PrepareOptions& options, const PlannedPicture& planned,
                    LibraryStart start, bool batch, std::optional<ImageLibrary>& library, std::ostream& output,
                    std::ostream& errors) {
  if (!planned.failure.empty()) throw PrepareError(planned.failure);
  if (!options.quiet) {
    for (const std::string& note : planned.notes) sayLine(errors, "tessprep: warning: " + note);
    if (!options.output.empty()) {
      if (const auto warning = outputNameWarning(planned.output)) sayLine(errors, "tessprep: warning: " + *warning);
    }
  }
  const Existing existing = options.force ? Existing::Replace : Existing::Refuse;
  // Before any work: a picture that could not be written is not read.
  checkPlannedPlace(planned, existing);
  if (!library) library.emplace(programName, start);
  RgbaPicture picture;
  IndexedPicture indexed;
  if (options.palette == PaletteChoice::Reference) {
    // Each band is remapped while the next one decodes.
    ReferenceMapper mapper(options.mode, options.dither);
    loadPicture(planned.input, fitRequestFor(options), options.background, picture,
                [&](const RgbaPicture& loaded, int top, int bottom) { mapper.startBand(loaded, top, bottom); });
    indexed = mapper.finish();
  } else {
    loadPicture(planned.input, fitRequestFor(options), options.background, picture, {});
    indexed = quantisePicture(picture, displayTarget(options.mode).pictureColours, options.dither);
  }
  if (!options.quiet) {
    for (const std::string& warning : picture.warnings) {
      sayLine(errors, "tessprep: warning: " + planned.input + ": " + warning);
    }
  }
  // The name is checked again as the file takes it: a run side by side may
  // have taken names since.
  const PlannedPicture written = publishPicture(planned, encodeGif87(indexed), existing);
  if (!options.quiet) {
    for (std::size_t i = planned.notes.size(); i < written.notes.size(); ++i) {
      sayLine(errors, "tessprep: warning: " + written.notes[i]);
    }
    printSummary(options, written, indexed, batch, output);
  }
}

// Runs one picture, its failure reported on `errors`; 0 or 1.
int prepareReporting(const char* programName, const PrepareOptions& options, const PlannedPicture& planned,
                     LibraryStart start, bool batch, std::optional<ImageLibrary>& library, std::ostream& output,
                     std::ostream& errors) {
  return reportingFailure(planned.input, errors, [&] {
    preparePicture(programName, options, planned, start, batch, library, output, errors);
  });
}

// The end of a batch of more than one picture: the failures, listed.
int batchStatus(const std::vector<PlannedPicture>& plan, const std::vector<PictureOutcome>& outcomes,
                std::ostream& errors) {
  std::vector<std::string> failed;
  for (std::size_t i = 0; i < plan.size(); ++i) {
    if (outcomes[i].status != 0) failed.push_back(plan[i].input);
  }
  if (failed.empty()) return 0;
  if (plan.size() == 1) return 1;
  std::string list;
  for (const std::string& input : failed) list += (list.empty() ? "" : ", ") + input;
  sayLine(errors, "tessprep: " + std::to_string(failed.size()) + " of " + std::to_string(plan.size()) +
                      " pictures not prepared: " + list);
  return 1;
}

// Each picture in a worker process (one picture too), as many side by side
// as there are cores; the workers were started before libvips, so nothing
// of the run (warnings, memory, a crash, a library's abort) takes it down,
// and a picture that fails takes its worker with it. Their lines are
// printed in the order of the pictures.
int runBatch(const char* programName, const PrepareOptions& options, const std::vector<PlannedPicture>& plan,
             std::ostream& output, std::ostream& errors) {
  std::vector<std::string> inputs;
  std::vector<LibraryStart> starts;
  for (const PlannedPicture& planned : plan) {
    inputs.push_back(planned.input);
    starts.push_back(planned.failure.empty() ? libraryStartFor(planned.input) : LibraryStart::WithoutModules);
  }
  // A worker's own: started at its first picture, the way that one needs.
  std::optional<ImageLibrary> library;
  const PrepareInWorker prepare = [&](std::size_t index, std::ostream& pictureOutput, std::ostream& pictureErrors) {
    return prepareReporting(programName, options, plan[index], starts[index], plan.size() > 1, library, pictureOutput,
                            pictureErrors);
  };
  output.flush();
  errors.flush();
  const std::vector<PictureOutcome> outcomes =
      runInWorkers(inputs, starts, prepare, [&](std::size_t, const PictureOutcome& outcome) {
        errors << outcome.errors << std::flush;
        output << outcome.output << std::flush;
      });
  return batchStatus(plan, outcomes, errors);
}

// One file named twice (also through another spelling or a hard link):
// the command line is taken for a slip, such as an output meant but not
// ending in .GIF.
void refuseRepeatedInputs(const std::vector<std::string>& inputs) {
  std::map<FileIdentity, std::string> seen;
  for (const std::string& input : inputs) {
    const std::optional<FileIdentity> identity = identityOf(input);
    if (!identity) continue;
    const auto [at, added] = seen.emplace(*identity, input);
    if (!added) {
      throw UsageError(input + " and " + at->second +
                       " are the same file: one picture is named twice (an output is named with .GIF)");
    }
  }
}

}  // namespace

int runPrepare(const char* programName, const std::vector<std::string>& arguments, std::ostream& output,
               std::ostream& errors) {
  try {
    const PrepareOptions options = parseCommandLine(arguments);
    if (options.request == Request::Help) {
      output << kUsageText;
      return 0;
    }
    if (options.request == Request::Version) {
      output << "tessprep " << TESSPREP_VERSION << "\n";
      return 0;
    }
    refuseRepeatedInputs(options.inputs);
    if (options.icons) return runIconSets(programName, options, output, errors);
    if (!options.outputDirectory.empty()) makeOutputDirectory(options.outputDirectory);
    const std::vector<PlannedPicture> plan = planOutputs(options);
    return runBatch(programName, options, plan, output, errors);
  } catch (const UsageError& error) {
    sayLine(errors, std::string("tessprep: ") + error.what());
    errors << "Try 'tessprep --help' for more information.\n";
    return 2;
  } catch (const PrepareError& error) {
    sayLine(errors, std::string("tessprep: ") + error.what());
    return 1;
  } catch (const std::bad_alloc&) {
    errors << "tessprep: out of memory\n";
    return 1;
  }
}

}  // namespace tesselor::prepare

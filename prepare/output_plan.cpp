#include "prepare/output_plan.h"

#include <optional>
#include <set>

#include "platform/ascii_case.h"
#include "platform/directory_lock.h"
#include "platform/folder_publisher.h"
#include "platform/output_place.h"
#include "prepare/output_name.h"
#include "prepare/prepare_error.h"

namespace tesselor::prepare {
namespace {

// A base name already used in the output's directory or by the batch.
struct TakenBase {
  std::string base;   // in capitals
  std::string label;  // what a note calls it
  // The name of a default picture that needs no replacement when it meets
  // this base: a .GIF there (the same picture's, replaced only with
  // --force), or that picture's .TIX beside it.
  bool samePictureWhenEqual = false;
};

bool endsWith(std::string_view name, std::string_view extension) {
  return name.size() > extension.size() && asciiUpper(name.substr(name.size() - extension.size())) == extension;
}

std::string joined(const std::string& directory, const std::string& name) {
  return directory.empty() || directory == "." ? name : directory + (directory.back() == '/' ? "" : "/") + name;
}

std::string directoryOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// The .GIF and .TIX files of `directory`, the inputs among them marked
// (an input is another picture's base, whatever its name).
std::vector<TakenBase> basesIn(const std::string& directory, const std::vector<std::string>& inputs) {
  std::vector<TakenBase> found;
  std::vector<std::string> gifBases;
  std::vector<std::pair<std::string, bool>> names;  // name, is a .GIF
  for (const std::string& name : directoryEntries(directory)) {
    if (endsWith(name, ".GIF")) names.emplace_back(name, true);
    if (endsWith(name, ".TIX")) names.emplace_back(name, false);
  }
  std::set<FileIdentity> inputFiles;
  for (const std::string& input : inputs) {
    if (const auto identity = identityOf(input)) inputFiles.insert(*identity);
  }
  for (const auto& [name, isGif] : names) {
    const auto identity = identityOf(joined(directory, name));
    const bool isInput = identity && inputFiles.count(*identity) != 0;
    if (isGif && !isInput) gifBases.push_back(asciiUpper(name.substr(0, name.size() - 4)));
    found.push_back({asciiUpper(name.substr(0, name.size() - 4)), isInput ? "the input " + name : name, false});
    found.back().samePictureWhenEqual = isGif && !isInput;
  }
  // A .TIX beside the same base's .GIF is that picture's index.
  for (TakenBase& taken : found) {
    for (const std::string& gif : gifBases)
      taken.samePictureWhenEqual = taken.samePictureWhenEqual || taken.base == gif;
  }
  return found;
}

// The first base that meets another's files, if any.
const TakenBase* overlapping(const std::string& base, const std::vector<TakenBase>& taken) {
  for (const TakenBase& other : taken) {
    if (other.base == base && other.samePictureWhenEqual) continue;
    if (iconFamiliesOverlap(base, other.base)) return &other;
  }
  return nullptr;
}

std::string baseOfGifName(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  return asciiUpper(name.substr(0, name.size() - 4));
}

// The default name checked again, under the directory's lock, against the
// directory as it is now: a base taken since the plan (by a run side by
// side) counts as any other, its .GIF included, and the batch's other
// pictures keep theirs. A name that meets one is replaced by the first free
// one, in a note.
void confirmDefaultName(PlannedPicture& picture) {
  const std::string directory = directoryOf(picture.output);
  const std::string base = baseOfGifName(picture.output);
  std::vector<TakenBase> taken = basesIn(directory, {picture.input});
  for (TakenBase& other : taken) other.samePictureWhenEqual = other.base == base && picture.ownGifThere;
  for (const std::string& other : picture.batchBases) taken.push_back({other, other + ".GIF", false});
  const TakenBase* met = overlapping(base, taken);
  if (met == nullptr) return;
  const std::string defaultName = defaultOutputName(picture.input);
  for (const std::string& candidate : replacementBases(defaultName.substr(0, defaultName.size() - 4))) {
    if (overlapping(candidate, taken) != nullptr) continue;
    picture.notes.push_back(picture.input + ": " + base + ".GIF would share icon file names with " + met->label +
                            ", written since the names were chosen; writing " + candidate + ".GIF instead");
    picture.output = joined(directory, candidate + ".GIF");
    return;
  }
  throw PrepareError(picture.input + ": no name is free of icon file names already taken (" + base +
                     ".GIF would share them with " + met->label + "); name the output");
}

}  // namespace

std::vector<PlannedPicture> planOutputs(const PrepareOptions& options) {
  std::vector<PlannedPicture> plan;
  if (!options.output.empty()) {
    PlannedPicture picture;
    picture.input = options.inputs.front();
    picture.output = options.output;
    picture.nameGiven = true;
    const std::string base = baseOfGifName(options.output);
    const DirectoryLock lock(directoryOf(options.output));
    std::vector<TakenBase> taken = basesIn(directoryOf(options.output), options.inputs);
    for (TakenBase& other : taken) other.samePictureWhenEqual = other.samePictureWhenEqual || other.base == base;
    if (const TakenBase* other = overlapping(base, taken)) {
      picture.notes.push_back(options.output + " shares icon file names with " + other->label +
                              ": converted in one directory, one picture's icons would replace the other's");
    }
    plan.push_back(picture);
    return plan;
  }
  const std::string directory = options.outputDirectory.empty() ? "." : options.outputDirectory;
  const DirectoryLock lock(directory);
  std::vector<TakenBase> taken = basesIn(directory, options.inputs);
  for (const std::string& input : options.inputs) {
    PlannedPicture picture;
    picture.input = input;
    const std::string defaultName = defaultOutputName(input);
    const std::string base = defaultName.substr(0, defaultName.size() - 4);
    std::string chosen = base;
    if (const TakenBase* other = overlapping(base, taken)) {
      std::optional<std::string> replacement;
      for (const std::string& candidate : replacementBases(base)) {
        if (overlapping(candidate, taken) == nullptr) {
          replacement = candidate;
          break;
        }
      }
      if (replacement) {
        chosen = *replacement;
        picture.notes.push_back(input + ": " + defaultName + " would share icon file names with " + other->label +
                                "; writing " + chosen + ".GIF instead");
      } else {
        picture.failure = input + ": no name is free of icon file names already taken (" + defaultName +
                          " would share them with " + other->label + "); name the output";
      }
    }
    picture.output = joined(directory, chosen + ".GIF");
    for (const TakenBase& other : taken) {
      picture.ownGifThere = picture.ownGifThere || (other.base == chosen && other.samePictureWhenEqual);
    }
    taken.push_back({chosen, chosen + ".GIF (for " + input + ")", false});
    plan.push_back(picture);
  }
  for (PlannedPicture& picture : plan) {
    for (const PlannedPicture& other : plan) {
      if (&other != &picture) picture.batchBases.push_back(baseOfGifName(other.output));
    }
  }
  return plan;
}

void checkPlannedPlace(const PlannedPicture& picture, Existing existing) {
  const bool choosableAgain = !picture.nameGiven && !picture.ownGifThere;
  checkOutputPlace(picture.input, picture.output, choosableAgain ? Existing::Replace : existing);
}

PlannedPicture publishPicture(PlannedPicture picture, const std::vector<std::uint8_t>& bytes, Existing existing) {
  const auto confirm = [&picture] {
    if (!picture.nameGiven) confirmDefaultName(picture);
    return picture.output;
  };
  picture.output = replaceFile(picture.input, picture.output, bytes, existing, Temporary::Unnamed, confirm);
  return picture;
}

void makeOutputDirectory(const std::string& path) {
  try {
    makeDirectories(path);
  } catch (const FolderError& error) {
    throw PrepareError(error.what());
  }
}

}  // namespace tesselor::prepare

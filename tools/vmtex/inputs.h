// The files a batch works on: the files named on the command line, and the pictures found in
// the folders named there (their own files, or the whole tree with -r), chosen by name patterns.
// Each input keeps its place below the folder it was found in, so that the outputs repeat the
// tree.
#pragma once

#include <string>
#include <vector>

namespace vellomir::vmtex {

struct InputFile {
  std::string path;      // as it is opened: the folder as given, joined with the relative part
  std::string relative;  // below its folder, without the extension: "props/crate" (a named
                         // file: its name without the extension)
  bool named = false;    // named on the command line, not found in a folder
};

struct InputRules {
  bool recursive = false;  // -r: the folders' subfolders too
  // A file found in a folder is taken when it matches one of `includes` (none given: when its
  // extension, in any case, is one the readers know) and none of `excludes`. Files named on the
  // command line are taken whatever their name.
  std::vector<std::string> includes;
  std::vector<std::string> excludes;
  // Not walked into (the batch's output folder): a run again would take the outputs of the last
  // as inputs, one folder deeper each time.
  std::string skipFolder;
};

// True when `pattern` (shell wildcards: *, ?, [...]) matches: a pattern without a '/' is matched
// against the file name, one with a '/' against the path below the folder, where no wildcard
// crosses a '/' ("props/*.png" takes props/crate.png, not props/old/crate.png). Case-sensitive,
// as the file system is.
bool MatchesPattern(const std::string& pattern, const std::string& relativePath);

// Expands `arguments` into the files to convert, in a stable order (named files in the order
// given, each folder's files sorted by path). A path that is not a folder is taken as a file
// as it is (reading it reports what is wrong). Files reached twice are taken once. Folders that
// cannot be read are reported in *problems ("PATH: reason"), and their readable part is taken.
std::vector<InputFile> ExpandInputs(const std::vector<std::string>& arguments,
                                    const InputRules& rules, std::vector<std::string>* problems);

// `folder` + '/' + `name`, with one slash between them whatever `folder` ends with ("out/" and
// "out" give "out/name"; "/" gives "/name"); `name` alone when `folder` is empty.
std::string JoinPath(const std::string& folder, const std::string& name);

}  // namespace vellomir::vmtex

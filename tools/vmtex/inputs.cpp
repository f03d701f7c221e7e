/*
 * Turns command-line arguments into the list of files a batch converts. ExpandInputs takes an
 * argument that is not a folder as a named file as it stands, and hands a folder to FilesIn.
 * FilesIn walks the folder, flat or recursive, skipping the output folder, and keeps the regular
 * files that Taken accepts; Taken applies the include and exclude patterns through MatchesPattern,
 * or falls back to the picture-extension check. Every kept path is recorded under an Identity key
 * in a set, so a file reached twice is kept only the first time. Its relative part loses its
 * extension, ready for building the output name.
 */
#include "inputs.h"

#include <fnmatch.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <set>
#include <system_error>

namespace vellomir::vmtex {

namespace fs = std::filesystem;

namespace {

// The extensions of the files the readers take.
constexpr const char* kPictureExtensions[] = {"png", "tga", "jpg", "jpeg",
                                              "bmp", "dib", "dds", "ppm"};

// A name whose only dot comes first, such as ".png", has no extension. The comparison ignores
// case, so "Crate.PNG" is taken.
bool IsPictureName(const std::string& name) {
  const size_t dot = name.find_last_of('.');
  if (dot == std::string::npos || dot == 0) return false;
  std::string ext = name.substr(dot + 1);
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return std::any_of(std::begin(kPictureExtensions), std::end(kPictureExtensions),
                     [&](const char* known) { return ext == known; });
}

// `relative` uses '/' separators. The extension fallback looks at the name alone, while patterns
// see the whole relative path. Excludes apply even when no includes are given.
bool Taken(const InputRules& rules, const std::string& relative) {
  const size_t slash = relative.find_last_of('/');
  const std::string name = slash == std::string::npos ? relative : relative.substr(slash + 1);
  const auto matches = [&](const std::string& p) { return MatchesPattern(p, relative); };
  const bool included = rules.includes.empty()
                            ? IsPictureName(name)
                            : std::any_of(rules.includes.begin(), rules.includes.end(), matches);
  return included && std::none_of(rules.excludes.begin(), rules.excludes.end(), matches);
}

// The path without its extension; a leading dot is part of the name, not an extension.
std::string WithoutExtension(const std::string& relative) {
  // "props/crate.png" gives "props/crate". "props/.hidden" and "a.b/c" come back unchanged,
  // because their last dot is not inside the file name.
  const size_t slash = relative.find_last_of('/');
  const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  const size_t dot = relative.find_last_of('.');
  if (dot == std::string::npos || dot <= nameStart) return relative;
  return relative.substr(0, dot);
}

// The key two spellings of one file share ("a/./b.png" and "a/b.png").
std::string Identity(const std::string& path) {
  // When fs::absolute fails, the path as given is normalised instead, so a key is always produced.
  std::error_code ec;
  const fs::path absolute = fs::absolute(path, ec);
  return (ec ? fs::path(path) : absolute).lexically_normal().string();
}

// The regular files in `folder` (and below, when recursive) that the rules take, as paths
// relative to it, sorted.
std::vector<std::string> FilesIn(const std::string& folder, const InputRules& rules,
                                 std::vector<std::string>* problems) {
  std::vector<std::string> found;
  std::error_code ec;
  const auto consider = [&](const fs::directory_entry& entry) {
    std::error_code typeError;
    // is_regular_file follows links, so a link to a regular file is taken.
    if (!entry.is_regular_file(typeError)) return;  // folders, devices, dangling links
    // The generic form uses '/', which MatchesPattern and the output paths expect.
    const std::string relative = entry.path().lexically_relative(fs::path(folder)).generic_string();
    if (Taken(rules, relative)) found.push_back(relative);
  };
  // Unreadable subfolders are passed over instead of stopping the walk.
  const auto options = fs::directory_options::skip_permission_denied;
  if (rules.recursive) {
    fs::recursive_directory_iterator it(folder, options, ec), end;
    // Links to folders are not followed: a link back up would never end.
    for (; !ec && it != end; it.increment(ec)) {
      std::error_code same;
      // If skipFolder does not exist yet, equivalent fails and the comparison is false, so the
      // walk goes on normally.
      if (!rules.skipFolder.empty() && it->is_directory(same) &&
          fs::equivalent(it->path(), rules.skipFolder, same))
        it.disable_recursion_pending();
      else
        consider(*it);
    }
  } else {
    fs::directory_iterator it(folder, options, ec), end;
    for (; !ec && it != end; it.increment(ec)) consider(*it);
  }
  if (ec) problems->push_back(folder + ": cannot read the folder: " + ec.message());
  // The sort is by bytes, so "B.png" comes before "a.png".
  std::sort(found.begin(), found.end());
  return found;
}

}  // namespace

// FNM_PATHNAME stops *, ? and [...] from matching '/'. A pattern without '/' sees only the name,
// so flags are not needed there.
bool MatchesPattern(const std::string& pattern, const std::string& relativePath) {
  if (pattern.find('/') != std::string::npos)
    return fnmatch(pattern.c_str(), relativePath.c_str(), FNM_PATHNAME) == 0;
  const size_t slash = relativePath.find_last_of('/');
  const std::string name =
      slash == std::string::npos ? relativePath : relativePath.substr(slash + 1);
  return fnmatch(pattern.c_str(), name.c_str(), 0) == 0;
}

std::string JoinPath(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  // "out//" ends at the 't' and gives "out/name". "///" has no other character and gives "/name".
  size_t end = folder.find_last_not_of('/');
  if (end == std::string::npos) return "/" + name;  // the root, however many slashes
  return folder.substr(0, end + 1) + "/" + name;
}

std::vector<InputFile> ExpandInputs(const std::vector<std::string>& arguments,
                                    const InputRules& rules, std::vector<std::string>* problems) {
  std::vector<InputFile> inputs;
  std::set<std::string> seen;
  const auto add = [&](const std::string& path, const std::string& relative, bool named) {
    // Duplicates are dropped by Identity, whether they were named or found in a folder; the first
    // one reached wins.
    if (seen.insert(Identity(path)).second)
      inputs.push_back({path, WithoutExtension(relative), named});
  };
  for (const std::string& argument : arguments) {
    std::error_code ec;
    // If the path cannot be checked (ec set), is_directory is false, so a missing path is passed
    // on as a named file.
    if (!fs::is_directory(argument, ec)) {
      const size_t slash = argument.find_last_of('/');
      // A named file's relative part is its name alone, so its output lands directly in the output
      // folder.
      add(argument, slash == std::string::npos ? argument : argument.substr(slash + 1), true);
      continue;
    }
    for (const std::string& relative : FilesIn(argument, rules, problems))
      add(JoinPath(argument, relative), relative, false);
  }
  return inputs;
}

}  // namespace vellomir::vmtex

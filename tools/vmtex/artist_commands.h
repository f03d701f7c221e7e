// The commands for looking at and judging results: formats, sheet, diff and view. Each parses
// its own options (--option value or --option=value); a usage error is one line and exits 2,
// as everywhere in the tool.
#pragma once

#include <string>
#include <vector>

namespace vellomir::vmtex {

using Arguments = std::vector<std::string>;

// argv[first..] with every "--option=value" split into "--option" and "value".
Arguments SplitArguments(int argc, char** argv, int first);

// Runs `command` when it is one of these (argv[2..] are its arguments) and stores the exit code;
// false for any other command.
bool RunArtistCommand(const std::string& command, int argc, char** argv, int* exitCode);

}  // namespace vellomir::vmtex

// The commands for looking at and judging results: formats, sheet, diff and view. Each parses
// its own options; usage errors exit 2, as everywhere in the tool.
#pragma once

#include <string>

namespace vellomir::vmtex {

// Runs `command` when it is one of these (argv[2..] are its arguments) and stores the exit code;
// false for any other command.
bool RunArtistCommand(const std::string& command, int argc, char** argv, int* exitCode);

}  // namespace vellomir::vmtex

// The flags of vmtex's quality mip chains: the lower levels made by the library's chain
// maker (texture/mip_chain.h) from the decoded picture, in floating point and linear light,
// instead of by the loader's level filtering.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/api/win_types.h"
#include "texture/mip_chain.h"

namespace vellomir::vmtex {

// Help lines for the flags below, in the layout of the other options' help.
extern const char kMipChainFlagsHelp[];

// What the chain flags asked for; `asked` is set by any of them.
struct MipChainFlags {
  bool asked = false;
  MipChainOptions options;
};

// Takes `arg` when it is a chain flag, reading its value (when it has one) through `value`,
// which returns false when the command line has no more words:
//   --linear                filter the stored values, never in linear light
//   --alpha-coverage REF    keep the share of texels with alpha >= REF (0 < REF <= 1)
//   --normal-map            renormalise every level's vectors
//   --wrap                  the picture tiles: filters reach round its edges
// Returns false for any other argument (nothing read); true when taken, with *complaint empty
// or saying what was wrong with the value.
template <class ValueReader>
bool TakeMipChainFlag(const std::string& arg, ValueReader value, MipChainFlags* flags,
                      std::string* complaint);

// Notes the chain filter a --mip-filter value names. True for "kaiser", which only the chain
// path has and which asks for it; false for every other value, which the loader's filter
// parsing still takes ("box" and "triangle" are noted for a chain that another flag asks for).
bool TakeMipChainFilter(const std::string& name, MipChainFlags* flags);

// Reads a file's picture (its first level, face and slice) and makes its chain of `levels`
// levels (0: the full chain) in `format` (0: the file's). Results as for ReadImageFromMemory and
// MakeMipChain; *out changes only on success.
HRESULT MakeMipChainFromFile(const void* data, size_t size, uint32_t format, uint32_t levels,
                             const MipChainOptions& options, OwnedMipChain* out);

// Parses the value of --alpha-coverage: a number above 0 and at most 1.
bool ParseCoverageReference(const std::string& text, float* out);

template <class ValueReader>
bool TakeMipChainFlag(const std::string& arg, ValueReader value, MipChainFlags* flags,
                      std::string* complaint) {
  complaint->clear();
  MipChainOptions& o = flags->options;
  if (arg == "--linear") {
    o.linear = true;
  } else if (arg == "--normal-map") {
    o.normalMap = true;
  } else if (arg == "--wrap") {
    o.wrap = true;
  } else if (arg == "--alpha-coverage") {
    std::string v;
    if (!value(&v) || !ParseCoverageReference(v, &o.alphaCoverageRef))
      *complaint = "--alpha-coverage wants a reference alpha above 0 and at most 1, e.g. 0.5";
  } else {
    return false;
  }
  flags->asked = true;
  return true;
}

}  // namespace vellomir::vmtex

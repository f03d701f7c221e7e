/*
 * Builds the quality mip-chain path from the command line's side: the help text, the
 * --alpha-coverage value check that TakeMipChainFlag calls, the --mip-filter hook that notes a
 * filter in MipChainFlags, and the step that turns a file's bytes into a chain. That step decodes
 * the file with ReadImageFromMemory and passes the picture to MakeMipChain with the requested
 * format written into a copy of the options.
 */
#include "mip_chain_flags.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace vellomir::vmtex {

const char kMipChainFlagsHelp[] =
    "\nchains (a .dds made from a picture into a block format at a quality above exact, any of\n"
    "these flags, --mip-filter kaiser, or a format only files hold, such as BC4-BC7: every\n"
    "lower level made from the level above in floating point, each level encoded once):\n"
    "  --linear              filter the stored values (default: 8-bit colour is taken as sRGB\n"
    "                        and filtered in linear light)\n"
    "  --alpha-coverage REF  keep the share of texels with alpha >= REF on every level\n"
    "                        (cut-outs such as foliage and fences)\n"
    "  --normal-map          renormalise every level's normals (pairs with BC5 or DXT5)\n"
    "  --wrap                the picture tiles: the filter reaches round its edges\n";

bool ParseCoverageReference(const std::string& text, float* out) {
  if (text.empty()) return false;
  char* end = nullptr;
  // strtof sets errno only on a range error and never clears it, so a value left over from an
  // earlier call would reject a good number.
  errno = 0;
  const float v = std::strtof(text.c_str(), &end);
  // A non-zero *end rejects trailing text such as "0.5x"; "0" and "1.5" fail the range tests,
  // while "1" and "0.25" pass.
  if (errno || *end || !std::isfinite(v) || !(v > 0.0f) || v > 1.0f) return false;
  *out = v;
  return true;
}

bool TakeMipChainFilter(const std::string& name, MipChainFlags* flags) {
  MipChainFilter filter;
  if (!ParseMipChainFilter(name.c_str(), &filter)) return false;
  // The filter is stored before the Kaiser test, so "box" or "triangle" still reaches the options
  // even though the call returns false.
  flags->options.filter = filter;
  if (filter != MipChainFilter::Kaiser) return false;  // the loader's name as well
  flags->asked = true;
  return true;
}

HRESULT MakeMipChainFromFile(const void* data, size_t size, uint32_t format, uint32_t levels,
                             const MipChainOptions& options, OwnedMipChain* out) {
  OwnedImage picture;
  HRESULT hr = ReadImageFromMemory(data, size, 0, &picture);
  if (FAILED(hr)) return hr;
  // The caller's options are copied, so only this chain gets the requested format.
  MipChainOptions chosen = options;
  chosen.format = format;
  return MakeMipChain(picture, chosen, levels, out);
}

}  // namespace vellomir::vmtex

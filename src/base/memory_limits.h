// How much memory one toolkit call may use beyond what its caller asked for. With the reader
// limits (texture/reader_limits.h) these make one promise: for any input the readers accept, a
// call's peak heap stays below
//
//     the decoded-image limit + the bytes of the outputs asked for + maxWorkingBytes
//
// where the outputs are the textures, images and files the caller wants made. Filters, codecs and
// writers size their scratch memory (weights, float rows, block tables, compressor state) against
// maxWorkingBytes before they allocate, and refuse with E_OUTOFMEMORY instead of growing past it.
// maxTextureBytes bounds the outputs the loaders make on their own account: a texture sized from
// a file's header (the scratch pool keeps the file's size) may not exceed it.
//
// The limits are process-wide data, read with relaxed atomics as the reader limits are: set them
// before loads start; a change reaches the calls that start after it. Each call of several
// running at once gets the whole allowance.
#pragma once

#include <cstdint>

namespace vellomir {

struct MemoryLimits {
  // Scratch bytes a single call may hold at once beyond its input and its outputs.
  uint64_t maxWorkingBytes;
  // Total bytes of a texture a loader creates: every level of every face or slice, as the
  // device stores them (block formats by whole blocks).
  uint64_t maxTextureBytes;
};

inline constexpr MemoryLimits kDefaultMemoryLimits = {
    uint64_t{64} << 20,   // maxWorkingBytes: 64 MiB
    uint64_t{512} << 20,  // maxTextureBytes: a full chain of an 8192x8192 32-bit picture
                          // (341 MiB), or one 8192x8192 level of 64 bits per pixel
};

// The limits in force now.
MemoryLimits GetMemoryLimits();

// Replaces the limits (kDefaultMemoryLimits restores them). A program sets them once at start-up
// (vmtex's --max-memory does); tests lower them to reach the refusals with small inputs.
void SetMemoryLimits(const MemoryLimits& limits);

// Whether `bytes` of scratch fit in the working allowance now in force. Callers that hold
// several buffers at once ask with their sum (computed with the checked helpers, so an overflow
// reads as "does not fit").
inline bool FitsWorkingMemory(uint64_t bytes) { return bytes <= GetMemoryLimits().maxWorkingBytes; }

}  // namespace vellomir

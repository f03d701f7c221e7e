// The tool's work on one file, all through the library: read the file, load it as a texture
// of a headless software device, and write the texture as a DDS or PNG file.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "blit/blit_filter.h"
#include "pixel/pixel_codec.h"
#include "platform/api/d3d8.h"
#include "texture/com_ref.h"
#include "texture/load_plan.h"
#include "texture/loaded_image.h"

namespace vellomir::vmtex {

// Mip level count meaning "as many as the file has".
constexpr uint32_t kLevelsOfFile = 0xFFFFFFFEu;
// Mip level count meaning "as many as the file has when it has several, otherwise the full
// chain": what a DDS output gets unless asked.
constexpr uint32_t kLevelsOfFileOrChain = 0xFFFFFFFDu;

struct LoadOptions {
  uint32_t format = 0;           // 0: chosen from the file, as the loader does
  uint32_t width = 0xFFFFFFFFu;  // 0xFFFFFFFF: the file's
  uint32_t height = 0xFFFFFFFFu;
  uint32_t levels = kLevelsOfFile;  // or kLevelsOfFileOrChain, or a count; 0 is the full chain
  // Level 0 rounded up, after the size is known (asked or the file's): to powers of two, then
  // to a multiple of 4. Neither: the size is kept, partial blocks at the edges included.
  bool powerOfTwo = false;
  bool multipleOf4 = false;
  // How hard block encoders search (EncodeQuality); EncodeExact gives the loader's own bytes.
  uint32_t quality = EncodeNormal;
  BlitFilter filter = 0xFFFFFFFFu;  // the loader's defaults
  BlitFilter mipFilter = 0xFFFFFFFFu;
  D3DCOLOR colorKey = 0;
  // The scratch pool keeps the file's size and format, whatever the device could draw with;
  // the system-memory pool applies the device's limits (sizes, powers of two, formats).
  D3DPOOL pool = D3DPOOL_SCRATCH;
  // Threads for encoding level 0 into a DXT format in bands of block rows when the plan allows
  // it; 1 leaves the whole load to the library.
  unsigned threads = 1;
};

// The library's load request for these options and a file of `levelsOfFile` levels: the
// texture's type is the file's, the palette is always taken, and the texture limit in force
// (see ApplyLoadBudget) applies. The scratch pool keeps a DXT texture's size; the device's
// limits round it to whole blocks as the device's own textures are.
LoadRequest RequestFor(const LoadOptions& options, uint32_t levelsOfFile);

// `size` rounded as `options` ask (powerOfTwo, multipleOf4); at most 0xFFFFFFFE, which no load
// accepts.
uint32_t RoundedSize(const LoadOptions& options, uint32_t size);

// Memory for one load: the texture limit of every load that starts from now on, and a working
// allowance of a quarter of it (at most the library's default). Process-wide, so set before
// loads start.
void ApplyLoadBudget(uint64_t bytes);

// The budget of one load when `loads` run at once: half of the machine's physical memory shared
// among them (the other half is left for the decoded pictures, the encoded outputs and everything
// else), at most the library's default texture limit.
uint64_t DefaultLoadBudget(unsigned loads);

// Parses a byte count: digits, optionally followed by K, M, G or T (powers of 1024, either case,
// optionally with "B" or "iB" after). False for 0, for anything else, and past 2^62.
bool ParseByteCount(const std::string& text, uint64_t* out);

// A byte count for people: "1.5 GiB", "300 MiB", "12 KiB", "17 bytes".
std::string BytesText(uint64_t bytes);

// A whole file in memory.
struct FileBytes {
  std::unique_ptr<uint8_t[]> data;
  uint32_t size = 0;
};

// Reads a file; false with the reason in *error.
bool ReadWholeFile(const std::string& path, FileBytes* out, std::string* error);

// A headless software device made on the calling thread. Devices are made before worker
// threads start and each is then used by one thread only.
class Workbench {
 public:
  // Makes the runtime and the device; false with the reason in *error.
  static bool Create(IDirect3D8* d3d, std::unique_ptr<Workbench>* out, std::string* error);
  IDirect3DDevice8* device() const { return device_.get(); }

 private:
  ComRef<IDirect3DDevice8> device_;
};

// The runtime object devices are made from, shared by all workbenches; created once on the
// main thread (the runtime's first-use bookkeeping is not safe to race).
IDirect3D8* SharedDirect3D();

// Runs, once and before threads start, the blitter's first-use choices that are kept in
// process-wide tables, so that worker threads only ever read them.
void SettleProcessWideTables();

// A texture loaded from a file, with the file's description and the palette the loader used.
struct LoadedTexture {
  ComRef<IDirect3DBaseTexture8> texture;
  uint32_t resourceType = D3DRTYPE_TEXTURE;
  ImageInfo source{};
  PALETTEENTRY palette[256] = {};
  // After a load refused with E_OUTOFMEMORY for the texture limit: the bytes the texture needed.
  uint64_t refusedBytes = 0;
};

// Reads and loads a file as the plan for `options` says; E_OUTOFMEMORY (with refusedBytes set)
// when the texture would exceed the limit, before anything is created.
HRESULT LoadTexture(IDirect3DDevice8* device, const FileBytes& file, const LoadOptions& options,
                    LoadedTexture* out);

// One image of a texture, locked for reading and described for the blitter and the codecs.
// Faces in the platform's order; for a volume, `desc` spans all slices of the level.
class LevelView {
 public:
  LevelView() = default;
  ~LevelView() { Unlock(); }
  LevelView(const LevelView&) = delete;
  LevelView& operator=(const LevelView&) = delete;

  HRESULT Lock(const LoadedTexture& texture, uint32_t face, uint32_t level);
  void Unlock();

  ImageDesc desc{};
  uint32_t width = 0, height = 0, depth = 1;

 private:
  IDirect3DBaseTexture8* texture_ = nullptr;
  uint32_t type_ = 0, face_ = 0, level_ = 0;
};

}  // namespace vellomir::vmtex

// Loading through the library's loader, the banded DXT encoding of large pictures, and the
// DDS and PNG encodings of a loaded texture.
#include "texture_work.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

#include "banded_dxt.h"
#include "base/allocation.h"
#include "base/memory_limits.h"
#include "blit/image_blitter.h"
#include "file_checks.h"
#include "pixel/format_layout.h"

namespace vellomir::vmtex {

namespace {

// Only the requested format is tested, and any block-compressed format counts; it decides whether
// level 0 may be encoded in bands.
bool IsDxt(uint32_t format) { return IsBlockCompressedFormat(format); }

}  // namespace

// The level sentinels resolve against the file. kLevelsOfFile takes levelsOfFile as is.
// kLevelsOfFileOrChain takes it only when it is above 1, and otherwise asks for 0, the full chain.
// Any other count passes through unchanged. So under kLevelsOfFileOrChain a one-level PNG gets a
// full chain, while a nine-level DDS keeps nine.
LoadRequest RequestFor(const LoadOptions& options, uint32_t levelsOfFile) {
  LoadRequest request;
  request.width = options.width;
  request.height = options.height;
  request.mipLevels = options.levels == kLevelsOfFile ? levelsOfFile
                      : options.levels == kLevelsOfFileOrChain
                          ? (levelsOfFile > 1 ? levelsOfFile : 0)
                          : options.levels;
  request.format = static_cast<D3DFORMAT>(options.format);
  request.pool = options.pool;
  request.filter = options.filter;
  request.mipFilter = options.mipFilter;
  request.colorKey = options.colorKey;
  request.wantsPalette = true;
  request.maxTextureBytes = GetMemoryLimits().maxTextureBytes;
  // Only scratch loads may keep partial blocks at the edges.
  request.wholeBlocks = options.pool != D3DPOOL_SCRATCH;
  request.quality = options.quality;
  return request;
}

// Rounds to a power of two first, then to a multiple of 4, in 64 bits so the rounding cannot wrap:
// 300 becomes 512 with powerOfTwo, and 5 becomes 8 with multipleOf4 alone. With powerOfTwo,
// 0xFFFFFFFF rounds to 2^32 and is cut to 0xFFFFFFFE, which keeps the result apart from the
// 0xFFFFFFFF that LoadOptions uses for the file's size.
uint32_t RoundedSize(const LoadOptions& options, uint32_t size) {
  constexpr uint64_t kLargest = 0xFFFFFFFEu;
  uint64_t v = size;
  if (options.powerOfTwo) {
    uint64_t p = 1;
    while (p < v) p <<= 1;
    v = p;
  }
  if (options.multipleOf4) v = (v + 3) & ~uint64_t{3};
  return static_cast<uint32_t>(std::min(v, kLargest));
}

void ApplyLoadBudget(uint64_t bytes) {
  // Starts from the current limits so that only these two fields change: for 1 GiB the working
  // allowance is 256 MiB, unless the default is smaller.
  MemoryLimits limits = GetMemoryLimits();
  limits.maxTextureBytes = bytes;
  limits.maxWorkingBytes = std::min(kDefaultMemoryLimits.maxWorkingBytes, bytes / 4);
  SetMemoryLimits(limits);
}

// Keeps the default texture limit when the system reports no memory size. For example, 16 GiB of
// physical memory shared by 4 loads gives 2 GiB each before the default caps it. A `loads` of 0
// counts as one, and the result is never below 1 byte.
uint64_t DefaultLoadBudget(unsigned loads) {
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long pageSize = sysconf(_SC_PAGESIZE);
  uint64_t budget = kDefaultMemoryLimits.maxTextureBytes;
  if (pages > 0 && pageSize > 0) {
    const uint64_t physical = static_cast<uint64_t>(pages) * static_cast<uint64_t>(pageSize);
    budget = std::min(budget, physical / 2 / std::max(1u, loads));
  }
  return std::max<uint64_t>(budget, 1);
}

// Splits the leading digits from the unit and uppercases the unit, so "4g", "4GB" and "4GiB" all
// give 4 << 30. At most 19 digits keeps stoull within 64 bits. Anything else after the digits,
// such as ".5G", is refused.
bool ParseByteCount(const std::string& text, uint64_t* out) {
  size_t digits = 0;
  while (digits < text.size() && std::isdigit(static_cast<unsigned char>(text[digits]))) ++digits;
  if (digits == 0 || digits > 19) return false;
  const uint64_t count = std::stoull(text.substr(0, digits));
  std::string unit = text.substr(digits);
  for (char& c : unit) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  int shift = 0;
  if (!unit.empty()) {
    const size_t at = std::string("KMGT").find(unit[0]);
    if (at == std::string::npos) return false;
    shift = 10 * static_cast<int>(at + 1);
    const std::string rest = unit.substr(1);
    if (!rest.empty() && rest != "B" && rest != "IB") return false;
  }
  constexpr uint64_t kMost = uint64_t{1} << 62;
  // The count is tested against 2^62 shifted down by the unit, so the final shift cannot overflow:
  // 4194304T (2^22 << 40) is exactly 2^62 and passes, and 4194305T fails.
  if (count == 0 || count > (kMost >> shift)) return false;
  *out = count << shift;
  return true;
}

// Divides by 1024 until the value is under 1024 or the unit reaches EiB. It prints a decimal only
// for a fractional value under 10: 1536 gives "1.5 KiB", and 16076 bytes (15.7 KiB) give "16 KiB".
std::string BytesText(uint64_t bytes) {
  static const char* const kUnits[] = {"KiB", "MiB", "GiB", "TiB", "PiB", "EiB"};
  if (bytes < 1024) return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
  double value = static_cast<double>(bytes) / 1024;
  int unit = 0;
  while (value >= 1024 && unit < 5) value /= 1024, ++unit;
  char text[32];
  std::snprintf(text, sizeof text,
                value < 10 && value != static_cast<int>(value) ? "%.1f %s" : "%.0f %s", value,
                kUnits[unit]);
  return text;
}

// The descriptor is closed on every path once it is open. The 4 GiB cap matches the 32-bit size in
// FileBytes.
bool ReadWholeFile(const std::string& path, FileBytes* out, std::string* error) {
  uint64_t length = 0;
  const int fd = OpenRegularFileForReading(path, &length, error);
  if (fd < 0) return false;
  bool ok = false;
  if (length == 0) {
    *error = "the file is empty";
  } else if (length > 0xFFFFFFFFu) {
    *error = "the file is larger than 4 GiB";
  } else {
    out->size = static_cast<uint32_t>(length);
    out->data = AllocateLargeBuffer(out->size);
    if (!out->data) {
      *error = "out of memory";
    } else {
      uint8_t* at = out->data.get();
      size_t left = out->size;
      // A read may return fewer bytes than asked, so the loop continues until all are in. EINTR
      // retries, while an error or an early end of file leaves bytes unread and fails.
      while (left > 0) {
        const ssize_t got = ::read(fd, at, left);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        at += got;
        left -= static_cast<size_t>(got);
      }
      ok = left == 0;
      if (!ok) *error = "the file could not be read to its end";
    }
  }
  ::close(fd);
  return ok;
}

IDirect3D8* SharedDirect3D() {
  // As a function-local static it is created on the first call only and never released. It may be
  // null, which Workbench::Create and RunViewScreenshot check.
  static IDirect3D8* const d3d = Direct3DCreate8(D3D_SDK_VERSION);  // lives with the process
  return d3d;
}

void SettleProcessWideTables() {
  static std::once_flag once;
  std::call_once(once, [] {
    // A box halving of each 32-bit RGB format fixes the blitter's halving routines.
    for (uint32_t format : {D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8}) {
      uint32_t source[4] = {}, destination[1] = {};
      ImageDesc s{};
      s.bits = source;
      s.format = format;
      s.rowPitch = 8;
      s.bounds = s.region = {0, 0, 2, 2, 0, 1};
      ImageDesc d{};
      d.bits = destination;
      d.format = format;
      d.rowPitch = 4;
      d.bounds = d.region = {0, 0, 1, 1, 0, 1};
      ImageBlitter blitter;
      blitter.Blit(d, s, FilterBox);
    }
  });
}

bool Workbench::Create(IDirect3D8* d3d, std::unique_ptr<Workbench>* out, std::string* error) {
  if (!d3d) {
    *error = "the software device runtime could not start";
    return false;
  }
  auto bench = std::make_unique<Workbench>();
  // A 1x1 back buffer is enough because LoadTexture only creates and fills textures on this
  // device. On failure *out is left untouched, and the error text carries the numeric HRESULT.
  D3DPRESENT_PARAMETERS pp{};
  pp.BackBufferWidth = 1;
  pp.BackBufferHeight = 1;
  pp.BackBufferFormat = D3DFMT_X8R8G8B8;
  pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
  pp.Windowed = TRUE;
  const HRESULT hr = d3d->CreateDevice(
      0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_SOFTWARE_VERTEXPROCESSING, &pp, bench->device_.Put());
  if (FAILED(hr)) {
    *error = "the software device could not be created: " + std::to_string(hr);
    return false;
  }
  *out = std::move(bench);
  return true;
}

HRESULT LoadTexture(IDirect3DDevice8* device, const FileBytes& file, const LoadOptions& options,
                    LoadedTexture* out) {
  // The file is decoded once: its description decides the level count "as the file" and
  // whether level 0 can be encoded in bands, and the same images then fill the texture.
  // A DXT level 0 is encoded by several threads while the file is still being decoded.
  ImageInfo info{};
  LoadedImage head;  // declared first: the encoders read its rows until they are stopped
  // A size to round is rounded now when it was asked for; the file's is known after the read,
  // too late for bands (a rounded size other than the picture's has none anyway).
  LoadOptions resolved = options;
  const bool rounds = options.powerOfTwo || options.multipleOf4;
  // Both edges must be given; when only one is given, the rounding waits for the file's size, as
  // when neither is.
  const bool sizeAsked = options.width != 0xFFFFFFFFu && options.height != 0xFFFFFFFFu;
  if (rounds && sizeAsked) {
    resolved.width = RoundedSize(options, options.width);
    resolved.height = RoundedSize(options, options.height);
  }
  // Bands need the final size before the read starts, so a rounded size qualifies only when it was
  // asked for. One thread, or a format that is not block-compressed, leaves the whole load to the
  // library.
  const bool inBands = options.threads > 1 && IsDxt(options.format) && (!rounds || sizeAsked);
  BandedDxtEncode bands(device, resolved);
  const RowProgress progress = bands.Progress();
  HRESULT hr =
      ReadImageFile(&head, file.data.get(), file.size, &info, inBands ? &progress : nullptr);
  if (FAILED(hr)) return hr;
  if (inBands) {
    const HRESULT banded = bands.Finish(head, info, out);
    // S_FALSE means the bands were not used for this image, and the load continues on the ordinary
    // path with the decoded head. Any other result, success or failure, ends the load here.
    if (banded != S_FALSE) return banded;
  }
  if (rounds && !sizeAsked) {
    // An edge left at 0xFFFFFFFF takes the file's edge before rounding: a 300x200 picture under
    // powerOfTwo loads as 512x256.
    resolved.width =
        RoundedSize(options, options.width == 0xFFFFFFFFu ? info.width : options.width);
    resolved.height =
        RoundedSize(options, options.height == 0xFFFFFFFFu ? info.height : options.height);
  }
  LoadPlan plan;
  hr = MakeLoadPlan(DescribeImage(head), RequestFor(resolved, info.mipLevels),
                    AskDeviceSupport(device, 0, head.resourceType), &plan);
  // The plan holds the needed bytes even when the load is refused, so the caller can report them.
  if (hr == E_OUTOFMEMORY) out->refusedBytes = plan.textureBytes;
  if (FAILED(hr)) return hr;
  ComRef<IDirect3DBaseTexture8> texture;
  hr = CarryOutLoadPlan(device, plan, head, texture.Put());
  if (FAILED(hr)) return hr;
  std::memcpy(out->palette, plan.palette, sizeof out->palette);
  out->resourceType = texture->GetType();
  out->source = info;
  // Reset releases whatever texture *out held before, and then the new reference is moved in.
  out->texture.Reset();
  *out->texture.Put() = texture.Detach();
  return D3D_OK;
}

HRESULT LevelView::Lock(const LoadedTexture& texture, uint32_t face, uint32_t level) {
  // Releasing any earlier lock first lets one view be locked again. On failure nothing stays
  // locked and texture_ stays null, so Unlock and the destructor do nothing. Only a volume sets
  // slicePitch and a depth above 1.
  Unlock();
  IDirect3DBaseTexture8* base = texture.texture.get();
  HRESULT hr;
  D3DFORMAT format = D3DFMT_UNKNOWN;
  desc = ImageDesc{};
  if (texture.resourceType == D3DRTYPE_VOLUMETEXTURE) {
    auto* volume = static_cast<IDirect3DVolumeTexture8*>(base);
    D3DVOLUME_DESC vd{};
    hr = volume->GetLevelDesc(level, &vd);
    if (FAILED(hr)) return hr;
    D3DLOCKED_BOX box{};
    hr = volume->LockBox(level, &box, nullptr, D3DLOCK_READONLY);
    if (FAILED(hr)) return hr;
    format = vd.Format;
    width = vd.Width, height = vd.Height, depth = vd.Depth;
    desc.bits = box.pBits;
    desc.rowPitch = static_cast<uint32_t>(box.RowPitch);
    desc.slicePitch = static_cast<uint32_t>(box.SlicePitch);
  } else {
    D3DSURFACE_DESC sd{};
    D3DLOCKED_RECT rect{};
    if (texture.resourceType == D3DRTYPE_CUBETEXTURE) {
      auto* cube = static_cast<IDirect3DCubeTexture8*>(base);
      hr = cube->GetLevelDesc(level, &sd);
      if (SUCCEEDED(hr))
        hr = cube->LockRect(static_cast<D3DCUBEMAP_FACES>(face), level, &rect, nullptr,
                            D3DLOCK_READONLY);
    } else {
      auto* plain = static_cast<IDirect3DTexture8*>(base);
      hr = plain->GetLevelDesc(level, &sd);
      if (SUCCEEDED(hr)) hr = plain->LockRect(level, &rect, nullptr, D3DLOCK_READONLY);
    }
    if (FAILED(hr)) return hr;
    format = sd.Format;
    width = sd.Width, height = sd.Height, depth = 1;
    desc.bits = rect.pBits;
    desc.rowPitch = static_cast<uint32_t>(rect.Pitch);
  }
  // Recorded only after a successful lock, because Unlock needs the same type, face and level to
  // undo it.
  texture_ = base;
  type_ = texture.resourceType;
  face_ = face;
  level_ = level;
  desc.format = format;
  desc.bounds = {0, 0, width, height, 0, depth};
  desc.region = desc.bounds;
  desc.palette = texture.palette;
  return D3D_OK;
}

void LevelView::Unlock() {
  // With no lock held it returns at once, so calling it twice, or once more from the destructor,
  // does nothing more.
  if (!texture_) return;
  if (type_ == D3DRTYPE_VOLUMETEXTURE)
    static_cast<IDirect3DVolumeTexture8*>(texture_)->UnlockBox(level_);
  else if (type_ == D3DRTYPE_CUBETEXTURE)
    static_cast<IDirect3DCubeTexture8*>(texture_)->UnlockRect(static_cast<D3DCUBEMAP_FACES>(face_),
                                                              level_);
  else
    static_cast<IDirect3DTexture8*>(texture_)->UnlockRect(level_);
  texture_ = nullptr;
}

}  // namespace vellomir::vmtex

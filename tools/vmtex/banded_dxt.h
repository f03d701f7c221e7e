// Level 0 of a large picture encoded into a DXT format by several threads, in chunks of whole
// block rows, while the picture is still being decoded. Each chunk is one Blit of the rows it
// covers with their own coordinates, so the texture is byte for byte what the loader makes on
// one thread.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "pixel/pixel_codec.h"
#include "platform/api/d3d8.h"
#include "texture/com_ref.h"
#include "texture/load_plan.h"
#include "texture/loaded_image.h"
#include "texture/surface_loading.h"
#include "texture_work.h"

namespace vellomir::vmtex {

class BandedDxtEncode {
 public:
  // `options.threads` threads take part: the reading thread once the picture is read, the
  // others from the first decoded rows on.
  BandedDxtEncode(IDirect3DDevice8* device, const LoadOptions& options);
  // Stops and joins the encoders of an unfinished encode.
  ~BandedDxtEncode();
  BandedDxtEncode(const BandedDxtEncode&) = delete;
  BandedDxtEncode& operator=(const BandedDxtEncode&) = delete;

  // The progress to hand to ReadImageFile.
  RowProgress Progress();

  // After a successful read: encodes what is left with the calling thread too, then makes the
  // lower levels as the plan says. S_FALSE when the plan does not allow bands (palettes, colour
  // keys, resizing, several images, not DXT), the picture has too few rows, or the plan failed:
  // the caller then loads it whole.
  HRESULT Finish(const LoadedImage& head, const ImageInfo& info, LoadedTexture* out);

 private:
  static void OnRowsReady(void* self, const LoadedImage& image, uint32_t rows);
  static void OnWithdrawn(void* self);

  // Plans the load, creates and locks the texture and starts the encoders; false when the
  // picture does not qualify or the set-up failed (the failure is kept for Finish).
  bool Start(const LoadedImage& head, uint32_t levelsOfFile, unsigned encoders);
  void EncodeChunks();
  // Tells every encoder to stop, waits for them, and unlocks.
  void Stop();

  IDirect3DDevice8* device_;
  LoadOptions options_;
  enum class Phase { kIdle, kRunning, kDeclined } phase_ = Phase::kIdle;
  HRESULT setupResult_ = D3D_OK;

  LoadPlan plan_;  // what the library's loader would make of the file
  ComRef<IDirect3DTexture8> texture_;
  ComRef<IDirect3DSurface8> surface_;
  SurfaceLock lock_;
  ImageDesc destination_{};
  ImageDesc source_{};
  uint32_t height_ = 0;
  uint32_t chunks_ = 0;

  std::atomic<uint32_t> nextChunk_{0};
  std::mutex mutex_;
  std::condition_variable rowsChanged_;
  uint32_t rowsReady_ = 0;    // under mutex_
  bool abandoned_ = false;    // under mutex_
  HRESULT encodeResult_ = 0;  // under mutex_: the first failing chunk's result
  std::vector<std::thread> encoders_;
};

}  // namespace vellomir::vmtex

#include "banded_dxt.h"

#include <algorithm>
#include <cstring>
#include <exception>

#include "blit/image_blitter.h"

namespace vellomir::vmtex {

namespace {

constexpr uint32_t kBlockRows = 4;  // pixel rows of one DXT block row
// Pixel rows of one chunk: small enough that encoders keep close behind the decoder and share
// the tail evenly, large enough that a Blit's set-up is nothing beside the chunk's encoding.
constexpr uint32_t kChunkRows = 8 * kBlockRows;

}  // namespace

BandedDxtEncode::BandedDxtEncode(IDirect3DDevice8* device, const LoadOptions& options)
    : device_(device), options_(options) {}

BandedDxtEncode::~BandedDxtEncode() { Stop(); }

RowProgress BandedDxtEncode::Progress() { return {&OnRowsReady, &OnWithdrawn, this}; }

void BandedDxtEncode::OnRowsReady(void* self, const LoadedImage& image, uint32_t rows) {
  auto* encode = static_cast<BandedDxtEncode*>(self);
  if (encode->phase_ == Phase::kIdle) {
    // The reading thread encodes too once the picture is read; until then the others do.
    // Only single pictures report rows (Finish checks it once the read is done): one level.
    encode->Start(image, 1, encode->options_.threads - 1);
  }
  if (encode->phase_ != Phase::kRunning) return;
  {
    std::lock_guard<std::mutex> hold(encode->mutex_);
    encode->rowsReady_ = rows;
  }
  encode->rowsChanged_.notify_all();
}

void BandedDxtEncode::OnWithdrawn(void* self) {
  auto* encode = static_cast<BandedDxtEncode*>(self);
  encode->Stop();
  encode->phase_ = Phase::kDeclined;
}

bool BandedDxtEncode::Start(const LoadedImage& head, uint32_t levelsOfFile, unsigned encoders) {
  // The plan decides whether chunks map row to row; a failing plan is left to the whole load,
  // which gives the same answer.
  const HRESULT planned =
      options_.threads < 2 ? S_FALSE
                           : MakeLoadPlan(DescribeImage(head), RequestFor(options_, levelsOfFile),
                                          AskDeviceSupport(device_, 0, head.resourceType), &plan_);
  if (planned != D3D_OK || !plan_.rowsInBands || plan_.height < 2 * kChunkRows) {
    phase_ = Phase::kDeclined;
    return false;
  }

  phase_ = Phase::kRunning;  // from here on, failures are the encode's result
  setupResult_ = device_->CreateTexture(plan_.width, plan_.height, plan_.levels, plan_.usage,
                                        plan_.format, plan_.pool, texture_.Put());
  if (SUCCEEDED(setupResult_)) setupResult_ = texture_->GetSurfaceLevel(0, surface_.Put());
  if (SUCCEEDED(setupResult_))
    setupResult_ = lock_.Lock(&destination_, surface_.get(), plan_.palette, nullptr, 0, 0);
  if (FAILED(setupResult_)) return false;
  destination_.quality = plan_.quality;  // the blocks the loader would write, band by band

  source_ = ImageDesc{};
  source_.bits = head.bits;
  source_.format = head.format;
  source_.rowPitch = head.rowPitch;
  source_.bounds = {0, 0, head.width, head.height, 0, 1};
  source_.region = source_.bounds;
  source_.palette = plan_.palette;
  height_ = plan_.height;
  chunks_ = (height_ + kChunkRows - 1) / kChunkRows;
  try {
    for (unsigned i = 0; i < encoders; ++i) encoders_.emplace_back([this] { EncodeChunks(); });
  } catch (const std::exception&) {
    // Fewer threads than asked for: the ones running and the reading thread do the rest.
  }
  return true;
}

void BandedDxtEncode::EncodeChunks() {
  for (;;) {
    const uint32_t chunk = nextChunk_.fetch_add(1, std::memory_order_relaxed);
    if (chunk >= chunks_) return;
    const uint32_t first = chunk * kChunkRows;
    const uint32_t last = std::min(height_, first + kChunkRows);
    {
      std::unique_lock<std::mutex> hold(mutex_);
      rowsChanged_.wait(hold, [&] { return abandoned_ || rowsReady_ >= last; });
      if (abandoned_) return;
    }
    ImageDesc d = destination_;
    d.region.Top = destination_.region.Top + first;
    d.region.Bottom = destination_.region.Top + last;
    ImageDesc s = source_;
    s.region.Top = first;
    s.region.Bottom = last;
    ImageBlitter blitter;
    const HRESULT hr = blitter.Blit(d, s, plan_.filter);
    if (FAILED(hr)) {
      std::lock_guard<std::mutex> hold(mutex_);
      if (SUCCEEDED(encodeResult_)) encodeResult_ = hr;
    }
  }
}

void BandedDxtEncode::Stop() {
  {
    std::lock_guard<std::mutex> hold(mutex_);
    abandoned_ = true;
  }
  rowsChanged_.notify_all();
  for (std::thread& encoder : encoders_) encoder.join();
  encoders_.clear();
  lock_.Unlock();
}

HRESULT BandedDxtEncode::Finish(const LoadedImage& head, const ImageInfo& info,
                                LoadedTexture* out) {
  if (head.nextLevel || head.nextFace || head.palette) {
    Stop();  // not a single plain picture after all
    phase_ = Phase::kDeclined;
  }
  // A reader that reported no rows: every row is final, all threads start now.
  if (phase_ == Phase::kIdle) Start(head, info.mipLevels, options_.threads - 1);
  if (phase_ == Phase::kDeclined) return S_FALSE;
  if (FAILED(setupResult_)) {
    Stop();
    return setupResult_;
  }

  {
    std::lock_guard<std::mutex> hold(mutex_);
    rowsReady_ = height_;  // the read returned success: every row is final
  }
  rowsChanged_.notify_all();
  EncodeChunks();
  for (std::thread& encoder : encoders_) encoder.join();
  encoders_.clear();
  lock_.Unlock();
  if (FAILED(encodeResult_)) return encodeResult_;

  // The lower levels, exactly as the loader makes them.
  const HRESULT hr = MakeMissingLevels(plan_, head, texture_.get());
  if (FAILED(hr)) return hr;
  out->resourceType = D3DRTYPE_TEXTURE;
  out->source = info;
  std::memcpy(out->palette, plan_.palette, sizeof plan_.palette);
  out->texture.Reset();
  *out->texture.Put() = texture_.Detach();
  return D3D_OK;
}

}  // namespace vellomir::vmtex

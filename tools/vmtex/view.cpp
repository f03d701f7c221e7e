/*
 * Shows one face, level and slice of a picture file through a software device's sprite batch, and
 * also parses the view command line. Viewer keeps three textures: a checkerboard of the drawing
 * area, the picture as 32-bit ARGB, and a title bar of text. Start runs before OpenFile, and both
 * before DrawFrame. Navigation calls only move the view and mark the picture or title stale, and
 * DrawFrame re-uploads just what is stale. RunViewScreenshot plugs in a display port that keeps
 * the presented frame and writes it as a PNG.
 */
#include "view.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "base/allocation.h"
#include "label_text.h"
#include "names.h"
#include "output_file.h"
#include "platform/api/display_port.h"
#include "texture/png_writer.h"
#include "texture_work.h"

namespace vellomir::vmtex {

namespace {

// The device's largest texture edge: larger levels are shown from a halved copy.
constexpr uint32_t kLargestTexture = 2048;
// 0xRRGGBB colours of the title bar: ink for the text, shade for its background.
constexpr uint32_t kTitleInk = 0xE8E8E8, kTitleShade = 0x181818;
const char* const kFaceNames[6] = {"+X", "-X", "+Y", "-Y", "+Z", "-Z"};

HRESULT MakeTexture(IDirect3DDevice8* device, uint32_t width, uint32_t height, D3DFORMAT format,
                    ComRef<IDirect3DTexture8>* out) {
  return device->CreateTexture(width, height, 1, 0, format, D3DPOOL_MANAGED, out->Put());
}

// Copies 0xAARRGGBB rows into level 0 of an A8R8G8B8 or X8R8G8B8 texture.
HRESULT Fill(IDirect3DTexture8* texture, const uint32_t* argb, uint32_t width, uint32_t height) {
  // Flags 0 lock for writing. Rows are copied one at a time because the pitch may be wider than
  // width * 4 bytes.
  D3DLOCKED_RECT rect{};
  const HRESULT hr = texture->LockRect(0, &rect, nullptr, 0);
  if (FAILED(hr)) return hr;
  for (uint32_t y = 0; y < height; ++y)
    std::memcpy(static_cast<uint8_t*>(rect.pBits) + size_t{y} * rect.Pitch,
                argb + size_t{y} * width, size_t{width} * 4);
  return texture->UnlockRect(0);
}

// Rounds to a whole percent: a zoom of 1.5 gives "150%", and 1/64 gives "2%".
std::string Percent(double zoom) {
  char text[16];
  std::snprintf(text, sizeof text, "%.0f%%", zoom * 100);
  return text;
}

}  // namespace

Viewer::Viewer(IDirect3DDevice8* device, const ViewOptions& options)
    : device_(device), options_(options), mode_(options.mode) {}

Viewer::~Viewer() {
  // batch_ is a raw interface pointer released here; the textures are held by ComRef.
  if (batch_) batch_->Release();
}

bool Viewer::Start(std::string* error) {
  // Each step runs only if the steps before it succeeded, and the first failure is reported. The
  // checkerboard covers the whole area below the title and never moves; DrawFrame cuts out the
  // part under the picture.
  HRESULT hr = CreateSpriteBatch(device_, &batch_);
  const uint32_t w = options_.width, h = options_.height - kTitleHeight;
  if (SUCCEEDED(hr)) hr = MakeTexture(device_, w, h, D3DFMT_X8R8G8B8, &checker_);
  if (SUCCEEDED(hr)) {
    auto pixels = AllocateArray<uint32_t>(size_t{w} * h);
    if (!pixels) hr = E_OUTOFMEMORY;
    // A pixel is dark when its cell column plus cell row is odd. A failed allocation skips the
    // loop and keeps E_OUTOFMEMORY.
    for (uint32_t y = 0; pixels && y < h; ++y)
      for (uint32_t x = 0; x < w; ++x)
        pixels[size_t{y} * w + x] =
            0xFF000000u | ((x / kViewCheckerCell + y / kViewCheckerCell) & 1 ? kViewCheckerDark
                                                                             : kViewCheckerLight);
    if (pixels) hr = Fill(checker_.get(), pixels.get(), w, h);
  }
  if (SUCCEEDED(hr))
    hr = MakeTexture(device_, options_.width, kTitleHeight, D3DFMT_X8R8G8B8, &title_);
  if (FAILED(hr)) *error = "the viewer cannot start on the device: " + ResultText(hr);
  return SUCCEEDED(hr);
}

bool Viewer::OpenFile(size_t index, std::string* error) {
  // The new file is opened before the current one is replaced, so a failure leaves the view as it
  // was. The first file starts at the options' level, face and slice. Later files keep the current
  // ones, cut to the new file's counts: viewing level 5 and then opening a file of three levels
  // shows level 2. Only a first file given an explicit zoom keeps that zoom; otherwise the zoom
  // fits the window.
  auto file = std::make_unique<PictureFile>();
  if (!file->Open(options_.files[index], error)) return false;
  const bool first = !file_;
  file_ = std::move(file);
  fileIndex_ = index;
  level_ = std::min(first ? options_.level : level_, file_->levels() - 1);
  face_ = std::min(first ? options_.face : face_, file_->faces() - 1);
  uint32_t w, h, d;
  file_->LevelSize(level_, &w, &h, &d);
  // The slice is clamped to the chosen level's own depth.
  slice_ = std::min(first ? options_.slice : slice_, d - 1);
  if (first && options_.zoom > 0) {
    zoom_ = options_.zoom;
    Centre();
  } else {
    FitZoom();
  }
  pictureStale_ = titleStale_ = true;
  return true;
}

// Centres level 0 at the current zoom in the area below the title, on whole pixels: an area 1024
// wide, 256 texels and zoom 2 give originX_ 256. A picture larger than the area gets a negative
// origin.
void Viewer::Centre() {
  uint32_t w0, h0, d0;
  file_->LevelSize(0, &w0, &h0, &d0);
  const double areaHeight = options_.height - kTitleHeight;
  originX_ = std::floor((options_.width - w0 * zoom_) / 2);
  originY_ = std::floor((areaHeight - h0 * zoom_) / 2);
}

void Viewer::FitZoom() {
  uint32_t w0, h0, d0;
  file_->LevelSize(0, &w0, &h0, &d0);
  // This is the largest zoom at which level 0 fits both ways. A fit of 2.7 becomes 2, while a fit
  // below 1, such as 0.4, is kept as is.
  const double fit = std::min(static_cast<double>(options_.width) / w0,
                              static_cast<double>(options_.height - kTitleHeight) / h0);
  // Enlarged by whole steps, so that every texel covers the same number of pixels.
  zoom_ = fit >= 1 ? std::floor(fit) : fit;
  Centre();
  titleStale_ = true;
}

void Viewer::Zoom(double factor) { ZoomTo(zoom_ * factor); }

void Viewer::ZoomTo(double zoom) {
  // Keeps the point at the centre of the area still by scaling its distance from the origin by
  // next / zoom_. With cx 512, originX_ 256 and zoom 2 going to 4, originX_ becomes 0. Only the
  // title goes stale, because the picture is scaled when it is drawn.
  const double cx = options_.width / 2.0, cy = (options_.height - kTitleHeight) / 2.0;
  const double next = std::clamp(zoom, 1.0 / 64, 64.0);
  originX_ = std::floor(cx - (cx - originX_) * next / zoom_);
  originY_ = std::floor(cy - (cy - originY_) * next / zoom_);
  zoom_ = next;
  titleStale_ = true;
}

void Viewer::Pan(double dx, double dy) {
  // Nothing goes stale, because DrawFrame places the picture from the origin.
  originX_ += dx;
  originY_ += dy;
}

void Viewer::StepLevel(int delta) {
  // Stops at the first and last level instead of wrapping, and returns before marking anything if
  // nothing changed. The slice is cut to the new level's depth.
  const int64_t next = std::clamp<int64_t>(int64_t{level_} + delta, 0, file_->levels() - 1);
  if (next == level_) return;
  level_ = static_cast<uint32_t>(next);
  uint32_t w, h, d;
  file_->LevelSize(level_, &w, &h, &d);
  slice_ = std::min(slice_, d - 1);
  pictureStale_ = titleStale_ = true;
}

void Viewer::StepFace(int delta) {
  const uint32_t faces = file_->faces();
  // Wraps both ways: delta % faces brings a large step into range, and the unsigned sum wraps
  // back, so face 0 with delta -1 over six faces gives 5.
  const uint32_t next =
      static_cast<uint32_t>((face_ + faces + delta % static_cast<int>(faces)) % faces);
  if (next == face_) return;
  face_ = next;
  pictureStale_ = titleStale_ = true;
}

void Viewer::StepSlice(int delta) {
  uint32_t w, h, d;
  file_->LevelSize(level_, &w, &h, &d);
  const int64_t next = std::clamp<int64_t>(int64_t{slice_} + delta, 0, d - 1);
  if (next == slice_) return;
  slice_ = static_cast<uint32_t>(next);
  pictureStale_ = titleStale_ = true;
}

void Viewer::SetMode(ViewMode mode) {
  // A mode change re-uploads the picture, because alpha-only and colour-only rewrite its pixels.
  if (mode == mode_) return;
  mode_ = mode;
  pictureStale_ = titleStale_ = true;
}

// Produces text such as "name (6/8)  summary  level 1: 128x128  face -X  200%". The counter, face
// and slice parts appear only when there is more than one; the slice shows its zero-based index
// over the level's depth.
std::string Viewer::Title() const {
  uint32_t w, h, d;
  file_->LevelSize(level_, &w, &h, &d);
  std::string t = BaseName(file_->path());
  if (options_.files.size() > 1)
    t += " (" + std::to_string(fileIndex_ + 1) + "/" + std::to_string(options_.files.size()) + ")";
  t += "  " + file_->Summary();
  t += "  level " + std::to_string(level_) + ": " + std::to_string(w) + "x" + std::to_string(h);
  if (file_->faces() > 1) t += "  face " + std::string(kFaceNames[face_ % 6]);
  if (d > 1) t += "  slice " + std::to_string(slice_) + "/" + std::to_string(d);
  t += "  " + Percent(zoom_);
  t += mode_ == ViewMode::AlphaOnly ? "  alpha" : mode_ == ViewMode::ColorOnly ? "  colour" : "";
  return t;
}

HRESULT Viewer::UploadPicture() {
  const LoadedImage* image = file_->Image(face_, level_);
  if (!image) return E_FAIL;
  uint32_t w, h, d;
  file_->LevelSize(level_, &w, &h, &d);
  // Levels beyond the device's largest texture are shown from a copy halved until it fits.
  uint32_t tw = w, th = h;
  // Halves both edges together, never below 1: 8192x1024 becomes 2048x256 after two steps.
  while (tw > kLargestTexture || th > kLargestTexture)
    tw = std::max(1u, tw / 2), th = std::max(1u, th / 2);
  std::unique_ptr<uint32_t[]> argb;
  HRESULT hr = DecodeSlice(*image, slice_, tw, th, &argb);
  if (FAILED(hr)) return hr;
  const size_t count = size_t{tw} * th;
  // Alpha-only copies alpha into all three colour channels, so alpha 0x80 gives 0xFF808080.
  // Colour-only makes every pixel opaque.
  if (mode_ == ViewMode::AlphaOnly)
    for (size_t i = 0; i < count; ++i) argb[i] = 0xFF000000u | (argb[i] >> 24) * 0x010101u;
  else if (mode_ == ViewMode::ColorOnly)
    for (size_t i = 0; i < count; ++i) argb[i] |= 0xFF000000u;
  D3DSURFACE_DESC desc{};
  // The texture is remade only when it is missing or a different size, so steps within one level
  // reuse it.
  if (!picture_ || FAILED(picture_->GetLevelDesc(0, &desc)) || desc.Width != tw ||
      desc.Height != th) {
    hr = MakeTexture(device_, tw, th, D3DFMT_A8R8G8B8, &picture_);
    if (FAILED(hr)) return hr;
  }
  hr = Fill(picture_.get(), argb.get(), tw, th);
  if (FAILED(hr)) return hr;
  // shownWidth_ keeps the level's own size and textureScale_ the halving, for example 8192 / 2048
  // = 4. DrawFrame needs both to compute the scale.
  shownWidth_ = w, shownHeight_ = h;
  textureScale_ = static_cast<double>(w) / tw;
  pictureStale_ = false;
  return D3D_OK;
}

HRESULT Viewer::UploadTitle() {
  const uint32_t w = options_.width;
  // The text is drawn into RGBA bytes over an opaque shade, then repacked as 0xAARRGGBB words for
  // Fill; the whole bar is redrawn each time.
  auto rgba = AllocateArray<uint8_t>(size_t{w} * kTitleHeight * 4);
  auto argb = AllocateArray<uint32_t>(size_t{w} * kTitleHeight);
  if (!rgba || !argb) return E_OUTOFMEMORY;
  for (size_t i = 0; i < size_t{w} * kTitleHeight; ++i) {
    rgba[i * 4 + 0] = kTitleShade >> 16, rgba[i * 4 + 1] = (kTitleShade >> 8) & 0xFF;
    rgba[i * 4 + 2] = kTitleShade & 0xFF, rgba[i * 4 + 3] = 0xFF;
  }
  DrawText({rgba.get(), w, kTitleHeight, w * 4}, 4, (kTitleHeight - kTextLineHeight) / 2 + 1,
           Title(), kTitleInk);
  for (size_t i = 0; i < size_t{w} * kTitleHeight; ++i)
    argb[i] = 0xFF000000u | uint32_t{rgba[i * 4]} << 16 | uint32_t{rgba[i * 4 + 1]} << 8 |
              rgba[i * 4 + 2];
  const HRESULT hr = Fill(title_.get(), argb.get(), w, kTitleHeight);
  if (SUCCEEDED(hr)) titleStale_ = false;
  return hr;
}

HRESULT Viewer::DrawFrame() {
  HRESULT hr = D3D_OK;
  // A failed picture upload skips the title and draws nothing. The draw order is: clear,
  // checkerboard (Blend mode only), the picture stretched over level 0's screen rectangle, and
  // then the title on top.
  if (pictureStale_) hr = UploadPicture();
  if (SUCCEEDED(hr) && titleStale_) hr = UploadTitle();
  if (FAILED(hr)) return hr;
  device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u | kViewBackground, 1.0f, 0);
  device_->BeginScene();
  batch_->Begin();
  uint32_t w0, h0, d0;
  file_->LevelSize(0, &w0, &h0, &d0);
  // The level covers the screen rectangle of level 0, whatever its own size.
  const double left = originX_, top = originY_ + kTitleHeight;
  const double right = left + w0 * zoom_, bottom = top + h0 * zoom_;
  const double areaTop = kTitleHeight;
  const auto clampX = [&](double v) { return std::clamp(v, 0.0, double(options_.width)); };
  const auto clampY = [&](double v) { return std::clamp(v, areaTop, double(options_.height)); };
  // The picture's screen rectangle, cut to the area below the title and widened to whole pixels.
  // The checkerboard is drawn only when this rectangle is not empty.
  const LONG cl = static_cast<LONG>(std::floor(clampX(left)));
  const LONG ct = static_cast<LONG>(std::floor(clampY(top)));
  const LONG cr = static_cast<LONG>(std::ceil(clampX(right)));
  const LONG cb = static_cast<LONG>(std::ceil(clampY(bottom)));
  device_->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_POINT);
  device_->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_POINT);
  if (mode_ == ViewMode::Blend && cr > cl && cb > ct) {
    // The checkerboard texture begins below the title, so the source rectangle is the screen
    // rectangle moved up by the title height; the pattern stays put as the picture pans.
    const RECT under{cl, ct - static_cast<LONG>(kTitleHeight), cr,
                     cb - static_cast<LONG>(kTitleHeight)};
    const Vec2 at{static_cast<float>(cl), static_cast<float>(ct)};
    batch_->Draw(checker_.get(), &under, nullptr, nullptr, 0, &at, 0xFFFFFFFFu);
  }
  // Texels larger than pixels are drawn as squares; smaller ones are averaged.
  const double sx = zoom_ * w0 / shownWidth_ * textureScale_;
  const double sy = zoom_ * h0 / shownHeight_ * textureScale_;
  const DWORD filter = sx >= 1 && sy >= 1 ? D3DTEXF_POINT : D3DTEXF_LINEAR;
  device_->SetTextureStageState(0, D3DTSS_MAGFILTER, filter);
  device_->SetTextureStageState(0, D3DTSS_MINFILTER, filter);
  const Vec2 scale{static_cast<float>(sx), static_cast<float>(sy)};
  const Vec2 at{static_cast<float>(left), static_cast<float>(top)};
  batch_->Draw(picture_.get(), nullptr, &scale, nullptr, 0, &at, 0xFFFFFFFFu);
  device_->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_POINT);
  device_->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_POINT);
  const Vec2 origin{0, 0};
  batch_->Draw(title_.get(), nullptr, nullptr, nullptr, 0, &origin, 0xFFFFFFFFu);
  batch_->End();
  device_->EndScene();
  return device_->Present(nullptr, nullptr, nullptr, nullptr);
}

namespace {

// Keeps the last frame the device presents.
class CapturedFrame final : public FrameSink {
 public:
  void Show(const uint32_t* pixels, uint32_t width, uint32_t height) override {
    // The frame is kept in function-local statics, not in this instance, so RunViewScreenshot
    // reads it after Present without holding the sink. Each presented frame replaces the last.
    Last().assign(pixels, pixels + size_t{width} * height);
    Size()[0] = width, Size()[1] = height;
  }
  static std::vector<uint32_t>& Last() {
    static std::vector<uint32_t> frame;
    return frame;
  }
  static uint32_t* Size() {
    static uint32_t size[2];
    return size;
  }
};

std::unique_ptr<FrameSink> MakeCapture(HWND) { return std::make_unique<CapturedFrame>(); }

const DisplayPort kCapturePort = {MakeCapture, nullptr, nullptr};

}  // namespace

void ReportFirstFrame(std::chrono::steady_clock::time_point start) {
  timespec cpu{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu);
  // Wall time counts from `start`, but processor time counts from the start of the process, so it
  // includes work done earlier.
  const double wall =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  std::fprintf(stderr, "first frame after %.1f ms (%.1f ms of processor time)\n", wall,
               cpu.tv_sec * 1e3 + cpu.tv_nsec / 1e6);
}

int RunViewScreenshot(const ViewOptions& o) {
  const auto start = std::chrono::steady_clock::now();
  // The capture port is plugged in before the device is created; the frame the device presents
  // reaches CapturedFrame::Show.
  PlugDisplayPort(&kCapturePort);
  IDirect3D8* d3d = SharedDirect3D();
  ComRef<IDirect3DDevice8> device;
  D3DPRESENT_PARAMETERS pp{};
  pp.BackBufferWidth = o.width;
  pp.BackBufferHeight = o.height;
  pp.BackBufferFormat = D3DFMT_X8R8G8B8;
  pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
  pp.Windowed = TRUE;
  HRESULT hr = d3d ? d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr,
                                       D3DCREATE_SOFTWARE_VERTEXPROCESSING, &pp, device.Put())
                   : E_FAIL;
  if (FAILED(hr)) {
    std::fprintf(stderr, "vmtex: the software device could not be created: %s\n",
                 ResultText(hr).c_str());
    return 1;
  }
  std::string error;
  Viewer viewer(device.get(), o);
  if (!viewer.Start(&error)) {
    std::fprintf(stderr, "vmtex: %s\n", error.c_str());
    return 1;
  }
  if (!viewer.OpenFile(0, &error)) {
    std::fprintf(stderr, "vmtex: %s: %s\n", o.files[0].c_str(), error.c_str());
    return 1;
  }
  hr = viewer.DrawFrame();
  if (FAILED(hr)) {
    std::fprintf(stderr, "vmtex: %s: cannot draw: %s\n", o.files[0].c_str(),
                 ResultText(hr).c_str());
    return 1;
  }
  if (o.timing) ReportFirstFrame(start);
  const std::vector<uint32_t>& frame = CapturedFrame::Last();
  const uint32_t w = CapturedFrame::Size()[0], h = CapturedFrame::Size()[1];
  std::vector<uint8_t> rgba(frame.size() * 4);
  // The top byte of each captured word is ignored, and every PNG pixel is opaque.
  for (size_t i = 0; i < frame.size(); ++i) {
    rgba[i * 4 + 0] = static_cast<uint8_t>(frame[i] >> 16);
    rgba[i * 4 + 1] = static_cast<uint8_t>(frame[i] >> 8);
    rgba[i * 4 + 2] = static_cast<uint8_t>(frame[i]);
    rgba[i * 4 + 3] = 0xFF;
  }
  PngRgbaImage image;
  image.bits = rgba.data();
  image.width = w;
  image.height = h;
  image.rowPitch = w * 4;
  if (!WriteFileAtomically(
          o.screenshot, [&](ByteSink* sink) { return WritePng(sink, image); }, &error)) {
    std::fprintf(stderr, "vmtex: %s: %s\n", o.screenshot.c_str(), error.c_str());
    return 1;
  }
  return 0;
}

}  // namespace vellomir::vmtex

namespace vellomir::vmtex {

const char kViewUsage[] =
    "usage: vmtex view FILE... [options]\n"
    "Shows pictures and textures in a window, drawn by the software device. Keys:\n"
    "  Page Up / Page Down   previous / next mip level\n"
    "  F / Shift+F           next / previous cube face\n"
    "  S / Shift+S           next / previous volume slice\n"
    "  Z / X                 zoom in / out;  0 fit;  1 one texel per pixel\n"
    "  arrows                pan\n"
    "  B / A / C             colour over a checkerboard / alpha only / colour only\n"
    "  N / P (or Space)      next / previous file\n"
    "  Escape / Q            quit\n"
    "options:\n"
    "  --screenshot OUT.png  draw one view without a window and write it\n"
    "  --size WxH            drawing area, up to 2048x2048 (default 1024x768)\n"
    "  --level N, --face N, --slice N   what to show first (default 0)\n"
    "  --zoom Z              screen pixels per texel (default: fit the window)\n"
    "  --alpha, --colour     start with alpha only / colour only\n"
    "  --timing              report the time to the first frame\n";

namespace {

bool ParseCount(const std::string& text, uint32_t limit, uint32_t* out) {
  // Accepts only digits, at most nine, so stoul cannot overflow and signs or spaces are refused.
  // `limit` is inclusive: "2048" passes a limit of 2048 and "2049" fails.
  if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos)
    return false;
  const unsigned long v = std::stoul(text);
  if (v > limit) return false;
  *out = static_cast<uint32_t>(v);
  return true;
}

}  // namespace

// Returns an empty string on success, otherwise the message. Later options override earlier ones,
// and any other argument, including a lone "-", is a file. --help only sets the flag; parsing
// continues, but the checks at the end are skipped.
std::string ParseViewOptions(const std::vector<std::string>& args, ViewOptions* o, bool* help) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    std::string v;
    // Takes the next argument; when there is none it returns false and v stays empty.
    auto value = [&] {
      if (i + 1 >= args.size()) return false;
      v = args[++i];
      return true;
    };
    if (arg == "--help" || arg == "-h") {
      *help = true;
    } else if (arg == "--screenshot") {
      if (!value()) return "--screenshot needs a path";
      o->screenshot = v;
    } else if (arg == "--size") {
      const size_t x = value() ? v.find('x') : std::string::npos;
      // The checkerboard is one texture of the drawing area: at most the device's largest.
      if (x == std::string::npos || !ParseCount(v.substr(0, x), kLargestTexture, &o->width) ||
          !ParseCount(v.substr(x + 1), kLargestTexture, &o->height) || o->width < 64 ||
          o->height < kTitleHeight + 16)
        return "--size wants WxH from 64x34 to 2048x2048";
    } else if (arg == "--level" || arg == "--face" || arg == "--slice") {
      uint32_t* target = arg == "--level" ? &o->level : arg == "--face" ? &o->face : &o->slice;
      if (!value() || !ParseCount(v, 1u << 20, target)) return arg + " wants a count";
    } else if (arg == "--zoom") {
      char* end = nullptr;
      const double z = value() ? std::strtod(v.c_str(), &end) : 0;
      // end stays null only when no value was given, and a nonzero *end means trailing text, so
      // "1/2" fails at the '/'. The negated range test also refuses NaN.
      if (!end || *end || !(z >= 1.0 / 64 && z <= 64))
        return "--zoom wants a factor from 1/64 to 64";
      o->zoom = z;
    } else if (arg == "--alpha") {
      o->mode = ViewMode::AlphaOnly;
    } else if (arg == "--colour" || arg == "--color") {
      o->mode = ViewMode::ColorOnly;
    } else if (arg == "--timing") {
      o->timing = true;
    } else if (arg.size() > 1 && arg[0] == '-') {
      return "unknown option '" + arg + "'";
    } else {
      o->files.push_back(arg);
    }
  }
  if (!*help && o->files.empty()) return "view needs at least one file";
  if (!*help && !o->screenshot.empty() && o->files.size() != 1)
    return "--screenshot draws one file";
  return {};
}

}  // namespace vellomir::vmtex

// `vmtex view`: pictures drawn by the software device and the sprite batch, one file at a time:
// a level, cube face and volume slice, zoomed and panned, shown as colour with alpha over a
// checkerboard, as alpha only or as colour only, under a title line that names the file, its
// format, size and level. The drawing needs no window; the window and its keys live in the
// separate vmtex-view program, so that vmtex itself never needs a window system.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "picture_file.h"
#include "platform/api/d3d8.h"
#include "sprite/sprite_batch.h"
#include "texture/com_ref.h"

namespace vellomir::vmtex {

enum class ViewMode : uint32_t {
  Blend,      // colour with alpha, over a checkerboard
  AlphaOnly,  // alpha as grey
  ColorOnly,  // colour, alpha ignored
};

struct ViewOptions {
  std::vector<std::string> files;
  std::string screenshot;  // when set: draw one frame without a window and write it here (PNG)
  uint32_t width = 1024, height = 768;  // of the drawing area (the window's client area)
  uint32_t level = 0, face = 0, slice = 0;
  double zoom = 0;  // screen pixels per texel; 0 fits the picture into the area
  ViewMode mode = ViewMode::Blend;
  bool timing = false;  // report the time to the first frame on standard error
};

// The command's usage text.
extern const char kViewUsage[];

// Parses the view options (the command line after `view`, --option=value already split); an
// empty return means success (*help set for --help). Shared by vmtex and the window program.
std::string ParseViewOptions(const std::vector<std::string>& args, ViewOptions* options,
                             bool* help);

// Rows of the drawing area the title line takes; the picture is drawn below it.
constexpr uint32_t kTitleHeight = 18;
// Side of a checkerboard cell in screen pixels.
constexpr uint32_t kViewCheckerCell = 8;
constexpr uint32_t kViewCheckerLight = 0xFFFFFF, kViewCheckerDark = 0xC0C0C0;
constexpr uint32_t kViewBackground = 0x303030;

// What is being looked at and how, with the device resources that show it.
class Viewer {
 public:
  // `device` has a back buffer of options.width x options.height.
  Viewer(IDirect3DDevice8* device, const ViewOptions& options);
  ~Viewer();

  // Makes the sprite batch and the checkerboard; false with the reason.
  bool Start(std::string* error);
  // Opens file `index` of the list (its level, face and slice kept within what it has); false
  // with the reason, and the previous file stays shown.
  bool OpenFile(size_t index, std::string* error);
  // Draws and presents one frame.
  HRESULT DrawFrame();

  // Steps taken from keys; each keeps the state within what the file has.
  void StepLevel(int delta);
  void StepFace(int delta);
  void StepSlice(int delta);
  void Zoom(double factor);  // about the centre of the area
  void ZoomTo(double zoom);  // screen pixels per texel of level 0, about the centre
  void FitZoom();
  void Pan(double dx, double dy);  // screen pixels
  void SetMode(ViewMode mode);
  size_t fileIndex() const { return fileIndex_; }
  size_t fileCount() const { return options_.files.size(); }
  const std::string& FilePath(size_t index) const { return options_.files[index]; }
  // The title line as drawn.
  std::string Title() const;

 private:
  HRESULT UploadPicture();
  HRESULT UploadTitle();
  void Centre();

  IDirect3DDevice8* device_;
  ViewOptions options_;
  SpriteBatch* batch_ = nullptr;
  ComRef<IDirect3DTexture8> checker_, picture_, title_;
  std::unique_ptr<PictureFile> file_;
  size_t fileIndex_ = 0;
  uint32_t level_ = 0, face_ = 0, slice_ = 0;
  ViewMode mode_ = ViewMode::Blend;
  double zoom_ = 1, originX_ = 0, originY_ = 0;  // screen position of texel (0, 0)
  uint32_t shownWidth_ = 0, shownHeight_ = 0;    // of the level being shown
  double textureScale_ = 1;  // texels of the level per texel of the picture texture
  bool pictureStale_ = true, titleStale_ = true;
};

// Reports on standard error the time from `start` to now and the processor time used so far:
// on a busy machine the first tells little.
void ReportFirstFrame(std::chrono::steady_clock::time_point start);

// Draws one view without a window and writes it as a PNG file: 0, or 1 with the reason on
// standard error.
int RunViewScreenshot(const ViewOptions& options);

}  // namespace vellomir::vmtex

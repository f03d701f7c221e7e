/*
 * Builds a contact sheet as a PNG from picture files and folders. RunSheet opens each file into a
 * Card, and LayOut places that card's tiles and label. Pack then sorts the cards tallest first and
 * shelf-packs them over a range of page widths. Page allocates an RGBA canvas, DrawCard decodes
 * each tile (from the smallest file level that is still large enough) and blends it over a
 * checkerboard, and the page is written with WriteFileAtomically. Open, layout and draw failures
 * are reported and the run goes on, but any of them makes the exit code 1.
 */
#include "sheet.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

#include "base/allocation.h"
#include "base/checked_size.h"
#include "label_text.h"
#include "names.h"
#include "output_file.h"
#include "picture_file.h"
#include "texture/png_writer.h"

namespace vellomir::vmtex {

namespace {

constexpr uint32_t kGap = 4;     // pixels between tiles, around a card's content
constexpr uint32_t kMargin = 8;  // pixels around and between cards
constexpr uint32_t kCheckerCell = 8;
// Grey levels are written into all three colour bytes at once by memset, so each constant stands
// for a grey shade.
constexpr uint8_t kPage = 0xE4, kCardShade = 0xF4, kCheckerLight = 0xFF, kCheckerDark = 0xC0;
constexpr uint32_t kInk = 0x202020;
constexpr size_t kLongestName = 48;
constexpr uint32_t kMostSlices =
    16;  // of one volume level  // characters of a file name in a label
// No sheet may take more than 1 GiB of RGBA bytes; Page::Allocate refuses anything larger.
constexpr uint64_t kMaxSheetBytes = uint64_t{1} << 30;

struct Tile {
  uint32_t face, level, slice;
  uint32_t x, y;           // within the card
  uint32_t width, height;  // as shown
};

struct Card {
  std::unique_ptr<PictureFile> file;
  std::vector<Tile> tiles;
  std::string name, summary;
  uint32_t width = 0, height = 0;  // label included
  uint32_t x = 0, y = 0;           // on the page
};

// A tile is never smaller than one pixel: 1 px at scale 0.25 rounds to 0 and is raised to 1.
uint32_t Shown(uint32_t size, double scale) {
  return std::max<uint32_t>(1, static_cast<uint32_t>(std::lround(size * scale)));
}

// Lays out a card: one row per face, level 0 at most `tileLimit` pixels on its longer edge and
// every level scaled alike; level 1 to the right of level 0 and the smaller levels side by side
// under level 1. A volume has a row per level instead, its slices side by side (at most
// kMostSlices of them).
void LayOut(Card* card, uint32_t tileLimit) {
  const PictureFile& f = *card->file;
  uint32_t w0, h0, d0;
  f.LevelSize(0, &w0, &h0, &d0);
  // Only ever shrinks: with a 1024x512 level 0 and tileLimit 256 the scale is 0.25, and every
  // level uses that scale.
  const double scale = std::min(1.0, static_cast<double>(tileLimit) / std::max(w0, h0));
  const bool volume = f.info().resourceType == D3DRTYPE_VOLUMETEXTURE;
  uint32_t y = kGap, contentWidth = 0;
  auto place = [&](uint32_t face, uint32_t level, uint32_t slice, uint32_t x, uint32_t top) {
    uint32_t w, h, d;
    f.LevelSize(level, &w, &h, &d);
    card->tiles.push_back({face, level, slice, x, top, Shown(w, scale), Shown(h, scale)});
    return card->tiles.back();
  };
  if (volume) {
    for (uint32_t level = 0; level < f.levels(); ++level) {
      uint32_t w, h, d, x = kGap, tallest = 0;
      f.LevelSize(level, &w, &h, &d);
      // A deep level shows evenly spaced slices, the first and the last among them.
      const uint32_t shown = std::min(d, kMostSlices);
      for (uint32_t n = 0; n < shown; ++n) {
        // Spreads the chosen slices evenly from first to last: with d = 64 and 16 shown, n = 1
        // gives slice 4 and n = 15 gives slice 63.
        const uint32_t z =
            shown == 1 ? 0 : static_cast<uint32_t>(uint64_t{n} * (d - 1) / (shown - 1));
        const Tile t = place(0, level, z, x, y);
        x += t.width + kGap;
        tallest = std::max(tallest, t.height);
      }
      contentWidth = std::max(contentWidth, x);
      y += tallest + kGap;
    }
  } else {
    for (uint32_t face = 0; face < f.faces(); ++face) {
      const Tile first = place(face, 0, 0, kGap, y);
      // `right` already includes the gap after level 0, so level 1 starts there.
      uint32_t right = kGap + first.width + kGap, bottom = y + first.height;
      if (f.levels() > 1) {
        const Tile second = place(face, 1, 0, right, y);
        uint32_t x = right;
        // Levels 2 and up form a row one gap below level 1, starting at level 1's left edge.
        const uint32_t below = y + second.height + kGap;
        bottom = std::max(bottom, y + second.height);
        for (uint32_t level = 2; level < f.levels(); ++level) {
          const Tile t = place(face, level, 0, x, below);
          x += t.width + kGap;
          bottom = std::max(bottom, below + t.height);
        }
        // The face's width is the wider of level 1's right edge and the end of the small-level
        // row.
        right = std::max(right + second.width + kGap, x);
      }
      contentWidth = std::max(contentWidth, right);
      y = bottom + kGap;
    }
  }
  card->name = BaseName(f.path());
  // Long names are cut to 45 characters plus "...", which keeps the label at kLongestName
  // characters.
  if (card->name.size() > kLongestName) card->name = card->name.substr(0, kLongestName - 3) + "...";
  card->summary = f.Summary();
  const uint32_t labelWidth = kGap * 2 + std::max(TextWidth(card->name), TextWidth(card->summary));
  card->width = std::max(contentWidth, labelWidth);
  // Two text lines and a gap are left under the tiles for the label that DrawCard draws.
  card->height = y + 2 * kTextLineHeight + kGap;
}

// Shelf packing at one page width: each card into the first shelf with room left (cards come
// tallest first, so every earlier shelf is tall enough), or onto a new shelf.
void PackAt(const std::vector<Card*>& cards, uint32_t width, uint32_t* pageWidth,
            uint32_t* pageHeight) {
  struct Shelf {
    uint32_t y, used;
  };
  std::vector<Shelf> shelves;
  // `bottom` is where the next shelf starts; `used` ends up as the widest shelf's filled width,
  // which becomes the page width.
  uint32_t bottom = kMargin, used = 0;
  for (Card* c : cards) {
    Shelf* shelf = nullptr;
    for (Shelf& s : shelves)
      if (s.used + c->width + kMargin <= width) {
        shelf = &s;
        break;
      }
    if (!shelf) {
      shelves.push_back({bottom, kMargin});
      // The shelf's height is set by its first card; since the cards come tallest first, no later
      // card on that shelf is taller.
      bottom += c->height + kMargin;
      shelf = &shelves.back();
    }
    c->x = shelf->used, c->y = shelf->y;
    shelf->used += c->width + kMargin;
    used = std::max(used, shelf->used);
  }
  *pageWidth = used;
  *pageHeight = bottom;
}

// Tallest cards first, packed at several page widths around that of a square page; the
// smallest page whose sides are within 1:2 of each other is kept.
void Pack(std::vector<Card*>& cards, uint32_t* pageWidth, uint32_t* pageHeight) {
  // A stable sort keeps the input order among cards of equal height, so the same inputs always
  // give the same sheet.
  std::stable_sort(cards.begin(), cards.end(),
                   [](const Card* a, const Card* b) { return a->height > b->height; });
  double area = 0;
  uint32_t widest = 0;
  for (const Card* c : cards) {
    area += static_cast<double>(c->width + kMargin) * (c->height + kMargin);
    widest = std::max(widest, c->width);
  }
  const double side = std::sqrt(area);
  uint32_t best = 0;
  double bestArea = 0;
  bool bestShapely = false;
  for (double f = 0.7; f <= 2.0; f += 0.05) {
    const uint32_t width =
        std::max<uint32_t>(widest + 2 * kMargin, static_cast<uint32_t>(side * f) + kMargin);
    uint32_t w, h;
    PackAt(cards, width, &w, &h);
    const double pageArea = static_cast<double>(w) * h;
    const bool shapely = w <= 2 * h && h <= 2 * w;
    // The first trial is always kept; after that, a page within 1:2 beats one that is not, and
    // among equally shaped pages the smaller area wins.
    if (!best || (shapely && !bestShapely) || (shapely == bestShapely && pageArea < bestArea))
      best = width, bestArea = pageArea, bestShapely = shapely;
  }
  // Packs once more at the chosen width, because the last trial left the cards at the positions of
  // the widest try.
  PackAt(cards, best, pageWidth, pageHeight);
}

class Page {
 public:
  bool Allocate(uint32_t width, uint32_t height) {
    uint64_t bytes;
    // The width*4 product is done in 64 bits, and CheckedMultiply rejects any total above
    // kMaxSheetBytes.
    if (!CheckedMultiply(uint64_t{width} * 4, height, kMaxSheetBytes, &bytes)) return false;
    pixels_ = AllocateArray<uint8_t>(static_cast<size_t>(bytes));
    if (!pixels_) return false;
    width_ = width, height_ = height;
    std::memset(pixels_.get(), kPage, static_cast<size_t>(bytes));
    // The memset above also wrote the page grey into the alpha bytes, so every fourth byte is set
    // to opaque.
    for (size_t i = 3; i < bytes; i += 4) pixels_[i] = 0xFF;
    return true;
  }
  void Fill(uint32_t x, uint32_t y, uint32_t w, uint32_t h, uint8_t grey) {
    // Grey is memset across all four bytes of each pixel, so the alpha bytes are reset to opaque
    // in the loop below.
    for (uint32_t row = y; row < y + h; ++row) std::memset(Pixel(x, row), grey, size_t{w} * 4);
    for (uint32_t row = y; row < y + h; ++row)
      for (uint32_t col = x; col < x + w; ++col) Pixel(col, row)[3] = 0xFF;
  }
  // Lays 0xAARRGGBB pixels over the checkerboard, whose cells start at the tile's corner.
  void Blend(uint32_t x, uint32_t y, const uint32_t* argb, uint32_t w, uint32_t h) {
    for (uint32_t row = 0; row < h; ++row) {
      uint8_t* p = Pixel(x, y + row);
      for (uint32_t col = 0; col < w; ++col, p += 4) {
        const uint32_t c = argb[size_t{row} * w + col], a = c >> 24;
        // The checkerboard is indexed by tile-relative row and column, so every tile's pattern
        // starts at its own corner.
        const uint32_t under =
            ((col / kCheckerCell) + (row / kCheckerCell)) & 1 ? kCheckerDark : kCheckerLight;
        for (int k = 0; k < 3; ++k) {
          // k = 0 takes red from bits 16 to 23, then green, then blue, matching the page's R, G,
          // B, A byte order.
          const uint32_t v = (c >> (16 - 8 * k)) & 0xFF;
          // A rounded blend over the checker: a = 128, v = 255 over the dark cell (192) gives
          // (32640 + 24384 + 127) / 255 = 224.
          p[k] = static_cast<uint8_t>((v * a + under * (255 - a) + 127) / 255);
        }
        p[3] = 0xFF;
      }
    }
  }
  RgbaTarget Target() { return {pixels_.get(), width_, height_, width_ * 4}; }
  PngRgbaImage Image() const {
    PngRgbaImage image;
    image.bits = pixels_.get();
    image.width = width_;
    image.height = height_;
    image.rowPitch = width_ * 4;
    return image;
  }

 private:
  uint8_t* Pixel(uint32_t x, uint32_t y) { return pixels_.get() + (size_t{y} * width_ + x) * 4; }
  std::unique_ptr<uint8_t[]> pixels_;
  uint32_t width_ = 0, height_ = 0;
};

bool HasPictureExtension(const std::string& name) {
  const size_t dot = name.find_last_of('.');
  // A dot at position 0 means a hidden name such as ".png", which has no extension and is
  // rejected.
  if (dot == std::string::npos || dot == 0) return false;
  std::string ext = name.substr(dot + 1);
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const char* known : {"bmp", "dib", "dds", "tga", "ppm", "pgm", "pnm", "png", "jpg", "jpeg"})
    if (ext == known) return true;
  return false;
}

bool IsFolder(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Draws a card's tiles and label; false with the reason when a picture cannot be decoded.
bool DrawCard(Page* page, const Card& card, std::string* error) {
  page->Fill(card.x, card.y, card.width, card.height, kCardShade);
  const PictureFile& f = *card.file;
  for (const Tile& t : card.tiles) {
    // A reduced level is drawn from the file's own smaller level that is closest to the size
    // shown (never smaller): the chain's filtering, and far less work than resampling level 0.
    uint32_t source = t.level;
    const bool volume = f.info().resourceType == D3DRTYPE_VOLUMETEXTURE;
    // Steps to ever smaller levels while each still covers the shown size; e.g. level 0 is 1024
    // wide and shown at 256, so level 2 (256) is chosen, level 3 (128) stops the search, and the
    // decode is an exact copy. A volume keeps its own level, since the tile's slice index belongs
    // to that level's depth.
    for (uint32_t m = t.level + 1; !volume && m < f.levels(); ++m) {
      uint32_t w, h, d;
      f.LevelSize(m, &w, &h, &d);
      if (w < t.width || h < t.height) break;
      source = m;
    }
    const LoadedImage* image = f.Image(t.face, source);
    std::unique_ptr<uint32_t[]> argb;
    // A missing image counts as E_FAIL, and its format is named as 0 in the message.
    const HRESULT hr = image ? DecodeSlice(*image, t.slice, t.width, t.height, &argb) : E_FAIL;
    if (FAILED(hr)) {
      *error = "cannot decode " + FormatName(image ? image->format : 0) + ": " + ResultText(hr);
      return false;
    }
    page->Blend(card.x + t.x, card.y + t.y, argb.get(), t.width, t.height);
  }
  // Two label lines sit in the space that LayOut reserved at the card's foot, half a gap above its
  // edge.
  const uint32_t labelY = card.y + card.height - 2 * kTextLineHeight - kGap / 2;
  DrawText(page->Target(), static_cast<int>(card.x + kGap), static_cast<int>(labelY), card.name,
           kInk);
  DrawText(page->Target(), static_cast<int>(card.x + kGap),
           static_cast<int>(labelY + kTextLineHeight), card.summary, kInk);
  return true;
}

}  // namespace

bool PictureFilesIn(const std::string& folder, std::vector<std::string>* files,
                    std::string* error) {
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) {
    *error = std::string("cannot open: ") + std::strerror(errno);
    return false;
  }
  std::vector<std::string> found;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    // Skips ".", ".." and hidden files along with any name lacking a picture extension.
    if (name[0] == '.' || !HasPictureExtension(name)) continue;
    const std::string path = folder + (folder.back() == '/' ? "" : "/") + name;
    // Entries that are folders, even with a picture-like name, are left out; everything else is
    // kept.
    if (!IsFolder(path)) found.push_back(path);
  }
  ::closedir(dir);
  // Each folder's files are sorted by path and appended after whatever earlier inputs added, so
  // the order of the inputs is kept.
  std::sort(found.begin(), found.end());
  files->insert(files->end(), found.begin(), found.end());
  return true;
}

int RunSheet(const SheetOptions& o) {
  bool failed = false;
  auto report = [&](const std::string& path, const std::string& reason) {
    std::fprintf(stderr, "vmtex: %s: %s\n", path.c_str(), reason.c_str());
    failed = true;
  };
  std::vector<std::string> paths;
  for (const std::string& in : o.inputs) {
    std::string error;
    // Anything that is not a folder is taken as a file without further checks; Open reports it if
    // it cannot be read.
    if (!IsFolder(in))
      paths.push_back(in);
    else if (!PictureFilesIn(in, &paths, &error))
      report(in, error);
  }
  std::vector<Card> cards;
  cards.reserve(paths.size());
  for (const std::string& path : paths) {
    Card card;
    card.file = std::make_unique<PictureFile>();
    std::string error;
    if (!card.file->Open(path, &error)) {
      report(path, error);
      continue;
    }
    LayOut(&card, o.tile);
    cards.push_back(std::move(card));
  }
  if (cards.empty()) {
    // Says that nothing was laid out only when no earlier error already explains the empty sheet.
    if (!failed) report(o.inputs.empty() ? o.output : o.inputs[0], "no picture files to lay out");
    return 1;
  }
  std::vector<Card*> order;
  // The pointers are taken only after `cards` is complete, so no later growth can move the cards
  // under them.
  for (Card& c : cards) order.push_back(&c);
  uint32_t width, height;
  Pack(order, &width, &height);
  Page page;
  if (!page.Allocate(width, height)) {
    report(o.output, "the sheet would be too large: " + std::to_string(width) + "x" +
                         std::to_string(height) + " (use a smaller --tile)");
    return 1;
  }
  for (const Card& c : cards) {
    std::string error;
    // A card that fails to draw is reported, and the sheet is still written with the rest; the run
    // then exits 1.
    if (!DrawCard(&page, c, &error)) report(c.file->path(), error);
  }
  std::string error;
  if (!WriteFileAtomically(
          o.output, [&](ByteSink* sink) { return WritePng(sink, page.Image()); }, &error)) {
    report(o.output, error);
    return 1;
  }
  // Returns 1 if any input was reported along the way, even though the sheet was written.
  return failed ? 1 : 0;
}

}  // namespace vellomir::vmtex

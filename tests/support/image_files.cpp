/*
 * Turns the image specs into byte-exact files. Each builder appends little-endian header fields in
 * the order the format stores them, then the caller's palette and pixel bytes unchanged, so tests
 * can describe valid and deliberately malformed files alike. BmpFile wraps the output of DibFile,
 * and TgaRunLengthPackets makes packed pixel bytes for a TgaSpec.
 */
#include "support/image_files.h"

#include <cstring>
#include <string>

namespace vellomir::test {

Bytes DdsHeader(const DdsSpec& s) {
  Bytes b;
  Put32(b, 0x20534444);  // "DDS "
  // The size field, 124, counts the header after the four-byte magic; the builder writes 128 bytes
  // in all.
  Put32(b, 124);
  Put32(b, s.flags);
  Put32(b, s.height);
  Put32(b, s.width);
  Put32(b, 0);  // pitch or linear size
  Put32(b, s.depth);
  Put32(b, s.mipCount);
  // Eleven reserved words put the pixel format at byte 76.
  for (int i = 0; i < 11; ++i) Put32(b, 0);
  for (uint32_t v : {s.pfSize, s.pfFlags, s.fourCC, s.bitCount, s.red, s.green, s.blue, s.alpha})
    Put32(b, v);
  // Only caps2 varies; the three trailing zero words end the header at byte 128.
  for (uint32_t v : {uint32_t{0x1000}, s.caps2, uint32_t{0}, uint32_t{0}, uint32_t{0}}) Put32(b, v);
  return b;
}

Bytes DibFile(const DibSpec& s) {
  Bytes b;
  Put32(b, s.headerSize);
  Put32(b, static_cast<uint32_t>(s.width));
  Put32(b, static_cast<uint32_t>(s.height));
  Put16(b, s.planes);
  Put16(b, s.bitCount);
  Put32(b, s.compression);
  Put32(b, static_cast<uint32_t>(s.pixels.size()));
  Put32(b, 2835);  // 72 dots per inch, both ways
  Put32(b, 2835);
  Put32(b, s.clrUsed);
  Put32(b, 0);
  // Headers of 108 bytes or more hold the four masks inside the header from byte 40, then pad to
  // headerSize. Shorter ones are padded first and the masks follow, so a 40-byte header with three
  // masks puts the table or rows at byte 52.
  if (s.headerSize >= 108) {
    for (size_t i = 0; i < 4; ++i) Put32(b, i < s.masks.size() ? s.masks[i] : 0);
    b.resize(s.headerSize, 0);
  } else {
    b.resize(s.headerSize, 0);
    for (uint32_t m : s.masks) Put32(b, m);
  }
  Append(b, s.table);
  Append(b, s.pixels);
  return b;
}

Bytes BmpFile(const Bytes& dib) {
  Bytes b;
  Put16(b, 0x4D42);  // "BM"
  Put32(b, static_cast<uint32_t>(dib.size() + 14));
  Put32(b, 0);
  Put32(b, 0);
  Append(b, dib);
  return b;
}

Bytes TgaFile(const TgaSpec& s) {
  Bytes b;
  Put8(b, static_cast<uint32_t>(s.id.size()));
  Put8(b, s.colourMapType);
  Put8(b, s.imageType);
  Put16(b, s.firstEntry);
  Put16(b, s.mapLength);
  Put8(b, s.entrySize);
  Put32(b, 0);  // origin
  Put16(b, s.width);
  Put16(b, s.height);
  Put8(b, s.pixelDepth);
  Put8(b, s.descriptor);
  Append(b, s.id);
  Append(b, s.map);
  Append(b, s.pixels);
  return b;
}

Bytes TgaRunLengthPackets(const Bytes& pixels, uint32_t width, uint32_t height,
                          uint32_t bytesPerPixel) {
  Bytes b;
  for (uint32_t y = 0; y < height; ++y) {
    const uint8_t* row = pixels.data() + size_t{y} * width * bytesPerPixel;
    auto at = [&](uint32_t x) { return row + size_t{x} * bytesPerPixel; };
    auto same = [&](uint32_t a, uint32_t c) {
      return std::memcmp(at(a), at(c), bytesPerPixel) == 0;
    };
    uint32_t x = 0;
    while (x < width) {
      uint32_t run = 1;
      while (x + run < width && run < 128 && same(x + run, x)) ++run;
      if (run > 1) {
        b.push_back(static_cast<uint8_t>(0x80 | (run - 1)));
        b.insert(b.end(), at(x), at(x) + bytesPerPixel);
      } else {
        // Raw pixels up to the next pair of equal neighbours, which starts a run.
        run = 1;
        // With pixels A B C C there is no run at A, so the raw packet takes A, takes B because B
        // differs from C, and stops at the first C; the output is 0x01 A B, then the run packet
        // 0x81 C.
        while (x + run < width && run < 128 &&
               (x + run + 1 >= width || !same(x + run, x + run + 1)))
          ++run;
        b.push_back(static_cast<uint8_t>(run - 1));
        b.insert(b.end(), at(x), at(x) + size_t{run} * bytesPerPixel);
      }
      x += run;
    }
  }
  return b;
}

Bytes PpmFile(bool text, uint32_t width, uint32_t height, uint32_t maximum,
              const std::vector<uint32_t>& samples) {
  std::string header = std::string(text ? "P3" : "P6") + "\n" + std::to_string(width) + " " +
                       std::to_string(height) + "\n" + std::to_string(maximum) + "\n";
  Bytes b = FromString(header);
  for (size_t i = 0; i < samples.size(); ++i) {
    if (text) {
      // Text samples are space-separated, with a newline after every third sample, so each pixel
      // sits on its own line.
      Append(b, FromString(std::to_string(samples[i]) + ((i + 1) % 3 == 0 ? "\n" : " ")));
    } else {
      Put8(b, samples[i]);
    }
  }
  return b;
}

}  // namespace vellomir::test

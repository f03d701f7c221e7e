// Reads an image file with the texture toolkit and converts it to 32-bit ARGB with the blitter,
// then prints "<width>x<height> <first pixel> <last pixel>" in hex. It links the toolkit with
// the runtime's core alone: the toolkit must not need the window system or SDL.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <new>

#include "blit/image_blitter.h"
#include "texture/loaded_image.h"
#include "texture/mapped_file.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <image file>\n", argv[0]);
    return 2;
  }
  vellomir::MappedFile file;
  if (FAILED(file.Open(argv[1], FALSE))) {
    std::fprintf(stderr, "%s: cannot be opened\n", argv[1]);
    return 1;
  }
  vellomir::LoadedImage image;
  vellomir::ImageInfo info{};
  if (vellomir::ReadImageFile(&image, file.view, file.size, &info) != D3D_OK) {
    std::fprintf(stderr, "%s: no reader accepts it\n", argv[1]);
    return 1;
  }
  const uint32_t width = image.width, height = image.height;
  std::unique_ptr<uint32_t[]> pixels(new (std::nothrow) uint32_t[size_t{width} * height]);
  if (!pixels) return 1;
  const D3DBOX whole = {0, 0, width, height, 0, 1};
  vellomir::ImageDesc source{
      image.bits, image.format, image.rowPitch, image.slicePitch, image.region, image.region, 0,
      0,          image.palette};
  vellomir::ImageDesc destination{pixels.get(), D3DFMT_A8R8G8B8, width * 4, 0, whole, whole, 0, 0,
                                  nullptr};
  vellomir::ImageBlitter blitter;
  HRESULT hr = blitter.Blit(destination, source, vellomir::FilterNone);
  if (FAILED(hr)) {
    std::fprintf(stderr, "%s: conversion failed (0x%08X)\n", argv[1], static_cast<unsigned>(hr));
    return 1;
  }
  std::printf("%ux%u %08X %08X\n", width, height, pixels[0], pixels[size_t{width} * height - 1]);
  return 0;
}

// Reads any image file the toolkit knows, compresses it to DXT5 and writes it as a DDS file.
#include <vellomir/toolkit.h>

#include <cstdio>

int main(int argc, char** argv) {
  if (argc != 3) return std::fprintf(stderr, "usage: %s <image> <out.dds>\n", argv[0]), 2;
  vellomir::OwnedImage image;
  HRESULT hr = vellomir::ReadImage(argv[1], D3DFMT_DXT5, &image);
  if (SUCCEEDED(hr)) hr = vellomir::WriteImageDds(argv[2], image);
  if (FAILED(hr)) return std::fprintf(stderr, "%s\n", vellomir::ResultText(hr).c_str()), 1;
  std::printf("%s: %ux%u %s\n", argv[2], image.Width(), image.Height(),
              vellomir::FormatName(image.Format()).c_str());
}

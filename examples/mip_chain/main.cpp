// Reads any image file the toolkit knows, makes its full mip chain with the box filter,
// compresses every level to DXT5 and writes the chain as one DDS file.
#include <vellomir/toolkit.h>

#include <cstdio>

int main(int argc, char** argv) {
  if (argc != 3) return std::fprintf(stderr, "usage: %s <image> <out.dds>\n", argv[0]), 2;
  using namespace vellomir;
  OwnedImage image;
  OwnedMipChain chain, dxt;
  HRESULT hr = ReadImage(argv[1], D3DFMT_A8R8G8B8, &image);
  if (SUCCEEDED(hr)) hr = MakeMipChain(image, FilterBox, 0, &chain);  // 0: down to 1x1
  if (SUCCEEDED(hr)) hr = ConvertMipChain(chain, D3DFMT_DXT5, &dxt);  // each level once
  if (SUCCEEDED(hr)) hr = WriteMipChainDds(argv[2], dxt);
  if (FAILED(hr)) return std::fprintf(stderr, "%s\n", ResultText(hr).c_str()), 1;
  std::printf("%s: %ux%u, %u levels of %s\n", argv[2], dxt.Width(), dxt.Height(), dxt.LevelCount(),
              FormatName(dxt.Format()).c_str());
}

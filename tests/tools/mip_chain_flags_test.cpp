// vmtex's mip-chain flags and the chain made from a file's bytes.
#include "vmtex/mip_chain_flags.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace vellomir::vmtex {
namespace {

// Each case hands its words to TakeMipChainFlag: the first word is the flag, and the lambda
// supplies the words after it. The test checks whether the flag was taken, whether there was a
// complaint, the options set, and how many words were read.
TEST(MipChainFlags, TakesItsFlagsAndRefusesBadValues) {
  const struct {
    std::vector<std::string> words;
    bool taken;
    bool complaint;
    bool linear, normalMap, wrap;
    // A coverage of -1 is what the cases expect whenever no value is set. Only 0.5 and 1 are kept;
    // 0, 1.5, text, nan and a missing value are refused.
    float coverage;
  } cases[] = {
      {{"--linear"}, true, false, true, false, false, -1},
      {{"--normal-map"}, true, false, false, true, false, -1},
      {{"--wrap"}, true, false, false, false, true, -1},
      {{"--alpha-coverage", "0.5"}, true, false, false, false, false, 0.5f},
      {{"--alpha-coverage", "1"}, true, false, false, false, false, 1.0f},
      {{"--alpha-coverage", "0"}, true, true, false, false, false, -1},
      {{"--alpha-coverage", "1.5"}, true, true, false, false, false, -1},
      {{"--alpha-coverage", "half"}, true, true, false, false, false, -1},
      {{"--alpha-coverage", "nan"}, true, true, false, false, false, -1},
      {{"--alpha-coverage"}, true, true, false, false, false, -1},
      {{"--format", "DXT5"}, false, false, false, false, false, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.words[0] + (c.words.size() > 1 ? " " + c.words[1] : ""));
    // Starts at 1 because words[0] is the flag itself; the lambda returns false once the words run
    // out.
    size_t next = 1;
    auto value = [&](std::string* out) {
      if (next >= c.words.size()) return false;
      *out = c.words[next++];
      return true;
    };
    MipChainFlags flags;
    std::string complaint;
    EXPECT_EQ(TakeMipChainFlag(c.words[0], value, &flags, &complaint), c.taken);
    EXPECT_EQ(!complaint.empty(), c.complaint) << complaint;
    // asked follows taken even when the value was refused, so a bad --alpha-coverage still counts
    // as asked.
    EXPECT_EQ(flags.asked, c.taken);
    EXPECT_EQ(flags.options.linear, c.linear);
    EXPECT_EQ(flags.options.normalMap, c.normalMap);
    EXPECT_EQ(flags.options.wrap, c.wrap);
    EXPECT_EQ(flags.options.alphaCoverageRef, c.coverage);
    // A taken flag must read all its words, and an untaken one none, so "--format DXT5" leaves
    // "DXT5" for the flag's own owner.
    EXPECT_EQ(next, c.taken ? c.words.size() : 1u) << "nothing read for another flag";
  }
}

// Triangle is stored in options.filter but does not set asked; an unknown name such as "linear"
// changes nothing.
TEST(MipChainFlags, OnlyKaiserAsksForTheChainByItself) {
  MipChainFlags flags;
  EXPECT_FALSE(TakeMipChainFilter("triangle", &flags));  // still the loader's
  EXPECT_FALSE(flags.asked);
  EXPECT_EQ(flags.options.filter, MipChainFilter::Triangle);
  EXPECT_FALSE(TakeMipChainFilter("linear", &flags));
  EXPECT_EQ(flags.options.filter, MipChainFilter::Triangle);
  EXPECT_TRUE(TakeMipChainFilter("kaiser", &flags));
  EXPECT_TRUE(flags.asked);
  EXPECT_EQ(flags.options.filter, MipChainFilter::Kaiser);
}

TEST(MipChainFlags, MakesTheChainOfAFilesPicture) {
  // A 4x2 PPM of a one-texel black and white checker: 8-bit colour, halved in linear light.
  std::string ppm = "P6\n4 2\n255\n";
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 4; ++x) ppm.append(3, ((x + y) & 1) ? '\xFF' : '\0');
  OwnedMipChain chain;
  ASSERT_EQ(
      MakeMipChainFromFile(ppm.data(), ppm.size(), D3DFMT_A8R8G8B8, 0, MipChainOptions{}, &chain),
      D3D_OK);
  // The 4x2 picture halves to 2x1, then to 1x1.
  ASSERT_EQ(chain.LevelCount(), 3u);
  EXPECT_EQ(chain.Format(), uint32_t{D3DFMT_A8R8G8B8});
  uint32_t pixel;
  // Level 1's first texel averages a 2x2 block of two black and two white texels.
  std::memcpy(&pixel, chain.Level(1).Bits(), 4);
  EXPECT_EQ(pixel, 0xFFBCBCBCu);  // 188
  // After bytes that are no picture, the earlier chain is left as it was, still with three levels.
  EXPECT_EQ(MakeMipChainFromFile("no picture", 10, 0, 0, MipChainOptions{}, &chain),
            TEXERR_INVALIDDATA);
  EXPECT_EQ(chain.LevelCount(), 3u);
}

}  // namespace
}  // namespace vellomir::vmtex

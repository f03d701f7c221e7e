// Bitmap font text against a batch that writes down its calls.
#include "game/bitmap_text.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "game_fakes.h"

namespace {

using game_fakes::Log;

// One call of DrawBitmapText: the text and origin handed in, the expected return value, the buffer
// as it must read afterwards (the function writes upper-cased letters back into it), and the
// expected glyph draws.
struct TextCase {
  const char* name;
  std::string text;
  float x, y;
  bool result;
  std::string textAfter;
  Log draws;  // between text.Begin and text.End: "<cell> at (x,y)"
};

// Lets gtest print a failing case by its name instead of dumping the bytes of the struct.
void PrintTo(const TextCase& c, std::ostream* os) { *os << c.name; }

class BitmapTextTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(BitmapTextTest, DrawsEachGlyphInItsCell) {
  const TextCase& c = GetParam();
  Log log;
  game_fakes::TextureNames names;
  IDirect3DTexture8* font = names.Make("char");
  game_fakes::LoggingBatch batch("text", &log, &names);
  // The text is copied into a writable buffer because the call may change it: in
  // LowerCaseAndLineFeed, "ab\nc" must read "AB\nC" afterwards.
  std::string text = c.text;
  EXPECT_EQ(vellomir::DrawBitmapText(&batch, font, text.data(), c.x, c.y), c.result);
  EXPECT_EQ(text, c.textAfter);
  Log want{"text.Begin"};
  // Every glyph is expected from the texture named "char", with the colour FFFFFFFF.
  for (const std::string& d : c.draws) want.push_back("text.Draw char " + d + " FFFFFFFF");
  want.push_back("text.End");
  EXPECT_EQ(log, want);
}

// The expected cells are 20 by 30: A to M run along row 0, N to Z along row 30 and 0 to 9 along
// row 60, so S (the sixth of N..Z) is (100,30,120,60). Each character moves the pen 20 to the
// right. A line feed returns to the starting x and moves down 30. A blank only moves the pen. A
// minus, a full stop, a byte above 0x7F or a tab makes the call return false.
INSTANTIATE_TEST_SUITE_P(
    Cases, BitmapTextTest,
    ::testing::Values(
        TextCase{"ScoreWithABlankCell",
                 "SCORE 120",
                 0,
                 0,
                 true,
                 "SCORE 120",
                 {"(100,30,120,60) at (0,0)", "(40,0,60,30) at (20,0)", "(20,30,40,60) at (40,0)",
                  "(80,30,100,60) at (60,0)", "(80,0,100,30) at (80,0)", "(20,60,40,90) at (120,0)",
                  "(40,60,60,90) at (140,0)", "(0,60,20,90) at (160,0)"}},
        TextCase{"LeadingBlank",
                 " YOUR",
                 130,
                 250,
                 true,
                 " YOUR",
                 {"(220,30,240,60) at (150,250)", "(20,30,40,60) at (170,250)",
                  "(140,30,160,60) at (190,250)", "(80,30,100,60) at (210,250)"}},
        TextCase{
            "LowerCaseAndLineFeed",
            "ab\nc",
            10.5f,
            20,
            true,
            "AB\nC",
            {"(0,0,20,30) at (10.5,20)", "(20,0,40,30) at (30.5,20)", "(40,0,60,30) at (10.5,50)"}},
        TextCase{
            "LastCellsOfEachRow",
            "MZ9\n\nN0",
            0,
            0,
            true,
            "MZ9\n\nN0",
            {"(240,0,260,30) at (0,0)", "(240,30,260,60) at (20,0)", "(180,60,200,90) at (40,0)",
             "(0,30,20,60) at (0,60)", "(0,60,20,90) at (20,60)"}},
        TextCase{"Empty", "", 5, 5, true, "", {}},
        TextCase{"MinusStopsAtOnce", "-5", 0, 0, false, "-5", {}},
        // The letters before the stop stay drawn and upper-cased; the rest is untouched.
        TextCase{"StopKeepsWhatWasDrawn", "a.b", 0, 0, false, "A.b", {"(0,0,20,30) at (0,0)"}},
        TextCase{"HighByteStops", "A\xC9", 0, 0, false, "A\xC9", {"(0,0,20,30) at (0,0)"}},
        TextCase{"TabStops", "A\tB", 0, 0, false, "A\tB", {"(0,0,20,30) at (0,0)"}}),
    [](const auto& info) { return std::string(info.param.name); });

// With no batch the call returns false before touching the buffer: the letters stay lower-case.
// The text is a char array because the function may write to it.
TEST(BitmapText, WithoutABatchNothingIsTouched) {
  char text[] = "abc";
  EXPECT_FALSE(vellomir::DrawBitmapText(nullptr, nullptr, text, 0, 0));
  EXPECT_STREQ(text, "abc");
}

}  // namespace

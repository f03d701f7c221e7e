/*
 * Tests NearestDeviceFormat, which walks the shared format table asking Direct3D about each row,
 * and the FormatDistance score it ranks candidates by. Stub Direct3D and device objects pass the
 * few queries the search makes on to the real ones. They count CheckDeviceFormat calls and let the
 * test see that the Direct3D reference handed out by GetDirect3D is released. Each case resets the
 * seams and, where it lists formats, marks only those as supported for textures before searching.
 */
#include <gtest/gtest.h>

#include "loader_support.h"
#include "support/stub_device.h"
#include "texture/closest_format.h"

namespace vellomir::test {
namespace {

// Forwards to the real Direct3D object and counts the CheckDeviceFormat calls.
struct CountingDirect3D : vellomir::testsupport::StubDirect3D {
  // Not owned: the real object is only borrowed, and the counting object's own reference count
  // never frees anything.
  explicit CountingDirect3D(IDirect3D8* real) : real(real) {}
  HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
  // AddRef and Release only move the counter, starting from 1, so a leaked or extra Release shows
  // up as a count other than 1 after the search.
  ULONG AddRef() override { return ++refs; }
  ULONG Release() override { return --refs; }
  UINT GetAdapterCount() override { return real->GetAdapterCount(); }
  HRESULT GetAdapterDisplayMode(UINT a, D3DDISPLAYMODE* m) override {
    return real->GetAdapterDisplayMode(a, m);
  }
  HRESULT CheckDeviceFormat(UINT a, D3DDEVTYPE t, D3DFORMAT af, DWORD u, D3DRESOURCETYPE r,
                            D3DFORMAT f) override {
    ++checks;
    return real->CheckDeviceFormat(a, t, af, u, r, f);
  }
  HRESULT GetDeviceCaps(UINT a, D3DDEVTYPE t, D3DCAPS8* c) override {
    return real->GetDeviceCaps(a, t, c);
  }
  IDirect3D8* real;
  ULONG refs = 1;
  int checks = 0;
};

// A device that answers only the three queries the search makes, from a real device, and hands
// out the counting Direct3D object.
struct QueryDevice : vellomir::testsupport::StubDevice {
  QueryDevice(IDirect3DDevice8* real, CountingDirect3D* d3d) : real(real), d3d(d3d) {}
  HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
  // The device's own count is fixed at 1; only the Direct3D reference it hands out is counted.
  ULONG AddRef() override { return 1; }
  ULONG Release() override { return 1; }
  HRESULT GetDirect3D(IDirect3D8** out) override {
    // Hands out an added reference, as the COM contract for a getter asks, which the search must
    // release.
    d3d->AddRef();
    *out = d3d;
    return D3D_OK;
  }
  HRESULT GetDeviceCaps(D3DCAPS8* caps) override { return real->GetDeviceCaps(caps); }
  HRESULT GetDisplayMode(D3DDISPLAYMODE* mode) override { return real->GetDisplayMode(mode); }
  IDirect3DDevice8* real;
  CountingDirect3D* d3d;
};

// The number of rows in FormatTable, and so the check count of a search that walks the whole table
// without an exact match.
constexpr int kRows = 43;

struct NearestCase {
  const char* name;
  D3DFORMAT wanted;
  // An empty list leaves the device's own format support in place; a non-empty one replaces it
  // with exactly these formats.
  std::vector<D3DFORMAT> supported;  // empty: everything the device has
  D3DFORMAT expected;
  int checks;  // CheckDeviceFormat calls
};

class NearestDeviceFormatTest : public LoaderTest {};

TEST_F(NearestDeviceFormatTest, PicksTheClosestSupportedFormatWithOneCheckPerRowWalked) {
  ASSERT_EQ(static_cast<int>(FormatTable().size()), kRows);
  // Position of A8R8G8B8 in the walk: it is the second row.
  ASSERT_EQ(FormatTable()[1].format, D3DFMT_A8R8G8B8);
  const NearestCase cases[] = {
      {"exact match stops the walk", D3DFMT_A8R8G8B8, {}, D3DFMT_A8R8G8B8, 2},
      {"R8G8B8 missing: X8 beats A8",
       D3DFMT_R8G8B8,
       {D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_R5G6B5},
       D3DFMT_X8R8G8B8,
       kRows},
      {"equal score and size: earlier row",
       D3DFMT_A8R8G8B8,
       {D3DFMT_X8R8G8B8, D3DFMT_R5G6B5, D3DFMT_A1R5G5B5, D3DFMT_A4R4G4B4},
       D3DFMT_A1R5G5B5,
       kRows},
      {"P8 missing: fewer bits win a tie",
       D3DFMT_P8,
       {D3DFMT_A8P8, D3DFMT_A8R8G8B8},
       D3DFMT_A8P8,
       kRows},
      {"L8 missing: X8R8G8B8 before A8L8",
       D3DFMT_L8,
       {D3DFMT_A8L8, D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8},
       D3DFMT_X8R8G8B8,
       kRows},
      {"alpha only, no alpha anywhere",
       D3DFMT_A8,
       {D3DFMT_X8R8G8B8, D3DFMT_R5G6B5},
       D3DFMT_UNKNOWN,
       kRows},
      {"signed stays signed",
       D3DFMT_V8U8,
       {D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_L6V5U5, D3DFMT_X8L8V8U8, D3DFMT_Q8W8V8U8,
        D3DFMT_V16U16},
       D3DFMT_V16U16,
       kRows},
      {"signed never becomes colour",
       D3DFMT_V8U8,
       {D3DFMT_A8R8G8B8, D3DFMT_L8},
       D3DFMT_UNKNOWN,
       kRows},
      {"colour never becomes palette or luminance",
       D3DFMT_X8R8G8B8,
       {D3DFMT_P8, D3DFMT_L8, D3DFMT_A8L8},
       D3DFMT_UNKNOWN,
       kRows},
      {"exact match even when not substitutable", D3DFMT_R8G8B8, {D3DFMT_R8G8B8}, D3DFMT_R8G8B8, 1},
  };
  for (const NearestCase& c : cases) {
    SCOPED_TRACE(c.name);
    seams::ResetDirect3D();
    if (!c.supported.empty()) {
      // Clears all support first, so the formats listed afterwards are the only ones the search
      // can find.
      SupportOnly({});
      for (D3DFORMAT f : c.supported)
        seams::SetFormatSupport(f, D3DRTYPE_TEXTURE, 0xFFFFFFFF, true);
    }
    CountingDirect3D counting(d3d);
    QueryDevice query(device, &counting);
    EXPECT_EQ(NearestDeviceFormat(&query, 0, D3DRTYPE_TEXTURE, GetFormatInfo(c.wanted)),
              c.expected);
    EXPECT_EQ(counting.checks, c.checks);
    EXPECT_EQ(counting.refs, 1u) << "the Direct3D reference is released";
  }
}

TEST_F(NearestDeviceFormatTest, AsksForTheResourceTypeAndUsageGiven) {
  // Only cube textures lose A8R8G8B8, so the two searches below differ only in the resource type
  // passed on to CheckDeviceFormat.
  seams::SetFormatSupport(D3DFMT_A8R8G8B8, D3DRTYPE_CUBETEXTURE, 0xFFFFFFFF, false);
  EXPECT_EQ(NearestDeviceFormat(device, 0, D3DRTYPE_TEXTURE, GetFormatInfo(D3DFMT_A8R8G8B8)),
            D3DFMT_A8R8G8B8);
  EXPECT_NE(NearestDeviceFormat(device, 0, D3DRTYPE_CUBETEXTURE, GetFormatInfo(D3DFMT_A8R8G8B8)),
            D3DFMT_A8R8G8B8);
}

TEST(NearestFormatWithoutDevice, KeyedR5G6B5FindsTheEarlierOfTwoEqualScores) {
  FormatInfo keyed = GetFormatInfo(D3DFMT_R5G6B5);
  // A format code of 0 matches no table row, and one bit of green makes a layout no real format
  // has, so the search can only settle by score.
  keyed.format = 0;
  keyed.channelBits[1] = 1;
  EXPECT_EQ(FormatDistance(keyed, GetFormatInfo(D3DFMT_A8R8G8B8)), 15u);
  EXPECT_EQ(FormatDistance(keyed, GetFormatInfo(D3DFMT_A2B10G10R10)), 15u);
  // The null device is accepted and still yields a format; of the two rows tied at 15, the earlier
  // one, A8R8G8B8, wins.
  EXPECT_EQ(NearestDeviceFormat(nullptr, 0, D3DRTYPE_TEXTURE, keyed), D3DFMT_A8R8G8B8);
}

TEST(FormatDistanceTest, ScoresEachFieldAndRefusesForeignKinds) {
  struct Case {
    D3DFORMAT wanted, candidate;
    uint32_t score;
  } cases[] = {
      {D3DFMT_A8R8G8B8, D3DFMT_A8R8G8B8, 0},
      {D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8, 0x1000000},
      {D3DFMT_A8R8G8B8, D3DFMT_R5G6B5, 0x1080000},
      {D3DFMT_A8R8G8B8, D3DFMT_A1R5G5B5, 0x100000},
      {D3DFMT_A8R8G8B8, D3DFMT_A4R4G4B4, 0x100000},
      {D3DFMT_R8G8B8, D3DFMT_A8R8G8B8, 0x100},
      {D3DFMT_R5G6B5, D3DFMT_X8R8G8B8, 3 + 2 + 3},
      {D3DFMT_P8, D3DFMT_A8R8G8B8, 0},
      {D3DFMT_L8, D3DFMT_A8L8, 0x100},
      {D3DFMT_A8, D3DFMT_X8R8G8B8, 0xFFFFFFFF},    // the only channel is lost
      {D3DFMT_X8R8G8B8, D3DFMT_P8, 0xFFFFFFFF},    // colour never becomes palette
      {D3DFMT_X8R8G8B8, D3DFMT_L8, 0xFFFFFFFF},    // nor luminance
      {D3DFMT_L8, D3DFMT_X8R8G8B8, 0},             // luminance may become colour
      {D3DFMT_V8U8, D3DFMT_A8R8G8B8, 0xFFFFFFFF},  // signed stays signed
      {D3DFMT_D16, D3DFMT_D24S8, 0x100 + 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.wanted << " -> " << c.candidate);
    EXPECT_EQ(FormatDistance(GetFormatInfo(c.wanted), GetFormatInfo(c.candidate)), c.score);
  }
  FormatInfo empty{};  // no channel at all is never usable
  EXPECT_EQ(FormatDistance(empty, GetFormatInfo(D3DFMT_A8R8G8B8)), 0xFFFFFFFFu);
}

}  // namespace
}  // namespace vellomir::test

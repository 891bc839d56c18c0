// Icon atlases: the size rule, the shelf packing of pictures into the RGBA buffer, and the
// description file the game's GUI reads, written and read back.
#include "Kilnworks/ItemIconUtil.h"

#include "support/CaseNames.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

#include <FreeImage.h>
#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace icon_atlas_test {

namespace {

// Counts are whole icons of 96 x 96 pixels, and the two sizes are the atlas in pixels expected for
// that count.
struct SizeCase {
  uint32_t uCount;
  int32_t iWidth;
  int32_t iHeight;
};

class AtlasSize : public testing::TestWithParam<SizeCase> {};

// The two exact sizes pin the rule. The last check ties them to capacity: integer division drops
// the strip too narrow for another icon, so 512 x 256 gives 5 * 2 = 10 cells.
TEST_P(AtlasSize, IsTheSmallestPowerOfTwoGridThatHoldsEveryIcon) {
  int32_t iWidth = 0, iHeight = 0;
  ItemIconUtil::computeAtlasSize(GetParam().uCount, iWidth, iHeight);
  EXPECT_EQ(iWidth, GetParam().iWidth);
  EXPECT_EQ(iHeight, GetParam().iHeight);
  EXPECT_GE((iWidth / 96) * (iHeight / 96), int32_t(GetParam().uCount));
}

// Several counts sit exactly on a limit: 5 icons fill 512 x 128 and 100 fill 1024 x 1024 (10 x
// 10). 500 needs 4096 x 2048, because 2048 x 2048 has 21 * 21 = 441 cells.
INSTANTIATE_TEST_SUITE_P(Counts, AtlasSize,
                         testing::Values(SizeCase{1, 128, 128}, SizeCase{2, 256, 128}, SizeCase{5, 512, 128},
                                         SizeCase{10, 512, 256}, SizeCase{100, 1024, 1024},
                                         SizeCase{170, 2048, 1024}, SizeCase{500, 4096, 2048},
                                         SizeCase{1000, 4096, 4096}, SizeCase{2000, 8192, 4096}),
                         namedBy([](const SizeCase& c) { return numberName(c.uCount) + "Icons"; }));

// A picture of one colour in B, G, R, A byte order.
std::vector<uint8_t> solid(uint32_t uWidth, uint32_t uHeight, uint8_t uB, uint8_t uG, uint8_t uR,
                           uint8_t uA) {
  std::vector<uint8_t> vecPixels;
  for (uint32_t i = 0; i < uWidth * uHeight; ++i)
    vecPixels.insert(vecPixels.end(), {uB, uG, uR, uA});
  return vecPixels;
}

// Turns a cell's corner, stored as a fraction of the atlas, back into pixels. Adding 0.5 before
// the cast rounds to the nearest pixel; a plain cast would turn 95.9999 into 95.
std::pair<int32_t, int32_t> pixelOf(const AtlasCell& cell, uint32_t uWidth, uint32_t uHeight) {
  return {int32_t(cell.fU * float(uWidth) + 0.5f), int32_t(cell.fV * float(uHeight) + 0.5f)};
}

// uCount sets the atlas size, while uIcon is the zero-based icon whose corner is checked, so uIcon
// must stay below uCount.
struct PlacementCase {
  const char* szName;
  uint32_t uCount;
  uint32_t uIcon;
  int32_t iX;
  int32_t iY;
};

class AtlasPlacement : public testing::TestWithParam<PlacementCase> {};

TEST_P(AtlasPlacement, PutsIconsRowByRowInsideTheAtlas) {
  int32_t iWidth = 0, iHeight = 0;
  ItemIconUtil::computeAtlasSize(GetParam().uCount, iWidth, iHeight);
  TextureAtlasPacker packer(uint32_t(iWidth), uint32_t(iHeight), "test", false);
  const std::vector<uint8_t> vecIcon = solid(96, 96, 1, 2, 3, 255);
  AtlasCell cell;
  // Placement depends on what was placed before, so the icons up to and including uIcon go in
  // first. Each call overwrites the cell, which leaves the last icon's in it.
  for (uint32_t i = 0; i <= GetParam().uIcon; ++i)
    ASSERT_TRUE(packer.placePixels(vecIcon.data(), 96, 96, cell)) << i;
  EXPECT_EQ(pixelOf(cell, uint32_t(iWidth), uint32_t(iHeight)), std::make_pair(GetParam().iX, GetParam().iY));
  // The extent is a fraction too: 96 pixels of a 1024 wide atlas are 0.09375.
  EXPECT_FLOAT_EQ(cell.fWidth, 96.0f / float(iWidth));
  EXPECT_FLOAT_EQ(cell.fHeight, 96.0f / float(iHeight));
}

// The column is the index modulo the icons in a row, the shelf their quotient. 1000 icons get a
// 4096 wide atlas with 42 a row, so icon 999 = 23 * 42 + 33 lies at 33 * 96 = 3168 and 23 * 96 =
// 2208.
INSTANTIATE_TEST_SUITE_P(Icons, AtlasPlacement,
                         testing::Values(PlacementCase{"First", 1, 0, 0, 0},
                                         PlacementCase{"Second", 2, 1, 96, 0},
                                         PlacementCase{"NewShelf", 100, 10, 0, 96},
                                         PlacementCase{"LastOfAThousand", 1000, 999, 3168, 2208}),
                         NameField<&PlacementCase::szName>());

TEST(AtlasPacking, PaddingSeparatesCellsAndShelvesAndBordersTheAtlas) {
  // The last two arguments are the horizontal and the vertical padding. They differ so that
  // swapping them would move the expected corners.
  TextureAtlasPacker packer(64, 64, "padded", false, 2, 3);
  const std::vector<uint8_t> vecTall = solid(20, 10, 0, 0, 255, 255);
  const std::vector<uint8_t> vecShort = solid(20, 4, 0, 255, 0, 255);
  AtlasCell first, second, third;
  ASSERT_TRUE(packer.placePixels(vecTall.data(), 20, 10, first));
  ASSERT_TRUE(packer.placePixels(vecShort.data(), 20, 4, second));
  // 2 + 20 + 2 + 20 + 2 = 46; a third of 20 would end at 66: it opens the next shelf below the
  // tallest picture of this one (3 + 10 + 3).
  ASSERT_TRUE(packer.placePixels(vecShort.data(), 20, 4, third));
  EXPECT_EQ(pixelOf(first, 64, 64), std::make_pair(2, 3));
  EXPECT_EQ(pixelOf(second, 64, 64), std::make_pair(24, 3));
  EXPECT_EQ(pixelOf(third, 64, 64), std::make_pair(2, 16));
  // The gap between the first two cells stays transparent black.
  const std::vector<uint8_t>& vecPixels = packer.getPixels();
  // Row 5 crosses both cells of the first shelf. The first covers columns 2 to 21 and the second
  // starts at 24, so column 22 is padding. The factor 4 turns a pixel index into a byte index.
  const size_t uGap = (size_t(5) * 64 + 22) * 4;
  EXPECT_EQ(vecPixels[uGap + 3], 0);
  // B, G, R, A pictures land as R, G, B, A.
  const size_t uFirst = (size_t(3) * 64 + 2) * 4;
  // The tall picture is pure red, held as 0, 0, 255, 255. A copy without the swap would put the
  // 255 of red into byte 2 instead of byte 0.
  EXPECT_EQ(vecPixels[uFirst + 0], 255);
  EXPECT_EQ(vecPixels[uFirst + 1], 0);
  EXPECT_EQ(vecPixels[uFirst + 2], 0);
  EXPECT_EQ(vecPixels[uFirst + 3], 255);
}

TEST(AtlasPacking, APictureThatDoesNotFitIsRefusedAndWritesNothing) {
  TextureAtlasPacker packer(128, 128, "full", false);
  const std::vector<uint8_t> vecIcon = solid(96, 96, 9, 9, 9, 255);
  const std::vector<uint8_t> vecWide = solid(200, 8, 9, 9, 9, 255);
  AtlasCell cell;
  // 200 is wider than the whole atlas, so no shelf could take it. The refusal must leave the
  // packer usable, as the icon placed next shows.
  EXPECT_FALSE(packer.placePixels(vecWide.data(), 200, 8, cell));
  ASSERT_TRUE(packer.placePixels(vecIcon.data(), 96, 96, cell));
  // The next shelf starts at 96 and would reach 192, past the bottom edge of 128.
  EXPECT_FALSE(packer.placePixels(vecIcon.data(), 96, 96, cell));
  // Counts the pixels whose alpha is not zero, starting at byte 3 and stepping by 4. A clipped
  // copy of either refused picture would raise the count: the second icon could still paint the 32
  // rows below the first.
  size_t uPainted = 0;
  for (size_t i = 3; i < packer.getPixels().size(); i += 4)
    uPainted += packer.getPixels()[i] != 0;
  EXPECT_EQ(uPainted, size_t(96 * 96));
}

// The description's indices by name, read as the GUI's image-set reader reads them.
struct Description {
  std::string sResource, sGroup, sTexture, sSize;
  std::vector<std::pair<std::string, std::string>> vecIndices;
};

// Text that does not parse, or that has another root or resource type, gives a description with
// empty fields, so the caller's comparisons fail with readable values.
Description readDescription(const std::string& sText) {
  Description description;
  tinyxml2::XMLDocument document;
  if (document.Parse(sText.c_str()) != tinyxml2::XML_SUCCESS) return description;
  const tinyxml2::XMLElement* pRoot = document.FirstChildElement("MyGUI");
  if (pRoot == nullptr || std::string(pRoot->Attribute("type")) != "Resource") return description;
  const tinyxml2::XMLElement* pResource = pRoot->FirstChildElement("Resource");
  const tinyxml2::XMLElement* pGroup = pResource ? pResource->FirstChildElement("Group") : nullptr;
  // A group is looked up only below a resource, so once pGroup is not null pResource is not null
  // either.
  if (pGroup == nullptr || std::string(pResource->Attribute("type")) != "ResourceImageSet")
    return description;
  description.sResource = pResource->Attribute("name");
  description.sGroup = pGroup->Attribute("name");
  description.sTexture = pGroup->Attribute("texture");
  description.sSize = pGroup->Attribute("size");
  // Indices are kept in document order, repeated names included, so a test can compare their
  // sequence as well as their points.
  for (const tinyxml2::XMLElement* pIndex = pGroup->FirstChildElement("Index"); pIndex != nullptr;
       pIndex = pIndex->NextSiblingElement("Index"))
    description.vecIndices.emplace_back(pIndex->Attribute("name"),
                                        pIndex->FirstChildElement("Frame")->Attribute("point"));
  return description;
}

TEST(AtlasDescription, NamesThePictureBesideItAndEachIconAtItsCell) {
  // Each entry is a name, its x and y in pixels, and whether the picture was placed. "bolt" shares
  // 0 0 with "Empty" because the description takes the points as given; keeping the first cell
  // free is left to the folder build.
  const std::vector<ItemIconUtil::AtlasEntry> vecEntries = {
      {"bolt", 0, 0, true}, {"nut", 96, 0, true}, {"broken", 0, 0, false}};
  const std::string sText = ItemIconUtil::describeAtlas("IconMap", "ItemIconsSet0", "ItemIcons", vecEntries);
  // Searching backwards from position 0 can match only at the start, so this asks whether the text
  // begins with the declaration.
  EXPECT_EQ(sText.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>", 0), 0u) << sText;
  const Description description = readDescription(sText);
  EXPECT_EQ(description.sResource, "ItemIconsSet0");
  EXPECT_EQ(description.sGroup, "ItemIcons");
  EXPECT_EQ(description.sTexture, "IconMap.png");
  EXPECT_EQ(description.sSize, "96 96");
  const std::vector<std::pair<std::string, std::string>> vecExpected = {
      {"Empty", "0 0"}, {"bolt", "0 0"}, {"nut", "96 0"}, {"broken", "0 0"}};
  EXPECT_EQ(description.vecIndices, vecExpected);
}

// Takes its colour as R, G, B, A, unlike solid(). The folder must exist already. FreeImage stores
// the bottom row first, which makes no difference to a picture of one colour.
void writePng(const std::filesystem::path& path, uint32_t uSize, uint8_t uR, uint8_t uG, uint8_t uB,
              uint8_t uA) {
  FIBITMAP* pBitmap = FreeImage_Allocate(int(uSize), int(uSize), 32);
  for (uint32_t y = 0; y < uSize; ++y) {
    uint8_t* pLine = FreeImage_GetScanLine(pBitmap, int(y));
    for (uint32_t x = 0; x < uSize; ++x) {
      // The FI_RGBA constants give each channel's byte offset within a pixel, which depends on the
      // platform's byte order.
      pLine[x * 4 + FI_RGBA_RED] = uR;
      pLine[x * 4 + FI_RGBA_GREEN] = uG;
      pLine[x * 4 + FI_RGBA_BLUE] = uB;
      pLine[x * 4 + FI_RGBA_ALPHA] = uA;
    }
  }
  FreeImage_Save(FIF_PNG, pBitmap, path.string().c_str(), 0);
  FreeImage_Unload(pBitmap);
}

TEST(AtlasBuild, AFolderBecomesAPictureAndADescriptionWithEveryIconAtItsIndex) {
  TempDir dir;
  std::filesystem::create_directories(dir / "icons" / "sub");
  // "b" is written before "a" so that the expected order has to come from sorting by name, not
  // from the order of creation.
  writePng(dir / "icons" / "b.png", 96, 0, 0, 255, 255);
  writePng(dir / "icons" / "a.png", 96, 255, 0, 0, 128);
  writePng(dir / "icons" / "c.PNG", 96, 0, 255, 0, 255); // not ".png": left out
  std::ofstream(dir / "icons" / "d.png") << "not a picture";
  writePng(dir / "icons" / "e.png", 64, 0, 255, 255, 255); // not 96 x 96: refused
  LogCapture log;
  size_t uFailures = 0;
  // The output is a path without extension: its last part names the resource and both files. The
  // folder "out" does not exist yet, so the build has to make it. Pictures that fail are counted
  // in uFailures and do not turn the result false.
  ASSERT_TRUE(ItemIconUtil::createAtlasFromFolder((dir / "icons").string(), (dir / "out" / "Set").string(),
                                                  uFailures));
  EXPECT_EQ(uFailures, 2u);
  EXPECT_TRUE(log.contains("d.png")) << "the picture that failed is named";
  EXPECT_TRUE(log.contains("e.png (64 x 64) is not 96 x 96; it is left out of the atlas")) << log.all();
  std::ifstream file(dir / "out" / "Set.xml");
  // The extra parentheses around the first iterator keep this from being parsed as a function
  // declaration.
  const std::string sText((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  const Description description = readDescription(sText);
  EXPECT_EQ(description.sResource, "Set");
  EXPECT_EQ(description.sTexture, "Set.png");
  // The failed "d" and "e" keep their entries but point at the cell of "Empty", while "c.PNG" has
  // no entry at all.
  const std::vector<std::pair<std::string, std::string>> vecExpected = {
      {"Empty", "0 0"}, {"a", "96 0"}, {"b", "192 0"}, {"d", "0 0"}, {"e", "0 0"}};
  EXPECT_EQ(description.vecIndices, vecExpected);

  FIBITMAP* pAtlas = FreeImage_Load(FIF_PNG, (dir / "out" / "Set.png").string().c_str(), 0);
  ASSERT_NE(pAtlas, nullptr);
  EXPECT_EQ(FreeImage_GetWidth(pAtlas), 512u);
  // The failed pictures still count towards the size: five cells of 96 take 480 of the 512 pixels.
  // A sixth would no longer fit 512 x 128.
  EXPECT_EQ(FreeImage_GetHeight(pAtlas), 128u); // "Empty" and four icons: five a row
  const auto pixel = [pAtlas](uint32_t uX, uint32_t uYFromTop) {
    RGBQUAD colour{};
    // FreeImage counts rows from the bottom, so row 0 from the top is row 127 of this atlas. Alpha
    // is in rgbReserved.
    FreeImage_GetPixelColor(pAtlas, uX, FreeImage_GetHeight(pAtlas) - 1 - uYFromTop, &colour);
    return std::vector<int>{colour.rgbRed, colour.rgbGreen, colour.rgbBlue, colour.rgbReserved};
  };
  // "Empty" (where the pictures that failed point too) shows nothing, not the first icon.
  for (const auto& [uX, uY] : {std::pair{0u, 0u}, std::pair{48u, 48u}, std::pair{95u, 95u}})
    EXPECT_EQ(pixel(uX, uY), (std::vector<int>{0, 0, 0, 0})) << uX << " " << uY;
  // Each probe is a cell's corner plus an offset: 106 is 96 + 10 in "a", 202 is 192 + 10 in "b".
  // 400 lies in the fifth cell, which starts at 384 and stays empty because "d" and "e" took none.
  EXPECT_EQ(pixel(106, 10), (std::vector<int>{255, 0, 0, 128})); // a, its alpha kept
  EXPECT_EQ(pixel(202, 95), (std::vector<int>{0, 0, 255, 255})); // b
  EXPECT_EQ(pixel(400, 10), (std::vector<int>{0, 0, 0, 0}));     // no icon: transparent black
  FreeImage_Unload(pAtlas);
}

TEST(AtlasBuild, AMissingOrEmptyFolderWritesNothing) {
  TempDir dir;
  // The subfolder makes "empty" a folder with an entry but no picture, so the refusal must come
  // from counting pictures, not entries.
  std::filesystem::create_directories(dir / "empty" / "only-a-folder");
  LogCapture log;
  size_t uFailures = 0;
  EXPECT_FALSE(ItemIconUtil::createAtlasFromFolder((dir / "none").string(), (dir / "a").string(), uFailures));
  EXPECT_TRUE(log.contains("Path doesn't exist '" + (dir / "none").string() + "'"));
  EXPECT_FALSE(
      ItemIconUtil::createAtlasFromFolder((dir / "empty").string(), (dir / "b").string(), uFailures));
  EXPECT_TRUE(log.contains("The folder '" + (dir / "empty").string() + "' holds no \".png\" picture"));
  // The two checks cover one kind of output each: no picture for the missing folder, no
  // description for the one without pictures.
  EXPECT_FALSE(std::filesystem::exists(dir / "a.png"));
  EXPECT_FALSE(std::filesystem::exists(dir / "b.xml"));
}

} // namespace

} // namespace icon_atlas_test

/*
 * Runs textures from a written TGA file through conversion, block compression and the cache file,
 * and checks the names, keys, size rules and memory budgets around them. The fixture maps
 * $GAME_DATA and $CACHE_DATA to a temporary folder, load() sends one request through
 * TextureUtil::loadTexture, and cacheFile() tells where that request's cache entry lies. Hits and
 * misses are told apart by the log text, so a test clears the log before the load it wants to
 * judge. Compressed output is unpacked by the decoder functions here, which share no code with the
 * compressor.
 */
#include "Resources/ResourceManager.h"
#include "Resources/TextureResource.h"
#include "Resources/TextureUtil.h"

#include "core/io/DirectoryManager.h"
#include "core/io/GenericCache.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"
#include "support/TestFiles.h"
#include "support/TestImages.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace texture_cache_test {

namespace {

namespace fs = std::filesystem;
using resource::TextureResourceLayout_BC1;
using resource::TextureResourceLayout_BC2;
using resource::TextureResourceLayout_BC3;
using resource::TextureResourceLayout_BC4;
using resource::TextureResourceLayout_BC5;
using resource::TextureResourceLayout_R8;
using resource::TextureResourceLayout_RGBA8;
// Stands for a size that the request leaves open. Cast to int32_t it is -1, the form the texture
// keys take and the log prints.
constexpr uint32_t kAuto = 0xFFFFFFFFu;

// A reference BCn decoder, written from the published block formats, to check what the
// compressor wrote. Pixels come out R, G, B, A.
using Block = std::array<std::array<uint8_t, 4>, 16>;

// Unpacks 8 bytes: two 16-bit end colours, low byte first, then a 2-bit palette index for each of
// 16 pixels. In BC1 the order of the end colours picks the palette: four colours if the first is
// larger, otherwise three and transparent black. The colour half of BC2 and BC3 has four in either
// order, which bAlwaysFour asks for.
void decodeColour(const uint8_t* p, Block& out, bool bAlwaysFour) {
  const uint16_t c0 = uint16_t(p[0] | p[1] << 8), c1 = uint16_t(p[2] | p[3] << 8);
  auto expand = [](uint16_t c) {
    const int r = (c >> 11) & 31, g = (c >> 5) & 63, b = c & 31;
    // The top bits are repeated in the low ones so that the full range is reached: red 31 becomes
    // 248 | 7 = 255, and green 63 becomes 252 | 3 = 255. A plain shift would stop at 248 and 252.
    return std::array<int, 3>{(r << 3) | (r >> 2), (g << 2) | (g >> 4), (b << 3) | (b >> 2)};
  };
  const auto e0 = expand(c0), e1 = expand(c1);
  std::array<std::array<int, 4>, 4> palette{};
  for (int c = 0; c < 3; ++c) {
    palette[0][c] = e0[c];
    palette[1][c] = e1[c];
    if (c0 > c1 || bAlwaysFour) {
      palette[2][c] = (2 * e0[c] + e1[c]) / 3;
      palette[3][c] = (e0[c] + 2 * e1[c]) / 3;
    } else {
      palette[2][c] = (e0[c] + e1[c]) / 2;
      palette[3][c] = 0;
    }
  }
  for (int i = 0; i < 4; ++i)
    palette[i][3] = 255;
  // In the three-colour palette the last entry is transparent as well as black.
  if (!(c0 > c1 || bAlwaysFour)) palette[3][3] = 0;
  // Pixel 0 sits in the lowest two bits and pixels go row by row, so pixel 5, the second of the
  // second row, uses bits 10 and 11.
  const uint32_t uBits = uint32_t(p[4]) | uint32_t(p[5]) << 8 | uint32_t(p[6]) << 16 | uint32_t(p[7]) << 24;
  for (int i = 0; i < 16; ++i)
    for (int c = 0; c < 4; ++c)
      out[i][c] = uint8_t(palette[(uBits >> (2 * i)) & 3][c]);
}

// Unpacks one 8-byte channel block: two end values and a 3-bit index for each pixel. It serves the
// alpha of BC3, the one channel of BC4 and both channels of BC5.
std::array<uint8_t, 16> decodeAlpha(const uint8_t* p) {
  std::array<int, 8> a{p[0], p[1]};
  // With the first end larger, six values lie between the ends: for 255 and 0, entry 2 is 6 * 255
  // / 7 = 218. Otherwise four lie between them, and the last two entries are exactly 0 and 255:
  // for 0 and 255, entry 2 is 255 / 5 = 51.
  if (a[0] > a[1]) {
    for (int i = 1; i < 7; ++i)
      a[size_t(i + 1)] = ((7 - i) * a[0] + i * a[1]) / 7;
  } else {
    for (int i = 1; i < 5; ++i)
      a[size_t(i + 1)] = ((5 - i) * a[0] + i * a[1]) / 5;
    a[6] = 0, a[7] = 255;
  }
  // The six index bytes are joined into one number first, because an index can straddle two bytes:
  // pixel 2 takes bits 6 to 8.
  uint64_t uBits = 0;
  for (int i = 0; i < 6; ++i)
    uBits |= uint64_t(p[2 + i]) << (8 * i);
  std::array<uint8_t, 16> out{};
  for (int i = 0; i < 16; ++i)
    out[size_t(i)] = uint8_t(a[(uBits >> (3 * i)) & 7]);
  return out;
}

// The whole level, rows back to back.
std::vector<std::array<uint8_t, 4>> decodeLevel(const uint8_t* pData, uint32_t uW, uint32_t uH,
                                                int32_t eLayout) {
  std::vector<std::array<uint8_t, 4>> vec(size_t(uW) * uH);
  // BC1 and BC4 hold a single 8-byte part in each block, the other layouts two such parts.
  const uint32_t uBlockBytes =
      (eLayout == TextureResourceLayout_BC1 || eLayout == TextureResourceLayout_BC4) ? 8 : 16;
  const uint8_t* p = pData;
  // Steps by whole blocks, so sizes round up: a 6x6 level is read as 2x2 blocks.
  for (uint32_t by = 0; by < uH; by += 4)
    for (uint32_t bx = 0; bx < uW; bx += 4, p += uBlockBytes) {
      Block block{};
      if (eLayout == TextureResourceLayout_BC1) {
        decodeColour(p, block, false);
      } else if (eLayout == TextureResourceLayout_BC2) {
        // BC2 and BC3 store alpha in the first 8 bytes and colour in the second 8.
        decodeColour(p + 8, block, true);
        for (int i = 0; i < 16; ++i) {
          // BC2 alpha is 4 bits a pixel, the even pixel in the low half of the byte. Times 17
          // spreads 0 to 15 over 0 to 255 exactly.
          const uint8_t n = uint8_t((p[i / 2] >> ((i & 1) * 4)) & 15);
          block[size_t(i)][3] = uint8_t(n * 17);
        }
      } else if (eLayout == TextureResourceLayout_BC3) {
        decodeColour(p + 8, block, true);
        const auto a = decodeAlpha(p);
        for (int i = 0; i < 16; ++i)
          block[size_t(i)][3] = a[size_t(i)];
      } else if (eLayout == TextureResourceLayout_BC4) {
        const auto r = decodeAlpha(p);
        // Channels that the layout does not store are filled with 0, and alpha with 255.
        for (int i = 0; i < 16; ++i)
          block[size_t(i)] = {r[size_t(i)], 0, 0, 255};
      } else {
        const auto r = decodeAlpha(p), g = decodeAlpha(p + 8);
        for (int i = 0; i < 16; ++i)
          block[size_t(i)] = {r[size_t(i)], g[size_t(i)], 0, 255};
      }
      // Pixels of an edge block that fall outside the given size are dropped. A caller who wants
      // to see the padding passes the size rounded up to whole blocks.
      for (uint32_t y = 0; y < 4; ++y)
        for (uint32_t x = 0; x < 4; ++x)
          if (bx + x < uW && by + y < uH) vec[size_t(by + y) * uW + bx + x] = block[y * 4 + x];
    }
  return vec;
}

// Each channel follows its own formula, so swapped channels, rows or columns show up. Up to 32x32
// the values fit a byte (31 * 8 = 248); on larger images they wrap, so red repeats after 32
// pixels.
TestPixel gradient(uint32_t x, uint32_t y) {
  return {uint8_t(x * 8), uint8_t(y * 8), uint8_t(128 + x * 2), uint8_t(255 - y * 4)};
}

class TextureCacheTest : public ::testing::Test {
protected:
  void SetUp() override {
    fs::create_directories(m_dir / "Data/Textures");
    // The Textures folder under Cache is not made here. It has to come into being when a cache
    // entry is first written.
    fs::create_directories(m_dir / "Cache");
    m_pDirectories = std::make_unique<DirectoryManager>();
    m_pDirectories->addKey("$GAME_DATA", (m_dir / "Data").string());
    m_pDirectories->addKey("$CACHE_DATA", (m_dir / "Cache").string());
    writeTga(m_dir / "Data/Textures/grad_dif.tga", 32, 32, gradient);
  }
  void TearDown() override {
    // This flag is global. It is put back here and not at the end of the test that sets it, so
    // that a failed ASSERT there cannot leave it on for later tests.
    g_rigworkValidateCaches = false;
    m_pDirectories.reset();
  }

  // The result of one load. Read pixels from vecBytes: the buffer that data.pData points to has
  // already been freed, and the other fields of data stay usable.
  struct Loaded {
    bool bOk = false;
    TextureLoadData data;
    std::vector<uint8_t> vecBytes;
  };
  // Sends one request to the loader, copies the bytes out and frees the loader's buffer. A load
  // that leaves no buffer gives empty bytes, and std::free accepts the null pointer.
  Loaded load(const std::string& sPath, int32_t eLayout, uint32_t uMips, uint32_t uW = kAuto,
              uint32_t uH = kAuto) {
    TextureLoadSettings settings;
    settings.eLayout = eLayout;
    settings.uNumMips = uMips;
    settings.uWidth = uW;
    settings.uHeight = uH;
    Loaded result;
    result.bOk = TextureUtil::loadTexture(sPath, settings, "$CACHE_DATA/Textures/", result.data);
    if (result.data.pData)
      result.vecBytes.assign(result.data.pData, result.data.pData + result.data.uDataSize);
    std::free(result.data.pData);
    return result;
  }
  // Gives the entry of a request with open width and height. A load with an explicit size has
  // another name and is not found by this.
  fs::path cacheFile(const std::string& sPath, int32_t eLayout, uint32_t uMips) {
    return DirectoryManager::resolvePath(
        TextureUtil::getCacheFileName(sPath, kAuto, kAuto, uMips, eLayout, false, "$CACHE_DATA/Textures/"));
  }

  // Members are destroyed from the last to the first, so the log capture outlives both the
  // directory manager and the temporary folder.
  LogCapture m_log;
  TempDir m_dir;
  std::unique_ptr<DirectoryManager> m_pDirectories;
};

TEST(TextureStorage, LevelsChainsAndSkips) {
  // 6x6 rounds up to 2x2 blocks of 8 bytes, which is 32. Uncompressed layouts do not round: 3x5 is
  // 15 pixels, 60 bytes at four channels and 15 at one.
  EXPECT_EQ(CalculateTextureStorage(6, 6, TextureResourceLayout_BC1), 32u);
  EXPECT_EQ(CalculateTextureStorage(8, 8, TextureResourceLayout_BC3), 64u);
  EXPECT_EQ(CalculateTextureStorage(3, 5, TextureResourceLayout_RGBA8), 60u);
  EXPECT_EQ(CalculateTextureStorage(3, 5, TextureResourceLayout_R8), 15u);
  struct Row {
    uint32_t w, h, count, skip, bytes;
  };
  // The count includes the skipped levels. For 1024x1024 with 9 levels and 2 skipped, 256x256 down
  // to 4x4 remain: 4096 + 1024 + 256 + 64 + 16 + 4 + 1 = 5461 blocks of 8 bytes, or 43688. A level
  // smaller than a block still costs a whole one, and a count of 0 costs nothing.
  for (const Row& row : {Row{2, 2, 1, 0, 8}, Row{8, 8, 2, 0, 40}, Row{8, 8, 2, 1, 8}, Row{8, 8, 0, 0, 0},
                         Row{1024, 1024, 9, 2, 43688}, Row{2, 64, 0, 0, 0}})
    EXPECT_EQ(
        TextureHelper::calculateMipChainStorage(row.w, row.h, TextureResourceLayout_BC1, row.count, row.skip),
        row.bytes)
        << row.w << "x" << row.h << " count " << row.count << " skip " << row.skip;
  std::vector<uint8_t> vecData(40);
  // Level 0 of an 8x8 BC1 chain takes 32 bytes, so skipping it leaves the 8 bytes of the 4x4
  // level. The result points into the caller's buffer, which must outlive it.
  const TextureMipData mip =
      TextureHelper::skipMipLevels(vecData.data(), 40, 8, 8, TextureResourceLayout_BC1, 2, 1);
  EXPECT_EQ(mip.pData, vecData.data() + 32);
  EXPECT_EQ(mip.uSize, 8u);
  EXPECT_EQ(mip.uWidth, 4u);
  EXPECT_EQ(mip.uMipCount, 1u);
}

TEST_F(TextureCacheTest, SizeRulesAndTextureTypes) {
  struct Row {
    uint32_t w, h;
    int32_t eLayout;
    bool bOk;
  };
  // Being a multiple of 4 is needed for compressed layouts but is not enough: 260x256 and 12x12
  // are refused as well, while uncompressed 300x300 passes. Sides given as kAuto or 0 are
  // accepted. The limit of 8192 holds for each side, so 16384x4 fails despite its few pixels.
  // 0x80000000 turns into a negative int32_t and, unlike the -1 of kAuto, is refused.
  for (const Row& row :
       {Row{kAuto, kAuto, TextureResourceLayout_BC1, true}, Row{302, 256, TextureResourceLayout_BC1, false},
        Row{260, 256, TextureResourceLayout_BC1, false}, Row{12, 12, TextureResourceLayout_BC3, false},
        Row{300, 300, TextureResourceLayout_RGBA8, true}, Row{8193, 16, TextureResourceLayout_RGBA8, false},
        Row{16384, 4, TextureResourceLayout_RGBA8, false}, Row{0, 0, TextureResourceLayout_BC1, true},
        Row{256, kAuto, TextureResourceLayout_BC5, true},
        Row{0x80000000u, 16, TextureResourceLayout_RGBA8, false}})
    EXPECT_EQ(
        TextureResource::validateTextureSize("t", int32_t(row.w), int32_t(row.h), uint32_t(row.eLayout)),
        row.bOk)
        << row.w << "x" << row.h;
  EXPECT_TRUE(
      m_log.contains("t uses a compressed layout but its size is 302x256. compressed textures must be "
                     "multiples of 4."));
  EXPECT_TRUE(m_log.contains("t is to big at 8193x16. 8192x8192 is the maximum size possible."));

  struct TypeRow {
    const char* szPath;
    int32_t iType;
  };
  // The type comes from the ending of the name alone, and no file is opened. A name without a
  // known ending, such as foo.tga, has a type of its own, 9.
  for (const TypeRow& row : {TypeRow{"a/rock_norD.tga", 3}, TypeRow{"ui_lcap.png", 8},
                             TypeRow{"ui_mcap.png", 0}, TypeRow{"foo.tga", 9}, TypeRow{"x_dif.y_nor.tga", 0},
                             TypeRow{"m_asg.dds", 1}, TypeRow{"m_ao.tga", 4}, TypeRow{"m_lm.tga", 4}})
    EXPECT_EQ(getTextureTypeFromName(row.szPath), row.iType) << row.szPath;

  // The layout each kind of map loads in, as every renderable reader asks for it.
  struct LayoutRow {
    const char* szPath;
    uint32_t eLayout;
  };
  // Maps that need two channels get BC5 and single-channel ones BC4, while ui_lcap and names
  // without a known ending stay uncompressed.
  for (const LayoutRow& row :
       {LayoutRow{"a/rock_dif.tga", TextureResourceLayout_BC3},
        LayoutRow{"m_ags.tga", TextureResourceLayout_BC3},
        LayoutRow{"ui_mcap.png", TextureResourceLayout_BC3},
        LayoutRow{"a/rock_norD.tga", TextureResourceLayout_BC5},
        LayoutRow{"wind_dir.tga", TextureResourceLayout_BC5},
        LayoutRow{"m_ao.tga", TextureResourceLayout_BC4}, LayoutRow{"m_gra.tga", TextureResourceLayout_BC4},
        LayoutRow{"m_tkn.tga", TextureResourceLayout_BC4},
        LayoutRow{"ui_lcap.png", TextureResourceLayout_RGBA8},
        LayoutRow{"foo.tga", TextureResourceLayout_RGBA8}})
    EXPECT_EQ(getTextureLayoutFromName(row.szPath), row.eLayout) << row.szPath;
}

TEST_F(TextureCacheTest, CacheNameFollowsTheRequestNotTheResolvedSize) {
  const std::string sAuto =
      TextureUtil::getCacheFileName("$GAME_DATA/Textures/grad_dif.tga", kAuto, kAuto, 0,
                                    TextureResourceLayout_BC1, false, "$CACHE_DATA/Textures/");
  const std::string sExplicit =
      TextureUtil::getCacheFileName("$GAME_DATA/Textures/grad_dif.tga", 32, 32, 0, TextureResourceLayout_BC1,
                                    false, "$CACHE_DATA/Textures/");
  const std::string sUpper =
      TextureUtil::getCacheFileName("$GAME_DATA/TEXTURES/GRAD_DIF.TGA", kAuto, kAuto, 0,
                                    TextureResourceLayout_BC1, false, "$CACHE_DATA/Textures/");
  // After the stem and an underscore come 16 hash digits and the 4 characters of the extension.
  ASSERT_EQ(sAuto.size(), std::string("$CACHE_DATA/Textures/grad_dif_").size() + 16 + 4);
  EXPECT_EQ(sAuto.rfind("$CACHE_DATA/Textures/grad_dif_", 0), 0u);
  EXPECT_EQ(sAuto.substr(sAuto.size() - 4), ".tco");
  // The file is 32x32, so both requests would give the same pixels, yet they have separate
  // entries. The name can thus be worked out without opening the source.
  EXPECT_NE(sAuto, sExplicit);
  // The hash is over the path as given (letter case counts), the stem as given.
  EXPECT_EQ(sUpper.rfind("$CACHE_DATA/Textures/GRAD_DIF_", 0), 0u);
  // The last 20 characters are the hash and the extension. Comparing just these shows that the
  // hashes differ, not merely the stems.
  EXPECT_NE(sAuto.substr(sAuto.size() - 20), sUpper.substr(sUpper.size() - 20));
  for (char c : sAuto.substr(sAuto.size() - 20, 16))
    EXPECT_TRUE((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F')) << sAuto;
}

TEST_F(TextureCacheTest, MipChainIsWrittenToTheCacheAndReadBackEqual) {
  writeTga(m_dir / "Data/Textures/wide_dif.tga", 256, 64, gradient);
  // A level count of 0 asks for the whole chain. It ends when the shorter side reaches 4, so
  // 256x64 gives 256x64, 128x32, 64x16, 32x8 and 16x4.
  const Loaded first = load("$GAME_DATA/Textures/wide_dif.tga", TextureResourceLayout_RGBA8, 0);
  ASSERT_TRUE(first.bOk) << m_log.all();
  EXPECT_EQ(first.data.uMipCount, 5u); // 256x64 ... 16x4
  EXPECT_EQ(first.data.uDataSize, 4u * (256 * 64 + 128 * 32 + 64 * 16 + 32 * 8 + 16 * 4));
  EXPECT_TRUE(
      m_log.contains("Texture cache miss! Path: '$GAME_DATA/Textures/wide_dif.tga' Width:256 Height:64"));
  ASSERT_TRUE(fs::exists(cacheFile("$GAME_DATA/Textures/wide_dif.tga", TextureResourceLayout_RGBA8, 0)));
  // Level 0 holds the file's pixels, bottom row first, R G B A.
  const TestPixel p = gradient(3, 1);
  // Row 1, column 3 of a 256-wide level at 4 bytes a pixel: (256 + 3) * 4 = 1036.
  const size_t uAt = (size_t(1) * 256 + 3) * 4;
  EXPECT_EQ(first.vecBytes[uAt], p.r);
  EXPECT_EQ(first.vecBytes[uAt + 1], p.g);
  EXPECT_EQ(first.vecBytes[uAt + 2], p.b);
  EXPECT_EQ(first.vecBytes[uAt + 3], p.a);

  // The source goes: the cache alone must give the same data.
  fs::remove(m_dir / "Data/Textures/wide_dif.tga");
  // A file with other pixels takes its place, so a load that went back to the source would show in
  // the bytes as well as in the log. Cache validation is off here, which is why the changed file
  // does not count as a miss.
  writeTga(m_dir / "Data/Textures/wide_dif.tga", 256, 64, [](uint32_t, uint32_t) {
    return TestPixel{1, 2, 3, 4};
  });
  m_log.clear();
  const Loaded second = load("$GAME_DATA/Textures/wide_dif.tga", TextureResourceLayout_RGBA8, 0);
  ASSERT_TRUE(second.bOk);
  EXPECT_FALSE(m_log.contains("Texture cache miss"));
  EXPECT_EQ(second.vecBytes, first.vecBytes);
  EXPECT_EQ(second.data.uSourceHash, first.data.uSourceHash);
}

// Texture keys tell these paths apart, and so does the file system: each keeps its own entry, and
// a read from the cache gives the pixels of its own file.
TEST_F(TextureCacheTest, PathsThatDifferOnlyInCaseKeepACacheEntryEach) {
  // Together with the Textures folder from SetUp these make three folders that differ in letter
  // case alone. The test needs a file system that tells them apart; on another, the three images
  // would overwrite each other.
  fs::create_directories(m_dir / "Data/textures");
  fs::create_directories(m_dir / "Data/TEXTURES");
  writeTga(m_dir / "Data/textures/grad_dif.tga", 32, 32, [](uint32_t, uint32_t) {
    return TestPixel{10, 20, 30, 255};
  });
  writeTga(m_dir / "Data/TEXTURES/grad_dif.tga", 32, 32, [](uint32_t x, uint32_t) {
    return TestPixel{uint8_t(x), 200, 0, 255};
  });
  const std::string paths[] = {"$GAME_DATA/Textures/grad_dif.tga", "$GAME_DATA/textures/grad_dif.tga",
                               "$GAME_DATA/TEXTURES/grad_dif.tga"};
  std::vector<Loaded> vecFirst;
  // All three are loaded before any is read back. If two paths shared an entry, the later load
  // would have replaced or reused the earlier one's pixels, and the second loop would see it.
  for (const std::string& sPath : paths) {
    vecFirst.push_back(load(sPath, TextureResourceLayout_RGBA8, 0));
    ASSERT_TRUE(vecFirst.back().bOk) << sPath << m_log.all();
  }
  EXPECT_NE(vecFirst[0].vecBytes, vecFirst[1].vecBytes);
  EXPECT_NE(vecFirst[1].vecBytes, vecFirst[2].vecBytes);
  const auto key = [](const std::string& sPath) {
    return ResourceManager::fileTextureKey(sPath, int32_t(kAuto), int32_t(kAuto), TextureResourceLayout_RGBA8,
                                           0, 0);
  };
  for (size_t i = 0; i < std::size(paths); ++i) {
    SCOPED_TRACE(paths[i]);
    // Checked in both directions: a path shares its texture key with the first one exactly when it
    // shares the cache file too. Were the keys apart but the file shared, one texture would be
    // given the other's pixels.
    EXPECT_EQ(key(paths[i]) == key(paths[0]), cacheFile(paths[i], TextureResourceLayout_RGBA8, 0) ==
                                                  cacheFile(paths[0], TextureResourceLayout_RGBA8, 0));
    m_log.clear();
    const Loaded again = load(paths[i], TextureResourceLayout_RGBA8, 0);
    ASSERT_TRUE(again.bOk);
    EXPECT_FALSE(m_log.contains("Texture cache miss")) << "read from its own entry";
    EXPECT_EQ(again.vecBytes, vecFirst[i].vecBytes);
  }
}

TEST_F(TextureCacheTest, ACacheFileThatCannotBeWrittenIsReportedAndTheTextureStillLoads) {
  // A folder where the cache file goes: no one, not even root, can put a file in its place.
  const fs::path blocked = cacheFile("$GAME_DATA/Textures/grad_dif.tga", TextureResourceLayout_RGBA8, 0);
  // This also makes the missing parent folder, so that the folder in the file's place is the sole
  // obstacle to the write.
  fs::create_directories(blocked);
  const Loaded loaded = load("$GAME_DATA/Textures/grad_dif.tga", TextureResourceLayout_RGBA8, 0);
  // The pixels come from the source, so a failed cache write costs a warning and not the texture.
  EXPECT_TRUE(loaded.bOk);
  EXPECT_FALSE(loaded.vecBytes.empty());
  EXPECT_TRUE(m_log.warned("Failed to write texture cache for '$GAME_DATA/Textures/grad_dif.tga': "
                           "Failed to replace cache file: "))
      << m_log.all();
}

TEST_F(TextureCacheTest, DamagedForeignAndStaleCacheFilesAreRebuiltFromTheSource) {
  const std::string sPath = "$GAME_DATA/Textures/grad_dif.tga";
  const Loaded fresh = load(sPath, TextureResourceLayout_BC3, 0);
  ASSERT_TRUE(fresh.bOk);
  const fs::path file = cacheFile(sPath, TextureResourceLayout_BC3, 0);
  const std::string sGood = readAll(file);
  // The byte-flipping case starts at offset 48, so a shorter file would pass through it unchanged
  // and the case would prove nothing.
  ASSERT_GT(sGood.size(), 48u);

  // A container whose header and key are right but whose payload claims another size: the size
  // of a 32x32 chain is what the key promises, anything else is never handed on.
  std::vector<uint8_t> vecShort(fresh.vecBytes.begin(), fresh.vecBytes.end() - 16);
  uint8_t header[24];
  TextureUtil::makeCacheHeader(header, 32, 32, TextureResourceLayout_BC3, fresh.data.uMipCount, false);
  uint32_t uHash = 0;
  const std::string sCacheName = TextureUtil::getCacheFileName(
      sPath, kAuto, kAuto, 0, TextureResourceLayout_BC3, false, "$CACHE_DATA/Textures/");

  // The damage runs inside the loop, just before the load it is meant for, and not while the table
  // is built.
  struct Case {
    const char* szName;
    std::function<void()> damage;
  };
  const std::vector<Case> vecCases = {
      {"truncated", [&] { writeAll(file, sGood.substr(0, sGood.size() / 2)); }},
      {"header only", [&] { writeAll(file, sGood.substr(0, 20)); }},
      {"payload bytes flipped",
       [&] {
         std::string s = sGood;
         // The file keeps its length and its first 48 bytes, so the damage can be found by
         // checking the content but not by checking the size.
         for (size_t i = 48; i < s.size(); ++i)
           s[i] = char(s[i] ^ 0x5A);
         writeAll(file, s);
       }},
      {"short payload",
       [&] {
         // Written through GenericCache itself, so the container agrees with its own payload. What
         // is left to notice is that the payload is too short for the size, layout and level count
         // in the header.
         ASSERT_TRUE(GenericCache::write(sCacheName, sPath, header, 24, vecShort.data(),
                                         uint32_t(vecShort.size()), uHash));
       }},
      {"foreign settings",
       [&] {
         // A cache file of the same texture with other settings under this name.
         const Loaded other = load(sPath, TextureResourceLayout_BC1, 0);
         // This is an intact cache file of the same source, made by the load just before. Nothing
         // but the settings stored in it shows that it does not belong under the BC3 name.
         const std::string sOther = readAll(cacheFile(sPath, TextureResourceLayout_BC1, 0));
         writeAll(file, sOther);
       }},
  };
  for (const Case& c : vecCases) {
    c.damage();
    m_log.clear();
    const Loaded again = load(sPath, TextureResourceLayout_BC3, 0);
    ASSERT_TRUE(again.bOk) << c.szName;
    EXPECT_EQ(again.vecBytes, fresh.vecBytes) << c.szName;
    // Rebuilt: the file is the good one again and the next load is a clean hit.
    EXPECT_EQ(readAll(file), sGood) << c.szName;
    // Cleared again, so that the messages of the rebuild are not taken for messages of the second
    // load.
    m_log.clear();
    EXPECT_EQ(load(sPath, TextureResourceLayout_BC3, 0).vecBytes, fresh.vecBytes) << c.szName;
    EXPECT_FALSE(m_log.contains("Texture cache")) << c.szName;
  }

  // Stale: in developer mode a changed source is a miss and its new pixels are converted.
  g_rigworkValidateCaches = true;
  // The cache entry is intact and has the right name at this point. The source behind it is what
  // changed, and with validation on that is enough to drop the entry.
  writeTga(m_dir / "Data/Textures/grad_dif.tga", 32, 32, [](uint32_t, uint32_t) {
    return TestPixel{255, 0, 0, 255};
  });
  m_log.clear();
  const Loaded stale = load(sPath, TextureResourceLayout_BC3, 0);
  ASSERT_TRUE(stale.bOk);
  EXPECT_NE(stale.vecBytes, fresh.vecBytes);
  EXPECT_TRUE(m_log.contains("error code: 12")) << m_log.all();
}

TEST_F(TextureCacheTest, BlocksDecodeBackToTheSource) {
  struct Row {
    int32_t eLayout;
    int iTolerance;
  };
  std::vector<uint8_t> vecSource(32 * 32 * 4);
  for (uint32_t y = 0; y < 32; ++y)
    for (uint32_t x = 0; x < 32; ++x) {
      const TestPixel p = gradient(x, y);
      std::memcpy(&vecSource[(y * 32 + x) * 4], &p, 4);
    }
  // The colour layouts get more room because red runs along x and green along y: the colours of a
  // block spread over a plane, while its palette lies on one line between two ends. BC4 and BC5
  // give each channel its own ends and eight values, which fits a range of 24 in a block closely.
  for (const Row& row : {Row{TextureResourceLayout_BC1, 20}, Row{TextureResourceLayout_BC2, 20},
                         Row{TextureResourceLayout_BC3, 20}, Row{TextureResourceLayout_BC4, 6},
                         Row{TextureResourceLayout_BC5, 6}}) {
    std::vector<uint8_t> vecBlocks(CalculateTextureStorage(32, 32, row.eLayout));
    // The return value is the number of bytes written and must fill the computed storage exactly.
    ASSERT_EQ(TextureUtil::compressBlocks(32, 32, row.eLayout, 2, 0, vecSource.data(), vecBlocks.data()),
              vecBlocks.size());
    const auto vecDecoded = decodeLevel(vecBlocks.data(), 32, 32, row.eLayout);
    // Compares just the channels a layout stores: red for BC4, red and green for BC5. Alpha of BC2
    // and BC3 is handled separately below, and alpha of BC1 is not compared.
    const int iChannels = row.eLayout == TextureResourceLayout_BC4   ? 1
                          : row.eLayout == TextureResourceLayout_BC5 ? 2
                                                                     : 3;
    // The gradient moves 8 steps a pixel: 565 endpoints and 4 palette entries cost a few steps.
    int iWorst = 0;
    int64_t iSum = 0;
    for (size_t i = 0; i < vecDecoded.size(); ++i) {
      for (int c = 0; c < iChannels; ++c) {
        const int iError = std::abs(int(vecDecoded[i][size_t(c)]) - int(vecSource[i * 4 + size_t(c)]));
        iWorst = std::max(iWorst, iError);
        iSum += iError;
      }
      // The alpha error counts half, so a tolerance of 20 lets alpha be off by up to 41. It enters
      // the worst case but not the average.
      if (row.eLayout == TextureResourceLayout_BC2 || row.eLayout == TextureResourceLayout_BC3)
        iWorst = std::max(iWorst, std::abs(int(vecDecoded[i][3]) - int(vecSource[i * 4 + 3])) / 2);
    }
    EXPECT_LE(iWorst, row.iTolerance) << "layout " << row.eLayout;
    // The average catches a compressor that is a little wrong everywhere, which the limit on the
    // worst pixel would let pass.
    EXPECT_LE(double(iSum) / double(vecDecoded.size() * size_t(iChannels)), 6.0) << "layout " << row.eLayout;
  }
}

TEST_F(TextureCacheTest, EdgeBlocksArePaddedWithTransparentBlack) {
  // White with full alpha, so the padding differs from the image in all four channels.
  std::vector<uint8_t> vecWhite(6 * 6 * 4, 255);
  EXPECT_EQ(CalculateTextureStorage(6, 6, TextureResourceLayout_BC1), 32u);
  // Decode the 8x8 block grid and look past the image: alpha 0 there, 255 inside.
  std::vector<uint8_t> vecBc3(CalculateTextureStorage(6, 6, TextureResourceLayout_BC3));
  ASSERT_EQ(
      TextureUtil::compressBlocks(6, 6, TextureResourceLayout_BC3, 2, 0, vecWhite.data(), vecBc3.data()),
      64u);
  // The same four blocks are decoded as 8x8 instead of 6x6, which keeps the pixels past the edge.
  // Pixel (5, 5) is the last one inside, (6, 5) lies just right of the image and (2, 7) below it.
  const auto vecDecoded = decodeLevel(vecBc3.data(), 8, 8, TextureResourceLayout_BC3);
  EXPECT_EQ(vecDecoded[5 * 8 + 5][3], 255);
  EXPECT_EQ(vecDecoded[5 * 8 + 6][3], 0);
  EXPECT_EQ(vecDecoded[7 * 8 + 2][0], 0);
  EXPECT_EQ(vecDecoded[2 * 8 + 2][0], 255);
}

TEST_F(TextureCacheTest, NormalMapsSwizzleForBc3Only) {
  // X and Y get clearly different values, so it shows which channel each one ends up in. The _nor
  // ending marks the file as a normal map.
  writeTga(m_dir / "Data/Textures/flat_nor.tga", 8, 8, [](uint32_t, uint32_t) {
    return TestPixel{200, 60, 255, 255};
  });
  const Loaded bc3 = load("$GAME_DATA/Textures/flat_nor.tga", TextureResourceLayout_BC3, 1);
  ASSERT_TRUE(bc3.bOk);
  const auto vec3 = decodeLevel(bc3.vecBytes.data(), 8, 8, TextureResourceLayout_BC3);
  // In BC3 the alpha block stores 8-bit ends, finer than the 5 bits of red, so X moves there.
  // Green keeps 6 bits, hence its wider tolerance, and red and blue are left near zero.
  EXPECT_NEAR(vec3[0][3], 200, 2); // X in alpha
  EXPECT_NEAR(vec3[0][1], 60, 4);  // Y stays in green
  EXPECT_LE(vec3[0][0], 8);
  EXPECT_LE(vec3[0][2], 8);
  const Loaded bc5 = load("$GAME_DATA/Textures/flat_nor.tga", TextureResourceLayout_BC5, 1);
  ASSERT_TRUE(bc5.bOk);
  const auto vec5 = decodeLevel(bc5.vecBytes.data(), 8, 8, TextureResourceLayout_BC5);
  // BC5 has a full channel block each for red and green, so X and Y stay where they were.
  EXPECT_NEAR(vec5[0][0], 200, 2);
  EXPECT_NEAR(vec5[0][1], 60, 2);
}

TEST_F(TextureCacheTest, BadSourcesAndPathsAreRefused) {
  writeAll(m_dir / "Data/Textures/junk_dif.tga", "not an image at all");
  struct Row {
    const char* szPath;
    const char* szMessage;
  };
  // The first path has no folder key. The second has a valid one but climbs out with "..", and is
  // refused with the same message. The last file exists and has a texture's name, but its content
  // is no image.
  for (const Row& row : {Row{"Textures/grad_dif.tga", "File path is not valid! 'Textures/grad_dif.tga'"},
                         Row{"$GAME_DATA/../../etc/passwd_dif.tga", "File path is not valid!"},
                         Row{"$GAME_DATA/Textures/missing_dif.tga",
                             "File does not exist! '$GAME_DATA/Textures/missing_dif.tga'"},
                         Row{"$GAME_DATA/Textures/junk_dif.tga", "Textures/junk_dif.tga'"}}) {
    // Without this, a message from an earlier row could satisfy the check of a later one.
    m_log.clear();
    EXPECT_FALSE(load(row.szPath, TextureResourceLayout_BC1, 1).bOk) << row.szPath;
    EXPECT_TRUE(m_log.contains(row.szMessage)) << row.szPath << "\n" << m_log.all();
  }
  // The requested size wins over the file's, with a warning.
  const Loaded resized = load("$GAME_DATA/Textures/grad_dif.tga", TextureResourceLayout_RGBA8, 1, 16, kAuto);
  ASSERT_TRUE(resized.bOk);
  EXPECT_EQ(resized.data.uWidth, 16u);
  EXPECT_EQ(resized.data.uHeight, 32u);
  // The open height is printed as -1 and is then taken from the file, which gives 16x32.
  EXPECT_TRUE(m_log.contains("original size is: '32x32' but was loaded as: '16x-1'"));
}

// Texture loads run on several pool threads at once. C's strtok keeps one saved position for the
// whole process, so a load that tokenises anything with it cuts into whatever another thread is
// tokenising, and reads its freed buffers: a thread tokenising beside the loads must see its own
// tokens every time, and every load must read the file's size.
TEST_F(TextureCacheTest, LoadsLeaveTheSharedTokeniserAlone) {
  std::atomic<bool> bStop{false};
  // Both counters are written by the tokeniser thread and read by this one, so they are atomic.
  std::atomic<uint32_t> uRounds{0}, uWrong{0};
  std::thread tokeniser([&] {
    while (!bStop.load()) {
      // The text is made anew each round because strtok writes zeros into it.
      char arrText[] = "one,two,three";
      const char* arrExpected[] = {"one", "two", "three"};
      char* pToken = std::strtok(arrText, ",");
      for (const char* szExpected : arrExpected) {
        if (pToken == nullptr || std::strcmp(pToken, szExpected) != 0) ++uWrong;
        // After a missing token strtok is not called again, so one disturbance is counted for the
        // rest of the round without reading further.
        pToken = pToken != nullptr ? std::strtok(nullptr, ",") : nullptr;
      }
      // Three tokens must be all there are; a fourth would have come from someone else's text.
      if (pToken != nullptr) ++uWrong;
      ++uRounds;
    }
  });
  // At least 50 loads run. After that the loop goes on until the tokeniser has done 1000 rounds,
  // or stops at 400 loads.
  uint32_t uLoads = 0, uBadLoads = 0;
  // Bounded by loads, and long enough that the tokeniser runs beside them on a loaded machine.
  for (int i = 0; i < 400 && (i < 50 || uRounds.load() < 1000); ++i) {
    uint32_t uWidth = 0, uHeight = 0;
    const bool bRead = TextureUtil::readTextureSize("$GAME_DATA/Textures/grad_dif.tga", kAuto, kAuto, 1,
                                                    TextureResourceLayout_RGBA8, false,
                                                    "$CACHE_DATA/Textures/", uWidth, uHeight);
    TextureLoadSettings settings;
    settings.eLayout = TextureResourceLayout_RGBA8;
    settings.uNumMips = 1;
    // The known size is given outright, so a wrong result from readTextureSize above cannot also
    // spoil the load.
    settings.uPreloadedWidth = 32;
    settings.uPreloadedHeight = 32;
    TextureLoadData data;
    const bool bLoaded =
        TextureUtil::loadTexture("$GAME_DATA/Textures/grad_dif.tga", settings, "$CACHE_DATA/Textures/", data);
    std::free(data.pData);
    ++uLoads;
    // Failures are counted here and checked after the join. An ASSERT in this loop would leave the
    // test with the thread still joinable, and destroying such a std::thread ends the process.
    if (!bRead || uWidth != 32 || uHeight != 32 || !bLoaded || data.uWidth != 32) ++uBadLoads;
  }
  // The flag must be set before the join, or the tokeniser would never leave its loop.
  bStop = true;
  tokeniser.join();
  // If the tokeniser had not run at all, zero wrong tokens would mean nothing.
  EXPECT_GT(uRounds.load(), 0u);
  EXPECT_EQ(uWrong.load(), 0u) << "of " << uRounds.load() << " tokenised texts beside " << uLoads << " loads";
  EXPECT_EQ(uBadLoads, 0u);
}

TEST(VideoMemoryBudget, PlansFromDedicatedAndSharedMemory) {
  LogCapture log;
  // Both units are 64-bit, since a product such as 8 * GiB does not fit in 32 bits.
  constexpr uint64_t MiB = 1024ull * 1024ull, GiB = 1024 * MiB;
  struct Row {
    uint64_t uDedicated, uShared, uTotal, uLoad, uStreaming, uReduced;
    const char* szWarning;
  };
  // In each row the load budget is the total less 128 MiB, the streaming limit is 1280 MiB below
  // that, and the reduced limit another 64 MiB lower: 2048, 1920, 640 and 576 MiB. The total is 2
  // GiB with 512 MiB of dedicated memory and also with none, and both of those rows warn.
  for (const Row& row : {Row{512 * MiB, 8 * GiB, 2 * GiB, 1920 * MiB, 640 * MiB, 576 * MiB, "in total"},
                         Row{4 * GiB, 16 * GiB, 5 * GiB, 4992 * MiB, 3712 * MiB, 3648 * MiB, nullptr},
                         Row{0, 1 * GiB, 2 * GiB, 1920 * MiB, 640 * MiB, 576 * MiB,
                             "Device dos not have sufficient video memory."}}) {
    log.clear();
    const auto budget = ResourceManager::computeVideoMemoryBudget(row.uDedicated, row.uShared);
    EXPECT_EQ(budget.uTotal, row.uTotal);
    EXPECT_EQ(budget.uLoadBudget, row.uLoad);
    EXPECT_EQ(budget.uStreamingLimit, row.uStreaming);
    EXPECT_EQ(budget.uReducedStreamingLimit, row.uReduced);
    // A row without a warning text also demands that no such warning was logged.
    EXPECT_EQ(log.contains("sufficient video memory"), row.szWarning != nullptr);
    if (row.szWarning) {
      EXPECT_TRUE(log.contains(row.szWarning));
    }
  }
  // With true the limit is 32. With false it is one less than the given count, 4 giving 3, but a
  // count of 1 still gives 1, so loading can go on.
  EXPECT_EQ(ResourceManager::streamingLoadLimit(true, 4), 32u);
  EXPECT_EQ(ResourceManager::streamingLoadLimit(false, 4), 3u);
  EXPECT_EQ(ResourceManager::streamingLoadLimit(false, 1), 1u);
}

TEST(TextureKeys, SettingsMakeDistinctKeys) {
  // Equal arguments must give an equal key, or a loaded texture would not be found again. Changing
  // just one of the last two arguments must change it, or two different requests would share one
  // texture.
  const uint64_t uA = ResourceManager::fileTextureKey("$GAME_DATA/a_dif.tga", -1, -1, 2, 0, 0);
  EXPECT_EQ(uA, ResourceManager::fileTextureKey("$GAME_DATA/a_dif.tga", -1, -1, 2, 0, 0));
  EXPECT_NE(uA, ResourceManager::fileTextureKey("$GAME_DATA/a_dif.tga", -1, -1, 2, 1, 0));
  EXPECT_NE(uA, ResourceManager::fileTextureKey("$GAME_DATA/a_dif.tga", -1, -1, 2, 0, 4));
  // Empty paths of an array are skipped.
  EXPECT_EQ(ResourceManager::fileTextureArrayKey({"$GAME_DATA/a_dif.tga", "", "$GAME_DATA/b_dif.tga"}, -1, -1,
                                                 2, 0, 0),
            ResourceManager::fileTextureArrayKey({"$GAME_DATA/a_dif.tga", "$GAME_DATA/b_dif.tga"}, -1, -1, 2,
                                                 0, 0));
}

} // namespace

} // namespace texture_cache_test

/*
 * Lays out terrain as square rings of tile groups around the origin and blends colour, material
 * and clutter from the tiles into sand across the fade ring. init reads the patch list into groups
 * of tiles keyed by size, and create then seeds those groups, so it has to come second. For a
 * cell, findTileForCell gets the ring's group name and lets that group's randomizer pick a patch
 * size and then a tile. The choices are hashes of position and seed with nothing remembered
 * between calls, so cells can be asked for in any order and give the same answer.
 */
#include "terrain/AlphaTerrainGenerator.h"

#include <json/reader.h>
#include <json/value.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "core/Assert.h"
#include "core/Log.h"
#include "core/io/DirectoryManager.h"

namespace terrain {

namespace {

constexpr std::array<int32_t, 32> kGroupSeedOffsets = {
    5633,  76378, 4474,  62416, 84223, 51125, 51225, 56427, 45873, 37266, 8271,
    2010,  29360, 43034, 98977, 13828, 71555, 8608,  15500, 16693, 96110, 1773,
    83524, 64886, 31106, 8909,  3887,  61183, 42547, 41532, 4961,  86415};
constexpr std::array<int32_t, 8> kSizeSeedOffsets = {7104, 13139, 28101, 1874, 43910, 23147, 48276, 30044};
constexpr int32_t kTileChoiceSeedOffset = 2031;
constexpr const char* kTileNamespace = "ce359aa5-6ebf-41a7-ba79-c56fb04bb22d";

// Wrapping arithmetic on signed 32-bit values without undefined overflow.
constexpr int32_t wrap(uint32_t u) { return int32_t(u); }

// Rounds toward negative infinity, where plain division rounds toward zero: -1 / 64 is 0 but
// floorDiv(-1, 64) is -1. Without this the cells on both sides of an axis would share a block. iB
// must not be 0.
int32_t floorDiv(int32_t iA, int32_t iB) {
  const int32_t iQ = iA / iB;
  return (iA % iB != 0 && ((iA < 0) != (iB < 0))) ? iQ - 1 : iQ;
}
// For a positive iB the result lies in 0..iB - 1: floorMod(-3, 2) is -3 - (-2 * 2) = 1.
int32_t floorMod(int32_t iA, int32_t iB) { return iA - floorDiv(iA, iB) * iB; }

// The pattern: a few octaves of lattice noise over a 64-periodic grid, scaled into 36..199, with
// the opening of the first row fixed to the values our tiles were tuned against.
std::array<uint8_t, 64 * 64> makeDetailPattern() {
  std::array<uint8_t, 64 * 64> arrPattern{};
  auto periodic = [](int32_t iX, int32_t iY, int32_t iPeriod, int32_t iSeed) {
    // Wrapping the lattice coordinates makes the last column blend into the first, so the pattern
    // repeats without a seam.
    return latticeNoise(floorMod(iX, iPeriod) + 57 * floorMod(iY, iPeriod) + 58 * iSeed);
  };
  auto smooth = [&](float fX, float fY, int32_t iPeriod, int32_t iSeed) {
    const int32_t iX = int32_t(std::floor(fX)), iY = int32_t(std::floor(fY));
    const float fFx = fX - float(iX), fFy = fY - float(iY);
    const float fSx = fFx * fFx * (3.0f - 2.0f * fFx), fSy = fFy * fFy * (3.0f - 2.0f * fFy);
    const double d00 = periodic(iX, iY, iPeriod, iSeed), d10 = periodic(iX + 1, iY, iPeriod, iSeed);
    const double d01 = periodic(iX, iY + 1, iPeriod, iSeed), d11 = periodic(iX + 1, iY + 1, iPeriod, iSeed);
    return (d00 * (1.0 - fSx) + d10 * fSx) * (1.0 - fSy) + (d01 * (1.0 - fSx) + d11 * fSx) * fSy;
  };
  for (int32_t y = 0; y < 64; ++y) {
    for (int32_t x = 0; x < 64; ++x) {
      double dSum = 0.0;
      // Each step times its period is 64 (8 * 8, 4 * 16, 2 * 32), which every octave needs to
      // close at the edge. The weights add up to 1, so the sum stays within -1..1 and 117.5 + dSum
      // * 81.5 within 36..199.
      dSum += 0.55 * smooth(float(x) / 8.0f, float(y) / 8.0f, 8, 11);
      dSum += 0.30 * smooth(float(x) / 4.0f, float(y) / 4.0f, 16, 23);
      dSum += 0.15 * smooth(float(x) / 2.0f, float(y) / 2.0f, 32, 37);
      const double dValue = 117.5 + dSum * 81.5;
      arrPattern[size_t(y * 64 + x)] = uint8_t(std::clamp(int32_t(std::lround(dValue)), 36, 199));
    }
  }
  constexpr std::array<uint8_t, 10> kFirstRow = {126, 140, 153, 163, 169, 170, 167, 163, 159, 158};
  std::copy(kFirstRow.begin(), kFirstRow.end(), arrPattern.begin());
  return arrPattern;
}

// Scales the three low bytes, truncating each, and keeps the top byte. The mask would wrap a
// channel above 255, so dFactor must not push one past that; applyDetailPattern stays below 1.
uint32_t scaleRgb(uint32_t uColor, double dFactor) {
  uint32_t uOut = uColor & 0xFF000000u;
  for (int iShift = 0; iShift < 24; iShift += 8) {
    const double dChannel = double((uColor >> iShift) & 0xFFu) * dFactor;
    uOut |= (uint32_t(dChannel) & 0xFFu) << iShift;
  }
  return uOut;
}

// An empty file counts as a failure, just like one that cannot be opened.
bool readText(const std::string& sPath, std::string& sText) {
  std::ifstream file(DirectoryManager::resolvePath(sPath), std::ios::binary);
  if (!file) return false;
  std::stringstream buffer;
  buffer << file.rdbuf();
  sText = buffer.str();
  return !sText.empty();
}

} // namespace

// Hashes an integer to a repeatable value above -1 and at most 1. The arithmetic is unsigned
// because the products are meant to wrap. For 0 the products vanish and the masked value is
// 1376312589, giving 1 - 1376312589 / 1073741824, about -0.28.
double latticeNoise(int32_t iM) {
  const uint32_t uM = (uint32_t(iM) << 13) ^ uint32_t(iM);
  const uint32_t uInner = uM * uM * 15731u + 789221u;
  const uint32_t uValue = (uM * uInner - 771171059u) & 0x7FFFFFFFu;
  return 1.0 - double(uValue) / 1073741824.0;
}

// Mixes the bits of one integer so that neighbouring inputs give unrelated results. The right
// shifts act on the signed value and so copy the sign bit; using unsigned shifts would change the
// results and with them every tile choice.
int32_t wangHash(int32_t iK) {
  uint32_t u = uint32_t(iK);
  u = (u << 15) - u - 1u;
  u = uint32_t(wrap(u) ^ (wrap(u) >> 12));
  u = u * 5u;
  u = uint32_t(wrap(u) ^ (wrap(u) >> 4));
  u = u * 2057u;
  u = uint32_t(wrap(u) ^ (wrap(u) >> 16));
  return wrap(u);
}

uint8_t detailPatternByte(int32_t iX, int32_t iY) {
  // Built once, on the first call, and shared by all later ones.
  static const std::array<uint8_t, 64 * 64> s_arrPattern = makeDetailPattern();
  return s_arrPattern[size_t(floorMod(iY, 64) * 64 + floorMod(iX, 64))];
}

// Each pattern value covers 4 by 4 positions. The shift is a multiple of 256, the pattern's full
// span, so it does not move the pattern: -1 becomes 16777215, / 4 is 4194303, and % 64 is 63, the
// last column.
uint32_t applyDetailPattern(uint32_t uColor, int32_t iX, int32_t iY) {
  // Computed on a shifted position so that the division by 4 is exact for negative positions.
  const int32_t iTx = int32_t(((int64_t(iX) + 16777216) / 4) % 64);
  const int32_t iTy = int32_t(((int64_t(iY) + 16777216) / 4) % 64);
  const uint8_t uB = detailPatternByte(iTx, iTy);
  // With bytes in 36..199 the factor runs from about 0.57 to 0.89, so this step only darkens.
  return scaleRgb(uColor, 0.5 + double(uB) / 510.0);
}

// Blends the four surrounding lattice values with the ease curve 3t^2 - 2t^3, which is flat at
// both ends and hides the cell borders. In the index, +1 is the next x, +57 the next y and +58
// both.
float Noise2D::value(float fX, float fY) const {
  const int32_t iX = int32_t(std::floor(fX)), iY = int32_t(std::floor(fY));
  const double dFx = double(fX) - iX, dFy = double(fY) - iY;
  const double dSx = 3.0 * dFx * dFx - 2.0 * dFx * dFx * dFx;
  const double dSy = 3.0 * dFy * dFy - 2.0 * dFy * dFy * dFy;
  const int32_t iN = wrap(uint32_t(iX) + 57u * uint32_t(iY) + 58u * uint32_t(m_iSeed));
  auto n = [&](uint32_t uAdd) { return latticeNoise(wrap(uint32_t(iN) + uAdd)); };
  return float((n(1) * dSx + n(0) * (1.0 - dSx)) * (1.0 - dSy) + (n(58) * dSx + n(57) * (1.0 - dSx)) * dSy);
}

// The smallest size that has tiles gets 100 and larger ones 37. pickPatchSize tries the largest
// first, so the 100 is the stop at the end: a remainder of a division by 100 is always below it.
void AlphaTerrainPatchRandomizer::updateProbabilities() {
  m_mapProbabilities.clear();
  bool bFirst = true;
  for (const auto& [iSize, vecTiles] : m_mapTilesBySize) {
    if (vecTiles.empty()) {
      m_mapProbabilities[iSize] = 0;
      continue;
    }
    m_mapProbabilities[iSize] = bFirst ? 100 : 37;
    bFirst = false;
  }
}

// Hands out offsets by rank of size, so the tiles must be loaded first. With a world seed of 1 the
// first group gets 1 + 5633 = 5634, its smallest size 5634 + 7104 = 12738, and the tile choice
// 5634 + 2031 = 7665.
void AlphaTerrainPatchRandomizer::setSeed(int32_t iGroupSeed) {
  size_t i = 0;
  for (const auto& [iSize, vecTiles] : m_mapTilesBySize) {
    if (i >= kSizeSeedOffsets.size()) {
      // The seed table ends here: larger sizes keep no seed and are never picked.
      RW_ASSERT_TEXT("i < 8");
      break;
    }
    m_mapSizeSeeds[iSize].m_iSeed = wrap(uint32_t(iGroupSeed) + uint32_t(kSizeSeedOffsets[i]));
    ++i;
  }
  m_tileSeed.m_iSeed = wrap(uint32_t(iGroupSeed) + uint32_t(kTileChoiceSeedOffset));
}

// Hashes the block of each size that contains the cell, so all cells of a block get the same
// verdict for that size. For the cells of a patch to agree on its size, every larger size must be
// a multiple of the smaller ones, as in 1, 2, 4.
int32_t AlphaTerrainPatchRandomizer::pickPatchSize(int32_t iX, int32_t iY) const {
  for (auto it = m_mapProbabilities.rbegin(); it != m_mapProbabilities.rend(); ++it) {
    const int32_t iSize = it->first;
    auto itSeed = m_mapSizeSeeds.find(iSize);
    if (itSeed == m_mapSizeSeeds.end() || iSize <= 0) continue;
    const int32_t iBy = floorDiv(iY, iSize), iBx = floorDiv(iX, iSize);
    const int32_t iH = wangHash(wrap(uint32_t(wangHash(wrap(uint32_t(wangHash(iBy)) + uint32_t(iBx)))) +
                                     uint32_t(itSeed->second.m_iSeed)));
    if (iH % 100 < it->second) return iSize;
  }
  RW_ASSERT_TEXT("0 && \"This should be unreachable! No terrain patches defined?\"");
  return 1;
}

bool AlphaTerrainPatchRandomizer::pickTile(int32_t iX, int32_t iY, TileCellKey& key) const {
  const int32_t iSize = pickPatchSize(iX, iY);
  auto it = m_mapTilesBySize.find(iSize);
  if (it == m_mapTilesBySize.end() || it->second.empty()) {
    RW_ASSERT_TEXT("patchCount > 0");
    return false;
  }
  // Subtracting the offset gives the patch's origin, which is what gets hashed, so all its cells
  // choose the same tile. For size 2, cell (-3, 5) has offset (1, 1) and origin (-4, 4).
  const int32_t iLx = floorMod(iX, iSize), iLy = floorMod(iY, iSize);
  const int32_t iH =
      wangHash(wrap(uint32_t(wangHash(wrap(uint32_t(wangHash(iY - iLy)) + uint32_t(iX - iLx)))) +
                    uint32_t(m_tileSeed.m_iSeed)));
  // Taken as unsigned because a negative hash would give a negative remainder and no valid index.
  const uint32_t uIndex = uint32_t(iH) % uint32_t(it->second.size());
  key.uuid = it->second[uIndex];
  key.m_offset = {iLx, iLy};
  if (key.m_offset.x < 0 || key.m_offset.y < 0) RW_ASSERT_TEXT("k.m_offset.x >= 0 && k.m_offset.y >= 0");
  return true;
}

AlphaTerrainGenerator::AlphaTerrainGenerator() = default;
AlphaTerrainGenerator::~AlphaTerrainGenerator() = default;

// The number is written lowest byte first whatever the machine's byte order, so 258 becomes the
// bytes 2, 1, 0, 0 and a tile has the same uuid everywhere.
Uuid AlphaTerrainGenerator::tileUuid(uint32_t uNumber) {
  static const Uuid s_namespace = Uuid::fromString(kTileNamespace);
  char arrBytes[4];
  for (int i = 0; i < 4; ++i)
    arrBytes[i] = char((uNumber >> (8 * i)) & 0xFFu);
  return Uuid::generateNamed(s_namespace, std::string_view(arrBytes, 4));
}

void AlphaTerrainGenerator::init(uint16_t, uint8_t, int) { loadPatchList(); }

// Numbers the tiles in one run across all groups and derives each uuid from its number. Inserting
// or removing a tile therefore changes the uuids of all that follow it. If the file cannot be read
// or parsed, both maps stay empty and findTileForCell finds nothing.
void AlphaTerrainGenerator::loadPatchList() {
  m_mapTileNames.clear();
  m_mapGroups.clear();
  std::string sText;
  if (!readText(m_sPatchListPath, sText)) return;
  Json::CharReaderBuilder builder;
  std::unique_ptr<Json::CharReader> pReader(builder.newCharReader());
  Json::Value root;
  std::string sErrors;
  if (!pReader->parse(sText.data(), sText.data() + sText.size(), &root, &sErrors) || !root.isObject()) {
    RW_LOG_ERROR("Failed to parse terrain patches: ",
                 sErrors.empty() ? "the root is not an object" : sErrors);
    return;
  }
  uint32_t uNumber = 0;
  for (const std::string& sGroup : root.getMemberNames()) {
    auto pRandomizer = std::make_shared<AlphaTerrainPatchRandomizer>();
    m_mapGroups[sGroup] = pRandomizer;
    const Json::Value& tiles = root[sGroup];
    if (!tiles.isArray()) continue;
    for (const Json::Value& tile : tiles) {
      std::string sName = tile.isObject() && tile["name"].isString() ? tile["name"].asString() : "";
      // A tile is a file of the tile folder: a name that would leave it is refused (the tile
      // keeps its number, so the others keep their uuids, but has no file).
      if (sName.find_first_of("/\\:$") != std::string::npos || sName == "." || sName == "..") {
        RW_LOG_ERROR("Terrain patch tile name '", sName, "' is not a file of the tile folder");
        sName.clear();
      }
      double dSize = tile.isObject() && tile["size"].isNumeric() ? tile["size"].asDouble() : 0.0;
      // std::clamp cannot bring NaN into range, and converting NaN to an integer is undefined.
      if (!std::isfinite(dSize)) dSize = 0.0;
      const int32_t iSize = int32_t(std::clamp(dSize, double(INT_MIN), double(INT_MAX)));
      if (uNumber != m_mapTileNames.size()) RW_ASSERT_TEXT("id == m_mapTileNames.size()");
      const Uuid uuid = tileUuid(uNumber);
      m_mapTileNames.emplace(uuid, sName);
      // Sizes are kept in cells of 64 units: 128 goes under 2, and 100 is cut down to 1.
      pRandomizer->m_mapTilesBySize[iSize / 64].push_back(uuid);
      ++uNumber;
    }
  }
  for (auto& [sGroup, pRandomizer] : m_mapGroups)
    pRandomizer->updateProbabilities();
}

// Only seeds are set here, so calling it again with another iSeed changes the layout without
// reading the list again.
bool AlphaTerrainGenerator::create(int iSeed, int, int, int, int) {
  size_t i = 0;
  for (auto& [sGroup, pRandomizer] : m_mapGroups) {
    if (i >= kGroupSeedOffsets.size()) {
      // Past the seed table a group keeps no seeds, so its cells fall back to patches of one cell.
      RW_LOG_ERROR_ONCE("Terrain patch list has more than 32 groups; '", sGroup, "' and later stay unseeded");
      break;
    }
    pRandomizer->setSeed(wrap(uint32_t(iSeed) + uint32_t(kGroupSeedOffsets[i])));
    ++i;
  }
  return true;
}

// Tests the rings from the inside out, so each name means "inside this radius but not the smaller
// ones". A radius of 10 cells covers -10..9, which is why the north and east edges are at iR - 1.
// In the barrier ring the edge letters add up at corners: (-10, -10) would be "barrierSW".
std::string AlphaTerrainGenerator::ringGroupOf(int32_t iCellX, int32_t iCellY) {
  auto within = [&](int32_t iR) { return iCellX >= -iR && iCellX < iR && iCellY >= -iR && iCellY < iR; };
  if (within(kNormalRadius / 64)) return "normal";
  if (within(kFadeEndRadius / 64)) return "desertFade";
  if (within(kDesertRadius / 64)) return "desert";
  if (within(kBarrierRadius / 64)) {
    const int32_t iR = kBarrierRadius / 64;
    std::string sName = "barrier";
    if (iCellY == -iR) sName += "S";
    if (iCellY == iR - 1) sName += "N";
    if (iCellX == -iR) sName += "W";
    if (iCellX == iR - 1) sName += "E";
    return sName;
  }
  return "unreachable";
}

// False means that the list has no group of that name or that the group had no tile to offer.
bool AlphaTerrainGenerator::findTileForCell(int32_t iCellX, int32_t iCellY, TileCellKey& key) {
  auto it = m_mapGroups.find(ringGroupOf(iCellX, iCellY));
  if (it == m_mapGroups.end()) return false;
  return it->second->pickTile(iCellX, iCellY, key);
}

std::string AlphaTerrainGenerator::getTilePath(const Uuid& tileUuid) {
  auto it = m_mapTileNames.find(tileUuid);
  if (it == m_mapTileNames.end()) throw std::out_of_range("invalid unordered_map<K, T> key");
  // A refused name has no file: the reader reports the missing tile and the cell stays flat.
  return it->second.empty() ? std::string() : std::string(kTileFolder) + it->second;
}

uint32_t AlphaTerrainGenerator::getColorAt(int32_t iX, int32_t iY, uint32_t uLod) {
  // The larger of the two axis distances makes the rings square. Widening to 64 bits first keeps
  // the absolute value of the lowest int32_t representable.
  const int64_t lD = std::max(std::llabs(int64_t(iX)), std::llabs(int64_t(iY)));
  uint32_t uColor = kSandColor;
  if (lD < kFadeEndRadius) {
    uColor = TileTerrainGenerator::getColorAt(iX, iY, uLod);
    if (lD > kNormalRadius) {
      const double dF = double(lD - kNormalRadius) / double(kFadeWidth);
      uint32_t uMixed = uColor & 0xFF000000u;
      for (int iShift = 0; iShift < 24; iShift += 8) {
        const double dTile = double((uColor >> iShift) & 0xFFu),
                     dSand = double((kSandColor >> iShift) & 0xFFu);
        // Both shares are truncated before they are added: tile 101 and sand 200 at dF 0.5 give 50
        // + 100 = 150.
        const uint32_t uChannel = uint32_t(dTile * (1.0 - dF)) + uint32_t(dSand * dF);
        uMixed |= (uChannel & 0xFFu) << iShift;
      }
      uColor = uMixed;
    }
  }
  // Applied last, so plain sand and blended ground carry the same pattern as the tiles.
  return applyDetailPattern(uColor, iX, iY);
}

void AlphaTerrainGenerator::getMaterialAt(int32_t iX, int32_t iY, uint32_t uLod, uint32_t& uWord0,
                                          uint32_t& uWord1) {
  TileTerrainGenerator::getMaterialAt(iX, iY, uLod, uWord0, uWord1);
  const int64_t lD = std::max(std::llabs(int64_t(iX)), std::llabs(int64_t(iY)));
  if (lD <= kNormalRadius) return;
  uint32_t uLow = 255;
  if (lD < kFadeEndRadius)
    uLow = std::min<uint32_t>(255u,
                              uint32_t(double(lD - kNormalRadius) / kFadeWidth * 255.0) + (uWord0 & 0xFFu));
  // Only the low byte of uWord0 changes. Halfway through the fade 127 is added to what the tile
  // has, so 100 becomes 227 and 200 stops at 255; from the fade's end outward it is 255.
  uWord0 = (uWord0 & ~0xFFu) | uLow;
}

uint8_t AlphaTerrainGenerator::getClutterIdxAt(int32_t iX, int32_t iY) {
  // Halved because clutter positions are twice as fine as the units of the radii.
  const int64_t lD = std::max(std::llabs(int64_t(iX)), std::llabs(int64_t(iY))) / 2;
  if (lD > kNormalRadius && lD <= kFadeEndRadius) {
    const double dThreshold = double(lD - kNormalRadius) / kFadeWidth * 2.0 - 1.0;
    // The threshold climbs from -1 with distance while the noise keeps its spread, so clutter
    // thins out gradually. At a threshold of 0 the positions with negative noise are cleared. No
    // seed enters, so the same positions are cleared in every world.
    if (dThreshold > latticeNoise(wrap(uint32_t(iX) + 57u * uint32_t(iY)))) return kNoClutter;
  }
  return TileTerrainGenerator::getClutterIdxAt(iX, iY);
}

} // namespace terrain

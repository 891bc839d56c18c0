// Writes the default terrain content under data/: the classic creative tiles with their patch list
// (alphaterrain.json), the menu scene's tile and the tile editor's water plane prefab. Every tile is
// written by the tile model's writer, the prefab by the editor's; each asset goes into the size
// level the editor gives it (its scaled box, read from the shipped catalogue), so that a tile
// resaved in the editor keeps its lists.
// Grass grows clutter (tufts, a few flowers) and dirt and rock pebbles, after the ground material
// at each clutter sample; rocks, bushes and trees stand on the green tiles away from their middle,
// which stays free to build on. The asset and clutter uuids are those of make_asset_content.py.
// The ground of every tile meets its neighbours at height 0 along its outer edges, so that any
// tiles of the patch list may lie side by side.
//
//   make_terrain_content <data root>     (the data root is the repository's data/ folder)
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "PlotsmithCommon/AssetEntityType.h"
#include "PlotsmithCommon/EditorCamera.h"
#include "PlotsmithCommon/Entities.h"
#include "PlotsmithCommon/EntityCreateArgs.h"
#include "PlotsmithCommon/Plotsmith.h"
#include "PlotsmithCommon/TileWriter.h"
#include "core/io/DirectoryManager.h"
#include "editor/DataLibrary.h"
#include "terrain/AlphaTerrainGenerator.h"
#include "terrain/MenuTerrainGenerator.h"

namespace {

constexpr float kPi = 3.14159265358979f;

uint32_t rgba(uint32_t r, uint32_t g, uint32_t b) { return 0xFF000000u | (b << 16) | (g << 8) | r; }

// Ground materials: weight bytes 0-2 of word 0 are the standard ground material set's grass, dirt
// and sand, in its order, so that the ground draws with the texture each weight names; byte 3 is
// rock, which that set has no texture of (the clutter still tells it apart).
constexpr int kGrassByte = 0, kDirtByte = 1, kSandByte = 2, kRockByte = 3;
std::array<uint32_t, 2> materialWord(uint32_t uSand, uint32_t uGrass, uint32_t uDirt, uint32_t uRock) {
  return {(uGrass << (8 * kGrassByte)) | (uDirt << (8 * kDirtByte)) | (uSand << (8 * kSandByte)) |
              (uRock << (8 * kRockByte)),
          0u};
}
uint32_t materialWeight(const std::array<uint32_t, 2>& material, int iByte) {
  return (material[0] >> (8 * iByte)) & 0xFF;
}

// 0 at both ends of [0, 1], 1 in the middle, flat at the ends.
float bump(float fT) { return 0.5f - 0.5f * std::cos(2.0f * kPi * std::clamp(fT, 0.0f, 1.0f)); }
float smoothstep(float fT) {
  fT = std::clamp(fT, 0.0f, 1.0f);
  return fT * fT * (3.0f - 2.0f * fT);
}

// A tile's ground as a function of the position in metres inside the whole tile.
struct GroundStyle {
  std::function<float(float, float)> height;
  std::function<uint32_t(float, float, float)> color;                   // x, y, height
  std::function<std::array<uint32_t, 2>(float, float, float)> material; // x, y, height
};

tile::CellGround cellGround(const GroundStyle& style, int iCellX, int iCellY) {
  tile::CellGround ground = tile::CellGround::flat(0.0f, 0);
  const float fX0 = float(iCellX * 64), fY0 = float(iCellY * 64);
  for (int j = 0; j < 33; ++j)
    for (int i = 0; i < 33; ++i) {
      const float fX = fX0 + float(i * 2), fY = fY0 + float(j * 2);
      const float fH = style.height(fX, fY);
      ground.vecHeights[size_t(j * 33 + i)] = fH;
      ground.vecColors[size_t(j * 33 + i)] = style.color(fX, fY, fH);
    }
  for (int j = 0; j < 65; ++j)
    for (int i = 0; i < 65; ++i) {
      const float fX = fX0 + float(i), fY = fY0 + float(j);
      ground.vecMaterials[size_t(j * 65 + i)] = style.material(fX, fY, style.height(fX, fY));
    }
  return ground;
}

const Uuid kRock = Uuid::fromString("7d1a0c00-3b5e-4e11-9a40-2c7f00000001");
const Uuid kTree = Uuid::fromString("7d1a0c00-3b5e-4e11-9a40-2c7f00000002");
const Uuid kBush = Uuid::fromString("7d1a0c00-3b5e-4e11-9a40-2c7f00000003");
const Uuid kGrass = Uuid::fromString("7d1a0c00-3b5e-4e11-9a40-2c7f00000101");
const Uuid kFlowers = Uuid::fromString("7d1a0c00-3b5e-4e11-9a40-2c7f00000102");
const Uuid kPebbles = Uuid::fromString("7d1a0c00-3b5e-4e11-9a40-2c7f00000103");

// Clutter by the ground material under each half-metre sample: mostly tufts on grass with a few
// flowers, sparse pebbles on dirt and rock, nothing on sand.
void plantClutter(tile::CellContent& cell, const GroundStyle& style, int iCellX, int iCellY, uint32_t uSeed) {
  std::mt19937 random(uSeed);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  cell.ground.vecClutterKinds = {{0, kGrass}, {1, kFlowers}, {2, kPebbles}};
  cell.ground.vecClutter.assign(128 * 128, 255);
  for (int j = 0; j < 128; ++j)
    for (int i = 0; i < 128; ++i) {
      const float fX = float(iCellX * 64) + float(i) * 0.5f, fY = float(iCellY * 64) + float(j) * 0.5f;
      const std::array<uint32_t, 2> material = style.material(fX, fY, style.height(fX, fY));
      const uint32_t uSand = materialWeight(material, kSandByte),
                     uGrass = materialWeight(material, kGrassByte),
                     uDirt = materialWeight(material, kDirtByte), uRock = materialWeight(material, kRockByte);
      const float r = unit(random);
      uint8_t uKind = 255;
      if (uGrass >= uSand && uGrass >= uDirt && uGrass >= uRock)
        uKind = r < 0.9f * float(uGrass) / 255.0f ? (r < 0.04f ? 1 : 0) : 255;
      else if (uDirt > uSand || uRock > uSand)
        uKind = r < 0.25f ? 2 : 255;
      cell.ground.vecClutter[size_t(j * 128 + i)] = uKind;
    }
}

// A few assets on a green cell, kept out of its middle 24 m, each listed at the size level the
// editor gives it.
void plantAssets(tile::CellContent& cell, const GroundStyle& style, int iCellX, int iCellY, uint32_t uSeed,
                 const plotsmith::AssetEntityType& sizes) {
  std::mt19937 random(uSeed);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  const tile::RecordWriter writer(tile::kWrittenVersion);
  struct Kind {
    const Uuid* pUuid;
    uint32_t uCount;
    float fMinScale, fMaxScale;
  };
  for (const Kind& kind :
       {Kind{&kTree, 3, 0.22f, 0.32f}, Kind{&kRock, 3, 0.15f, 0.35f}, Kind{&kBush, 4, 0.2f, 0.3f}})
    for (uint32_t n = 0; n < kind.uCount; ++n) {
      float fLocalX = 0.0f, fLocalY = 0.0f;
      do {
        fLocalX = 3.0f + unit(random) * 58.0f;
        fLocalY = 3.0f + unit(random) * 58.0f;
      } while (std::abs(fLocalX - 32.0f) < 12.0f && std::abs(fLocalY - 32.0f) < 12.0f);
      const float fX = float(iCellX * 64) + fLocalX, fY = float(iCellY * 64) + fLocalY;
      const float fH = style.height(fX, fY);
      if (style.material(fX, fY, fH)[0] != materialWord(0, 255, 0, 0)[0]) continue; // only on grass
      terrain::TerrainAsset asset;
      asset.uuid = *kind.pUuid;
      asset.pos = Vec3(fLocalX, fLocalY, fH);
      const float fScale = kind.fMinScale + unit(random) * (kind.fMaxScale - kind.fMinScale);
      asset.scale = Vec3(fScale);
      asset.rot = glm::angleAxis(unit(random) * 2.0f * kPi, glm::vec3(0.0f, 0.0f, 1.0f));
      const float fDx = style.height(fX + 0.5f, fY) - style.height(fX - 0.5f, fY);
      const float fDy = style.height(fX, fY + 0.5f) - style.height(fX, fY - 0.5f);
      asset.slopeNormal = glm::normalize(Vec3(-fDx, -fDy, 1.0f));
      writer.asset(cell.arrAssets[sizes.getSizeLevel(asset.uuid, asset.scale)], asset);
    }
}

// Plants assets on the cells when given the catalogue that sizes them.
tile::TileDescription makeTile(const Uuid& uuid, uint32_t uSize, const GroundStyle& style,
                               const std::function<void(tile::CellContent&, int, int)>& extra = {},
                               const plotsmith::AssetEntityType* pPlantSizes = nullptr) {
  tile::TileDescription tile;
  tile.uuid = uuid;
  tile.uSizeX = tile.uSizeY = uSize;
  for (uint32_t y = 0; y < uSize; ++y)
    for (uint32_t x = 0; x < uSize; ++x) {
      tile::CellContent cell;
      cell.ground = cellGround(style, int(x), int(y));
      const uint32_t uSeed = uint32_t(std::hash<Uuid>()(uuid)) ^ (x * 7919u + y * 104729u);
      plantClutter(cell, style, int(x), int(y), uSeed);
      if (pPlantSizes != nullptr) plantAssets(cell, style, int(x), int(y), uSeed + 1, *pPlantSizes);
      if (extra) extra(cell, int(x), int(y));
      tile.vecCells.push_back(std::move(cell));
    }
  return tile;
}

GroundStyle grassland(std::function<float(float, float)> height) {
  GroundStyle style;
  style.height = std::move(height);
  style.color = [](float fX, float fY, float fH) {
    const float fShade = 0.9f + 0.1f * std::sin(fX * 0.11f) * std::cos(fY * 0.07f);
    if (fH < -0.6f)
      return rgba(uint32_t(150 * fShade), uint32_t(130 * fShade), uint32_t(90 * fShade)); // shore
    const float fHigh = std::clamp(fH / 20.0f, 0.0f, 1.0f);
    return rgba(uint32_t((70 + 40 * fHigh) * fShade), uint32_t((130 - 20 * fHigh) * fShade),
                uint32_t((60 + 10 * fHigh) * fShade));
  };
  style.material = [](float, float, float fH) {
    if (fH < -0.6f) return materialWord(0, 0, 255, 0);
    if (fH > 14.0f) return materialWord(0, 80, 0, 175);
    return materialWord(0, 255, 0, 0);
  };
  return style;
}

GroundStyle sandland(std::function<float(float, float)> height) {
  GroundStyle style;
  style.height = std::move(height);
  style.color = [](float fX, float fY, float) {
    const float fShade = 0.92f + 0.08f * std::sin(fX * 0.05f + fY * 0.03f);
    return rgba(uint32_t(230 * fShade), uint32_t(190 * fShade), uint32_t(130 * fShade));
  };
  style.material = [](float, float, float) { return materialWord(255, 0, 0, 0); };
  return style;
}

// A water volume over a basin: a node tagged WATER whose box is centred at pos with half sizes.
void addWater(tile::CellContent& cell, const Vec3& centre, const Vec3& halfSize) {
  terrain::TerrainNode node;
  node.pos = centre;
  node.scale = halfSize * 2.0f;
  node.tags = {"WATER"};
  tile::RecordWriter(tile::kWrittenVersion).nodes(cell.nodes, {node}, {});
}

struct AlphaTile {
  std::string sGroup;
  std::string sName;
  uint32_t uCells;
  GroundStyle style;
  std::function<void(tile::CellContent&, int, int)> extra;
  bool bPlant = true; // rocks, bushes and trees where the ground is grass
};

std::vector<AlphaTile> alphaTiles() {
  std::vector<AlphaTile> vecTiles;
  // Flat ground to build on: exactly level, one cell and two by two cells.
  vecTiles.push_back({"normal", "flat_01.tile", 1, grassland([](float, float) { return 0.0f; }), {}});
  vecTiles.push_back({"normal", "flat_02.tile", 1, grassland([](float, float) { return 0.0f; }), {}});
  vecTiles.push_back({"normal", "flat_big_01.tile", 2, grassland([](float, float) { return 0.0f; }), {}});
  // Hills: a round hill in one cell, a ridge of two across a two by two patch.
  vecTiles.push_back(
      {"normal",
       "hill_01.tile",
       1,
       grassland([](float fX, float fY) { return 12.0f * bump(fX / 64.0f) * bump(fY / 64.0f); }),
       {}});
  vecTiles.push_back({"normal",
                      "hills_big_01.tile",
                      2,
                      grassland([](float fX, float fY) {
                        const float fA = 22.0f * bump(fX / 128.0f) * bump(fY / 128.0f);
                        const float fB = 6.0f * bump(std::fmod(fX, 64.0f) / 64.0f) * bump(fY / 128.0f);
                        return fA + fB;
                      }),
                      {}});
  // A pond: a basin 4 m deep with a water volume up to half a metre below the surrounding ground.
  vecTiles.push_back({"normal", "pond_01.tile", 1, grassland([](float fX, float fY) {
                        const float fR = std::hypot(fX - 32.0f, fY - 32.0f);
                        return -4.0f * (1.0f - smoothstep((fR - 8.0f) / 18.0f));
                      }),
                      [](tile::CellContent& cell, int, int) {
                        addWater(cell, Vec3(32.0f, 32.0f, -2.25f), Vec3(24.0f, 24.0f, 1.75f));
                      }});
  // Desert: gentle dunes that fall to 0 at the cell edges.
  auto dunes = [](float fX, float fY) {
    const float fEdge = bump(fX / 64.0f) * bump(fY / 64.0f);
    return fEdge * (1.5f + 1.5f * std::sin(fX * 0.15f + fY * 0.05f));
  };
  vecTiles.push_back({"desertFade", "sand_01.tile", 1, sandland(dunes), {}});
  vecTiles.push_back({"desert", "sand_02.tile", 1, sandland(dunes), {}});
  // The barrier ring rises to 32 m toward the outside of the world; corners take both sides.
  auto ramp = [](float fOutward) { return 32.0f * smoothstep(fOutward / 64.0f); };
  const std::pair<const char*, std::function<float(float, float)>> kSides[] = {
      {"S", [=](float, float fY) { return ramp(64.0f - fY); }},
      {"N", [=](float, float fY) { return ramp(fY); }},
      {"W", [=](float fX, float) { return ramp(64.0f - fX); }},
      {"E", [=](float fX, float) { return ramp(fX); }},
  };
  for (const auto& [szSide, height] : kSides)
    vecTiles.push_back({std::string("barrier") + szSide,
                        std::string("barrier_") + szSide + ".tile",
                        1,
                        sandland(height),
                        {}});
  const std::pair<const char*, std::pair<int, int>> kCorners[] = {
      {"SW", {0, 2}}, {"SE", {0, 3}}, {"NW", {1, 2}}, {"NE", {1, 3}}};
  for (const auto& [szCorner, sides] : kCorners) {
    auto a = kSides[sides.first].second, b = kSides[sides.second].second;
    vecTiles.push_back({std::string("barrier") + szCorner,
                        std::string("barrier_") + szCorner + ".tile",
                        1,
                        sandland([a, b](float fX, float fY) { return std::max(a(fX, fY), b(fX, fY)); }),
                        {}});
  }
  return vecTiles;
}

bool writeText(const std::filesystem::path& path, const std::string& sText) {
  std::ofstream file(path, std::ios::binary);
  file << sText;
  return bool(file);
}

} // namespace

// The water plane the tile editor floods a tile with: a prefab of one water node of unit size,
// which the editor stretches to 64 x 64 m and 93 m deep. Written through the editor's own prefab
// writer.
bool writeWaterPrefab(const std::filesystem::path& dataRoot, plotsmith::Plotsmith& core) {
  std::filesystem::create_directories(dataRoot / "Survival/LocalPrefabs/environment_prefabs");
  plotsmith::EntityCreateArgs args;
  args.eTypeId = plotsmith::EntityTypeId_Node;
  auto pNode = std::make_shared<plotsmith::EntityCreateArgs::Node>();
  pNode->tags = {"WATER"};
  args.payload = pNode;
  const plotsmith::Entity water = core.m_pEntities->createEntity(args);
  if (!water.exists()) {
    std::fprintf(stderr, "the water node was not made\n");
    return false;
  }
  return core.m_pEntities->exportPrefab("$SURVIVAL_DATA/LocalPrefabs/environment_prefabs/Water.prefab",
                                        {water});
}

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_terrain_content <data root>\n");
    return 2;
  }
  const std::filesystem::path root = std::filesystem::path(argv[1]) / "Data";
  const std::filesystem::path tiles = root / "Terrain/Tiles/ClassicCreativeTiles";
  std::filesystem::create_directories(tiles);
  std::filesystem::create_directories(root / "Terrain/Database");
  std::filesystem::create_directories(root / "Menu");

  // The editor over the data root, without a window: its asset catalogue sizes the planted
  // assets, its prefab writer writes the water plane.
  DirectoryManager directories;
  if (!DirectoryManager::addKey("$GAME_DATA", root.string()) ||
      !DirectoryManager::addKey("$SURVIVAL_DATA", (std::filesystem::path(argv[1]) / "Survival").string())) {
    std::fprintf(stderr, "the data root %s cannot be used\n", argv[1]);
    return 1;
  }
  EditorCamera camera;
  plotsmith::Plotsmith core(camera, false, 0, nullptr);
  if (core.getDataLibrary() != nullptr) core.getDataLibrary()->finishLoad();
  const auto* pSizes = core.m_pEntities->getEntityType<plotsmith::AssetEntityType>();
  for (const Uuid& uuid : {kRock, kTree, kBush}) {
    Aabb box;
    if (pSizes == nullptr || !pSizes->getAssetBounds(uuid, box) || box.m_uState != Aabb::Finite) {
      std::fprintf(stderr, "the asset catalogue under %s gives no box for asset {%s}\n", argv[1],
                   uuid.toString().c_str());
      return 1;
    }
  }

  // The patch list numbers tiles in reading order, and JSON objects are read with their members
  // sorted, so the tiles are numbered group by group in sorted group order.
  std::vector<AlphaTile> vecTiles = alphaTiles();
  std::stable_sort(vecTiles.begin(), vecTiles.end(),
                   [](const AlphaTile& a, const AlphaTile& b) { return a.sGroup < b.sGroup; });
  std::string sList = "{\n";
  uint32_t uNumber = 0;
  for (size_t i = 0; i < vecTiles.size(); ++i) {
    const AlphaTile& t = vecTiles[i];
    const bool bNewGroup = i == 0 || vecTiles[i - 1].sGroup != t.sGroup;
    const bool bLastOfGroup = i + 1 == vecTiles.size() || vecTiles[i + 1].sGroup != t.sGroup;
    if (bNewGroup) sList += "\t\"" + t.sGroup + "\" : [\n";
    sList += "\t\t{ \"name\" : \"" + t.sName + "\", \"size\" : " + std::to_string(t.uCells * 64) + " }";
    sList += bLastOfGroup ? "\n\t]" : ",\n";
    if (bLastOfGroup) sList += i + 1 == vecTiles.size() ? "\n" : ",\n";
    const tile::TileDescription desc = makeTile(terrain::AlphaTerrainGenerator::tileUuid(uNumber++), t.uCells,
                                                t.style, t.extra, t.bPlant ? pSizes : nullptr);
    if (!tile::saveTile((tiles / t.sName).string(), desc)) {
      std::fprintf(stderr, "failed to write %s\n", t.sName.c_str());
      return 1;
    }
  }
  sList += "}\n";
  if (!writeText(root / "Terrain/Database/alphaterrain.json", sList)) return 1;

  // The menu scene: a meadow of four by four cells with a low hill behind the camera's field and a
  // pond to its side.
  const tile::TileDescription menu = makeTile(
      Uuid::fromString(terrain::MenuTerrainGenerator::kMenuTileUuid), 4, grassland([](float fX, float fY) {
        const float fHill = 10.0f * bump(fX / 256.0f) * smoothstep((fY - 96.0f) / 128.0f) * bump(fY / 256.0f);
        const float fR = std::hypot(fX - 176.0f, fY - 40.0f);
        const float fPond = -3.0f * (1.0f - smoothstep((fR - 6.0f) / 12.0f));
        return fHill + fPond;
      }),
      [](tile::CellContent& cell, int iX, int iY) {
        if (iX == 2 && iY == 0) addWater(cell, Vec3(48.0f, 40.0f, -1.75f), Vec3(16.0f, 16.0f, 1.25f));
      },
      pSizes);
  if (!tile::saveTile((root / "Menu/MAINMENU256_01.TILE").string(), menu)) return 1;

  // The tile a new challenge level names until its maker picks others: one flat grass cell, bare,
  // to build the level on.
  const std::filesystem::path challengeTiles = std::filesystem::path(argv[1]) / "ChallengeData/Terrain/Tiles";
  std::filesystem::create_directories(challengeTiles);
  const tile::TileDescription builder = makeTile(Uuid::fromString("6f2c8e41-3a9d-4b57-8e10-c5d4a7b3e926"), 1,
                                                 grassland([](float, float) { return 0.0f; }), {});
  if (!tile::saveTile((challengeTiles / "ChallengeBuilderDefault.tile").string(), builder)) return 1;
  if (!writeWaterPrefab(argv[1], core)) {
    std::fprintf(stderr, "failed to write the water prefab\n");
    return 1;
  }
  std::printf("wrote %u classic creative tiles, the menu tile, the challenge builder's tile and the water "
              "prefab under %s\n",
              uNumber, std::filesystem::path(argv[1]).string().c_str());
  return 0;
}

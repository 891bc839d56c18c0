// Kilnworks' asset, harvestable, node and voxel mesh icons of the shipped data, drawn by the real program and
// read back from the icon folders the tile editor's lists take them from.
#include "KilnworksProgramRun.h"
#include "PlotsmithCommon/Entities.h"
#include "PlotsmithCommon/EntityCreateArgs.h"
#include "core/Uuid.h"
#include "core/io/DirectoryManager.h"
#include "core/math/Transform.h"
#include "support/CaseNames.h"

#include <gtest/gtest.h>
#include <json/json.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace entity_icon_program_test {

namespace {

namespace fs = std::filesystem;

Json::Value readJson(const fs::path& path) {
  Json::Value root;
  std::ifstream in(path);
  Json::CharReaderBuilder builder;
  std::string sErrors;
  if (!Json::parseFromStream(builder, in, &root, &sErrors)) ADD_FAILURE() << path << ": " << sErrors;
  return root;
}

// The icon names the shipped definitions call for.
std::vector<std::string> shippedAssetIcons(const fs::path& data) {
  std::vector<std::string> vecNames;
  const Json::Value root = readJson(data / "Terrain/Database/AssetSets/asset_default.json");
  for (const Json::Value& asset : root["assetListRenderable"])
    if (!(asset["hidden"].isBool() && asset["hidden"].asBool()))
      vecNames.push_back(asset["uuid"].asString() + ".png");
  return vecNames;
}

std::vector<std::string> shippedHarvestableIcons(const fs::path& data) {
  std::vector<std::string> vecNames;
  const Json::Value root = readJson(data / "Harvestables/Database/HarvestableSets/hvs_basic.json");
  for (const Json::Value& harvestable : root["harvestableList"])
    if (harvestable["renderable"].isString()) vecNames.push_back(harvestable["uuid"].asString() + ".png");
  return vecNames;
}

std::vector<std::string> shippedNodeIcons(const fs::path& data) {
  std::vector<std::string> vecNames;
  const Json::Value root = readJson(data / "Nodes/nodelist.json");
  for (const Json::Value& node : root["nodeList"])
    vecNames.push_back(node["name"].asString() + "Icon.png");
  return vecNames;
}

std::vector<std::string> shippedVoxelMeshIcons(const fs::path& data) {
  std::vector<std::string> vecNames;
  const Json::Value root = readJson(data / "Terrain/Database/voxelmeshes.json");
  for (const Json::Value& mesh : root["voxelMeshList"])
    vecNames.push_back(mesh["uuid"].asString() + ".png");
  return vecNames;
}

struct IconKind {
  const char* szOption;
  const char* szFolder;
  std::vector<std::string> (*fnExpected)(const fs::path& data);
};

void PrintTo(const IconKind& kind, std::ostream* pOut) { *pOut << "--" << kind.szOption; }

bool isBackground(const std::array<uint8_t, 4>& p) {
  return std::abs(p[0] - 59) + std::abs(p[1] - 61) + std::abs(p[2] - 69) <= 6;
}

// Drawn (most of it is not the background, and its pixels vary) and framed: the outer ring of
// pixels is background all round, so nothing of the subject is cut at the border.
void expectFramedIcon(const fs::path& path) {
  const ReadPicture picture = readPicture(path);
  ASSERT_EQ(picture.uWidth, 94u) << path;
  ASSERT_EQ(picture.uHeight, 94u) << path;
  size_t uSubject = 0;
  std::array<uint8_t, 4> first = picture.vecPixels.front();
  bool bVaries = false;
  for (const std::array<uint8_t, 4>& p : picture.vecPixels) {
    uSubject += !isBackground(p);
    bVaries = bVaries || p != first;
    EXPECT_EQ(p[3], 255) << path << ": icons are opaque";
  }
  EXPECT_GT(uSubject, picture.vecPixels.size() / 10) << path << ": the subject fills little of the icon";
  EXPECT_TRUE(bVaries) << path;
  size_t uCut = 0;
  for (uint32_t i = 0; i < 94; ++i)
    for (const auto& [uX, uY] : {std::pair{i, 0u}, std::pair{i, 93u}, std::pair{0u, i}, std::pair{93u, i}})
      uCut += !isBackground(picture.at(uX, uY));
  EXPECT_EQ(uCut, 0u) << path << ": the subject reaches the border";
}

// What the three customisation pass pictures of one subject show, pixel by pixel where it is
// drawn: the diffuse picture its own colours, the normal picture its view-space normals
// (0.5 + 0.5 n: unit length, facing the camera), the final one the colours lit by both lights.
// The settings light the subject red from above the camera (light 0) and green from its right
// (light 1), so each group of surfaces, told apart by the normal picture, is lit as it faces.
struct PassLight {
  size_t uPixels = 0;
  std::array<double, 3> arrFinal{}, arrDiffuse{};
  double ratio(size_t c) const { return arrFinal[c] / std::max(arrDiffuse[c], 1.0); }
};

void expectPassesShowTheirOwn(const fs::path& folder, const std::string& sPrefix) {
  const ReadPicture diffuse = readPicture(folder / (sPrefix + "_diffuse_male.png"));
  const ReadPicture normal = readPicture(folder / (sPrefix + "_normal_male.png"));
  const ReadPicture final = readPicture(folder / (sPrefix + "_final_male.png"));
  ASSERT_EQ(diffuse.vecPixels.size(), normal.vecPixels.size()) << sPrefix;
  ASSERT_EQ(diffuse.vecPixels.size(), final.vecPixels.size()) << sPrefix;
  size_t uDrawn = 0, uUnit = 0, uFacing = 0, uNormalDiffers = 0, uFinalDiffers = 0;
  PassLight front, up, right;
  for (size_t i = 0; i < diffuse.vecPixels.size(); ++i) {
    const std::array<uint8_t, 4>& d = diffuse.vecPixels[i];
    const std::array<uint8_t, 4>& n = normal.vecPixels[i];
    const std::array<uint8_t, 4>& f = final.vecPixels[i];
    if (d[3] < 250 || n[3] < 250 || f[3] < 250) continue;
    ++uDrawn;
    const std::array<double, 3> v = {n[0] / 127.5 - 1.0, n[1] / 127.5 - 1.0, n[2] / 127.5 - 1.0};
    const double fLength = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    uUnit += fLength > 0.9 && fLength < 1.1;
    uFacing += v[2] > -0.05;
    uNormalDiffers += std::abs(n[0] - d[0]) + std::abs(n[1] - d[1]) + std::abs(n[2] - d[2]) > 24;
    uFinalDiffers += std::abs(f[0] - d[0]) + std::abs(f[1] - d[1]) + std::abs(f[2] - d[2]) > 24;
    PassLight* pGroup = v[2] > 0.9 ? &front : v[1] > 0.6 ? &up : v[0] > 0.6 ? &right : nullptr;
    if (pGroup == nullptr) continue;
    ++pGroup->uPixels;
    for (size_t c = 0; c < 3; ++c) {
      pGroup->arrFinal[c] += f[c];
      pGroup->arrDiffuse[c] += d[c];
    }
  }
  ASSERT_GT(uDrawn, 1000u) << sPrefix << ": the pass pictures show nothing";
  EXPECT_GT(uUnit, uDrawn * 95 / 100) << sPrefix << ": the normal picture holds no unit normals";
  EXPECT_GT(uFacing, uDrawn * 95 / 100) << sPrefix << ": the normal picture's surfaces face away";
  EXPECT_GT(uNormalDiffers, uDrawn * 9 / 10) << sPrefix << ": the normal picture is the diffuse one";
  EXPECT_GT(uFinalDiffers, uDrawn * 9 / 10) << sPrefix << ": the final picture is the diffuse one";
  ASSERT_GT(front.uPixels, 100u) << sPrefix;
  ASSERT_GT(up.uPixels, 20u) << sPrefix;
  ASSERT_GT(right.uPixels, 20u) << sPrefix;
  // Light 0 is red: the front takes more red than green.
  EXPECT_GT(front.ratio(0), 1.5 * front.ratio(1)) << sPrefix << ": light 0's colour does not show";
  // Light 0 comes from above the camera: surfaces facing up take more of it than those facing it.
  EXPECT_GT(up.ratio(0), 1.3 * front.ratio(0)) << sPrefix << ": light 0's direction does not show";
  // Light 1 is green from the right: only the surfaces facing right take it.
  EXPECT_GT(right.ratio(1), 1.5 * front.ratio(1)) << sPrefix << ": light 1 does not show";
  EXPECT_GT(right.ratio(1), 1.5 * right.ratio(0)) << sPrefix << ": light 1's colour does not show";
}

class KilnworksEntityIcons : public KilnworksProgram, public testing::WithParamInterface<IconKind> {};

TEST_P(KilnworksEntityIcons, EveryShippedItemGetsAFramedIconThatIsTheSameTwice) {
  useDataCopy();
  const IconKind& kind = GetParam();
  const fs::path folder = dataRoot("Data") / kind.szFolder;
  // Icons of an earlier run that name nothing any more go first.
  fs::create_directories(folder / "kept");
  std::ofstream(folder / "stale.png") << "old";
  std::ofstream(folder / "kept" / "other.png") << "old";
  ProgramRun result = run(std::string("--hidden --") + kind.szOption);
  ASSERT_EQ(result.iExitCode, 0) << result.sOutput;
  EXPECT_FALSE(fs::exists(folder / "stale.png"));
  EXPECT_TRUE(fs::exists(folder / "kept" / "other.png")) << "sub-folders stay";
  const std::vector<std::string> vecExpected = kind.fnExpected(dataRoot("Data"));
  ASSERT_FALSE(vecExpected.empty());
  std::map<std::string, std::string> mapFirst;
  for (const std::string& sName : vecExpected) {
    SCOPED_TRACE(sName);
    expectFramedIcon(folder / sName);
    keepShot(folder / sName, std::string(kind.szOption) + "-" + fs::path(sName).stem().string());
    mapFirst[sName] = readFileBytes(folder / sName);
  }
  result = run(std::string("--hidden --") + kind.szOption);
  ASSERT_EQ(result.iExitCode, 0) << result.sOutput;
  for (const std::string& sName : vecExpected)
    EXPECT_TRUE(readFileBytes(folder / sName) == mapFirst[sName]) << sName << " differs the second time";
}

INSTANTIATE_TEST_SUITE_P(Kinds, KilnworksEntityIcons,
                         testing::Values(IconKind{"asset", "Gui/AssetIcons", &shippedAssetIcons},
                                         IconKind{"harvestable", "Gui/HarvestableIcons",
                                                  &shippedHarvestableIcons},
                                         IconKind{"node", "Gui/NodeIcons", &shippedNodeIcons},
                                         IconKind{"voxelmesh", "Gui/VoxelMeshIcons", &shippedVoxelMeshIcons}),
                         NameField<&IconKind::szOption>());

TEST_F(KilnworksProgram, IconsOnDiskAreKeptWhenAsked) {
  useDataCopy();
  const fs::path folder = dataRoot("Data") / "Gui/AssetIcons";
  const std::vector<std::string> vecIcons = shippedAssetIcons(dataRoot("Data"));
  fs::create_directories(folder);
  std::ofstream(folder / vecIcons.front()) << "mine";
  std::ofstream(folder / "stale.png") << "old";
  const ProgramRun result = run("--hidden --asset --dont-overwrite-icons");
  ASSERT_EQ(result.iExitCode, 0) << result.sOutput;
  EXPECT_EQ(readFileBytes(folder / vecIcons.front()), "mine");
  EXPECT_TRUE(fs::exists(folder / "stale.png"));
  for (size_t i = 1; i < vecIcons.size(); ++i)
    expectFramedIcon(folder / vecIcons[i]);
}

TEST_F(KilnworksProgram, AnAssetWhoseMeshDoesNotLoadIsNamedTheOthersAreDrawnAndTheRunFails) {
  useDataCopy();
  const fs::path sets = dataRoot("Data") / "Terrain/Database/AssetSets/asset_default.json";
  Json::Value root = readJson(sets);
  Json::Value& broken = root["assetListRenderable"][0];
  const std::string sBroken = broken["uuid"].asString();
  // A model of its own whose mesh is missing.
  broken["renderable"] = "$GAME_DATA/Terrain/Assets/broken.rend";
  std::ofstream(sets) << root;
  std::ofstream(dataRoot("Data") / "Terrain/Assets/broken.rend")
      << R"({"lodList": [{"mesh": "$GAME_DATA/Terrain/Assets/Mesh/no_such_mesh.mesh",)"
      << R"( "subMeshList": [{"material": "Dif"}]}]})";
  const ProgramRun result = run("--hidden --asset");
  EXPECT_EQ(result.iExitCode, 3) << result.sOutput;
  EXPECT_NE(result.sOutput.find(sBroken), std::string::npos) << result.sOutput;
  EXPECT_NE(result.sOutput.find("Kilnworks finished with 1 failed items"), std::string::npos)
      << result.sOutput;
  const fs::path folder = dataRoot("Data") / "Gui/AssetIcons";
  EXPECT_FALSE(fs::exists(folder / (sBroken + ".png")));
  for (const std::string& sName : shippedAssetIcons(dataRoot("Data")))
    if (sName != sBroken + ".png") expectFramedIcon(folder / sName);
}

} // namespace

namespace {

// A custom game of its own below the test's folder, its blueprints copied from the shipped
// challenges', with one more that does not parse.
fs::path writeCustomGame(const fs::path& folder) {
  fs::create_directories(folder / "Blueprints");
  std::ofstream(folder / "description.json")
      << R"({"name": "Arena", "type": "Custom Game", "localId": "0f000000-0000-4000-8000-0000000a7e7a"})";
  std::ofstream(folder / "config.json") << "{}";
  const fs::path challenge =
      fs::path(std::getenv("RIGWORK_TEST_DATA")) / "Challenges/FirstTrials/AroundTheWall";
  fs::copy_file(challenge / "wall.blueprint", folder / "Blueprints/wall.blueprint");
  fs::copy_file(challenge / "goal_pad.blueprint", folder / "Blueprints/goal_pad.blueprint");
  std::ofstream(folder / "Blueprints/broken.blueprint") << "{ this is no blueprint";
  return folder;
}

} // namespace

TEST_F(KilnworksProgram, TheBlueprintsOfACustomGameGetFramedIconsABrokenOneIsNamed) {
  const fs::path game = writeCustomGame(m_dir / "Arena");
  const fs::path icons = game / "Gui/BlueprintIcons";
  fs::create_directories(icons);
  std::ofstream(icons / "stale.png") << "old";
  ProgramRun result = run("--hidden --ugc '" + game.string() + "'");
  EXPECT_EQ(result.iExitCode, 3) << result.sOutput;
  EXPECT_NE(result.sOutput.find("Failed to create icon for blueprint with name: broken because the blueprint "
                                "could not be created!"),
            std::string::npos)
      << result.sOutput;
  EXPECT_FALSE(fs::exists(icons / "stale.png"));
  EXPECT_FALSE(fs::exists(icons / "broken.png"));
  std::map<std::string, std::string> mapFirst;
  for (const char* szName : {"wall.png", "goal_pad.png"}) {
    SCOPED_TRACE(szName);
    expectFramedIcon(icons / szName);
    keepShot(icons / szName, "blueprint-" + fs::path(szName).stem().string());
    mapFirst[szName] = readFileBytes(icons / szName);
  }
  // The pad is drawn in its blocks' own colours: yellow round a green top.
  const ReadPicture pad = readPicture(icons / "goal_pad.png");
  size_t uYellow = 0, uGreen = 0;
  for (const std::array<uint8_t, 4>& p : pad.vecPixels) {
    uYellow += p[0] > 120 && p[1] > 90 && p[2] < p[1] / 2;
    uGreen += p[1] > p[0] + 30 && p[1] > p[2] + 10;
  }
  EXPECT_GT(uYellow, pad.vecPixels.size() / 20);
  EXPECT_GT(uGreen, pad.vecPixels.size() / 20);
  result = run("--hidden --ugc '" + game.string() + "'");
  EXPECT_EQ(result.iExitCode, 3) << result.sOutput;
  for (const auto& [sName, sBytes] : mapFirst)
    EXPECT_TRUE(readFileBytes(icons / sName) == sBytes) << sName << " differs the second time";
}

namespace {

// Prefab files written by the tile editor's own writer into a folder: each a list of contents.
void writePrefabs(
    const fs::path& folder,
    const std::vector<std::pair<std::string, std::vector<plotsmith::EntityCreateArgs>>>& vecPrefabs) {
  fs::create_directories(folder);
  DirectoryManager directories;
  ASSERT_TRUE(DirectoryManager::addKey("$GAME_DATA", folder.string()));
  {
    plotsmith::Entities entities(false, false);
    entities.setOpenTile(plotsmith::OpenTile{});
    for (auto [sName, vecContents] : vecPrefabs) {
      std::vector<plotsmith::Entity> vecHandles;
      for (plotsmith::EntityCreateArgs& args : vecContents)
        vecHandles.push_back(entities.createEntity(args));
      EXPECT_TRUE(entities.exportPrefab("$GAME_DATA/" + sName + ".prefab", vecHandles)) << sName;
      entities.clear();
    }
  }
  DirectoryManager::removeKey("$GAME_DATA");
}

plotsmith::EntityCreateArgs shippedAsset(const std::string& sUuid, const Vec3& vAt) {
  return plotsmith::EntityCreateArgs::makeAsset(
      Uuid::fromString(sUuid), Transform(vAt, Quat(1.0f, 0.0f, 0.0f, 0.0f), Vec3(1.0f)), {}, {});
}

} // namespace

// The node set of a custom game is its own: its nodes get icons in the game's folder.
TEST_F(KilnworksProgram, TheNodesOfACustomGamesOwnNodeSetGetFramedIcons) {
  const fs::path game = writeCustomGame(m_dir / "Arena");
  fs::create_directories(game / "Nodes");
  std::ofstream(game / "Nodes/nodes.nodeset")
      << R"({"nodeList": [{"name": "Beacon", "tags": ["BEACON"], "color": "#ff3322", "useUnitBounds": true}]})";
  const ProgramRun result = run("--hidden --ugc '" + game.string() + "'");
  EXPECT_EQ(result.iExitCode, 3) << "the broken blueprint fails the run\n" << result.sOutput;
  expectFramedIcon(game / "Gui/NodeIcons/BeaconIcon.png");
  keepShot(game / "Gui/NodeIcons/BeaconIcon.png", "node-beacon");
  EXPECT_FALSE(fs::exists(game / "Gui/NodeIcons/WaterIcon.png"))
      << "the game data's nodes are not the game's own";
}

TEST_F(KilnworksProgram, ThePrefabsOfACustomGameGetFramedIconsBrokenOnesAreNamed) {
  const fs::path game = writeCustomGame(m_dir / "Arena");
  // Two of the shipped assets away from the prefab's origin; a prefab whose only content names a
  // prefab file that is not there; a file that is no prefab.
  writePrefabs(game / "Prefabs",
               {{"grove",
                 {shippedAsset("7d1a0c00-3b5e-4e11-9a40-2c7f00000001", Vec3(20.0f, 8.0f, 0.0f)),
                  shippedAsset("7d1a0c00-3b5e-4e11-9a40-2c7f00000002", Vec3(26.0f, 12.0f, 0.0f))}},
                {"lonely",
                 {plotsmith::EntityCreateArgs::makePrefab(
                     "$GAME_DATA/missing.prefab", Transform(),
                     {shippedAsset("7d1a0c00-3b5e-4e11-9a40-2c7f00000001", Vec3(0.0f))}, {}, 0)}}});
  std::ofstream(game / "Prefabs/broken.prefab") << "this is no prefab";
  const fs::path icons = game / "Gui/PrefabIcons";
  ProgramRun result = run("--hidden --ugc '" + game.string() + "'");
  EXPECT_EQ(result.iExitCode, 3) << result.sOutput;
  EXPECT_NE(result.sOutput.find("Failed to get entity create args for prefab: broken"), std::string::npos)
      << result.sOutput;
  EXPECT_NE(result.sOutput.find("missing.prefab"), std::string::npos) << result.sOutput;
  EXPECT_TRUE(result.sOutput.find("Prefab: lonely does not have a bounding box!") != std::string::npos ||
              result.sOutput.find("Failed to create prefab with name: lonely") != std::string::npos)
      << result.sOutput;
  EXPECT_FALSE(fs::exists(icons / "broken.png"));
  EXPECT_FALSE(fs::exists(icons / "lonely.png"));
  expectFramedIcon(icons / "grove.png");
  keepShot(icons / "grove.png", "prefab-grove");
  const std::string sFirst = readFileBytes(icons / "grove.png");
  result = run("--hidden --ugc '" + game.string() + "'");
  EXPECT_EQ(result.iExitCode, 3) << result.sOutput;
  EXPECT_TRUE(readFileBytes(icons / "grove.png") == sFirst) << "grove.png differs the second time";
}

// A prefab of decals only has nothing of its own for them to lie on: it is drawn on a flat ground
// made for it, the decal on it in the middle. A prefab of decals and other things is drawn without
// a ground: its picture's border is the background.
TEST_F(KilnworksProgram, APrefabOfDecalsOnlyIsDrawnOnAGroundOfItsOwn) {
  const fs::path game = writeCustomGame(m_dir / "Arena");
  // The first shipped decal, four metres across, lying flat; red, so that it shows on the ground.
  const plotsmith::EntityCreateArgs scorch = plotsmith::EntityCreateArgs::makeDecal(
      Transform(Vec3(3.0f, -2.0f, 0.0f), Quat(1.0f, 0.0f, 0.0f, 0.0f), Vec3(4.0f, 4.0f, 2.0f)), 0xFF2020FFu,
      0, 0, {});
  writePrefabs(
      game / "Prefabs",
      {{"scorch", {scorch}},
       {"marked", {scorch, shippedAsset("7d1a0c00-3b5e-4e11-9a40-2c7f00000001", Vec3(3.0f, -2.0f, 0.0f))}}});
  const ProgramRun result = run("--hidden --ugc '" + game.string() + "'");
  EXPECT_EQ(result.iExitCode, 3) << "the broken blueprint fails the run\n" << result.sOutput;
  const fs::path icons = game / "Gui/PrefabIcons";
  const ReadPicture scorched = readPicture(icons / "scorch.png");
  ASSERT_EQ(scorched.uWidth, 94u) << result.sOutput;
  keepShot(icons / "scorch.png", "prefab-scorch");
  // The ground fills the picture to its border; the decal lies on it in the middle, in its colour.
  size_t uBorderGround = 0, uBorder = 0;
  for (uint32_t i = 0; i < 94; ++i)
    for (const auto& [uX, uY] : {std::pair{i, 0u}, std::pair{i, 93u}, std::pair{0u, i}, std::pair{93u, i}}) {
      ++uBorder;
      uBorderGround += !isBackground(scorched.at(uX, uY));
    }
  EXPECT_EQ(uBorderGround, uBorder) << "the ground does not fill the picture";
  const std::array<uint8_t, 4>& corner = scorched.at(2, 2);
  size_t uDecal = 0;
  for (uint32_t y = 30; y < 64; ++y)
    for (uint32_t x = 30; x < 64; ++x) {
      const std::array<uint8_t, 4>& p = scorched.at(x, y);
      uDecal += std::abs(p[0] - corner[0]) + std::abs(p[1] - corner[1]) + std::abs(p[2] - corner[2]) > 30;
    }
  EXPECT_GT(uDecal, 100u) << "the decal does not show on the ground";
  const ReadPicture marked = readPicture(icons / "marked.png");
  ASSERT_EQ(marked.uWidth, 94u) << result.sOutput;
  keepShot(icons / "marked.png", "prefab-marked");
  EXPECT_TRUE(isBackground(marked.at(0, 0)) && isBackground(marked.at(93, 93)))
      << "a prefab with more than decals stands on a ground";
}

TEST_F(KilnworksProgram, CustomisationOptionsAreDrawnInTheirPassesAndBodiesAsTheSettingsSay) {
  // The settings lie one folder above where the program starts.
  fs::create_directories(m_dir / "work");
  std::ofstream(m_dir / "customization-icon-settings.json")
      << R"({"fov": 30, "eye": [1, -3, 0.6], "center": [0, 0, 0.45], "lightDir0": [0, -1, 2],)"
      << R"( "lightIntensity0": 1.5, "lightColor0": [1, 0.15, 0.15], "lightDir1": [3, 0, 0],)"
      << R"( "lightIntensity1": 1.5, "lightColor1": [0.15, 1, 0.15],)"
      << R"( "options": {"Hair": {"pose": "Hairpose"}, "Torso": {}, "Hat": {"pose": "Hatpose"}}})";
  const fs::path out = m_dir / "out";
  const ProgramRun result = run("--hidden --customization -o '" + out.string() + "'", m_dir / "work");
  ASSERT_EQ(result.iExitCode, 0) << result.sOutput;
  EXPECT_NE(result.sOutput.find("Failed to find category for name 'Hat'"), std::string::npos)
      << result.sOutput;
  // The shipped hair has both bodies; torso garments the male one only; other categories none.
  const std::string sHair = "c429607b-4386-4058-982f-0dab6f210439";
  const std::string sTorso = "47ee844c-0028-404d-9293-1b4f3df8a4ea";
  std::vector<fs::path> vecExpected;
  for (const char* szPass : {"diffuse", "normal", "final"}) {
    for (const char* szBody : {"male", "female"})
      vecExpected.push_back(out / "CustomizationIcons/Hair" / sHair /
                            (sHair + "_" + szPass + "_" + szBody + ".png"));
    vecExpected.push_back(out / "CustomizationIcons/Torso" / sTorso / (sTorso + "_" + szPass + "_male.png"));
  }
  for (const fs::path& path : vecExpected) {
    const ReadPicture picture = readPicture(path);
    EXPECT_EQ(picture.uWidth, 2048u) << path;
  }
  EXPECT_FALSE(fs::exists(out / "CustomizationIcons/Torso" / sTorso / (sTorso + "_final_female.png")));
  EXPECT_FALSE(fs::exists(out / "CustomizationIcons/Gloves"));
  expectPassesShowTheirOwn(out / "CustomizationIcons/Torso" / sTorso, sTorso);
  for (const char* szPass : {"diffuse", "normal", "final"})
    keepShot(out / "CustomizationIcons/Torso" / sTorso / (sTorso + "_" + szPass + "_male.png"),
             std::string("customization-torso-") + szPass);
  for (const std::string& sName : {sHair + "_male", sHair + "_female", sTorso + "_male"}) {
    const ReadPicture icon = readPicture(out / "CustomizationIconsFinal" / (sName + ".png"));
    ASSERT_EQ(icon.uWidth, 96u) << sName;
    size_t uDrawn = 0;
    for (const std::array<uint8_t, 4>& p : icon.vecPixels)
      uDrawn += p != icon.vecPixels.front();
    EXPECT_GT(uDrawn, 20u) << sName << ": the icon shows nothing";
    keepShot(out / "CustomizationIconsFinal" / (sName + ".png"), "customization-" + sName);
  }
  EXPECT_FALSE(fs::exists(out / "CustomizationIconsFinal" / (sTorso + "_female.png")));
}

// Runs over the built-in data that make nothing say why and fail: without the customisation
// settings no pose is known (4); the shipped data has no blueprint (4); the one shipped prefab is
// water, which the icon scene does not draw, so its picture would be the background alone (3, and
// no picture is kept).
TEST_F(KilnworksProgram, BuiltInRunsThatMakeNothingSayWhyAndFail) {
  useDataCopy();
  fs::create_directories(m_dir / "work");
  const fs::path out = m_dir / "out";
  struct Case {
    std::string sArguments;
    int iExitCode;
    const char* szLine;
  };
  for (const Case& c :
       {Case{"--customization -o '" + out.string() + "'", 4, "customization-icon-settings.json' ("},
        Case{"--blueprint", 4,
             "No \".blueprint\" file was found in the data folders; no blueprint icon was made"},
        Case{"--prefab", 3, "PrefabIcons/Water.png' shows nothing but the background; it is not kept"}}) {
    SCOPED_TRACE(c.sArguments);
    const ProgramRun result = run("--hidden " + c.sArguments, m_dir / "work");
    EXPECT_EQ(result.iExitCode, c.iExitCode) << result.sOutput;
    EXPECT_NE(result.sOutput.find(c.szLine), std::string::npos) << result.sOutput;
  }
  EXPECT_FALSE(fs::exists(out / "CustomizationIcons"));
  EXPECT_FALSE(fs::exists(dataRoot("Survival") / "Gui/PrefabIcons/Water.png"));
}

TEST_F(KilnworksProgram, ATerrainAssetsModGetsTheIconsOfItsOwnAssetsOnly) {
  // A mod of one asset of its own, drawn with a shipped model, in its own asset set list.
  const std::string sId = "0f000000-0000-4000-8000-0000000a55e7";
  const std::string sAsset = "0f000000-0000-4000-8000-00000000b01d";
  const fs::path mod = m_dir / "Rocks";
  fs::create_directories(mod / "Terrain/Database/AssetSets");
  std::ofstream(mod / "description.json")
      << R"({"name": "Rocks", "type": "Terrain Assets", "localId": ")" << sId << "\"}";
  std::ofstream(mod / "Terrain/Database/assetsets.assetdb")
      << R"({"assetSetList": [{"assetSet": "$CONTENT_DATA/Terrain/Database/AssetSets/rocks.json"}]})";
  std::ofstream(mod / "Terrain/Database/AssetSets/rocks.json")
      << R"({"assetListRenderable": [{"uuid": ")" << sAsset
      << R"(", "name": "big_rock", "renderable": "$GAME_DATA/Terrain/Assets/rock_01.rend"}]})";
  fs::create_directories(mod / "Gui/AssetIcons");
  std::ofstream(mod / "Gui/AssetIcons/stale.png") << "old";
  const ProgramRun result = run("--hidden --ugc '" + mod.string() + "'");
  ASSERT_EQ(result.iExitCode, 0) << result.sOutput;
  EXPECT_FALSE(fs::exists(mod / "Gui/AssetIcons/stale.png"));
  expectFramedIcon(mod / "Gui/AssetIcons" / (sAsset + ".png"));
  size_t uIcons = 0;
  for (const auto& entry : fs::directory_iterator(mod / "Gui/AssetIcons"))
    uIcons += entry.is_regular_file();
  EXPECT_EQ(uIcons, 1u) << "the game's own assets are not drawn for the mod";
  // The run ends once the mod's model has its impostor cached.
  EXPECT_NE(result.sOutput.find("Generating Asset Impostors"), std::string::npos) << result.sOutput;
  EXPECT_TRUE(fs::exists(m_dir / "user/Cache/Impostor" / (sAsset + ".ico")));
}

} // namespace entity_icon_program_test

// Runs the Kilnworks program from its command line, as a user does, in a folder of its own.
#include "KilnworksProgramRun.h"
#include "support/CaseNames.h"
#include "support/CustomGameFolder.h"
#include "support/TestImages.h"

#include <FreeImage.h>
#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace kilnworks_program_test {

namespace {

class KilnworksWrongOption : public KilnworksProgram, public testing::WithParamInterface<const char*> {};

TEST_P(KilnworksWrongOption, PrintsTheUsageAndExitsWithOneBeforeStartingAnything) {
  const ProgramRun result = run(GetParam());
  EXPECT_EQ(result.iExitCode, 1) << result.sOutput;
  EXPECT_EQ(result.sOutput.rfind("Error parsing options ", 0), 0u) << result.sOutput;
  EXPECT_NE(result.sOutput.find("Usage:\n  Kilnworks [OPTION...]"), std::string::npos) << result.sOutput;
  EXPECT_NE(result.sOutput.find("--create-atlas"), std::string::npos) << result.sOutput;
  EXPECT_EQ(result.sOutput.find("Tool window opened"), std::string::npos) << result.sOutput;
  EXPECT_FALSE(hasLogs());
}

INSTANTIATE_TEST_SUITE_P(Cases, KilnworksWrongOption,
                         testing::Values("--help", "--atlas", "-x", "--ugc", "--asset --output",
                                         "--cache=perhaps"),
                         CommandLineName());

TEST_F(KilnworksProgram, StartsWithItsWindowAndEndsByItself) {
  // Kilnworks does not compare itself with the game: a stamp of another version does not stop it.
  std::ofstream(m_dir / "Boltvale.version") << "99.0.0.0\n";
  // In a folder of its own: the customisation run makes its output folder there.
  // Without customisation settings above that folder the run makes nothing, and says so.
  const ProgramRun result = run("--customization --prefab -i in -o out --dont-overwrite-icons", m_dir.str());
  EXPECT_EQ(result.iExitCode, 4) << result.sOutput;
  EXPECT_NE(result.sOutput.find("no customisation icon was made"), std::string::npos) << result.sOutput;
  EXPECT_NE(result.sOutput.find("Tool window opened: 'Boltvale Kilnworks' 1280 x 720"), std::string::npos)
      << result.sOutput;
  EXPECT_EQ(result.sOutput.find("(hidden)"), std::string::npos) << result.sOutput;
  EXPECT_NE(result.sOutput.find("Tool window closed"), std::string::npos) << result.sOutput;
  EXPECT_EQ(result.sOutput.find("Version Error"), std::string::npos) << result.sOutput;
  EXPECT_EQ(result.sOutput.find("Application Version"), std::string::npos) << result.sOutput;
  // Its log files take the program's name.
  bool bNamed = false;
  for (const auto& entry : std::filesystem::directory_iterator(logDir()))
    bNamed = bNamed || entry.path().filename().string().rfind("Kilnworks-", 0) == 0;
  EXPECT_TRUE(bNamed);
}

TEST_F(KilnworksProgram, RunsWithoutShowingItsWindow) {
  // Without a process option it draws the shape icons of the three built-in roots into their atlases.
  useDataCopy();
  const ProgramRun result = run("--hidden");
  EXPECT_EQ(result.iExitCode, 0) << result.sOutput;
  for (const char* szAtlas :
       {"Data/Gui/IconMap", "ChallengeData/Gui/IconMapChallenge", "Survival/Gui/IconMapSurvival"})
    for (const char* szExtension : {".png", ".xml"})
      EXPECT_TRUE(std::filesystem::exists(m_install / "data" / (std::string(szAtlas) + szExtension)))
          << szAtlas << szExtension;
  EXPECT_NE(result.sOutput.find("Tool window opened: 'Boltvale Kilnworks' 1280 x 720 (hidden)"),
            std::string::npos)
      << result.sOutput;
}

// A picture of one colour, size x size.
void writePicture(const std::filesystem::path& path, uint32_t uSize, const std::array<uint8_t, 4>& rgba) {
  FIBITMAP* pBitmap = FreeImage_Allocate(int(uSize), int(uSize), 32);
  for (uint32_t y = 0; y < uSize; ++y) {
    uint8_t* pLine = FreeImage_GetScanLine(pBitmap, int(y));
    for (uint32_t x = 0; x < uSize; ++x) {
      pLine[x * 4 + FI_RGBA_RED] = rgba[0];
      pLine[x * 4 + FI_RGBA_GREEN] = rgba[1];
      pLine[x * 4 + FI_RGBA_BLUE] = rgba[2];
      pLine[x * 4 + FI_RGBA_ALPHA] = rgba[3];
    }
  }
  FreeImage_Save(FIF_PNG, pBitmap, path.string().c_str(), 0);
  FreeImage_Unload(pBitmap);
}

// The description's icon points by name ("x y").
std::map<std::string, std::pair<int, int>> readPoints(const std::filesystem::path& path,
                                                      std::string& sTexture) {
  std::map<std::string, std::pair<int, int>> mapPoints;
  tinyxml2::XMLDocument document;
  if (document.LoadFile(path.string().c_str()) != tinyxml2::XML_SUCCESS) return mapPoints;
  const tinyxml2::XMLElement* pGroup =
      document.FirstChildElement("MyGUI")->FirstChildElement("Resource")->FirstChildElement("Group");
  sTexture = pGroup->Attribute("texture");
  for (const tinyxml2::XMLElement* pIndex = pGroup->FirstChildElement("Index"); pIndex != nullptr;
       pIndex = pIndex->NextSiblingElement("Index")) {
    int iX = -1, iY = -1;
    std::sscanf(pIndex->FirstChildElement("Frame")->Attribute("point"), "%d %d", &iX, &iY);
    mapPoints[pIndex->Attribute("name")] = {iX, iY};
  }
  return mapPoints;
}

TEST_F(KilnworksProgram, CreateAtlasPacksAFolderOfIconsWhereItsIndexSays) {
  // Seven icons of different colours: a 512 x 256 atlas of five a row.
  std::filesystem::create_directories(m_dir / "icons");
  std::map<std::string, std::array<uint8_t, 4>> mapColours;
  for (int i = 0; i < 7; ++i) {
    const std::array<uint8_t, 4> rgba = {uint8_t(30 * i + 10), uint8_t(200 - 20 * i),
                                         uint8_t(i % 2 ? 250 : 40), uint8_t(i == 3 ? 100 : 255)};
    const std::string sName = "icon" + std::to_string(i);
    mapColours[sName] = rgba;
    writePicture(m_dir / "icons" / (sName + ".png"), 96, rgba);
  }
  const ProgramRun result = run("--hidden --create-atlas -i '" + (m_dir / "icons").string() + "' -o '" +
                                (m_dir / "Gui" / "IconMap").string() + "'");
  ASSERT_EQ(result.iExitCode, 0) << result.sOutput;
  EXPECT_NE(result.sOutput.find("Creating Icon Atlas"), std::string::npos) << result.sOutput;
  std::string sTexture;
  const auto mapPoints = readPoints(m_dir / "Gui" / "IconMap.xml", sTexture);
  EXPECT_EQ(sTexture, "IconMap.png");
  ASSERT_EQ(mapPoints.size(), 8u) << "the seven icons and \"Empty\"";
  FIBITMAP* pAtlas = FreeImage_Load(FIF_PNG, (m_dir / "Gui" / "IconMap.png").string().c_str(), 0);
  ASSERT_NE(pAtlas, nullptr);
  EXPECT_EQ(FreeImage_GetWidth(pAtlas), 512u);
  EXPECT_EQ(FreeImage_GetHeight(pAtlas), 256u);
  for (const auto& [sName, rgba] : mapColours) {
    const auto [iX, iY] = mapPoints.at(sName);
    // The icon's corners and middle, read back from the atlas picture (rows counted from the top).
    for (const auto& [iDx, iDy] : {std::pair{0, 0}, std::pair{95, 95}, std::pair{48, 48}}) {
      RGBQUAD colour{};
      ASSERT_TRUE(FreeImage_GetPixelColor(pAtlas, unsigned(iX + iDx),
                                          FreeImage_GetHeight(pAtlas) - 1 - unsigned(iY + iDy), &colour));
      EXPECT_EQ((std::array<uint8_t, 4>{colour.rgbRed, colour.rgbGreen, colour.rgbBlue, colour.rgbReserved}),
                rgba)
          << sName << " at " << iX + iDx << " " << iY + iDy;
    }
  }
  FreeImage_Unload(pAtlas);
}

TEST_F(KilnworksProgram, APictureThatFailsIsNamedTheRestIsPackedAndTheRunFailsWithTheCount) {
  std::filesystem::create_directories(m_dir / "icons");
  writePicture(m_dir / "icons" / "good.png", 96, {255, 0, 0, 255});
  std::ofstream(m_dir / "icons" / "broken.png") << "this is no picture";
  writePicture(m_dir / "icons" / "huge.png", 400, {0, 255, 0, 255});
  const ProgramRun result = run("--hidden --create-atlas -i '" + (m_dir / "icons").string() + "' -o '" +
                                (m_dir / "out" / "Set").string() + "'");
  EXPECT_EQ(result.iExitCode, 3) << result.sOutput;
  EXPECT_NE(result.sOutput.find("broken.png (file not found probably)"), std::string::npos) << result.sOutput;
  EXPECT_NE(result.sOutput.find("huge.png (400 x 400) is not 96 x 96"), std::string::npos) << result.sOutput;
  EXPECT_NE(result.sOutput.find("Kilnworks finished with 2 failed items"), std::string::npos)
      << result.sOutput;
  std::string sTexture;
  const auto mapPoints = readPoints(m_dir / "out" / "Set.xml", sTexture);
  // Listed by name: broken, good, huge; only good took a cell, the one after "Empty"'s, and the
  // others point at "Empty".
  EXPECT_EQ(mapPoints.at("broken"), std::make_pair(0, 0));
  EXPECT_EQ(mapPoints.at("good"), std::make_pair(96, 0));
  EXPECT_EQ(mapPoints.at("huge"), std::make_pair(0, 0));
  EXPECT_TRUE(std::filesystem::exists(m_dir / "out" / "Set.png"));
}

TEST_F(KilnworksProgram, AnAtlasWithoutItsFolderOrOutputIsRefused) {
  ProgramRun result = run("--hidden --create-atlas -i '" + (m_dir / "nowhere").string() + "' -o out");
  EXPECT_EQ(result.iExitCode, 4) << result.sOutput;
  EXPECT_NE(result.sOutput.find("Path doesn't exist '"), std::string::npos) << result.sOutput;
  result = run("--hidden --create-atlas -i somewhere");
  EXPECT_EQ(result.iExitCode, 4) << result.sOutput;
  EXPECT_NE(result.sOutput.find("Missing --output path argument"), std::string::npos) << result.sOutput;
}

// The files of a cache folder whose names start with the stem.
size_t cacheFiles(const std::filesystem::path& folder, const std::string& sStem) {
  size_t uCount = 0;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error))
    uCount += entry.path().filename().string().rfind(sStem + "_", 0) == 0;
  return uCount;
}

// A blocks-and-parts mod of one renderable, its own mesh and texture, in the folder.
void writeCrateMod(const std::filesystem::path& mod) {
  const std::string sId = "0f000000-0000-4000-8000-00000000c0de";
  std::filesystem::create_directories(mod / "Objects" / "Mesh");
  std::filesystem::create_directories(mod / "Objects" / "Renderable");
  std::filesystem::create_directories(mod / "Objects" / "Textures");
  std::ofstream(mod / "description.json")
      << R"({"name": "Crate", "type": 2, "version": 1, "localId": ")" << sId << "\"}";
  std::ofstream(mod / "Objects" / "Mesh" / "crate.obj") << "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\n"
                                                        << "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\nvn 0 0 1\n"
                                                        << "f 1/1/1 2/2/1 3/3/1\nf 1/1/1 3/3/1 4/4/1\n";
  writeTga(mod / "Objects" / "Textures" / "crate_dif.tga", 64, 64, [](uint32_t uX, uint32_t) {
    return TestPixel{uint8_t(uX * 4), 90, 40, 255};
  });
  const std::string sKey = "$CONTENT_" + sId;
  std::ofstream(mod / "Objects" / "Renderable" / "crate.rend")
      << R"({"lodList": [{"mesh": ")" << sKey << R"(/Objects/Mesh/crate.obj", "subMeshList": [)"
      << R"({"material": "Default", "textureList": [")" << sKey
      << R"(/Objects/Textures/crate_dif.tga"]}]}]})";
}

// Every regular file below the folder by its path there, with its bytes.
std::map<std::string, std::string> folderFiles(const std::filesystem::path& folder) {
  std::map<std::string, std::string> mapFiles;
  std::error_code error;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder, error))
    if (entry.is_regular_file())
      mapFiles[std::filesystem::relative(entry.path(), folder).generic_string()] =
          readFileBytes(entry.path());
  return mapFiles;
}

TEST_F(KilnworksProgram, TheCacheOfAModHoldsItsRenderablesMeshAndTexture) {
  const std::filesystem::path mod = m_dir / "Crate";
  writeCrateMod(mod);
  const ProgramRun result = run("--hidden --ugc '" + mod.string() + "' --cache");
  EXPECT_EQ(result.iExitCode, 0) << result.sOutput;
  EXPECT_NE(result.sOutput.find("Setting up UGC manager.."), std::string::npos) << result.sOutput;
  EXPECT_NE(result.sOutput.find("Caching Renderables"), std::string::npos) << result.sOutput;
  // A content's caches travel with it, in its own folder.
  const std::filesystem::path cache = mod / "Cache";
  EXPECT_GE(cacheFiles(cache / "Mesh", "crate"), 1u);
  EXPECT_GE(cacheFiles(cache / "Textures", "crate_dif"), 1u);
}

// The cache run compiles its shaders beside its other steps, on a pool of their own: a mod's run
// held to one processor writes the same files as one on every processor. The shader caches come
// from the first run for both (the driver's compiled code names the processor count it was built
// for), so that the one-processor run compiles nothing.
TEST_F(KilnworksProgram, TheCacheOfAModIsTheSameOnOneProcessorAndOnAll) {
  const std::filesystem::path allMod = m_dir / "all" / "Crate", oneMod = m_dir / "one" / "Crate";
  writeCrateMod(allMod);
  writeCrateMod(oneMod);
  m_user = m_dir / "all" / "user";
  // Its compiles on as many loader contexts as the processors this test is counted for.
  m_sLauncher = "RIGWORK_GL_LOADER_CONTEXTS=3 ";
  ProgramRun result = run("--hidden --ugc '" + allMod.string() + "' --cache");
  ASSERT_EQ(result.iExitCode, 0) << result.sOutput;
  const std::filesystem::path shaders = std::filesystem::path("Cache") / "Shaders";
  std::filesystem::create_directories(m_dir / "one" / "user" / shaders);
  std::filesystem::copy(m_user / shaders, m_dir / "one" / "user" / shaders,
                        std::filesystem::copy_options::recursive);
  m_user = m_dir / "one" / "user";
  m_sLauncher = "taskset -c 0 ";
  result = run("--hidden --ugc '" + oneMod.string() + "' --cache");
  ASSERT_EQ(result.iExitCode, 0) << result.sOutput;
  EXPECT_NE(result.sOutput.find("Starting task manager with 1 threads"), std::string::npos) << result.sOutput;

  const auto allModFiles = folderFiles(allMod), oneModFiles = folderFiles(oneMod);
  EXPECT_GE(cacheFiles(allMod / "Cache" / "Mesh", "crate"), 1u);
  EXPECT_EQ(allModFiles.size(), oneModFiles.size());
  EXPECT_TRUE(allModFiles == oneModFiles) << "the mod's caches and icons differ";
  // The user folders' caches (the rest of a user folder, such as its identity, is its own).
  const auto allUser = folderFiles(m_dir / "all" / "user" / "Cache"),
             oneUser = folderFiles(m_dir / "one" / "user" / "Cache");
  ASSERT_FALSE(allUser.empty());
  for (const auto& [sName, sBytes] : allUser) {
    const auto found = oneUser.find(sName);
    if (found == oneUser.end())
      ADD_FAILURE() << sName << " is missing on one processor";
    else
      EXPECT_TRUE(found->second == sBytes) << sName << " differs";
  }
  EXPECT_EQ(allUser.size(), oneUser.size());
}

// The lines of the output that report an error.
std::vector<std::string> errorLines(const std::string& sOutput) {
  std::vector<std::string> vecLines;
  size_t uStart = 0;
  while (uStart < sOutput.size()) {
    const size_t uEnd = std::min(sOutput.find('\n', uStart), sOutput.size());
    const std::string sLine = sOutput.substr(uStart, uEnd - uStart);
    if (sLine.find("ERROR") != std::string::npos) vecLines.push_back(sLine);
    uStart = uEnd + 1;
  }
  return vecLines;
}

// The cache run over the shipped data loads every renderable, ground material set, shape, texture
// and shader of it: nothing of it is broken, so nothing is reported as broken.
TEST_F(KilnworksProgram, TheCacheOfTheShippedContentIsMadeWithoutAnError) {
  const ProgramRun result = run("--hidden --cache");
  EXPECT_EQ(result.iExitCode, 0) << result.sOutput.substr(
      result.sOutput.size() > 4000 ? result.sOutput.size() - 4000 : 0);
  EXPECT_NE(result.sOutput.find("Caching Renderables"), std::string::npos);
  EXPECT_NE(result.sOutput.find("Cache run phases: "), std::string::npos);
  const std::vector<std::string> vecErrors = errorLines(result.sOutput);
  EXPECT_TRUE(vecErrors.empty()) << vecErrors.size() << " error lines, the first: " << vecErrors.front();
}

// What of a mod cannot be cached is named, the rest is cached, and the run fails with the count.
TEST_F(KilnworksProgram, TheCacheOfAModNamesWhatItCannotCacheAndTheRunFails) {
  const std::filesystem::path mod = m_dir / "Crate";
  writeCrateMod(mod);
  const std::string sKey = "$CONTENT_0f000000-0000-4000-8000-00000000c0de";
  struct Broken {
    const char* szFile;
    std::string sText;
    std::string sReported;
  };
  const std::vector<Broken> vecBroken = {
      {"Objects/Renderable/torn.rend", R"({"lodList": [)",
       "The renderable '" + sKey + "/Objects/Renderable/torn.rend' is not cached: it cannot be read"},
      {"Objects/Renderable/strange.rend",
       R"({"lodList": [{"mesh": ")" + sKey +
           R"(/Objects/Mesh/crate.obj", "subMeshList": [{"material": "Velvet"}]}]})",
       "The renderable '" + sKey +
           "/Objects/Renderable/strange.rend' names materials its category 3 does not have: 'Velvet'"},
      {"Terrain/GroundMaterials/groundmaterialset_bare.json", R"({"groundMaterials": {"width": 64}})",
       "The ground material set '" + sKey +
           "/Terrain/GroundMaterials/groundmaterialset_bare.json' is not cached"},
  };
  for (const Broken& broken : vecBroken) {
    std::filesystem::create_directories((mod / broken.szFile).parent_path());
    std::ofstream(mod / broken.szFile) << broken.sText;
  }
  const ProgramRun result = run("--hidden --ugc '" + mod.string() + "' --cache");
  EXPECT_EQ(result.iExitCode, 3) << result.sOutput;
  for (const Broken& broken : vecBroken)
    EXPECT_NE(result.sOutput.find(broken.sReported), std::string::npos) << broken.szFile << "\n"
                                                                        << result.sOutput;
  EXPECT_NE(result.sOutput.find("Kilnworks finished with 3 failed items"), std::string::npos)
      << result.sOutput;
  EXPECT_GE(cacheFiles(mod / "Cache" / "Mesh", "crate"), 1u);
}

// One kind of a custom game's content, as the cache run reads it: the files that hold it, which
// name one file that is not there, and the line its loader writes naming that file, which shows that
// the kind was read in its own step of the run.
struct ContentKind {
  const char* szStep;
  std::vector<std::pair<std::string, std::string>> vecFiles;
  std::string sReported;
};

std::vector<ContentKind> contentKinds(const std::string& sKey) {
  return {
      {"Caching Tools",
       {{"Tools/Database/toolsets.tooldb",
         R"({"toolSetList": [")" + sKey + R"(/Tools/Database/ToolSets/probe.json"]})"},
        {"Tools/Database/ToolSets/probe.json",
         R"({"toolList": [{"uuid": "0c0c0c0c-1111-4222-8333-555555555555", "name": "Probe tool",)"
         R"( "previewRenderable": ")" +
             sKey + R"(/Tools/missing_tool.rend"}]})"}},
       "Failed to parse '" + sKey + "/Tools/missing_tool.rend'. File not found!"},
      {"Caching Assets",
       {{"Terrain/Database/assetsets.assetdb",
         R"({"assetSetList": [{"assetSet": ")" + sKey + R"(/Terrain/Database/AssetSets/probe.json"}]})"},
        {"Terrain/Database/AssetSets/probe.json",
         R"({"assetListRenderable": [{"uuid": "0d0d0d0d-1111-4222-8333-555555555555", "name": "probe_asset",)"
         R"( "col": ")" +
             sKey + R"(/Terrain/missing_asset.obj"}]})"}},
       "Collision mesh '" + sKey + "/Terrain/missing_asset.obj' is missing or empty"},
      {"Caching Characters",
       {{"Characters/Database/charactersets.characterdb",
         R"({"characterSetList": [")" + sKey + R"(/Characters/Database/Sets/probe.characterset"]})"},
        {"Characters/Database/Sets/probe.characterset",
         R"({"characters": [{"uuid": "0e0e0e0e-1111-4222-8333-555555555555", "character": {"scriptPath": "", "scriptClass": ""},)"
         R"( "tumble": {"col": ")" +
             sKey + R"(/Characters/missing_tumble.col"}, "mass": 75.0}]})"}},
       "Collision mesh '" + sKey + "/Characters/missing_tumble.col' is missing or empty"},
      {"Caching Harvestables",
       {{"Harvestables/Database/harvestablesets.harvestabledb",
         R"({"harvestableSetList": [{"name": ")" + sKey +
             R"(/Harvestables/Database/HarvestableSets/probe.json"}]})"},
        // Drawn from a mesh and a texture only its definition names.
        {"Harvestables/Database/HarvestableSets/probe.json",
         R"({"harvestableList": [{"uuid": "3f6b2c10-8a4e-4d2b-9c71-5e0a1b2c3d99", "name": "probe_harvest",)"
         R"( "size": 1, "material": "Rock", "col": ")" +
             sKey + R"(/Harvestables/missing_harvest.obj", "renderable": {"lodList": [{"mesh": ")" + sKey +
             R"(/Harvestables/probe_harvest.obj", "subMeshList": [{"material": "Default", "textureList": [")" +
             sKey + R"(/Harvestables/probe_harvest_dif.tga"]}]}]}}]})"}},
       "Collision mesh '" + sKey + "/Harvestables/missing_harvest.obj' is missing or empty"},
      {"Caching Particles",
       {{"Particles/particles.json", R"({"particleSystemList": ["missing_particle.json"]})"}},
       "Failed to parse '" + sKey + "/Particles/missing_particle.json'. File not found!"},
      {"Caching Effect",
       {{"Effects/Database/effectsets.effectdb",
         R"({"effectSetList": [{"path": ")" + sKey +
             R"(/Effects/Database/EffectSets/missing_effects.json"}]})"}},
       "Failed to parse '" + sKey + "/Effects/Database/EffectSets/missing_effects.json'. File not found!"},
  };
}

// A square mesh of its own, as a modder's exported model.
const char* const kSquareMesh =
    "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nvt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\nvn 0 0 1\n"
    "f 1/1/1 2/2/1 3/3/1\nf 1/1/1 3/3/1 4/4/1\n";

// A custom game's cache run installs it and loads each kind of its content through the manager the
// game loads that kind with, each in a step of its own after the renderables and ground material
// sets, and releases them; a loader's failure is its own line, not a failed item. Its part and its
// harvestable, drawn from meshes and textures only their definitions name, end in its caches.
TEST_F(KilnworksProgram, TheCacheOfACustomGameReadsEveryKindOfItsContentInItsOwnStep) {
  custom_game_folder::GameFolder game;
  const std::string sKey = "$CONTENT_" + game.sLocalId;
  const std::vector<ContentKind> vecKinds = contentKinds(sKey);
  for (const ContentKind& kind : vecKinds)
    game.vecFiles.insert(game.vecFiles.end(), kind.vecFiles.begin(), kind.vecFiles.end());
  game.vecFiles.push_back({"Objects/Database/shapesets.shapedb",
                           R"({"shapeSetList": [")" + sKey + R"(/Objects/Database/ShapeSets/probe.json"]})"});
  game.vecFiles.push_back(
      {"Objects/Database/ShapeSets/probe.json",
       R"({"partList": [{"uuid": "0b0b0b0b-1111-4222-8333-555555555555", "name": "Probe", "color": "df7f01",)"
       R"( "box": {"x": 1, "y": 1, "z": 1}, "physicsMaterial": "Metal", "renderable": {"lodList": [{"mesh": ")" +
           sKey +
           R"(/Objects/Mesh/probe_part.obj", "subMeshList": [{"material": "Default", "textureList": [")" +
           sKey + R"(/Objects/Textures/probe_part_dif.tga"]}]}]}}]})"});
  game.vecFiles.push_back({"Objects/Mesh/probe_part.obj", kSquareMesh});
  game.vecFiles.push_back({"Harvestables/probe_harvest.obj", kSquareMesh});
  const std::filesystem::path folder = custom_game_folder::write(m_dir / "Mods", game);
  ASSERT_FALSE(folder.empty());
  std::filesystem::create_directories(folder / "Objects" / "Textures");
  for (const char* szTexture : {"Objects/Textures/probe_part_dif.tga", "Harvestables/probe_harvest_dif.tga"})
    writeTga(folder / szTexture, 32, 32, [](uint32_t uX, uint32_t) {
      return TestPixel{uint8_t(uX * 8), 90, 40, 255};
    });

  const ProgramRun result = run("--hidden --ugc '" + folder.string() + "' --cache");
  EXPECT_EQ(result.iExitCode, 0) << result.sOutput;
  // The steps in their order, each loader's line inside its own step.
  const auto stepAt = [&result](const std::string& sStep) {
    return result.sOutput.find("-----------------------" + sStep + "-----------------------");
  };
  size_t uLast = stepAt("Caching Renderables") == std::string::npos ? stepAt("Processing Content Paths")
                                                                    : stepAt("Caching Renderables");
  ASSERT_NE(uLast, std::string::npos) << result.sOutput;
  for (size_t i = 0; i < vecKinds.size(); ++i) {
    const size_t uStep = stepAt(vecKinds[i].szStep);
    ASSERT_NE(uStep, std::string::npos) << vecKinds[i].szStep << "\n" << result.sOutput;
    EXPECT_GT(uStep, uLast) << vecKinds[i].szStep;
    const size_t uEnd = i + 1 < vecKinds.size() ? stepAt(vecKinds[i + 1].szStep) : stepAt("Caching Textures");
    const size_t uReported = result.sOutput.find(vecKinds[i].sReported, uStep);
    EXPECT_TRUE(uReported != std::string::npos && uReported < uEnd)
        << vecKinds[i].szStep << ": " << vecKinds[i].sReported << "\n"
        << result.sOutput;
    uLast = uStep;
  }
  const std::filesystem::path cache = folder / "Cache";
  for (const char* szStem : {"probe_part", "probe_harvest"})
    EXPECT_GE(cacheFiles(cache / "Mesh", szStem), 1u) << szStem;
  for (const char* szStem : {"probe_part_dif", "probe_harvest_dif"})
    EXPECT_GE(cacheFiles(cache / "Textures", szStem), 1u) << szStem;
}

TEST_F(KilnworksProgram, UserContentThatIsNotFoundIsNamedAndTheRunFails) {
  const ProgramRun result = run("--hidden --ugc '" + (m_dir / "NoSuchMod").string() + "' --cache");
  EXPECT_EQ(result.iExitCode, 4) << result.sOutput;
  EXPECT_NE(result.sOutput.find("Could not find user content: '" + (m_dir / "NoSuchMod").string() + "'"),
            std::string::npos)
      << result.sOutput;
}

} // namespace

} // namespace kilnworks_program_test

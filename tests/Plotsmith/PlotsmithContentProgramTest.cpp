// What the Plotsmith program gives the editor: the part controllers and the game's effects, so a
// light part placed in a blueprint starts its light where the part stands; and the content "--ugc"
// names, which the editor then works on (its blueprints and prefabs in the library, the prefab
// entries of the entity menu).
#include "Boltvale/program/MenuDriver.h"
#include "PlotsmithCommon/AssetLibraryWindow.h"
#include "PlotsmithCommon/BlueprintEntityType.h"
#include "PlotsmithCommon/EditorTables.h"
#include "PlotsmithCommon/OpenTileWindow.h"
#include "PlotsmithCommon/PlotsmithInterface.h"
#include "PlotsmithDriver.h"
#include "core/MessageManager.h"
#include "core/io/DirectoryManager.h"
#include "editor/DataLibrary.h"
#include "effect/Effect.h"
#include "effect/EffectManager.h"
#include "effect/ParticleSystemManager.h"
#include "gui/PopUpManager.h"
#include "network/UniqueIdProvider.h"
#include "network/UuidNetworkMap.h"
#include "shape/ShapeManager.h"
#include "ugc/UgcBase.h"

#include <MyGUI.h>
#include <fstream>
#include <glm/geometric.hpp>

namespace plotsmith_content_program_test {

namespace {

using namespace plotsmith_driver;

// Adds nothing to ProgramSteps but a suite name. The three light tests follow one pattern: write a
// shape set, load it, create a blueprint entity whose shapeId is the uuid in that set, then look
// at the effects the blueprint type reports for the entity.
class PlotsmithLights : public ProgramSteps {};

// Steps come as a name, a condition to wait for and an action. An ASSERT inside an action returns
// from that lambda alone, so the second action checks again that the entity exists before using
// it.
TEST_F(PlotsmithLights, ABlueprintsSpotLightStartsItsLightWhereItsPartStands) {
  const char* kSpot = "3c1b2c3d-4e5f-4a6b-8c7d-8e9fa0b1c2d3";
  std::string sSet;
  // Called from the first step rather than before the run. The uuid it writes must be the one in
  // sText, so both are built from kSpot.
  const auto writeSet = [&] {
    // Shape sets are read from the data roots: the user's temporary folder is one.
    const std::filesystem::path set = DirectoryManager::resolvePath("$TEMP_DATA/lights.json");
    std::filesystem::create_directories(set.parent_path());
    sSet = "$TEMP_DATA/lights.json";
    // The stream is a temporary, destroyed at the end of the statement. The file is therefore
    // flushed and closed before loadShapeSet reads it.
    std::ofstream(set) << R"({"partList": [{"uuid": ")" << kSpot
                       << R"(", "renderable": {"lodList": []}, "box": {"x": 1, "y": 1, "z": 1},
         "color": "40C0FF", "spotLight": {"effect": "Headlight - Light", "defaultLuminance": 30}}]})";
  };
  // One body with one child, at cell (8, 0, 4). The cell is off the origin along x and z, so a
  // light left at the blueprint's own origin would miss the position expected below.
  const std::string sText = std::string(R"(?JB:{"version": 4, "bodies": [{"childs": [{"shapeId": ")") +
                            kSpot + R"(", "pos": [8, 0, 4], "xaxis": 1, "zaxis": 3}]}]})";
  plotsmith::Entity placed;
  std::vector<const Effect*> vecLights;
  runSteps({
      {"the editor runs",
       [](PlotsmithStandalone& app) { return app.getRenderedFrames() > 2 && app.getCore(); },
       [&](PlotsmithStandalone& app) {
         ASSERT_NE(g_rigworkShapeManager, nullptr);
         writeSet();
         // Comes before createEntity, because the blueprint refers to the part by uuid alone and
         // the set is what describes that part and its spotLight.
         ASSERT_TRUE(g_rigworkShapeManager->loadShapeSet(sSet, 0, 0));
         plotsmith::EntityCreateArgs args = plotsmith::EntityCreateArgs::makeBlueprint(
             Transform(Vec3(10.0f, 20.0f, 1.0f), Quat(1, 0, 0, 0), Vec3(1.0f)), sText, 0, {});
         placed = app.getCore()->m_pEntities->createEntity(args);
       }},
      {"the light plays", [](PlotsmithStandalone&) { return true; },
       [&](PlotsmithStandalone& app) {
         ASSERT_TRUE(placed.exists());
         auto* pKind = app.getCore()->m_pEntities->getEntityType<plotsmith::BlueprintEntityType>();
         ASSERT_NE(pKind, nullptr);
         vecLights = pKind->getLightEffects(placed.id);
         ASSERT_EQ(vecLights.size(), 1u) << "the program registered the controller classes and effects";
         ASSERT_NE(vecLights[0], nullptr);
         EXPECT_TRUE(vecLights[0]->isPlaying());
         // Brings the lights to their places right before the position is read, so the check does
         // not hang on how many frames have passed.
         pKind->updateLights();
         // The part's cell centre: (8, 0, 4) cells and half a cell, from the blueprint's placement.
         EXPECT_LT(glm::distance(vecLights[0]->getPosition(), Vec3(12.125f, 20.125f, 2.125f)), 1e-4f);
       }},
  });
}

// The light plays in the entity manager's own effect library, which is the process's while the
// editor runs; once the program has shut down no service the manager made is left registered.
TEST_F(PlotsmithLights, ALightPlaysInTheEntityManagersOwnEffectLibrary) {
  const char* kSpot = "3c1b2c3d-4e5f-4a6b-8c7d-8e9fa0b1c2d5";
  const std::string sText = std::string(R"(?JB:{"version": 4, "bodies": [{"childs": [{"shapeId": ")") +
                            kSpot + R"(", "pos": [0, 0, 0], "xaxis": 1, "zaxis": 3}]}]})";
  plotsmith::Entity placed;
  // All start as false, so a step that is left early or never reached shows up as a failed
  // expectation further down.
  bool bOwnLibrary = false, bPlaying = false, bLive = false;
  runSteps({
      {"the editor runs",
       [](PlotsmithStandalone& app) { return app.getRenderedFrames() > 2 && app.getCore(); },
       [&](PlotsmithStandalone& app) {
         const std::filesystem::path set = DirectoryManager::resolvePath("$TEMP_DATA/own_lights.json");
         std::filesystem::create_directories(set.parent_path());
         std::ofstream(set) << R"({"partList": [{"uuid": ")" << kSpot
                            << R"(", "renderable": {"lodList": []}, "box": {"x": 1, "y": 1, "z": 1},
         "color": "40C0FF", "spotLight": {"effect": "Headlight - Light", "defaultLuminance": 30}}]})";
         ASSERT_NE(g_rigworkShapeManager, nullptr);
         ASSERT_TRUE(g_rigworkShapeManager->loadShapeSet("$TEMP_DATA/own_lights.json", 0, 0));
         plotsmith::EntityCreateArgs args = plotsmith::EntityCreateArgs::makeBlueprint(
             Transform(Vec3(10.0f, 20.0f, 1.0f), Quat(1, 0, 0, 0), Vec3(1.0f)), sText, 0, {});
         placed = app.getCore()->m_pEntities->createEntity(args);
       }},
      {"the light's instances started in the manager's library",
       [](PlotsmithStandalone& app) {
         // Waits for a live instance instead of a fixed number of frames. The null check comes
         // first because the condition is also asked before anything is known about the manager.
         const EffectManager* pEffects = app.getCore()->m_pEntities->getEffectManager();
         return pEffects != nullptr && !pEffects->getLiveInstances().empty();
       },
       [&](PlotsmithStandalone& app) {
         plotsmith::Entities& entities = *app.getCore()->m_pEntities;
         ASSERT_TRUE(placed.exists());
         // The null check matters: two null pointers would compare equal and pass for a shared
         // library. The comparison has to be made here, since the global is expected to be null
         // after the run.
         bOwnLibrary =
             entities.getEffectManager() != nullptr && g_rigworkEffectManager == entities.getEffectManager();
         const std::vector<const Effect*> vecLights =
             entities.getEntityType<plotsmith::BlueprintEntityType>()->getLightEffects(placed.id);
         // The size is tested first, so element 0 is not read from an empty list.
         bPlaying = vecLights.size() == 1 && vecLights[0] != nullptr && vecLights[0]->isPlaying();
         bLive = entities.getEffectManager() != nullptr &&
                 !entities.getEffectManager()->getLiveInstances().empty();
       }},
  });
  EXPECT_TRUE(bOwnLibrary) << "the process's effect library is the entity manager's";
  EXPECT_TRUE(bPlaying);
  EXPECT_TRUE(bLive) << "its instances run in that library";
  EXPECT_EQ(g_rigworkEffectManager, nullptr);
  EXPECT_EQ(g_rigworkParticleSystemManager, nullptr);
  EXPECT_EQ(g_rigworkMessageManager, nullptr);
  EXPECT_EQ(g_rigworkUuidNetworkMap, nullptr);
  EXPECT_EQ(g_rigworkUniqueIdProvider, nullptr);
}

// The light is drawn: seen from above, the ground under a blueprint's spot light (turned to shine
// down, made bright against the sunlit ground) is brighter while the light plays than once it is
// stopped, and the ground outside its cone is not.
TEST_F(PlotsmithLights, ABlueprintsSpotLightLightsTheGroundInTheDrawnFrame) {
  const char* kSpot = "3c1b2c3d-4e5f-4a6b-8c7d-8e9fa0b1c2d4";
  // zaxis is -3 here where the other light tests have 3; this is what turns the lamp towards the
  // ground.
  const std::string sText = std::string(R"(?JB:{"version": 4, "bodies": [{"childs": [{"shapeId": ")") +
                            kSpot + R"(", "pos": [0, 0, 0], "xaxis": 1, "zaxis": -3}]}]})";
  plotsmith::Entity placed;
  Shot lit, dark;
  // The frame count at the latest change. Each later step waits until the count has passed it by a
  // margin: with uAt at 10, the condition "> uAt + 5" first holds at frame 16. An action that
  // changes the picture must set it again.
  uint64_t uAt = 0;
  std::vector<const Effect*> vecLights;
  std::array<int, 2> under{}, beside{};
  runSteps({
      {"the editor runs",
       [](PlotsmithStandalone& app) { return app.getRenderedFrames() > 2 && app.getCore(); },
       [&](PlotsmithStandalone& app) {
         const std::filesystem::path set = DirectoryManager::resolvePath("$TEMP_DATA/lit.json");
         std::filesystem::create_directories(set.parent_path());
         std::ofstream(set) << R"({"partList": [{"uuid": ")" << kSpot
                            << R"(", "renderable": {"lodList": []}, "box": {"x": 1, "y": 1, "z": 1},
              "color": "FFFFFF", "spotLight": {"effect": "Headlight - Light", "defaultLuminance": 100}}]})";
         ASSERT_TRUE(g_rigworkShapeManager->loadShapeSet("$TEMP_DATA/lit.json", 0, 0));
         app.getCore()->newTile(1, 1);
         plotsmith::EntityCreateArgs args = plotsmith::EntityCreateArgs::makeBlueprint(
             Transform(Vec3(32.0f, 32.0f, 10.0f), Quat(1, 0, 0, 0), Vec3(1.0f)), sText, 0, {});
         placed = app.getCore()->m_pEntities->createEntity(args);
         EditorCamera& camera = app.getCamera();
         // One metre off the vertical on purpose of the up vector: looking straight down would
         // make the view direction parallel to (0, 0, 1), which leaves no defined sideways axis.
         // An offset of 1 m over 30 m tilts the view by about 2 degrees.
         camera.m_position = Vec3(32.0f, 31.0f, 30.0f);
         camera.lookAt(glm::normalize(Vec3(32.0f, 32.0f, 0.0f) - camera.m_position), Vec3(0.0f, 0.0f, 1.0f));
         // The lamp stands 10 m up, shining down (the part's z axis turned over).
         under = pixelOf(camera, Vec3(32.0f, 32.0f, 0.0f));
         // 20 m to the side of a lamp about 10 m up, so roughly 63 degrees off its axis. Both
         // pixels are worked out after the camera is placed and hold only while it stays there.
         beside = pixelOf(camera, Vec3(52.0f, 32.0f, 0.0f));
         uAt = app.getRenderedFrames();
       }},
      {"the light shines", [&](PlotsmithStandalone& app) { return app.getRenderedFrames() > uAt + 5; },
       [&](PlotsmithStandalone& app) {
         ASSERT_TRUE(placed.exists());
         vecLights =
             app.getCore()->m_pEntities->getEntityType<plotsmith::BlueprintEntityType>()->getLightEffects(
                 placed.id);
         ASSERT_EQ(vecLights.size(), 1u);
         // getLightEffects hands out pointers to const, and the test has to drive the effect
         // itself, hence the cast here and at the stop below.
         const_cast<Effect*>(vecLights[0])->setParameter("intensity", 40.0f);
         uAt = app.getRenderedFrames();
       }},
      {"the bright light shines",
       [&](PlotsmithStandalone& app) { return app.getRenderedFrames() > uAt + 20; },
       [&](PlotsmithStandalone& app) {
         // The lit frame must be read before the stop. The effect pointer was fetched two steps'
         // work ago, so nothing in between may remove or rebuild the entity.
         lit = readShot(app);
         keepShot(lit, "spot-light-on-the-ground");
         const_cast<Effect*>(vecLights[0])->stopImmediate();
         uAt = app.getRenderedFrames();
       }},
      {"the light is off", [&](PlotsmithStandalone& app) { return app.getRenderedFrames() > uAt + 20; },
       [&](PlotsmithStandalone& app) { dark = readShot(app); }},
  });
  ASSERT_TRUE(lit.valid() && dark.valid());
  // The same rectangles are read from both shots, so they only cover the same ground if the frames
  // have equal size.
  ASSERT_EQ(lit.vecPixels.size(), dark.vecPixels.size());
  // The mean of red, green and blue over a rectangle of the frame.
  const auto mean = [](const Shot& shot, const MyGUI::IntCoord& c) {
    double fSum = 0.0;
    for (int y = c.top; y < c.top + c.height; ++y)
      for (int x = c.left; x < c.left + c.width; ++x)
        for (int i = 0; i < 3; ++i)
          fSum += shot.vecPixels[(size_t(y) * shot.uWidth + size_t(x)) * 4 + size_t(i)];
    return fSum / (3.0 * c.width * c.height);
  };
  // A 12 by 12 square about the point: for (100, 50) it covers x 94 to 105 and y 44 to 55.
  // Averaging 144 pixels evens out the ground's texture.
  const auto around = [](const std::array<int, 2>& at) {
    return MyGUI::IntCoord(at[0] - 6, at[1] - 6, 12, 12);
  };
  // The margin of 40 asks for a clear brightening, while the spot beside the cone may drift by up
  // to 4 either way between the two frames.
  EXPECT_GT(mean(lit, around(under)), mean(dark, around(under)) + 40.0) << "the ground under the lamp is lit";
  EXPECT_NEAR(mean(lit, around(beside)), mean(dark, around(beside)), 4.0)
      << "outside its cone nothing changes";
}

// The tests here lay out a custom game under the user folder first and then start the program with
// "--ugc" and that game's localId.
class PlotsmithContent : public ProgramSteps {};

// The captions of a menu's entries, depth first.
void captionsOf(const EditorMenu::Item& item, std::vector<std::string>& vecOut) {
  // The item itself goes in before its children, so the root's caption is in the list too.
  // Captions are appended; the caller's list is not cleared.
  vecOut.push_back(item.caption);
  for (const EditorMenu::Item& child : item.children)
    captionsOf(child, vecOut);
}

TEST_F(PlotsmithContent, TheCustomGameItOpensOffersItsBlueprintsAndPrefabs) {
  // Written to description.json and passed to "--ugc" alike; the two must match for the program to
  // find the game.
  const std::string sLocalId = "4e5f6a7b-8c9d-4e0f-9a1b-2c3d4e5f6a7b";
  const std::filesystem::path game = m_dir / "user/User/DefaultUser/Mods/Island";
  std::filesystem::create_directories(game / "Blueprints");
  std::filesystem::create_directories(game / "Prefabs");
  std::ofstream(game / "description.json")
      << R"({"name": "Island", "type": "Custom Game", "localId": ")" << sLocalId << "\"}";
  std::ofstream(game / "config.json") << R"({"baseGameContent": "Creative"})";
  std::ofstream(game / "Blueprints/tower.blueprint")
      << R"({"bodies": [{"childs": [{"shapeId": "4fb73361-df4a-58ab-a0ea-a64754965521", "pos": [0, 0, 0],
             "bounds": [1, 1, 1]}]}]})";
  // Not a real prefab: the content is just a word. The library is still expected to list it, under
  // its file name without the extension.
  std::ofstream(game / "Prefabs/hut.prefab") << "prefab";
  std::vector<std::string> vecItems, vecMenu;
  std::string sRunning;
  uint64_t uShownAt = 0;
  runSteps(
      {
          {"the library has read the content's files",
           [](PlotsmithStandalone& app) {
             // The core may not exist yet in the first frames, and then the condition simply
             // answers false and is asked again.
             const DataLibrary* pLibrary = app.getCore() ? app.getCore()->getDataLibrary() : nullptr;
             if (pLibrary == nullptr) return false;
             bool bBlueprint = false, bPrefab = false;
             // Held while the keys and paths are walked, and let go when the condition returns, so
             // the action below does not run under it.
             concurrency::SharedLock::Shared hold(pLibrary->getFileLock());
             for (uint64_t uKey : pLibrary->getBlueprintKeys())
               bBlueprint =
                   bBlueprint || pLibrary->getPath(uKey).find("tower.blueprint") != std::string::npos;
             for (uint64_t uKey : pLibrary->getPrefabKeys())
               bPrefab = bPrefab || pLibrary->getPath(uKey).find("hut.prefab") != std::string::npos;
             // Both are required, as one file may be known before the other.
             return bBlueprint && bPrefab;
           },
           [&](PlotsmithStandalone& app) {
             // Only the name is copied out. The shared pointer ends with this lambda, so the test
             // itself does not keep the content alive past the program's end.
             const std::shared_ptr<UgcBase> pRunning = plotsmith::runningContent();
             sRunning = pRunning ? pRunning->m_sName : std::string();
             plotsmith::AssetLibraryWindow* pWindow =
                 app.getCore()->m_pInterface->m_pAssetLibraryWindow.get();
             ASSERT_NE(pWindow, nullptr);
             pWindow->reload();
             // Control held: each click turns one more kind on.
             pWindow->m_isControlDown = [] { return true; };
             pWindow->setKindVisible(plotsmith::AssetItemType_Blueprint, true);
             pWindow->setKindVisible(plotsmith::AssetItemType_Prefab, true);
             // Filtered by type because switching these two kinds on does not rule out that other
             // kinds are listed as well.
             for (const plotsmith::AssetListItem& item : pWindow->getItems())
               if (item.type == plotsmith::AssetItemType_Blueprint ||
                   item.type == plotsmith::AssetItemType_Prefab)
                 vecItems.push_back(item.name);
             EditorMenu::Item root;
             app.getCore()->m_pEntities->buildContextMenu(root, Vec3(0.0f));
             captionsOf(root, vecMenu);
             // Noted after the list is filled, so the shot in the next step shows a frame drawn
             // with it.
             uShownAt = app.getRenderedFrames();
           }},
          // With RIGWORK_TEST_SHOTS set, the library as it lists them is kept.
          {"the library shows them",
           [&](PlotsmithStandalone& app) { return app.getRenderedFrames() > uShownAt + 3; },
           [](PlotsmithStandalone& app) { keepShot(readShot(app), "h236-custom-game-library"); }},
      },
      {"--ugc", sLocalId});
  EXPECT_EQ(sRunning, "Island");
  // Sorted so that the window's own order does not matter. The comparison is for the whole list,
  // so a further blueprint or prefab, or one listed twice, would fail it.
  std::sort(vecItems.begin(), vecItems.end());
  EXPECT_EQ(vecItems, (std::vector<std::string>{"hut", "tower"}));
  // Captions are compared whole, including the "(0)" at the end.
  EXPECT_NE(std::find(vecMenu.begin(), vecMenu.end(), "Create Prefab (0)"), vecMenu.end());
  EXPECT_NE(std::find(vecMenu.begin(), vecMenu.end(), "Un-Prefab (0)"), vecMenu.end());
  EXPECT_EQ(plotsmith::runningContent(), nullptr) << "the program let the content go when it ended";
}

// A new prefab document's first save (Ctrl+S) asks for the prefab's name and writes the prefab
// into the custom game's "Prefabs" folder, which the document then is; no tile is written.
TEST_F(PlotsmithContent, ANewPrefabsFirstSaveAsksForItsNameAndWritesItIntoThePrefabsFolder) {
  const std::string sLocalId = "5a6b7c8d-9e0f-4a1b-8c2d-3e4f5a6b7c8d";
  const std::filesystem::path game = m_dir / "user/User/DefaultUser/Mods/Harbour";
  // Unlike the test above, no "Prefabs" folder is made here, so the save has to create it.
  std::filesystem::create_directories(game);
  std::ofstream(game / "description.json")
      << R"({"name": "Harbour", "type": "Custom Game", "localId": ")" << sLocalId << "\"}";
  std::ofstream(game / "config.json") << R"({"baseGameContent": "Creative"})";
  std::string sTitle, sDocument;
  bool bSaved = false;
  // Null both when there is no pop-up manager and when nothing is shown.
  const auto popUp = [] {
    return g_rigworkPopUpManager != nullptr ? g_rigworkPopUpManager->getShown() : nullptr;
  };
  // Uses the manager without a check, so popUp() must be known to be non-null first; the step's
  // condition below tests them in that order.
  const auto input = [] {
    MyGUI::Widget* pRoot = g_rigworkPopUpManager->getCurrentRoot();
    return pRoot != nullptr ? pRoot->findWidget("Input") : nullptr;
  };
  runSteps(
      {
          {"the shell drawn", shellDrawn,
           [](PlotsmithStandalone& app) {
             plotsmith::Plotsmith& core = plotsmith_driver::takeShell(app);
             core.newDocument({1, 1, 1});
             // Puts an entity into the new document, so that there is content to save.
             plotsmith::EntityCreateArgs args = plotsmith::EntityCreateArgs::makeNode(
                 Transform(Vec3(2.0f, 2.0f, 0.0f), Quat(1, 0, 0, 0), Vec3(1.0f)), {"WAYPOINT"}, {});
             ASSERT_TRUE(core.m_pEntities->createEntity(args).exists());
             // Takes the keyboard away from any widget that has it, so the shortcut is not
             // swallowed as text input.
             MyGUI::InputManager::getInstance().resetKeyFocusWidget();
             // A full press and release of both keys. Ctrl must come up again, or it would still
             // be held when the name is typed in the next step.
             menu_driver::key(SDL_SCANCODE_LCTRL, SDLK_LCTRL, true, KMOD_LCTRL);
             menu_driver::key(SDL_SCANCODE_S, SDLK_s, true, KMOD_LCTRL);
             menu_driver::key(SDL_SCANCODE_S, SDLK_s, false, KMOD_LCTRL);
             menu_driver::key(SDL_SCANCODE_LCTRL, SDLK_LCTRL, false);
           }},
          {"the name asked",
           [&](PlotsmithStandalone&) {
             return popUp() != nullptr && popUp()->iKind == PopUpManager::Kind_TextInput &&
                    input() != nullptr;
           },
           [&](PlotsmithStandalone& app) {
             // The title is read while the pop-up is open; it is compared only after the run.
             sTitle = popUp()->sTitle;
             keepShot(readShot(app), "h273-prefab-first-save");
             // The click puts the focus in the field, so the letters typed next land there.
             menu_driver::click(menu_driver::middle(input()).left, menu_driver::middle(input()).top);
             menu_driver::type("Crane");
           }},
          {"the name typed", [&](PlotsmithStandalone&) { return menu_driver::caption(input()) == "Crane"; },
           [](PlotsmithStandalone&) {
             // Reached only once the field reads "Crane" in full, so a half-typed name is not
             // confirmed.
             MyGUI::Widget* pOk = g_rigworkPopUpManager->getCurrentRoot()->findWidget("Ok");
             ASSERT_NE(pOk, nullptr);
             menu_driver::click(menu_driver::middle(pOk).left, menu_driver::middle(pOk).top);
           }},
          {"the document saved",
           [](PlotsmithStandalone& app) { return !app.getCore()->getTile().getPath().empty(); },
           [&](PlotsmithStandalone& app) {
             // The document has no path until it is saved, which is what this step waited for.
             // Path and saved state are copied out because the tile does not outlast the run.
             const plotsmith::Tile& tile = app.getCore()->getTile();
             sDocument = tile.getPath();
             bSaved = !tile.hasUnsavedChanges();
           }},
      },
      {"--ugc", sLocalId});
  EXPECT_EQ(sTitle, "Save Prefab");
  const std::filesystem::path prefab = game / "Prefabs/Crane.prefab";
  // An ASSERT, since the lines below open and read the file.
  ASSERT_TRUE(std::filesystem::is_regular_file(prefab));
  std::ifstream in(prefab, std::ios::binary);
  // Zeroed, so a file shorter than four bytes gives a plain mismatch. The array has no terminator,
  // which is why the string below is built with an explicit length.
  char arrMagic[4] = {};
  in.read(arrMagic, 4);
  EXPECT_EQ(std::string(arrMagic, 4), "FERP") << "a prefab file";
  // Checks the file name and the folder separately, so the document may name its path in another
  // form than the disk path used above.
  EXPECT_EQ(std::filesystem::path(sDocument).filename(), "Crane.prefab") << sDocument;
  EXPECT_NE(sDocument.find("/Prefabs/"), std::string::npos) << sDocument;
  EXPECT_TRUE(bSaved);
  // Walks the whole user folder, not just the game's, so a tile saved anywhere under it is caught.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(m_dir / "user"))
    EXPECT_NE(entry.path().extension(), ".tile") << "no tile written: " << entry.path();
}

} // namespace

} // namespace plotsmith_content_program_test

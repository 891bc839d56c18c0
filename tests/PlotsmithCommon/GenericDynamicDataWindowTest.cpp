// The data file window over a GUI on a headless device and a data folder of the test's own: files
// that do not read whole open read-only and are never written back, a save that cannot write keeps
// the file whole and says so, paths outside the data folders are refused through the window's
// dialog, the caption and the New menu follow the templates, Save As moves the window to a copy,
// the camera tracks of an effect become the expected lines, the selected reflection level of a
// frame look picks the reflection quality, outside the tile editor only the focused window shows its
// renderable (and reports its sphere), and closing a window tells the tile editor.
#include "PlotsmithCommon/GenericDynamicDataWindow.h"

#include "MyGuiCommon/DataFolderGuiFixture.h"
#include "MyGuiCommon/DialogUtil.h"
#include "MyGuiCommon/DynamicDataView.h"
#include "MyGuiCommon/EditorMenu.h"
#include "MyGuiCommon/FileDialog.h"
#include "PlotsmithCommon/EditorCamera.h"
#include "PlotsmithCommon/EditorConfirm.h"
#include "PlotsmithCommon/EditorTerrainSurface.h"
#include "PlotsmithCommon/Hotkeys.h"
#include "PlotsmithCommon/Plotsmith.h"
#include "PlotsmithCommon/Tile.h"
#include "core/GameSettings.h"
#include "core/dd/DynamicDataManager.h"
#include "core/dd/DynamicDataResource.h"
#include "core/input/InputManager.h"
#include "core/io/DirectoryManager.h"
#include "core/io/ReplaceFile.h"
#include "effect/Effect.h"
#include "effect/EffectManager.h"
#include "renderer/FrameSettings.h"
#include "renderer/RenderStateManager.h"
#include "renderer/Renderable.h"

#include <MyGUI.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

namespace generic_dynamic_data_window_test {

namespace {

constexpr const char* kTemplate = R"({
   "template_meta" : { "name" : "Rig Settings", "pattern" : [ "*.rig.json" ] },
   "speed" : 1.5,
   "speed_meta" : { "type" : "float", "min" : 0, "max" : 10 },
   "seed" : 0,
   "seed_meta" : { "type" : "uint" },
   "parts" : [],
   "parts_meta" : { "type" : "array", "value_meta" : { "type" : "object" } }
})";

constexpr const char* kLayoutTemplate = R"({
   "template_meta" : { "name" : "Layout Piece", "pattern" : [ "*.piece.json" ], "layoutOnly" : true },
   "width" : 1
})";

constexpr const char* kFrameTemplate = R"({
   "template_meta" : { "name" : "Frame Look", "pattern" : [ "*.look.json" ], "display" : "frame_render_settings" },
   "settings" : {}
})";

constexpr const char* kEffectSetTemplate = R"({
   "template_meta" : { "name" : "Effect Set", "pattern" : [ "*.fx.json" ], "display" : "effectset",
                       "root_meta" : { "type" : "map" } }
})";

constexpr const char* kGoodFile = "{\n   \"seed\" : 7,\n   \"speed\" : 2.5\n}\n";

class GenericDynamicDataWindowTest : public DataFolderGuiFixture {
protected:
  void SetUp() override {
    DataFolderGuiFixture::SetUp();
    writeFile("Templates/rig.json", kTemplate);
    writeFile("Templates/piece.json", kLayoutTemplate);
    writeFile("Templates/look.json", kFrameTemplate);
    writeFile("Templates/fx.json", kEffectSetTemplate);
    writeFile("Templates/template_list.json", R"({ "template_list" : [ "$GAME_DATA/Templates/rig.json",
        "$GAME_DATA/Templates/piece.json", "$GAME_DATA/Templates/look.json",
        "$GAME_DATA/Templates/fx.json" ] })");
    m_pManager = std::make_unique<DynamicDataManager>("$GAME_DATA/Templates/template_list.json");
    m_pPrevious = g_rigworkDynamicDataManager;
    g_rigworkDynamicDataManager = m_pManager.get();
  }
  void TearDown() override {
    if (FileDialog* pDialog = DialogUtil::getOpenDialog()) pDialog->cancel();
    GenericDynamicDataWindow::closeAll();
    g_rigworkDynamicDataManager = m_pPrevious;
    m_pManager.reset();
    DataFolderGuiFixture::TearDown();
  }

  GenericDynamicDataWindow* openWindow(const std::string& sPath) {
    GenericDynamicDataWindow* pWindow =
        GenericDynamicDataWindow::open(MyGUI::IntCoord(100, 100, 400, 420), sPath);
    frame();
    return pWindow;
  }
  std::string readText(const std::string& sRelative) const {
    std::ifstream file(fullPath(sRelative), std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
  }
  // An edit as the view makes one: the value changed in place, then reported.
  static void setSeed(GenericDynamicDataWindow& window, uint32_t uSeed) {
    DynamicData::Object* pRoot = window.getResource()->getDocument()->m_root.getObject();
    ASSERT_NE(pRoot, nullptr);
    DynamicData::Value& seed = pRoot->find(DynamicData::nameHash("seed"));
    ASSERT_FALSE(seed.isSharedNull());
    seed = DynamicData::Value::fromUint(uSeed);
    window.onValueChanged();
  }

  std::unique_ptr<DynamicDataManager> m_pManager;
  DynamicDataManager* m_pPrevious = nullptr;
};

TEST_F(GenericDynamicDataWindowTest, AFileThatDoesNotReadWholeOpensReadOnlyAndIsNeverRewritten) {
  struct Case {
    const char* szName;
    const char* szText;
    bool bShown;         // the document is shown (read-only) rather than not opened at all
    const char* szNamed; // what the status line must name besides the file
  };
  const Case arrCases[] = {
      {"broken.rig.json", "{ \"seed\" : 7, \"speed\" : ", false, "not valid JSON"},
      {"listed.rig.json", "[ 1, 2 ]", false, "not a JSON object"},
      {"typed.rig.json", "{ \"seed\" : { \"a\" : 1 }, \"speed\" : 2.5 }", true, "'seed'"},
      {"ranged.rig.json", "{ \"seed\" : 3, \"speed\" : 12.5 }", true, "speed"},
  };
  for (const Case& testCase : arrCases) {
    SCOPED_TRACE(testCase.szName);
    writeFile(testCase.szName, testCase.szText);
    const std::string sPath = std::string("$GAME_DATA/") + testCase.szName;
    GenericDynamicDataWindow* pWindow = openWindow(sPath);
    ASSERT_NE(pWindow, nullptr);
    EXPECT_NE(pWindow->getStatus().find(testCase.szName), std::string::npos) << pWindow->getStatus();
    EXPECT_NE(pWindow->getStatus().find(testCase.szNamed), std::string::npos) << pWindow->getStatus();
    EXPECT_TRUE(pWindow->getStatusBox()->getVisible());
    EXPECT_EQ(pWindow->getResource() != nullptr, testCase.bShown);
    if (testCase.bShown) {
      EXPECT_TRUE(pWindow->isReadOnly());
      setSeed(*pWindow, 99);
      EXPECT_NE(pWindow->getResource()
                    ->getDocument()
                    ->m_root.getObject()
                    ->find(DynamicData::nameHash("seed"))
                    .asUint(0),
                99u)
          << "an edit of a read-only file does not stay";
      pWindow->save();
      EXPECT_NE(pWindow->getStatus().find("read-only"), std::string::npos) << pWindow->getStatus();
      pWindow->saveAsPath(fullPath(std::string("copy-") + testCase.szName));
      EXPECT_FALSE(std::filesystem::exists(fullPath(std::string("copy-") + testCase.szName)));
    }
    EXPECT_EQ(readText(testCase.szName), testCase.szText) << "the user's file is left as it was";
    EXPECT_TRUE(m_log.contains(testCase.szName));
    GenericDynamicDataWindow::closeAll();
  }
}

// The rule of the first read holds for every read again: a file damaged on disk and then restored or
// refreshed makes the window read-only, and never gets the template's defaults written over it; a
// file mended on disk and read again makes it writable again.
TEST_F(GenericDynamicDataWindowTest, EveryReadOfTheFileFollowsTheReadOnlyRule) {
  const char* szTyped = "{ \"seed\" : { \"a\" : 1 }, \"speed\" : 2.5 }";
  const struct {
    const char* szHow;
    std::function<void(GenericDynamicDataWindow&)> read;
  } arrReads[] = {
      {"Restore From Disk", [](GenericDynamicDataWindow& window) { window.restoreFromDisk(); }},
      {"Refresh Disk Data", [](GenericDynamicDataWindow& window) { window.refreshDiskData(); }},
  };
  for (const auto& test : arrReads) {
    SCOPED_TRACE(test.szHow);
    writeFile("reread.rig.json", kGoodFile);
    GenericDynamicDataWindow* pWindow = openWindow("$GAME_DATA/reread.rig.json");
    ASSERT_NE(pWindow, nullptr);
    ASSERT_FALSE(pWindow->isReadOnly());
    writeFile("reread.rig.json", szTyped);
    test.read(*pWindow);
    EXPECT_TRUE(pWindow->isReadOnly()) << "a wrong-typed member read again left the window writable";
    EXPECT_NE(pWindow->getStatus().find("'seed'"), std::string::npos) << pWindow->getStatus();
    pWindow->save();
    EXPECT_EQ(readText("reread.rig.json"), szTyped) << "defaults were written over the member";
    // Mended on disk: read again, the window may save.
    writeFile("reread.rig.json", kGoodFile);
    test.read(*pWindow);
    EXPECT_FALSE(pWindow->isReadOnly()) << "a mended file stayed read-only";
    GenericDynamicDataWindow::closeAll();
  }
}

TEST_F(GenericDynamicDataWindowTest, ASaveThatCannotWriteSaysSoAndKeepsTheFileWhole) {
  writeFile("kept.rig.json", kGoodFile);
  GenericDynamicDataWindow* pWindow = openWindow("$GAME_DATA/kept.rig.json");
  ASSERT_NE(pWindow, nullptr);
  ASSERT_NE(pWindow->getResource(), nullptr);
  EXPECT_FALSE(pWindow->isReadOnly());
  EXPECT_EQ(pWindow->getStatus(), "");
  setSeed(*pWindow, 42);
  // The write goes through a file beside the target; a folder in its place makes it fail.
  const std::string sWriters =
      FileUtil::replacingPath(DirectoryManager::resolvePath("$GAME_DATA/kept.rig.json"));
  std::filesystem::create_directory(sWriters);
  pWindow->save();
  EXPECT_NE(pWindow->getStatus().find("Could not save '$GAME_DATA/kept.rig.json'"), std::string::npos)
      << pWindow->getStatus();
  EXPECT_EQ(readText("kept.rig.json"), kGoodFile);

  std::filesystem::remove(sWriters);
  pWindow->save();
  EXPECT_NE(pWindow->getStatus().find("Saved"), std::string::npos) << pWindow->getStatus();
  EXPECT_NE(readText("kept.rig.json").find("\"seed\" : 42"), std::string::npos) << readText("kept.rig.json");
  EXPECT_FALSE(std::filesystem::exists(sWriters));
}

TEST_F(GenericDynamicDataWindowTest, ThePathsOfTheDialogMustLieInsideTheDataFolders) {
  writeFile("kept.rig.json", kGoodFile);
  TempDir outside;
  std::ofstream(outside.path() / "stray.rig.json") << kGoodFile;
  GenericDynamicDataWindow* pWindow = openWindow("");
  ASSERT_NE(pWindow, nullptr);
  pWindow->openWithDialog();
  FileDialog* pDialog = DialogUtil::getOpenDialog();
  ASSERT_NE(pDialog, nullptr);
  pDialog->setNameText((outside.path() / "stray.rig.json").string());
  EXPECT_FALSE(pDialog->accept());
  EXPECT_EQ(pWindow->getResource(), nullptr) << "the window stays empty";
  pDialog->setNameText("kept.rig.json");
  EXPECT_TRUE(pDialog->accept());
  ASSERT_NE(pWindow->getResource(), nullptr);
  EXPECT_EQ(pWindow->getResource()->getPath(), "$GAME_DATA/kept.rig.json");

  // A chosen path that no data key covers is refused by the window itself as well.
  pWindow->openChosenFile((outside.path() / "stray.rig.json").string());
  EXPECT_TRUE(m_log.contains("Failed to open file '"));
  EXPECT_EQ(pWindow->getResource()->getPath(), "$GAME_DATA/kept.rig.json");
}

TEST_F(GenericDynamicDataWindowTest, TheCaptionAndTheNewMenuFollowTheTemplates) {
  writeFile("Sub/b.rig.json", kGoodFile);
  writeFile("plain.json", "{ \"x\" : 1 }");
  GenericDynamicDataWindow* pWindow = openWindow("");
  ASSERT_NE(pWindow, nullptr);
  EXPECT_EQ(pWindow->getCaptionText(), " - ");
  pWindow->openPath("$GAME_DATA/Sub/b.rig.json");
  EXPECT_EQ(pWindow->getCaptionText(), "b.rig.json - Rig Settings");
  pWindow->openPath("$GAME_DATA/plain.json");
  EXPECT_EQ(pWindow->getCaptionText(), "plain.json - <no template>");

  frame();
  EditorMenu* pBar = pWindow->getMenuBar();
  EXPECT_NE(pBar->findButton("Rig Settings"), nullptr);
  EXPECT_EQ(pBar->findButton("Layout Piece"), nullptr) << "a layout-only template is not offered";
  EXPECT_NE(pBar->findButton("Save As"), nullptr);

  // A new file has no path: Save asks for one, and a cancelled dialog writes nothing.
  pWindow->setResource(m_pManager->createResource(m_pManager->findTemplate("Rig Settings")),
                       GenericDynamicDataWindow::rootKey());
  EXPECT_EQ(pWindow->getCaptionText(), " - Rig Settings");
  pWindow->save();
  ASSERT_NE(DialogUtil::getOpenDialog(), nullptr);
  DialogUtil::getOpenDialog()->cancel();
  EXPECT_TRUE(pWindow->getResource()->getPath().empty());
}

TEST_F(GenericDynamicDataWindowTest, SaveAsMovesTheWindowToACopyAndLeavesTheOtherWindowItsFile) {
  writeFile("first.rig.json", kGoodFile);
  GenericDynamicDataWindow* pFirst = openWindow("$GAME_DATA/first.rig.json");
  GenericDynamicDataWindow* pSecond = openWindow("$GAME_DATA/first.rig.json");
  ASSERT_NE(pFirst, nullptr);
  ASSERT_NE(pSecond, nullptr);
  ASSERT_EQ(pFirst->getResource(), pSecond->getResource()) << "one resource per path";
  const std::shared_ptr<DynamicDataResource> pOriginal = pFirst->getResource();
  setSeed(*pFirst, 11);
  pFirst->saveAsPath(fullPath("second.rig.json"));
  ASSERT_NE(pFirst->getResource(), nullptr);
  EXPECT_NE(pFirst->getResource(), pOriginal);
  EXPECT_EQ(pFirst->getResource()->getPath(), "$GAME_DATA/second.rig.json");
  EXPECT_EQ(pSecond->getResource(), pOriginal);
  EXPECT_EQ(pOriginal->getPath(), "$GAME_DATA/first.rig.json");
  EXPECT_NE(readText("second.rig.json").find("\"seed\" : 11"), std::string::npos);
  EXPECT_EQ(readText("first.rig.json"), kGoodFile);
  // Reopening the new path finds the copy rather than a second resource of the same file.
  EXPECT_EQ(m_pManager->loadResource("$GAME_DATA/second.rig.json", nullptr), pFirst->getResource());
}

TEST_F(GenericDynamicDataWindowTest, CameraTracksBecomeCurvesStraightLinesAndJumpCuts) {
  struct Case {
    const char* szName;
    const char* szTrack; // the keyframes of one camera track
    size_t uLines;
    uint32_t uColour;
  };
  const Case arrCases[] = {
      {"a curve of length 10",
       R"([{"position":[0,0,0],"tangents":[{"position":[5,0,0]}]},{"position":[10,0,0]}])", 19,
       GenericDynamicDataWindow::kCurveColour},
      {"a curve of length 100",
       R"([{"position":[0,0,0],"tangents":[{"position":[50,0,0]}]},{"position":[100,0,0]}])", 127,
       GenericDynamicDataWindow::kCurveColour},
      {"a curve too short to sample",
       R"([{"position":[0,0,0],"tangents":[{"position":[0.3,0,0]}]},{"position":[0.7,0,0]}])", 1,
       GenericDynamicDataWindow::kCurveColour},
      {"a jump cut with tangents",
       R"([{"position":[0,0,0],"jumpCut":true,"tangents":[{"position":[5,0,0]}]},{"position":[10,0,0]}])", 1,
       GenericDynamicDataWindow::kJumpCutColour},
      {"no tangents", R"([{"position":[0,0,0]},{"position":[0,4,0]},{"position":[0,8,0]}])", 2,
       GenericDynamicDataWindow::kStraightColour},
      {"one keyframe", R"([{"position":[0,0,0]}])", 0, 0},
  };
  for (const Case& testCase : arrCases) {
    SCOPED_TRACE(testCase.szName);
    const std::string sEffect =
        std::string(R"({"effectList":[{"type":"other"},{"type":"cameraTrack","cameraTrack":)") +
        testCase.szTrack + "}]}";
    const DynamicData::Value effect =
        m_pManager->fromJsonText(sEffect, nullptr, DynamicData::rootHash(), DynamicData::rootHash());
    Mat4 matrix(1.0f);
    matrix[3] = glm::vec4(1.0f, 2.0f, 3.0f, 1.0f);
    const auto vecLines = GenericDynamicDataWindow::collectCameraTrackLines(effect, matrix);
    ASSERT_EQ(vecLines.size(), testCase.uLines);
    if (vecLines.empty()) continue;
    for (const auto& line : vecLines)
      EXPECT_EQ(line.uColour, testCase.uColour);
    // The lines run from the first keyframe to the last, moved by the display transform.
    EXPECT_FLOAT_EQ(vecLines.front().arrStart[0], 1.0f);
    EXPECT_FLOAT_EQ(vecLines.front().arrStart[1], 2.0f);
    EXPECT_FLOAT_EQ(vecLines.front().arrStart[2], 3.0f);
    for (size_t i = 1; i < vecLines.size(); ++i)
      EXPECT_FLOAT_EQ(vecLines[i].arrStart[0], vecLines[i - 1].arrEnd[0]) << "the segments join";
  }
}

TEST_F(GenericDynamicDataWindowTest, RestoreAndRefreshReadTheFileAgainAndKeepTheEditsInTheHistory) {
  writeFile("disk.rig.json", kGoodFile);
  GenericDynamicDataWindow* pWindow = openWindow("$GAME_DATA/disk.rig.json");
  ASSERT_NE(pWindow, nullptr);
  ASSERT_NE(pWindow->getResource(), nullptr);
  const auto seedOf = [](const DynamicData::Document* pDocument) {
    return pDocument->m_root.getObject()->find(DynamicData::nameHash("seed")).asUint(0);
  };
  setSeed(*pWindow, 42);
  // Another program changes the file.
  writeFile("disk.rig.json", "{ \"seed\" : 9, \"speed\" : 2.5 }");
  pWindow->refreshDiskData();
  EXPECT_EQ(seedOf(pWindow->getResource()->getDocument()), 42u) << "the edit stays";
  EXPECT_EQ(seedOf(pWindow->getResource()->getBaseline()), 9u) << "the saved state is the file's";
  pWindow->restoreFromDisk();
  EXPECT_EQ(seedOf(pWindow->getResource()->getDocument()), 9u);
  pWindow->getResource()->undo();
  EXPECT_EQ(seedOf(pWindow->getResource()->getDocument()), 42u)
      << "the edit before the restore is in the history";
}

int32_t g_iNow = 0;

TEST_F(GenericDynamicDataWindowTest,
       WithAutoPlayAnEditOfThePreviewedEffectRestartsItOnceAQuarterSecondLater) {
  const DynamicDataResource::ClockFn pfnClock = DynamicDataResource::setClock([] { return g_iNow; });
  EffectManager effects;
  writeFile("burst.fx.json",
            R"({ "burst" : { "effectList" : [], "delay" : 0 }, "spark" : { "effectList" : [] } })");
  GenericDynamicDataWindow* pWindow = openWindow("$GAME_DATA/burst.fx.json");
  ASSERT_NE(pWindow, nullptr);
  ASSERT_NE(pWindow->getView(), nullptr);
  DynamicData::Object* pRoot = pWindow->getResource()->getDocument()->m_root.getObject();
  ASSERT_NE(pRoot, nullptr);
  const size_t uBurst = pRoot->indexOfKey(DynamicData::nameHash("burst"));
  ASSERT_LT(uBurst, pRoot->size());
  g_iNow = 1000;
  pWindow->getView()->select(pRoot->childPathHash(uBurst), false, true);
  pWindow->update();
  const std::shared_ptr<Effect> pFirst = pWindow->getPreviewEffect();
  ASSERT_NE(pFirst, nullptr);
  EXPECT_EQ(pFirst->getStartCount(), 0u) << "a preview does not play by itself";

  frame();
  ASSERT_NE(pWindow->getMenuBar()->findButton("Auto-Play"), nullptr);
  clickWidget(pWindow->getMenuBar()->findButton("Auto-Play"));
  frame();
  ASSERT_TRUE(pWindow->isAutoPlay());

  // An edit of the effect: a new definition and a new effect, started a quarter second later.
  DynamicData::Object* pBurst = pRoot->at(uBurst).getObject();
  pBurst->find(DynamicData::nameHash("delay")) = DynamicData::Value::fromFloat(0.5f);
  pWindow->onValueChanged();
  pWindow->update();
  const std::shared_ptr<Effect> pSecond = pWindow->getPreviewEffect();
  ASSERT_NE(pSecond, nullptr);
  EXPECT_NE(pSecond, pFirst);
  EXPECT_TRUE(pFirst->isDestroyed());
  const struct {
    int32_t iNow;
    uint32_t uStarts;
  } arrSteps[] = {{1100, 0}, {1250, 0}, {1251, 1}, {1600, 1}, {3000, 1}};
  for (const auto& step : arrSteps) {
    g_iNow = step.iNow;
    pWindow->update();
    EXPECT_EQ(pSecond->getStartCount(), step.uStarts) << "at " << step.iNow;
  }
  // Another row of the same effect keeps it.
  pWindow->getView()->select(pBurst->childPathHash(pBurst->indexOfKey(DynamicData::nameHash("delay"))), false,
                             true);
  pWindow->update();
  EXPECT_EQ(pWindow->getPreviewEffect(), pSecond);
  GenericDynamicDataWindow::closeAll();
  DynamicDataResource::setClock(pfnClock);
}

TEST_F(GenericDynamicDataWindowTest, AFrameLookFileSetsTheEditorsFrameWhileItsWindowHasTheFocus) {
  writeFile("dusk.look.json", R"({ "settings" : {
      "fog" : { "override" : true, "falloff" : 3, "start" : 10, "end" : 900,
                "start_color" : [ 0.5, 0.25, 1, 1 ], "start_mul" : 2, "end_color" : [ 1, 1, 1, 1 ],
                "vertical_fog" : { "opacity" : 0.5, "end_color" : [ 0.2, 0.2, 0.2, 1 ], "end_mul" : 0.5 } },
      "camera_light" : { "override" : true, "intensity" : 4, "range" : 12, "color" : [ 1, 0.5, 0.25 ] },
      "GI" : { "weight" : 0.75 },
      "reflection_color" : { "reflection_low" : { "min" : 0.1, "max" : 0.9, "mul" : 3 } } } })");
  FrameSettings frame;
  frame.m_environment.m_bNoFog = true;
  GenericDynamicDataWindow::s_pPreviewFrameSettings = &frame;
  GenericDynamicDataWindow* pWindow = openWindow("");
  ASSERT_NE(pWindow, nullptr);
  EditorWindow::s_focusedWindowId = pWindow->getId() + 1000;
  pWindow->openPath("$GAME_DATA/dusk.look.json");
  pWindow->refreshDisplay();
  EXPECT_TRUE(frame.m_environment.m_bNoFog) << "a window without the focus leaves the frame alone";

  EditorWindow::s_focusedWindowId = pWindow->getId();
  pWindow->refreshDisplay();
  GenericDynamicDataWindow::s_pPreviewFrameSettings = nullptr;
  const EnvironmentSettings& environment = frame.m_environment;
  EXPECT_FALSE(environment.m_bNoFog);
  EXPECT_TRUE(environment.m_bCustomFog);
  EXPECT_FLOAT_EQ(environment.fogFalloff(), 3.0f);
  EXPECT_FLOAT_EQ(environment.fogEnd(), 900.0f);
  // Colours are taken times their multiplier, 1 when it is missing.
  EXPECT_FLOAT_EQ(environment.fogStartColour()[0], 1.0f);
  EXPECT_FLOAT_EQ(environment.fogStartColour()[1], 0.5f);
  EXPECT_FLOAT_EQ(environment.fogEndColour()[2], 1.0f);
  EXPECT_FLOAT_EQ(environment.verticalFogOpacity(), 0.5f);
  EXPECT_FLOAT_EQ(environment.verticalFogEndColour()[0], 0.1f);
  // Missing numbers read as 0, missing colours as all zero.
  EXPECT_FLOAT_EQ(environment.verticalFogStart(), 0.0f);
  EXPECT_FLOAT_EQ(environment.verticalFogStartColour()[3], 0.0f);
  EXPECT_TRUE(frame.cameraLightOverride());
  EXPECT_FLOAT_EQ(frame.cameraLightIntensity(), 4.0f);
  EXPECT_FLOAT_EQ(frame.cameraLightRange(), 12.0f);
  EXPECT_FLOAT_EQ(frame.cameraLightColour()[1], 0.5f);
  EXPECT_FALSE(frame.giOverride());
  EXPECT_FLOAT_EQ(frame.giWeight(), 0.75f);
  EXPECT_FLOAT_EQ(frame.reflectionLevel(1)[0], 0.1f);
  EXPECT_FLOAT_EQ(frame.reflectionLevel(1)[2], 3.0f);
  EXPECT_FLOAT_EQ(frame.reflectionLevel(3)[1], 0.0f);
}

// The reflection level the user edits is the one the scene is drawn with: a selected row inside a
// level (the level's row or one of its numbers) picks its quality, one inside "GI" the highest,
// any other row leaves the setting as it was.
TEST_F(GenericDynamicDataWindowTest, TheSelectedReflectionLevelPicksTheReflectionQuality) {
  writeFile("shine.look.json", R"({ "settings" : { "fog" : { "start" : 1 }, "GI" : { "weight" : 1 },
      "reflection_color" : { "reflection_off" : { "min" : 0 }, "reflection_low" : { "min" : 0.1 },
                             "reflection_medium" : { "max" : 0.5 }, "reflection_high" : { "mul" : 2 } } } })");
  FrameSettings frame;
  GenericDynamicDataWindow::s_pPreviewFrameSettings = &frame;
  GameSettings settings;
  GameSettings* pPreviousSettings = g_rigworkGameSettings;
  g_rigworkGameSettings = &settings;
  GenericDynamicDataWindow* pWindow = openWindow("$GAME_DATA/shine.look.json");
  ASSERT_NE(pWindow, nullptr);
  ASSERT_NE(pWindow->getResource(), nullptr);
  EditorWindow::s_focusedWindowId = pWindow->getId();
  const DynamicData::Value& root = pWindow->getResource()->getDocument()->m_root;
  // The path key of the member reached through the names, 0 when there is none.
  const auto keyOf = [&root](std::initializer_list<const char*> names) {
    const DynamicData::Value* pValue = &root;
    uint64_t uKey = 0;
    for (const char* szName : names) {
      const DynamicData::Object* pObject = pValue->getObject();
      if (pObject == nullptr) return uint64_t(0);
      const size_t uIndex = pObject->indexOfKey(DynamicData::nameHash(szName));
      if (uIndex >= pObject->size()) return uint64_t(0);
      uKey = pObject->childPathHash(uIndex);
      pValue = &pObject->at(uIndex);
    }
    return uKey;
  };
  const struct {
    std::initializer_list<const char*> row;
    int32_t iQuality;
  } arrCases[] = {
      {{"settings", "reflection_color", "reflection_low"}, 1},
      {{"settings", "reflection_color", "reflection_off", "min"}, 0},
      {{"settings", "reflection_color", "reflection_medium", "max"}, 2},
      {{"settings", "reflection_color", "reflection_high"}, 3},
      {{"settings", "reflection_color", "reflection_low", "min"}, 1},
      {{"settings", "GI", "weight"}, 3},
      {{"settings", "reflection_color", "reflection_off"}, 0},
      {{"settings", "fog", "start"}, 0}, // another row: the last choice stays
      {{"settings", "reflection_color"}, 0},
  };
  for (const auto& test : arrCases) {
    const uint64_t uRow = keyOf(test.row);
    ASSERT_NE(uRow, 0u);
    pWindow->getView()->select(uRow, false, true);
    pWindow->update();
    int32_t iQuality = -1;
    EXPECT_TRUE(settings.getInt("ReflectionQuality", iQuality));
    EXPECT_EQ(iQuality, test.iQuality) << *std::prev(test.row.end());
  }
  // A window without the focus chooses nothing.
  EditorWindow::s_focusedWindowId = pWindow->getId() + 1000;
  pWindow->getView()->select(keyOf({"settings", "reflection_color", "reflection_high"}), false, true);
  pWindow->update();
  int32_t iQuality = -1;
  settings.getInt("ReflectionQuality", iQuality);
  EXPECT_EQ(iQuality, 0);
  GenericDynamicDataWindow::s_pPreviewFrameSettings = nullptr;
  g_rigworkGameSettings = pPreviousSettings;
}

// Outside the tile editor a renderable file is shown only by the window that last had the key focus:
// another window taking it removes the preview, and focusing the first again brings it back. A
// shown renderable reports its sphere where the preview stands.
TEST_F(GenericDynamicDataWindowTest, OutsideTheEditorOnlyTheFocusedWindowShowsItsRenderable) {
  writeFile("Templates/shape.json", R"({
     "template_meta" : { "name" : "Shape", "pattern" : [ "*.shape.rend" ], "display" : "renderable" },
     "lodList" : [], "lodList_meta" : { "type" : "array" } })");
  writeFile("Templates/template_list.json", R"({ "template_list" : [ "$GAME_DATA/Templates/rig.json",
      "$GAME_DATA/Templates/shape.json" ] })");
  g_rigworkDynamicDataManager = nullptr;
  m_pManager = std::make_unique<DynamicDataManager>("$GAME_DATA/Templates/template_list.json");
  g_rigworkDynamicDataManager = m_pManager.get();
  writeFile("cube.shape.rend", R"({ "lodList" : [ { "mesh" : "$GAME_DATA/Mesh/cube.mesh",
      "subMeshList" : [ { "material" : "Default" } ] } ] })");
  writeFile("other.rig.json", kGoodFile);
  RenderStateManager states;
  GenericDynamicDataWindow* pShape = openWindow("$GAME_DATA/cube.shape.rend");
  ASSERT_NE(pShape, nullptr);
  ASSERT_NE(pShape->getResource(), nullptr);
  pShape->update();
  ASSERT_EQ(EditorWindow::s_focusedWindowId, pShape->getId());
  EXPECT_NE(pShape->getPreviewRenderable(), nullptr) << "the focused window shows its renderable";
  // Moved, the preview reports its sphere to the world scene for the lamps around it.
  pShape->setDisplayTransform(Transform(Vec3(4.0f, 5.0f, 6.0f), Quat(1, 0, 0, 0), Vec3(1.0f)));
  pShape->update();
  ASSERT_FALSE(states.getChangedRegions().empty());
  const Vec4 sphere = states.getChangedRegions().back();
  EXPECT_EQ(Vec3(sphere), Vec3(4.0f, 5.0f, 6.0f));
  // Its radius is half the box's diagonal, stored negated (the box is empty here: no mesh is read).
  EXPECT_LE(sphere.w, 0.0f);
  GenericDynamicDataWindow* pOther = openWindow("$GAME_DATA/other.rig.json");
  ASSERT_NE(pOther, nullptr);
  pShape->update();
  EXPECT_NE(EditorWindow::s_focusedWindowId, pShape->getId());
  EXPECT_EQ(pShape->getPreviewRenderable(), nullptr) << "another window took the focus";
  MyGUI::InputManager::getInstance().setKeyFocusWidget(pShape);
  frame();
  pShape->update();
  EXPECT_NE(pShape->getPreviewRenderable(), nullptr) << "focused again, it shows it again";
  GenericDynamicDataWindow::closeAll();
}

// Closing a data window, on its own or all of them at once, tells the tile editor, whose menus and
// windows then look again.
TEST_F(GenericDynamicDataWindowTest, ClosingADataWindowTellsTheEditor) {
  EditorCamera camera;
  plotsmith::Plotsmith core(camera, false, 0, nullptr);
  writeFile("shut.rig.json", kGoodFile);
  const struct {
    const char* szHow;
    std::function<void(GenericDynamicDataWindow&)> close;
  } arrCases[] = {
      {"close", [](GenericDynamicDataWindow& window) { window.close(); }},
      {"Escape",
       [](GenericDynamicDataWindow& window) {
         window.onKeyPressed(&window, MyGUI::KeyCode::Escape);
         window.update();
       }},
      {"closeAll", [](GenericDynamicDataWindow&) { GenericDynamicDataWindow::closeAll(); }},
  };
  for (const auto& test : arrCases) {
    GenericDynamicDataWindow* pWindow = openWindow("$GAME_DATA/shut.rig.json");
    ASSERT_NE(pWindow, nullptr);
    core.m_bChanged = false;
    core.m_uChangeFlags = 0;
    test.close(*pWindow);
    EXPECT_TRUE(core.m_bChanged) << test.szHow;
    EXPECT_NE(core.m_uChangeFlags & plotsmith::ChangeFlag::DataWindows, 0u) << test.szHow;
    EXPECT_EQ(MyGUI::Gui::getInstance().findWidgetT("DataView", false), nullptr) << test.szHow;
  }
}

// A data window that goes while its own Open, Save or Save As dialog is up takes the dialog with
// it: nothing is left to call the window once it is gone.
TEST_F(GenericDynamicDataWindowTest, AClosedWindowCancelsItsOwnDialogs) {
  writeFile("shut.rig.json", kGoodFile);
  const struct {
    const char* szDialog;
    std::function<void(GenericDynamicDataWindow&)> open;
  } arrDialogs[] = {
      {"Open", [](GenericDynamicDataWindow& window) { window.openWithDialog(); }},
      {"Save of a new file",
       [this](GenericDynamicDataWindow& window) {
         window.setResource(m_pManager->createResource(m_pManager->findTemplate("Rig Settings")),
                            GenericDynamicDataWindow::rootKey());
         window.save();
       }},
      {"Save As", [](GenericDynamicDataWindow& window) { window.saveAs(); }},
  };
  const struct {
    const char* szHow;
    std::function<void(GenericDynamicDataWindow&)> close;
  } arrClosings[] = {
      {"close", [](GenericDynamicDataWindow& window) { window.close(); }},
      {"Escape",
       [](GenericDynamicDataWindow& window) {
         window.onKeyPressed(&window, MyGUI::KeyCode::Escape);
         window.update();
       }},
      {"closeAll", [](GenericDynamicDataWindow&) { GenericDynamicDataWindow::closeAll(); }},
  };
  for (const auto& dialog : arrDialogs)
    for (const auto& closing : arrClosings) {
      SCOPED_TRACE(std::string(dialog.szDialog) + ", then " + closing.szHow);
      GenericDynamicDataWindow* pWindow = openWindow("$GAME_DATA/shut.rig.json");
      ASSERT_NE(pWindow, nullptr);
      dialog.open(*pWindow);
      ASSERT_NE(DialogUtil::getOpenDialog(), nullptr);
      closing.close(*pWindow);
      ASSERT_EQ(MyGUI::Gui::getInstance().findWidgetT("DataView", false), nullptr);
      EXPECT_EQ(DialogUtil::getOpenDialog(), nullptr) << "the dialog outlived its window";
      // Before the mend the dialog's accept ran the freed window.
      if (FileDialog* pLeft = DialogUtil::getOpenDialog()) pLeft->cancel();
    }
}

// Opening another file in the window, closing the window (Escape) and leaving the editor each ask
// before they drop unsaved edits: No keeps the window and its edits as they were, Yes goes on.
TEST_F(GenericDynamicDataWindowTest, WhatWouldDropUnsavedEditsAsksFirstAndNoKeepsThem) {
  EditorCamera camera;
  plotsmith::Plotsmith core(camera, false, 0, nullptr);
  core.m_readInputGates = [](bool& bView, bool& bNoFocus) { bView = bNoFocus = true; };
  InputManager input;
  writeFile("kept.rig.json", kGoodFile);
  writeFile("other.rig.json", "{ \"seed\" : 3, \"speed\" : 1 }");
  struct Asked {
    std::string sTitle, sText;
    std::function<void()> fnYes, fnNo;
    int iCount = 0;
  } asked;
  plotsmith::setAskFunction([&asked](const std::string& sTitle, const std::string& sText,
                                     std::function<void()> fnYes, std::function<void()> fnNo) {
    asked = {sTitle, sText, std::move(fnYes), std::move(fnNo), asked.iCount + 1};
  });
  const auto findWindow = [] {
    GenericDynamicDataWindow* pFound = nullptr;
    MyGUI::EnumeratorWidgetPtr roots = MyGUI::Gui::getInstance().getEnumerator();
    while (roots.next())
      if (auto* pWindow = roots->castType<GenericDynamicDataWindow>(false)) pFound = pWindow;
    return pFound;
  };
  const auto seedShown = [&findWindow] {
    GenericDynamicDataWindow* pWindow = findWindow();
    return pWindow == nullptr || !pWindow->getResource() ? 0u
                                                         : pWindow->getResource()
                                                               ->getDocument()
                                                               ->m_root.getObject()
                                                               ->find(DynamicData::nameHash("seed"))
                                                               .asUint(0);
  };
  const struct {
    const char* szPath;
    std::function<void(GenericDynamicDataWindow&)> drop;
    std::function<bool()> dropped; // what Yes did
    const char* szNamed;           // in the question
    bool bWindowAsks = true;       // the window's own question (the editor's Escape goes to a shown pop-up)
  } arrPaths[] = {
      {"another file opened",
       [this](GenericDynamicDataWindow& window) { window.openChosenFile(fullPath("other.rig.json")); },
       [&] { return seedShown() == 3; }, "kept.rig.json"},
      {"File > Close",
       [](GenericDynamicDataWindow& window) {
         MyGUI::Widget* pButton = window.getMenuBar()->findButton("Close");
         ASSERT_NE(pButton, nullptr);
         const auto* pData = pButton->getUserData<EditorMenu::ButtonUserData>(false);
         ASSERT_TRUE(pData != nullptr && pData->item.onClick);
         pData->item.onClick();
       },
       [&] { return findWindow() != nullptr && !findWindow()->getResource(); }, "kept.rig.json"},
      {"Escape on the window",
       [](GenericDynamicDataWindow& window) {
         window.onKeyPressed(&window, MyGUI::KeyCode::Escape);
         window.update();
       },
       [&] { return findWindow() == nullptr; }, "kept.rig.json"},
      {"the editor left",
       [&core, &input](GenericDynamicDataWindow&) {
         // One request a frame: the frame before is over.
         core.update(0.016f, &input);
         core.requestExit();
       },
       [&core] { return !core.m_bRunning; }, "kept.rig.json", false},
  };
  for (const auto& path : arrPaths)
    for (const bool bYes : {false, true}) {
      SCOPED_TRACE(std::string(path.szPath) + (bYes ? ", Yes" : ", No"));
      core.m_bRunning = true;
      asked = {};
      GenericDynamicDataWindow* pWindow = openWindow("$GAME_DATA/kept.rig.json");
      ASSERT_NE(pWindow, nullptr);
      ASSERT_NE(pWindow->getResource(), nullptr);
      setSeed(*pWindow, 42);
      path.drop(*pWindow);
      ASSERT_EQ(asked.iCount, 1) << "nothing was asked";
      EXPECT_NE(asked.sText.find(path.szNamed), std::string::npos) << asked.sText;
      EXPECT_NE(asked.sText.find("unsaved"), std::string::npos) << asked.sText;
      // Nothing is dropped while the question waits, and a second request asks no second time.
      EXPECT_EQ(findWindow(), pWindow);
      EXPECT_EQ(seedShown(), 42u);
      EXPECT_TRUE(core.m_bRunning);
      if (path.bWindowAsks) {
        path.drop(*pWindow);
        EXPECT_EQ(asked.iCount, 1) << "asked twice at once";
      }
      if (bYes) {
        asked.fnYes();
        EXPECT_TRUE(path.dropped()) << "Yes did not go on";
        // Dropped: the file opened again shows what it holds.
        GenericDynamicDataWindow::closeAll();
        openWindow("$GAME_DATA/kept.rig.json");
        EXPECT_EQ(seedShown(), 7u) << "the dropped edits came back";
      } else {
        if (asked.fnNo) asked.fnNo();
        EXPECT_EQ(findWindow(), pWindow);
        EXPECT_EQ(seedShown(), 42u) << "No dropped the edits";
        EXPECT_TRUE(core.m_bRunning);
        EXPECT_FALSE(readText("kept.rig.json").empty());
        // Asked again after the answer: the question comes back.
        const int iBefore = asked.iCount;
        path.drop(*pWindow);
        EXPECT_EQ(asked.iCount, iBefore + 1) << "a No left the window unable to ask again";
      }
      EXPECT_EQ(readText("kept.rig.json"), kGoodFile) << "nothing was written";
      GenericDynamicDataWindow::closeAll();
    }
  // Without edits nothing is asked.
  asked = {};
  core.m_bRunning = true;
  GenericDynamicDataWindow* pClean = openWindow("$GAME_DATA/kept.rig.json");
  ASSERT_NE(pClean, nullptr);
  pClean->onKeyPressed(pClean, MyGUI::KeyCode::Escape);
  pClean->update();
  EXPECT_EQ(findWindow(), nullptr);
  EXPECT_EQ(asked.iCount, 0);
  plotsmith::setAskFunction({});
}

// A file that is not JSON shows the parser's whole report in the window, with the line and the
// column where it stopped, broken into lines that fit the window, also once the window narrows.
TEST_F(GenericDynamicDataWindowTest, TheParseErrorIsShownWholeWithItsLineAndColumn) {
  writeFile("broken.rig.json", "{\n   \"seed\" : 7,\n   \"speed\" : 2.5,,\n}\n");
  const std::string sFolder = "Deeply/Nested/Folder/Of/Rig/Settings/For/A/Long/Path";
  writeFile(sFolder + "/broken.rig.json", "{\n   \"seed\" : 7,\n   \"speed\" : 2.5,,\n}\n");
  for (const std::string& sPath :
       {std::string("$GAME_DATA/broken.rig.json"), "$GAME_DATA/" + sFolder + "/broken.rig.json"}) {
    SCOPED_TRACE(sPath);
    GenericDynamicDataWindow* pWindow = openWindow(sPath);
    ASSERT_NE(pWindow, nullptr);
    for (const int iWidth : {400, 220}) {
      SCOPED_TRACE(iWidth);
      pWindow->setSize(iWidth, 420);
      pWindow->update();
      frame();
      MyGUI::TextBox* pStatus = pWindow->getStatusBox();
      EXPECT_NE(pWindow->getStatus().find("Line 3, Column"), std::string::npos) << pWindow->getStatus();
      // The text shown is the whole status, only broken into lines.
      std::string sShown = pStatus->getCaption().asUTF8();
      std::replace(sShown.begin(), sShown.end(), '\n', ' ');
      std::string sWhole = pWindow->getStatus();
      sShown.erase(std::remove(sShown.begin(), sShown.end(), ' '), sShown.end());
      sWhole.erase(std::remove(sWhole.begin(), sWhole.end(), ' '), sWhole.end());
      EXPECT_EQ(sShown, sWhole);
      EXPECT_NE(pStatus->getCaption().asUTF8().find('\n'), std::string::npos) << "not broken into lines";
      EXPECT_TRUE(pStatus->getInheritedVisible());
      EXPECT_LE(pStatus->getTextSize().width, pStatus->getTextRegion().width)
          << pStatus->getCaption().asUTF8();
      EXPECT_LE(pStatus->getTextSize().height, pStatus->getTextRegion().height)
          << pStatus->getCaption().asUTF8();
      const MyGUI::IntCoord inWindow = pStatus->getAbsoluteCoord();
      EXPECT_LE(inWindow.right(), pWindow->getAbsoluteCoord().right());
      EXPECT_LE(inWindow.bottom(), pWindow->getAbsoluteCoord().bottom());
    }
    GenericDynamicDataWindow::closeAll();
  }
  // A file that stops reading on disk: Restore and Refresh say where, and keep what is shown.
  for (const auto& read : {std::function<void(GenericDynamicDataWindow&)>(
                               [](GenericDynamicDataWindow& window) { window.restoreFromDisk(); }),
                           std::function<void(GenericDynamicDataWindow&)>(
                               [](GenericDynamicDataWindow& window) { window.refreshDiskData(); })}) {
    writeFile("spoilt.rig.json", kGoodFile);
    GenericDynamicDataWindow* pWindow = openWindow("$GAME_DATA/spoilt.rig.json");
    ASSERT_NE(pWindow, nullptr);
    ASSERT_EQ(pWindow->getStatus(), "");
    writeFile("spoilt.rig.json", "{\n   \"seed\" : 7,\n   \"speed\" : 2.5,,\n}\n");
    read(*pWindow);
    EXPECT_NE(pWindow->getStatus().find("Line 3, Column"), std::string::npos) << pWindow->getStatus();
    EXPECT_NE(pWindow->getResource(), nullptr);
    GenericDynamicDataWindow::closeAll();
  }
  GenericDynamicDataWindow::closeAll();
}

} // namespace

namespace {

// With no widget holding the key focus, the editor's Ctrl+Z undoes the data file edited last, until
// the tile records an undo state of its own; then it undoes the tile again.
TEST_F(GenericDynamicDataWindowTest, TheEditorsUndoKeysUndoTheDataFileEditedLast) {
  EditorCamera camera;
  plotsmith::Plotsmith core(camera, false, 0, nullptr);
  core.m_readInputGates = [](bool& bView, bool& bNoFocus) { bView = bNoFocus = true; };
  InputManager input;
  writeFile("undo.rig.json", kGoodFile);
  GenericDynamicDataWindow* pWindow = openWindow("$GAME_DATA/undo.rig.json");
  ASSERT_NE(pWindow, nullptr);
  ASSERT_NE(pWindow->getResource(), nullptr);
  const auto seed = [pWindow] {
    return pWindow->getResource()
        ->getDocument()
        ->m_root.getObject()
        ->find(DynamicData::nameHash("seed"))
        .asUint(0);
  };
  setSeed(*pWindow, 42);
  pWindow->getResource()->pushUndoState(false);
  EXPECT_EQ(core.m_pFocusedHistoryView, pWindow);
  core.getHotkeys().onKeyPressed('Z', 2);
  core.update(0.016f, &input);
  EXPECT_EQ(seed(), 7u) << "the file's edit is undone";
  EXPECT_EQ(core.getTile().getCurrent(), 0u);

  // A tile edit that settles hands the keys back to the tile.
  core.getSurface().adjustHeight(1.0f, {20.0f, 20.0f, 6.0f, 1.0f, nullptr});
  core.m_changes.fChangeTime = plotsmith::monotonicSeconds() - 1.0;
  core.update(0.016f, &input);
  ASSERT_EQ(core.getTile().getHistory().size(), 2u);
  EXPECT_EQ(core.m_pFocusedHistoryView, nullptr);
  core.getHotkeys().onKeyPressed('Z', 3);
  core.update(0.016f, &input);
  EXPECT_EQ(seed(), 7u) << "the file is left alone";
  core.getHotkeys().onKeyPressed('Z', 2);
  core.update(0.016f, &input);
  EXPECT_EQ(core.getTile().getCurrent(), 0u) << "the tile's edit is undone";
  setSeed(*pWindow, 50);
  GenericDynamicDataWindow::closeAll();
  EXPECT_EQ(core.m_pFocusedHistoryView, nullptr) << "a closed window is forgotten";
}

} // namespace

} // namespace generic_dynamic_data_window_test

// A node's effect opened in a data window, over a GUI on a headless device and a data folder of the
// test's own: the window shows the effect's set file with the effect selected and holds the effect
// (its serial in the parameter); a set file outside the data folders, one that no longer holds the
// effect, or a member name the file lacks opens no window and says why.
#include "MyGuiCommon/DataFolderGuiFixture.h"
#include "MyGuiCommon/DynamicDataView.h"
#include "MyGuiCommon/EditorWindow.h"
#include "PlotsmithCommon/EffectParam.h"
#include "PlotsmithCommon/GenericDynamicDataWindow.h"
#include "core/dd/DynamicDataManager.h"
#include "core/dd/DynamicDataResource.h"
#include "effect/Effect.h"
#include "effect/EffectManager.h"
#include "support/LogCapture.h"

#include <MyGUI.h>
#include <gtest/gtest.h>
#include <json/reader.h>

#include <memory>
#include <string>
#include <vector>

namespace {

constexpr const char* kEffectSetTemplate = R"({
   "template_meta" : { "name" : "Effect Set", "pattern" : [ "*.fx.json" ], "display" : "effectset",
                       "root_meta" : { "type" : "map" } }
})";

constexpr const char* kLamps = R"({ "glow" : { "effectList" : [] }, "lamp" : { "effectList" : [] } })";

class EffectEditorWindow : public DataFolderGuiFixture {
protected:
  void SetUp() override {
    DataFolderGuiFixture::SetUp();
    writeFile("Templates/fx.json", kEffectSetTemplate);
    writeFile("Templates/template_list.json", R"({ "template_list" : [ "$GAME_DATA/Templates/fx.json" ] })");
    m_pManager = std::make_unique<DynamicDataManager>("$GAME_DATA/Templates/template_list.json");
    m_pPrevious = g_rigworkDynamicDataManager;
    g_rigworkDynamicDataManager = m_pManager.get();
    writeFile("lamps.fx.json", kLamps);
  }
  void TearDown() override {
    GenericDynamicDataWindow::closeAll();
    g_rigworkDynamicDataManager = m_pPrevious;
    m_pManager.reset();
    DataFolderGuiFixture::TearDown();
  }
  // A frame of the editor: the windows' own update, then the GUI's.
  void step() {
    EditorWindow::updateAll(0.016f);
    frame();
  }
  static std::vector<GenericDynamicDataWindow*> dataWindows() {
    std::vector<GenericDynamicDataWindow*> vec;
    MyGUI::EnumeratorWidgetPtr roots = MyGUI::Gui::getInstance().getEnumerator();
    while (roots.next())
      if (auto* pWindow = roots->castType<GenericDynamicDataWindow>(false)) vec.push_back(pWindow);
    return vec;
  }
  // The key of a top-level member of the window's file.
  static uint64_t memberKey(const GenericDynamicDataWindow& window, const char* szMember) {
    const DynamicData::Object* pRoot = window.getResource()->getDocument()->m_root.getObject();
    return pRoot->childPathHash(pRoot->indexOfKey(DynamicData::nameHash(szMember)));
  }
  static std::shared_ptr<plotsmith::EffectParam> effectParam(const char* szEffect) {
    Json::Value choice;
    choice["name"] = szEffect;
    return std::dynamic_pointer_cast<plotsmith::EffectParam>(
        plotsmith::createParam("effect", plotsmith::ParamType::Effect, choice));
  }

  EffectManager m_effects;
  std::unique_ptr<DynamicDataManager> m_pManager;
  DynamicDataManager* m_pPrevious = nullptr;
};

TEST_F(EffectEditorWindow, TheEffectOpensInItsSetFilesWindowSelectedAndTheWindowHoldsIt) {
  m_effects.loadEffectSetFile("$GAME_DATA/lamps.fx.json", true, 0);
  const std::shared_ptr<plotsmith::EffectParam> pParam = effectParam("lamp");
  ASSERT_TRUE(pParam && pParam->m_pEffect);
  ASSERT_TRUE(pParam->openEditorWindow(plotsmith::Entity{}));
  step();
  const std::vector<GenericDynamicDataWindow*> vecWindows = dataWindows();
  ASSERT_EQ(vecWindows.size(), 1u);
  GenericDynamicDataWindow& window = *vecWindows.front();
  ASSERT_NE(window.getResource(), nullptr);
  EXPECT_EQ(window.getResource()->getPath(), "$GAME_DATA/lamps.fx.json");
  ASSERT_EQ(window.getView()->m_vecSelection.size(), 1u);
  EXPECT_EQ(window.getView()->m_vecSelection.front(), memberKey(window, "lamp"))
      << "the node's effect, not the set's first one";
  EXPECT_EQ(pParam->m_uEditorWindowId, uint64_t(window.getId()));
  EXPECT_EQ(pParam->editorWindow(), &window);
  EXPECT_NE(window.getPreviewEffect(), nullptr) << "the selected effect is previewed";

  // While the window holds it, an effect that ended is not started again by the node.
  const uint32_t uStarts = pParam->m_pEffect->getStartCount();
  pParam->finishInstances();
  pParam->updateEffect(Transform(Vec3(4.0f, 5.0f, 6.0f), Quat(1, 0, 0, 0), Vec3(1.0f)), false);
  EXPECT_EQ(pParam->m_pEffect->getStartCount(), uStarts);
  EXPECT_EQ(pParam->m_pEffect->getPosition(), Vec3(4.0f, 5.0f, 6.0f)) << "it follows the node";
  window.mCloseRequested = true;
  step();
  EXPECT_TRUE(dataWindows().empty());
  EXPECT_EQ(pParam->editorWindow(), nullptr);
  pParam->updateEffect(Transform::identity, false);
  EXPECT_EQ(pParam->m_pEffect->getStartCount(), uStarts + 1) << "closed, auto-play starts it again";
}

// What opens nothing: each case a log line naming the file, and no window.
TEST_F(EffectEditorWindow, ASetFileOutsideTheDataFoldersOrWithoutTheEffectOpensNothingAndSaysWhy) {
  Json::Value set;
  Json::Reader().parse(R"({ "stray" : { "effectList" : [] } })", set);
  m_effects.readEffectSet(set, "/elsewhere/stray.fx.json", true, 0);
  m_effects.loadEffectSetFile("$GAME_DATA/lamps.fx.json", true, 0);
  const struct {
    const char* szWhat;
    uint32_t uSet;
    const char* szEffect;
    std::string sFileAfter;
    const char* szWhy;
  } arrCases[] = {
      {"a set file that is not a data path", 0, "stray", kLamps,
       "'/elsewhere/stray.fx.json' at 'stray': the path"},
      {"a set file that no longer holds the effect", 1, "lamp", R"({ "glow" : { "effectList" : [] } })",
       "'$GAME_DATA/lamps.fx.json' at 'lamp': the file holds no member"},
  };
  for (const auto& test : arrCases) {
    SCOPED_TRACE(test.szWhat);
    std::shared_ptr<plotsmith::EffectParam> pParam = effectParam(test.szEffect);
    ASSERT_TRUE(pParam && pParam->m_pEffect);
    pParam->m_uEffectSetIndex = test.uSet;
    pParam->updateEffect(Transform::identity, false);
    ASSERT_NE(pParam->definition(), nullptr);
    writeFile("lamps.fx.json", test.sFileAfter);
    LogCapture log;
    EXPECT_FALSE(pParam->openEditorWindow(plotsmith::Entity{}));
    step();
    EXPECT_TRUE(dataWindows().empty());
    EXPECT_EQ(pParam->m_uEditorWindowId, 0u);
    EXPECT_EQ(log.errorOrWarningCount(test.szWhy), 1u) << log.find("Could not open");
    EXPECT_TRUE(log.warned(std::string("Edit Effect: the effect '") + test.szEffect + "'"));
  }
}

TEST_F(EffectEditorWindow, AMemberTheFileLacksOrAPathOutsideTheFoldersOpensNoWindow) {
  writeFile("../outside.fx.json", kLamps);
  const struct {
    const char* szPath;
    const char* szMember;
    bool bOpens;
  } arrCases[] = {
      {"$GAME_DATA/lamps.fx.json", "glow", true},
      {"$GAME_DATA/lamps.fx.json", "spark", false},
      {"$GAME_DATA/missing.fx.json", "glow", false},
      {"$GAME_DATA/../outside.fx.json", "glow", false},
      {"lamps.fx.json", "glow", false},
  };
  for (const auto& test : arrCases) {
    SCOPED_TRACE(std::string(test.szPath) + " at " + test.szMember);
    LogCapture log;
    GenericDynamicDataWindow* pWindow =
        GenericDynamicDataWindow::openMember(MyGUI::IntCoord(100, 100, 300, 400), test.szPath, test.szMember);
    step();
    EXPECT_EQ(pWindow != nullptr, test.bOpens);
    EXPECT_EQ(dataWindows().size(), test.bOpens ? 1u : 0u);
    EXPECT_EQ(log.errorOrWarningCount(std::string("Could not open '") + test.szPath + "' at '" +
                                      test.szMember + "'"),
              test.bOpens ? 0u : 1u);
    if (pWindow != nullptr) {
      ASSERT_EQ(pWindow->getView()->m_vecSelection.size(), 1u);
      EXPECT_EQ(pWindow->getView()->m_vecSelection.front(), memberKey(*pWindow, test.szMember));
    }
    GenericDynamicDataWindow::closeAll();
  }
}

} // namespace

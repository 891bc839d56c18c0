// A node's effect opened in a data window, over a GUI on a headless device and a data folder of the
// test's own: the window shows the effect's set file with the effect selected and holds the effect
// (its serial in the parameter); a set file outside the data folders, one that no longer holds the
// effect, or a member name the file lacks opens no window and says why.
#include "MyGuiCommon/AdvanceEditBox.h"
#include "MyGuiCommon/DataFolderGuiFixture.h"
#include "MyGuiCommon/DynamicDataView.h"
#include "MyGuiCommon/EditorWindow.h"
#include "MyGuiCommon/WidgetLayout.h"
#include "PlotsmithCommon/EffectParam.h"
#include "PlotsmithCommon/GenericDynamicDataWindow.h"
#include "core/dd/DynamicDataManager.h"
#include "core/dd/DynamicDataResource.h"
#include "core/io/BitStream.h"
#include "effect/Effect.h"
#include "effect/EffectInstance.h"
#include "effect/EffectManager.h"
#include "support/CaseNames.h"
#include "support/LogCapture.h"

#include <MyGUI.h>
#include <gtest/gtest.h>
#include <json/reader.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace effect_editor_window_test {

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

// A set file whose lamp has a light with an intensity and a range, and a second set of the library.
constexpr const char* kLitLamps = R"({
   "glow" : { "effectList" : [], "parameterList" : { "intensity" : 0.5 } },
   "lamp" : { "effectList" : [ { "type" : "pointLight" } ],
              "parameterList" : { "intensity" : 2.5, "range" : 8.5 } }
})";
constexpr const char* kSparks =
    R"({ "spark" : { "effectList" : [], "parameterList" : { "intensity" : 1.5 } } })";

float number(const ParamMap& map, const char* szName) {
  const auto found = map.find(nameHash(szName));
  return found == map.end() ? -1.0f : found->second.asFloat(-1.0f);
}

// The lamp's value named by the path, set in the window's document as an edit of the view would.
void setLampValue(GenericDynamicDataWindow& window, const char* szKey, const char* szParameter,
                  DynamicData::Value value) {
  DynamicData::Object* pLamp = window.getResource()
                                   ->getDocument()
                                   ->m_root.getObject()
                                   ->find(DynamicData::nameHash("lamp"))
                                   .getObject();
  ASSERT_NE(pLamp, nullptr);
  if (szParameter == nullptr) {
    DynamicData::Value& member = pLamp->find(DynamicData::nameHash(szKey));
    ASSERT_FALSE(member.isSharedNull());
    member = std::move(value);
  } else {
    DynamicData::Object* pList = pLamp->find(DynamicData::nameHash(szKey)).getObject();
    ASSERT_NE(pList, nullptr);
    DynamicData::Value& parameter = pList->find(DynamicData::nameHash(szParameter));
    ASSERT_FALSE(parameter.isSharedNull());
    parameter = std::move(value);
  }
  window.onValueChanged();
}

TEST_F(EffectEditorWindow, ASavedSetIsReadAgainAndTheNodesEffectPlaysTheSavedValue) {
  writeFile("lamps.fx.json", kLitLamps);
  writeFile("sparks.fx.json", kSparks);
  m_effects.loadEffectSetFile("$GAME_DATA/lamps.fx.json", true, 0);
  m_effects.loadEffectSetFile("$GAME_DATA/sparks.fx.json", true, 0);
  const std::shared_ptr<plotsmith::EffectParam> pLamp = effectParam("lamp");
  const std::shared_ptr<plotsmith::EffectParam> pGlow = effectParam("glow");
  ASSERT_TRUE(pLamp && pLamp->m_pEffect && pGlow && pGlow->m_pEffect);
  const EffectDefinition* pSpark = m_effects.getDefinition(EffectManager::hashName("spark"));
  ASSERT_NE(pSpark, nullptr);
  // The panel fills the effect's map with the definition's values; the author changed the range.
  pLamp->m_pEffect->setParameter(nameHash("intensity"), ParamValue::makeFloat(2.5f));
  pLamp->m_pEffect->setParameter(nameHash("range"), ParamValue::makeFloat(20.0f));
  const std::shared_ptr<Effect> pGlowEffect = pGlow->m_pEffect;
  const uint32_t uGlowStarts = pGlowEffect->getStartCount();

  ASSERT_TRUE(pLamp->openEditorWindow(plotsmith::Entity{}));
  step();
  ASSERT_EQ(dataWindows().size(), 1u);
  GenericDynamicDataWindow& window = *dataWindows().front();
  setLampValue(window, "parameterList", "intensity", DynamicData::Value::fromFloat(7.5f));
  LogCapture log;
  window.save();
  const Transform at(Vec3(1.0f, 2.0f, 3.0f), Quat(1, 0, 0, 0), Vec3(1.0f));
  pLamp->updateEffect(at, false);
  pGlow->updateEffect(Transform::identity, false);

  EXPECT_FLOAT_EQ(
      number(m_effects.getDefinition(EffectManager::hashName("lamp"))->mapParameters, "intensity"), 7.5f)
      << "the library holds the saved definition";
  ASSERT_NE(pLamp->definition(), nullptr);
  EXPECT_FLOAT_EQ(number(pLamp->definition()->mapParameters, "intensity"), 7.5f);
  const ParamMap& live = pLamp->m_pEffect->getParameters();
  EXPECT_NE(number(live, "intensity"), 2.5f) << "the old default does not stay on the node's effect";
  EXPECT_FLOAT_EQ(number(live, "range"), 20.0f) << "the node's own change is kept";
  EXPECT_EQ(pLamp->m_pEffect->getPosition(), at.getPosition()) << "made again at the node";
  EXPECT_EQ(pGlow->m_pEffect, pGlowEffect) << "an unchanged effect of the file is not made again";
  EXPECT_EQ(pGlowEffect->getStartCount(), uGlowStarts) << "nor restarted";
  EXPECT_EQ(m_effects.getDefinition(EffectManager::hashName("spark")), pSpark);
  EXPECT_EQ(pSpark->uRevision, 0u) << "the other set is not read again";
  EXPECT_TRUE(log.contains("1 effect(s) changed")) << log.find("read again");

  // The light the node's effect plays has the saved intensity.
  pLamp->m_pEffect->start(0.0f);
  m_effects.updateInstances(0.016f);
  m_effects.update();
  m_effects.updateInstances(0.016f);
  bool bLit = false;
  for (const std::shared_ptr<EffectInstance>& pInstance : pLamp->m_pEffect->getInstances())
    for (const EffectPartRunTimeData& light : pInstance->getLights()) {
      EXPECT_FLOAT_EQ(pInstance->describeLight(light).fIntensity, 7.5f);
      bLit = true;
    }
  EXPECT_TRUE(bLit) << "the node's effect plays its light";
}

// What the library cannot read keeps the old definition, and the log says why.
TEST_F(EffectEditorWindow, ASavedEffectThatIsRefusedOrAFileThatDoesNotReadKeepsTheOldDefinition) {
  const struct {
    const char* szWhat;
    const char* szKey;
    const char* szParameter;
    float fValue;
    const char* szFileOnDisk; // written behind the library's back instead of the window's save
    const char* szWhy;
  } arrCases[] = {
      {"an effect list that is not a list", "effectList", nullptr, 3.0f, nullptr,
       "the effect 'lamp' is refused and keeps its definition"},
      {"a file cut short", nullptr, nullptr, 0.0f, R"({ "lamp" : { "effectList" : [)",
       "was not read again: its effects keep their definitions"},
  };
  for (const auto& test : arrCases) {
    SCOPED_TRACE(test.szWhat);
    writeFile("lamps.fx.json", kLitLamps);
    m_effects.loadEffectSetFile("$GAME_DATA/lamps.fx.json", true, 0);
    const std::shared_ptr<plotsmith::EffectParam> pLamp = effectParam("lamp");
    ASSERT_TRUE(pLamp && pLamp->m_pEffect);
    const std::shared_ptr<Effect> pBefore = pLamp->m_pEffect;
    LogCapture log;
    if (test.szFileOnDisk != nullptr) {
      writeFile("lamps.fx.json", test.szFileOnDisk);
      GenericDynamicDataWindow::rereadEffectSet("$GAME_DATA/lamps.fx.json");
    } else {
      ASSERT_TRUE(pLamp->openEditorWindow(plotsmith::Entity{}));
      step();
      ASSERT_EQ(dataWindows().size(), 1u);
      GenericDynamicDataWindow& window = *dataWindows().front();
      setLampValue(window, test.szKey, test.szParameter, DynamicData::Value::fromFloat(test.fValue));
      window.save();
      EXPECT_NE(window.getStatus().find("Saved"), std::string::npos) << window.getStatus();
    }
    pLamp->updateEffect(Transform::identity, false);
    const EffectDefinition* pDefinition = m_effects.getDefinition(EffectManager::hashName("lamp"));
    ASSERT_NE(pDefinition, nullptr);
    EXPECT_FLOAT_EQ(number(pDefinition->mapParameters, "intensity"), 2.5f);
    EXPECT_EQ(pDefinition->vecParts.size(), 1u);
    EXPECT_EQ(pDefinition->uRevision, 0u);
    EXPECT_EQ(pLamp->m_pEffect, pBefore) << "the node's effect is not made again";
    EXPECT_EQ(log.errorOrWarningCount(test.szWhy), 1u) << log.find("lamps.fx.json");
    GenericDynamicDataWindow::closeAll();
  }
}

// Three effects of one set, each with an intensity a node can change.
constexpr const char* kThreeLamps = R"({
   "glow" : { "effectList" : [], "parameterList" : { "intensity" : 0.5 } },
   "lamp" : { "effectList" : [], "parameterList" : { "intensity" : 2.5 } },
   "spark" : { "effectList" : [], "parameterList" : { "intensity" : 1.5 } }
})";

// The choices the node's "Effect" row offers, as its panel draws them.
enum class SetEdit { Add, Remove, Rename };
struct SetEditCase {
  const char* szWhat;
  SetEdit eEdit;
  const char* szMember;
  const char* szNewName;
  std::vector<std::string> vecListAfter;
  const char* szGone; // the node whose effect its set no longer lists
};

class EffectNodeLists : public EffectEditorWindow {
protected:
  void SetUp() override {
    EffectEditorWindow::SetUp();
    m_pView = MyGUI::Gui::getInstance().createWidget<MyGUI::ScrollView>(
        "EditorRowsScrollView", MyGUI::IntCoord(10, 10, 420, 600), MyGUI::Align::Default, "Overlapped");
    m_pLayout.reset(WidgetLayout::create(m_pView, EditorCallbacks{}));
  }
  void TearDown() override {
    m_pLayout.reset();
    EffectEditorWindow::TearDown();
  }
  std::vector<std::string> offered(plotsmith::EffectParam& param) {
    m_pLayout->begin();
    param.drawProperties(*m_pLayout, plotsmith::Entity{});
    m_pLayout->end();
    const std::string sLabel = "Effect";
    for (const void* pKey :
         {static_cast<const void*>(&param.m_uEffectIndex), static_cast<const void*>(&param.m_iGoneChoice)})
      if (WidgetLayout::Row* pRow = m_pLayout->findRow(m_pLayout->rowId(&sLabel, pKey)))
        return pRow->get("dropDown")->castType<AdvanceEditBox>()->getChoices();
    ADD_FAILURE() << "no Effect row";
    return {};
  }
  // The set's root in the window's document, changed as the view's edits change it, then saved.
  void editAndSave(GenericDynamicDataWindow& window,
                   const std::function<void(DynamicData::Object&)>& fnEdit) {
    DynamicData::Object* pRoot = window.getResource()->getDocument()->m_root.getObject();
    ASSERT_NE(pRoot, nullptr);
    fnEdit(*pRoot);
    window.onValueChanged();
    window.save();
    ASSERT_NE(window.getStatus().find("Saved"), std::string::npos) << window.getStatus();
  }

  // The sets the node's "Effect Set" row offers, and one picked there as the drop-down's accept does.
  WidgetLayout::Row* setRow(plotsmith::EffectParam& param) {
    m_pLayout->begin();
    param.drawProperties(*m_pLayout, plotsmith::Entity{});
    m_pLayout->end();
    const std::string sLabel = "Effect Set";
    return m_pLayout->findRow(m_pLayout->rowId(&sLabel, &param.m_uEffectSetIndex));
  }
  std::vector<std::string> offeredSets(plotsmith::EffectParam& param) {
    WidgetLayout::Row* pRow = setRow(param);
    if (pRow == nullptr) {
      ADD_FAILURE() << "no Effect Set row";
      return {};
    }
    return pRow->get("dropDown")->castType<AdvanceEditBox>()->getChoices();
  }
  void pickSet(plotsmith::EffectParam& param, const std::string& sItem) {
    WidgetLayout::Row* pRow = setRow(param);
    ASSERT_NE(pRow, nullptr);
    pRow->get("dropDown")->castType<AdvanceEditBox>()->setString(sItem);
    pRow->onChanged();
  }
  // Picks an item of the node's "Effect" row as the drop-down's accept does.
  void pick(plotsmith::EffectParam& param, const std::string& sItem) {
    offered(param);
    const std::string sLabel = "Effect";
    WidgetLayout::Row* pRow = m_pLayout->findRow(m_pLayout->rowId(&sLabel, &param.m_iGoneChoice));
    if (pRow == nullptr) pRow = m_pLayout->findRow(m_pLayout->rowId(&sLabel, &param.m_uEffectIndex));
    ASSERT_NE(pRow, nullptr);
    pRow->get("dropDown")->castType<AdvanceEditBox>()->setString(sItem);
    pRow->onChanged();
  }
  // The lamps' set window, opened on the node's effect.
  GenericDynamicDataWindow* openSet(plotsmith::EffectParam& param) {
    if (!param.openEditorWindow(plotsmith::Entity{})) return nullptr;
    step();
    return dataWindows().size() == 1 ? dataWindows().front() : nullptr;
  }

  MyGUI::ScrollView* m_pView = nullptr;
  std::unique_ptr<WidgetLayout> m_pLayout;
};

class EffectListsFollowTheSavedSet : public EffectNodeLists,
                                     public ::testing::WithParamInterface<SetEditCase> {};

std::vector<uint8_t> storedBytes(const std::shared_ptr<plotsmith::EffectParam>& pParam) {
  return plotsmith::paramBlockBytes({pParam}, false);
}

// Effects added, removed or renamed in a saved set: every node's list offers the set as it now is,
// each node keeps its effect by name (not by position), and what each node stores stays the same.
TEST_P(EffectListsFollowTheSavedSet, TheListsAreTheSavedSetsAndNodesKeepTheirEffectsByName) {
  const SetEditCase& test = GetParam();
  using Edit = SetEdit;
  {
    writeFile("lamps.fx.json", kThreeLamps);
    m_effects.loadEffectSetFile("$GAME_DATA/lamps.fx.json", true, 0);
    const uint32_t uSet = uint32_t(m_effects.getEffectListCount() - 1);
    const char* arrNames[] = {"glow", "lamp", "spark"};
    std::vector<std::shared_ptr<plotsmith::EffectParam>> vecNodes;
    std::vector<std::vector<uint8_t>> vecStored;
    std::vector<std::shared_ptr<Effect>> vecEffects;
    for (const char* szName : arrNames) {
      vecNodes.push_back(effectParam(szName));
      ASSERT_TRUE(vecNodes.back() && vecNodes.back()->m_pEffect);
      ASSERT_EQ(vecNodes.back()->m_uEffectSetIndex, uSet);
      // Each node changed its intensity: its record holds a value of its own.
      vecNodes.back()->m_pEffect->setParameter(nameHash("intensity"), ParamValue::makeFloat(9.0f));
      vecStored.push_back(storedBytes(vecNodes.back()));
      vecEffects.push_back(vecNodes.back()->m_pEffect);
    }

    ASSERT_TRUE(vecNodes[1]->openEditorWindow(plotsmith::Entity{}));
    step();
    ASSERT_EQ(dataWindows().size(), 1u);
    GenericDynamicDataWindow& window = *dataWindows().front();
    LogCapture log;
    editAndSave(window, [&](DynamicData::Object& root) {
      const uint64_t uMember = DynamicData::nameHash(test.szMember);
      switch (test.eEdit) {
      case Edit::Add:
        root.set(m_pManager->registerName(test.szNewName), root.find(uMember).deepCopy(nullptr, true));
        break;
      case Edit::Remove:
        root.erase(root.indexOfKey(uMember));
        break;
      case Edit::Rename:
        root.replaceKey(uMember, m_pManager->registerName(test.szNewName));
        break;
      }
    });
    window.mCloseRequested = true;
    step();
    for (const std::shared_ptr<plotsmith::EffectParam>& pNode : vecNodes)
      pNode->updateEffect(Transform::identity, false);

    const EffectManager::EditorList* pRawNames = m_effects.getEffectListRawNames(uSet);
    ASSERT_NE(pRawNames, nullptr);
    std::vector<std::string> vecListed;
    for (const EffectManager::EditorEntry& entry : *pRawNames)
      vecListed.push_back(entry.sName);
    EXPECT_EQ(vecListed, test.vecListAfter) << "the set's editor list is the saved file's";
    if (test.eEdit != Edit::Remove) {
      EXPECT_TRUE(m_effects.hasEffect(test.szNewName));
    }
    if (test.eEdit != Edit::Add) {
      EXPECT_FALSE(m_effects.hasEffect(test.szMember)) << "no longer defined";
    }

    for (size_t u = 0; u < vecNodes.size(); ++u) {
      SCOPED_TRACE(arrNames[u]);
      plotsmith::EffectParam& node = *vecNodes[u];
      const bool bGone = std::string(test.szGone) == arrNames[u];
      EXPECT_EQ(node.effectRawName(), arrNames[u]) << "the node's effect by name";
      EXPECT_EQ(storedBytes(vecNodes[u]), vecStored[u]) << "what the node stores is unchanged";
      EXPECT_EQ(node.isEffectGone(), bGone);
      std::vector<std::string> vecOffered = test.vecListAfter;
      if (bGone) {
        EXPECT_EQ(node.m_pEffect, nullptr) << "nothing plays for an effect its set no longer has";
        EXPECT_EQ(
            log.errorOrWarningCount(std::string("the effect '") + arrNames[u] + "' is no longer in its"), 1u);
        vecOffered.insert(vecOffered.begin(), std::string(arrNames[u]) + " (removed)");
      } else {
        EXPECT_EQ(node.m_pEffect, vecEffects[u]) << "the same effect, not made again";
        ASSERT_LT(node.m_uEffectIndex, pRawNames->size());
        EXPECT_EQ((*pRawNames)[node.m_uEffectIndex].sName, arrNames[u]) << "its index follows it";
        EXPECT_FLOAT_EQ(node.m_pEffect->getParameters().at(nameHash("intensity")).asFloat(), 9.0f);
      }
      EXPECT_EQ(offered(node), vecOffered);
    }
    vecNodes.clear();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Edits, EffectListsFollowTheSavedSet,
    ::testing::Values(
        SetEditCase{"AnEffectAddedBeforeTheOthers",
                    SetEdit::Add,
                    "lamp",
                    "beacon",
                    {"beacon", "glow", "lamp", "spark"},
                    ""},
        SetEditCase{"AnEffectRemovedFromTheMiddle", SetEdit::Remove, "lamp", "", {"glow", "spark"}, "lamp"},
        SetEditCase{"TheFirstEffectRenamedToSortLast",
                    SetEdit::Rename,
                    "glow",
                    "zeal",
                    {"lamp", "spark", "zeal"},
                    "glow"}),
    NameField<&SetEditCase::szWhat>());

// A node read while no set lists its effect (an undo to before the set lost it) keeps what it
// stores and plays nothing; once the set lists the effect again, both it and a node that saw the
// effect go play it with the values they kept; picking another effect makes that one the node's.
TEST_F(EffectNodeLists, ANodeWhoseEffectIsGoneKeepsItsRecordAndPlaysTheEffectOnceListedAgain) {
  writeFile("lamps.fx.json", kThreeLamps);
  m_effects.loadEffectSetFile("$GAME_DATA/lamps.fx.json", true, 0);
  const std::shared_ptr<plotsmith::EffectParam> pSeen = effectParam("lamp");
  ASSERT_TRUE(pSeen && pSeen->m_pEffect);
  pSeen->m_bAutoPlay = false;
  pSeen->m_pEffect->setParameter(nameHash("intensity"), ParamValue::makeFloat(9.0f));
  const std::vector<uint8_t> vecRecord = storedBytes(pSeen);

  GenericDynamicDataWindow* pWindow = openSet(*pSeen);
  ASSERT_NE(pWindow, nullptr);
  DynamicData::Value lamp;
  editAndSave(*pWindow, [&](DynamicData::Object& root) {
    const size_t uLamp = root.indexOfKey(DynamicData::nameHash("lamp"));
    lamp = root.at(uLamp).deepCopy(nullptr, true);
    root.erase(uLamp);
  });
  pSeen->updateEffect(Transform::identity, false);
  ASSERT_TRUE(pSeen->isEffectGone());

  LogCapture log;
  BitStream in(vecRecord.data(), uint32_t(vecRecord.size()), false);
  const plotsmith::ParamList read = plotsmith::readParamBlock(in);
  ASSERT_EQ(read.size(), 1u);
  const auto pRead = std::dynamic_pointer_cast<plotsmith::EffectParam>(read[0]);
  ASSERT_NE(pRead, nullptr);
  EXPECT_TRUE(pRead->isEffectGone());
  EXPECT_EQ(pRead->m_pEffect, nullptr) << "no other effect plays in its place";
  EXPECT_EQ(pRead->effectRawName(), "lamp");
  EXPECT_EQ(storedBytes(pRead), vecRecord) << "written back as it was read";
  EXPECT_EQ(log.errorOrWarningCount("no effect set lists the effect 'lamp'"), 1u);
  const std::shared_ptr<plotsmith::EffectParam> pCopy =
      std::dynamic_pointer_cast<plotsmith::EffectParam>(pRead->clone());
  ASSERT_NE(pCopy, nullptr);
  EXPECT_EQ(storedBytes(pCopy), vecRecord) << "a copy keeps the same record";

  // Listed again: both play the lamp with the intensity they kept.
  editAndSave(*pWindow, [&](DynamicData::Object& root) {
    root.set(m_pManager->registerName("lamp"), std::move(lamp));
  });
  for (const auto& pNode : {pSeen, pRead, pCopy}) {
    pNode->updateEffect(Transform::identity, false);
    EXPECT_FALSE(pNode->isEffectGone());
    ASSERT_NE(pNode->m_pEffect, nullptr);
    ASSERT_NE(pNode->definition(), nullptr);
    EXPECT_EQ(pNode->definition()->sName, "lamp");
    EXPECT_FLOAT_EQ(pNode->m_pEffect->getParameters().at(nameHash("intensity")).asFloat(), 9.0f);
    EXPECT_FALSE(pNode->isPlaying()) << "auto-play stays off";
    EXPECT_EQ(storedBytes(pNode), vecRecord);
  }

  // Gone again, another effect picked in the row becomes the node's effect.
  editAndSave(*pWindow,
              [&](DynamicData::Object& root) { root.erase(root.indexOfKey(DynamicData::nameHash("lamp"))); });
  pRead->updateEffect(Transform::identity, false);
  ASSERT_TRUE(pRead->isEffectGone());
  pick(*pRead, "spark");
  pRead->updateEffect(Transform::identity, false);
  EXPECT_FALSE(pRead->isEffectGone());
  ASSERT_NE(pRead->definition(), nullptr);
  EXPECT_EQ(pRead->definition()->sName, "spark");
  EXPECT_EQ(pRead->effectRawName(), "spark");
}

} // namespace

namespace {

// A set file the list names that held no effects when the editor started: once effects are saved
// into it through its data window it is a set of its own, after the others, in every node's
// "Effect Set" row, and its effects are offered in the "Effect" row and played when picked.
TEST_F(EffectNodeLists, ASetFileThatHeldNoEffectsAtTheStartIsOfferedOnceEffectsAreSavedIntoIt) {
  writeFile("empty.fx.json", "{}");
  writeFile("effectsets.json", R"({ "effectSetList" : [
    { "path" : "$GAME_DATA/lamps.fx.json", "showInEditor" : true },
    { "path" : "$GAME_DATA/empty.fx.json", "showInEditor" : true, "editorGizmo" : "flash" } ] })");
  m_effects.loadEffectSetList("$GAME_DATA/effectsets.json", "Game");
  ASSERT_EQ(m_effects.getEffectListCount(), 1u) << "an empty file is no set while it stays empty";
  const std::shared_ptr<plotsmith::EffectParam> pNode = effectParam("lamp");
  ASSERT_TRUE(pNode && pNode->m_pEffect);
  EXPECT_EQ(offeredSets(*pNode), std::vector<std::string>{"Game - lamps.fx"});

  GenericDynamicDataWindow* pWindow =
      GenericDynamicDataWindow::open(MyGUI::IntCoord(100, 100, 400, 420), "$GAME_DATA/empty.fx.json");
  ASSERT_NE(pWindow, nullptr);
  step();
  editAndSave(*pWindow, [&](DynamicData::Object& root) {
    for (const char* szName : {"spark", "flare"}) {
      DynamicData::Value effect = DynamicData::Value::makeObject(false);
      effect.getObject()->set(m_pManager->registerName("effectList"), DynamicData::Value::makeArray());
      root.set(m_pManager->registerName(szName), std::move(effect));
    }
  });
  EXPECT_TRUE(m_effects.hasEffect("flare"));
  EXPECT_EQ(m_effects.getEditorGizmo(EffectManager::hashName("flare")), nameHash("flash"));
  EXPECT_EQ(offeredSets(*pNode), (std::vector<std::string>{"Game - lamps.fx", "Game - empty.fx"}))
      << "the other set keeps its place";
  EXPECT_EQ(offered(*pNode), (std::vector<std::string>{"glow", "lamp"})) << "the node's own set unchanged";
  EXPECT_EQ(pNode->effectRawName(), "lamp");

  pickSet(*pNode, "Game - empty.fx");
  pNode->updateEffect(Transform::identity, false);
  EXPECT_EQ(offered(*pNode), (std::vector<std::string>{"flare", "spark"}));
  pick(*pNode, "spark");
  pNode->updateEffect(Transform::identity, false);
  ASSERT_NE(pNode->definition(), nullptr);
  EXPECT_EQ(pNode->definition()->sName, "spark");

  // Saved again, the new set follows the file as the others do, and it is not listed twice.
  editAndSave(*pWindow, [&](DynamicData::Object& root) {
    root.erase(root.indexOfKey(DynamicData::nameHash("flare")));
  });
  EXPECT_EQ(m_effects.getEffectListCount(), 2u);
  EXPECT_EQ(offered(*pNode), std::vector<std::string>{"spark"});
  EXPECT_EQ(offeredSets(*pNode).size(), 2u);
}

} // namespace

namespace {

struct TakenOutSetCase {
  const char* szTakenOut; // the set file's stem
  const char* szGoneEffect;
  const char* szKeptEffect;
  const char* szKeptSet;
};
class SetTakenOutOfTheList : public EffectNodeLists, public ::testing::WithParamInterface<TakenOutSetCase> {};

// A set file taken out of the saved set list is no longer offered in the "Effect Set" row; a node
// that used it keeps what it stores, plays nothing and shows its effect and set marked removed,
// while a node on the other set keeps its set and effect whichever of the two is taken out.
TEST_P(SetTakenOutOfTheList, IsNoLongerOfferedAndItsNodesKeepTheirRecords) {
  const TakenOutSetCase& test = GetParam();
  {
    writeFile("beams.fx.json", R"({ "beam" : { "effectList" : [] } })");
    const auto writeList = [&](const std::vector<std::string>& vecStems) {
      std::string sText = R"({ "effectSetList" : [)";
      for (size_t u = 0; u < vecStems.size(); ++u)
        sText += (u != 0 ? ", " : "") + std::string(R"({ "path" : "$GAME_DATA/)") + vecStems[u] +
                 R"(.fx.json", "showInEditor" : true })";
      writeFile("effectsets.json", sText + "] }");
    };
    writeList({"lamps", "beams"});
    m_effects.loadEffectSetList("$GAME_DATA/effectsets.json", "Game");
    ASSERT_EQ(m_effects.getEffectListCount(), 2u);
    const std::shared_ptr<plotsmith::EffectParam> pGone = effectParam(test.szGoneEffect);
    const std::shared_ptr<plotsmith::EffectParam> pKept = effectParam(test.szKeptEffect);
    ASSERT_TRUE(pGone && pGone->m_pEffect && pKept && pKept->m_pEffect);
    const std::vector<uint8_t> vecGoneRecord = storedBytes(pGone), vecKeptRecord = storedBytes(pKept);
    const std::shared_ptr<Effect> pKeptEffect = pKept->m_pEffect;
    const uint32_t uKeptSet = pKept->m_uEffectSetIndex;
    EXPECT_EQ(offeredSets(*pKept), (std::vector<std::string>{"Game - lamps.fx", "Game - beams.fx"}));

    writeList({test.szKeptEffect == std::string("lamp") ? "lamps" : "beams"});
    m_effects.reloadEffectSetList("$GAME_DATA/effectsets.json");
    for (const auto& pNode : {pGone, pKept})
      pNode->updateEffect(Transform::identity, false);

    EXPECT_EQ(offeredSets(*pKept), std::vector<std::string>{test.szKeptSet})
        << "the set is no longer offered";
    EXPECT_EQ(pKept->m_uEffectSetIndex, uKeptSet);
    EXPECT_EQ(pKept->m_pEffect, pKeptEffect) << "the other set's node plays on";
    EXPECT_EQ(pKept->effectRawName(), test.szKeptEffect);
    EXPECT_EQ(storedBytes(pKept), vecKeptRecord);

    EXPECT_TRUE(pGone->isEffectGone());
    EXPECT_EQ(pGone->m_pEffect, nullptr);
    EXPECT_EQ(storedBytes(pGone), vecGoneRecord) << "what the node stores is unchanged";
    EXPECT_EQ(offered(*pGone), std::vector<std::string>{std::string(test.szGoneEffect) + " (removed)"});
    EXPECT_EQ(offeredSets(*pGone),
              (std::vector<std::string>{"Game - " + std::string(test.szTakenOut) + ".fx (removed)",
                                        test.szKeptSet}));

    // Named in the list again, the set is offered again and the node plays its effect again.
    writeList({"lamps", "beams"});
    m_effects.reloadEffectSetList("$GAME_DATA/effectsets.json");
    pGone->updateEffect(Transform::identity, false);
    EXPECT_FALSE(pGone->isEffectGone());
    ASSERT_NE(pGone->m_pEffect, nullptr);
    ASSERT_NE(pGone->definition(), nullptr);
    EXPECT_EQ(pGone->definition()->sName, test.szGoneEffect);
    EXPECT_EQ(storedBytes(pGone), vecGoneRecord);
    EXPECT_EQ(offeredSets(*pGone).size(), 2u);
  }
}

INSTANTIATE_TEST_SUITE_P(Sets, SetTakenOutOfTheList,
                         ::testing::Values(TakenOutSetCase{"beams", "beam", "lamp", "Game - lamps.fx"},
                                           TakenOutSetCase{"lamps", "lamp", "beam", "Game - beams.fx"}),
                         NameField<&TakenOutSetCase::szTakenOut>());

} // namespace

namespace {

// A set list whose entries are set files of the data folder, each shown in the editor.
std::string setListText(const std::vector<std::string>& vecStems) {
  std::string sText = R"({ "effectSetList" : [)";
  for (size_t u = 0; u < vecStems.size(); ++u)
    sText += (u != 0 ? ", " : "") + std::string(R"({ "path" : "$GAME_DATA/)") + vecStems[u] +
             R"(.fx.json", "showInEditor" : true })";
  return sText + "] }";
}

class SharedSets : public EffectNodeLists {
protected:
  void SetUp() override {
    EffectNodeLists::SetUp();
    writeFile("beams.fx.json", R"({ "beam" : { "effectList" : [] } })");
    writeFile("sparks.fx.json", R"({ "spark" : { "effectList" : [] } })");
    writeFile("flares.fx.json", R"({ "flare" : { "effectList" : [] } })");
  }
  // What the node's "Effect Set" row shows as chosen.
  std::string shownSet(plotsmith::EffectParam& param) {
    WidgetLayout::Row* pRow = setRow(param);
    if (pRow == nullptr) {
      ADD_FAILURE() << "no Effect Set row";
      return {};
    }
    return pRow->get("dropDown")->castType<AdvanceEditBox>()->getValueText();
  }
};

// A set file the game's list shows, added to a mod's list and saved, is offered under the mod's list
// too, after the other sets: a node picks it there and plays the same effect a node on the game's
// list plays. Taken out of the mod's list again, it is offered under the game's list alone, and the
// node that used it follows it there and plays on.
TEST_F(SharedSets, ASetAnotherListShowsIsOfferedUnderEachListAndPlaysTheSameEffect) {
  writeFile("game.json", setListText({"lamps"}));
  writeFile("mod.json", setListText({"beams"}));
  m_effects.loadEffectSetList("$GAME_DATA/game.json", "Game");
  m_effects.loadEffectSetList("$GAME_DATA/mod.json", "Mod");
  const std::shared_ptr<plotsmith::EffectParam> pGame = effectParam("lamp");
  const std::shared_ptr<plotsmith::EffectParam> pMod = effectParam("beam");
  ASSERT_TRUE(pGame && pGame->m_pEffect && pMod && pMod->m_pEffect);
  const std::vector<uint8_t> vecGameRecord = storedBytes(pGame);

  writeFile("mod.json", setListText({"beams", "lamps"}));
  m_effects.reloadEffectSetList("$GAME_DATA/mod.json");
  for (const auto& pNode : {pGame, pMod})
    pNode->updateEffect(Transform::identity, false);
  ASSERT_EQ(offeredSets(*pMod),
            (std::vector<std::string>{"Game - lamps.fx", "Mod - beams.fx", "Mod - lamps.fx"}));
  EXPECT_EQ(shownSet(*pMod), "Mod - beams.fx") << "the node keeps its set";
  pickSet(*pMod, "Mod - lamps.fx");
  pMod->updateEffect(Transform::identity, false);
  EXPECT_EQ(shownSet(*pMod), "Mod - lamps.fx");
  EXPECT_EQ(offered(*pMod), (std::vector<std::string>{"glow", "lamp"}));
  pick(*pMod, "lamp");
  pMod->updateEffect(Transform::identity, false);
  ASSERT_NE(pMod->definition(), nullptr);
  EXPECT_EQ(pMod->definition(), pGame->definition()) << "one definition, played the same";
  EXPECT_EQ(pMod->definition()->uRevision, 0u) << "not read anew";
  EXPECT_EQ(storedBytes(pMod), vecGameRecord) << "stored as the game list's node is";
  EXPECT_EQ(shownSet(*pGame), "Game - lamps.fx");
  const std::shared_ptr<Effect> pPlaying = pMod->m_pEffect;

  writeFile("mod.json", setListText({"beams"}));
  m_effects.reloadEffectSetList("$GAME_DATA/mod.json");
  for (const auto& pNode : {pGame, pMod})
    pNode->updateEffect(Transform::identity, false);
  EXPECT_EQ(offeredSets(*pMod), (std::vector<std::string>{"Game - lamps.fx", "Mod - beams.fx"}));
  EXPECT_FALSE(pMod->isEffectGone());
  EXPECT_EQ(pMod->m_pEffect, pPlaying) << "it plays on";
  EXPECT_EQ(shownSet(*pMod), "Game - lamps.fx");
  EXPECT_EQ(pMod->effectRawName(), "lamp");
  EXPECT_EQ(storedBytes(pMod), vecGameRecord);
  EXPECT_EQ(pGame->m_pEffect->getDefinition(), pMod->definition());
}

struct SetRowCase {
  const char* szWhat;
  std::vector<std::string> vecListAfter; // the list as saved again; empty: not saved
  const char* szNodeEffect;
  uint32_t uSetIndex;   // the node's set index before the panel is drawn; ~0u: its own
  const char* szPicked; // a set picked in the row before; null: none
  const char* szShownSet;
  std::vector<std::string> vecEffects; // what the "Effect" row then offers
  const char* szPlayed;
};
void PrintTo(const SetRowCase& test, std::ostream* pOut) { *pOut << test.szWhat; }
class EffectSetRow : public SharedSets, public ::testing::WithParamInterface<SetRowCase> {};

// The "Effect Set" row shows the set the node is on, and the "Effect" row that set's effects, when
// the sets offered are fewer than the list positions (a set taken out) or the node's index lies past
// the lists; the node then plays what the rows show.
TEST_P(EffectSetRow, ShowsTheNodesSetAndItsEffects) {
  const SetRowCase& test = GetParam();
  writeFile("game.json", setListText({"lamps", "beams", "sparks"}));
  m_effects.loadEffectSetList("$GAME_DATA/game.json", "Game");
  const std::shared_ptr<plotsmith::EffectParam> pNode = effectParam(test.szNodeEffect);
  ASSERT_TRUE(pNode && pNode->m_pEffect);
  if (!test.vecListAfter.empty()) {
    writeFile("game.json", setListText(test.vecListAfter));
    m_effects.reloadEffectSetList("$GAME_DATA/game.json");
    pNode->updateEffect(Transform::identity, false);
  }
  if (test.uSetIndex != ~0u) pNode->m_uEffectSetIndex = test.uSetIndex;
  if (test.szPicked != nullptr) pickSet(*pNode, test.szPicked);
  // The first drawing already reads the set it shows.
  EXPECT_EQ(offered(*pNode), test.vecEffects);
  EXPECT_EQ(shownSet(*pNode), test.szShownSet);
  pNode->updateEffect(Transform::identity, false);
  EXPECT_EQ(shownSet(*pNode), test.szShownSet);
  ASSERT_NE(pNode->definition(), nullptr);
  EXPECT_EQ(pNode->definition()->sName, test.szPlayed);
}

INSTANTIATE_TEST_SUITE_P(
    Sets, EffectSetRow,
    ::testing::Values(
        SetRowCase{"TheLastSetWhileTheMiddleOneIsOut",
                   {"lamps", "sparks"},
                   "spark",
                   ~0u,
                   nullptr,
                   "Game - sparks.fx",
                   {"spark"},
                   "spark"},
        SetRowCase{"AnIndexPastTheLists", {}, "lamp", 7, nullptr, "Game - sparks.fx", {"spark"}, "spark"},
        SetRowCase{"AnIndexPastTheListsWhileTheLastSetIsOut",
                   {"lamps", "beams"},
                   "lamp",
                   7,
                   nullptr,
                   "Game - beams.fx",
                   {"beam"},
                   "beam"},
        SetRowCase{"ANewSetWhileOneIsOut",
                   {"lamps", "sparks", "flares"},
                   "lamp",
                   ~0u,
                   "Game - flares.fx",
                   "Game - flares.fx",
                   {"flare"},
                   "flare"}),
    NameField<&SetRowCase::szWhat>());

} // namespace

} // namespace effect_editor_window_test

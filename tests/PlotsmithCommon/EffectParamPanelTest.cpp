// The effect parameter's rows in the properties panel driven through the GUI: a value row of the
// effect edits the live effect (and so what is stored), the play buttons follow auto-play, a light
// effect's values are the rows of its "Light" foldout (the rest under "Misc"), its colour swatch
// binds the editor's colour window, and an edit goes to every selected node that declares it.
#include "MyGuiCommon/EditorCheckBox.h"
#include "MyGuiCommon/EditorGuiFixture.h"
#include "MyGuiCommon/EditorWindow.h"
#include "MyGuiCommon/WidgetLayout.h"
#include "PlotsmithCommon/EditorCamera.h"
#include "PlotsmithCommon/EffectParam.h"
#include "PlotsmithCommon/Entities.h"
#include "PlotsmithCommon/Gizmo.h"
#include "PlotsmithCommon/NodeEntityType.h"
#include "PlotsmithCommon/Plotsmith.h"
#include "core/io/DirectoryManager.h"
#include "effect/Effect.h"
#include "effect/EffectManager.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <json/reader.h>

#include <fstream>
#include <memory>

namespace effect_param_panel_test {

namespace {

class EffectParamPanel : public EditorGuiFixture {
protected:
  void SetUp() override {
    EditorGuiFixture::SetUp();
    m_pPreviousGui = g_rigworkGuiSystemManager;
    g_rigworkGuiSystemManager = &m_gui;
    m_pView = MyGUI::Gui::getInstance().createWidget<MyGUI::ScrollView>(
        "EditorRowsScrollView", MyGUI::IntCoord(100, 100, 420, 600), MyGUI::Align::Default, "Overlapped");
    m_pLayout.reset(WidgetLayout::create(m_pView, EditorCallbacks{}));
    Json::Value set;
    Json::Reader().parse(
        R"({"lamp": {"parameterList": {"additive": false, "intensity": 1.0}, "effectList": []},
            "glow": {"parameterList": {"color": "#FF0000FF", "additive": 1, "shadowMode": 1.7, "intensity": 2.0,
                                       "flicker": 0.5,
                                       "label": "warm"},
                     "effectList": [{"type": "pointLight"}]}})",
        set);
    m_effects.readEffectSet(set, "lights.json", true, 0);
    Json::Value lamp;
    lamp["name"] = "lamp";
    m_pParam = std::dynamic_pointer_cast<plotsmith::EffectParam>(
        plotsmith::createParam("effect", plotsmith::ParamType::Effect, lamp));
    ASSERT_TRUE(m_pParam && m_pParam->m_pEffect);
  }
  void TearDown() override {
    m_pLayout.reset();
    m_pParam.reset();
    g_rigworkGuiSystemManager = m_pPreviousGui;
    EditorGuiFixture::TearDown();
  }
  void describe() {
    m_pLayout->begin();
    m_pParam->drawProperties(*m_pLayout, plotsmith::Entity{});
    m_pLayout->end();
  }
  // The parameter of an effect of the set.
  static std::shared_ptr<plotsmith::EffectParam> effectParam(const char* szEffect) {
    Json::Value choice;
    choice["name"] = szEffect;
    return std::dynamic_pointer_cast<plotsmith::EffectParam>(
        plotsmith::createParam("effect", plotsmith::ParamType::Effect, choice));
  }
  // The value the effect plays with: its own, else its definition's.
  static const ParamValue& liveValue(const plotsmith::EffectParam& param, const char* szName) {
    const ParamMap& live = param.m_pEffect->getParameters();
    const auto found = live.find(nameHash(szName));
    return found != live.end() ? found->second : param.definition()->mapParameters.at(nameHash(szName));
  }
  WidgetLayout::Row* row(const std::string& sLabel, const void* pKey) {
    return m_pLayout->findRow(m_pLayout->rowId(&sLabel, pKey));
  }
  void clickOn(MyGUI::Widget* pWidget) {
    const MyGUI::IntCoord coord = pWidget->getAbsoluteCoord();
    m_gui.frameUpdate(0.5f);
    click(coord.left + coord.width / 2, coord.top + coord.height / 2);
    endFrame();
  }

  EffectManager m_effects;
  GuiSystemManager* m_pPreviousGui = nullptr;
  MyGUI::ScrollView* m_pView = nullptr;
  std::unique_ptr<WidgetLayout> m_pLayout;
  std::shared_ptr<plotsmith::EffectParam> m_pParam;
};

TEST_F(EffectParamPanel, AValueRowEditsTheLiveEffectAndThePlayButtonsFollowAutoPlay) {
  describe();
  const uint64_t uAdditive = nameHash("additive");
  WidgetLayout::Row* pAdditive = row("additive", &m_pParam->m_mapShown[uAdditive].b);
  ASSERT_NE(pAdditive, nullptr);
  EXPECT_NE(row("intensity", &m_pParam->m_mapShown[nameHash("intensity")].f), nullptr);
  clickOn(pAdditive->get("button"));
  EXPECT_TRUE(m_pParam->m_pEffect->getParameters().at(uAdditive).asBool());

  // With auto-play on there is nothing to start; switched off, a "Start" button starts the effect.
  EXPECT_EQ(row("Start", &m_pParam->m_bAutoPlay), nullptr);
  WidgetLayout::Row* pAutoPlay = row("AutoPlay", &m_pParam->m_bAutoPlay);
  ASSERT_NE(pAutoPlay, nullptr);
  clickOn(pAutoPlay->get("button"));
  EXPECT_FALSE(m_pParam->m_bAutoPlay);
  m_pParam->finishInstances();
  describe();
  WidgetLayout::Row* pStart = row("Start", &m_pParam->m_bAutoPlay);
  ASSERT_NE(pStart, nullptr);
  const uint32_t uStarts = m_pParam->m_pEffect->getStartCount();
  clickOn(pStart->get("button"));
  EXPECT_EQ(m_pParam->m_pEffect->getStartCount(), uStarts + 1);
}

// A light effect's values are the rows of "Light", each the widget of its kind; what is not a light
// value stays under "Misc", and with "Light" closed every value is a row of "Misc".
TEST_F(EffectParamPanel, ALightEffectsValuesAreTheRowsOfItsLightFoldout) {
  m_pParam = effectParam("glow");
  ASSERT_TRUE(m_pParam && m_pParam->m_pEffect);
  describe();
  auto& shown = m_pParam->m_mapShown;
  EXPECT_NE(row("Color", shown[nameHash("color")].rgba), nullptr);
  EXPECT_NE(row("Additive", &shown[nameHash("additive")].b), nullptr);
  EXPECT_EQ(liveValue(*m_pParam, "additive").getType(), ::ParamType::Bool) << "the number became a switch";
  EXPECT_TRUE(liveValue(*m_pParam, "additive").asBool());
  EXPECT_NE(row("Shadow Mode", &m_pParam->m_uShadowMode), nullptr);
  EXPECT_EQ(m_pParam->m_uShadowMode, 1u) << "the number rounded down";
  EXPECT_NE(row("Intensity", &shown[nameHash("intensity")].f), nullptr);
  EXPECT_EQ(row("intensity", &shown[nameHash("intensity")].f), nullptr) << "not again under Misc";
  EXPECT_NE(row("flicker", &shown[nameHash("flicker")].f), nullptr) << "no light value: under Misc";
  EXPECT_EQ(row("Range", &shown[nameHash("range")].f), nullptr) << "a value the effect lacks has no row";

  plotsmith::EffectParam::s_bLightOpen = false;
  describe();
  plotsmith::EffectParam::s_bLightOpen = true;
  EXPECT_EQ(row("Intensity", &shown[nameHash("intensity")].f), nullptr);
  EXPECT_NE(row("intensity", &shown[nameHash("intensity")].f), nullptr) << "closed, under Misc";
}

// While an editor window holds the effect (its serial in m_uEditorWindowId) the panel shows only
// "Stop Editing", which asks that window to close, and the effect plays only when started there;
// with the window gone the panel and auto-play come back.
TEST_F(EffectParamPanel, WhileAnEditorWindowHoldsTheEffectThePanelOnlyLetsItGo) {
  EditorWindow* pWindow = MyGUI::Gui::getInstance().createWidget<EditorWindow>(
      "EditorWindow", MyGUI::IntCoord(600, 100, 200, 150), MyGUI::Align::Default, "Overlapped");
  ASSERT_NE(pWindow, nullptr);
  ASSERT_GT(pWindow->getId(), 0);
  bool bCloseAsked = false;
  struct CloseWatch : MyGUI::delegates::IDelegateUnlink {
    bool* pAsked = nullptr;
    void onClose(EditorWindow*) { *pAsked = true; }
  } watch;
  watch.pAsked = &bCloseAsked;
  pWindow->eventCloseRequested += MyGUI::newDelegate(&watch, &CloseWatch::onClose);
  m_pParam->m_uEditorWindowId = uint64_t(pWindow->getId());

  describe();
  WidgetLayout::Row* pStop = row("Stop Editing", &m_pParam->m_uEditorWindowId);
  ASSERT_NE(pStop, nullptr);
  EXPECT_EQ(row("Effect Set", &m_pParam->m_uEffectSetIndex), nullptr) << "nothing else is drawn";
  EXPECT_EQ(row("AutoPlay", &m_pParam->m_bAutoPlay), nullptr);
  // A finished effect is not started again while the window holds it.
  m_pParam->finishInstances();
  const uint32_t uStarts = m_pParam->m_pEffect->getStartCount();
  m_pParam->updateEffect(Transform(Vec3(4.0f, 0.0f, 0.0f), Quat(1, 0, 0, 0), Vec3(1.0f)), false);
  EXPECT_EQ(m_pParam->m_pEffect->getStartCount(), uStarts);
  EXPECT_EQ(m_pParam->m_pEffect->getPosition(), Vec3(4.0f, 0.0f, 0.0f)) << "but it follows the node";

  clickOn(pStop->get("button"));
  EditorWindow::updateAll(0.016f);
  EXPECT_TRUE(bCloseAsked);
  pWindow->eventCloseRequested.clear(&watch);
  MyGUI::Gui::getInstance().destroyWidget(pWindow);
  describe();
  EXPECT_EQ(row("Stop Editing", &m_pParam->m_uEditorWindowId), nullptr);
  EXPECT_NE(row("AutoPlay", &m_pParam->m_bAutoPlay), nullptr);
  m_pParam->updateEffect(Transform::identity, false);
  EXPECT_EQ(m_pParam->m_pEffect->getStartCount(), uStarts + 1) << "auto-play is back";
}

// Inside the editor an edit of one node's effect goes to every selected node whose effect declares
// that value with a value of its kind; the colour swatch binds the editor's colour window, whose
// changes go the same way, and its reset puts the definition's colour back.
TEST_F(EffectParamPanel, AnEditGoesToEverySelectedNodeThatDeclaresTheValue) {
  TempDir dir;
  DirectoryManager directories;
  ASSERT_TRUE(DirectoryManager::addKey("$NODE_DATA", dir.str()));
  std::ofstream(dir / "nodelist.json") << R"({"nodeList": [
    {"name": "Glow", "tags": ["GLOW"], "params": [{"name": "effect", "type": "effect", "default": {"name": "glow"}}]},
    {"name": "Lamp", "tags": ["LAMP"], "params": [{"name": "effect", "type": "effect", "default": {"name": "lamp"}}]}
  ]})";
  EditorCamera camera;
  plotsmith::Plotsmith core(camera, false, 0, nullptr);
  core.m_pEntities->setKind(
      std::make_unique<plotsmith::NodeEntityType>(std::vector<std::string>{"$NODE_DATA/nodelist.json"}));
  core.newTile(1, 1);
  auto& kind =
      *static_cast<plotsmith::NodeEntityType*>(core.m_pEntities->getKind(plotsmith::EntityTypeId_Node));
  const auto place = [&](const char* szTag) {
    plotsmith::EntityCreateArgs args = plotsmith::EntityCreateArgs::makeNode(
        Transform(Vec3(0.0f), Quat(1, 0, 0, 0), Vec3(1.0f)), {szTag}, {});
    return core.m_pEntities->createEntity(args);
  };
  const plotsmith::Entity first = place("GLOW");
  const plotsmith::Entity second = place("GLOW");
  const plotsmith::Entity lamp = place("LAMP");
  const plotsmith::Entity apart = place("GLOW");
  const auto effectOf = [&](const plotsmith::Entity& entity) -> plotsmith::EffectParam& {
    return *kind.getNodeInstance(entity.id)->pEffect;
  };
  for (const plotsmith::Entity& entity : {first, second, lamp, apart})
    ASSERT_TRUE(kind.getNodeInstance(entity.id)->pEffect && effectOf(entity).m_pEffect);
  core.m_pEntities->selectEntity(first, false);
  core.m_pEntities->selectEntity(second, true);
  core.m_pEntities->selectEntity(lamp, true);

  const uint64_t uIntensity = nameHash("intensity"), uColour = nameHash("color");
  plotsmith::EffectParam::applyEffectValueToSelection(uIntensity, ParamValue::makeFloat(7.0f));
  EXPECT_FLOAT_EQ(liveValue(effectOf(first), "intensity").asFloat(), 7.0f);
  EXPECT_FLOAT_EQ(liveValue(effectOf(second), "intensity").asFloat(), 7.0f);
  EXPECT_FLOAT_EQ(liveValue(effectOf(lamp), "intensity").asFloat(), 7.0f) << "the lamp declares it too";
  EXPECT_FLOAT_EQ(liveValue(effectOf(apart), "intensity").asFloat(), 2.0f) << "not selected";
  EXPECT_TRUE(core.m_bChanged);
  // A value of another kind than the definition's changes nothing.
  plotsmith::EffectParam::applyEffectValueToSelection(uIntensity, ParamValue::makeBool(true));
  EXPECT_FLOAT_EQ(liveValue(effectOf(first), "intensity").asFloat(), 7.0f);
  // A value the lamp's definition does not declare leaves the lamp's effect without it.
  plotsmith::EffectParam::applyEffectValueToSelection(uColour, ParamValue::makeColor(Vec4(0, 0, 1, 1)));
  EXPECT_EQ(effectOf(lamp).m_pEffect->getParameters().count(uColour), 0u);
  EXPECT_EQ(liveValue(effectOf(second), "color").asVec4(Vec4(0.0f)), Vec4(0, 0, 1, 1));

  // The first node's panel: its swatch binds the colour window to its colour, a change made there
  // goes to the selection, and the reset puts the definition's red back on every selected node.
  m_pParam = std::dynamic_pointer_cast<plotsmith::EffectParam>(kind.getNodeInstance(first.id)->pEffect);
  describe();
  WidgetLayout::Row* pSwatch = row("Color", m_pParam->m_mapShown[uColour].rgba);
  ASSERT_NE(pSwatch, nullptr);
  ASSERT_NE(pSwatch->get("button"), nullptr);
  clickOn(pSwatch->get("button"));
  ASSERT_EQ(core.getToolState().pEditedColour, m_pParam->m_mapShown[uColour].rgba);
  core.getToolState().pEditedColour[1] = 1.0f; // the window turns it cyan
  describe();
  EXPECT_EQ(liveValue(effectOf(first), "color").asVec4(Vec4(0.0f)), Vec4(0, 1, 1, 1));
  EXPECT_EQ(liveValue(effectOf(second), "color").asVec4(Vec4(0.0f)), Vec4(0, 1, 1, 1));
  ASSERT_TRUE(core.getToolState().fnResetColour);
  core.getToolState().fnResetColour();
  EXPECT_EQ(liveValue(effectOf(second), "color").asVec4(Vec4(0.0f)), Vec4(1, 0, 0, 1));
  EXPECT_EQ(liveValue(effectOf(apart), "color").asVec4(Vec4(0.0f)), Vec4(1, 0, 0, 1)) << "never touched";

  // While several nodes are selected the value rows' labels say that an edit goes to all of them;
  // the rows of the choice itself and a single selection stay plain.
  const MyGUI::Colour cyan(0.0f, 0.8f, 0.8f, 1.0f);
  const auto labelColour = [&](const std::string& sLabel, const void* pKey) {
    WidgetLayout::Row* pRow = row(sLabel, pKey);
    return pRow != nullptr ? pRow->get("text")->castType<MyGUI::TextBox>()->getTextColour()
                           : MyGUI::Colour::Zero;
  };
  describe();
  auto& shown = m_pParam->m_mapShown;
  EXPECT_EQ(labelColour("Intensity", &shown[uIntensity].f), cyan);
  EXPECT_EQ(labelColour("Color", shown[uColour].rgba), cyan);
  EXPECT_EQ(labelColour("Additive", &shown[nameHash("additive")].b), cyan);
  EXPECT_EQ(labelColour("Shadow Mode", &m_pParam->m_uShadowMode), cyan);
  EXPECT_EQ(labelColour("flicker", &shown[nameHash("flicker")].f), cyan) << "a value under Misc";
  EXPECT_EQ(labelColour("label", &shown[nameHash("label")].text), cyan) << "a text value under Misc";
  EXPECT_EQ(labelColour("Inverse time of day", &m_pParam->m_bInverseTimeOfDay), MyGUI::Colour::White);
  EXPECT_EQ(labelColour("AutoPlay", &m_pParam->m_bAutoPlay), MyGUI::Colour::White);
  core.m_pEntities->selectEntity(first, false);
  describe();
  EXPECT_EQ(labelColour("Intensity", &shown[uIntensity].f), MyGUI::Colour::White);
  EXPECT_EQ(labelColour("Color", shown[uColour].rgba), MyGUI::Colour::White);
  EXPECT_EQ(labelColour("label", &shown[nameHash("label")].text), MyGUI::Colour::White);
  m_pParam.reset();
  core.m_pEntities->clear();
  DirectoryManager::removeKey("$NODE_DATA");
}

} // namespace

namespace {

// An effect parameter names the icon of the effect set its effect comes from: the set's own, or
// none (the default icon) for a set that names none.
TEST(EffectParamIcon, TheEffectSetsIconNamesTheEffectsNode) {
  EffectManager effects;
  Json::Value lamps, sparks;
  Json::Reader().parse(R"({"lamp": {"parameterList": {}, "effectList": []}})", lamps);
  Json::Reader().parse(R"({"spark": {"parameterList": {}, "effectList": []}})", sparks);
  effects.readEffectSet(lamps, "lamps.json", true, 0);
  effects.readEffectSet(sparks, "sparks.json", true, plotsmith::Gizmo::hashName("decal"));
  const struct {
    const char* szEffect;
    uint64_t uExpected;
  } arrCases[] = {{"lamp", 0}, {"spark", plotsmith::Gizmo::hashName("decal")}};
  for (const auto& c : arrCases) {
    SCOPED_TRACE(c.szEffect);
    Json::Value value;
    value["name"] = c.szEffect;
    const auto pParam = std::dynamic_pointer_cast<plotsmith::EffectParam>(
        plotsmith::createParam("effect", plotsmith::ParamType::Effect, value));
    ASSERT_TRUE(pParam);
    EXPECT_EQ(pParam->effectRawName(), c.szEffect);
    EXPECT_EQ(pParam->editorGizmoHash(), c.uExpected);
  }
}

} // namespace

} // namespace effect_param_panel_test

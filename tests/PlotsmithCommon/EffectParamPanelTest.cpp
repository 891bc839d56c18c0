// The effect parameter's rows in the properties panel driven through the GUI: a value row of the
// effect edits the live effect (and so what is stored), and the play buttons follow auto-play.
#include "MyGuiCommon/EditorCheckBox.h"
#include "MyGuiCommon/EditorGuiFixture.h"
#include "MyGuiCommon/WidgetLayout.h"
#include "PlotsmithCommon/EffectParam.h"
#include "PlotsmithCommon/Gizmo.h"
#include "effect/Effect.h"
#include "effect/EffectManager.h"

#include <gtest/gtest.h>
#include <json/reader.h>

#include <memory>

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
        R"({"lamp": {"parameterList": {"additive": false, "intensity": 1.0}, "effectList": []}})", set);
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

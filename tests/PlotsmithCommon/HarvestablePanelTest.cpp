// A harvestable's property rows driven through the GUI: its colour, its parameters under the
// "PARAMS" foldout, and an optional parameter switched off (removed) and on again (made afresh
// with its definition's default).
#include "MyGuiCommon/EditorGuiFixture.h"
#include "MyGuiCommon/EditorWidgets.h"
#include "MyGuiCommon/WidgetLayout.h"
#include "PlotsmithCommon/Entities.h"
#include "PlotsmithCommon/EntityParams.h"
#include "PlotsmithCommon/HarvestableEntityType.h"
#include "core/io/DirectoryManager.h"
#include "support/TempDir.h"

#include <fstream>
#include <memory>

namespace harvestable_panel_test {

namespace {

using namespace plotsmith;

// Builds a scroll view with a row layout and a single harvestable of a kind read from JSON files
// in a temporary folder. A test calls describe() to draw the rows, looks them up, clicks, and
// calls describe() again to see the result.
class HarvestablePanel : public EditorGuiFixture {
protected:
  void SetUp() override {
    EditorGuiFixture::SetUp();
    m_pPreviousGui = g_rigworkGuiSystemManager;
    // The global manager is pointed at the fixture's own for the length of a test; the old pointer
    // is kept so that TearDown can put it back.
    g_rigworkGuiSystemManager = &m_gui;
    m_pView = MyGUI::Gui::getInstance().createWidget<MyGUI::ScrollView>(
        "EditorRowsScrollView", MyGUI::IntCoord(100, 100, 420, 500), MyGUI::Align::Default, "Overlapped");
    m_pLayout.reset(WidgetLayout::create(m_pView, EditorCallbacks{}));
    // The key has to exist before the list is loaded, because both the list's path and the set's
    // path inside it start with it.
    DirectoryManager::addKey("$PANEL_DATA", m_dir.str());
    // The stream is a temporary, so the file is flushed and closed at the end of the statement,
    // before anything reads it.
    std::ofstream(m_dir.path() / "set.json") << R"({"harvestableList": [
      {"uuid": "3f6b2c10-8a4e-4d2b-9c71-5e0a1b2c3f01", "name": "crop", "color": "#336699",
       "params": [{"name": "growth", "type": "float", "default": 0.5}],
       "optionalParams": [{"name": "watered", "type": "bool", "default": true}]}]})";
    std::ofstream(m_dir.path() / "list.json")
        << R"({"harvestableSetList": [{"name": "$PANEL_DATA/set.json"}]})";
    m_pEntities = std::make_unique<Entities>(false, false);
    m_pEntities->setOpenTile(OpenTile{});
    m_pKind = m_pEntities->getEntityType<HarvestableEntityType>();
    m_pKind->loadHarvestableSetList("$PANEL_DATA/list.json", false);
    // The uuid must be the one in the set above, as it is what ties the entity to its definition.
    EntityCreateArgs args = EntityCreateArgs::makeHarvestable(
        Uuid::fromString("3f6b2c10-8a4e-4d2b-9c71-5e0a1b2c3f01"), Transform(), 0, {}, {});
    m_crop = m_pEntities->createEntity(args);
  }
  void TearDown() override {
    // The layout works on a widget of the GUI, so it goes before the base class takes the GUI
    // down. Left to the members' destructors, it would go only after that.
    m_pLayout.reset();
    m_pEntities.reset();
    DirectoryManager::removeKey("$PANEL_DATA");
    g_rigworkGuiSystemManager = m_pPreviousGui;
    EditorGuiFixture::TearDown();
  }
  void describe() {
    m_pLayout->begin();
    m_pKind->drawProperties(m_crop.id, *m_pLayout);
    m_pLayout->end();
  }
  // Gives null when the label has no row, which the test uses to show that a parameter is not
  // drawn.
  WidgetLayout::Row* row(const std::string& sLabel) {
    return m_pLayout->findRow(m_pLayout->rowId(&sLabel, nullptr));
  }
  // Clicks the middle of the widget, so the widget must be in view and uncovered at that point.
  void clickOn(MyGUI::Widget* pWidget) {
    const MyGUI::IntCoord coord = pWidget->getAbsoluteCoord();
    m_gui.frameUpdate(0.5f);
    click(coord.left + coord.width / 2, coord.top + coord.height / 2);
    endFrame();
  }
  // Keeps the stored order, in which the optional parameter comes after the required one; the test
  // relies on this when it reads params[1].
  std::vector<std::string> paramNames() const {
    std::vector<std::string> vec;
    for (const auto& pParam : m_pKind->getHarvestableInstance(m_crop.id)->params)
      vec.push_back(pParam->name);
    return vec;
  }

  TempDir m_dir;
  GuiSystemManager* m_pPreviousGui = nullptr;
  MyGUI::ScrollView* m_pView = nullptr;
  std::unique_ptr<WidgetLayout> m_pLayout;
  std::unique_ptr<Entities> m_pEntities;
  HarvestableEntityType* m_pKind = nullptr;
  Entity m_crop;
};

TEST_F(HarvestablePanel, OptionalParametersComeAndGoWithTheirCheckBoxes) {
  ASSERT_TRUE(m_crop.exists());
  // The six hex digits fill the upper three bytes and the lowest byte is a full alpha of FF.
  EXPECT_EQ(m_pKind->getHarvestableInstance(m_crop.id)->uColor, 0x336699FFu) << "its one default colour";
  EXPECT_EQ(paramNames(), std::vector<std::string>{"growth"}) << "the optional one starts off";
  describe();
  EXPECT_NE(row("Color"), nullptr);
  EXPECT_NE(row("growth"), nullptr) << "a parameter's own row under the foldout";
  // The switch has an id of its own, apart from the value row's label, so it can be found while
  // the parameter is off. This pointer serves the first click only; the row is looked up again
  // once the panel has been redrawn.
  WidgetLayout::Row* pSwitch = m_pLayout->findRow(HarvestableEntityType::optionalRowId("watered"));
  ASSERT_NE(pSwitch, nullptr);
  EXPECT_EQ(row("watered"), nullptr) << "no value row while it is off";

  // On: the parameter is made with its default and draws its row.
  clickOn(pSwitch->get("button"));
  // The click changes the parameters, but the rows show it only after they are described again.
  describe();
  EXPECT_NE(row("watered"), nullptr);
  ASSERT_EQ(paramNames(), (std::vector<std::string>{"growth", "watered"}));
  const auto* pWatered =
      dynamic_cast<const SimpleParam<bool>*>(m_pKind->getHarvestableInstance(m_crop.id)->params[1].get());
  ASSERT_NE(pWatered, nullptr);
  EXPECT_TRUE(pWatered->value);
  // One byte for each optional parameter of the definition, here just "watered". It stays in the
  // list as 0 when the parameter is removed.
  EXPECT_EQ(m_pKind->getHarvestableInstance(m_crop.id)->vecOptionalFlags, std::vector<uint8_t>{1});

  // Off again: the value goes.
  clickOn(m_pLayout->findRow(HarvestableEntityType::optionalRowId("watered"))->get("button"));
  describe();
  EXPECT_EQ(paramNames(), std::vector<std::string>{"growth"});
  EXPECT_EQ(m_pKind->getHarvestableInstance(m_crop.id)->vecOptionalFlags, std::vector<uint8_t>{0});
}

} // namespace

} // namespace harvestable_panel_test

// A decal's property rows: its set, its decal in the set (gone for a set without decals, and the
// index clamped to the set's last decal when another set is chosen), its colour and its layer.
#include "MyGuiCommon/EditorGuiFixture.h"
#include "MyGuiCommon/EditorWindow.h"
#include "MyGuiCommon/WidgetLayout.h"
#include "PlotsmithCommon/DecalEntityType.h"
#include "PlotsmithCommon/EditorCamera.h"
#include "PlotsmithCommon/Entities.h"
#include "PlotsmithCommon/Plotsmith.h"
#include "PlotsmithCommon/PlotsmithInterface.h"
#include "core/io/DirectoryManager.h"
#include "renderer/DecalManager.h"
#include "renderer/Terrain3ClutterManager.h"
#include "support/TempDir.h"

#include <fstream>
#include <memory>

namespace decal_panel_test {

namespace {

using namespace plotsmith;

class DecalPanel : public EditorGuiFixture {
protected:
  void SetUp() override {
    EditorGuiFixture::SetUp();
    DirectoryManager::addKey("$PANEL_DATA", m_dir.str());
    auto decal = [](char c) {
      return std::string(R"({"uuid": "6f3b1d52-0c1e-4a8e-9d55-2f1c7a9e4d0)") + c +
             R"(", "region": [0, 1, 0, 1], "material": "Dif"})";
    };
    std::ofstream(m_dir.path() / "marks.json") << R"({"decalList": {"a": )" + decal('1') + R"(, "b": )" +
                                                      decal('2') + R"(, "c": )" + decal('3') + "}}";
    std::ofstream(m_dir.path() / "sign.json") << R"({"decalList": {"x": )" + decal('4') + "}}";
    std::ofstream(m_dir.path() / "empty.json") << R"({"decalList": {}})";
    std::ofstream(m_dir.path() / "list.json") << R"({"decalSetList": [
        {"set": "$PANEL_DATA/marks.json", "category": "Marks"}, {"set": "$PANEL_DATA/sign.json", "category": "Sign"},
        {"set": "$PANEL_DATA/empty.json", "category": "Empty"}]})";
    m_decals.loadDecalSets("$PANEL_DATA/list.json");
    m_pView = MyGUI::Gui::getInstance().createWidget<MyGUI::ScrollView>(
        "EditorRowsScrollView", MyGUI::IntCoord(100, 100, 420, 600), MyGUI::Align::Default, "Overlapped");
    m_pLayout.reset(WidgetLayout::create(m_pView, EditorCallbacks{}));
    m_pCore = std::make_unique<Plotsmith>(m_camera, false, 0, nullptr);
    kind().setDecalManager(&m_decals);
    m_pCore->newTile(1, 1);
    EntityCreateArgs args = EntityCreateArgs::makeDecal(Transform(Vec3(1.0f), Quat(1, 0, 0, 0), Vec3(1.0f)),
                                                        0xFFFFFFFFu, 2, 7, {});
    m_decal = m_pCore->m_pEntities->createEntity(args);
  }
  void TearDown() override {
    m_pLayout.reset();
    m_pCore.reset();
    // The core loaded the process-wide clutter kinds from this fixture's device: they go with it,
    // as the program's renderer releases them at shutdown.
    Terrain3ClutterManager::releaseClutterState();
    DirectoryManager::removeKey("$PANEL_DATA");
    EditorGuiFixture::TearDown();
  }
  DecalEntityType& kind() const { return *m_pCore->m_pEntities->getEntityType<DecalEntityType>(); }
  DecalInstance& instance() const { return *static_cast<DecalInstance*>(kind().findInstance(m_decal.id)); }
  void describe() {
    m_pLayout->begin();
    kind().drawProperties(m_decal.id, *m_pLayout);
    m_pLayout->end();
  }
  bool shows(const std::string& sCaption) const {
    for (const auto& [uId, row] : m_pLayout->getRows())
      for (const auto& [sRole, pWidget] : row.widgets)
        if (row.used && pWidget != nullptr && pWidget->getVisible())
          if (auto* pText = pWidget->castType<MyGUI::TextBox>(false);
              pText && pText->getCaption() == sCaption)
            return true;
    return false;
  }

  TempDir m_dir;
  DecalManager m_decals;
  EditorCamera m_camera;
  MyGUI::ScrollView* m_pView = nullptr;
  std::unique_ptr<WidgetLayout> m_pLayout;
  std::unique_ptr<Plotsmith> m_pCore;
  Entity m_decal;
};

TEST_F(DecalPanel, TheRowsFollowTheChosenSet) {
  ASSERT_TRUE(m_decal.exists());
  describe();
  for (const char* szRow : {"Decal Set", "Decal", "Color", "Layer"})
    EXPECT_TRUE(shows(szRow)) << szRow;
  EXPECT_EQ(kind().getName(m_decal.id), "c");
  // The set's combo box chose the one-decal set: the index is clamped when the rows are drawn.
  instance().uSetIndex = 1;
  describe();
  EXPECT_EQ(instance().uDecalIndex, 0u);
  EXPECT_EQ(kind().getName(m_decal.id), "x");
  // A set without decals offers no decal row.
  instance().uSetIndex = 2;
  describe();
  EXPECT_TRUE(shows("Decal Set"));
  EXPECT_FALSE(shows("Decal"));
  EXPECT_TRUE(shows("Layer"));
}

// The colour row's button binds the editor's colour window to the decal's colour: the window
// shows, the picker edits the decal's four floats, Reset makes it white, and the binding is let go
// with the decal.
TEST_F(DecalPanel, TheColourButtonOpensTheColourEditorOnTheDecalsColour) {
  ASSERT_TRUE(m_decal.exists());
  instance().arrColour = {0.2f, 0.4f, 0.6f, 1.0f};
  describe();
  MyGUI::Widget* pButton = nullptr;
  for (const auto& [uId, row] : m_pLayout->getRows())
    if (auto* pText = dynamic_cast<MyGUI::TextBox*>(row.get("text")); pText && pText->getCaption() == "Color")
      pButton = row.get("button");
  ASSERT_NE(pButton, nullptr);
  EditorWindow* pEditor = m_pCore->m_pInterface->m_pColorEditorWindow;
  ASSERT_NE(pEditor, nullptr);
  pEditor->setVisible(false);
  EXPECT_EQ(m_pCore->getEditedColour(), &m_pCore->m_groundPaint.vColor.x);

  pButton->eventMouseButtonClick(pButton);
  EXPECT_EQ(m_pCore->getEditedColour(), instance().arrColour.data());
  EXPECT_EQ(m_pCore->getToolState().uColourKind, 4u);
  EXPECT_TRUE(pEditor->getVisible());
  // The shell's context hands the picker the decal's colour.
  EXPECT_EQ(m_pCore->m_pInterface->makeContext().getViewState(),
            static_cast<void*>(instance().arrColour.data()));
  ASSERT_TRUE(m_pCore->getToolState().fnResetColour);
  m_pCore->getToolState().fnResetColour();
  EXPECT_EQ(instance().arrColour, (std::array<float, 4>{1.0f, 1.0f, 1.0f, 1.0f}));

  m_decal.destroy(false);
  EXPECT_EQ(m_pCore->getEditedColour(), &m_pCore->m_groundPaint.vColor.x);
}

} // namespace

} // namespace decal_panel_test

// The tile editor's interface shell without widgets: what its menus and tool bar show for the
// editor's state, the document bar's texts, the save-as names it takes, the properties panel's
// angles and scale flags, and the outliner's search words.
#include "MyGuiCommon/WidgetLayout.h"
#include "PlotsmithCommon/EditorCamera.h"
#include "PlotsmithCommon/EditorTerrainSurface.h"
#include "PlotsmithCommon/Entities.h"
#include "PlotsmithCommon/OutlinerWindow.h"
#include "PlotsmithCommon/Plotsmith.h"
#include "PlotsmithCommon/PlotsmithInterface.h"
#include "PlotsmithCommon/PlotsmithMenuState.h"
#include "PlotsmithCommon/PropertiesWindow.h"
#include "PlotsmithCommon/Tile.h"
#include "core/math/Transform.h"

#include <glm/gtc/quaternion.hpp>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace plotsmith_shell_test {

namespace {

using plotsmith::Entity;
using plotsmith::EntityCreateArgs;

class PlotsmithShell : public testing::Test {
protected:
  Entity placeSelector(uint8_t uScaleFlags, const Transform& transform,
                       const std::string& sName = "Selector") {
    EntityCreateArgs::Selector payload;
    payload.scaleFlags = uScaleFlags;
    payload.name = sName;
    EntityCreateArgs args = EntityCreateArgs::makeSelector(transform, payload);
    return m_core.m_pEntities->createEntity(args);
  }
  // An edit the undo history records: the ground raised, then a snapshot.
  void recordEdit(float fX) {
    m_core.getSurface().adjustHeight(1.0f, {20.0f + fX, 20.0f, 6.0f, 1.0f, nullptr});
    ASSERT_TRUE(m_core.getTile().pushUndoState(false));
  }

  EditorCamera m_camera;
  plotsmith::Plotsmith m_core{m_camera, false, 0, nullptr};
};

// Undo is offered only past the second state (two states leave it off although the tile could
// step back), redo while the shown state is not the newest.
TEST_F(PlotsmithShell, TheUndoMenuFollowsTheHistory) {
  struct Case {
    int iEdits;
    int iUndos;
    bool bUndo;
    bool bRedo;
  };
  const Case cases[] = {
      {0, 0, false, false}, {1, 0, false, false}, {2, 0, true, false},
      {2, 1, true, true},   {2, 2, false, true},  {3, 2, true, true},
  };
  for (const Case& c : cases) {
    m_core.newDocument({1, 1, 0});
    for (int i = 0; i < c.iEdits; ++i)
      recordEdit(float(i));
    for (int i = 0; i < c.iUndos; ++i)
      ASSERT_TRUE(m_core.getTile().undo());
    const plotsmith::MenuState state = plotsmith::computeMenuState(m_core);
    EXPECT_EQ(state.uHistoryCount, size_t(c.iEdits + 1)) << c.iEdits;
    EXPECT_EQ(state.bUndoEnabled, c.bUndo) << c.iEdits << " edits, " << c.iUndos << " undone";
    EXPECT_EQ(state.bRedoEnabled, c.bRedo) << c.iEdits << " edits, " << c.iUndos << " undone";
    EXPECT_TRUE(state.bSaveEnabled);
    EXPECT_FALSE(state.bDeleteTileEnabled);
  }
}

TEST_F(PlotsmithShell, TheToolBarAndViewMenuFollowTheToolRecord) {
  std::vector<int> vecHeard;
  m_core.m_pInterface->m_vecToolModeHooks.push_back([&vecHeard](int iMode) { vecHeard.push_back(iMode); });
  m_core.setToolMode(1);
  EXPECT_EQ(vecHeard, std::vector<int>{1}) << "the tool windows' hook hears the new mode";
  m_core.m_iTransformMode = 2;
  m_core.m_bSnap = true;
  m_core.getToolState().iPickingMask = 0x04 | 0x20;
  plotsmith::MenuState state = plotsmith::computeMenuState(m_core);
  EXPECT_EQ(state.iToolMode, 1);
  EXPECT_EQ(state.iGizmoMode, 2);
  EXPECT_TRUE(state.bSnap);
  // Asset, Harvestable, Blueprint, Prefab, Node, Decal.
  EXPECT_EQ(state.arrKindChecked, (std::array<bool, 6>{true, false, false, false, true, false}));
  m_core.m_pInterface->showAllKinds(true);
  EXPECT_EQ(m_core.getToolState().iPickingMask, 0x1FC) << "the voxel mesh bit too, not the default kinds'";
  m_core.m_pInterface->setKindShown(0x80, false);
  EXPECT_EQ(m_core.getToolState().iPickingMask, 0x17C);
  m_core.m_pInterface->showAllKinds(false);
  EXPECT_EQ(m_core.getToolState().iPickingMask, 0);
  state = plotsmith::computeMenuState(m_core);
  EXPECT_EQ(state.arrKindChecked, (std::array<bool, 6>{}));
}

TEST(PlotsmithMenuText, ByteSizesAndFileNames) {
  const std::pair<uint64_t, const char*> sizes[] = {
      {0, "0b"}, {1024, "1024b"}, {1025, "1kb"}, {1048576, "1024kb"}, {1048577, "1mb"}, {536870912, "512mb"},
  };
  for (const auto& [uBytes, szText] : sizes)
    EXPECT_EQ(plotsmith::formatByteSize(uBytes), szText) << uBytes;
  EXPECT_EQ(plotsmith::getFileName("$USER_DATA/Tiles/a/hill.tile"), "hill.tile");
  EXPECT_EQ(plotsmith::getFileName("C:\\tiles\\hill.tile"), "hill.tile");
  EXPECT_EQ(plotsmith::getFileName("hill.tile"), "hill.tile");
}

TEST(PlotsmithSaveAsName, RefusesNamesAFileCannotHold) {
  const std::pair<const char*, bool> names[] = {
      {"hill", true},   {"my hill 2", true}, {"", false},          {"   ", false}, {" hill", false},
      {"hill ", false}, {"a/b", false},      {"a\\b", false},      {"a:b", false}, {"a|b", false},
      {"a<b", false},   {"a\"b", false},     {"tab\there", false},
  };
  for (const auto& [szName, bValid] : names)
    EXPECT_EQ(plotsmith::isValidFileName(szName), bValid) << szName;
}

// A save-as name the tile cannot take is refused before anything is written.
TEST_F(PlotsmithShell, AnInvalidSaveAsNameWritesNothing) {
  const uint32_t uIcons = m_core.getIconCount();
  m_core.m_pInterface->acceptSaveAsName("bad/name");
  EXPECT_TRUE(m_core.getTile().m_sName.empty());
  EXPECT_EQ(m_core.getIconCount(), uIcons);
}

TEST(PlotsmithPropertiesAngles, TurnsShowAsDegreesAndBack) {
  const Quat xTurn = glm::angleAxis(glm::radians(90.0f), Vec3(1.0f, 0.0f, 0.0f));
  const Vec3 vShown = plotsmith::PropertiesWindow::toShownAngles(xTurn);
  EXPECT_NEAR(vShown.x, 90.0f, 1e-3f);
  EXPECT_NEAR(vShown.y, 0.0f, 1e-3f);
  EXPECT_NEAR(vShown.z, 0.0f, 1e-3f);
  const Quat back = plotsmith::PropertiesWindow::fromShownAngles(Vec3(90.0f, 0.0f, 0.0f));
  EXPECT_NEAR(std::abs(glm::dot(back, xTurn)), 1.0f, 1e-5f);
  const Quat identity = plotsmith::PropertiesWindow::fromShownAngles(Vec3(0.0f));
  EXPECT_NEAR(std::abs(identity.w), 1.0f, 1e-6f);
  // Three angles at once come back as they were.
  const Vec3 vAngles(30.0f, -20.0f, 75.0f);
  const Vec3 vRound =
      plotsmith::PropertiesWindow::toShownAngles(plotsmith::PropertiesWindow::fromShownAngles(vAngles));
  EXPECT_NEAR(vRound.x, vAngles.x, 1e-3f);
  EXPECT_NEAR(vRound.y, vAngles.y, 1e-3f);
  EXPECT_NEAR(vRound.z, vAngles.z, 1e-3f);
}

// The panel shows and writes scales by the kind's flags: not scalable (the default scale is
// written), four times the stored scale, uniform, and the height kept at the default.
TEST_F(PlotsmithShell, ThePropertiesPanelWritesScalesByTheKindsFlags) {
  struct Case {
    uint8_t uFlags;
    Vec3 vStored;
    Vec3 vShownBefore;
    Vec3 vTyped;
    Vec3 vWritten;
  };
  using P = plotsmith::PropertiesWindow;
  const Case cases[] = {
      {0, Vec3(2.0f), Vec3(1.0f), Vec3(5.0f), Vec3(1.0f)},
      {P::kScalable, Vec3(2.0f, 3.0f, 4.0f), Vec3(2.0f, 3.0f, 4.0f), Vec3(5.0f, 6.0f, 7.0f),
       Vec3(5.0f, 6.0f, 7.0f)},
      {P::kScalable | P::kScaledFourTimes, Vec3(0.25f), Vec3(1.0f), Vec3(2.0f), Vec3(0.5f)},
      {P::kScalable | P::kUniformScale, Vec3(1.0f), Vec3(1.0f), Vec3(3.0f, 9.0f, 9.0f), Vec3(3.0f)},
      {P::kScalable | P::kHeightFixed | P::kScaledFourTimes, Vec3(1.0f), Vec3(4.0f), Vec3(8.0f),
       Vec3(2.0f, 0.25f, 2.0f)},
  };
  for (const Case& c : cases) {
    P panel(nullptr, EditorCallbacks{});
    const Entity entity =
        placeSelector(c.uFlags, Transform(Vec3(1.0f, 2.0f, 3.0f), Quat(1, 0, 0, 0), c.vStored));
    m_core.m_pEntities->selectEntity(entity, false);
    panel.update();
    ASSERT_EQ(panel.getShownEntity(), entity);
    if ((c.uFlags & P::kScalable) != 0) {
      EXPECT_NEAR(panel.shownScale().x, c.vShownBefore.x, 1e-6f) << int(c.uFlags);
      EXPECT_NEAR(panel.shownScale().z, c.vShownBefore.z, 1e-6f) << int(c.uFlags);
    }
    EXPECT_EQ(panel.shownPosition(), Vec3(1.0f, 2.0f, 3.0f));
    panel.shownScale() = c.vTyped;
    panel.shownPosition().x = 7.0f;
    panel.applyTransform(entity);
    const Transform written = m_core.m_pEntities->getEditTransform(entity);
    EXPECT_EQ(written.getPosition(), Vec3(7.0f, 2.0f, 3.0f)) << int(c.uFlags);
    for (int i = 0; i < 3; ++i)
      EXPECT_NEAR(written.getScale()[i], c.vWritten[i], 1e-6f) << int(c.uFlags) << " axis " << i;
  }
}

// The panel keeps the entity it showed last while the selection is empty, and lets it go once it
// is gone.
TEST_F(PlotsmithShell, ThePropertiesPanelKeepsTheLastEntityUntilItIsGone) {
  plotsmith::PropertiesWindow panel(nullptr, EditorCallbacks{});
  const Entity first = placeSelector(plotsmith::PropertiesWindow::kScalable, Transform());
  const Entity second = placeSelector(plotsmith::PropertiesWindow::kScalable, Transform());
  m_core.m_pEntities->selectEntity(first, false);
  m_core.m_pEntities->selectEntity(second, true);
  panel.update();
  EXPECT_EQ(panel.getShownEntity(), second) << "the last selected of several";
  m_core.m_pEntities->clearSelection();
  panel.update();
  EXPECT_EQ(panel.getShownEntity(), second);
  second.destroy(true);
  panel.update();
  EXPECT_EQ(panel.getShownEntity(), second) << "still the handle, but nothing is drawn for it";
  EXPECT_FALSE(panel.getShownEntity().exists());
}

TEST(PlotsmithOutlinerSearch, EveryWordMustBeInTheName) {
  using plotsmith::OutlinerWindow;
  EXPECT_EQ(OutlinerWindow::searchWords("big  rock"), (std::vector<std::string>{"big", "", "rock"}));
  const std::tuple<const char*, const char*, bool> cases[] = {
      {"Big Rock 2", "rock", true}, {"Big Rock 2", "big rock", true},  {"Big Rock 2", "rock tree", false},
      {"Big Rock 2", "", true},     {"Big Rock 2", "big  rock", true}, {"Pine", "rock", false},
  };
  for (const auto& [szName, szSearch, bShown] : cases)
    EXPECT_EQ(OutlinerWindow::matchesSearch(szName, OutlinerWindow::searchWords(szSearch)), bShown)
        << szName << " / " << szSearch;
}

// The outliner lists every entity under its kind and keeps the selections in step both ways.
TEST_F(PlotsmithShell, TheOutlinerListsTheEntitiesAndFollowsTheSelection) {
  plotsmith::OutlinerWindow outliner(nullptr);
  const Entity a = placeSelector(0, Transform(), "a");
  const Entity b = placeSelector(0, Transform(), "b");
  outliner.update(0);
  ASSERT_EQ(outliner.getRows().size(), 2u);
  const uint64_t uRowB = outliner.rowOf(b.id);
  ASSERT_NE(uRowB, plotsmith::OutlinerWindow::kNoEntry);
  m_core.m_pEntities->selectEntity(a, false);
  outliner.update(0);
  EXPECT_EQ(outliner.m_vecListSelection, std::vector<uint64_t>{outliner.rowOf(a.id)});
  outliner.m_vecListSelection = {uRowB};
  outliner.applyListSelection();
  ASSERT_EQ(m_core.m_pEntities->getSelection().size(), 1u);
  EXPECT_EQ(m_core.m_pEntities->getSelection()[0], b);
  // A search that no name holds empties the list.
  outliner.m_sSearchText = "no such name";
  outliner.update(0);
  EXPECT_TRUE(outliner.getRows().empty());
  // Selectors of one name and no group text share one row, which stands for the later one.
  outliner.m_sSearchText.clear();
  const Entity c = placeSelector(0, Transform(), "b");
  outliner.update(0);
  EXPECT_EQ(outliner.getRows().size(), 2u);
  EXPECT_EQ(outliner.rowOf(c.id), uRowB);
  EXPECT_EQ(outliner.rowOf(b.id), plotsmith::OutlinerWindow::kNoEntry);
}

} // namespace

} // namespace plotsmith_shell_test

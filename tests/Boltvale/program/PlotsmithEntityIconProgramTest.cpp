// The tile editor's entity icons in the running program: an entity that is not selected shows a
// camera-facing icon in its kind's tint, which goes away while the entity is selected (a selected
// entity shows the gizmo instead).
#include "Boltvale/game/GameState.h"
#include "Boltvale/game/GameWindow.h"
#include "Boltvale/menus/LoadingScreen.h"
#include "Boltvale/program/GameProgram.h"
#include "Boltvale/shell/EditorStates.h"
#include "Boltvale/shell/Rigwork.h"
#include "FrameReadBack.h"
#include "PlotsmithCommon/Entities.h"
#include "PlotsmithCommon/Plotsmith.h"
#include "ProgramFolders.h"
#include "support/EditorViewPixels.h"
#include "support/TempDir.h"

#include <MyGUI.h>
#include <glm/mat4x4.hpp>
#include <gtest/gtest.h>

#include <array>
#include <cmath>

namespace plotsmith_entity_icon_program_test {

namespace {

TEST(PlotsmithEntityIconProgram, AnUnselectedEntityShowsItsIconInItsTint) {
  TempDir user;
  ASSERT_FALSE(useTestFolders(user.path()).empty()) << "RIGWORK_TEST_DATA is not set (CTest sets it)";
  enum class Step { Wait, Shown, Selected, Done } eStep = Step::Wait;
  int iFrames = 0, iStepFrames = 0;
  int iMagentaShown = 0, iMagentaSelected = 0;
  size_t uIcons = 0;
  plotsmith::Entity entity;
  std::array<int, 2> arrAt{};
  GameProgramHooks hooks;
  hooks.onFrame = [&](Rigwork& game) {
    if (++iFrames == 4000) game.getWindow()->postQuit();
    auto* pState = dynamic_cast<PlotsmithState*>(game.getCurrentState().get());
    if (pState == nullptr || pState->getPlotsmith() == nullptr || game.getLoadingScreen()->isShown()) return;
    plotsmith::Entities& entities = *pState->getPlotsmith()->m_pEntities;
    ++iStepFrames;
    switch (eStep) {
    case Step::Wait: {
      const EditorCamera& camera = pState->getCamera();
      if (iStepFrames < 3 || camera.isAnimating()) return;
      // A magenta stand-in 10 m ahead of the camera (which frames the new tile) and a little above
      // the view's middle, in the open view clear of the docked windows.
      const Vec3 vAt = camera.m_position + camera.getForward() * 10.0f + camera.getUp() * 2.0f;
      arrAt = pixelOf(camera, vAt);
      ASSERT_EQ(MyGUI::LayerManager::getInstance().getWidgetFromPoint(arrAt[0], arrAt[1]), nullptr)
          << "a window covers the icon's point " << arrAt[0] << ", " << arrAt[1];
      plotsmith::EntityCreateArgs::Selector payload;
      payload.color = {1.0f, 0.0f, 1.0f, 1.0f};
      plotsmith::EntityCreateArgs args =
          plotsmith::EntityCreateArgs::makeSelector(Transform(vAt, Quat(1, 0, 0, 0), Vec3(1.0f)), payload);
      entity = entities.createEntity(args);
      eStep = Step::Shown, iStepFrames = 0;
      return;
    }
    case Step::Shown: {
      if (iStepFrames < 3) return;
      uIcons = entities.getIcons().size();
      const frame_readback::Frame frame = frame_readback::readFrame(game);
      iMagentaShown = frame_readback::magentaAround(frame, arrAt, 80);
      frame_readback::keepShot(frame, "h155-entity-icon");
      entities.selectEntity(entity, false);
      eStep = Step::Selected, iStepFrames = 0;
      return;
    }
    case Step::Selected:
      if (iStepFrames < 3) return;
      iMagentaSelected = frame_readback::magentaAround(frame_readback::readFrame(game), arrAt, 80);
      eStep = Step::Done;
      game.getWindow()->postQuit();
      return;
    case Step::Done:
      return;
    }
  };
  const char* arrArgs[] = {"Boltvale", "-window", "-plotsmith"};
  EXPECT_EQ(runGameProgram(3, arrArgs, hooks), 0);
  ASSERT_EQ(eStep, Step::Done);
  EXPECT_EQ(uIcons, 1u);
  EXPECT_GT(iMagentaShown, 20) << "the icon is drawn in the entity's tint";
  EXPECT_LT(iMagentaSelected, iMagentaShown / 4) << "a selected entity shows no icon";
}

} // namespace

} // namespace plotsmith_entity_icon_program_test

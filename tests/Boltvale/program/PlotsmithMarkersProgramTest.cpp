// The tile editor's models in the running program, against the open sky: a selector with a marker
// renderable shows its model in the hole of its ring icon (one without shows the sky there); a
// selected waypoint node shows its definition's model in its colour, which goes with the switch
// of linked nodes; a selected camera entity is marked by the camera model while the camera window
// shows it, and the mark goes when the window is closed. The node links' batches draw with their
// three textures. The outliner's tree is bound to the
// "Tile" template, whose rows are headed by the entity's name.
#include "Boltvale/game/GameState.h"
#include "Boltvale/game/GameWindow.h"
#include "Boltvale/menus/LoadingScreen.h"
#include "Boltvale/program/GameProgram.h"
#include "Boltvale/shell/EditorStates.h"
#include "Boltvale/shell/Rigwork.h"
#include "FrameReadBack.h"
#include "MenuDriver.h"
#include "MyGuiCommon/DynamicDataView.h"
#include "MyGuiCommon/EditorWindow.h"
#include "PlotsmithCommon/CameraWindow.h"
#include "PlotsmithCommon/EditorCamera.h"
#include "PlotsmithCommon/Entities.h"
#include "PlotsmithCommon/EntityCreateArgs.h"
#include "PlotsmithCommon/EntityMarker.h"
#include "PlotsmithCommon/NodeEntityType.h"
#include "PlotsmithCommon/OutlinerWindow.h"
#include "PlotsmithCommon/Plotsmith.h"
#include "PlotsmithCommon/PlotsmithHelp.h"
#include "PlotsmithCommon/PlotsmithInterface.h"
#include "ProgramFolders.h"
#include "Resources/TextureResource.h"
#include "core/dd/DynamicDataManager.h"
#include "renderer/LineBatch.h"
#include "renderer/Renderable.h"
#include "support/EditorViewPixels.h"
#include "support/TempDir.h"

#include <MyGUI.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <functional>
#include <string>

namespace plotsmith_markers_program_test {

namespace {

using Colour = std::array<int, 3>;
using frame_readback::Frame;

bool isGreen(const Colour& p) { return p[1] > p[0] + 40 && p[1] > p[2] + 30; }
// The camera model's white, shaded and laid over the sky at three quarters: grey, not blue.
bool isGrey(const Colour& p) {
  const int iMax = std::max({p[0], p[1], p[2]}), iMin = std::min({p[0], p[1], p[2]});
  return iMax - iMin < 45 && iMin > 90;
}

// Pixels of a square around a point that differ between two frames and are of a kind in the first.
int changedAround(const Frame& shown, const Frame& hidden, std::array<int, 2> at, int iHalf,
                  const std::function<bool(const Colour&)>& fnKind) {
  int iCount = 0;
  for (int y = at[1] - iHalf; y <= at[1] + iHalf; ++y)
    for (int x = at[0] - iHalf; x <= at[0] + iHalf; ++x) {
      if (x < 0 || y < 0 || uint32_t(x) >= shown.uWidth || uint32_t(y) >= shown.uHeight) continue;
      const Colour a = shown.at(x, y), b = hidden.at(x, y);
      const int iDiff = std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]);
      iCount += iDiff > 60 && fnKind(a) ? 1 : 0;
    }
  return iCount;
}

// The plain labels (not edit boxes) inside a widget.
void collectLabels(MyGUI::Widget* pWidget, std::vector<std::string>& vecOut) {
  if (pWidget == nullptr || !pWidget->getVisible()) return;
  if (pWidget->isType<MyGUI::TextBox>() && !pWidget->isType<MyGUI::EditBox>())
    vecOut.push_back(pWidget->castType<MyGUI::TextBox>()->getCaption().asUTF8());
  for (size_t i = 0; i < pWidget->getChildCount(); ++i)
    collectLabels(pWidget->getChildAt(i), vecOut);
}

TEST(PlotsmithMarkersProgram, SelectorNodeAndCameraModelsAreDrawnWhereTheyStand) {
  TempDir user;
  ASSERT_FALSE(useTestFolders(user.path()).empty()) << "RIGWORK_TEST_DATA is not set (CTest sets it)";
  enum class Step { Wait, Place, Selectors, NodeShown, NodeHidden, CameraShown, CameraHidden, Done };
  Step eStep = Step::Wait;
  int iFrames = 0, iStepFrames = 0;
  std::array<int, 2> atMarker{}, atPlain{}, atNode{}, atCamera{};
  int iMarkerMagenta = -1, iPlainMagenta = -1, iNodeChanged = -1, iCameraChanged = -1, iCameraAway = -1;
  bool bMarkerShownWithWindow = false, bMarkerHiddenWithout = true, bTemplate = false;
  std::vector<std::string> vecOutlinerLabels;
  std::vector<std::string> vecLinkTextures(3);
  plotsmith::Entity node, camera;
  Frame nodeShown, cameraShown;
  GameProgramHooks hooks;
  hooks.onFrame = [&](Rigwork& game) {
    if (++iFrames == 4000) game.getWindow()->postQuit();
    auto* pState = dynamic_cast<PlotsmithState*>(game.getCurrentState().get());
    if (pState == nullptr || pState->getPlotsmith() == nullptr || game.getLoadingScreen()->isShown()) return;
    plotsmith::Plotsmith& core = *pState->getPlotsmith();
    plotsmith::Entities& entities = *core.m_pEntities;
    plotsmith::CameraWindow* pWindow = core.m_pInterface ? core.m_pInterface->m_pCameraWindow.get() : nullptr;
    EditorCamera& view = core.getCamera();
    ++iStepFrames;
    const auto next = [&](Step eNext) { eStep = eNext, iStepFrames = 0; };
    // A point 10 m away in the direction of the view's tangent offsets (right, up).
    const auto ahead = [&](float fRight, float fUp) {
      const Vec3 vForward = view.getForward(), vUp = view.getUp();
      const Vec3 vRight = glm::normalize(glm::cross(vForward, vUp));
      return view.m_position + glm::normalize(vForward + vRight * fRight + vUp * fUp) * 10.0f;
    };
    const auto open = [](std::array<int, 2> at) {
      return MyGUI::LayerManager::getInstance().getWidgetFromPoint(at[0], at[1]) == nullptr;
    };
    switch (eStep) {
    case Step::Wait: {
      if (core.m_pInterface == nullptr || !core.m_pInterface->isBuilt() || view.isAnimating()) return;
      menu_driver::focus();
      if (core.getHelp().isOn()) core.getHelp().toggle();
      ASSERT_NE(pWindow, nullptr);
      // The editor looks up into the sky from below the tile's south edge.
      view.stopFocus();
      view.m_position = Vec3(32.0f, -10.0f, 5.0f);
      view.lookAt(glm::normalize(Vec3(0.0f, 1.0f, 1.5f)), Vec3(0.0f, 0.0f, 1.0f));
      next(Step::Place);
      return;
    }
    case Step::Place: {
      if (iStepFrames < 3) return;
      // Two selectors alike but for the marker, a waypoint node, in the view's open upper part.
      const Vec3 vMarker = ahead(-0.3f, 0.25f), vPlain = ahead(-0.05f, 0.25f), vNode = ahead(0.15f, 0.25f);
      atMarker = pixelOf(view, vMarker), atPlain = pixelOf(view, vPlain), atNode = pixelOf(view, vNode);
      for (const auto& at : {atMarker, atPlain, atNode})
        ASSERT_TRUE(open(at)) << "a window covers " << at[0] << ", " << at[1];
      for (const bool bMarker : {true, false}) {
        plotsmith::EntityCreateArgs::Selector payload;
        payload.color = {1.0f, 0.0f, 1.0f, 1.0f};
        if (bMarker) payload.renderablePath = "$GAME_DATA/Nodes/Renderable/node_marker.rend";
        plotsmith::EntityCreateArgs args = plotsmith::EntityCreateArgs::makeSelector(
            Transform(bMarker ? vMarker : vPlain, Quat(1, 0, 0, 0), Vec3(1.0f)), payload);
        entities.createEntity(args);
      }
      plotsmith::EntityCreateArgs args = plotsmith::EntityCreateArgs::makeNode(
          Transform(vNode, Quat(1, 0, 0, 0), Vec3(1.0f)), {"WAYPOINT"}, {});
      node = entities.createEntity(args);
      next(Step::Selectors);
      return;
    }
    case Step::Selectors: {
      if (iStepFrames < 5) return;
      const Frame frame = frame_readback::readFrame(game);
      if (!frame.valid()) return;
      iMarkerMagenta = frame_readback::magentaAround(frame, atMarker, 5);
      iPlainMagenta = frame_readback::magentaAround(frame, atPlain, 5);
      // The node selected: no icon over its model, which shows while linked nodes are shown.
      entities.selectEntity(node, false);
      next(Step::NodeShown);
      return;
    }
    case Step::NodeShown: {
      if (iStepFrames < 5) return;
      nodeShown = frame_readback::readFrame(game);
      if (!nodeShown.valid()) return;
      plotsmith::NodeEntityType& nodes = *entities.getEntityType<plotsmith::NodeEntityType>();
      for (size_t u = 0; u < vecLinkTextures.size(); ++u) {
        const LineBatch* pBatch = nodes.getLinkBatch(plotsmith::NodeEntityType::LinkBatch(u));
        const TextureResource* pTexture =
            pBatch != nullptr && pBatch->getRenderable() != nullptr
                ? pBatch->getRenderable()->m_vecLods.at(0).m_vecSubMeshes.at(0).m_vecTextures.at(0)
                : nullptr;
        if (pTexture != nullptr && !pTexture->m_vecUtf8Filenames.empty())
          vecLinkTextures[u] = pTexture->m_vecUtf8Filenames.front();
      }
      nodes.m_bShowConnections = false;
      next(Step::NodeHidden);
      return;
    }
    case Step::NodeHidden: {
      if (iStepFrames < 5) return;
      const Frame hidden = frame_readback::readFrame(game);
      if (!hidden.valid()) return;
      iNodeChanged = changedAround(nodeShown, hidden, atNode, 30, isGreen);
      entities.getEntityType<plotsmith::NodeEntityType>()->m_bShowConnections = true;
      // A camera entity of the data views' kind, below the selectors, looking along +Y.
      const Vec3 vCamera = ahead(-0.3f, 0.05f);
      atCamera = pixelOf(view, vCamera);
      ASSERT_TRUE(open(atCamera)) << "a window covers " << atCamera[0] << ", " << atCamera[1];
      plotsmith::EntityCreateArgs::Selector payload;
      payload.roleFlags = plotsmith::RoleFlag::Camera;
      plotsmith::EntityCreateArgs args = plotsmith::EntityCreateArgs::makeSelector(
          Transform(vCamera, Quat(1, 0, 0, 0), Vec3(1.0f)), payload);
      camera = entities.createEntity(args);
      entities.selectEntity(camera, false);
      next(Step::CameraShown);
      return;
    }
    case Step::CameraShown: {
      if (!pWindow->isVisible() || iStepFrames < 5) return;
      cameraShown = frame_readback::readFrame(game);
      if (!cameraShown.valid()) return;
      bMarkerShownWithWindow = pWindow->getMarker() != nullptr && pWindow->getMarker()->isVisible();
      pWindow->setVisible(false);
      next(Step::CameraHidden);
      return;
    }
    case Step::CameraHidden: {
      if (iStepFrames < 5) return;
      const Frame hidden = frame_readback::readFrame(game);
      if (!hidden.valid()) return;
      bMarkerHiddenWithout = !pWindow->getMarker()->isVisible();
      iCameraChanged = changedAround(cameraShown, hidden, atCamera, 40, isGrey);
      // Nowhere else in the open view does the mark show.
      iCameraAway = changedAround(cameraShown, hidden, {atCamera[0] + 150, atCamera[1]}, 40, isGrey);
      frame_readback::keepShot(cameraShown, "h237-camera-marker");
      if (plotsmith::OutlinerWindow* pOutliner = core.m_pInterface->m_pOutlinerWindow.get()) {
        const DynamicDataTemplateRecord* pTemplate = pOutliner->getDocument().m_pTemplate;
        bTemplate = pTemplate != nullptr && pTemplate->name() == "Tile";
        if (pOutliner->getWindow() != nullptr)
          collectLabels(pOutliner->getWindow()->findWidget("EntityList"), vecOutlinerLabels);
      }
      next(Step::Done);
      game.getWindow()->postQuit();
      return;
    }
    case Step::Done:
      return;
    }
  };
  const char* arrArgs[] = {"Boltvale", "-window", "-plotsmith"};
  EXPECT_EQ(runGameProgram(3, arrArgs, hooks), 0);
  ASSERT_EQ(eStep, Step::Done);
  EXPECT_GT(iMarkerMagenta, 40) << "the marker model fills the hole of the selector's ring icon";
  EXPECT_EQ(iPlainMagenta, 0) << "a selector without marker shows the sky in its ring";
  EXPECT_GT(iNodeChanged, 100) << "the waypoint's model in its green, gone with the linked nodes' switch";
  // The link batches draw with their own textures: plain, one-way, two-way with rules.
  const char* arrLinkTextures[] = {"connection_blank.tga", "connection_unidirectional.tga",
                                   "connection_bidirectional.tga"};
  for (size_t u = 0; u < 3; ++u)
    EXPECT_NE(vecLinkTextures[u].find(arrLinkTextures[u]), std::string::npos)
        << u << ": " << vecLinkTextures[u];
  EXPECT_TRUE(bMarkerShownWithWindow);
  EXPECT_TRUE(bMarkerHiddenWithout);
  EXPECT_GT(iCameraChanged, 200) << "the camera model at the camera entity, gone with the window";
  EXPECT_EQ(iCameraAway, 0);
  EXPECT_TRUE(bTemplate) << "the outliner's tree is bound to the shipped \"Tile\" template";
  EXPECT_NE(std::find(vecOutlinerLabels.begin(), vecOutlinerLabels.end(), "Waypoint"),
            vecOutlinerLabels.end())
      << "the node's row is headed by its name";
}

} // namespace

} // namespace plotsmith_markers_program_test

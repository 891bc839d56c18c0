// The editor core's transform tool as the mouse drives it: the gizmo sits at the selection's last
// entity, a press on a handle starts a drag, moving the mouse moves (or turns, or scales) every
// selected entity by the tool's delta, and the release ends the drag. The core also starts the
// data library's load and finishes it when it closes.
#include "PlotsmithCommon/BlueprintEntityType.h"
#include "PlotsmithCommon/EditorCamera.h"
#include "PlotsmithCommon/EditorPicking.h"
#include "PlotsmithCommon/Entities.h"
#include "PlotsmithCommon/EntityCreateArgs.h"
#include "PlotsmithCommon/Plotsmith.h"
#include "core/input/InputManager.h"
#include "core/input/KeyCodes.h"
#include "core/io/DirectoryManager.h"
#include "editor/DataLibrary.h"
#include "editor/TransformTool.h"
#include "support/LogCapture.h"
#include "support/ShippedData.h"
#include "support/TempDir.h"
#include "support/TestEntityKind.h"
#include "support/ThreadGate.h"

#include <glm/gtc/constants.hpp>
#include <glm/gtc/quaternion.hpp>
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace plotsmith_transform_tool_test {

namespace {

class PlotsmithTransformTool : public testing::Test {
protected:
  // The shipped data: the gizmo's collision meshes are read from it.
  void SetUp() override {
    ASSERT_TRUE(addShippedDataRoots()) << "RIGWORK_TEST_DATA is not set (CTest sets it)";
    placeCamera();
  }
  // A new document frames itself: the camera is put back where the tests look from.
  void placeCamera() {
    m_camera.m_fViewportWidth = 1280.0f;
    m_camera.m_fViewportHeight = 720.0f;
    m_camera.m_fNear = 0.1f;
    m_camera.m_fFar = 1500.0f;
    m_camera.m_position = Vec3(2.0f, -8.0f, 4.0f);
    m_camera.lookAt(Vec3(0.0f) - m_camera.m_position, Vec3(0.0f, 0.0f, 1.0f));
  }

  // The view pixel of a world point.
  Vec2 pixelOf(const Vec3& vWorld) const {
    const glm::vec4 clip = static_cast<const glm::mat4&>(m_camera.getProjectionMatrix()) *
                           static_cast<const glm::mat4&>(m_camera.getViewMatrix()) * glm::vec4(vWorld, 1.0f);
    const Vec3 ndc = Vec3(clip) / clip.w;
    return Vec2((ndc.x + 1.0f) * 0.5f * m_camera.m_fViewportWidth,
                (1.0f - ndc.y) * 0.5f * m_camera.m_fViewportHeight);
  }
  void mouseTo(plotsmith::Plotsmith& core, const Vec3& vWorld) {
    const Vec2 vPixel = pixelOf(vWorld);
    core.setMousePosition(vPixel.x, vPixel.y);
  }

  // Entities of a test kind at the transforms, selected in order (the last is the active one).
  static void select(plotsmith::Plotsmith& core, const std::vector<Transform>& vecTransforms) {
    plotsmith::Entities& entities = *core.m_pEntities;
    if (dynamic_cast<TestEntityKind*>(entities.getKind(plotsmith::EntityTypeId_Asset)) == nullptr)
      entities.setKind(std::make_unique<TestEntityKind>(plotsmith::EntityTypeId_Asset));
    std::vector<plotsmith::Entity> vecEntities;
    for (const Transform& transform : vecTransforms) {
      plotsmith::EntityCreateArgs args;
      args.eTypeId = plotsmith::EntityTypeId_Asset;
      args.transform = transform;
      vecEntities.push_back(entities.createEntity(args));
    }
    entities.selectEntities(vecEntities);
  }
  static std::vector<Transform> selection(const plotsmith::Plotsmith& core) {
    std::vector<Transform> vecTransforms;
    for (const plotsmith::Entity& entity : core.m_pEntities->getSelection())
      vecTransforms.push_back(entity.type->getTransform(entity.id));
    return vecTransforms;
  }
  static void expectNearSelection(const plotsmith::Plotsmith& core,
                                  const std::vector<Transform>& vecExpected) {
    const std::vector<Transform> vecSelected = selection(core);
    ASSERT_EQ(vecSelected.size(), vecExpected.size());
    for (size_t u = 0; u < vecExpected.size(); ++u)
      EXPECT_EQ(vecSelected[u], vecExpected[u]) << u;
  }

  LogCapture m_log;
  DirectoryManager m_directories;
  EditorCamera m_camera;
};

TEST_F(PlotsmithTransformTool, DraggingTheXArrowMovesTheSelectionAlongX) {
  plotsmith::Plotsmith core(m_camera, false, 0, nullptr);
  placeCamera();
  const Transform first(Vec3(3.0f, 1.0f, 0.0f), Quat(1, 0, 0, 0), Vec3(1.0f));
  const Transform reference;
  select(core, {first, reference});
  core.update(0.016f);
  TransformTool& tool = core.getTransformTool();
  ASSERT_TRUE(tool.isShown(0));
  EXPECT_EQ(tool.transform.getPosition(), Vec3(0.0f));
  const float fScale = tool.gizmoScale;

  // Hovering the X arrow lights it; pressing on it starts the drag.
  mouseTo(core, Vec3(0.6f * fScale, 0.0f, 0.0f));
  core.update(0.016f);
  EXPECT_EQ(tool.getHoveredHandle(), 0);
  core.handleClick();
  core.update(0.016f);
  ASSERT_TRUE(core.isDragging());
  EXPECT_EQ(tool.activeHandle, 0);
  expectNearSelection(core, {first, reference});

  // Two metres along X from where the arrow was grabbed.
  mouseTo(core, tool.pickPoint + Vec3(2.0f, 0.0f, 0.0f));
  core.update(0.016f);
  const std::vector<Transform> moved = selection(core);
  ASSERT_EQ(moved.size(), 2u);
  EXPECT_NEAR(moved[1].getPosition().x, 2.0f, 1e-3f);
  EXPECT_NEAR(moved[1].getPosition().y, 0.0f, 1e-4f);
  EXPECT_NEAR(moved[1].getPosition().z, 0.0f, 1e-4f);
  EXPECT_NEAR(moved[0].getPosition().x, 5.0f, 1e-3f) << "every selected entity moves by the delta";

  core.handleRelease();
  core.update(0.016f);
  EXPECT_FALSE(core.isDragging());
  EXPECT_EQ(tool.activeHandle, TransformTool::kNoHandle);
  // The gizmo followed the selection.
  EXPECT_NEAR(tool.transform.getPosition().x, 2.0f, 1e-3f);
}

TEST_F(PlotsmithTransformTool, APressBesideTheGizmoStartsNoDragAndNoSelectionShowsNoGizmo) {
  plotsmith::Plotsmith core(m_camera, false, 0, nullptr);
  placeCamera();
  core.update(0.016f);
  EXPECT_FALSE(core.getTransformTool().isShown(0));
  select(core, {Transform()});
  mouseTo(core, Vec3(-3.0f, 0.0f, 2.0f));
  core.handleClick();
  core.update(0.016f);
  EXPECT_FALSE(core.isDragging());
  EXPECT_TRUE(selection(core).empty()) << "a plain click on empty space clears the selection";
}

// A click picks the entity nearest the pointer's ray (Ctrl adds it to the selection); Ctrl and a
// click on empty space keeps the selection, a plain one clears it; a click on a gizmo handle never
// changes the selection.
TEST_F(PlotsmithTransformTool, AClickSelectsTheEntityUnderThePointer) {
  plotsmith::Plotsmith core(m_camera, false, 0, nullptr);
  placeCamera();
  InputManager input;
  select(core, {Transform(Vec3(3.0f, 2.0f, 0.0f), Quat(1, 0, 0, 0), Vec3(1.0f)),
                Transform(Vec3(-3.0f, 2.0f, 0.0f), Quat(1, 0, 0, 0), Vec3(1.0f))});
  const std::vector<plotsmith::Entity> both = core.m_pEntities->getSelection();
  core.m_pEntities->clearSelection();
  const auto clickAt = [&](const Vec3& vWorld, bool bCtrl) {
    input.m_arrKeyDown[VirtualKey::Control] = bCtrl ? 1 : 0;
    mouseTo(core, vWorld);
    core.update(0.016f, &input);
    core.handleClick();
    core.update(0.016f, &input);
    core.handleRelease();
    core.update(0.016f, &input);
  };
  clickAt(Vec3(3.1f, 2.0f, 0.1f), false);
  EXPECT_EQ(core.m_pEntities->getSelection(), std::vector<plotsmith::Entity>{both[0]});
  clickAt(Vec3(-3.0f, 2.0f, 0.3f), true);
  EXPECT_EQ(core.m_pEntities->getSelection(), both) << "Ctrl adds";
  clickAt(Vec3(0.0f, 30.0f, 20.0f), true);
  EXPECT_EQ(core.m_pEntities->getSelection(), both) << "Ctrl on empty space keeps the selection";
  // The gizmo sits on the last selected entity: a press on its X arrow drags, selecting nothing new.
  const float fScale = core.getTransformTool().gizmoScale;
  mouseTo(core, Vec3(-3.0f, 2.0f, 0.0f) + Vec3(0.6f * fScale, 0.0f, 0.0f));
  input.m_arrKeyDown[VirtualKey::Control] = 0;
  core.update(0.016f, &input);
  core.handleClick();
  core.update(0.016f, &input);
  EXPECT_TRUE(core.isDragging());
  core.handleRelease();
  core.update(0.016f, &input);
  EXPECT_EQ(core.m_pEntities->getSelection(), both);
  clickAt(Vec3(0.0f, 30.0f, 20.0f), false);
  EXPECT_TRUE(core.m_pEntities->getSelection().empty());
}

TEST_F(PlotsmithTransformTool, TurningTheZRingWithSnapTurnsByWholeSteps) {
  plotsmith::Plotsmith core(m_camera, false, 0, nullptr);
  placeCamera();
  core.m_iTransformMode = 1;
  core.m_bSnap = true;
  select(core, {Transform()});
  core.update(0.016f);
  const float fScale = core.getTransformTool().gizmoScale;
  // The near side of the Z ring, then a quarter of the way round it.
  const auto ringPoint = [fScale](float fDegrees) {
    const float f = glm::radians(fDegrees);
    return Vec3(std::cos(f), std::sin(f), 0.0f) * fScale;
  };
  mouseTo(core, ringPoint(-80.0f));
  core.handleClick();
  core.update(0.016f);
  ASSERT_TRUE(core.isDragging());
  EXPECT_EQ(core.getTransformTool().activeHandle, 8);
  mouseTo(core, ringPoint(-25.0f));
  core.update(0.016f);
  const Vec3 vTurned = selection(core)[0].getRotation() * Vec3(1.0f, 0.0f, 0.0f);
  EXPECT_NEAR(vTurned.x, std::cos(glm::radians(45.0f)), 1e-3f);
  EXPECT_NEAR(vTurned.y, std::sin(glm::radians(45.0f)), 1e-3f);
}

TEST_F(PlotsmithTransformTool, TheCoreLoadsTheDataLibraryAndFinishesItWhenItCloses) {
  TempDir data;
  writeTreeFile(data / "Tiles/a.tile", "tile");
  DirectoryManager::removeKey("$GAME_DATA");
  DirectoryManager::addKey("$GAME_DATA", data.str());
  {
    plotsmith::Plotsmith core(m_camera, false, 0, nullptr);
    placeCamera();
    DataLibrary* pLibrary = core.getDataLibrary();
    ASSERT_NE(pLibrary, nullptr);
    EXPECT_EQ(DataLibrary::pInstance, pLibrary);
    pLibrary->finishLoad();
    EXPECT_EQ(pLibrary->getTileKeys().size(), 1u);
  }
  EXPECT_EQ(DataLibrary::pInstance, nullptr);
  EXPECT_FALSE(m_log.asserted("Call Shutdown First"));
}

} // namespace

namespace {

// The middle button drags the last selected entity over the ground under the pointer (on the 0.25
// grid with snapping); releasing it leaves the entity there and the tool idle.
TEST_F(PlotsmithTransformTool, TheMiddleButtonDragsTheSelectionOverTheGround) {
  plotsmith::Plotsmith core(m_camera, false, 0, nullptr);
  placeCamera();
  core.m_readInputGates = [](bool& bView, bool& bNoFocus) { bView = bNoFocus = true; };
  InputManager input;
  select(core, {Transform(Vec3(1.0f, 1.0f, 0.0f), Quat(1, 0, 0, 0), Vec3(1.0f))});
  const plotsmith::Entity entity = core.m_pEntities->getActiveEntity();
  core.m_bSnap = true;
  input.m_arrButtonDown[MouseButton::Middle] = 1;
  mouseTo(core, Vec3(3.1f, 1.9f, 0.0f));
  core.update(0.016f, &input);
  EXPECT_EQ(core.getPlacedEntity(), entity);
  EXPECT_FALSE(core.getToolState().bIdle);
  EXPECT_EQ(entity.type->getTransform(entity.id).getPosition(), Vec3(3.0f, 2.0f, 0.0f));
  core.m_bSnap = false;
  mouseTo(core, Vec3(5.1f, 2.3f, 0.0f));
  core.update(0.016f, &input);
  EXPECT_NEAR(glm::distance(entity.type->getTransform(entity.id).getPosition(), Vec3(5.1f, 2.3f, 0.0f)), 0.0f,
              0.02f);
  input.m_arrButtonDown[MouseButton::Middle] = 0;
  mouseTo(core, Vec3(10.0f, 10.0f, 0.0f));
  core.update(0.016f, &input);
  EXPECT_TRUE(core.getToolState().bIdle);
  EXPECT_TRUE(core.getPlacedEntity().isNull());
  EXPECT_NEAR(glm::distance(entity.type->getTransform(entity.id).getPosition(), Vec3(5.1f, 2.3f, 0.0f)), 0.0f,
              0.02f)
      << "it stays where it was let go";
  EXPECT_TRUE(core.m_bUndoRequested) << "the move becomes an undo state once it settles";
}

const btCollisionObject* kindObjectOf(const plotsmith::Plotsmith& core, const plotsmith::Entity& entity) {
  const auto* pKind = core.m_pEntities->getEntityType<plotsmith::BlueprintEntityType>();
  return pKind != nullptr ? pKind->getPickingObject(entity.id) : nullptr;
}

// A blueprint is picked by its children, not by the box around them: of an L of two long blocks a
// click on either arm picks it, a click in the corner the arms enclose picks nothing, wherever the
// blueprint stands and however it is turned.
TEST_F(PlotsmithTransformTool, AClickPicksABlueprintByItsChildrenAndNotTheSpaceBetweenThem) {
  plotsmith::Plotsmith core(m_camera, false, 0, nullptr);
  // Two blocks of concrete: 32 cells (8 m) along x, and 31 along y from the first's end cell.
  const std::string sBlock =
      R"({"shapeId": "4fb73361-df4a-58ab-a0ea-a64754965521", "xaxis": 1, "zaxis": 3, )";
  const std::string sText = "?JB:{\"bodies\": [{\"childs\": [" + sBlock +
                            R"("pos": [0, 0, 0], "bounds": [32, 1, 1]}, )" + sBlock +
                            R"("pos": [0, 1, 0], "bounds": [1, 31, 1]}]}]})";
  struct Case {
    const char* szName;
    Transform placement;
    Vec3 vClick; // in the blueprint's own space
    bool bPicked;
  };
  const Transform origin;
  const Transform turned(Vec3(40.0f, -10.0f, 2.0f), glm::angleAxis(glm::half_pi<float>(), glm::vec3(0, 0, 1)),
                         Vec3(1.0f));
  const Case arrCases[] = {
      {"the x arm", origin, Vec3(6.5f, 0.125f, 0.125f), true},
      {"the y arm", origin, Vec3(0.125f, 6.5f, 0.125f), true},
      {"the corner between the arms", origin, Vec3(6.5f, 6.5f, 0.125f), false},
      {"far away", origin, Vec3(30.0f, 30.0f, 0.125f), false},
      {"the x arm, turned and moved", turned, Vec3(6.5f, 0.125f, 0.125f), true},
      {"the corner, turned and moved", turned, Vec3(6.5f, 6.5f, 0.125f), false},
  };
  InputManager input;
  for (const Case& c : arrCases) {
    SCOPED_TRACE(c.szName);
    core.m_pEntities->clear();
    plotsmith::EntityCreateArgs args = plotsmith::EntityCreateArgs::makeBlueprint(c.placement, sText, 0, {});
    const plotsmith::Entity blueprint = core.m_pEntities->createEntity(args);
    ASSERT_TRUE(blueprint.exists()) << m_log.all();
    // Looking down at the click from straight above, so the ray meets nothing else on its way.
    const Vec3 vWorld = c.placement.getPosition() + c.placement.getRotation() * c.vClick;
    m_camera.m_position = vWorld + Vec3(0.0f, -0.01f, 40.0f);
    m_camera.lookAt(vWorld - m_camera.m_position, Vec3(0.0f, 0.0f, 1.0f));
    core.m_pEntities->clearSelection();
    mouseTo(core, vWorld);
    Vec3 vFrom(0.0f), vTo(0.0f);
    const Vec2 vPixel = pixelOf(vWorld);
    core.getMouseRay(vPixel.x, vPixel.y, vFrom, vTo);
    const btCollisionObject* pHit =
        core.getCollisionWorld().pickClosestToRay(vFrom, vTo, core.getToolState().iPickingMask);
    EXPECT_EQ(pHit != nullptr && pHit == kindObjectOf(core, blueprint), c.bPicked);
    core.update(0.016f, &input);
    core.handleClick();
    core.update(0.016f, &input);
    core.handleRelease();
    core.update(0.016f, &input);
    EXPECT_EQ(core.m_pEntities->getSelection() == std::vector<plotsmith::Entity>{blueprint}, c.bPicked);
  }
}

} // namespace

} // namespace plotsmith_transform_tool_test

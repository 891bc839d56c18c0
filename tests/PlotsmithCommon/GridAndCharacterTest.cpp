// The editing grid and the preview character: the grid kind's one grid that keeps its place when
// it goes, its line field following the camera by whole steps in its own plane, and the
// character kind's one character; then both as the editor core's hotkeys place them under the
// pointer (G, Shift+G and Space), and the grid's plane taking the picks that hit nothing else.
#include "PlotsmithCommon/CharacterEntityType.h"
#include "PlotsmithCommon/EditorCamera.h"
#include "PlotsmithCommon/EditorPicking.h"
#include "PlotsmithCommon/EntityCreateArgs.h"
#include "PlotsmithCommon/GridEntityType.h"
#include "PlotsmithCommon/Hotkeys.h"
#include "PlotsmithCommon/Plotsmith.h"
#include "PlotsmithCommon/Tile.h"
#include "core/input/InputManager.h"
#include "support/LogCapture.h"
#include "support/TestEntityKind.h"

#include <glm/gtc/quaternion.hpp>
#include <gtest/gtest.h>

namespace grid_and_character_test {

namespace {

using plotsmith::CharacterEntityType;
using plotsmith::EntityCreateArgs;
using plotsmith::GridEntityType;

// glm's constructor takes w first, so this is no rotation.
const Quat kIdentity(1.0f, 0.0f, 0.0f, 0.0f);

EntityCreateArgs kindArgs(plotsmith::EntityTypeId eTypeId, const Transform& transform = Transform()) {
  EntityCreateArgs args;
  args.eTypeId = eTypeId;
  args.transform = transform;
  return args;
}

// The grid kind holds a single state and ignores the id, which is why the calls here pass
// different ids and still reach the same grid. Existence and placement are separate: destroy ends
// the first and leaves the second for the next create.
TEST(GridEntityType, OneGridThatKeepsItsPlaceWhenItGoes) {
  GridEntityType grid;
  EntityCreateArgs args = kindArgs(plotsmith::EntityTypeId_Grid);
  EXPECT_FALSE(grid.exists(0));
  EXPECT_TRUE(grid.create(args, {}));
  EXPECT_FALSE(grid.create(args, {})) << "a tile has one grid";
  EXPECT_TRUE(grid.exists(7) && grid.exists(12345)) << "whatever the id";
  // Only x of the scale carries a value, the grid's step. A new grid starts at 16 even though the
  // args were built with a default Transform.
  EXPECT_EQ(grid.getPivotWorldTransform(0).getScale(), Vec3(16.0f, 0.0f, 0.0f));
  const Transform moved(Vec3(3.0f, 4.0f, 5.0f), glm::angleAxis(0.5f, Vec3(0.0f, 0.0f, 1.0f)),
                        Vec3(8.0f, 0.0f, 0.0f));
  grid.setPivotWorldTransform(1, moved);
  EXPECT_EQ(grid.getTransform(1), moved) << "the local transform is the world one";
  grid.destroy(1, false);
  EXPECT_FALSE(grid.exists(1));
  // The args were built with a default Transform, yet the grid returns at the moved place: the
  // remembered placement wins over the one asked for.
  EXPECT_TRUE(grid.create(args, {}));
  EXPECT_EQ(grid.getPivotWorldTransform(2), moved) << "made again where the last one stood";
  EXPECT_EQ(grid.getName(2), "Grid");
  EXPECT_EQ(grid.getScaleFlags(2), 7u);
  EXPECT_TRUE(grid.isTransformRestricted(2));
  EXPECT_EQ(grid.getKindMask(2), plotsmith::kDefaultKindMask);
}

// The camera's offset from the grid is taken in the grid's own axes, divided by the step and cut
// toward zero to whole steps, then turned back to world space. In the raised case x is (-9 - 0.5)
// / 4 = -2.375, so -2 steps or -8, and y is 7.5 / 4 = 1.875, so one step or 4. The offset along
// the grid's normal is dropped, which keeps z at 2.
TEST(GridEntityType, TheLinesFollowTheCameraByWholeStepsInTheGridsPlane) {
  struct Case {
    const char* szName;
    Vec3 vPosition;
    Quat rotation;
    float fScaleX;
    Vec3 vCamera;
    Vec3 vExpected;
  };
  // A quarter turn about y sends the grid's local x to world -z and its normal to world x. With
  // the camera at z -17, the local x offset is 17, cut to 16, which comes back as world z -16.
  const Quat turnedToX = glm::angleAxis(glm::half_pi<float>(), Vec3(0.0f, 1.0f, 0.0f));
  const Case cases[] = {
      {"flat", Vec3(0.0f), kIdentity, 16.0f, Vec3(37.0f, -5.0f, 100.0f), Vec3(32.0f, 0.0f, 0.0f)},
      {"flat, raised, negative camera", Vec3(0.5f, 0.0f, 2.0f), kIdentity, 4.0f, Vec3(-9.0f, 7.5f, 1.0f),
       Vec3(0.5f - 8.0f, 4.0f, 2.0f)},
      {"a step of 4.1 steps as 4", Vec3(0.0f), kIdentity, 4.1f, Vec3(9.0f, 0.0f, 0.0f),
       Vec3(8.0f, 0.0f, 0.0f)},
      {"facing x: follows y and z, keeps x", Vec3(1.0f, 0.0f, 0.0f), turnedToX, 16.0f,
       Vec3(50.0f, 20.0f, -17.0f), Vec3(1.0f, 16.0f, -16.0f)},
  };
  for (const Case& c : cases) {
    GridEntityType grid;
    // The placement is set without a create, as following the camera needs only the transform.
    grid.setPivotWorldTransform(0, Transform(c.vPosition, c.rotation, Vec3(c.fScaleX, 0.0f, 0.0f)));
    grid.followCamera(c.vCamera);
    const Vec3 vPlaced = grid.getMeshTransform().getPosition();
    for (int i = 0; i < 3; ++i)
      EXPECT_NEAR(vPlaced[i], c.vExpected[i], 1e-4f) << c.szName << " axis " << i;
    // The line mesh is always drawn at a quarter scale, so its own units are quarter units and the
    // step shows up in the cell size, not here.
    EXPECT_EQ(grid.getMeshTransform().getScale(), Vec3(0.25f)) << c.szName;
  }
}

// The cell size is the step counted in quarter units: 4 / 0.25 = 16 and 2 / 0.25 = 8. The buffer
// is uploaded only when that number differs from the one it holds.
TEST(GridEntityType, TheCellSizeFollowsTheScaleAndIsWrittenOncePerChange) {
  GridEntityType grid;
  grid.setPivotWorldTransform(0, Transform(Vec3(0.0f), kIdentity, Vec3(4.0f, 0.0f, 0.0f)));
  grid.followCamera(Vec3(0.0f));
  EXPECT_EQ(grid.getBuffer().fCellSize, 16.0f);
  EXPECT_EQ(grid.getBufferUploads(), 0u) << "16 quarter units is the size it starts with";
  grid.setPivotWorldTransform(0, Transform(Vec3(0.0f), kIdentity, Vec3(2.0f, 0.0f, 0.0f)));
  grid.followCamera(Vec3(0.0f));
  // The camera moves but the scale doesn't, so this second call must not add an upload.
  grid.followCamera(Vec3(1.0f));
  EXPECT_EQ(grid.getBuffer().fCellSize, 8.0f);
  EXPECT_EQ(grid.getBufferUploads(), 1u);
  // A step below a quarter unit cannot be snapped to: the grid keeps its last step and stays put.
  grid.setPivotWorldTransform(0, Transform(Vec3(0.0f), kIdentity, Vec3(0.1f, 0.0f, 0.0f)));
  // A step of 0.1 is 0.4 quarter units, less than one. The earlier step of 2 stays in use, so the
  // camera at 9 gives four whole steps, or 8.
  grid.followCamera(Vec3(9.0f, 0.0f, 0.0f));
  EXPECT_EQ(grid.getBuffer().fCellSize, 8.0f);
  EXPECT_EQ(grid.getMeshTransform().getPosition(), Vec3(8.0f, 0.0f, 0.0f));
}

// There is one character whatever the id. A create while it exists returns false but still applies
// the new position, so false here means "no new character" and not "nothing happened". After
// destroy, create returns true again.
TEST(CharacterEntityType, OneCharacterMovedByASecondAndAlwaysAQuarterInScale) {
  CharacterEntityType character;
  EXPECT_FALSE(character.exists(3));
  EXPECT_FALSE(character.isVisible());
  EntityCreateArgs first =
      kindArgs(plotsmith::EntityTypeId_Character, Transform(Vec3(1.0f, 2.0f, 3.0f), kIdentity, Vec3(2.0f)));
  EXPECT_TRUE(character.create(first, {}));
  EXPECT_TRUE(character.exists(99)) << "whatever the id";
  EXPECT_TRUE(character.isVisible());
  EXPECT_EQ(character.getPivotWorldTransform(0).getScale(), Vec3(0.25f)) << "the scale given is not used";
  EntityCreateArgs second =
      kindArgs(plotsmith::EntityTypeId_Character, Transform(Vec3(-4.0f, 0.0f, 1.0f), kIdentity, Vec3(1.0f)));
  EXPECT_FALSE(character.create(second, {}));
  EXPECT_EQ(character.getTransform(0).getPosition(), Vec3(-4.0f, 0.0f, 1.0f)) << "the first one moved there";
  Aabb box;
  EXPECT_TRUE(character.getBounds(0, box));
  EXPECT_EQ(character.getName(0), "Character");
  EntityCreateArgs copy;
  EXPECT_FALSE(character.makeCreateArgs(0, copy)) << "nothing to copy or save";
  character.destroy(0, false);
  EXPECT_FALSE(character.exists(0));
  EXPECT_FALSE(character.isVisible());
  EXPECT_TRUE(character.create(first, {}));
  EXPECT_TRUE(character.isVisible());
}

// The view has its eye at the character's position and looks along the character's local +Z. World
// z serves as up, whatever the local axes are.
TEST(CharacterEntityType, ItsCameraLooksAlongItsTurnedZWithZUp) {
  CharacterEntityType character;
  // Upright as placed: a quarter turn about x, so its +Z looks along -Y.
  EntityCreateArgs args =
      kindArgs(plotsmith::EntityTypeId_Character,
               Transform(Vec3(5.0f, 5.0f, 1.0f),
                         glm::angleAxis(glm::half_pi<float>(), Vec3(1.0f, 0.0f, 0.0f)), Vec3(1.0f)));
  ASSERT_TRUE(character.create(args, {}));
  const glm::mat4 view = character.getViewMatrix();
  // A point ahead of it lands on the view's -Z axis; the world's up is the view's up.
  const glm::vec4 ahead = view * glm::vec4(5.0f, -5.0f, 1.0f, 1.0f);
  EXPECT_NEAR(ahead.x, 0.0f, 1e-4f);
  EXPECT_NEAR(ahead.y, 0.0f, 1e-4f);
  EXPECT_NEAR(ahead.z, -10.0f, 1e-4f);
  // Two units above the position in world z, which must read as 2 in view y; an eye raised above
  // the pivot would change that number.
  const glm::vec4 above = view * glm::vec4(5.0f, 5.0f, 3.0f, 1.0f);
  EXPECT_NEAR(above.y, 2.0f, 1e-4f);
}

// The core with a camera looking down on a new tile's flat ground, the hotkeys pressed through the
// key events the window reports.
class EditorGridKeys : public testing::Test {
protected:
  // The gate callback captures the fixture and reads m_bViewInput at each call, so a test can cut
  // the view's input between two presses.
  void SetUp() override {
    m_core.m_readInputGates = [this](bool& bView, bool& bNoFocus) {
      bView = m_bViewInput;
      bNoFocus = true;
    };
    // Asset entities go through TestEntityKind, so the tests can create and select them by
    // transform.
    m_core.m_pEntities->setKind(std::make_unique<TestEntityKind>(plotsmith::EntityTypeId_Asset));
    placeCamera();
  }
  void placeCamera() {
    m_camera.m_fViewportWidth = 1280.0f;
    m_camera.m_fViewportHeight = 720.0f;
    m_camera.m_fNear = 0.1f;
    m_camera.m_fFar = 1500.0f;
    m_camera.m_position = Vec3(10.0f, -20.0f, 30.0f);
    // Looks from (10, -20, 30) toward (10, 10, 0), 45 degrees downward, so the ground points used
    // by the tests lie ahead of the camera.
    m_camera.lookAt(Vec3(10.0f, 10.0f, 0.0f) - m_camera.m_position, Vec3(0.0f, 0.0f, 1.0f));
  }
  // Turns a world point into the pixel that shows it, so tests can name ground positions instead
  // of mouse coordinates. The point must lie in front of the camera, since the result is divided
  // by clip w.
  Vec2 pixelOf(const Vec3& vWorld) const {
    const glm::vec4 clip = static_cast<const glm::mat4&>(m_camera.getProjectionMatrix()) *
                           static_cast<const glm::mat4&>(m_camera.getViewMatrix()) * glm::vec4(vWorld, 1.0f);
    const Vec3 ndc = Vec3(clip) / clip.w;
    // Maps -1..1 to the viewport, with y flipped because pixel rows count downward: the centre (0,
    // 0) becomes (640, 360).
    return Vec2((ndc.x + 1.0f) * 0.5f * m_camera.m_fViewportWidth,
                (1.0f - ndc.y) * 0.5f * m_camera.m_fViewportHeight);
  }
  // One frame with the key pressed with its modifiers and the pointer over the point.
  void press(uint32_t uKey, uint32_t uModifiers, const Vec3& vAt) {
    // The pointer is set before the key event and both come before update, so the key acts on this
    // position and not on the one left by the previous press.
    const Vec2 vPixel = pixelOf(vAt);
    m_core.setMousePosition(vPixel.x, vPixel.y);
    m_core.getHotkeys().onKeyPressed(int32_t(uKey), int32_t(uModifiers));
    m_core.update(0.016f, &m_input);
  }
  // Asks the core again at each call, since a press can create or remove the entity and a kept
  // copy would go stale.
  plotsmith::Entity grid() const { return m_core.getGridEntity(); }
  plotsmith::Entity character() const { return m_core.getTile().m_characterEntity; }

  LogCapture m_log;
  EditorCamera m_camera;
  // Declared after m_camera, because members are built in order and the core's constructor takes
  // the camera. SetUp then places that same camera.
  plotsmith::Plotsmith m_core{m_camera, false, 0, nullptr};
  InputManager m_input;
  bool m_bViewInput = true;
};

// Positions are cut down to the quarter unit, not rounded: 7.9 gives 7.75, where rounding would
// give 8.
TEST_F(EditorGridKeys, GPutsTheGridUnderThePointerCutToTheQuarterUnit) {
  press('G', 0, Vec3(3.3f, 7.9f, 0.0f));
  ASSERT_TRUE(grid().exists());
  const Transform placed = grid().type->getTransform(grid().id);
  EXPECT_NEAR(placed.getPosition().x, 3.25f, 1e-5f);
  EXPECT_NEAR(placed.getPosition().y, 7.75f, 1e-5f);
  EXPECT_EQ(placed.getScale(), Vec3(16.0f, 0.0f, 0.0f));
  EXPECT_TRUE(m_core.getCollisionWorld().m_bGridShown) << "the grid's plane takes the picks that miss";
  // Again elsewhere: the same grid moves.
  press('G', 0, Vec3(12.1f, 2.6f, 0.0f));
  const plotsmith::Entity moved = grid();
  EXPECT_NEAR(moved.type->getTransform(moved.id).getPosition().x, 12.0f, 1e-5f);
  EXPECT_NEAR(moved.type->getTransform(moved.id).getPosition().y, 2.5f, 1e-5f);
  // Moving could also be done by adding a second grid entity, which the position checks alone
  // would not reveal, so the entities are counted.
  size_t uGrids = 0;
  for (const plotsmith::Entity& entity : m_core.m_pEntities->getEntities())
    uGrids += entity.type->getTypeId() == plotsmith::EntityTypeId_Grid;
  EXPECT_EQ(uGrids, 1u);
  // With a selection the grid ends at its centre.
  for (const Vec3& v : {Vec3(2.0f, 2.0f, 1.0f), Vec3(6.0f, 4.0f, 3.0f)}) {
    EntityCreateArgs args = kindArgs(plotsmith::EntityTypeId_Asset, Transform(v, kIdentity, Vec3(1.0f)));
    // Both assets must be selected together: the expected (4, 3, 2) is midway between (2, 2, 1)
    // and (6, 4, 3), well away from the pointer at (20, 20, 0).
    m_core.m_pEntities->selectEntity(m_core.m_pEntities->createEntity(args), true);
  }
  press('G', 0, Vec3(20.0f, 20.0f, 0.0f));
  EXPECT_EQ(grid().type->getTransform(grid().id).getPosition(), Vec3(4.0f, 3.0f, 2.0f));
  // Over a window the view has no input: G does nothing.
  m_bViewInput = false;
  press('G', 0, Vec3(1.0f, 1.0f, 0.0f));
  EXPECT_EQ(grid().type->getTransform(grid().id).getPosition(), Vec3(4.0f, 3.0f, 2.0f));
}

// The modifier value 1 is what makes this Shift+G. It toggles the grid and ignores the pointer:
// the grid appears at the origin although the pointer is over (3, 3, 0). The picking plane must go
// together with the grid, or hidden ground would keep catching picks.
TEST_F(EditorGridKeys, ShiftGShowsAndHidesTheGrid) {
  press('G', 1, Vec3(3.0f, 3.0f, 0.0f));
  ASSERT_TRUE(grid().exists());
  EXPECT_EQ(grid().type->getTransform(grid().id).getPosition(), Vec3(0.0f)) << "a first grid at the origin";
  press('G', 1, Vec3(3.0f, 3.0f, 0.0f));
  EXPECT_FALSE(grid().exists());
  EXPECT_FALSE(m_core.getCollisionWorld().m_bGridShown);
  m_core.toggleGridEntity();
  EXPECT_TRUE(grid().exists()) << "the entry \"Show Grid\" calls the same";
}

TEST_F(EditorGridKeys, SpacePutsTheCharacterUnderThePointer) {
  press(' ', 0, Vec3(4.0f, 6.0f, 0.0f));
  ASSERT_TRUE(character().exists());
  const Transform placed = character().type->getTransform(character().id);
  // The character is not cut to quarter units as the grid is; the tolerance only allows for small
  // errors from projecting to a pixel and picking back.
  EXPECT_NEAR(glm::distance(placed.getPosition(), Vec3(4.0f, 6.0f, 0.0f)), 0.0f, 0.02f);
  // The character's local y is its upward axis, so upright means that y turns into world z.
  const Vec3 vUp = placed.getRotation() * Vec3(0.0f, 1.0f, 0.0f);
  EXPECT_NEAR(vUp.z, 1.0f, 1e-5f) << "made upright";
  // Turned, then moved by Space again: it keeps its turn.
  Transform turned = placed;
  // Multiplying from the left turns it about the world's z, so it stays upright while facing
  // elsewhere.
  turned.setRotation(glm::angleAxis(1.0f, Vec3(0.0f, 0.0f, 1.0f)) * placed.getRotation());
  character().type->setTransform(character().id, turned);
  press(' ', 0, Vec3(9.0f, 1.0f, 0.0f));
  const Transform moved = character().type->getTransform(character().id);
  EXPECT_NEAR(glm::distance(moved.getPosition(), Vec3(9.0f, 1.0f, 0.0f)), 0.0f, 0.02f);
  // The dot product of two unit quaternions is 1 when they are equal, so this compares the whole
  // rotation at once.
  EXPECT_NEAR(glm::dot(moved.getRotation(), turned.getRotation()), 1.0f, 1e-5f);
  // Pointing at the sky, with no grid to fall back on: nothing moves.
  m_camera.lookAt(Vec3(0.0f, 1.0f, 1.0f), Vec3(0.0f, 0.0f, 1.0f));
  // The point lies along the new view direction, so it projects to the middle of the viewport and
  // the pick ray rises away from the ground.
  press(' ', 0, m_camera.m_position + Vec3(0.0f, 10.0f, 10.0f));
  EXPECT_NEAR(
      glm::distance(character().type->getTransform(character().id).getPosition(), Vec3(9.0f, 1.0f, 0.0f)),
      0.0f, 0.02f);
}

// The grid and the character live beside the saved content: creating them gives no undo state, and
// undoing leaves them alone, but a new tile removes both.
TEST_F(EditorGridKeys, TheGridAndTheCharacterStayThroughUndoAndGoWithTheDocument) {
  press('G', 0, Vec3(3.0f, 3.0f, 0.0f));
  press(' ', 0, Vec3(5.0f, 5.0f, 0.0f));
  EXPECT_FALSE(m_core.getTile().pushUndoState(false)) << "neither is in the tile's image";
  EntityCreateArgs args =
      EntityCreateArgs::makeAsset(Uuid::fromString("5c0ffee0-0000-4000-8000-000000000007"),
                                  Transform(Vec3(1.0f), kIdentity, Vec3(1.0f)), {}, {});
  // A saved entity is needed here, since pushUndoState returns true only once the tile's image has
  // changed, and undo needs such a state to go back from.
  ASSERT_TRUE(m_core.m_pEntities->createEntity(args).exists());
  ASSERT_TRUE(m_core.getTile().pushUndoState(false));
  ASSERT_TRUE(m_core.undo());
  EXPECT_TRUE(grid().exists()) << "not a saved record: an undo state leaves it be";
  EXPECT_TRUE(character().exists());
  m_core.newTile(1, 1);
  EXPECT_FALSE(grid().exists());
  EXPECT_FALSE(character().exists());
  // Pressed again after the new tile, to show that the removal leaves the hotkey able to create a
  // grid there.
  press('G', 0, Vec3(3.0f, 3.0f, 0.0f));
  EXPECT_TRUE(grid().exists()) << "a new document makes its own";
}

} // namespace

} // namespace grid_and_character_test

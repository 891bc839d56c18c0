// Blueprints built into new objects: what a good blueprint yields, and that every malformed one is
// refused with its result code while nothing reaches the creation manager.
#include "BlueprintFixture.h"

#include "body/Joint.h"
#include "body/RigidBody.h"
#include "core/ShapeGridData.h"
#include "creation/ChildShape.h"
#include "creation/ShapeGroup.h"
#include "interactable/ControllerBase.h"
#include "interactable/PartControllers.h"
#include "renderer/BlockCellMesher.h"
#include "renderer/CreationRendering.h"
#include "renderer/ShapeRendering.h"
#include "renderer/TransformManager.h"
#include "request/CreationImporter.h"

#include <glm/gtc/quaternion.hpp>

#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <tuple>
#include <vector>

namespace creation_importer_tests {

using namespace blueprinttest;
using Code = CreationImport::ResultCode;

namespace {

// Replaces BLOCK, LOGIC, BEARING, PISTON, PART and UNKNOWN by their uuids.
std::string fill(std::string s) {
  // Entries are replaced in the order of this table, so a new name must neither be part of another
  // one nor contain one: the shorter would be replaced inside the longer and leave a broken uuid.
  const std::pair<const char*, const Uuid*> names[] = {
      {"BLOCK", &kBlock}, {"LOGIC", &kLogic},   {"BEARING", &kBearing}, {"PISTON", &kPiston},
      {"PART", &kPart},   {"DRIVER", &kDriver}, {"ENGINE", &kEngine},   {"UNKNOWN", &kUnknown}};
  for (const auto& [szName, pUuid] : names)
    for (size_t at = s.find(szName); at != std::string::npos; at = s.find(szName))
      s.replace(at, std::string(szName).size(), pUuid->toString());
  return s;
}

// Two dynamic bodies: a block and a driver's seat on the first, an engine on the second, joined by
// a bearing between the two parts; the seat feeds the engine and drives the bearing.
const char* kTwoBodies = R"({"version": 4, "bodies": [
  {"type": 0, "childs": [
    {"shapeId": "BLOCK", "pos": {"x": 0, "y": 0, "z": 0}, "xaxis": 1, "zaxis": 3, "bounds": {"x": 2, "y": 1, "z": 1},
     "color": "DF7F00"},
    {"shapeId": "DRIVER", "pos": [0, 0, 1], "controller": {"id": 7, "controllers": [{"id": 8}], "joints": [{"id": 3}]}}]},
  {"type": 0, "childs": [{"shapeId": "ENGINE", "pos": [0, 0, 2], "controller": {"id": 8}}]}],
 "joints": [{"id": 3, "shapeId": "BEARING", "childA": 1, "childB": 2, "posA": {"x": 0, "y": 0, "z": 2},
             "posB": {"x": 0, "y": 0, "z": 2}, "zaxisA": 3, "xaxisA": 1, "zaxisB": 3, "xaxisB": 1}],
 "shapeGroups": [{"root": 0, "childs": [0, 1, 2], "joints": [3]}]})";

class CreationImporterTest : public BlueprintTest {
protected:
  // Imports into world 1 with a new importer each time and without a turn. The defaults suit most
  // cases; a test that needs a rotation, a file or another world builds its importer itself. The
  // returned record is not registered anywhere, so the caller decides whether it is added to the
  // creations.
  CreationImport import(const std::string& sText, uint32_t uFlags = 0xFF, const Vec3& origin = Vec3(0.0f),
                        uint8_t uExtraFlags = 0) {
    CreationImporter importer(1, uFlags, *m_pIds, uExtraFlags);
    CreationImport result;
    importer.importFromString(fill(sText), origin, Quat(1, 0, 0, 0), result);
    return result;
  }
};

} // namespace

// Follows one blueprint through its whole life: the record is checked by itself, then added to the
// creation manager, then taken out again. The manager is asked for the same ids at each stage, so
// the test shows both that the import keeps its hands off and that adding and removing are
// complete.
TEST_F(CreationImporterTest, GoodBlueprintBuildsLinkedObjectsWithNewIdsAndRegistersNothing) {
  CreationImport result = import(kTwoBodies);
  ASSERT_EQ(result.resultCode, Code::OK);
  ASSERT_EQ(result.vecBodies.size(), 2u);
  ASSERT_EQ(result.vecChildShapes.size(), 3u);
  ASSERT_EQ(result.vecJoints.size(), 1u);
  // Only the seat and the engine have controllers. The plain block gets none, which is why the
  // seat's is at index 0.
  ASSERT_EQ(result.vecControllers.size(), 2u);
  ASSERT_EQ(result.vecShapeGroups.size(), 1u);
  EXPECT_TRUE(result.vecBodies[0]->isDynamicBody());
  EXPECT_EQ(result.worldId, 1);

  const auto& pBlock = result.vecChildShapes[0];
  EXPECT_EQ(pBlock->getSize(), Vec3i(2, 1, 1));
  // The text gives red, green and blue in that order, while the number keeps red in its lowest
  // byte: DF, 7F, 00 becomes 0xFF007FDF, with a full alpha byte on top.
  EXPECT_EQ(pBlock->getColor(), 0xFF007FDFu);
  EXPECT_EQ(pBlock->getBody(), result.vecBodies[0]);
  const auto& pFirst = result.vecChildShapes[1];
  const auto& pSecond = result.vecChildShapes[2];
  EXPECT_EQ(pSecond->getBody(), result.vecBodies[1]); // child indices run on across bodies

  // Links carry the new ids, never the blueprint's.
  const auto& pJoint = result.vecJoints[0];
  // The joint's childA of 1 is the seat and its childB of 2 is the engine, although the engine is
  // the first child of its own body.
  EXPECT_EQ(pJoint->m_uShapeAId, pFirst->getId());
  EXPECT_EQ(pJoint->m_uShapeBId, pSecond->getId());
  EXPECT_EQ(pJoint->getBodyA(), result.vecBodies[0]);
  // The link is kept on both sides: the joint knows its shapes, and the shape lists the joint.
  ASSERT_EQ(pFirst->getJoints().size(), 1u);
  EXPECT_EQ(pFirst->getJoints()[0].uJointId, pJoint->getId());
  const auto& pFeeding = result.vecControllers[0];
  EXPECT_EQ(pFirst->m_uControllerId, pFeeding->getId());
  // The seat's controller was linked to ids 8 and 3 in the text. Id 8 belongs to the engine, which
  // comes later in the document, so a link may point forward to a controller that is read after
  // it.
  EXPECT_TRUE(pFeeding->isChild(result.vecControllers[1]->getId()));
  EXPECT_TRUE(pFeeding->isChildJoint(pJoint->getId()));
  EXPECT_EQ(pFeeding->getHostShape(), pFirst);

  // Joined bodies form one creation.
  EXPECT_EQ(result.vecBodies[0]->m_iCreationId, result.vecBodies[1]->m_iCreationId);
  const auto& pGroup = result.vecShapeGroups[0];
  EXPECT_EQ(pGroup->m_iRootId, int32_t(pBlock->getId()));
  EXPECT_TRUE(pBlock->m_bShapeGroupRoot);
  // The group lists joint 3 of the blueprint, and the new joint has to point back with the group's
  // new id.
  EXPECT_EQ(pJoint->m_iShapeGroupId, int32_t(pGroup->getId()));

  // Asked before addImportedCreation(), so an answer here would mean that the import had
  // registered its objects by itself.
  EXPECT_FALSE(m_pCreations->getChildShape(pBlock->getId()));
  EXPECT_FALSE(m_pCreations->getBody(result.vecBodies[0]->getBodyId()));
  addImportedCreation(result);
  EXPECT_EQ(m_pCreations->getChildShape(pBlock->getId()), pBlock);
  // The block and the seat are on the first body; the engine belongs to the second and must not be
  // counted here.
  EXPECT_EQ(m_pCreations->getBodyChildShapes(result.vecBodies[0]->getBodyId()).size(), 2u);
  EXPECT_EQ(m_pCreations->getJoint(pJoint->getId()), pJoint);
  EXPECT_EQ(m_pCreations->getShapeGroup(int32_t(pGroup->getId())), pGroup);
  // Undoing the import must clear each of the manager's lookups. The record still holds the
  // objects, so their ids can be asked for afterwards.
  removeImportedCreation(result);
  EXPECT_FALSE(m_pCreations->getChildShape(pBlock->getId()));
  EXPECT_FALSE(m_pCreations->getJoint(pJoint->getId()));
  EXPECT_FALSE(m_pCreations->getController(pFeeding->getId()));
  EXPECT_FALSE(m_pCreations->getShapeGroup(int32_t(pGroup->getId())));
  // The streamed part is evaluated only when the expectation fails, and then the list is not
  // empty, so front() is valid there.
  EXPECT_TRUE(m_log->asserts().empty()) << m_log->asserts().front();
}

// A refusal needs three things: the right code, a line in the log, and no trace in the creation
// manager. Each text has one thing wrong with it, so that the code can be put down to that alone.
TEST_F(CreationImporterTest, MalformedBlueprintsAreRefusedWithTheirCode) {
  // Two parts stacked along z, at 1 and 2, in a body that gives no type. The joint and group cases
  // add to it, so the bodies themselves are sound and the refusal comes from what is added.
  const std::string sBody =
      R"("bodies": [{"childs": [{"shapeId": "LOGIC", "pos": [0, 0, 1]}, {"shapeId": "LOGIC", "pos": [0, 0, 2]}]}])";
  // For the bearings, (0, 0, 2) against (0, 0, 3) fails because the two ends differ, while (5, 0,
  // 2) for both fails because it lies away from the parts. Child 9 is refused because there are
  // only children 0 and 1. LOGIC is a known shape but no joint, so under "joints" it counts as not
  // existing.
  struct Case {
    const char* szName;
    std::string sText;
    Code code;
  } cases[] = {
      {"not json", "{\"bodies\": [", Code::FailedToParseJson},
      // The program's texts are read without trailing commas or a byte order mark, and so are these.
      {"trailing comma", "{" + sBody + ",}", Code::FailedToParseJson},
      {"byte order mark", "\xEF\xBB\xBF{" + sBody + "}", Code::FailedToParseJson},
      {"nested past the reader's depth", std::string(1200, '[') + std::string(1200, ']'),
       Code::FailedToParseJson},
      {"not an object", "[1, 2]", Code::InvalidJson},
      {"bodies of the wrong type", R"({"bodies": "many"})", Code::InvalidJson},
      {"body that is a number", R"({"bodies": [3]})", Code::InvalidJson},
      {"malformed shape uuid", R"({"bodies": [{"childs": [{"shapeId": "not-a-uuid"}]}]})", Code::InvalidJson},
      {"shape uuid of the wrong type", R"({"bodies": [{"childs": [{"shapeId": 12}]}]})", Code::InvalidJson},
      {"unknown shape", R"({"bodies": [{"childs": [{"shapeId": "UNKNOWN"}]}]})", Code::NonExistingShape},
      {"body without childs", R"({"bodies": [{"type": 1}]})", Code::EmptyRigidBody},
      {"childs that is no array", R"({"bodies": [{"childs": 5}]})", Code::InvalidJson},
      {"child that is a number", R"({"bodies": [{"childs": [{"shapeId": "LOGIC"}, 5]}]})", Code::InvalidJson},
      {"position of the wrong type", R"({"bodies": [{"childs": [{"shapeId": "LOGIC", "pos": {"x": "a"}}]}]})",
       Code::InvalidJson},
      {"flat block", R"({"bodies": [{"childs": [{"shapeId": "BLOCK", "bounds": [1, 0, 0]}]}]})",
       Code::InvalidJson},
      {"huge block", R"({"bodies": [{"childs": [{"shapeId": "BLOCK", "bounds": [100000, 1, 1]}]}]})",
       Code::InvalidJson},
      {"position beyond the grid", R"({"bodies": [{"childs": [{"shapeId": "LOGIC", "pos": [0, 1e12, 0]}]}]})",
       Code::InvalidJson},
      {"string as body type", R"({"bodies": [{"type": "static", "childs": []}]})", Code::InvalidJson},
      {"negative body type", R"({"bodies": [{"type": -1, "childs": []}]})", Code::InvalidJson},
      {"colour of the wrong type", R"({"bodies": [{"childs": [{"shapeId": "LOGIC", "color": 5}]}]})",
       Code::InvalidJson},
      {"joint on a missing child",
       "{" + sBody + R"(, "joints": [{"id": 1, "shapeId": "BEARING", "childA": 9, "posA": [0, 0, 2]}]})",
       Code::JointConnectionError},
      {"joint of an unknown kind",
       "{" + sBody + R"(, "joints": [{"id": 1, "shapeId": "LOGIC", "childA": 0}]})", Code::NonExistingShape},
      {"bearing ends apart",
       "{" + sBody +
           R"(, "joints": [{"id": 1, "shapeId": "BEARING", "childA": 0, "childB": 1, "posA": [0, 0, 2], "posB": [0, 0, 3]}]})",
       Code::InvalidJointPositions},
      {"bearing off its shapes",
       "{" + sBody +
           R"(, "joints": [{"id": 1, "shapeId": "BEARING", "childA": 0, "childB": 1, "posA": [5, 0, 2], "posB": [5, 0, 2]}]})",
       Code::InvalidJointPositions},
      {"link to a missing controller",
       R"({"bodies": [{"childs": [{"shapeId": "LOGIC", "controller": {"id": 1, "controllers": [{"id": 2}]}}]}]})",
       Code::ControllerConnectionError},
      {"group on a missing child", "{" + sBody + R"(, "shapeGroups": [{"root": 0, "childs": [0, 5]}]})",
       Code::InvalidJson},
      {"group root that is no number", "{" + sBody + R"(, "shapeGroups": [{"root": "first"}]})",
       Code::InvalidJson},
  };
  for (const Case& c : cases) {
    CreationImport result = import(c.sText);
    EXPECT_EQ(result.resultCode, c.code) << c.szName;
    // Read before the log is cleared below. That order makes every reported line belong to the
    // case at hand.
    EXPECT_FALSE(reported().empty()) << c.szName << ": refused without a line";
    m_log->clear();
  }
  // Nothing of any of them reached the creations.
  for (uint32_t uId = 0; uId < 200; ++uId) {
    EXPECT_FALSE(m_pCreations->getChildShape(uId));
    EXPECT_FALSE(m_pCreations->getBody(int32_t(uId)));
  }
}

TEST_F(CreationImporterTest, UnknownShapeIsNamedInTheRecord) {
  // A good part stands before the unknown one, so the recorded uuid has to be that of the shape
  // that failed, not simply that of the first child.
  CreationImport result =
      import(R"({"bodies": [{"childs": [{"shapeId": "LOGIC"}, {"shapeId": "UNKNOWN"}]}]})");
  EXPECT_EQ(result.resultCode, Code::NonExistingShape);
  EXPECT_EQ(result.failedShapeUuid, kUnknown);
}

TEST_F(CreationImporterTest, StaticBodyOriginGoesOntoSixteenCellsAndItsShapesStayPut) {
  // (17, -3, 32) cells: the static body moves to (16, 0, 32), its shapes by (1, -3, 0) within it,
  // and the dynamic body of the same import moves with it.
  const Vec3 origin = Vec3(17.0f, -3.0f, 32.0f) * 0.25f;
  // The first body gives no type and is static, the second is dynamic with type 0. The parts are
  // four cells apart, which must still hold after the move.
  CreationImport result = import(R"({"bodies": [{"childs": [{"shapeId": "LOGIC", "pos": [0, 0, 0]}]},
                                                {"type": 0, "childs": [{"shapeId": "LOGIC", "pos": [4, 0, 0]}]}]})",
                                 0xFF, origin);
  ASSERT_EQ(result.resultCode, Code::OK);
  EXPECT_TRUE(result.vecBodies[0]->isStaticBody());
  EXPECT_FALSE(result.vecBodies[1]->isStaticBody());
  // Origins are in world units, four cells to the unit: 16 cells are 4.0 and 32 cells are 8.0. The
  // y of -3 cells goes to 0 and not to -16, so the origin moves to the nearest multiple of sixteen
  // and is not rounded down.
  EXPECT_FLOAT_EQ(result.vecBodies[0]->getGridOrigin().x, 4.0f);
  EXPECT_FLOAT_EQ(result.vecBodies[0]->getGridOrigin().y, 0.0f);
  EXPECT_FLOAT_EQ(result.vecBodies[0]->getGridOrigin().z, 8.0f);
  EXPECT_EQ(result.vecChildShapes[0]->getPosition(), Vec3i(1, -3, 0));
  // Starts at x 4 and gets the same shift of (1, -3, 0), which gives 5. In the world that is 16 +
  // 5 = 21 cells, the same as the requested 17 + 4.
  EXPECT_EQ(result.vecChildShapes[1]->getPosition(), Vec3i(5, -3, 0));
  EXPECT_FLOAT_EQ(result.vecBodies[1]->getGridOrigin().x, 4.0f);
}

// Without a type a body is static. The types 257 (0x101) and 4294967296 (2 to the 32nd) come out
// as 1 and 0, which is what their lowest byte holds. The flags 0x1FF and 0x2FF override the kind
// given in the text.
TEST_F(CreationImporterTest, BodyKindAndPermissions) {
  struct Case {
    const char* szBody;
    uint32_t uFlags;
    bool bStatic;
    // Each set bit forbids something. "restricted" sets them all and "paintable": true takes 0x04
    // out again, which leaves 0xFB. "erasable": false alone sets 0x01. Flags of 0xF7 lack the bit
    // 0x08, and just that bit turns up as a restriction.
    uint8_t uRestrictions;
  } cases[] = {
      {R"("childs": [{"shapeId": "LOGIC"}])", 0xFF, true, 0x00},
      {R"("type": 0, "childs": [{"shapeId": "LOGIC"}])", 0xFF, false, 0x00},
      {R"("type": 257, "childs": [{"shapeId": "LOGIC"}])", 0xFF, true, 0x00},
      {R"("type": 4294967296, "childs": [{"shapeId": "LOGIC"}])", 0xFF, false, 0x00},
      {R"("type": 0, "childs": [{"shapeId": "LOGIC"}])", 0x1FF, true, 0x00}, // all static
      {R"("childs": [{"shapeId": "LOGIC"}])", 0x2FF, false, 0x00},           // all dynamic
      {R"("restricted": true, "paintable": true, "childs": [{"shapeId": "LOGIC"}])", 0xFF, true, 0xFB},
      {R"("erasable": false, "childs": [{"shapeId": "LOGIC"}])", 0xFF, true, 0x01},
      {R"("childs": [{"shapeId": "LOGIC"}])", 0xF7, true, 0x08}, // a kit that forbids connecting
  };
  for (const Case& c : cases) {
    CreationImport result = import(std::string(R"({"bodies": [{)") + c.szBody + "}]}", c.uFlags);
    // Stops the whole test on a refusal, because the lines after it read the first body.
    ASSERT_EQ(result.resultCode, Code::OK) << c.szBody;
    EXPECT_EQ(result.vecBodies[0]->isStaticBody(), c.bStatic) << c.szBody;
    EXPECT_EQ(result.vecBodies[0]->m_uRestrictions, c.uRestrictions) << c.szBody;
  }
}

TEST_F(CreationImporterTest, PistonNeedsItsFarEndOneCellAlongItsAxis) {
  // The parts are at z 0 and z 2, so the cell between them is free for the piston.
  const std::string sBodies =
      R"("bodies": [{"childs": [{"shapeId": "LOGIC", "pos": [0, 0, 0]}, {"shapeId": "LOGIC", "pos": [0, 0, 2]}]}])";
  // posA is (0, 0, 1) and posB (0, 0, 2): the far end lies one cell further along the axis, in the
  // second part's cell.
  CreationImport good = import(
      "{" + sBodies +
      R"(, "joints": [{"id": 1, "shapeId": "PISTON", "childA": 0, "childB": 1, "posA": [0, 0, 1], "posB": [0, 0, 2], "controller": {"id": 4}}]})");
  ASSERT_EQ(good.resultCode, Code::OK);
  ASSERT_EQ(good.vecControllers.size(), 3u); // two parts and the piston's own
  // Ties the joint to the third controller in the list, so the extra one is known to be the
  // piston's.
  EXPECT_EQ(good.vecJoints[0]->m_uControllerId, good.vecControllers[2]->getId());
  CreationImport bad = import(
      "{" + sBodies +
      R"(, "joints": [{"id": 1, "shapeId": "PISTON", "childA": 0, "childB": 1, "posA": [0, 0, 1], "posB": [0, 0, 1]}]})");
  // Both ends in the same cell is what a bearing needs, but for a piston it is an error. This
  // joint has no "controller" key, and its positions alone decide.
  EXPECT_EQ(bad.resultCode, Code::InvalidJointPositions);
  // A terrain cell's stored creations keep their joints where the tile put them.
  CreationImport placed = import(
      "{" + sBodies +
          R"(, "joints": [{"id": 1, "shapeId": "PISTON", "childA": 0, "childB": 1, "posA": [0, 0, 1], "posB": [0, 0, 1]}]})",
      0xFF, Vec3(0.0f), ImportExtraFlag::IgnoreJointPlacement);
  // The text is the one just refused. With IgnoreJointPlacement the joint must really be there,
  // not just be dropped to make the import succeed.
  EXPECT_EQ(placed.resultCode, Code::OK);
  EXPECT_EQ(placed.vecJoints.size(), 1u);
}

// importFromFile() takes either a path or, after the prefix ?JB:, the blueprint itself. The first
// call therefore succeeds without any file.
TEST_F(CreationImporterTest, InlineTextAndMissingFile) {
  CreationImporter importer(1, 0xFF, *m_pIds);
  CreationImport inlined;
  EXPECT_TRUE(importer.importFromFile(fill(R"(?JB:{"bodies": [{"childs": [{"shapeId": "LOGIC"}]}]})"),
                                      Vec3(0.0f), Quat(1, 0, 0, 0), inlined));
  CreationImporter second(1, 0xFF, *m_pIds);
  CreationImport missing;
  // A file that cannot be read gives false and the same code as a text that cannot be parsed, so
  // callers have one failure to handle for both.
  EXPECT_FALSE(second.importFromFile("/nonexistent/kit.blueprint", Vec3(0.0f), Quat(1, 0, 0, 0), missing));
  EXPECT_EQ(missing.resultCode, Code::FailedToParseJson);
}

TEST_F(CreationImporterTest, TurnedPlacementTurnsTheBodiesAndAlignsInTheirOwnGrid) {
  // A quarter turn about +Z (+X to +Y) at (17, 0, 0) cells: the static body's origin moves to
  // (16, 0, 0) and its shape moves in the body's turned grid so that it stays at (17, 0, 0).
  const Quat turn = glm::angleAxis(float(M_PI / 2), Vec3(0, 0, 1));
  // Built here because import() always places without a turn.
  CreationImporter importer(1, 0xFF, *m_pIds);
  CreationImport result;
  ASSERT_TRUE(
      importer.importFromString(fill(R"({"bodies": [{"childs": [{"shapeId": "LOGIC", "pos": [0, 0, 0]}]}]})"),
                                Vec3(17.0f, 0.0f, 0.0f) * 0.25f, turn, result));
  const auto& pBody = result.vecBodies[0];
  EXPECT_NEAR(pBody->getGridOrigin().x, 4.0f, 1e-5f);
  // A quaternion and its negative describe the same rotation, so the dot product may be 1 or -1.
  // The absolute value accepts both.
  EXPECT_NEAR(std::abs(glm::dot(pBody->getGridRotation(), turn)), 1.0f, 1e-5f);
  // Works out where the part stands, in cells: the origin times four, plus the part's position
  // turned by the body's rotation. The origin gives 16 and the part has to supply the missing
  // cell. Within the turned grid that is (0, -1, 0), which the quarter turn takes to (1, 0, 0).
  const Vec3 world = pBody->getGridOrigin() * 4.0f +
                     pBody->getGridRotation() * Vec3(result.vecChildShapes[0]->getPosition());
  EXPECT_NEAR(world.x, 17.0f, 1e-4f);
  EXPECT_NEAR(world.y, 0.0f, 1e-4f);
}

// Two parts with a good and an odd set of settings are imported twice, once normally and once as
// inactive, to show which settings wait and which take effect at once.
TEST_F(CreationImporterTest, ControllerSettingsAreReadAfterTheLinksAndInactiveImportsSwitchPartsOff) {
  const std::string sText = R"({"bodies": [{"childs": [
      {"shapeId": "LOGIC", "controller": {"id": 1, "mode": 3, "active": true}},
      {"shapeId": "LOGIC", "pos": [0, 0, 1], "controller": {"id": 2, "mode": 4294967296, "active": 1}}]}]})";
  CreationImport normal = import(sText);
  ASSERT_EQ(normal.resultCode, Code::OK);
  auto pFirst = std::dynamic_pointer_cast<LogicController>(normal.vecControllers[0]);
  auto pSecond = std::dynamic_pointer_cast<LogicController>(normal.vecControllers[1]);
  // Both casts are checked before use: a controller of another type gives a null pointer.
  ASSERT_TRUE(pFirst && pSecond);
  // The mode goes the settings path: it waits for the host's own client to send it.
  EXPECT_EQ(pFirst->m_uMode, 0);
  EXPECT_TRUE(pFirst->hasSettingsChanged());
  EXPECT_EQ(pFirst->m_uPendingMode, 3);
  // Unlike the mode, the switch state is in force right after the import.
  EXPECT_TRUE(pFirst->isActive());
  // A mode that is too large is held at the largest value, 255. It does not wrap round to 0, as
  // the equally large body type does in BodyKindAndPermissions.
  EXPECT_EQ(pSecond->m_uPendingMode, 255);
  EXPECT_FALSE(pSecond->isActive()); // "active" that is no boolean is not read
  CreationImport inactive = import(sText, 0xFF | ImportFlag::Inactive);
  ASSERT_EQ(inactive.resultCode, Code::OK);
  // The text says "active": true for this part, so it is the flag that switches it off. The mode
  // of 3 checked next shows that the other settings are still read.
  EXPECT_FALSE(std::dynamic_pointer_cast<LogicController>(inactive.vecControllers[0])->isActive());
  EXPECT_EQ(std::dynamic_pointer_cast<LogicController>(inactive.vecControllers[0])->m_uPendingMode, 3);
}

// A sequence's rows name its links by the blueprint's ids; after the import they belong to the new
// joint, and a row of a part the sequence could not be linked to (an engine) is left out.
TEST_F(CreationImporterTest, SequenceRowsFollowTheirLinksToTheNewIds) {
  const Uuid kSequence = Uuid::fromString("b0000000-0000-4000-8000-0000000000a5");
  // Has to come before the import, and the type given here is what makes the importer build a
  // SequenceController for the part.
  define(kSequence, ShapeFlag::BoxCollision | ShapeFlag::Controller, ControllerType_Sequence);
  // Reuses the two-body blueprint and puts a sequence in the seat's place, so the bearing and the
  // engine are there to be linked to.
  std::string sText = kTwoBodies;
  const std::string sDriver = R"("controller": {"id": 7, "controllers": [{"id": 8}], "joints": [{"id": 3}]})";
  const std::string sSequence =
      R"("controller": {"id": 7, "playMode": 1, "controllers": [{"id": 8, "frames": [{"setting": 2}]}],)"
      R"( "joints": [{"id": 3, "index": 0, "frames": [{"targetAngle": 30}, {"targetAngle": -15}]}]})";
  // Both replacements rely on the exact wording of kTwoBodies. If its controller text or the word
  // DRIVER changes, find() returns npos and replace() throws, so the two have to be edited
  // together.
  sText.replace(sText.find(sDriver), sDriver.size(), sSequence);
  sText.replace(sText.find("DRIVER"), 6, kSequence.toString());
  CreationImport result = import(sText);
  ASSERT_EQ(result.resultCode, Code::OK);
  auto pSequence = std::dynamic_pointer_cast<SequenceController>(result.vecControllers[0]);
  ASSERT_TRUE(pSequence);
  const uint32_t uJoint = result.vecJoints[0]->getId();
  // If the new id happened to be 3 as well, the test could not tell a translated row from an
  // untranslated one.
  ASSERT_NE(uJoint, 3u);
  EXPECT_TRUE(pSequence->m_bSettingsPending);
  EXPECT_EQ(pSequence->m_settings.uPlayMode, 1);
  // Exactly one row may be left, under the joint's new id, with both angles in their order. The
  // text's row for id 8 belongs to the engine and must not show up, and the bearing's row must not
  // be filed among the pistons either.
  EXPECT_EQ(pSequence->m_settings.mapBearingRows,
            (std::map<int32_t, std::vector<int32_t>>{{int32_t(uJoint), {30, -15}}}));
  EXPECT_TRUE(pSequence->m_settings.mapPistonRows.empty());
  // The row has to arrive in the joint entries too, under the same new id. Frame 1 is the second
  // of the two angles, and at() throws if the joint has no entry.
  EXPECT_EQ(pSequence->m_mapJointEntries.at(uJoint).arrFrames[1].iAngle, -15);
}

// Three bodies, the first and the last joined by a bearing, a fourth whose only shape is missing
// (skipped): the joined two share a creation, the lone one has its own, the empty one is left out,
// and the bounds hold exactly the shapes of the bodies kept.
TEST_F(CreationImporterTest, BodiesTakeTheirOwnShapesBoundsAndCreations) {
  // Child indices count only the shapes that are kept. The missing one takes no index, so childB 3
  // is the engine, after the block (0), the seat (1) and the lone block (2).
  const char* kFour = R"({"version": 4, "bodies": [
    {"type": 0, "childs": [{"shapeId": "BLOCK", "pos": [0, 0, 0], "bounds": [1, 1, 1]},
                           {"shapeId": "DRIVER", "pos": [0, 0, 1]}]},
    {"type": 0, "childs": [{"shapeId": "BLOCK", "pos": [20, -3, 0], "bounds": [2, 1, 1]}]},
    {"type": 0, "childs": [{"shapeId": "UNKNOWN", "pos": [90, 90, 90]}]},
    {"type": 0, "childs": [{"shapeId": "ENGINE", "pos": [0, 0, 2]}]}],
   "joints": [{"id": 3, "shapeId": "BEARING", "childA": 1, "childB": 3, "posA": [0, 0, 2],
               "posB": [0, 0, 2], "zaxisA": 3, "xaxisA": 1, "zaxisB": 3, "xaxisB": 1}]})";
  // Without SkipMissingShapes the third body's unknown shape would end the import with
  // NonExistingShape.
  CreationImport result = import(kFour, 0xFF, Vec3(0.0f), ImportExtraFlag::SkipMissingShapes);
  ASSERT_EQ(result.resultCode, Code::OK);
  ASSERT_EQ(result.vecBodies.size(), 3u);
  ASSERT_EQ(result.vecChildShapes.size(), 4u);
  // The bodies close up as the shapes do: the engine's body is fourth in the text but third in the
  // record. A shape tied to its body by the index in the text would be off by one here.
  EXPECT_EQ(result.vecChildShapes[0]->getBody(), result.vecBodies[0]);
  EXPECT_EQ(result.vecChildShapes[1]->getBody(), result.vecBodies[0]);
  EXPECT_EQ(result.vecChildShapes[2]->getBody(), result.vecBodies[1]);
  EXPECT_EQ(result.vecChildShapes[3]->getBody(), result.vecBodies[2]);
  EXPECT_EQ(result.vecBodies[0]->m_iCreationId, result.vecBodies[2]->m_iCreationId);
  EXPECT_NE(result.vecBodies[0]->m_iCreationId, result.vecBodies[1]->m_iCreationId);
  ASSERT_TRUE(result.bHasBounds);
  // In cells, over all bodies: the lone block gives the lowest y of -3 and the highest x of 20 + 2
  // = 22, and the first block gives the highest y of 1.
  EXPECT_EQ(result.boundsMin, Vec3(0.0f, -3.0f, 0.0f));
  EXPECT_EQ(result.boundsMax.x, 22.0f);
  EXPECT_EQ(result.boundsMax.y, 1.0f);
  // The text gives the engine no bounds, so its height is left open: it starts at z 2 and takes up
  // at least one cell, hence 3 or more. Staying below 90 shows that the skipped shape did not
  // stretch the bounds.
  EXPECT_GE(result.boundsMax.z, 3.0f);
  EXPECT_LT(result.boundsMax.z, 90.0f);
}

namespace {

// Every chunk's coordinates and cells.
std::map<std::tuple<int32_t, int32_t, int32_t>, std::vector<uint32_t>> cellsOf(const ShapeGridData& grid) {
  // Keyed by the chunk's coordinates, so two grids compare equal even if they made their chunks in
  // a different order. The cells are copied, and the result stays as it is when the grid changes
  // later.
  std::map<std::tuple<int32_t, int32_t, int32_t>, std::vector<uint32_t>> cells;
  for (uint32_t k = 0; k < grid.m_uChunkCount; ++k) {
    const Vec3i& c = grid.m_arrChunkCoords[k];
    const uint32_t* p = grid.m_arrChunkCells[k].get();
    cells[{c.x, c.y, c.z}] = std::vector<uint32_t>(p, p + ShapeGridData::kChunkCells);
  }
  return cells;
}

} // namespace

// A creation imported into a world that is drawn has its bodies' blocks in their grids at once,
// meshed beside the main thread into the grids' own cell blocks as the render system meshes them;
// the first tick then writes the same cells, so no chunk is left to mesh again, and the grid is the
// one the first tick alone gives the same creation in a world that is not drawn.
TEST_F(CreationImporterTest, ACreationInADrawnWorldIsMeshedAheadAndItsFirstTickChangesNoCell) {
  // These three have to exist before the import, and world 1 has to be added to the rendering, for
  // the world to count as drawn. World 2 is never added, which makes it the plain one to compare
  // with.
  TransformManager transforms;
  ShapeRendering shapes;
  CreationRendering rendering;
  rendering.addWorld(1, false);
  // A block the mesher takes for an opaque one (a render index past the shape rendering's types).
  m_pShapes->m_blockRenderIndexMap[kBlock] = 1;
  // The long block runs from x -2 to 18 and the cube lies on top of it, so the blocks cross
  // several chunk borders and also reach into negative coordinates. The PART is a third shape that
  // is not a block.
  const char* szBlocks = R"({"bodies": [{"type": 0, "childs": [
    {"shapeId": "BLOCK", "pos": [-2, 0, 0], "bounds": [20, 2, 1], "color": "DF7F00"},
    {"shapeId": "BLOCK", "pos": [0, 0, 1], "bounds": [3, 3, 3], "color": "00FF00"},
    {"shapeId": "PART", "pos": [5, 0, 1]}]}]})";
  // Same text, same ids source, different worlds: any difference between the two grids can only
  // come from world 1 being drawn.
  CreationImporter drawnImporter(1, 0xFF, *m_pIds), plainImporter(2, 0xFF, *m_pIds);
  CreationImport drawn, plain;
  ASSERT_TRUE(drawnImporter.importFromString(fill(szBlocks), Vec3(0.0f), Quat(1, 0, 0, 0), drawn));
  ASSERT_TRUE(plainImporter.importFromString(fill(szBlocks), Vec3(0.0f), Quat(1, 0, 0, 0), plain));
  // Shapes at their first revision, as the host's new shapes are (only changed ones are drawn).
  for (const CreationImport* pImport : {&drawn, &plain})
    for (const std::shared_ptr<ChildShape>& pShape : pImport->vecChildShapes)
      pShape->bumpRevision();
  // Adding the creation to the manager is the step after which the drawn world's grid must be
  // filled. The revisions have to be raised before it, since unchanged shapes are not drawn.
  addImportedCreation(drawn);
  addImportedCreation(plain);
  ShapeGridData& drawnGrid = *drawn.vecBodies[0]->m_shapeGridData;
  const ShapeGridData& plainGrid = *plain.vecBodies[0]->m_shapeGridData;
  EXPECT_GT(drawnGrid.m_uChunkCount, 8u) << "the blocks are in the grid before the tick";
  // The drawn grid being full means something only if the other one is still empty at this point.
  EXPECT_EQ(plainGrid.m_uChunkCount, 0u) << "not drawn: the tick fills the grid";
  m_pCreations->tick(1);
  // The meshes are built on another thread. The wait ends before the chunks and their cell blocks
  // are read below.
  drawnGrid.waitForPrebuild();
  EXPECT_EQ(drawnGrid.m_uPrebuilt, 1u);
  // A dirty chunk would be meshed again, so finding none shows that the tick wrote the same cells
  // as were there already.
  for (uint32_t k = 0; k < drawnGrid.m_uChunkCount; ++k)
    EXPECT_FALSE(drawnGrid.isDirty(k)) << "chunk " << k;
  EXPECT_EQ(cellsOf(drawnGrid), cellsOf(plainGrid));

  // The body's slot goes into every vertex the mesher writes, so the comparison mesh has to be
  // built with the same index or no byte comparison could succeed.
  const uint32_t uTransform =
      transforms.getTransformIndex(uint32_t(drawn.vecBodies[0]->getBodyId()), TransformKind_Body);
  size_t uVertices = 0;
  for (uint32_t k = 0; k < drawnGrid.m_uChunkCount; ++k) {
    CellBlock own;
    // Meshes the chunk once more from the grid's present cells and neighbours. If the mesh built
    // ahead had used other cells than the tick left behind, the two would differ.
    rend::buildCellMesh(own, drawnGrid.m_arrChunkCells[k].get(), drawnGrid.m_arrChunkNeighbours[k],
                        drawnGrid.m_arrChunkCoords[k] * ShapeGridData::kChunkSize, uTransform, false,
                        shapes.m_vecBlockTypes.data(), uint32_t(shapes.m_vecBlockTypes.size()));
    for (size_t s = 0; s < own.size(); ++s) {
      const BlockVertexArray& ahead = drawnGrid.m_arrChunkCellBlocks[k][s];
      // The counts have to agree before the bytes are compared, since memcmp reads the same length
      // from both arrays. A mismatch therefore ends the test here.
      ASSERT_EQ(ahead.m_uCount, own[s].m_uCount) << "chunk " << k << ", shader " << s;
      // Skips the shaders without vertices: memcmp needs valid pointers even for a length of zero,
      // and an empty array may not have one.
      if (own[s].m_uCount != 0) {
        EXPECT_EQ(
            std::memcmp(ahead.m_pData, own[s].m_pData, own[s].m_uCount * BlockVertexArray::kVertexBytes), 0)
            << "chunk " << k << ", shader " << s;
      }
      uVertices += own[s].m_uCount;
    }
  }
  // Without this, a mesher that produced nothing at all would pass every comparison above.
  EXPECT_GT(uVertices, 0u);
}

// The transform slot meshes built ahead take for a body goes back when the body goes before it was
// ever drawn, whichever way it goes (the body alone, its whole creation, its world closed or the
// game left), and when a drawn body goes its drawing gives it back: the store must not grow with
// every creation a failed or undone import left behind. The other body of the two stays in the
// store while it is still to be drawn or shown.
TEST_F(CreationImporterTest, ABodyMeshedAheadGivesItsTransformBackWhenItGoesUndrawn) {
  // The ways differ in when the body goes, before its first tick or after it, and in who takes it
  // away: the body alone, the whole import, the world or the manager. Each has its own branch in
  // the switch below and its own row in the table.
  enum class Way {
    RemovedWithItsImport,
    DestroyedAtItsFirstTick,
    DrawnThenDestroyed,
    OneBodyRemoved,
    OneBodyDrawnThenRemoved,
    OneBodyDestroyedAtItsFirstTick,
    EmptiedBeforeItsFirstTick,
    IdTakenOverByANewBody,
    WorldClosedBeforeItsFirstTick,
    WorldClosedAfterItWasDrawn,
    GameLeftBeforeItsFirstTick,
    GameLeftAfterItWasDrawn,
  };
  struct Case {
    Way eWay;
    const char* szWhat;
    // False where both bodies go, true where only the first one does. In that case a slot that has
    // disappeared would mean the clean-up took too much.
    bool bOtherStays; // the second body's slot is still there at the end
  };
  const Case arrCases[] = {
      {Way::RemovedWithItsImport, "the whole import undone", false},
      {Way::DestroyedAtItsFirstTick, "the whole creation destroyed at its first tick", false},
      {Way::DrawnThenDestroyed, "drawn, then the whole creation destroyed", false},
      {Way::OneBodyRemoved, "one body removed", true},
      {Way::OneBodyDrawnThenRemoved, "one body drawn, then removed", true},
      {Way::OneBodyDestroyedAtItsFirstTick, "one body destroyed at its first tick", true},
      {Way::EmptiedBeforeItsFirstTick, "its block taken out before its first tick", true},
      {Way::IdTakenOverByANewBody, "destroyed, its id taken by a new body", true},
      {Way::WorldClosedBeforeItsFirstTick, "its world closed before the first tick", false},
      {Way::WorldClosedAfterItWasDrawn, "its world closed after it was drawn", false},
      {Way::GameLeftBeforeItsFirstTick, "the game left before the first tick", false},
      {Way::GameLeftAfterItWasDrawn, "the game left after it was drawn", false},
  };
  // The transforms and both renderings are made anew for each way, so a slot left over from one
  // case cannot be mistaken for one of the next. The creation manager belongs to the fixture and
  // lives on through all of them.
  for (const Case& c : arrCases) {
    SCOPED_TRACE(c.szWhat);
    TransformManager transforms;
    ShapeRendering shapes;
    CreationRendering rendering;
    rendering.addWorld(1, false);
    m_pShapes->m_blockRenderIndexMap[kBlock] = 1;
    CreationImporter importer(1, 0xFF, *m_pIds);
    CreationImport import;
    ASSERT_TRUE(importer.importFromString(
        fill(
            R"({"bodies": [{"type": 0, "childs": [{"shapeId": "BLOCK", "pos": [0, 0, 0], "bounds": [4, 2, 1]}]},
                            {"type": 0, "childs": [{"shapeId": "BLOCK", "pos": [0, 0, 9], "bounds": [2, 2, 1]}]}]})"),
        Vec3(0.0f), Quat(1, 0, 0, 0), import));
    ASSERT_EQ(import.vecBodies.size(), 2u);
    // Raised before the creation is added, as in the test above, because shapes that never changed
    // are not drawn.
    for (const std::shared_ptr<ChildShape>& pShape : import.vecChildShapes)
      pShape->bumpRevision();
    addImportedCreation(import);
    // These pointers keep both bodies alive to the end of the case. The slot therefore has to be
    // given back by the removal itself and cannot depend on the body object being destroyed.
    const std::shared_ptr<RigidBody> pBody = import.vecBodies[0], pOther = import.vecBodies[1];
    const uint32_t uBodyId = uint32_t(pBody->getBodyId()), uOtherId = uint32_t(pOther->getBodyId());
    // Both slots must be taken at the start, or the final check for a returned slot would pass
    // without showing anything.
    ASSERT_TRUE(transforms.hasTransform(uBodyId)) << "the meshes built ahead carry the body's slot";
    ASSERT_TRUE(transforms.hasTransform(uOtherId));
    // Both builds are finished before anything is removed, so every way starts from the same state
    // and no mesh is still being written.
    pBody->m_shapeGridData->waitForPrebuild();
    pOther->m_shapeGridData->waitForPrebuild();
    // Closing takes two steps: the manager drops the world's objects first, while the rendering
    // still knows the world, and only then is the world taken from the rendering.
    const auto closeWorld = [&] {
      m_pCreations->destroyWorldObjects(1);
      rendering.removeWorld(1);
    };
    switch (c.eWay) {
    case Way::RemovedWithItsImport:
      removeImportedCreation(import);
      break;
    case Way::DestroyedAtItsFirstTick:
      // setWantsDestroy() only marks the body. The tick that follows carries it out, and since it
      // is the first one, the body goes without having been drawn.
      pBody->setWantsDestroy();
      pOther->setWantsDestroy();
      m_pCreations->tick(1);
      break;
    case Way::DrawnThenDestroyed:
      // The first tick draws the bodies, so from here on the slot is the drawing's to give back,
      // which the second tick has to bring about.
      m_pCreations->tick(1);
      EXPECT_TRUE(transforms.hasTransform(uBodyId)) << "drawn: the drawing keeps the slot";
      pBody->setWantsDestroy();
      pOther->setWantsDestroy();
      m_pCreations->tick(2);
      break;
    case Way::OneBodyRemoved:
      // Removed directly, without the mark. The tick afterwards draws the second body, whose slot
      // must survive it.
      m_pCreations->removeBody(pBody->getBodyId());
      m_pCreations->tick(1);
      break;
    case Way::OneBodyDrawnThenRemoved:
      m_pCreations->tick(1);
      EXPECT_TRUE(transforms.hasTransform(uBodyId)) << "drawn: the drawing keeps the slot";
      m_pCreations->removeBody(pBody->getBodyId());
      m_pCreations->tick(2);
      break;
    case Way::OneBodyDestroyedAtItsFirstTick:
      pBody->setWantsDestroy();
      m_pCreations->tick(1);
      break;
    case Way::EmptiedBeforeItsFirstTick:
      // Takes away the only block of the first body, so the body reaches its first tick empty and
      // with nothing to draw.
      ASSERT_TRUE(m_pCreations->removeShapeFromBody(import.vecChildShapes[0], pBody));
      m_pCreations->tick(1);
      break;
    // The braces give pNew a scope of its own; without them the later case labels would jump past
    // its initialisation, which C++ does not allow.
    case Way::IdTakenOverByANewBody: {
      pBody->setWantsDestroy();
      const std::shared_ptr<RigidBody> pNew = makeRigidBody(uint32_t(pBody->getBodyId()), false);
      // The new body takes the id while the old one is only marked. Slots are looked up by body
      // id, so the old body's slot must not live on under the newcomer, which has no blocks of its
      // own.
      ASSERT_TRUE(m_pCreations->addBody(pNew, nullptr));
      m_pCreations->tick(1);
      break;
    }
    case Way::WorldClosedBeforeItsFirstTick:
      // The tick after closing runs with the world already gone and must not take a slot for
      // either body again.
      closeWorld();
      m_pCreations->tick(1);
      break;
    case Way::WorldClosedAfterItWasDrawn:
      m_pCreations->tick(1);
      closeWorld();
      m_pCreations->tick(2);
      break;
    case Way::GameLeftBeforeItsFirstTick:
      // No tick follows here or in the next case, so removeAll() has to see to the slots before it
      // returns.
      m_pCreations->removeAll();
      break;
    case Way::GameLeftAfterItWasDrawn:
      m_pCreations->tick(1);
      m_pCreations->removeAll();
      break;
    }
    // The first body's slot must be gone whichever way was taken; only the second body's depends
    // on the row.
    EXPECT_FALSE(transforms.hasTransform(uBodyId));
    EXPECT_EQ(transforms.hasTransform(uOtherId), c.bOtherStays);
  }
}

} // namespace creation_importer_tests

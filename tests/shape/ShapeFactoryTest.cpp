// Collision shapes, controllers and joints made from definitions, and the render registration.
#include "support/ShapeTestFixture.h"

#include "body/Joint.h"
#include "body/Shape.h"
#include "body/ShapeCollisionManager.h"
#include "interactable/PartControllers.h"
#include "network/UniqueIdProvider.h"
#include "network/UuidNetworkMap.h"
#include "renderer/BlockRendering.h"
#include "renderer/FullTransformShapes.h"
#include "renderer/Renderable.h"
#include "renderer/ShapeRendering.h"

#include <cmath>

namespace shape_factory_test {

namespace {

// Turns definitions into live objects and checks the class, ids and messages that come out. Tests
// load a small set or register a definition by hand, then ask the shape manager for shapes,
// controllers, joints or renderables by uuid; an unknown uuid gives null, or the error renderable
// where a part must still be drawn. Controllers and joints draw their ids from a provider passed
// in, with a counter for each kind. Render entries and block indices exist only after
// registerNewShapeRenderables, which takes up the definitions still pending and keeps those
// already registered.
class ShapeFactoryTest : public ShapeTestFixture {
protected:
  ShapeManager& loadParts(const std::string& sEntries) {
    return loadSet(R"({"partList": [)" + sEntries + "]}");
  }
};

TEST_F(ShapeFactoryTest, PartShapeFollowsTheFirstCollisionKind) {
  ShapeDefinition def;
  def.m_uuid = uuid(kUuidA);
  // Two collision kinds are set at once: the box is looked at before the sphere, so a BoxShape is
  // expected.
  def.m_uFlags = ShapeFlag::BoxCollision | ShapeFlag::SphereCollision | ShapeFlag::ClientControlled;
  def.m_size = Vec3i(2, 1, 3);
  def.m_uColor = 0x11223344u;
  def.m_uStickySides = 0x05;
  writeDefaultRotationSets();
  manager().registerDefinition(def);
  // Colour 0 asks for the definition's own colour; a non-zero colour, as in the call with
  // 0xFFFFFFFF below, replaces it.
  std::shared_ptr<Shape> pShape = manager().createPartShape(uuid(kUuidA), 0);
  ASSERT_TRUE(std::dynamic_pointer_cast<BoxShape>(pShape));
  EXPECT_FALSE(std::dynamic_pointer_cast<BoxShape>(pShape)->isBlock());
  EXPECT_EQ(pShape->getColor(), 0x11223344u);
  EXPECT_EQ(pShape->getSizeInCells(), Vec3i(2, 1, 3));
  EXPECT_EQ(pShape->m_uStickySides, 0x05);
  EXPECT_TRUE(pShape->m_uFlags & Shape::kFlagClientControlled);
  EXPECT_NE(pShape->getCollisionShape(), nullptr);
  EXPECT_EQ(manager().createPartShape(uuid(kUuidA), 0xFFFFFFFFu)->getColor(), 0xFFFFFFFFu);

  // This uuid was never registered, so the lookup itself fails. The next case is found but has no
  // collision flag to choose a class by; both return null, each with its own error.
  EXPECT_EQ(manager().createPartShape(uuid(kUuidB), 0), nullptr);
  EXPECT_TRUE(errorContains(std::string("Failed to find shape with UUID: {") + kUuidB + "}"));
  def.m_uuid = uuid(kUuidC);
  def.m_uFlags = ShapeFlag::Controller;
  manager().registerDefinition(def);
  EXPECT_EQ(manager().createPartShape(uuid(kUuidC), 0), nullptr);
  EXPECT_TRUE(errorContains(std::string("Failed to create shape for UUID: {") + kUuidC + "}"));
}

TEST_F(ShapeFactoryTest, EachCollisionKindBuildsItsClass) {
  ShapeManager& m = loadParts(
      partEntry(kUuidA, {}, R"("cylinder": {"diameter": 2, "depth": 1, "axis": "Y"})") + ", " +
      partEntry(kUuidB, {}, R"("sphere": {"diameter": 3})") + ", " +
      partEntry(kUuidC, {}, R"("slant": {"x": 2, "back": "+Z"})") + ", " +
      partEntry(kUuidD, {},
                R"("hull": {"x": 2, "y": 2, "z": 2, "pointList": [{"x": 1}, {"x": -1}, {"y": 1}]})"));
  auto pCylinder = std::dynamic_pointer_cast<CylinderShape>(m.createPartShape(uuid(kUuidA), 0));
  ASSERT_TRUE(pCylinder) << allErrors();
  // The depth lies along the axis and the diameter across it: diameter 2 and depth 1 along Y give
  // (2, 1, 2).
  EXPECT_EQ(pCylinder->getSizeInCells(), Vec3i(2, 1, 2));
  EXPECT_TRUE(std::dynamic_pointer_cast<SphereShape>(m.createPartShape(uuid(kUuidB), 0)));
  auto pSlant = std::dynamic_pointer_cast<SlantShape>(m.createPartShape(uuid(kUuidC), 0));
  ASSERT_TRUE(pSlant);
  EXPECT_TRUE(pSlant->isPart());
  // The back is kept as an axis index, where +Z is 2.
  EXPECT_EQ(pSlant->getBack(), 2);
  // Three different points are enough for a hull; equal ones would be merged and leave a box.
  EXPECT_TRUE(std::dynamic_pointer_cast<HullShape>(m.createPartShape(uuid(kUuidD), 0)));
}

TEST_F(ShapeFactoryTest, BlockSlantAndErrorShapes) {
  ShapeManager& m =
      loadSet(std::string(R"({"blockList": [{"uuid": ")") + kUuidA + R"(", "color": "102030"}]})");
  // A block's size comes from the caller, unlike a part's, which comes from its definition.
  auto pBlock = m.createBlockShape(uuid(kUuidA), 0, Vec3i(4, 2, 1));
  ASSERT_TRUE(pBlock);
  EXPECT_TRUE(pBlock->isBlock());
  EXPECT_EQ(pBlock->getSizeInCells(), Vec3i(4, 2, 1));
  EXPECT_EQ(pBlock->getColor(), parseColorHex("102030"));
  EXPECT_EQ(m.createBlockShape(uuid(kUuidB), 0, Vec3i(1, 1, 1)), nullptr);
  // A missing block raises an assertion, while a missing part only logs an error.
  EXPECT_EQ(m_asserts->texts(), std::vector<std::string>{"boxShape"});

  // Error shapes are chosen by network subtype alone and need no definition, so they can take the
  // place of a shape whose uuid is unknown.
  auto pError = std::dynamic_pointer_cast<SlantShape>(m.createErrorShape(NetObjSubType::Slant));
  ASSERT_TRUE(pError);
  EXPECT_EQ(pError->getSizeInCells(), Vec3i(1, 1, 1));
  EXPECT_FLOAT_EQ(pError->getFriction(), 2.35f);
  // The same class serves both uses: a slant made from a part definition reports isPart, this one
  // does not.
  EXPECT_FALSE(pError->isPart());
  EXPECT_TRUE(std::dynamic_pointer_cast<BoxShape>(m.createErrorShape(NetObjSubType::Block))->isBlock());
  EXPECT_FALSE(std::dynamic_pointer_cast<BoxShape>(m.createErrorShape(NetObjSubType::Part))->isBlock());
  // 7 is none of the known subtypes, which gives null together with an assertion.
  EXPECT_EQ(m.createErrorShape(7), nullptr);
  EXPECT_EQ(m_asserts->texts().back(), "pErrorShape");
}

TEST_F(ShapeFactoryTest, ControllersOfEveryKindTakeIdsOfKindFive) {
  // One part per controller key, in the order of the controller types 1..30.
  const std::pair<const char*, int> keys[] = {{"electricEngine", 1},
                                              {"gasEngine", 2},
                                              {"steering", 3},
                                              {"seat", 4},
                                              {"controller", 5},
                                              {"button", 6},
                                              {"lever", 7},
                                              {"sensor", 8},
                                              {"thruster", 9},
                                              {"radio", 10},
                                              {"horn", 11},
                                              {"tone", 12},
                                              {"logic", 13},
                                              {"timer", 14},
                                              {"particlePreview", 15},
                                              {"spring", 16},
                                              {"spotlight", 17},
                                              {"chest", 19},
                                              {"itemStack", 20},
                                              {"scripted", 21},
                                              {"piston", 22},
                                              {"simpleInteractive", 23},
                                              {"camera", 24},
                                              {"survivalThruster", 26},
                                              {"survivalPiston", 27},
                                              {"survivalSpring", 28},
                                              {"survivalSequence", 29},
                                              {"survivalSensor", 30}};
  std::string sEntries;
  std::vector<Uuid> vecUuids;
  for (size_t i = 0; i < std::size(keys); ++i) {
    char sz[40];
    // The number fills the last twelve digits, so i = 0 gives a uuid ending in 000000000001. A
    // uuid is 36 characters long, so it fits the buffer with its ending zero.
    std::snprintf(sz, sizeof(sz), "00000000-0000-4000-8000-%012zu", i + 1);
    vecUuids.push_back(uuid(sz));
    // The comma goes before each entry but the first, which keeps the list valid JSON.
    sEntries += (i ? ", " : "") + partEntry(sz, std::string("\"") + keys[i].first + "\": {}");
  }
  ShapeManager& m = loadParts(sEntries);
  TempUniqueIdProvider ids;
  for (size_t i = 0; i < std::size(keys); ++i) {
    std::shared_ptr<ControllerBase> p = m.createController(vecUuids[i], ids);
    ASSERT_TRUE(p) << keys[i].first << allErrors();
    EXPECT_EQ(p->getControllerType(), keys[i].second) << keys[i].first;
    // Each controller takes one id from its own counter, so the ids run 1, 2, 3 and on with the
    // loop. The two controllers made after the loop would shift them if they came earlier.
    EXPECT_EQ(p->getId(), uint32_t(i + 1));
    // The factory has to give the controller its own shared pointer; a bare construction would
    // leave it unset.
    EXPECT_EQ(p->getSelf(), p);
  }
  // Several types share a class: steering makes a SeatController, and entry 25, the survival
  // spring, makes a SpringController.
  EXPECT_TRUE(std::dynamic_pointer_cast<SeatController>(m.createController(vecUuids[2], ids))); // steering
  EXPECT_TRUE(std::dynamic_pointer_cast<SpringController>(m.createController(vecUuids[25], ids)));
  // Asking for the next id takes it. Getting 1 shows that no controller drew from the counter for
  // joints.
  EXPECT_EQ(ids.getNextId(1), 1); // joints' counter untouched
  EXPECT_TRUE(m_asserts->texts().empty());
}

TEST_F(ShapeFactoryTest, NoControllerForBlocksAndPlainPartsAndALightControllerForPointLights) {
  ShapeManager& m = loadSet(std::string(R"({"blockList": [{"uuid": ")") + kUuidA + R"("}], "partList": [)" +
                            partEntry(kUuidB) + ", " + partEntry(kUuidC, R"("pointLight": {})") + "]}");
  TempUniqueIdProvider ids;
  EXPECT_EQ(m.createController(uuid(kUuidA), ids), nullptr);
  EXPECT_EQ(m.createController(uuid(kUuidB), ids), nullptr);
  // Neither list defines this uuid; like a block or a plain part it gives null without an error,
  // so callers may ask for any shape.
  EXPECT_EQ(m.createController(uuid(kUuidD), ids), nullptr);
  EXPECT_TRUE(errors().empty() && m_asserts->texts().empty());
  const std::shared_ptr<ControllerBase> pLight = m.createController(uuid(kUuidC), ids);
  ASSERT_TRUE(std::dynamic_pointer_cast<LightController>(pLight));
  EXPECT_EQ(pLight->getControllerType(), int32_t(ControllerType_PointLight));
  EXPECT_TRUE(m_asserts->texts().empty());
}

TEST_F(ShapeFactoryTest, JointsByJointType) {
  ShapeManager& m =
      loadParts(partEntry(kUuidA, R"("bearing": {})") + ", " + partEntry(kUuidB, R"("spring": {})") + ", " +
                partEntry(kUuidC, R"("genericRotational": {})") + ", " + partEntry(kUuidD));
  TempUniqueIdProvider ids;
  // The colour given is kept as it is, and the joint takes the first id of kind 1.
  auto pBearing = m.createJoint(uuid(kUuidA), 0xABCDEF01u, ids);
  ASSERT_TRUE(std::dynamic_pointer_cast<RotationalJoint>(pBearing));
  EXPECT_EQ(pBearing->getColor(), 0xABCDEF01u);
  EXPECT_EQ(pBearing->getUuid(), uuid(kUuidA));
  EXPECT_EQ(pBearing->getId(), 1u);
  // The key "spring" makes a joint here and a SpringController when asked through
  // createController: one definition can serve both.
  EXPECT_TRUE(std::dynamic_pointer_cast<SpringJoint>(m.createJoint(uuid(kUuidB), 0, ids)));
  EXPECT_TRUE(std::dynamic_pointer_cast<GenericRotationalJoint>(m.createJoint(uuid(kUuidC), 0, ids)));
  // Three joints took the ids 1 to 3, so the next is 4.
  EXPECT_EQ(ids.getNextId(1), 4);
  EXPECT_EQ(m.createJoint(Uuid::parse("12345678-0000-4000-8000-000000000000"), 0, ids), nullptr);
  EXPECT_TRUE(m_asserts->texts().empty());
}

// Whether a shape is a joint at all is a question the icons, previews and builds ask of every
// item: it is answered without the assertion that asking a non-joint its joint kind raises, and
// a non-joint makes no joint.
TEST_F(ShapeFactoryTest, ANonJointIsNoJointWithoutAnAssertion) {
  writeDefaultRotationSets();
  write("Data/Objects/Database/ShapeSets/set.json",
        std::string(R"({"blockList": [{"uuid": ")") + kUuidA + R"("}], "partList": [)" +
            partEntry(kUuidB, R"("seat": {})") + ", " + partEntry(kUuidC, R"("bearing": {})") + ", " +
            partEntry(kUuidD, R"("piston": {})") + "]}");
  ShapeManager& m = manager();
  m.loadShapeSet("$GAME_DATA/Objects/Database/ShapeSets/set.json", 1, 0);
  const struct {
    const char* szName;
    Uuid uuid;
    bool bJoint;
  } arrCases[] = {
      {"a block", uuid(kUuidA), false},
      {"a seat", uuid(kUuidB), false},
      {"a bearing", uuid(kUuidC), true},
      {"a piston", uuid(kUuidD), true},
      {"a uuid without a shape", Uuid::parse("12345678-0000-4000-8000-000000000000"), false},
      {"the nil uuid", Uuid(), false},
  };
  TempUniqueIdProvider ids;
  for (const auto& c : arrCases) {
    SCOPED_TRACE(c.szName);
    EXPECT_EQ(m.isJoint(c.uuid), c.bJoint);
    // createJoint gives null exactly where isJoint says no, so callers can rely on either answer.
    EXPECT_EQ(m.createJoint(c.uuid, 0, ids) != nullptr, c.bJoint);
  }
  EXPECT_TRUE(m_asserts->texts().empty()) << m_asserts->texts().front();
}

TEST_F(ShapeFactoryTest, RegistrationMakesOneEntryPerShapeAndBlockIndices) {
  writeDefaultRotationSets();
  write("Data/a.json",
        std::string(R"({"blockList": [{"uuid": ")") + kUuidA + R"(", "dif": "first.tga"}], "partList": [)" +
            partEntry(kUuidB, R"("itemStack": {})") + ", " + partEntry(kUuidC, R"("seat": {})") + "]}");
  // The same uuid again, read before anything is registered: the later definition replaces the
  // pending one and makes no second entry.
  write("Data/b.json", std::string(R"({"blockList": [{"uuid": ")") + kUuidA + R"(", "dif": "second.tga"}]})");
  write("Data/c.json", std::string(R"({"partList": [)") + partEntry(kUuidD) + "]}");
  ShapeManager& m = manager();
  // Made before the first load, so that it is there when the new definitions are given their
  // network ids.
  UuidNetworkMap network;
  m.loadShapeSet("$GAME_DATA/a.json", 1, 0);
  m.loadShapeSet("$GAME_DATA/b.json", 1, 0);
  m.registerNewShapeRenderables(false);
  // Three entries for four list items, since block A was read twice.
  ASSERT_EQ(m.m_vecRenderEntries.size(), 3u);
  // Network ids in the order the definitions were first read, after the nil uuid's 0.
  EXPECT_EQ(network.getUuid(0, 1), uuid(kUuidA));
  EXPECT_EQ(network.getUuid(0, 2), uuid(kUuidB));
  EXPECT_EQ(network.getUuid(0, 3), uuid(kUuidC));
  EXPECT_EQ(network.getNetworkId(0, uuid(kUuidD)), UuidNetworkMap::kUnknown) << "not read yet";
  // The top two bits hold the kind: 1 for a block, 2 for an interactive part, 3 for another part.
  // The shift binds tighter than the &, so this reads (packed >> 30) & 3. The mask 0x3FFFFFFF
  // keeps the low 30 bits, which hold a separate number.
  EXPECT_EQ(m.m_vecRenderEntries[0].m_uPacked >> 30 & 3, 1u);
  EXPECT_EQ(m.m_vecRenderEntries[1].m_uPacked >> 30 & 3, 3u); // an item stack is not interactive
  EXPECT_EQ(m.m_vecRenderEntries[2].m_uPacked >> 30 & 3, 2u);
  EXPECT_EQ(m.m_vecRenderEntries[2].m_uPacked & 0x3FFFFFFF, 2u);
  // Index 0 is the zero record (no block), the default block is 1.
  EXPECT_EQ(m.getBlockRenderIndex(uuid(kUuidA)), 2u);
  EXPECT_EQ(m.getBlockRenderIndex(UidNil), 1u);
  EXPECT_EQ(m.m_pShapeRendering->getBlockInfo(2).m_sDif, "second.tga"); // the later definition

  m.registerNewShapeRenderables(false); // nothing new, not forced
  m.loadShapeSet("$GAME_DATA/c.json", 1, 0);
  m.registerNewShapeRenderables(true);
  // The new part is added at the end; the three entries before it keep their places, and its
  // network id 4 follows the 3 given earlier. Indices handed out before stay valid.
  ASSERT_EQ(m.m_vecRenderEntries.size(), 4u);
  EXPECT_EQ(m.m_vecRenderEntries[3].m_uuid, uuid(kUuidD));
  EXPECT_EQ(network.getNetworkId(0, uuid(kUuidD)), 4u);
  EXPECT_EQ(m.m_vecRenderEntries[3].m_uPacked & 0x3FFFFFFF, 0u);
  // The zero record, the default block and block A: registering again must not add a second
  // default block.
  EXPECT_EQ(m.m_pShapeRendering->m_vecBlockTypes.size(), 3u); // the default block keeps its index
  // Registration empties the pending list, which is why a later call finds nothing to do.
  EXPECT_TRUE(m.getPendingDefinitions().empty());
}

TEST_F(ShapeFactoryTest, RedefinitionAfterRegistrationKeepsTheRegisteredTextures) {
  writeDefaultRotationSets();
  write("Data/a.json",
        std::string(R"({"blockList": [{"uuid": ")") + kUuidA + R"(", "dif": "first.tga", "name": "A"}]})");
  write("Data/b.json",
        std::string(R"({"blockList": [{"uuid": ")") + kUuidA + R"(", "dif": "second.tga", "name": "B"}]})");
  ShapeManager& m = manager();
  m.loadShapeSet("$GAME_DATA/a.json", 1, 0);
  m.registerNewShapeRenderables(false);
  // The second argument is a flag for the data root. Loading the shape from root 1 and then from
  // root 4 joins the flags: 1 | 4 = 5.
  m.loadShapeSet("$GAME_DATA/b.json", 4, 0);
  m.registerNewShapeRenderables(true);
  EXPECT_EQ(m.getShapeName(uuid(kUuidA)), "B");
  EXPECT_EQ(m.findDefinition(uuid(kUuidA))->m_uDataRootFlags, 5u);
  EXPECT_EQ(m.m_vecRenderEntries.size(), 1u);
  // The definition is replaced, name included, but the block type was made at the first
  // registration and keeps its textures. Only a redefinition read before registration changes
  // them, as in the test above.
  EXPECT_EQ(m.m_pShapeRendering->getBlockInfo(m.getBlockRenderIndex(uuid(kUuidA))).m_sDif, "first.tga");
}

} // namespace

namespace {

class ShapeRenderableTest : public ShapeTestFixture {};

TEST_F(ShapeRenderableTest, PartsWithoutRenderableAndUndefinedUuidsGetTheErrorRenderable) {
  writeDefaultRotationSets();
  ShapeDefinition def;
  def.m_uuid = uuid(kUuidA);
  def.m_uFlags = ShapeFlag::BoxCollision;
  manager().registerDefinition(def);
  // The first uuid is defined but has no renderable; the second is not defined at all. Both give
  // the cube, so a caller has something to draw.
  for (const Uuid& u : {uuid(kUuidA), uuid(kUuidB)}) {
    std::shared_ptr<Renderable> p = manager().createPartRenderable(u, 0);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->m_sName, "Shape_ERROR");
    EXPECT_EQ(p->m_eMaterialCategory, Renderable::Parts);
    ASSERT_EQ(p->m_vecLods.size(), 1u);
    EXPECT_EQ(p->m_vecLods[0].m_sMeshPath, "$GAME_DATA/Mesh/cube.mesh");
    ASSERT_EQ(p->m_vecLods[0].m_vecSubMeshes.size(), 1u);
    EXPECT_EQ(p->m_vecLods[0].m_vecSubMeshes[0].m_sName, "#0");
  }
  EXPECT_EQ(manager().createPartRenderable(uuid(kUuidA), 7)->m_eMaterialCategory, 0); // invalid kind: code 0
  // The list holds one text, so the two calls with kind 0 raised nothing and only the invalid kind
  // did.
  EXPECT_EQ(m_asserts->texts(), std::vector<std::string>{"false && \"Invalid!\""});
}

TEST_F(ShapeRenderableTest, ShapeRenderablesOfPartsAndBlocks) {
  ShapeManager& m = loadSet(
      std::string(R"({"blockList": [{"uuid": ")") + kUuidA + R"(", "dif": "a.tga"}], "partList": [)" +
      partEntry(kUuidB, R"("renderable": {"lodList": [{"mesh": "$GAME_DATA/Mesh/wheel.mesh"}]})") + "]}");
  // The block's renderable is built from the type it was registered as, so registration has to
  // come first.
  m.registerNewShapeRenderables(false);
  Aabb bounds;
  std::shared_ptr<Renderable> pPart = m.createShapeRenderable(uuid(kUuidB), bounds);
  ASSERT_TRUE(pPart);
  EXPECT_EQ(pPart->m_sName, std::string("Shape_") + kUuidB);
  // Made through this call a part falls in the full-transform category, not in Parts as with
  // createPartRenderable and kind 0.
  EXPECT_EQ(pPart->m_eMaterialCategory, Renderable::PartsFulltransform);
  EXPECT_EQ(pPart->m_vecLods[0].m_sMeshPath, "$GAME_DATA/Mesh/wheel.mesh");
  std::shared_ptr<Renderable> pBlock = m.createShapeRenderable(uuid(kUuidA), bounds);
  ASSERT_TRUE(pBlock);
  // One cube of the block type it was registered as: its shader id's tiling material and its layer.
  ASSERT_TRUE(rend::isStandaloneBlock(*pBlock));
  // Found through the render index, not the uuid, as shader id and texture layer are known only to
  // the shape rendering.
  const BlockType type = g_rigworkShapeRendering->getBlockType(m.getBlockRenderIndex(uuid(kUuidA)));
  // The static_cast is not checked at run time; it holds only because isStandaloneBlock was
  // asserted just above.
  const auto& cube = static_cast<const rend::BlockFullTransformRenderable&>(*pBlock);
  EXPECT_EQ(cube.m_uShaderId, type.uShaderId);
  EXPECT_EQ(cube.m_uTextureLayer, type.uLayer);
  EXPECT_EQ(pBlock->m_vecLods[0].m_vecSubMeshes[0].m_sName, rend::getBlockTilingMaterialName(type.uShaderId));
  EXPECT_EQ(pBlock->m_vecLods[0].m_sMeshPath, "$GAME_DATA/Mesh/cube.mesh");
  EXPECT_EQ(bounds.m_uState, Aabb::Finite);
  // A separate box, since bounds has been filled by now. A failed call must leave the caller's box
  // as it was, and a new Aabb equals NullAabb.
  Aabb untouched;
  EXPECT_EQ(m.createShapeRenderable(uuid(kUuidC), untouched), nullptr);
  EXPECT_EQ(untouched, NullAabb);
}

} // namespace

} // namespace shape_factory_test

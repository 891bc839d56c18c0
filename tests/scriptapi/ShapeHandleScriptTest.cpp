// The Shape handle and bv.shape as a world script on the host (and a joined machine) calls them: a
// block, a part turned on its side and an item stack in one dynamic body whose physics twin is
// turned a quarter round z, and a shape in no body. What each query answers through its method,
// its bv.shape function and its member; the frame transforms; the destructions and replacements
// queued for the next tick; neighbours, uuid questions, item stacks and restrictions; and the
// errors of counts, types, sides and shapes that are gone, which leave the engine untouched.
#include "support/NetworkFakes.h"
#include "support/PhysicsTestWorld.h"
#include "support/ScriptManagerFixture.h"

#include "body/BodyPhysicsProxy.h"
#include "body/RigidBody.h"
#include "creation/ChildShape.h"
#include "creation/CreationManager.h"
#include "gameplay/GameScript.h"
#include "gameplay/InventoryItemDescriptions.h"
#include "interactable/PartControllers.h"
#include "network/UniqueIdProvider.h"
#include "request/RequestManager.h"
#include "script/ScriptApiPush.h"
#include "scriptapi/ScriptApiHandles.h"
#include "scriptapi/ScriptApiValues.h"
#include "shape/MaterialIdManager.h"
#include "shape/ShapeDefinition.h"
#include "shape/ShapeManager.h"
#include "world/World.h"
#include "world/WorldManager.h"

#include <BulletCollision/CollisionDispatch/btCollisionObject.h>
#include <BulletCollision/CollisionShapes/btBoxShape.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace shape_handle_script_test {

namespace {

// kUnknown is handed to scripts but gets no definition in SetUp, so it stands for a uuid the shape
// database does not know. kBearing is defined with the Bearing flag alone, which makes it a uuid
// that exists and is still refused by createPart.
const Uuid kBlock = testUuid(0x81), kPart = testUuid(0x82), kHarvest = testUuid(0x83),
           kStack = testUuid(0x84), kUnknown = testUuid(0x85), kBearing = testUuid(0x86);

// Script object 40, the World instance made in SetUp, lives in world 6, the same world number the
// bodies and their proxies are given. Other ids keep the default passed in. Script 41 of the Game
// class does not come through this callback, as it is installed for the World class alone.
uint16_t worldOfObject(int32_t iObjectId, uint16_t uDefault) { return iObjectId == 40 ? 6 : uDefault; }

// Fixture that builds the whole scene anew for each test, so a test may change colours, bits or
// queues without undoing it. The expected numbers in the tests depend on the cells, axes, ids and
// velocities chosen in SetUp; changing one of them means working the results out again. A cell is
// 0.25 m wide.
class ShapeHandleScriptTest : public ScriptManagerTest {
protected:
  // Definitions and the type override are in place before start(true), and the shapes, body and
  // controller are registered before the script handles are made. The Lua globals come last, since
  // they are pushed into the state the runner uses.
  void SetUp() override {
    ScriptManagerTest::SetUp();
    ScriptApi::installCommonNamespaces();
    g_rigworkUniqueIdProvider = &m_ids;
    m_materials.loadMaterialIds("$GAME_DATA/Objects/Database/material_ids.json");
    // The buoyancy level is a whole number that scripts read as tenths: 7 here becomes 0.70 in the
    // query table. The density is left at its default, and the expected mass shows what that is:
    // two cells are 2 * 0.25^3 = 0.03125 m3, and 15.625 / 0.03125 = 500.
    define(kBlock, ShapeFlag::Block | ShapeFlag::BoxCollision, "Wood", 7);
    // The returned reference is used to finish the part before the next define call. The size (1,
    // 2, 3) is in cells along the part's own axes. It gives 6 * 0.25^3 = 0.09375 m3, times 640 is
    // the mass of 60 expected below, and a bounding box of 0.25, 0.5, 0.75 m.
    ShapeDefinition& part = define(kPart, ShapeFlag::BoxCollision, "Metal", 3);
    part.m_size = Vec3i(1, 2, 3);
    part.m_fDensity = 640.0f;
    part.m_uStickySides = 8 | 32; // its own +x and +z faces
    define(kHarvest, ShapeFlag::BoxCollision | ShapeFlag::Harvest, "Wood", 5);
    // Stackable is a matter of the controller type as well as of flags: getIsStackable answers
    // true for this uuid and false for the plain part. Quantity and item belong to the controller
    // made further down, not to the definition.
    define(kStack, ShapeFlag::BoxCollision | ShapeFlag::Controller, "Plastic", 5).m_eControllerType =
        ControllerType_ItemStack;
    define(kBearing, ShapeFlag::Bearing, "", 5);
    // Replaces the World class's own callbacks with the fakes, so that a script object needs no
    // real world object behind it. worldOfObject is the piece that ties the runner to world 6; the
    // class's real function table is kept, as that is what the tests call through.
    m_mapTypeOverrides[LuaScriptClassId::World] = {LuaScriptClassId::World, FakeObjects::setup,
                                                   FakeObjects::getRef, worldOfObject,
                                                   LuaClassCallbacks::getTable(LuaScriptClassId::World)};
    // The twin's centre of mass is the body's frame: a quarter turn round z at (10, 0, 2); the
    // drawn copy stands a metre further along y.
    const btTransform centre(btQuaternion(btVector3(0, 0, 1), SIMD_HALF_PI), btVector3(10, 0, 2));
    // The proxy carries the body's id 500 and world 6, which pairs it with m_pBody. Its turn and
    // origin differ from the body's own transform on purpose: the expected world positions hold
    // only if the queries read the proxy.
    m_pProxy = std::make_shared<BodyPhysicsProxy>(uint16_t(6), 500, &m_box, 10.0f, centre,
                                                  uint8_t(BodyPhysicsProxyFlags::Dynamic));
    // The drawn copy keeps the turn and differs only in place, so the interpolated position of the
    // block is 9.875 2.250 2.125 where the tick position is 9.875 1.250 2.125, while the
    // interpolated axes equal the tick ones.
    btTransform drawn = centre;
    drawn.setOrigin(btVector3(10, 1, 2));
    m_pProxy->m_pInterpolatedRaycastCollisionObject->setWorldTransform(drawn);
    // Both velocities are set so that a point's speed depends on where it is. The block's centre
    // lies at r = (-0.125, 1.25, 0.125) from the centre of mass, so w x r = (-1.25, -0.125, 0),
    // and adding v = (1, 0, 0) gives the expected -0.25, -0.125, 0.
    m_pProxy->m_tickLinearVelocity = btVector3(1, 0, 0);
    m_pProxy->m_tickAngularVelocity = btVector3(0, 0, 1);
    // The body's own transform stays the identity, so an answer taken from it instead of the proxy
    // would come out near the origin and unturned.
    m_pBody = std::make_shared<DynamicBody>(500u, uint16_t(6), btTransform::getIdentity());
    // Objects made here get their self pointer before they are handed to the creation manager. The
    // same order is kept for shapes, controllers and the static body further down.
    NetObj::setSelf(std::static_pointer_cast<NetObj>(m_pBody));
    m_creations.addBody(m_pBody, m_pProxy);
    // The colour is packed with red in the lowest byte and alpha in the highest: 0x80FF0000 is
    // blue 255 and alpha 128, read by scripts as 0, 0, 1 and 128 / 255 = 0.502. The block's centre
    // in the body is (4 + 1, 0.5, 0.5) cells, or (1.25, 0.125, 0.125) m.
    m_pBlock =
        addShape(300u, kBlock, Vec3i(4, 0, 0), Vec3i(0, 0, 1), Vec3i(1, 0, 0), Vec3i(2, 1, 1), 0x80FF0000u);
    // The axes are given as z first, then x: z is the body's x and x is the body's y, so y = z x x
    // is the body's z. The last size argument is one cell, yet the bounding box expected for the
    // part is that of its definition. Its centre, half of (1, 2, 3) along its own axes, is (0.375,
    // 0.125, 0.25) m in the body.
    m_pPart =
        addShape(301u, kPart, Vec3i(0, 0, 0), Vec3i(1, 0, 0), Vec3i(0, 1, 0), Vec3i(1, 1, 1), 0xFFFFFFFFu);
    m_pStack =
        addShape(302u, kStack, Vec3i(0, 4, 0), Vec3i(0, 0, 1), Vec3i(1, 0, 0), Vec3i(1, 1, 1), 0xFFFFFFFFu);
    // This shape is known to the creation manager but is not added to a body. Scripts see a body
    // handle with id -1, empty neighbour lists, and a destruction request whose body id is
    // 0xFFFFFFFF, the same value without a sign.
    m_pLoose = std::make_shared<ChildShape>(310u, kBlock, Vec3i(0, 0, 0), Vec3i(0, 0, 1), Vec3i(1, 0, 0),
                                            Vec3i(1, 1, 1), 0xFFFFFFFFu);
    NetObj::setSelf(std::static_pointer_cast<NetObj>(m_pLoose));
    m_creations.addChildShape(m_pLoose);
    // No controller is registered under 800 here. getInteractable is still expected to hand out a
    // handle with that id, which shows that it goes by the shape's controller id alone.
    m_pPart->m_uControllerId = 800;
    // The stack needs the link both ways: the shape names controller 801 by id, and the controller
    // is told its host shape. The quantity is set directly, without a script write, so the first
    // stack row reads 5 from the start.
    m_pStackController = std::make_shared<ItemStackController>(801u);
    NetObj::setSelf(std::static_pointer_cast<NetObj>(m_pStackController));
    m_pStackController->m_uQuantity = 5;
    ASSERT_TRUE(m_creations.addController(801u, m_pStackController));
    m_pStack->m_uControllerId = 801;
    m_pStackController->_setHostChildShape(m_pStack);
    // The entries are child indices, not shape ids, and follow the order of the addShape calls:
    // block 0, part 1, stack 2. The part's list {0, 2} therefore comes out as 300,302. Adding a
    // shape between them would shift these lists.
    m_pBody->m_vecShapeNeighbours = {{1}, {0, 2}, {1}};
    // Pipe links are child indices too. They are given as 2, 0 and are expected as 300,302, so the
    // result follows the body's order and not the order written here. The block has no links and
    // answers with an empty table.
    m_pPart->m_setPipeLinks = {2, 0};
    start(true);
    // The chunks of nearly every row run in this World object, number 40, which worldOfObject
    // places in world 6. The ASSERT stops the set-up here on a failed runner, with the script log
    // as the reason.
    m_iRef = createChunkRunner(LuaScriptClassId::World, 40);
    ASSERT_GT(m_iRef, 0) << m_log.all();
    // The second values are ids. 999 belongs to no shape, and pushShape still makes a handle from
    // it, which is what the rows on "gone" need: a value of the right type whose shape cannot be
    // found.
    const std::pair<const char*, int32_t> handles[] = {
        {"blk", 300}, {"prt", 301}, {"stk", 302}, {"loose", 310}, {"gone", 999}};
    for (const auto& [szName, iId] : handles) {
      ScriptApi::pushShape(L, iId);
      lua_setglobal(L, szName);
    }
    // Scripts receive uuids as values of their own type, so a plain number or string in the same
    // place must be refused with "Uuid expected".
    const std::pair<const char*, Uuid> uuids[] = {{"uBlock", kBlock},     {"uPart", kPart},
                                                  {"uHarvest", kHarvest}, {"uStack", kStack},
                                                  {"uUnknown", kUnknown}, {"uBearing", kBearing}};
    for (const auto& [szName, uuid] : uuids) {
      ScriptApi::pushUuid(L, uuid);
      lua_setglobal(L, szName);
    }
  }
  // The base shuts the scripts down first, while the id provider is still set. Then the globals
  // are cleared: m_ids is a member of the fixture, and the pointer to it would dangle once the
  // fixture is gone.
  void TearDown() override {
    ScriptManagerTest::TearDown();
    LuaVM::setGlobalRegistrationList(nullptr);
    g_rigworkUniqueIdProvider = nullptr;
  }
  // Writes straight into the manager's map and so needs no shape files. Calling it again with the
  // same uuid would change the existing entry. The reference lets the caller set further fields,
  // such as the size or the controller type.
  ShapeDefinition& define(const Uuid& uuid, uint32_t uFlags, const char* szMaterial, int32_t iBuoyancy) {
    ShapeDefinition& def = m_shapes.m_shapeMap[uuid];
    def.m_uuid = uuid;
    def.m_uFlags = uFlags;
    def.m_physicsMaterial = szMaterial;
    def.m_iBuoyancyLevel = iBuoyancy;
    return def;
  }
  // Registers the shape with the manager and then with the body. The body numbers its children in
  // the order of these calls, and the neighbour and pipe lists rely on those numbers. Position and
  // size are in cells; the z axis comes before the x axis.
  std::shared_ptr<ChildShape> addShape(uint32_t uId, const Uuid& uuid, const Vec3i& pos, const Vec3i& z,
                                       const Vec3i& x, const Vec3i& size, uint32_t uColor) {
    auto pShape = std::make_shared<ChildShape>(uId, uuid, pos, z, x, size, uColor);
    NetObj::setSelf(std::static_pointer_cast<NetObj>(pShape));
    pShape->setChanged();
    m_creations.addChildShape(pShape);
    m_pBody->addChildShape(pShape);
    return pShape;
  }
  // One script call and what it must give. bServer chooses whether the chunk runs as a server or a
  // client callback; with false, a function meant for the server answers with a sandbox error,
  // which many rows rely on.
  struct Row {
    std::string sChunk;
    bool bServer;
    std::string sResult; // the result, or a part of the error after "error: "
  };
  // Runs the rows in order in one Lua state and on one scene, so a row sees what earlier rows
  // wrote: a stack amount set in one is still there in the next. An error is returned as text by
  // runChunk, and a failing row does not stop the ones after it.
  void expectRows(const std::vector<Row>& rows) {
    for (const Row& row : rows) {
      const int iTop = lua_gettop(L);
      const std::string sResult = runChunk(m_iRef, row.sChunk, row.bServer);
      // Also checked for chunks that raise an error: a value left behind by one call would
      // otherwise shift the argument positions of later ones.
      EXPECT_EQ(lua_gettop(L), iTop) << row.sChunk;
      // rfind with position 0 asks whether the text starts with the prefix, and 7 is the length of
      // "error: ". The rest may stand anywhere in the result, so a row can give just the telling
      // part of a long message. Other rows, including those that expect an empty string, must
      // match exactly.
      if (row.sResult.rfind("error: ", 0) == 0)
        EXPECT_NE(sResult.find(row.sResult.substr(7)), std::string::npos)
            << row.sChunk << " gave " << sResult;
      else
        EXPECT_EQ(sResult, row.sResult) << row.sChunk;
    }
  }

  // Declared first, so the host role is taken before the managers below are constructed and is
  // given up after they are destroyed.
  ScopedRole m_host{ScopedRole::Host, 1};
  UniqueIdProvider m_ids;
  ShapeManager m_shapes;
  MaterialIdManager m_materials;
  CreationManager m_creations;
  RequestManager m_requests;
  btBoxShape m_box{btVector3(0.5f, 0.5f, 0.5f)};
  std::shared_ptr<BodyPhysicsProxy> m_pProxy;
  std::shared_ptr<DynamicBody> m_pBody;
  // Kept so that tests can read or change the objects without going through a script, for example
  // to compare revisions or to mark a shape as leaving the world.
  std::shared_ptr<ChildShape> m_pBlock, m_pPart, m_pStack, m_pLoose;
  std::shared_ptr<ItemStackController> m_pStackController;
  // Stays -1 until SetUp has made the runner; a valid reference is greater than 0.
  int32_t m_iRef = -1;
};

// Vec3 (f), Quat (q) and Color (c) as text, and the ids of a table of handles.
const std::string kShow =
    "local function f(v) return string.format('%.3f %.3f %.3f', v.x, v.y, v.z) end "
    "local function q(v) return string.format('%.3f %.3f %.3f %.3f', v.x, v.y, v.z, v.w) end "
    "local function c(v) return string.format('%.3f %.3f %.3f %.3f', v.r, v.g, v.b, v.a) end "
    "local function ids(t) local s = {} for i, h in ipairs(t) do s[i] = h.id end "
    "return table.concat(s, ',') end ";

// Each query as a method, as its bv.shape function (where the namespace has it) and as its member
// (where there is one): the same answer each way. The block's centre is half its two cells along
// x from its cell (4, 0, 0); the part is turned so that its z axis is the body's x.
TEST_F(ShapeHandleScriptTest, EachQueryAnswersAlikeAsMethodFunctionAndMember) {
  // The table holds both frames on purpose. xAxis, yAxis and zAxis are in the body's frame, while
  // right, at and up are the same axes in the world. The part's x axis is the body's y, which the
  // quarter turn takes to the world's -x, hence getRight gives -1, 0, 0.
  const struct {
    const char* szShape;
    const char* szName;
    const char* szMember; // null: no member
    bool bNamespace;      // bv.shape has it too
    const char* szShow;   // the wrapper that shows the result
    const char* szResult;
  } rows[] = {
      {"blk", "getId", "id", true, "tostring", "300"},
      {"prt", "getShapeUuid", "shapeUuid", true, "tostring", nullptr},
      {"blk", "getColor", "color", true, "c", "0.000 0.000 1.000 0.502"},
      {"blk", "getMass", "mass", true, "tostring", "15.625"},
      {"prt", "getMass", "mass", true, "tostring", "60"},
      {"blk", "getBuoyancy", "buoyancy", true, "(function(v) return string.format('%.2f', v) end)", "0.70"},
      {"prt", "getMaterial", "material", true, "tostring", "Metal"},
      {"blk", "getMaterialId", "materialId", true, "tostring", "2"},
      {"blk", "getWorldPosition", "worldPosition", true, "f", "9.875 1.250 2.125"},
      {"prt", "getWorldPosition", "worldPosition", true, "f", "9.875 0.375 2.250"},
      {"blk", "getInterpolatedWorldPosition", nullptr, false, "f", "9.875 2.250 2.125"},
      {"blk", "getLocalPosition", "localPosition", true, "f", "4.000 0.000 0.000"},
      {"blk", "getWorldRotation", "worldRotation", true, "q", "0.000 0.000 0.707 0.707"},
      {"blk", "getLocalRotation", "localRotation", true, "q", "0.000 0.000 0.000 1.000"},
      {"prt", "getLocalRotation", "localRotation", true, "q", "0.500 0.500 0.500 0.500"},
      // v + w x r, r from the centre of mass to the block's centre.
      {"blk", "getVelocity", "velocity", true, "f", "-0.250 -0.125 0.000"},
      {"prt", "getXAxis", "xAxis", true, "f", "0.000 1.000 0.000"},
      {"prt", "getYAxis", "yAxis", true, "f", "0.000 0.000 1.000"},
      {"prt", "getZAxis", "zAxis", true, "f", "1.000 0.000 0.000"},
      {"prt", "getRight", "right", true, "f", "-1.000 0.000 0.000"},
      {"prt", "getAt", "at", true, "f", "0.000 0.000 1.000"},
      {"prt", "getUp", "up", true, "f", "0.000 1.000 0.000"},
      {"blk", "getRight", "right", true, "f", "0.000 1.000 0.000"},
      {"blk", "getAt", "at", true, "f", "-1.000 0.000 0.000"},
      {"prt", "getInterpolatedRight", nullptr, false, "f", "-1.000 0.000 0.000"},
      {"prt", "getInterpolatedAt", nullptr, false, "f", "0.000 0.000 1.000"},
      {"prt", "getInterpolatedUp", nullptr, false, "f", "0.000 1.000 0.000"},
      {"blk", "getBoundingBox", nullptr, true, "f", "0.500 0.250 0.250"},
      {"prt", "getBoundingBox", nullptr, true, "f", "0.250 0.500 0.750"},
      {"blk", "getBody", "body", true, "(function(b) return tostring(b.id) end)", "500"},
      {"loose", "getBody", "body", true, "(function(b) return tostring(b:getId()) end)", "-1"},
      {"prt", "getInteractable", "interactable", true, "(function(i) return tostring(i.id) end)", "800"},
      {"blk", "getInteractable", "interactable", true, "tostring", "nil"},
  };
  // Builds one chunk per row that asks the same question in up to three ways. For blk and getId it
  // returns tostring(blk:getId()), tostring(bv.shape.getId(blk)) and tostring(blk.id) joined by
  // bars, and must give "300 | 300 | 300".
  for (const auto& row : rows) {
    // A null result stands for the part's uuid as text, which is made at run time and so cannot be
    // written into the table of literals.
    const std::string sExpected = row.szResult ? row.szResult : kPart.toString();
    const std::string sS = row.szShape, sName = row.szName, sShow = row.szShow;
    std::string sChunk = kShow + "return " + sShow + "(" + sS + ":" + sName + "())";
    std::string sResult = sExpected;
    if (row.bNamespace) {
      sChunk += " .. ' | ' .. " + sShow + "(bv.shape." + sName + "(" + sS + "))";
      sResult += " | " + sExpected;
    }
    if (row.szMember) {
      sChunk += " .. ' | ' .. " + sShow + "(" + sS + "." + row.szMember + ")";
      sResult += " | " + sExpected;
    }
    // The good call runs on the client, so these queries need no server. The errors count the
    // handle itself as argument 1, hence "got 2" for one extra value. The last row calls with a
    // dot and passes a Vec3 in the handle's place, so the type check must name what it got.
    expectRows({
        {sChunk, false, sResult},
        {"return " + sS + ":" + sName + "(1)", true, "error: Expected 1 arguments (got 2)"},
        {"return gone:" + sName + "()", true, "error: Shape does not exist"},
        {"return prt." + sName + "(bv.vec3.zero())", true, "error: Shape expected, got userdata"},
    });
    // A function missing from the namespace reads as nil there, whereas an unknown member of a
    // handle raises an error.
    if (!row.bNamespace) expectRows({{"return tostring(bv.shape." + sName + ")", true, "nil"}});
    // Of the members in the table, color is the one that can be assigned, so a number is refused
    // for its type. The others refuse the assignment itself.
    if (row.szMember)
      expectRows({{sS + "." + row.szMember + " = 1", true,
                   row.szMember == std::string("color")
                       ? "error: Color expected, got number"
                       : "error: Cannot modify member '" + std::string(row.szMember) + "' in userdata"}});
  }
  // The sticky faces turned into the body's axes: the part's own +x and +z face the body's +y
  // and +x; a block sticks everywhere.
  expectRows({
      {kShow + "local a, b = prt:getSticky() return f(a) .. ' / ' .. f(b)", false,
       "1.000 1.000 0.000 / 0.000 0.000 0.000"},
      {kShow + "local a, b = blk:getSticky() return f(a) .. ' / ' .. f(b)", false,
       "1.000 1.000 1.000 / 1.000 1.000 1.000"},
      {"return tostring(bv.shape.getSticky)", true, "nil"},
      {"return blk:getSticky(1)", true, "error: Expected 1 arguments (got 2)"},
      {"return gone:getSticky()", true, "error: Shape does not exist"},
      {"return tostring(blk.isBlock) .. ' ' .. tostring(prt.isBlock)", false, "true false"},
      {"return bv.shape.getId(nil)", true, "error: Shape expected, got nil"},
  });
}

// The four frame transforms of the block (its frame: the body's quarter turn, origin at its
// centre) and their round trips; the refusals of each.
TEST_F(ShapeHandleScriptTest, TheFrameTransformsGoBetweenTheWorldAndTheShapesFrame) {
  // Worked for the block: the second point lies 1 m along the world's y from the centre, and the
  // quarter turn makes world y the block's x, so it reads 1, 0, 0. Back again, 0.25 along its x
  // moves the world y from 1.25 to 1.5. Directions are turned but not moved. The identity rotation
  // seen from the block is the inverse of its own, hence -0.707 for z.
  expectRows({
      {kShow + "return f(blk:transformPoint(bv.vec3.new(9.875, 1.25, 2.125)))", false, "0.000 0.000 0.000"},
      {kShow + "return f(bv.shape.transformPoint(blk, bv.vec3.new(9.875, 2.25, 2.125)))", false,
       "1.000 0.000 0.000"},
      {kShow + "return f(blk:transformLocalPoint(bv.vec3.new(0.25, 0, 0)))", false, "9.875 1.500 2.125"},
      {kShow + "local p = bv.vec3.new(3, -4, 5) return f(prt:transformLocalPoint(prt:transformPoint(p)))",
       false, "3.000 -4.000 5.000"},
      {kShow + "return f(blk:transformDirection(bv.vec3.new(0, 1, 0))) .. ' / ' .. "
               "f(bv.shape.transformDirection(prt, bv.vec3.new(0, 1, 0)))",
       false, "1.000 0.000 0.000 / 0.000 0.000 1.000"},
      {kShow + "return q(blk:transformRotation(blk.worldRotation)) .. ' / ' .. "
               "q(bv.shape.transformRotation(prt, prt:getWorldRotation()))",
       false, "0.000 0.000 0.000 1.000 / 0.000 0.000 0.000 1.000"},
      {kShow + "return q(blk:transformRotation(bv.quat.identity()))", false, "0.000 0.000 -0.707 0.707"},
      {"return blk:transformPoint()", true, "error: Expected 2 arguments (got 1)"},
      {"return blk:transformLocalPoint(bv.vec3.zero(), 1)", true, "error: Expected 2 arguments (got 3)"},
      {"return blk:transformDirection(bv.quat.identity())", true, "error: Vec3 expected, got userdata"},
      {"return blk:transformRotation(bv.vec3.zero())", true, "error: Quat expected, got userdata"},
      {"return bv.shape.transformPoint(gone, bv.vec3.zero())", true, "error: Shape does not exist"},
      {"return bv.shape.transformRotation(4, bv.quat.identity())", true, "error: Shape expected, got number"},
  });
}

// Destructions and replacements wait in the request manager for the next tick, with the body,
// the shape, the level (force for level 0) and the cells; a refusal queues nothing.
TEST_F(ShapeHandleScriptTest, DestructionsAndReplacementsAreQueuedAndRefusalsQueueNothing) {
  // A point in the block's first cell with a fraction on purpose: 4.7 must become cell 4, where
  // rounding would give 5.
  const std::string sCell = "bv.vec3.new(4.7, 0, 0)";
  // The refusals run before any accepted call, so the queues can be checked for being quite empty
  // afterwards. Sizes are truncated before they are checked: 0.5 becomes 0 and fails the minimum
  // of one cell, and the message shows the truncated value.
  expectRows({
      {"blk:destroyShape(1, 2)", true, "error: Expected at most 2 arguments (got 3)"},
      {"bv.shape.destroyShape()", true, "error: Expected at least 1 arguments (got 0)"},
      {"blk:destroyShape('hard')", true, "error: integer expected, got string"},
      {"blk:destroyShape()", false, "error: Sandbox violation: calling server function from client callback"},
      {"gone:destroyShape()", true, "error: Shape does not exist"},
      {"prt:destroyPart(1, 2)", true, "error: Expected at most 2 arguments (got 3)"},
      {"bv.shape.destroyPart(prt)", false, "error: Sandbox violation: calling server function"},
      {"bv.shape.destroyPart(uPart)", true, "error: Shape expected, got userdata"},
      {"blk:destroyBlock()", true, "error: Expected at least 2 arguments (got 1)"},
      {"blk:destroyBlock(" + sCell + ", nil, 0, 1)", true, "error: Expected at most 4 arguments (got 5)"},
      {"blk:destroyBlock(4)", true, "error: Vec3 expected, got number"},
      {"prt:destroyBlock(" + sCell + ")", true,
       "error: destroyBlock expected a shape with the uuid of a block, received: {" + kPart.toString() + "}"},
      {"blk:destroyBlock(" + sCell + ", bv.vec3.new(0.5, 1, 1))", true,
       "error: destroyBlock expected a minimum size of ( 1, 1, 1 ), received: ( 0 1 1 )"},
      {"blk:destroyBlock(" + sCell + ")", false, "error: Sandbox violation: calling server function"},
      {"return tostring(bv.shape.destroyBlock) .. ' ' .. tostring(bv.shape.replaceShape)", true, "nil nil"},
      {"blk:replaceShape(uPart, 1)", true, "error: Expected 2 arguments (got 3)"},
      {"blk:replaceShape(4)", true, "error: Uuid expected, got number"},
      {"gone:replaceShape(uPart)", true, "error: Shape does not exist"},
      {"blk:replaceShape(uPart)", false, "error: Sandbox violation: calling server function"},
  });
  // Covers the whole batch above at once: if one refused call had queued a request before failing,
  // one of these would hold it.
  EXPECT_TRUE(m_requests.getDestroyShapeQueue().empty());
  EXPECT_TRUE(m_requests.getDestroyBlockQueue().empty());
  EXPECT_TRUE(m_requests.getReplaceShapeQueue().empty());

  // Accepted calls in one chunk, so the order within each queue is the order of the calls.
  // destroyPart puts its requests in the same queue as destroyShape, which is why four calls here
  // fill four entries there.
  ASSERT_EQ(runChunk(m_iRef,
                     "blk:destroyShape() bv.shape.destroyShape(prt, 3) prt:destroyPart(nil) "
                     "bv.shape.destroyPart(loose, 258) blk:destroyBlock(" +
                         sCell +
                         ") blk:destroyBlock(bv.vec3.new(4, 0, 0), bv.vec3.new(2, 1.5, 1), 4) "
                         "blk:replaceShape(uPart) return 'ok'",
                     true),
            "ok")
      << m_log.all();
  // Expected entries in call order. A missing or nil level becomes level 0 with force 1, while a
  // level other than 0 is stored with force 0. The last call passes 258, stored in one byte as 258
  // - 256 = 2.
  const struct {
    uint32_t uBody, uShape;
    uint8_t uLevel, uForce;
  } shapes[] = {{500, 300, 0, 1}, {500, 301, 3, 0}, {500, 301, 0, 1}, {0xFFFFFFFFu, 310, 2, 0}};
  const auto& queue = m_requests.getDestroyShapeQueue();
  ASSERT_EQ(queue.size(), 4u);
  for (size_t i = 0; i < queue.size(); ++i) {
    EXPECT_EQ(queue[i].bodyId, shapes[i].uBody) << i;
    EXPECT_EQ(queue[i].shapeId, shapes[i].uShape) << i;
    EXPECT_EQ(int(queue[i].level), int(shapes[i].uLevel)) << i << ": the level's low byte";
    EXPECT_EQ(int(queue[i].force), int(shapes[i].uForce)) << i;
  }
  // The cells form a half-open box: max is min plus the size and is itself outside. The second
  // call has size (2, 1.5, 1), truncated to (2, 1, 1), so from cell (4, 0, 0) it ends at (6, 1,
  // 1).
  const auto& blocks = m_requests.getDestroyBlockQueue();
  ASSERT_EQ(blocks.size(), 2u);
  EXPECT_EQ(blocks[0].bodyId, 500u);
  EXPECT_EQ(blocks[0].shapeId, 300u);
  EXPECT_EQ(blocks[0].min, Vec3i(4, 0, 0)) << "4.7 truncates toward zero";
  EXPECT_EQ(blocks[0].max, Vec3i(5, 1, 1)) << "one cell without a size";
  EXPECT_EQ(int(blocks[0].force), 1);
  EXPECT_EQ(blocks[0].shapeUuid, kBlock);
  EXPECT_EQ(blocks[1].max, Vec3i(6, 1, 1)) << "1.5 cells truncate to one";
  EXPECT_EQ(int(blocks[1].level), 4);
  EXPECT_EQ(int(blocks[1].force), 0);
  // The request names the old shape by id and the new one by uuid. The refused replacements before
  // it left nothing, so it is the first and only entry.
  ASSERT_EQ(m_requests.getReplaceShapeQueue().size(), 1u);
  EXPECT_EQ(m_requests.getReplaceShapeQueue()[0].shapeId, 300u);
  EXPECT_EQ(m_requests.getReplaceShapeQueue()[0].uuid, kPart);
  // Queued, not done: the shapes still answer for the rest of the tick.
  EXPECT_EQ(runChunk(m_iRef,
                     "return tostring(blk:shapeExists()) .. ' ' .. tostring(bv.shape.shapeExists(prt))",
                     true),
            "true true");
}

// Neighbours, pipes, existence and the closest cell of a block.
TEST_F(ShapeHandleScriptTest, NeighboursExistenceAndTheClosestCellOfABlock) {
  m_pBlock->bumpRevision();
  // shapeExists is the gentle question only for nil, which gives false; a handle whose id has no
  // shape is an error there as well. For the closest cell, the point (9.875, 1.125, 2.125) lies at
  // 1.125 m along the body's x, or 4.5 cells, so cell 4. The centre is at exactly 5.0 cells and
  // falls into cell 5. Points outside are clamped, so the last cell of the block is 5, not 6.
  expectRows({
      {kShow + "return ids(blk:getNeighbours()) .. ' / ' .. ids(bv.shape.getNeighbours(prt))", true,
       "301 / 300,302"},
      {kShow + "return #loose:getNeighbours() .. ' ' .. #loose:getPipedNeighbours()", true, "0 0"},
      {kShow + "return ids(prt:getPipedNeighbours()) .. ' / ' .. #bv.shape.getPipedNeighbours(blk)", true,
       "300,302 / 0"},
      {"return blk:getNeighbours()", false,
       "error: Sandbox violation: calling server function from client callback"},
      {"return prt:getPipedNeighbours()", false, "error: Sandbox violation: calling server function"},
      {"return blk:getNeighbours(1)", true, "error: Expected 1 arguments (got 2)"},
      {"return gone:getPipedNeighbours()", true, "error: Shape does not exist"},
      {"return tostring(blk:shapeExists()) .. ' ' .. tostring(bv.shape.shapeExists(nil))", false,
       "true false"},
      {"return bv.shape.shapeExists(gone)", false, "error: Shape does not exist"},
      {"return bv.shape.shapeExists()", false, "error: Expected 1 arguments (got 0)"},
      {"return bv.shape.shapeExists(uBlock)", false, "error: Shape expected, got userdata"},
      // The block covers cells 4 and 5 along x: a point in its first cell, its centre (on the
      // border, so the second) and a point far away (the nearest cell).
      {kShow + "return f(blk:getClosestBlockLocalPosition(bv.vec3.new(9.875, 1.125, 2.125)))", false,
       "4.000 0.000 0.000"},
      {kShow + "return f(blk:getClosestBlockLocalPosition(blk.worldPosition))", false, "5.000 0.000 0.000"},
      {kShow + "return f(blk:getClosestBlockLocalPosition(bv.vec3.new(100, 100, 100)))", false,
       "5.000 0.000 0.000"},
      {kShow + "return f(loose:getClosestBlockLocalPosition(bv.vec3.new(-50, 3, 0)))", false,
       "0.000 0.000 0.000"},
      {"return prt:getClosestBlockLocalPosition(bv.vec3.zero())", false,
       "error: getClosestBlockLocalPosition expected a shape with the uuid of a block, received: {" +
           kPart.toString() + "}"},
      {"return blk:getClosestBlockLocalPosition()", false, "error: Expected 2 arguments (got 1)"},
      {"return blk:getClosestBlockLocalPosition(1)", false, "error: Vec3 expected, got number"},
      {"return tostring(bv.shape.getClosestBlockLocalPosition)", false, "nil"},
  });
  // A shape on its way out of the world answers that it does not exist any more.
  m_pStack->setWantsUnload();
  // The shape is still registered, unlike id 999, so the handle resolves and the answer is false
  // instead of the "does not exist" error.
  expectRows({{"return tostring(stk:shapeExists())", false, "false"}});
}

// What the shape database says of a uuid; the calls through a handle still take the uuid first.
TEST_F(ShapeHandleScriptTest, UuidQuestionsAnswerFromTheShapeDatabase) {
  // Texts are loaded so that the empty title and description below come from a lookup that finds
  // nothing for this uuid, and not from a missing table of texts.
  InventoryItemDescriptions texts;
  texts.loadLanguage("English");
  // An unknown uuid is an ordinary question here: it gives false or a colour of its own, not an
  // error. The argument count is checked before the type, so blk:getIsHarvest(uHarvest) fails on
  // two arguments, while blk:getIsStackable() has the right count and fails because the handle is
  // no uuid.
  expectRows({
      {"return tostring(bv.shape.uuidExists(uBlock)) .. tostring(bv.shape.uuidExists(uBearing)) .. "
       "tostring(bv.shape.uuidExists(uUnknown)) .. tostring(bv.shape.uuidExists(bv.uuid.getNil()))",
       false, "truetruefalsefalse"},
      {"return tostring(bv.shape.getIsHarvest(uHarvest)) .. tostring(bv.shape.getIsHarvest(uBlock)) .. "
       "tostring(bv.shape.getIsHarvest(uUnknown))",
       false, "truefalsefalse"},
      {"return tostring(bv.shape.getIsStackable(uStack)) .. tostring(bv.shape.getIsStackable(uPart)) .. "
       "tostring(bv.shape.getIsStackable(uUnknown))",
       false, "truefalsefalse"},
      // Through a handle the shape is argument 1: one argument too many.
      {"return blk:getIsHarvest(uHarvest)", false, "error: Expected 1 arguments (got 2)"},
      {"return blk:getIsStackable()", false, "error: Uuid expected, got userdata"},
      {kShow + "return c(bv.shape.getShapeTypeColor(uBlock)) .. ' / ' .. "
               "c(bv.shape.getShapeTypeColor(uUnknown)) .. "
               "' / ' .. c(bv.shape.getShapeTypeColor(uPart))",
       false, "0.200 0.506 0.753 1.000 / 1.000 0.835 0.016 1.000 / 0.420 0.635 0.231 1.000"},
      // No texts for the uuid: empty, not the tooltip's placeholder.
      {"return '[' .. bv.shape.getShapeTitle(uBlock) .. '][' .. bv.shape.getShapeDescription(uBlock) .. ']'",
       false, "[][]"},
      {"return tostring(bv.shape.getShapeIcon(uBlock))", false, "nil"},
      {"return tostring(blk.getShapeTitle) .. tostring(blk.uuidExists)", false,
       "error: Unknown member 'getShapeTitle'"},
      {"return bv.shape.uuidExists(blk)", false, "error: Uuid expected, got userdata"},
      {"return bv.shape.getIsHarvest()", false, "error: Expected 1 arguments (got 0)"},
      {"return bv.shape.getShapeTypeColor('x')", false, "error: Uuid expected, got string"},
      {"return bv.shape.getShapeTitle(uBlock, 1)", false, "error: Expected 1 arguments (got 2)"},
      {"return bv.shape.getShapeDescription(nil)", false, "error: Uuid expected, got nil"},
      {"return bv.shape.getShapeIcon(1)", false, "error: Uuid expected, got number"},
  });
}

// An item stack's amount and item through the members; a shape that is no stack logs and reads
// nil; the restriction members follow the body's bits while the game enforces them.
TEST_F(ShapeHandleScriptTest, StackMembersAndRestrictionMembersReadAndWriteTheirShape) {
  // Taken before the rows so that the check afterwards sees the effect of the script's writes and
  // not that of the set-up.
  const int32_t iRevision = m_pStackController->getRevision();
  // The amount is kept in 16 bits: 70000 - 65536 = 4464. Reading is allowed on the client, writing
  // is not. The block has no stack, so its reads give nil and its write is accepted without effect
  // on the script, with a line in the log instead.
  expectRows({
      {"return stk.stackedAmount .. ' ' .. tostring(stk.stackedItem == uStack)", false, "5 true"},
      {"stk.stackedAmount = 70000 return stk.stackedAmount", true, "4464"},
      {"stk.stackedItem = uPart return tostring(stk.stackedItem == uPart)", true, "true"},
      {"stk.stackedAmount = 1", false, "error: Sandbox violation: calling server function"},
      {"stk.stackedItem = uBlock", false, "error: Sandbox violation: calling server function"},
      {"stk.stackedAmount = 'many'", true, "error: integer expected, got string"},
      {"stk.stackedItem = 4", true, "error: Uuid expected, got number"},
      {"return tostring(blk.stackedAmount) .. ' ' .. tostring(blk.stackedItem)", false, "nil nil"},
      {"blk.stackedAmount = 3 return 'ok'", true, "ok"},
      {"return gone.stackedAmount", true, "error: Shape does not exist"},
  });
  // Checked after the refused writes as well: amount and item must still be those of the last
  // accepted ones.
  EXPECT_EQ(m_pStackController->m_uQuantity, 4464);
  EXPECT_EQ(m_pStackController->m_uidItem, kPart);
  EXPECT_GT(m_pStackController->getRevision(), iRevision) << "each write marks the stack changed";
  EXPECT_NE(m_log.all().find("Shape is not a stackable item"), std::string::npos) << m_log.all();

  // The members are listed in the order of the restriction bits: erasable is 0x01, buildable 0x02,
  // and so on up to convertableToDynamic with 0x80. The expected strings below are to be read in
  // that order.
  const char* const kMembers =
      "return tostring(blk.erasable) .. tostring(blk.buildable) .. tostring(blk.paintable) .. "
      "tostring(blk.connectable) .. tostring(blk.liftable) .. tostring(blk.usable) .. "
      "tostring(blk.destructable) .. tostring(blk.convertableToDynamic)";
  // Bars building, lifting and conversion. While no game enforces restrictions, the first two
  // still read true; convertableToDynamic already reads false. The members are read-only for
  // scripts, even on the server.
  m_pBody->m_uRestrictions = 0x02 | 0x10 | 0x80;
  expectRows({{kMembers, false, "truetruetruetruetruetruetruefalse"},
              {"blk.buildable = true", true, "error: Cannot modify member 'buildable' in userdata"}});
  // From here the rule is on and the same bits count: a set bit makes its member false, so 0x02
  // and 0x10 now turn buildable and liftable to false.
  GameScript game;
  game.setRule(GameRule::Restrictions, true);
  expectRows({{kMembers, false, "truefalsetruetruefalsetruetruefalse"}});
  // The exact complement of the first mask, 0x6D against 0x92, so each answer must flip. A member
  // tied to the wrong bit would show in one of the two rows.
  m_pBody->m_uRestrictions = 0x01 | 0x04 | 0x08 | 0x20 | 0x40;
  expectRows({{kMembers, false, "falsetruefalsefalsetruefalsefalsetrue"}});
}

// The colour: each channel times 255 truncated toward zero; an unchanged colour changes nothing;
// only the host's server callbacks may set it.
TEST_F(ShapeHandleScriptTest, AColourIsStoredOnlyWhenItChanges) {
  // The block's revision tells whether a call counted as a change. Two accepted calls with one
  // colour and four refused ones follow, and the total must be a single step.
  const int32_t iRevision = m_pBlock->getRevision();
  expectRows({
      {"blk:setColor(bv.color.new(0.5, 1, 0, 1)) return 'ok'", true, "ok"},
      {"bv.shape.setColor(blk, bv.color.new(0.5, 1, 0, 1)) return 'ok'", true, "ok"},
      {"blk:setColor(bv.color.new(0, 0, 0, 1))", false, "error: Sandbox violation: calling server function"},
      {"blk:setColor()", true, "error: Expected 2 arguments (got 1)"},
      {"blk:setColor(bv.vec3.zero())", true, "error: Color expected, got userdata"},
      {"gone:setColor(bv.color.new(0, 0, 0, 1))", true, "error: Shape does not exist"},
  });
  // With red in the lowest byte: 0.5 * 255 = 127.5 becomes 0x7F, green 1 is 0xFF, blue 0 is 0x00
  // and alpha 1 is 0xFF.
  EXPECT_EQ(m_pBlock->getColor(), 0xFF00FF7Fu) << "0.5 stores 127";
  EXPECT_EQ(m_pBlock->getRevision(), iRevision + 1) << "the same colour again is no change";
}

// The shapes a sphere sinks into by more than 0.04 m in the script's world: a static body of two
// one-cell shapes a metre apart at (20, 0, 0) in that world's tick ray-cast world.
TEST_F(ShapeHandleScriptTest, ASphereFindsTheShapesItSinksIntoInTheScriptsWorld) {
  // A template with two places to fill, the centre and the radius. The lambda replaces the first
  // "%s" still there each time, so the centre must go in first, and the helper functions in front
  // must not contain a "%s" of their own.
  const std::string sFind = kShow + "return ids(bv.shape.shapesInSphere(bv.vec3.new(%s), %s))";
  auto find = [&](const char* szCentre, const char* szRadius) {
    std::string sChunk = sFind;
    sChunk.replace(sChunk.find("%s"), 2, szCentre);
    sChunk.replace(sChunk.find("%s"), 2, szRadius);
    return sChunk;
  };
  WorldManager worlds;
  // The script's object claims world 6, but no such world has been made yet. The search then gives
  // an empty list and no error.
  expectRows({{find("20, 0, 0", "1"), false, ""}}); // no such world: nothing
  TestScene scene(6);                               // keeps the collision shapes
  const std::shared_ptr<World> pWorld = worlds.createWorldWithId(6, WorldInfo{});
  ASSERT_TRUE(pWorld);
  worlds.update();
  ASSERT_EQ(worlds.getWorld(6), pWorld);
  const std::shared_ptr<PhysicsBase> pPhysics = pWorld->m_pPhysics;
  ASSERT_TRUE(pPhysics);
  // Half extents of 0.125 m make boxes one cell wide. With the body at x = 20, they fill 19.875 to
  // 20.125 and 20.875 to 21.125. The index of a box in the compound picks the shape of the body,
  // so their order must match that of the shapes added below.
  btCompoundShape* pCompound = scene.compound();
  pCompound->addChildShape(at(0, 0, 0), scene.box(0.125f, 0.125f, 0.125f));
  pCompound->addChildShape(at(1, 0, 0), scene.box(0.125f, 0.125f, 0.125f));
  auto pStatic = std::make_shared<StaticBody>(600u, uint16_t(6), at(20, 0, 0));
  NetObj::setSelf(std::static_pointer_cast<NetObj>(pStatic));
  m_creations.addBody(pStatic, nullptr);
  // Both shapes are given the same cell, since the search finds them by the compound's boxes and
  // then by child index: box 0 is shape 320, box 1 is shape 321.
  for (uint32_t uId : {320u, 321u}) {
    auto pShape = std::make_shared<ChildShape>(uId, kBlock, Vec3i(0, 0, 0), Vec3i(0, 0, 1), Vec3i(1, 0, 0),
                                               Vec3i(1, 1, 1), 0xFFFFFFFFu);
    NetObj::setSelf(std::static_pointer_cast<NetObj>(pShape));
    pShape->setChanged();
    m_creations.addChildShape(pShape);
    pStatic->addChildShape(pShape);
  }
  ASSERT_EQ(pStatic->getChildShape(1)->getId(), 321u);
  // In the world's own physics, out of it again before the world goes.
  struct InWorld {
    // Removes the proxy when the test ends, also when an ASSERT returns early. As a local declared
    // after the worlds and the scene, it is destroyed before them, so the physics world and the
    // collision shapes still exist at that point. Holding pPhysics itself keeps the engine alive
    // for the removal.
    std::shared_ptr<PhysicsBase> pPhysics;
    std::shared_ptr<BodyPhysicsProxy> pProxy;
    ~InWorld() { pPhysics->removeBodyProxyPair(pProxy); }
  } inWorld{pPhysics,
            std::make_shared<BodyPhysicsProxy>(uint16_t(6), 600, pCompound, 0.0f, at(20, 0, 0), uint8_t(0))};
  pPhysics->addBodyProxyPair(inWorld.pProxy);
  setFrame(1);
  pPhysics->tick(0.025f);
  pPhysics->flushRequestQueue();
  pPhysics->updateInterpolatedWorld();
  // A Game script has no world to search in. It is made beside the World runner to check that the
  // call refuses such a script instead of finding nothing.
  const int32_t iGameRef = createChunkRunner(LuaScriptClassId::Game, 41);
  ASSERT_GT(iGameRef, 0) << m_log.all();
  // From x = 20.5 the nearest faces are 0.375 m away on both sides. A radius of 0.5 sinks in by
  // 0.125 m and finds both shapes; 0.4 sinks in by only 0.025 m and finds none. The radius 0/0 is
  // not a number and is refused, since comparisons with it would be false whatever the distance.
  expectRows({
      {find("20, 0, 0", "0.3"), false, "320"},
      {find("20.5, 0, 0", "0.5"), true, "320,321"},
      // 0.025 m into each: not deep enough.
      {find("20.5, 0, 0", "0.4"), false, ""},
      {find("0, 0, 0", "2"), false, ""},
      {find("20, 0, 0", "0/0"), false, "error: finite number expected, got"},
      {find("20, 0, 0", "'one'"), false, "error: number expected, got string"},
      {"return bv.shape.shapesInSphere(bv.vec3.zero())", false, "error: Expected 2 arguments (got 1)"},
      {"return bv.shape.shapesInSphere(1, 1)", false, "error: Vec3 expected, got number"},
      {"return blk:shapesInSphere(1)", false, "error: Vec3 expected, got userdata"},
  });
  EXPECT_NE(runChunk(iGameRef, "return bv.shape.shapesInSphere(bv.vec3.new(20, 0, 0), 1)", true)
                .find("Calling world dependent functions in a no world script!"),
            std::string::npos);
}

// bv.shape's creations: a part or a block on a new body of its own at the given place (dynamic
// and forced unless told otherwise) and a joint on a shape, all waiting for the next tick but
// answering at once; every refusal makes nothing.
TEST_F(ShapeHandleScriptTest, NewPartsBlocksAndJointsAnswerAtOnceAndRefusalsMakeNothing) {
  // Used as a place, and in refused calls also as a size or a direction, so those rows fail for
  // the reason they name and not for a bad vector.
  const std::string sV = "bv.vec3.new(1, 2, 3)";
  // A quarter turn round z takes x to y and y to -x. The part's half size (0.125, 0.25, 0.375)
  // becomes (-0.25, 0.125, 0.375), and added to (1, 2, 3) that is the expected 0.75, 2.125, 3.375.
  // Without the turn the sum is 1.125, 2.25, 3.375.
  const std::string sTurn = "bv.quat.angleAxis(math.pi / 2, bv.vec3.new(0, 0, 1))";
  const int32_t iGameRef = createChunkRunner(LuaScriptClassId::Game, 41);
  ASSERT_GT(iGameRef, 0) << m_log.all();
  // A bearing exists in the database and is still no part, so it is refused like a block or an
  // unknown uuid. The last row counts the block's joints and must stay last: it shows that none of
  // the refused createJoint calls left one behind. The later count of 3 also starts from this
  // zero.
  expectRows({
      {"bv.shape.createPart(uPart)", true, "error: Expected at least 2 arguments (got 1)"},
      {"bv.shape.createPart(uPart, " + sV + ", nil, true, true, 1)", true,
       "error: Expected at most 5 arguments (got 6)"},
      {"bv.shape.createPart(uPart, " + sV + ", " + sV + ")", true, "error: Quat expected, got userdata"},
      {"bv.shape.createPart(uPart, " + sV + ", nil, 1)", true, "error: boolean expected, got number"},
      {"bv.shape.createPart(uPart, 4)", true, "error: Vec3 expected, got number"},
      {"bv.shape.createPart(uBlock, " + sV + ")", true,
       "error: Created shape expected the uuid of a part, received: {" + kBlock.toString() + "}"},
      {"bv.shape.createPart(uBearing, " + sV + ")", true, "error: Created shape expected the uuid of a part"},
      {"bv.shape.createPart(uUnknown, " + sV + ")", true, "error: Created shape expected the uuid of a part"},
      {"bv.shape.createPart(uPart, " + sV + ")", false, "error: Sandbox violation: calling server function"},
      {"bv.shape.createBlock(uBlock, " + sV + ")", true, "error: Expected at least 3 arguments (got 2)"},
      {"bv.shape.createBlock(uBlock, " + sV + ", " + sV + ", nil, true, true, 1)", true,
       "error: Expected at most 6 arguments (got 7)"},
      {"bv.shape.createBlock(4, " + sV + ", " + sV + ")", true, "error: Uuid expected, got number"},
      {"bv.shape.createBlock(uPart, " + sV + ", " + sV + ")", true,
       "error: Created shape expected the uuid of a block, received: {" + kPart.toString() + "}"},
      {"bv.shape.createBlock(uBlock, bv.vec3.new(0.9, 2, 2), " + sV + ")", true,
       "error: Created shape expected a minimum size of ( 1, 1, 1 ), received: ( 0 2 2 )"},
      {"bv.shape.createBlock(uBlock, " + sV + ", " + sV + ")", false,
       "error: Sandbox violation: calling server function"},
      {"return tostring(blk.createPart) .. tostring(blk.createBlock)", true,
       "error: Unknown member 'createPart'"},
      {"blk:createJoint(uBearing, " + sV + ")", true, "error: Expected 4 arguments (got 3)"},
      {"blk:createJoint(4, " + sV + ", " + sV + ")", true, "error: Uuid expected, got number"},
      {"bv.shape.createJoint(gone, uBearing, " + sV + ", " + sV + ")", true, "error: Shape does not exist"},
      {"blk:createJoint(uUnknown, " + sV + ", " + sV + ")", true, "error: Failed to create joint"},
      {"blk:createJoint(uBearing, " + sV + ", " + sV + ")", false,
       "error: Sandbox violation: calling server function"},
      {"return #blk:getJoints()", true, "0"},
  });
  // The arguments are good, as the same call succeeds from the World runner below, so the missing
  // world is the sole reason for the refusal.
  EXPECT_NE(runChunk(iGameRef, "return bv.shape.createPart(uPart, " + sV + ")", true)
                .find("Calling world dependent functions in a no world script!"),
            std::string::npos);

  // The part's centre sits half its cells from the body's origin, turned with the body.
  expectRows({
      {kShow + "local s = bv.shape.createPart(uPart, " + sV +
           ") return tostring(bv.exists(s)) .. ' ' .. f(s.worldPosition) .. ' ' .. "
           "tostring(s.body:isDynamic())",
       true, "true 1.125 2.250 3.375 true"},
      {kShow + "local s = bv.shape.createPart(uPart, " + sV + ", " + sTurn +
           ", false) return f(s.worldPosition) .. ' ' .. tostring(s.body:isStatic())",
       true, "0.750 2.125 3.375 true"},
      {kShow + "local s = bv.shape.createBlock(uBlock, bv.vec3.new(2.5, 1, 1), bv.vec3.new(0, 0, 5)) return "
               "f(s.localPosition) .. ' ' .. f(s:getBoundingBox()) .. ' ' .. f(s.worldPosition)",
       true, "0.000 0.000 0.000 0.500 0.250 0.250 0.250 0.125 5.125"},
      // The joint's x axis is y when the direction leans most on x, else x.
      {kShow +
           "local j = blk:createJoint(uBearing, bv.vec3.new(1.5, 0, 0), bv.vec3.new(1, 1, 0)) return "
           "f(j.localPosition) .. ' ' .. f(j.xAxis) .. ' ' .. f(j.zAxis) .. ' ' .. tostring(j.shapeA == blk)",
       true, "1.000 0.000 0.000 0.000 1.000 0.000 1.000 1.000 0.000 true"},
      {kShow + "return f(bv.shape.createJoint(blk, uBearing, bv.vec3.zero(), bv.vec3.new(0, 1, 2)).xAxis) .. "
               "' ' .. "
               "f(blk:createJoint(uBearing, bv.vec3.zero(), bv.vec3.new(0, 1, 1)).xAxis)",
       true, "1.000 0.000 0.000 1.000 0.000 0.000"},
      {"return #blk:getJoints()", true, "3"},
      // A new part's controller answers through every Interactable binding before the tick.
      {"local i = bv.shape.createPart(uStack, " + sV +
           ").interactable return i:getType() .. ' ' .. tostring(i:hasSeat()) .. ' ' .. "
           "tostring(i:getSeatCharacter())",
       true, "itemStack false nil"},
  });
}

} // namespace

} // namespace shape_handle_script_test

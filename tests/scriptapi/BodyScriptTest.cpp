// The Body handle and bv.body as a world script on the host (and a joined machine) calls them: two
// bodies joined by a bearing and a static body of another world, where no physics runs. What each
// binding answers, the method table and namespace that differ, the restriction members, new bodies
// and shapes that wait for the next tick, and the errors of counts, types, sides and bodies that
// are gone.
#include "support/NetworkFakes.h"
#include "support/ScriptManagerFixture.h"

#include "body/Joint.h"
#include "body/RigidBody.h"
#include "creation/ChildShape.h"
#include "creation/CreationManager.h"
#include "network/UniqueIdProvider.h"
#include "request/RequestManager.h"
#include "scriptapi/ScriptApiHandles.h"
#include "scriptapi/ScriptApiValues.h"
#include "shape/ShapeDefinition.h"
#include "shape/ShapeManager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const Uuid kBlock = testUuid(0x71), kPart = testUuid(0x72), kBlueprintPart = testUuid(0x73);

uint16_t worldOfObject(int32_t iObjectId, uint16_t uDefault) { return iObjectId == 40 ? 6 : uDefault; }

class BodyScriptTest : public ScriptManagerTest {
protected:
  void SetUp() override {
    ScriptManagerTest::SetUp();
    ScriptApi::installCommonNamespaces();
    g_rigworkUniqueIdProvider = &m_ids;
    define(kBlock, ShapeFlag::Block);
    define(kPart, ShapeFlag::BoxCollision);
    define(kBlueprintPart, ShapeFlag::BoxCollision | ShapeFlag::Blueprint);
    m_mapTypeOverrides[LuaScriptClassId::World] = {LuaScriptClassId::World, FakeObjects::setup,
                                                   FakeObjects::getRef, worldOfObject,
                                                   LuaClassCallbacks::getTable(LuaScriptClassId::World)};
    const btTransform turned(btQuaternion(btVector3(0, 0, 1), SIMD_HALF_PI), btVector3(10, 0, 2));
    m_pA = addBody(std::make_shared<DynamicBody>(500u, uint16_t(6), turned), {300, 301});
    m_pB = addBody(std::make_shared<DynamicBody>(501u, uint16_t(6), btTransform::getIdentity()), {310});
    m_pC = addBody(std::make_shared<StaticBody>(502u, uint16_t(7), btTransform::getIdentity()), {320});
    m_pA->m_iCreationId = m_pB->m_iCreationId = 1;
    m_pC->m_iCreationId = 2;
    auto pBearing = std::make_shared<RotationalJoint>(90u, Uuid(), 0u);
    NetObj::setSelf(std::static_pointer_cast<NetObj>(pBearing));
    pBearing->attachChildA(300u, Vec3i(0, 0, 1), Vec3i(0, 0, 1), Vec3i(1, 0, 0));
    pBearing->attachChildB(310u, Vec3i(0, 0, 0), Vec3i(0, 0, 1), Vec3i(1, 0, 0));
    m_creations.addJoint(pBearing);
    m_creations.linkJoint(*pBearing);
    start(true);
    m_iRef = createChunkRunner(LuaScriptClassId::World, 40);
    ASSERT_GT(m_iRef, 0) << m_log.all();
    const std::pair<const char*, int32_t> handles[] = {{"a", 500}, {"b", 501}, {"c", 502}, {"gone", 999}};
    for (const auto& [szName, iId] : handles) {
      ScriptApi::pushBody(L, iId);
      lua_setglobal(L, szName);
    }
  }
  void TearDown() override {
    ScriptManagerTest::TearDown();
    LuaVM::setGlobalRegistrationList(nullptr);
    g_rigworkUniqueIdProvider = nullptr;
  }
  void define(const Uuid& uuid, uint32_t uFlags) {
    ShapeDefinition& def = m_shapes.m_shapeMap[uuid];
    def.m_uuid = uuid;
    def.m_uFlags = uFlags;
  }
  template <typename T>
  std::shared_ptr<T> addBody(std::shared_ptr<T> pBody, std::vector<uint32_t> vecShapes) {
    NetObj::setSelf(std::static_pointer_cast<NetObj>(pBody));
    m_creations.addBody(pBody, nullptr);
    for (uint32_t uId : vecShapes) {
      auto pShape = std::make_shared<ChildShape>(uId, kBlock, Vec3i(0, 0, 0), Vec3i(0, 0, 1), Vec3i(1, 0, 0),
                                                 Vec3i(1, 1, 1), 0u);
      NetObj::setSelf(std::static_pointer_cast<NetObj>(pShape));
      pShape->setChanged();
      m_creations.addChildShape(pShape);
      pBody->addChildShape(pShape);
    }
    return pBody;
  }
  struct Row {
    std::string sChunk;
    bool bServer;
    std::string sResult; // the result, or a part of the error after "error: "
  };
  void expectRows(const std::vector<Row>& rows) {
    for (const Row& row : rows) {
      const int iTop = lua_gettop(L);
      const std::string sResult = runChunk(m_iRef, row.sChunk, row.bServer);
      EXPECT_EQ(lua_gettop(L), iTop) << row.sChunk;
      if (row.sResult.rfind("error: ", 0) == 0)
        EXPECT_NE(sResult.find(row.sResult.substr(7)), std::string::npos)
            << row.sChunk << " gave " << sResult;
      else
        EXPECT_EQ(sResult, row.sResult) << row.sChunk;
    }
  }

  ScopedRole m_host{ScopedRole::Host, 1};
  UniqueIdProvider m_ids;
  ShapeManager m_shapes;
  CreationManager m_creations;
  RequestManager m_requests;
  std::shared_ptr<DynamicBody> m_pA, m_pB;
  std::shared_ptr<StaticBody> m_pC;
  int32_t m_iRef = -1;
};

// The ids of a table of handles, joined by commas.
constexpr const char* kIds = "local function ids(t) local s = {} for i, h in ipairs(t) do s[i] = h.id end "
                             "return table.concat(s, ',') end ";

TEST_F(BodyScriptTest, EachBindingAnswersAndRefusesWhatItShould) {
  const std::string P = kIds;
  expectRows({
      {"return a:getId() .. ' ' .. a.id .. ' ' .. bv.body.getId(gone)", false, "500 500 999"},
      {"return a:getCreationId()", true, "1"},
      {"return a:getCreationId()", false, "error: Sandbox violation: calling server function"},
      {P + "return ids(a:getShapes()) .. ' ' .. ids(bv.body.getShapes(b))", true, "300,301 310"},
      {P + "return ids(a:getJoints()) .. ' ' .. #b:getJoints()", true, "90 0"},
      {P + "return ids(b:getCreationShapes()) .. ' ' .. ids(a:getCreationJoints())", true, "300,301,310 90"},
      {"return #a:getCreationBodies() .. ' ' .. #bv.body.getCreationBodies(c)", true, "2 1"},
      {"local t = bv.body.getCreationsFromBodies({a, b, c}) return #t .. ' ' .. #t[1] + #t[2]", true, "2 3"},
      {"return bv.body.getCreationsFromBodies({a, gone})", true, "error: Body does not exist"},
      {"return bv.body.getCreationsFromBodies({a, 4})", true, "error: Body expected, got number"},
      {"return tostring(a.isDynamic and a:isDynamic()) .. ' ' .. tostring(c:isStatic()) .. ' ' .. "
       "tostring(bv.body.isOnLift(a))",
       true, "true true false"},
      // Without a physics twin: the neutral values.
      {"local q = a.worldRotation local v = a.velocity return q.w .. ' ' .. v:length() .. ' ' .. "
       "a.centerOfMassPosition:length() .. ' ' .. bv.body.getWorldRotation(a).w",
       true, "1 0 0 1"},
      {"return a:getWorldRotation()", true, "error: Unknown member 'getWorldRotation' in userdata"},
      {"local p = a:transformPoint(bv.vec3.new(1, 0, 0)) return string.format('%.1f %.1f %.1f', p.x, p.y, "
       "p.z)",
       false, "10.0 1.0 2.0"},
      {P + "return ids(bv.body.getAllBodies())", true, "500,501"},
      {"return bv.body.getAllBodies(1)", true, "error: Expected 0 arguments (got 1)"},
      {"return bv.body.getAllBodies()", false, "error: Sandbox violation: calling server function"},
      {"a.mass = 3", true, "error: Cannot modify member 'mass' in userdata"},
      {"a.buildable = true", false, "error: Sandbox violation: calling server function"},
      {"return gone.mass", true, "error: Body does not exist"},
      {"return bv.body.getMass(bv.vec3.zero())", true, "error: Body expected, got userdata"},
      {"return a:getMass(1)", true, "error: Expected 1 arguments (got 2)"},
      {"return a:transformPoint()", true, "error: Expected 2 arguments (got 1)"},
      {"return a:hasChanged('soon')", true, "error: number expected, got string"},
      {"return a:createBlock(bv.uuid.new('" + kPart.toString() + "'), bv.vec3.one(), bv.vec3.zero())", true,
       "error: Created shape expected the uuid of a block, received: {"},
      {"return a:createBlock(bv.uuid.new('" + kBlock.toString() +
           "'), bv.vec3.new(0.9, 2, 2), bv.vec3.zero())",
       true, "error: Created shape expected a minimum size of ( 1, 1, 1 ), received: ( 0 2 2 )"},
      {"return a:createPart(bv.uuid.new('" + kBlock.toString() +
           "'), bv.vec3.zero(), bv.vec3.new(0, 0, 1), bv.vec3.new(1, 0, 0))",
       true, "error: Created shape expected the uuid of a part, received: {"},
      {"return a:createPart(bv.uuid.new('" + kBlueprintPart.toString() +
           "'), bv.vec3.zero(), bv.vec3.new(0, 0, 1), bv.vec3.new(1, 0, 0))",
       true, "error: Created shape dosen't support blueprint shapes, received: {"},
      {"return bv.body.createBody(bv.vec3.zero(), bv.vec3.zero())", true,
       "error: Quat expected, got userdata"},
      {"return bv.body.createBody(bv.vec3.zero(), nil, 1)", true, "error: boolean expected, got number"},
      {"return bv.body.createBody()", true, "error: Expected at least 1 arguments (got 0)"},
  });
}

// A set bit forbids; while the game's restrictions are off every getter but conversion to
// dynamic allows. Nil counts as false; an unchanged byte does not mark the body changed.
TEST_F(BodyScriptTest, RestrictionMembersSetTheirBitsAndTheGettersFollowTheGamesSwitch) {
  const struct {
    const char* szChunk;
    uint8_t uFlags;
    const char* szResult;
  } rows[] = {
      {"a.buildable = false return tostring(a.buildable)", 0x02, "true"},
      {"a:setPaintable(nil) return tostring(a:isPaintable())", 0x06, "true"},
      {"a.buildable = true return tostring(a.buildable)", 0x04, "true"},
      {"a.convertableToDynamic = false return tostring(a.convertableToDynamic)", 0x84, "false"},
      {"bv.body.setConvertibleToDynamic(a, true) return tostring(a:isConvertibleToDynamic())", 0x04, "true"},
      {"a.erasable = false a.usable = false a.liftable = false a.connectable = false a.destructable = false "
       "return tostring(a.erasable)",
       0x7D, "true"},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(runChunk(m_iRef, row.szChunk, true), row.szResult) << row.szChunk << m_log.all();
    EXPECT_EQ(m_pA->m_uRestrictions, row.uFlags) << row.szChunk;
  }
  const int32_t iRevision = m_pA->getRevision();
  EXPECT_EQ(runChunk(m_iRef, "a.erasable = false return 'ok'", true), "ok");
  EXPECT_EQ(m_pA->getRevision(), iRevision) << "an unchanged byte is no change";
  EXPECT_EQ(runChunk(m_iRef, "a.erasable = true return 'ok'", true), "ok");
  EXPECT_EQ(m_pA->getRevision(), iRevision + 1);
}

// New bodies and shapes have ids at once and resolve through the request manager until the tick
// adds them; a shape on a live body waits as a request of its own.
TEST_F(BodyScriptTest, NewBodiesAndShapesWaitForTheNextTickButResolveAtOnce) {
  const std::string sBlock = "bv.uuid.new('" + kBlock.toString() + "')";
  const std::string sResult = runChunk(
      m_iRef,
      "local n = bv.body.createBody(bv.vec3.new(0, 0, 5), nil, false) "
      "local s = n:createBlock(" +
          sBlock +
          ", bv.vec3.new(2, 1, 1), bv.vec3.new(-0.5, 0, 0)) "
          "local t = a:createBlock(" +
          sBlock +
          ", bv.vec3.one(), bv.vec3.new(3, 0, 0), false) "
          "return tostring(n:isStatic()) .. ' ' .. tostring(s.body == n) .. ' ' .. #bv.body.getAllBodies() "
          ".. ' ' .. "
          "tostring(bv.exists(n)) .. ' ' .. #a:getShapes() .. ' ' .. s.id .. ' ' .. t.id .. ' ' .. n.id",
      true);
  // The new body's block belongs to it at once; the live body's waits for the tick.
  EXPECT_EQ(sResult.substr(0, 18), "true true 2 true 2") << sResult << m_log.all();
  ASSERT_EQ(m_pA->getShapeCount(), 2u);
  std::vector<uint32_t> vecIds;
  for (size_t i = 0, j = 18; i < 3; ++i) {
    const size_t k = sResult.find(' ', j + 1);
    vecIds.push_back(uint32_t(std::stoul(sResult.substr(j + 1, k - j - 1))));
    j = k;
  }
  const std::shared_ptr<ChildShape> pOnNew = m_requests.findPendingShape(vecIds[0]);
  const std::shared_ptr<ChildShape> pOnLive = m_requests.findPendingShape(vecIds[1]);
  ASSERT_TRUE(pOnNew && pOnLive);
  EXPECT_EQ(pOnNew->getPosition(), Vec3i(0, 0, 0)) << "-0.5 truncates toward zero";
  EXPECT_EQ(pOnNew->getSize(), Vec3i(2, 1, 1));
  EXPECT_EQ(pOnLive->getPosition(), Vec3i(3, 0, 0));
  ASSERT_TRUE(m_requests.findPendingBody(vecIds[2]));
  EXPECT_TRUE(m_requests.findPendingBody(vecIds[2])->isStaticBody());
}

} // namespace

// The collision filter of every proxy kind, which pairs of kinds may touch, and the contact-result
// callbacks of the overlap queries.
#include "body/AreaTrigger.h"
#include "body/BodyPhysicsProxy.h"
#include "body/CharacterPhysicsProxy.h"
#include "body/JointPhysicsProxy.h"
#include "body/Lift.h"
#include "body/TerrainProxies.h"
#include "physics/PhysicsQueries.h"
#include "physics/TunnelCatcherPhysicsProxy.h"
#include "support/AssertCapture.h"

#include <BulletCollision/BroadphaseCollision/btDbvtBroadphase.h>
#include <BulletCollision/CollisionDispatch/btCollisionDispatcher.h>
#include <BulletCollision/CollisionDispatch/btDefaultCollisionConfiguration.h>
#include <BulletCollision/CollisionShapes/btBoxShape.h>
#include <BulletCollision/CollisionShapes/btCompoundShape.h>
#include <BulletDynamics/Dynamics/btRigidBody.h>
#include <gtest/gtest.h>

#include <map>
#include <string>

namespace filter_and_contact_test {

namespace {

// One proxy of each kind, plus the variants whose flags change the mask. The bodies use the box by
// address, so it is declared before them and outlives them.
struct Kinds {
  btBoxShape box{btVector3(0.5f, 0.5f, 0.5f)};
  BodyPhysicsProxy dynamicBody{1, 1, &box, 1.0f, btTransform::getIdentity(), BodyPhysicsProxyFlags::Dynamic};
  BodyPhysicsProxy staticBody{1, 2, &box, 0.0f, btTransform::getIdentity(), 0};
  BodyJointPhysicsProxy dynamicPiece, staticPiece;
  CharacterPhysicsProxy character;
  AreaTriggerProxy trigger;
  WaterAreaTriggerProxy water;
  TerrainSurfacePhysicsProxy surface;
  TerrainAssetPhysicsProxy asset;
  HarvestablePhysicsProxy harvestable, harvestableNoBodies;
  LiftPhysicsProxy lift{1, 1, 0};
  JointPhysicsProxy joint;
  RagdollPhysicsProxy ragdoll;
  TunnelCatcherPhysicsProxy catcher;
  // The two flags act on the mask only. A dynamic piece gets 0xE7A7 where a static one has 0x6025,
  // and the harvestable loses bit 0x1, the group of dynamic bodies: 0x402D becomes 0x402C.
  Kinds() {
    dynamicPiece.m_bIsDynamic = true;
    harvestableNoBodies.m_bCollideDynamicBodies = false;
  }
  // The names are the keys by which the table test finds its expected values, so a kind added here
  // needs a row there. The pointers are valid only as long as this object lives.
  std::map<std::string, const PhysicsProxy*> all() const {
    return {{"dynamic body", &dynamicBody},
            {"static body", &staticBody},
            {"dynamic piece", &dynamicPiece},
            {"static piece", &staticPiece},
            {"character", &character},
            {"trigger", &trigger},
            {"water", &water},
            {"surface", &surface},
            {"asset", &asset},
            {"harvestable", &harvestable},
            {"lift", &lift},
            {"joint", &joint},
            {"ragdoll", &ragdoll},
            {"catcher", &catcher},
            {"harvestable, no bodies", &harvestableNoBodies}};
  }
};

// Both sides must accept each other. A joint's mask takes everything, but its group 0x800 is not
// in a dynamic body's mask 0xE7AF, so the two do not touch. Water has group 0x18, of which that
// mask holds only 0x8, and this one shared bit is enough.
bool touch(const PhysicsProxy& a, const PhysicsProxy& b) {
  return (a.getCollisionGroup() & b.getCollisionMask()) != 0 &&
         (b.getCollisionGroup() & a.getCollisionMask()) != 0;
}

TEST(CollisionFilter, EveryKindHasTheGroupAndMaskOfTheTable) {
  const Kinds kinds;
  const std::map<std::string, std::pair<uint32_t, uint32_t>> expected = {
      {"dynamic body", {0x1, 0xE7AF}},
      {"static body", {0x2, 0x602D}},
      {"dynamic piece", {0x1000, 0xE7A7}},
      {"static piece", {0x1000, 0x6025}},
      {"character", {0x4, 0xE7AF}},
      {"trigger", {0x8, 0x627}},
      {"water", {0x18, 0x627}},
      {"surface", {0x80, 0x6025}},
      {"asset", {0x100, 0x6025}},
      {"harvestable", {0x200, 0x402D}},
      {"harvestable, no bodies", {0x200, 0x402C}},
      {"lift", {0x400, 0x602D}},
      {"joint", {0x800, 0xFFFFFFFF}},
      {"ragdoll", {0x2000, 0x2000}},
      {"catcher", {0xFFFFFFFF, 0x6025}},
  };
  for (const auto& [sName, pProxy] : kinds.all()) {
    // Checked before the lookups below, because at() throws for a name that has no row.
    ASSERT_TRUE(expected.count(sName)) << sName;
    // Compared as unsigned, so that a filter with all bits set reads as 0xFFFFFFFF and not as -1.
    EXPECT_EQ(uint32_t(pProxy->getCollisionGroup()), expected.at(sName).first) << sName;
    EXPECT_EQ(uint32_t(pProxy->getCollisionMask()), expected.at(sName).second) << sName;
  }
  EXPECT_TRUE(kinds.water.isWater());
  EXPECT_FALSE(kinds.trigger.isWater());
}

TEST(CollisionFilter, PairsOfKinds) {
  const Kinds k;
  // Holds references into the kinds above, which must outlive the table.
  struct Case {
    const PhysicsProxy& a;
    const PhysicsProxy& b;
    bool bTouch;
    const char* szWhy;
  };
  const Case arrCases[] = {
      {k.dynamicBody, k.staticBody, true, "a dynamic body lands on a static one"},
      {k.dynamicBody, k.dynamicBody, true, "dynamic bodies collide"},
      {k.staticBody, k.staticBody, false, "static bodies never touch"},
      {k.staticBody, k.surface, false, "nor does a static body touch the terrain"},
      {k.dynamicBody, k.surface, true, "dynamic bodies stand on the terrain"},
      {k.dynamicBody, k.water, true, "water through the trigger bit"},
      {k.trigger, k.surface, false, "triggers do not see the terrain"},
      {k.trigger, k.lift, true, "triggers see lifts"},
      {k.harvestable, k.dynamicBody, true, "harvestables stop bodies"},
      {k.harvestableNoBodies, k.dynamicBody, false, "unless the flag is cleared"},
      {k.harvestableNoBodies, k.trigger, true, "triggers still reach it"},
      {k.joint, k.dynamicBody, false, "joint objects touch nothing"},
      {k.joint, k.character, false, ""},
      {k.dynamicPiece, k.dynamicBody, false, "joint pieces only answer queries that name them"},
      {k.dynamicPiece, k.trigger, false, ""},
      {k.staticPiece, k.staticBody, false, "a static piece is like the terrain"},
      {k.ragdoll, k.ragdoll, true, "ragdolls among themselves"},
      {k.ragdoll, k.dynamicBody, false, ""},
      {k.catcher, k.dynamicBody, true, "the tunnel catcher catches bodies"},
      {k.catcher, k.surface, false, ""},
  };
  for (const Case& c : arrCases) {
    EXPECT_EQ(touch(c.a, c.b), c.bTouch) << c.szWhy;
    EXPECT_EQ(touch(c.b, c.a), c.bTouch) << c.szWhy;
  }
}

// A collision world with a query box and bodies around it.
class ContactFixture : public ::testing::Test {
protected:
  // The dispatcher and the world take addresses of members, so the configuration, dispatcher and
  // broadphase have to be declared before the world.
  ContactFixture() : m_dispatcher(&m_configuration), m_world(&m_dispatcher, &m_broadphase, &m_configuration) {
    m_query.setCollisionShape(&m_box);
    m_query.setWorldTransform(btTransform::getIdentity());
    // All bits in group and mask, so the query box itself excludes nothing.
    m_world.addCollisionObject(&m_query, -1, -1);
  }
  ~ContactFixture() override {
    for (btCollisionObject* p : m_vecAdded)
      m_world.removeCollisionObject(p);
    m_world.removeCollisionObject(&m_query);
  }
  // Adds the body with the filter of its proxy, as the result callbacks tell bodies apart by their
  // group.
  void add(PhysicsProxy& proxy) {
    btCollisionObject* p = proxy.m_pDynamicsWorldRigidBody;
    m_world.addCollisionObject(p, proxy.getCollisionGroup(), proxy.getCollisionMask());
    m_vecAdded.push_back(p);
  }
  btDefaultCollisionConfiguration m_configuration;
  btCollisionDispatcher m_dispatcher;
  btDbvtBroadphase m_broadphase;
  btCollisionWorld m_world;
  btBoxShape m_box{btVector3(0.5f, 0.5f, 0.5f)};
  btCollisionObject m_query;
  std::vector<btCollisionObject*> m_vecAdded;
};

TEST_F(ContactFixture, ThePenetrationListKeepsOneRecordPerBodyAndChild) {
  // Body 5: two children both deep in the query box, one far away; body 6 only grazes it.
  btCompoundShape compound;
  btBoxShape small(btVector3(0.2f, 0.2f, 0.2f));
  // The first two children span 0.1 to 0.5 on either side of the centre and lie wholly inside the
  // query box, each about 0.4 deep. The third begins at 4.8, far outside. Their order here gives
  // the child indices 0 and 1 checked below.
  compound.addChildShape(btTransform(btQuaternion::getIdentity(), btVector3(0.3f, 0, 0)), &small);
  compound.addChildShape(btTransform(btQuaternion::getIdentity(), btVector3(-0.3f, 0, 0)), &small);
  compound.addChildShape(btTransform(btQuaternion::getIdentity(), btVector3(5, 0, 0)), &small);
  BodyPhysicsProxy deep(1, 5, &compound, 1.0f, btTransform::getIdentity(), BodyPhysicsProxyFlags::Dynamic);
  // The lower face is at 0.69 - 0.2 = 0.49, so this body reaches only 1 cm into the query box,
  // whose top is at 0.5.
  BodyPhysicsProxy graze(1, 6, &small, 1.0f, btTransform(btQuaternion::getIdentity(), btVector3(0, 0.69f, 0)),
                         BodyPhysicsProxyFlags::Dynamic);
  add(deep);
  add(graze);
  BodyPenetrationListResultCallback bodies(&m_query);
  m_world.contactTest(&m_query, bodies);
  // Several contact points of one child collapse into one record, and the body that is 1 cm deep
  // is left out.
  ASSERT_EQ(bodies.m_setPenetrations.size(), 2u);
  // The set is ordered, by child within the same body, so the two records can be checked one after
  // the other.
  auto it = bodies.m_setPenetrations.begin();
  EXPECT_EQ(it->iBodyId, 5);
  EXPECT_EQ(it->iChildIndex, 0);
  EXPECT_EQ(it->pObject, deep.m_pDynamicsWorldRigidBody);
  ++it;
  EXPECT_EQ(it->iBodyId, 5);
  EXPECT_EQ(it->iChildIndex, 1);

  ProxyPenetrationListResultCallback proxies(&m_query);
  m_world.contactTest(&m_query, proxies);
  // Here the child does not count: the two deep children of one body leave a single proxy.
  EXPECT_EQ(proxies.m_setProxies, std::set<PhysicsProxy*>{&deep});

  // Counts contacts deeper than 0.04 of bodies in the given group. At 0.4 the two children pass,
  // at 0.01 the grazing body does not. The count is of contact points and not of bodies, hence at
  // least 2.
  PenetrationCountContactResultCallback counted(0.04f, CollisionFilter::DynamicBody, {});
  m_world.contactTest(&m_query, counted);
  EXPECT_GE(counted.m_uCount, 2u); // the two deep children
  // The same threshold with the deep body on the ignore list: the grazing one is too shallow, so
  // nothing is left to count.
  PenetrationCountContactResultCallback ignoring(0.04f, CollisionFilter::DynamicBody,
                                                 {deep.m_pDynamicsWorldRigidBody});
  m_world.contactTest(&m_query, ignoring);
  EXPECT_EQ(ignoring.m_uCount, 0u);
  PenetrationCountContactResultCallback shallow(0.0f, CollisionFilter::DynamicBody, {});
  m_world.contactTest(&m_query, shallow);
  EXPECT_GT(shallow.m_uCount, counted.m_uCount); // the grazing body counts without a threshold
}

} // namespace

} // namespace filter_and_contact_test

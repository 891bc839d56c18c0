// Bodies and joints made by the creation manager: on the host each gets a fresh id of its kind, its
// placement and is registered at once; a client makes none; a placement that is not a number is
// reported without stopping the creation.
#include "body/Joint.h"
#include "body/RigidBody.h"
#include "core/memory/MemoryManager.h"
#include "creation/CreationManager.h"
#include "network/NetObjManager.h"
#include "network/UniqueIdProvider.h"
#include "shape/ShapeDefinition.h"
#include "shape/ShapeManager.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>
#include <json/value.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>

namespace creation_object_factory_tests {

namespace {

const Uuid kBearing = Uuid::fromString("e0000000-0000-4000-8000-000000000001");
const Uuid kSpring = Uuid::fromString("e0000000-0000-4000-8000-000000000002");
const Uuid kPiston = Uuid::fromString("e0000000-0000-4000-8000-000000000003");
const Uuid kGeneric = Uuid::fromString("e0000000-0000-4000-8000-000000000004");
const Uuid kUnknown = Uuid::fromString("e0000000-0000-4000-8000-0000000000ff");
// Every counter of a new provider starts here.
constexpr int32_t kFirstId = 1;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

class CreationFactoryTest : public ::testing::Test {
protected:
  void SetUp() override {
    g_rigworkUniqueIdProvider = &m_ids;
    for (auto [uuid, uFlag] :
         {std::pair{kBearing, ShapeFlag::Bearing}, std::pair{kSpring, ShapeFlag::Spring},
          std::pair{kPiston, ShapeFlag::Piston}, std::pair{kGeneric, ShapeFlag::GenericRotational}}) {
      ShapeDefinition& def = m_shapes.m_shapeMap[uuid];
      def.m_uuid = uuid;
      def.m_uFlags = uFlag;
    }
  }
  void TearDown() override { g_rigworkUniqueIdProvider = nullptr; }
  void becomeClient() { m_pNetObjects.reset(); }

  LogCapture m_log{LogCapture::Asserts::Apart};
  std::optional<NetObjManager> m_pNetObjects{std::in_place}; // this process hosts
  UniqueIdProvider m_ids;
  ShapeManager m_shapes;
  CreationManager m_creations;
};

struct BodyKind {
  const char* szName;
  uint8_t uSubType;
  std::function<std::shared_ptr<RigidBody>(CreationManager&, const Vec3&, const Quat&)> fnCreate;
  const char* szClientAssert;
};

const BodyKind kBodyKinds[] = {
    {"static", 1,
     [](CreationManager& m, const Vec3& o, const Quat& r) { return m.createStaticBody(o, r, 4); },
     "0 && \"Create StaticBody on client :o\""},
    {"dynamic", 2,
     [](CreationManager& m, const Vec3& o, const Quat& r) {
       return m.createDynamicBody(o, r, 4, Vec3(1.0f, 2.0f, 3.0f), Vec3(0.0f, 0.0f, 0.5f));
     },
     "0 && \"Create DynamicBody on client :o\""},
    {"ghost", 19, [](CreationManager& m, const Vec3& o, const Quat& r) { return m.createGhostBody(o, r, 4); },
     "0 && \"Create GhostBody on client :o\""},
};

TEST_F(CreationFactoryTest, HostBodiesAreRegisteredWithFreshIdsAndTheirPlacement) {
  const Quat turn(0.0f, 0.0f, 0.0f, 1.0f);
  for (const BodyKind& kind : kBodyKinds) {
    SCOPED_TRACE(kind.szName);
    const int32_t iExpectedId = kFirstId + int32_t(&kind - kBodyKinds);
    std::shared_ptr<RigidBody> pBody = kind.fnCreate(m_creations, Vec3(8.0f, -4.0f, 2.0f), turn);
    ASSERT_NE(pBody, nullptr);
    EXPECT_EQ(pBody->getBodyId(), iExpectedId);
    EXPECT_EQ(pBody->getSubType(), kind.uSubType);
    EXPECT_EQ(pBody->getWorldId(), 4);
    EXPECT_EQ(pBody->getGridOrigin(), Vec3(8.0f, -4.0f, 2.0f));
    EXPECT_EQ(pBody->getGridRotation(), turn);
    EXPECT_EQ(m_creations.getBody(pBody->getBodyId()), pBody);
    EXPECT_EQ(pBody->getSelf(), pBody) << "the body hands out pointers to itself";
  }
  auto pDynamic = std::dynamic_pointer_cast<DynamicBody>(m_creations.getBody(kFirstId + 1));
  ASSERT_NE(pDynamic, nullptr);
  EXPECT_EQ(pDynamic->m_initialLinearVelocity, Vec3(1.0f, 2.0f, 3.0f));
  EXPECT_EQ(pDynamic->m_initialAngularVelocity, Vec3(0.0f, 0.0f, 0.5f));
  EXPECT_EQ(m_log.asserts().size(), 0u);
}

TEST_F(CreationFactoryTest, AClientMakesNoBodyAndNoJoint) {
  becomeClient();
  for (const BodyKind& kind : kBodyKinds) {
    EXPECT_EQ(kind.fnCreate(m_creations, Vec3(0.0f), Quat(1.0f, 0.0f, 0.0f, 0.0f)), nullptr) << kind.szName;
    EXPECT_EQ(m_log.exactAssertCount(kind.szClientAssert), 1u) << kind.szName;
  }
  // Every joint kind reports the same text.
  EXPECT_EQ(m_creations.createJoint(kPiston, 0), nullptr);
  EXPECT_EQ(m_creations.createJoint(kBearing, 0), nullptr);
  EXPECT_EQ(m_log.exactAssertCount("0 && \"Create RotationalJoint on client :o\""), 2u);
  EXPECT_TRUE(m_creations.getBodyIds().empty());
}

// Memory running out for a body (or its block grid): the allocator's line names the creation
// manager, nothing is registered, and the next body is made as usual.
TEST_F(CreationFactoryTest, ABodyThatCouldNotBeAllocatedIsNotRegistered) {
  for (const BodyKind& kind : kBodyKinds)
    for (uint32_t uSucceeding : {0u, 1u}) { // the body itself, then its grid
      SCOPED_TRACE(kind.szName);
      LogCapture log{LogCapture::Asserts::Apart};
      MemoryManager::failSingleAllocationAfter(uSucceeding);
      EXPECT_EQ(kind.fnCreate(m_creations, Vec3(0.0f), Quat(1.0f, 0.0f, 0.0f, 0.0f)), nullptr);
      EXPECT_TRUE(log.contains("Single memory allocation failed (")) << uSucceeding;
      EXPECT_TRUE(log.contains("CreationManager.cpp:")) << uSucceeding;
      EXPECT_TRUE(m_creations.getBodyIds().empty());
    }
  ASSERT_NE(m_creations.createStaticBody(Vec3(0.0f), Quat(1.0f, 0.0f, 0.0f, 0.0f), 1), nullptr);
  EXPECT_EQ(m_creations.getBodyIds().size(), 1u);
}

// A placement that is not a number is reported component by component, and the body is still made
// and registered.
TEST_F(CreationFactoryTest, NotANumberIsReportedAndTheBodyStillMade) {
  std::shared_ptr<DynamicBody> pBody =
      m_creations.createDynamicBody(Vec3(0.0f, kNaN, 0.0f), Quat(kNaN, 0.0f, 0.0f, 0.0f), 1,
                                    Vec3(0.0f, 0.0f, kNaN), Vec3(kNaN, 0.0f, 0.0f));
  ASSERT_NE(pBody, nullptr);
  EXPECT_EQ(m_creations.getBody(pBody->getBodyId()), pBody);
  for (const char* szText :
       {"!isnan( (tr).getRotation().w() )", "!isnan( (tr).getOrigin().y() )",
        "!isnan( (vInitialLinearVelocity.toBt()).z() )", "!isnan( (vInitialAngularVelocity.toBt()).x() )"})
    EXPECT_EQ(m_log.exactAssertCount(szText), 1u) << szText;
  EXPECT_EQ(m_log.asserts().size(), 4u);
}

TEST_F(CreationFactoryTest, JointsByKindAreRegisteredWithIdsOfTheirCounter) {
  struct Case {
    Uuid uuid;
    JointType eType;
  };
  const Case cases[] = {{kBearing, JointType_Rotational},
                        {kSpring, JointType_Spring},
                        {kPiston, JointType_Piston},
                        {kGeneric, JointType_GenericRotational}};
  int32_t iExpectedId = kFirstId;
  for (const Case& c : cases) {
    std::shared_ptr<Joint> pJoint = m_creations.createJoint(c.uuid, 0x11223344u);
    ASSERT_NE(pJoint, nullptr) << c.uuid.toString();
    EXPECT_EQ(pJoint->getJointType(), c.eType);
    EXPECT_EQ(int32_t(pJoint->getId()), iExpectedId++);
    EXPECT_EQ(pJoint->getUuid(), c.uuid);
    EXPECT_EQ(pJoint->getColor(), 0x11223344u);
    EXPECT_EQ(m_creations.getJoint(pJoint->getId()), pJoint);
    EXPECT_EQ(pJoint->getSelf(), pJoint);
  }
  // A uuid the shape database does not hold: nothing, quietly, and no id drawn.
  EXPECT_EQ(m_creations.createJoint(kUnknown, 0), nullptr);
  EXPECT_EQ(m_log.asserts().size(), 0u);
  EXPECT_EQ(m_ids.getNextId(1), iExpectedId);
  // Bodies keep counting on their own counter.
  EXPECT_EQ(m_creations.createStaticBody(Vec3(0.0f), Quat(1.0f, 0.0f, 0.0f, 0.0f), 1)->getBodyId(), kFirstId);
}

} // namespace

// A placed spring is as long as its part says; what its part cannot say leaves it one cell long.
TEST_F(CreationFactoryTest, ASpringTakesItsLengthFromItsPart) {
  const struct {
    const char* szName;
    Json::Value data;
    int32_t iLength;
  } cases[] = {
      {"no script data", Json::Value(), 1},
      {"a length",
       [] {
         Json::Value v;
         v["length"] = 6;
         return v;
       }(),
       6},
      {"a length of zero",
       [] {
         Json::Value v;
         v["length"] = 0;
         return v;
       }(),
       1},
      {"a length past the record",
       [] {
         Json::Value v;
         v["length"] = 70000;
         return v;
       }(),
       1},
      {"a length that is no number",
       [] {
         Json::Value v;
         v["length"] = "long";
         return v;
       }(),
       1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.szName);
    m_shapes.m_shapeMap[kSpring].m_controllerData = c.data;
    std::shared_ptr<Joint> pJoint = m_creations.createJoint(kSpring, 0u);
    ASSERT_NE(pJoint, nullptr);
    EXPECT_EQ(pJoint->getLengthInCells(), c.iLength);
  }
}

} // namespace creation_object_factory_tests

// A whole creation through the blueprint and back: a few hundred blocks and parts on two bodies
// joined by a bearing, exported as text, imported into a second world and compared block for
// block; then the bearing's host is cut away and the tick makes two creations of the two bodies.
#include "BlueprintFixture.h"

#include "body/Joint.h"
#include "body/RigidBody.h"
#include "core/task/ThreadContext.h"
#include "creation/ChildShape.h"
#include "network/NetObj.h"
#include "network/NetObjManager.h"
#include "request/CreationExporter.h"
#include "request/CreationImporter.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace creation_round_trip_test {

using namespace blueprinttest;

namespace {

// What a body shows, cell by cell (blocks), and its parts with their placement.
struct BodyPicture {
  // Keyed by cell, with the block's uuid text and colour as the value. A 2 x 1 x 3 block fills six
  // entries, so two bodies match when their cells match, however the cells are divided into
  // blocks.
  std::map<std::tuple<int, int, int>, std::pair<std::string, uint32_t>> mapCells;
  std::vector<std::tuple<std::string, int, int, int, int, int>> vecParts; // uuid, pos, z and x axis codes
  bool bDynamic = false;
  // Compares all three fields. World, body and creation ids are not part of the picture, which is
  // what lets a body in world 2 equal its source in world 1.
  friend bool operator==(const BodyPicture&, const BodyPicture&) = default;
};

class CreationRoundTripTest : public BlueprintTest {
protected:
  void SetUp() override {
    BlueprintTest::SetUp();
    // A raw, non-owning pointer to the fixture's id provider in a global. TearDown has to clear
    // it, or it would still point there once the fixture is gone.
    g_rigworkUniqueIdProvider = m_pIds.get();
  }
  void TearDown() override {
    g_rigworkUniqueIdProvider = nullptr;
    BlueprintTest::TearDown();
  }
  std::shared_ptr<RigidBody> body(uint16_t uWorldId) {
    std::shared_ptr<RigidBody> p = makeRigidBody(uint32_t(m_pIds->getNextId(0)), false);
    p->setWorldId(uWorldId);
    m_pCreations->addBody(p, nullptr);
    return p;
  }
  // The defaults are the unturned placement, z axis up and x axis along x. The shape is registered
  // with the manager first and then merged into the body, and picture() later finds it through the
  // body's id.
  std::shared_ptr<ChildShape> shape(const std::shared_ptr<RigidBody>& pBody, const Uuid& uuid,
                                    const Vec3i& pos, const Vec3i& size, uint32_t uColor,
                                    const Vec3i& zAxis = Vec3i(0, 0, 1),
                                    const Vec3i& xAxis = Vec3i(1, 0, 0)) {
    auto p =
        std::make_shared<ChildShape>(uint32_t(m_pIds->getNextId(2)), uuid, pos, zAxis, xAxis, size, uColor);
    NetObj::setSelf(p);
    m_pCreations->addChildShape(p);
    m_pCreations->mergeIntoBody(p, pBody);
    return p;
  }
  BodyPicture picture(const RigidBody& body) const {
    BodyPicture out;
    out.bDynamic = body.isDynamicBody();
    for (const std::shared_ptr<ChildShape>& pShape : m_pCreations->getBodyChildShapes(body.getBodyId())) {
      if (pShape->getUuid() == kBlock) {
        Vec3i min, max;
        // The bounds are half open: max is one past the last cell, so the loops stop before it.
        pShape->getCellBounds(min, max);
        for (int x = min.x; x < max.x; ++x)
          for (int y = min.y; y < max.y; ++y)
            for (int z = min.z; z < max.z; ++z)
              EXPECT_TRUE(out.mapCells
                              .emplace(std::make_tuple(x, y, z),
                                       std::make_pair(pShape->getUuid().toString(), pShape->getColor()))
                              .second)
                  << "overlapping blocks";
      } else {
        const Vec3i& p = pShape->getPosition();
        // Everything that isn't kBlock lands here, the kLogic host included. Two axis codes are
        // enough to fix a turn, since the third axis follows from them. Size and colour are not
        // recorded for parts.
        out.vecParts.emplace_back(pShape->getUuid().toString(), p.x, p.y, p.z,
                                  Vec3i::toAxis(pShape->getZAxis()), Vec3i::toAxis(pShape->getXAxis()));
      }
    }
    // Vector equality depends on order, and the comparison should not depend on the order in which
    // shapes were added to a body.
    std::sort(out.vecParts.begin(), out.vecParts.end());
    return out;
  }

  NetObjManager m_netObjects; // this process hosts
};

TEST_F(CreationRoundTripTest, ExportedCreationImportsIntoASecondWorldBlockForBlockAndSplitsWhenItsJointGoes) {
  // Body A: a 12 x 12 floor of single blocks in two colours, a wall of longer blocks, a row of
  // turned parts and the part that hosts the bearing. Body B above it: a 10 x 10 deck and parts.
  std::shared_ptr<RigidBody> pA = body(1), pB = body(1);
  size_t uShapes = 0;
  for (int x = 0; x < 12; ++x)
    for (int y = 0; y < 12; ++y, ++uShapes)
      shape(pA, kBlock, Vec3i(x, y, 0), Vec3i(1, 1, 1), (x + y) % 2 ? 0xFF0000FFu : 0xFF00FF00u);
  for (int y = 0; y < 12; ++y, ++uShapes)
    shape(pA, kBlock, Vec3i(12, y, 0), Vec3i(2, 1, 3), 0xFFFFFFFFu);
  // Pairs of z axis and x axis, perpendicular within each pair. The first is the unturned
  // placement; the others turn the part.
  const Vec3i arrAxes[][2] = {{Vec3i(0, 0, 1), Vec3i(1, 0, 0)},
                              {Vec3i(1, 0, 0), Vec3i(0, 1, 0)},
                              {Vec3i(0, -1, 0), Vec3i(0, 0, 1)},
                              {Vec3i(0, 0, -1), Vec3i(-1, 0, 0)}};
  // Two rows of twelve at y 0 and 3, cycling through the four turns. For i = 13 the part sits at
  // (1, 3, 2) with the second pair.
  for (int i = 0; i < 24; ++i, ++uShapes)
    shape(pA, kPart, Vec3i(i % 12, (i / 12) * 3, 2), Vec3i(1, 2, 1), 0xFF445566u, arrAxes[i % 4][0],
          arrAxes[i % 4][1]);
  std::shared_ptr<ChildShape> pHost = shape(pA, kLogic, Vec3i(6, 6, 1), Vec3i(1, 1, 1), 0xFF445566u);
  ++uShapes;
  std::shared_ptr<ChildShape> pHub;
  // The colour grows with x, from 0xFF102030 to 0xFF102039, so a deck that came back mirrored or
  // transposed would not match.
  for (int x = 0; x < 10; ++x)
    for (int y = 0; y < 10; ++y, ++uShapes)
      shape(pB, kBlock, Vec3i(x, y, 3), Vec3i(1, 1, 1), 0xFF102030u + uint32_t(x));
  for (int i = 0; i < 20; ++i, ++uShapes)
    shape(pB, kPart, Vec3i(i % 10, 2 * (i / 10), 4), Vec3i(1, 2, 1), 0xFF445566u, arrAxes[(i + 1) % 4][0],
          arrAxes[(i + 1) % 4][1]);
  // Fills the gap between the host at z 1 and the deck at z 3, directly above the host.
  pHub = shape(pB, kPart, Vec3i(6, 6, 2), Vec3i(1, 2, 1), 0xFF445566u);
  ++uShapes;
  auto pBearing = std::make_shared<RotationalJoint>(uint32_t(m_pIds->getNextId(1)), kBearing, 0xFF007FDFu);
  NetObj::setSelf(pBearing);
  // The link is stored on both sides: the joint holds the two shape ids, and each shape holds the
  // joint's id with its position. Both positions name the same cell, the hub's.
  pBearing->setChildShapeA(pHost->getId());
  pBearing->setChildShapeB(pHub->getId());
  pBearing->m_posA = Vec3i(6, 6, 2);
  pBearing->m_posB = Vec3i(6, 6, 2);
  pBearing->setBodyA(pA);
  pHost->addJoint(pBearing->getId(), pBearing->m_posA);
  pHub->addJoint(pBearing->getId(), pBearing->m_posB);
  m_pCreations->addJoint(pBearing);
  // 144 floor + 12 wall + 24 parts + host + 100 deck + 20 parts + hub = 302.
  ASSERT_GE(uShapes, 300u);
  m_pCreations->tick(1);
  ASSERT_EQ(pA->m_iCreationId, pB->m_iCreationId);

  // The order of this vector matters: the checks below take the first imported body as A and the
  // second as B.
  const std::string sText = RigidBody::exportBodiesToBlueprintText(
      std::vector<std::shared_ptr<RigidBody>>{pA, pB}, ExportFlag::BodyType);
  ASSERT_FALSE(sText.empty());
  CreationImporter importer(2, 0xFF, *m_pIds);
  CreationImport imported;
  ASSERT_TRUE(importer.importFromString(sText, Vec3(0.0f), Quat(1, 0, 0, 0), imported))
      << int(imported.resultCode) << " " << (reported().empty() ? std::string() : reported().back());
  addImportedCreation(imported);
  m_pCreations->tick(1);

  ASSERT_EQ(imported.vecBodies.size(), 2u);
  const std::shared_ptr<RigidBody> pA2 = imported.vecBodies[0], pB2 = imported.vecBodies[1];
  EXPECT_EQ(pA2->getWorldId(), 2);
  EXPECT_EQ(picture(*pA2), picture(*pA));
  EXPECT_EQ(picture(*pB2), picture(*pB));
  // The 12 wall blocks cover 2 x 1 x 3 = 6 cells each, so 144 + 72 = 216. A fixed number also
  // rules out two pictures that agree only because both are empty.
  EXPECT_EQ(picture(*pA2).mapCells.size(), 144u + 12u * 6u);
  ASSERT_EQ(imported.vecJoints.size(), 1u);
  const std::shared_ptr<Joint> pBearing2 = imported.vecJoints[0];
  EXPECT_EQ(pBearing2->m_posA, pBearing->m_posA);
  EXPECT_EQ(pBearing2->m_posB, pBearing->m_posB);
  // Host and hub in the second world are reached through the imported joint's shape ids, which
  // also proves that those ids resolve to registered shapes.
  std::shared_ptr<ChildShape> pHost2 = m_pCreations->getChildShape(pBearing2->m_uShapeAId);
  std::shared_ptr<ChildShape> pHub2 = m_pCreations->getChildShape(pBearing2->m_uShapeBId);
  ASSERT_TRUE(pHost2 && pHub2);
  EXPECT_EQ(pHost2->getBody(), pA2);
  EXPECT_EQ(pHub2->getBody(), pB2);
  // One creation of two bodies in the new world, apart from the original.
  EXPECT_EQ(pA2->m_iCreationId, pB2->m_iCreationId);
  EXPECT_NE(pA2->m_iCreationId, pA->m_iCreationId);
  ASSERT_EQ(m_pCreations->getCreations().count(pA2->m_iCreationId), 1u);
  EXPECT_EQ(m_pCreations->getCreations().at(pA2->m_iCreationId).m_uWorldId, 2);
  EXPECT_EQ(m_pCreations->getCreations().at(pA2->m_iCreationId).m_vecBodies.size(), 2u);

  // Cutting the bearing's host away frees body B: two creations, each with its own shapes.
  const BodyPicture before = picture(*pB2);
  const size_t uShapesA = m_pCreations->getBodyChildShapes(pA2->getBodyId()).size();
  std::set<std::shared_ptr<Joint>> setJoints;
  // Stays in force to the end of the test, so it covers both the removal and the tick after it.
  ThreadContextScope sync(ThreadContext::Synchronized);
  // setJoints is filled with the joints that went with the shape, here just the bearing.
  ASSERT_TRUE(m_pCreations->removeShape(pA2, pHost2->getId(), setJoints));
  EXPECT_EQ(setJoints, (std::set<std::shared_ptr<Joint>>{pBearing2}));
  // The split is checked only after this tick, which regroups the bodies now that no joint links
  // them.
  m_pCreations->tick(1);
  EXPECT_NE(pA2->m_iCreationId, pB2->m_iCreationId);
  const auto& creations = m_pCreations->getCreations();
  ASSERT_EQ(creations.count(pA2->m_iCreationId), 1u);
  ASSERT_EQ(creations.count(pB2->m_iCreationId), 1u);
  EXPECT_EQ(creations.at(pA2->m_iCreationId).m_vecBodies, std::vector<int32_t>{pA2->getBodyId()});
  EXPECT_EQ(creations.at(pB2->m_iCreationId).m_vecBodies, std::vector<int32_t>{pB2->getBodyId()});
  EXPECT_EQ(m_pCreations->getBodyChildShapes(pA2->getBodyId()).size(), uShapesA - 1);
  EXPECT_EQ(picture(*pB2), before);
  // The manager has dropped the joint; pBearing2 keeps the object itself alive, so its id can
  // still be read.
  EXPECT_EQ(m_pCreations->findJointState(pBearing2->getId()), nullptr);
  EXPECT_TRUE(pHub2->getJoints().empty());
  // The original in the first world is untouched.
  EXPECT_EQ(pA->m_iCreationId, pB->m_iCreationId);
}

} // namespace

} // namespace creation_round_trip_test

// What a weld test tells its contact handler: every pair that touches face to face within the
// target's creation, two shapes or a shape and a joint, with the face they share in the grid of the
// body on the far side and whether the pair joins a dangling joint's free end; the merge handler
// keeps only those.
#include "body/Joint.h"
#include "body/RigidBody.h"
#include "core/math/GridTransform.h"
#include "creation/BuildUtil.h"
#include "creation/ChildShape.h"
#include "creation/CreationManager.h"
#include "network/NetObjManager.h"
#include "network/UniqueIdProvider.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace weld_contacts_tests {

namespace {

struct Heard {
  BuildUtil::WeldContact contact;
  Vec3i min, max;
  int32_t iOtherBody = 0;
};

// Hears every pair and hands it on to the merge handler as well.
class Recorder : public BuildUtil::IContactInterface {
public:
  void onContact(const BuildUtil::WeldContact& contact, const Vec3i& min, const Vec3i& max,
                 const RigidBody& moved, const RigidBody& other) override {
    m_vecHeard.push_back({contact, min, max, other.getBodyId()});
    m_merge.onContact(contact, min, max, moved, other);
  }
  std::vector<Heard> m_vecHeard;
  BuildUtil::MergeShapesContactHandler m_merge;
};

class WeldContactsTest : public ::testing::Test {
protected:
  void SetUp() override {
    // The target: a standing block with a dangling piston on its top (reaching cell (0, 0, 1)),
    // and, 2 m along x, a standing body joined to it by a bearing under the target's block.
    m_pTarget = addBody(true, Vec3(0.0f));
    m_pTargetBlock = addBlock(m_pTarget);
    m_pDangling = addJoint<PistonJoint>(m_pTarget, m_pTargetBlock, Vec3i(0, 0, 1), Vec3i(0, 0, 1), nullptr);
    m_pBeside = addBody(true, Vec3(2.0f, 0.0f, 0.0f));
    auto pBesideBlock = addBlock(m_pBeside);
    addJoint<RotationalJoint>(m_pTarget, m_pTargetBlock, Vec3i(0, 0, -1), Vec3i(0, 0, -1), pBesideBlock);
    m_pMoved = addBody(false, Vec3(0.0f, 5.0f, 0.0f));
    m_pMovedBlock = addBlock(m_pMoved);
  }
  std::shared_ptr<RigidBody> addBody(bool bStatic, const Vec3& origin) {
    std::shared_ptr<RigidBody> p = makeRigidBody(uint32_t(m_ids.getNextId(0)), bStatic);
    p->setWorldId(1);
    p->setGridOrigin(origin);
    m_creations.addBody(p, nullptr);
    return p;
  }
  std::shared_ptr<ChildShape> addBlock(const std::shared_ptr<RigidBody>& pBody) {
    auto p = std::make_shared<ChildShape>(uint32_t(m_ids.getNextId(2)), Uuid(), Vec3i(0, 0, 0),
                                          Vec3i(0, 0, 1), Vec3i(1, 0, 0), Vec3i(1, 1, 1), 0u);
    NetObj::setSelf(p);
    m_creations.addChildShape(p);
    m_creations.mergeIntoBody(p, pBody);
    return p;
  }
  template <typename T>
  std::shared_ptr<Joint> addJoint(const std::shared_ptr<RigidBody>& pBody,
                                  const std::shared_ptr<ChildShape>& pHost, const Vec3i& cell,
                                  const Vec3i& zAxis, const std::shared_ptr<ChildShape>& pEndB) {
    auto p = std::make_shared<T>(uint32_t(m_ids.getNextId(1)), Uuid(), 0u);
    NetObj::setSelf(p);
    p->setBodyA(pBody);
    p->setChildShapeA(pHost->getId());
    p->m_posA = cell;
    p->m_zAxisA = zAxis;
    pHost->addJoint(p->getId(), cell);
    if (pEndB) {
      p->setChildShapeB(pEndB->getId());
      pEndB->addJoint(p->getId(), pEndB->getPosition());
    }
    m_creations.addJoint(p);
    return p;
  }

  LogCapture m_log{LogCapture::Asserts::Apart};
  NetObjManager m_netObjects;
  UniqueIdProvider m_ids;
  CreationManager m_creations;
  std::shared_ptr<RigidBody> m_pTarget, m_pBeside, m_pMoved;
  std::shared_ptr<ChildShape> m_pTargetBlock, m_pMovedBlock;
  std::shared_ptr<Joint> m_pDangling;
};

TEST_F(WeldContactsTest, EveryTouchingPairIsHeardWithItsFaceInTheFarBodysGrid) {
  struct Row {
    const char* szName;
    Vec3i place;    // where the moved block goes, in the target's grid
    bool bJointFar; // the far side is the dangling piston, else a block
    bool bBeside;   // the far side is on the body beside the target
    Vec3i min, max;
    bool bJoinsFreeEnd;
  };
  const Row rows[] = {
      {"beside the target's block", Vec3i(1, 0, 0), false, false, Vec3i(1, 0, 0), Vec3i(1, 1, 1), false},
      {"over the piston's free end", Vec3i(0, 0, 2), true, false, Vec3i(0, 0, 2), Vec3i(1, 1, 2), true},
      {"beside the piston", Vec3i(1, 0, 1), true, false, Vec3i(1, 0, 1), Vec3i(1, 1, 2), false},
      {"on the body beside, in its own grid", Vec3i(8, 0, 1), false, true, Vec3i(0, 0, 1), Vec3i(1, 1, 1),
       false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.szName);
    GridTransform grid;
    grid.position = row.place;
    Recorder recorder;
    ASSERT_TRUE(BuildUtil::testWeld(m_pTarget, grid, m_pMoved, {m_pMoved}, &recorder));
    ASSERT_EQ(recorder.m_vecHeard.size(), 1u);
    const Heard& heard = recorder.m_vecHeard[0];
    EXPECT_EQ(heard.contact.uObject0, m_pMovedBlock->getId());
    EXPECT_EQ(heard.contact.type0, BuildUtil::WeldContactType_Shape);
    EXPECT_EQ(heard.contact.type1,
              row.bJointFar ? BuildUtil::WeldContactType_Joint : BuildUtil::WeldContactType_Shape);
    if (row.bJointFar) {
      EXPECT_EQ(heard.contact.uObject1, m_pDangling->getId());
    }
    EXPECT_EQ(heard.iOtherBody, (row.bBeside ? m_pBeside : m_pTarget)->getBodyId());
    EXPECT_EQ(heard.min, row.min);
    EXPECT_EQ(heard.max, row.max);
    EXPECT_EQ(heard.contact.bJoinsFreeEnd, row.bJoinsFreeEnd);
    EXPECT_EQ(recorder.m_merge.m_pairs.size(), row.bJoinsFreeEnd ? 1u : 0u) << "only a free end is joined";
  }
  EXPECT_TRUE(m_log.asserts().empty()) << m_log.all();
}

} // namespace

} // namespace weld_contacts_tests

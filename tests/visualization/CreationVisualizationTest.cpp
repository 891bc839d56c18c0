// The creation ghost: which bodies it draws, in which style and by which transform, and when it
// builds its drawn set again.
#include "visualization/CreationVisualization.h"

#include "body/RigidBody.h"
#include "creation/CreationManager.h"
#include "network/NetObj.h"
#include "renderer/TransformManager.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace creation_visualization_test {

namespace {

class CreationGhost : public ::testing::Test {
protected:
  void SetUp() override {
    m_pPreviousCreations = g_rigworkCreationManager;
    g_rigworkCreationManager = &m_creations;
  }
  void TearDown() override { g_rigworkCreationManager = m_pPreviousCreations; }
  std::shared_ptr<RigidBody> body(uint32_t uId, uint16_t uWorld, bool bStatic) {
    std::shared_ptr<RigidBody> pBody = makeRigidBody(uId, bStatic);
    pBody->setWorldId(uWorld);
    NetObj::setSelf(pBody);
    m_creations.addBody(pBody, nullptr);
    return pBody;
  }

  CreationManager* m_pPreviousCreations = nullptr;
  CreationManager m_creations;
  TransformManager m_transforms;
  CreationVisualization m_ghost;
};

TEST_F(CreationGhost, TheBodiesOfTheShownWorldAreDrawnInTheirStyleOrTheValiditysByTheirTransformOrTheSlot) {
  body(11, 1, false);
  body(12, 1, true);
  body(13, 2, false); // another world
  const uint32_t uMoving = m_transforms.createTransform(11, TransformKind_Body, Mat4(1.0f));
  m_ghost.setBodies({{11, 0, 0}, {12, 0, 1}, {13, 0, 0}, {99, 0, 0}}, 1);

  m_ghost.update(1, true);
  EXPECT_EQ(m_ghost.getShownBodies(), (std::vector<int32_t>{11, 12})) << "gone and elsewhere are skipped";
  EXPECT_EQ(m_ghost.getShownStyles(), (std::vector<uint8_t>{0, 1}));
  EXPECT_TRUE(m_ghost.isDrawn());
  EXPECT_EQ(m_ghost.getQueueMask(), CreationVisualization::kValidQueueMask);
  // The moving body by its own transform, the static one by a transform of the ghost's.
  EXPECT_EQ(m_ghost.getOwnTransforms().size(), 2u);
  EXPECT_EQ(m_ghost.getOwnTransforms().count(uMoving), 1u);

  // Nothing changed: not built again; a frame that did not ask hides it.
  m_ghost.update(1, false);
  EXPECT_EQ(m_ghost.getRebuildCount(), 1u);
  EXPECT_FALSE(m_ghost.isDrawn());

  struct Row {
    const char* szName;
    bool bKnown;
    uint8_t uCode;
    int32_t iMode;
    uint32_t uHash;
    std::vector<uint8_t> vecStyles;
    uint64_t uMask;
  };
  const Row rows[] = {
      {"a known valid code draws all in it", true, 0, -1, 1, {0, 0}, CreationVisualization::kValidQueueMask},
      {"code 2 in the invalid queues", true, 2, -1, 1, {2, 2}, CreationVisualization::kInvalidQueueMask},
      {"code 3", true, 3, 3, 1, {3, 3}, CreationVisualization::kInvalidQueueMask},
      {"unknown again: each body's own", false, 0, 3, 1, {0, 1}, CreationVisualization::kValidQueueMask},
      {"a new list hash", false, 0, 3, 2, {0, 1}, CreationVisualization::kValidQueueMask},
  };
  uint32_t uRebuilds = m_ghost.getRebuildCount();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.szName);
    m_ghost.setValidity(row.bKnown, row.uCode);
    m_ghost.setMode(row.iMode);
    m_ghost.setBodies(m_ghost.getBodies(), row.uHash);
    m_ghost.update(1, true);
    EXPECT_EQ(m_ghost.getRebuildCount(), ++uRebuilds);
    EXPECT_EQ(m_ghost.getShownStyles(), row.vecStyles);
    EXPECT_EQ(m_ghost.getQueueMask(), row.uMask);
    // In a slot no body is drawn by its own transform.
    EXPECT_EQ(m_ghost.getOwnTransforms().empty(), row.iMode != CreationVisualization::kOwnTransforms);
  }

  // Another shown world: only its body.
  m_ghost.update(2, true);
  EXPECT_EQ(m_ghost.getShownBodies(), std::vector<int32_t>{13});
}

} // namespace

} // namespace creation_visualization_test

// Blocks of one body that touch, and the merging of a new block with its aligned neighbours of the
// same kind and colour into one larger block, on the block boxes of the body's grid.
#include "body/Joint.h"
#include "body/RigidBody.h"
#include "core/Assert.h"
#include "creation/BuildUtil.h"
#include "creation/ChildShape.h"
#include "creation/CreationManager.h"
#include "shape/ShapeDefinition.h"
#include "shape/ShapeManager.h"

#include <algorithm>

namespace {

bool isBlock(const ChildShape& shape) {
  return g_rigworkShapeManager && (g_rigworkShapeManager->getShapeFlags(shape.getUuid()) & ShapeFlag::Block);
}

void interval(const ChildShape& shape, const ShapeBox& box, int i, int32_t& lo, int32_t& hi) {
  lo = shape.getPosition()[i] + std::min(box.ivSize[i], 0);
  hi = shape.getPosition()[i] + std::max(box.ivSize[i], 0);
}

} // namespace

namespace BuildUtil {

bool blocksTouch(const ChildShape& a, const ChildShape& b) {
  return ShapeBox::testContact(getChildShapeBox(a), a.getPosition(), getChildShapeBox(b), b.getPosition()) ==
         ShapeBox::kFace;
}

std::vector<int32_t> collectTouchingBlocks(const ChildShape& shape, const RigidBody& body) {
  std::vector<int32_t> vecOut;
  if (shape.getChildIndex() != -1) RW_ASSERT_TEXT("cs->getCurrentIndex() == -1");
  if (!g_rigworkCreationManager) return vecOut;
  const std::vector<std::shared_ptr<ChildShape>>& vecShapes =
      g_rigworkCreationManager->getBodyChildShapes(body.getBodyId());
  for (size_t i = 0; i < vecShapes.size(); ++i)
    if (vecShapes[i].get() != &shape && blocksTouch(shape, *vecShapes[i])) vecOut.push_back(int32_t(i));
  return vecOut;
}

int32_t findMergeableBlock(const ChildShape& shape, const RigidBody& body,
                           const std::vector<int32_t>& vecCandidates, Vec3i& outSize, Vec3i& outPos) {
  if (!isBlock(shape) || !g_rigworkCreationManager) return -1;
  const std::vector<std::shared_ptr<ChildShape>>& vecShapes =
      g_rigworkCreationManager->getBodyChildShapes(body.getBodyId());
  const ShapeBox box = getChildShapeBox(shape);
  for (int32_t iIndex : vecCandidates) {
    if (iIndex < 0 || size_t(iIndex) >= vecShapes.size()) continue;
    const ChildShape& other = *vecShapes[size_t(iIndex)];
    if (&other == &shape || !isBlock(other) || other.getColor() != shape.getColor() ||
        other.getUuid() != shape.getUuid() || other.m_iShapeGroupId != -1)
      continue;
    const ShapeBox otherBox = getChildShapeBox(other);
    int iEqual = 0, iAdjacent = 0;
    Vec3i lower, upper;
    for (int i = 0; i < 3; ++i) {
      int32_t lo, hi, clo, chi;
      interval(shape, box, i, lo, hi);
      interval(other, otherBox, i, clo, chi);
      if (clo == lo && chi == hi) {
        ++iEqual;
      } else if (clo == hi || chi == lo) {
        ++iAdjacent;
      } else {
        iEqual = -3; // neither lined up nor adjoining: not this one
        break;
      }
      lower[i] = std::min(clo, lo);
      upper[i] = std::max(chi, hi);
    }
    if (iEqual != 2 || iAdjacent != 1) continue;
    outPos = lower;
    outSize = Vec3i(upper - lower);
    return iIndex;
  }
  return -1;
}

bool mergeBlocks(const std::shared_ptr<ChildShape>& pShape, const std::shared_ptr<RigidBody>& pBody) {
  if (!pShape || !pBody || !g_rigworkCreationManager || !isBlock(*pShape) || pShape->m_iShapeGroupId != -1)
    return false;
  CreationManager& creations = *g_rigworkCreationManager;
  bool bMerged = false;
  for (;;) {
    Vec3i size, position;
    const int32_t iIndex =
        findMergeableBlock(*pShape, *pBody, collectTouchingBlocks(*pShape, *pBody), size, position);
    if (iIndex < 0) break;
    // A box the shape records cannot carry stays two blocks.
    if (!ChildShape::fitsStream(position, size)) break;
    const std::shared_ptr<ChildShape> pOther =
        creations.getBodyChildShapes(pBody->getBodyId())[size_t(iIndex)];
    creations.removeChildShape(pOther->getId());
    // The swallowed block's joints now stand on the grown block.
    for (const ChildShape::JointAttachment& attachment : pOther->getJoints()) {
      pShape->addJoint(attachment.uJointId, attachment.position);
      if (std::shared_ptr<Joint> pJoint = creations.getJoint(attachment.uJointId)) {
        if (pJoint->m_uShapeAId == pOther->getId()) pJoint->m_uShapeAId = pShape->getId();
        if (pJoint->m_uShapeBId == pOther->getId()) pJoint->m_uShapeBId = pShape->getId();
        pJoint->setChanged();
      }
    }
    const std::vector<ChildShape::JointAttachment> vecMoved = pOther->getJoints();
    for (const ChildShape::JointAttachment& attachment : vecMoved)
      pOther->removeJoint(attachment.uJointId);
    if (!pOther->wantsDestroyOrUnload()) pOther->setWantsDestroy();
    pShape->setBox(position, size);
    bMerged = true;
  }
  return bMerged;
}

} // namespace BuildUtil

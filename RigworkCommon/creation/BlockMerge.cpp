// Blocks of one body that touch, and the merging of a new block with its aligned neighbours of the
// same kind and colour into one larger block, on the block boxes of the body's grid.
#include "body/BodyCompound.h"
#include "body/BodyProxyBuilder.h"
#include "body/Joint.h"
#include "body/RigidBody.h"
#include "core/Assert.h"
#include "core/Log.h"
#include "creation/BuildUtil.h"
#include "creation/ChildShape.h"
#include "creation/CreationManager.h"
#include "creation/CreationPhysicsProxies.h"
#include "shape/ShapeDefinition.h"
#include "shape/ShapeManager.h"

#include <algorithm>
#include <cmath>

namespace {

// Without a shape database no shape counts as a block, so findMergeableBlock and mergeBlocks then
// find nothing to merge.
bool isBlock(const ChildShape& shape) {
  return g_rigworkShapeManager && (g_rigworkShapeManager->getShapeFlags(shape.getUuid()) & ShapeFlag::Block);
}

// The box size carries a sign, as a turned block can reach from its position towards lower cells.
// Taking min and max against 0 puts the ends in order: position 5 with size -3 gives lo 2 and hi
// 5.
void interval(const ChildShape& shape, const ShapeBox& box, int i, int32_t& lo, int32_t& hi) {
  lo = shape.getPosition()[i] + std::min(box.ivSize[i], 0);
  hi = shape.getPosition()[i] + std::max(box.ivSize[i], 0);
}

// The shape's pipe openings in cells of its frame (none without a shape database).
std::vector<Vec3> pipeOpeningsOf(const ChildShape& shape) {
  std::vector<Vec3> vecOut;
  if (!g_rigworkShapeManager) return vecOut;
  for (const PipeOpening& opening : g_rigworkShapeManager->getPipeOpenings(shape.getUuid()))
    vecOut.push_back(opening.m_position);
  return vecOut;
}

// How a child shape stands in its body's compound: its collision shape (none for a definition the
// shape database does not know, or without one) at its local frame, and its cells.
struct CompoundEntry {
  std::shared_ptr<Shape> pShape;
  btTransform local = btTransform::getIdentity();
  Vec3i cellMin{0, 0, 0}, cellMax{0, 0, 0};
};

// The cell bounds are filled in first, so an entry without a collision shape still says which
// cells the shape takes. The raw pointer used for the local transform stays valid because the
// entry shares ownership of the collision shape.
CompoundEntry compoundEntryOf(const ChildShape& shape) {
  CompoundEntry entry;
  shape.getCellBounds(entry.cellMin, entry.cellMax);
  if (g_rigworkShapeManager && g_rigworkShapeManager->exists(shape.getUuid()))
    entry.pShape = CreationPhysicsProxies::collisionShapeOf(shape);
  if (entry.pShape)
    entry.local = childLocalTransform(
        BodyProxyShape{entry.pShape.get(), shape.getPosition(), shape.getZAxis(), shape.getXAxis()});
  return entry;
}

// Shapes closer than this to a shape's bounds are worth the exact touch test.
constexpr btScalar kCandidateMargin = 0.1f;

// The child indices of the body's shapes whose boxes in its compound meet [min, max] grown by the
// margin, in tree order; indices the children do not hold (a compound out of step) are left out.
std::vector<int32_t> neighbourCandidates(const RigidBody& body, const btVector3& min, const btVector3& max,
                                         size_t uChildren) {
  // This is the coarse pass: a box that merely comes near is listed too, so callers run the exact
  // touch test on each index.
  std::vector<int32_t> vecOut;
  const btVector3 margin(kCandidateMargin, kCandidateMargin, kCandidateMargin);
  body.m_compound.query(min - margin, max + margin, vecOut);
  std::erase_if(vecOut, [&](int32_t c) { return c < 0 || size_t(c) >= uChildren; });
  return vecOut;
}

// The children the body holds.
const std::vector<std::shared_ptr<ChildShape>>& managedChildren(const RigidBody& body) {
  return body.getChildShapes();
}

// With bBeforeOnly, candidates after the shape in the child list are left out.
template <typename TouchTest>
void updateNeighbours(const std::shared_ptr<ChildShape>& pShape, RigidBody* pBody,
                      const std::vector<std::shared_ptr<ChildShape>>& vecChildren, const TouchTest& fnTouch,
                      bool bBeforeOnly = false) {
  if (!pBody) return;
  const int32_t n = pShape->getChildIndex();
  // The index is written into other shapes' neighbour lists below, so it must name this very shape
  // in the list passed in. An unset or stale index ends the update with nothing changed.
  if (n < 0 || size_t(n) >= vecChildren.size() || vecChildren[size_t(n)] != pShape) return;
  std::vector<std::vector<int32_t>>& neighbours = pBody->m_vecShapeNeighbours;
  // The table only grows here. Candidates are kept below the child count, so both index uses at
  // the end of the loop stay in range.
  if (neighbours.size() < vecChildren.size()) neighbours.resize(vecChildren.size());
  btVector3 min, max;
  // The bounds are looked up in the compound by child index, so a shape has to be added to the
  // compound before its neighbours are updated.
  if (!pBody->m_compound.getChildBounds(n, min, max)) {
    RW_LOG_ERROR("Body ", pBody->getBodyId(), ": shape ", pShape->getId(),
                 " has no place in the body's compound; it gets no neighbours");
    return;
  }
  const std::vector<Vec3> vecOpenings = pipeOpeningsOf(*pShape);
  const BuildUtil::ShapeFrame frame = BuildUtil::getChildShapeFrame(*pShape);
  for (int32_t c : neighbourCandidates(*pBody, min, max, vecChildren.size())) {
    if (c == n || (bBeforeOnly && c > n)) continue;
    const std::shared_ptr<ChildShape>& pOther = vecChildren[size_t(c)];
    // The test can have a side effect, the reporting of an overlap, so it runs once per candidate
    // and before anything is linked. Pipes are linked only between shapes that pass it.
    if (!fnTouch(pOther)) continue;
    if (BuildUtil::pipeOpeningsMeet(vecOpenings, frame, pipeOpeningsOf(*pOther),
                                    BuildUtil::getChildShapeFrame(*pOther))) {
      pShape->m_setPipeLinks.insert(c);
      pOther->m_setPipeLinks.insert(n);
    }
    // Links are entered on both sides and appended without a look for an existing one, so running
    // the full update twice for a shape lists its pairs twice.
    neighbours[size_t(n)].push_back(c);
    neighbours[size_t(c)].push_back(n);
  }
}

} // namespace

namespace BuildUtil {

bool addToBodyCompound(RigidBody& body, const ChildShape& shape) {
  CompoundEntry entry = compoundEntryOf(shape);
  return body.m_compound.add(std::move(entry.pShape), entry.local, entry.cellMin, entry.cellMax);
}

// Only a shared face counts as touching; an overlap gives false like any other result.
bool blocksTouch(const ChildShape& a, const ChildShape& b) {
  return ShapeBox::testContact(getChildShapeBox(a), a.getPosition(), getChildShapeBox(b), b.getPosition()) ==
         ShapeBox::kFace;
}

// Answers as blocksTouch does, but an overlap also leaves a record of the common cells at the head
// of the queue. On an axis where one shape spans 0 to 4 and the other 2 to 6, the record holds 2
// to 4.
bool blocksTouchOrReportOverlap(const std::shared_ptr<ChildShape>& pA, const std::shared_ptr<ChildShape>& pB,
                                std::deque<OverlapRecord>& queue) {
  const ShapeBox boxA = getChildShapeBox(*pA), boxB = getChildShapeBox(*pB);
  switch (ShapeBox::testContact(boxB, pB->getPosition(), boxA, pA->getPosition())) {
  case ShapeBox::kFace:
    return true;
  case ShapeBox::kOverlap: {
    OverlapRecord record;
    for (int i = 0; i < 3; ++i) {
      int32_t loA, hiA, loB, hiB;
      interval(*pA, boxA, i, loA, hiA);
      interval(*pB, boxB, i, loB, hiB);
      record.min[i] = std::max(loA, loB);
      record.max[i] = std::min(hiA, hiB);
    }
    // The shape with the higher import tag goes first. On equal tags pB does, so the argument
    // order decides.
    const bool bAFirst = pA->m_iImportTag > pB->m_iImportTag;
    record.pFirst = bAFirst ? pA : pB;
    record.pSecond = bAFirst ? pB : pA;
    queue.push_front(std::move(record));
    return false;
  }
  default:
    return false;
  }
}

// The origin is the middle of the shape's box, not its position: a cell is 0.25 long, and half the
// size is added along the turned axes. Position (4, 0, 0) with size (2, 2, 2) and no turn gives
// (1.25, 0.25, 0.25).
ShapeFrame getChildShapeFrame(const ChildShape& shape) {
  const Vec3 x(shape.getXAxis()), z(shape.getZAxis());
  const Vec3 y = glm::cross(z, x);
  ShapeFrame frame;
  frame.basis = Mat3(glm::mat3(x, y, z));
  frame.origin = Vec3(shape.getPosition()) * 0.25f + frame.basis * (Vec3(shape.getSize()) * 0.125f);
  return frame;
}

// Openings count in cells from the middle of the shape, which is the origin getChildShapeFrame
// returns. One pair closer than half a cell is enough; an empty list on either side gives false.
bool pipeOpeningsMeet(const std::vector<Vec3>& vecOpeningsA, const ShapeFrame& frameA,
                      const std::vector<Vec3>& vecOpeningsB, const ShapeFrame& frameB) {
  for (const Vec3& a : vecOpeningsA) {
    const Vec3 pointA = frameA.origin + frameA.basis * (a * 0.25f);
    for (const Vec3& b : vecOpeningsB) {
      const float fDistance = glm::length(pointA - (frameB.origin + frameB.basis * (b * 0.25f)));
      // A distance of exactly 0.125 does not meet, while the negated form lets one that is not a
      // number count as meeting.
      if (!(fDistance >= 0.125f)) return true;
    }
  }
  return false;
}

void updateShapeNeighbours(const std::shared_ptr<ChildShape>& pShape) {
  const std::shared_ptr<RigidBody> pBody = pShape ? pShape->getBody() : nullptr;
  if (pBody) updateShapeNeighbours(pShape, *pBody, managedChildren(*pBody));
}

void updateShapeNeighbours(const std::shared_ptr<ChildShape>& pShape, RigidBody& body,
                           const std::vector<std::shared_ptr<ChildShape>>& vecChildren) {
  updateNeighbours(pShape, &body, vecChildren,
                   [&](const std::shared_ptr<ChildShape>& pOther) { return blocksTouch(*pShape, *pOther); });
}

// Suits a pass over a whole child list: a pair is entered once, by its later member, so shape 2
// links to 0 and 1 while 0 leaves 2 out.
void updateShapeNeighboursAmongEarlier(const std::shared_ptr<ChildShape>& pShape, RigidBody& body,
                                       const std::vector<std::shared_ptr<ChildShape>>& vecChildren) {
  updateNeighbours(
      pShape, &body, vecChildren,
      [&](const std::shared_ptr<ChildShape>& pOther) { return blocksTouch(*pShape, *pOther); }, true);
}

void updateShapeNeighboursReportingOverlaps(const std::shared_ptr<ChildShape>& pShape,
                                            std::deque<OverlapRecord>& queue) {
  const std::shared_ptr<RigidBody> pBody = pShape ? pShape->getBody() : nullptr;
  if (pBody) updateShapeNeighboursReportingOverlaps(pShape, *pBody, managedChildren(*pBody), queue);
}

void updateShapeNeighboursReportingOverlaps(const std::shared_ptr<ChildShape>& pShape, RigidBody& body,
                                            const std::vector<std::shared_ptr<ChildShape>>& vecChildren,
                                            std::deque<OverlapRecord>& queue) {
  updateNeighbours(pShape, &body, vecChildren, [&](const std::shared_ptr<ChildShape>& pOther) {
    return blocksTouchOrReportOverlap(pShape, pOther, queue);
  });
}

std::vector<int32_t> collectTouchingBlocks(const ChildShape& shape, const RigidBody& body) {
  return collectTouchingBlocks(shape, body, managedChildren(body));
}

// Works for a shape that is not a child yet, so its bounds are computed from the shape itself
// instead of being asked of the compound. The indices are not limited to blocks;
// findMergeableBlock sorts out the kinds.
std::vector<int32_t> collectTouchingBlocks(const ChildShape& shape, const RigidBody& body,
                                           const std::vector<std::shared_ptr<ChildShape>>& vecShapes) {
  std::vector<int32_t> vecOut;
  if (shape.getChildIndex() != -1) RW_ASSERT_TEXT("cs->getCurrentIndex() == -1");
  const CompoundEntry entry = compoundEntryOf(shape);
  btVector3 min, max;
  BodyCompound::boundsOf(entry.pShape.get(), entry.local, entry.cellMin, entry.cellMax, min, max);
  for (int32_t c : neighbourCandidates(body, min, max, vecShapes.size()))
    if (vecShapes[size_t(c)].get() != &shape && blocksTouch(shape, *vecShapes[size_t(c)]))
      vecOut.push_back(c);
  return vecOut;
}

int32_t findMergeableBlock(const ChildShape& shape, const RigidBody& body,
                           const std::vector<int32_t>& vecCandidates, Vec3i& outSize, Vec3i& outPos) {
  return findMergeableBlock(shape, managedChildren(body), vecCandidates, outSize, outPos);
}

// Returns the first candidate that forms an exact box with the shape, or -1. A shape spanning 0 to
// 4 on all axes and another spanning 4 to 6 on x and 0 to 4 on y and z give position (0, 0, 0) and
// size (6, 4, 4). The outputs are written only when an index is returned.
int32_t findMergeableBlock(const ChildShape& shape, const std::vector<std::shared_ptr<ChildShape>>& vecShapes,
                           const std::vector<int32_t>& vecCandidates, Vec3i& outSize, Vec3i& outPos) {
  if (!isBlock(shape)) return -1;
  const ShapeBox box = getChildShapeBox(shape);
  for (int32_t iIndex : vecCandidates) {
    if (iIndex < 0 || size_t(iIndex) >= vecShapes.size()) continue;
    const ChildShape& other = *vecShapes[size_t(iIndex)];
    // One block can carry only one colour, kind and import tag, so these must agree, and a member
    // of a shape group is left alone.
    if (&other == &shape || !isBlock(other) || other.getColor() != shape.getColor() ||
        other.getUuid() != shape.getUuid() || other.m_iImportTag != shape.m_iImportTag ||
        other.m_iShapeGroupId != -1)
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
    // Two equal axes and one adjoining axis are what make the union a full box. Blocks that meet
    // only along an edge have two adjoining axes and are refused.
    if (iEqual != 2 || iAdjacent != 1) continue;
    outPos = lower;
    outSize = Vec3i(upper - lower);
    return iIndex;
  }
  return -1;
}

// Supplies the creation manager's side of the merge: the swallowed block leaves the manager first
// and is then marked for destruction, unless it already is.
bool mergeBlocks(const std::shared_ptr<ChildShape>& pShape, const std::shared_ptr<RigidBody>& pBody) {
  if (!pShape || !pBody || !g_rigworkCreationManager) return false;
  CreationManager& creations = *g_rigworkCreationManager;
  return mergeBlocks(
      pShape, *pBody, creations.getBodyChildShapes(pBody->getBodyId()),
      [&](const std::shared_ptr<ChildShape>& pOther) {
        creations.removeChildShape(pOther->getId());
        if (!pOther->wantsDestroyOrUnload()) pOther->setWantsDestroy();
      },
      [&](uint32_t uJointId) { return creations.getJoint(uJointId); });
}

bool mergeBlocks(const std::shared_ptr<ChildShape>& pShape, const RigidBody& body,
                 const std::vector<std::shared_ptr<ChildShape>>& vecChildren, const SwallowBlock& fnSwallow,
                 const JointById& fnJoint) {
  if (!pShape || !isBlock(*pShape) || pShape->m_iShapeGroupId != -1) return false;
  bool bMerged = false;
  // Each merge changes the box, so the search starts afresh: a block that has grown from 1 to 2
  // cells may now line up with a neighbour 2 cells long that did not fit before.
  for (;;) {
    Vec3i size, position;
    const int32_t iIndex = findMergeableBlock(
        *pShape, vecChildren, collectTouchingBlocks(*pShape, body, vecChildren), size, position);
    if (iIndex < 0) break;
    // A box the shape records cannot carry stays two blocks.
    if (!ChildShape::fitsStream(position, size)) break;
    // A reference of its own, since fnSwallow may take the block out of the list while its joints
    // still have to be moved. The index must not be used after that call.
    const std::shared_ptr<ChildShape> pOther = vecChildren[size_t(iIndex)];
    fnSwallow(pOther);
    // The swallowed block's joints now stand on the grown block.
    pOther->transferJointsTo(*pShape, fnJoint);
    pShape->setBox(position, size);
    bMerged = true;
  }
  return bMerged;
}

} // namespace BuildUtil

#include "creation/BlockCut.h"

#include "body/Joint.h"
#include "body/RigidBody.h"
#include "core/Log.h"
#include "creation/CreationManager.h"
#include "creation/ShapeGroup.h"
#include "network/UniqueIdProvider.h"
#include "shape/ShapeDefinition.h"
#include "shape/ShapeManager.h"

namespace BlockCut {

namespace {
constexpr uint32_t kChildShapeIdKind = 2;
}

bool isBlock(const ChildShape& shape) {
  return g_rigworkShapeManager && (g_rigworkShapeManager->getShapeFlags(shape.getUuid()) & ShapeFlag::Block);
}

bool overlaps(const ChildShape& shape, const Vec3i& start, const Vec3i& end) {
  Vec3i min, max;
  shape.getCellBounds(min, max);
  for (int i = 0; i < 3; ++i)
    if (!(min[i] < end[i] && start[i] < max[i])) return false;
  return true;
}

// Cuts the box [start, end) out of a block: slabs along x, then y, then z, the lower one first.
// A joint goes with the first slab on whose side of the cut its cell lies.
CutBlock cutBlock(const std::shared_ptr<ChildShape>& pBlock, const Vec3i& start, const Vec3i& end) {
  CutBlock cut{pBlock, {}, {}, {}, pBlock->getJoints()};
  Vec3i min, max;
  pBlock->getCellBounds(min, max);
  auto takeJoints = [&](CutPiece& piece, auto&& fnTake) {
    std::vector<ChildShape::JointAttachment> vecKept;
    for (const ChildShape::JointAttachment& attachment : cut.vecInsideJoints)
      (fnTake(attachment.position) ? piece.vecJoints : vecKept).push_back(attachment);
    cut.vecInsideJoints = std::move(vecKept);
  };
  for (int i = 0; i < 3; ++i) {
    if (!(start[i] < max[i] && min[i] < end[i])) continue;
    const Vec3i regionMin = min, regionMax = max;
    if (start[i] > regionMin[i]) {
      CutPiece piece{regionMin, regionMax, {}};
      piece.max[i] = start[i];
      takeJoints(piece, [&](const Vec3i& p) { return p[i] < start[i]; });
      cut.vecOutside.push_back(std::move(piece));
      min[i] = start[i];
    }
    if (end[i] < regionMax[i]) {
      CutPiece piece{regionMin, regionMax, {}};
      piece.min[i] = end[i];
      takeJoints(piece, [&](const Vec3i& p) { return p[i] >= end[i]; });
      cut.vecOutside.push_back(std::move(piece));
      max[i] = end[i];
    }
  }
  cut.insideMin = min;
  cut.insideMax = max;
  return cut;
}

std::vector<std::shared_ptr<ChildShape>> addOutsidePieces(const CutBlock& cut,
                                                          const std::shared_ptr<RigidBody>& pBody) {
  std::vector<std::shared_ptr<ChildShape>> vecPieces;
  CreationManager& creations = *g_rigworkCreationManager;
  for (const CutPiece& piece : cut.vecOutside) {
    auto pPiece = NetObj::allocate<ChildShape>(
        __FILE__, __LINE__, uint32_t(g_rigworkUniqueIdProvider->getNextId(kChildShapeIdKind)),
        cut.pBlock->getUuid(), piece.min, Vec3i(0, 0, 1), Vec3i(1, 0, 0), Vec3i(piece.max - piece.min),
        cut.pBlock->getColor());
    if (!pPiece) continue; // reported by the allocator
    pPiece->m_iShapeGroupId = cut.pBlock->m_iShapeGroupId;
    pPiece->m_iImportTag = cut.pBlock->m_iImportTag;
    for (const ChildShape::JointAttachment& attachment : piece.vecJoints) {
      cut.pBlock->removeJoint(attachment.uJointId);
      pPiece->addJoint(attachment.uJointId, attachment.position);
      if (std::shared_ptr<Joint> pJoint = creations.getJoint(attachment.uJointId))
        pJoint->replaceChildShape(cut.pBlock->getId(), pPiece->getId());
    }
    // A piece of a grouped block stays in the group, so it still goes whole and is paid once; a
    // group as large as its saved form allows lets the piece go on its own instead.
    if (cut.pBlock->m_iShapeGroupId != -1) {
      std::shared_ptr<ShapeGroup> pGroup = creations.getShapeGroup(cut.pBlock->m_iShapeGroupId);
      if (pGroup && pGroup->m_vecChildIds.size() < ShapeGroup::kMaxMembers) {
        pGroup->m_vecChildIds.push_back(int32_t(pPiece->getId()));
        pGroup->setChanged();
      } else if (pGroup) {
        RW_LOG_WARNING("Shape group ", pGroup->getId(), " is full; a cut piece of it stands alone");
        pPiece->m_iShapeGroupId = -1;
      }
    }
    creations.addChildShape(pPiece);
    creations.mergeIntoBody(pPiece, pBody);
    vecPieces.push_back(pPiece);
  }
  return vecPieces;
}

} // namespace BlockCut

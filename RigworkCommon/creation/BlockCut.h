#pragma once
// Cutting a box of cells out of a block: what is left of it becomes unturned blocks of their own in
// the same body, colour, restrictions and shape group, each taking over the joints on its side of
// the cut. Shared by the creation manager's box removal, the host's removal and paint requests and the
// request manager's destruction.
// Logic side, host.
#include "core/math/Vec3.h"
#include "creation/ChildShape.h"

#include <memory>
#include <vector>

class RigidBody;

namespace BlockCut {

bool isBlock(const ChildShape& shape);
// Whether the shape's cells overlap [start, end).
bool overlaps(const ChildShape& shape, const Vec3i& start, const Vec3i& end);

struct CutPiece {
  Vec3i min, max;
  // The joints attached at cells on this piece's side of the cut follow the piece.
  std::vector<ChildShape::JointAttachment> vecJoints;
};

struct CutBlock {
  std::shared_ptr<ChildShape> pBlock;
  // The cells cut out: the block's cells inside [start, end) (empty when they do not meet).
  Vec3i insideMin, insideMax;
  std::vector<CutPiece> vecOutside;
  // The joints that stay with the part inside the cut.
  std::vector<ChildShape::JointAttachment> vecInsideJoints;
};

// Cuts the box [start, end) out of a block: slabs along x, then y, then z, the lower one first.
// A joint goes with the first slab on whose side of the cut its cell lies.
CutBlock cutBlock(const std::shared_ptr<ChildShape>& pBlock, const Vec3i& start, const Vec3i& end);

// Adds the outside pieces of a cut block to the body as registered blocks of their own, in the old
// colour, each taking over the joints on its side of the cut. Returns the new pieces.
std::vector<std::shared_ptr<ChildShape>> addOutsidePieces(const CutBlock& cut,
                                                          const std::shared_ptr<RigidBody>& pBody);

} // namespace BlockCut

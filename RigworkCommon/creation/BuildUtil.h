#pragma once
// The host's grid rules for placing one new child shape: whether its cells are free, and which
// dangling joints it would attach to. Both work on the cell boxes of the 0.25 m grid; bodies whose
// grids line up with the new shape's body (same rotation, origins a whole number of cells apart)
// are compared in that common grid.
//
// Threads: the logic side, inside the host's request handling.
#include "core/Uuid.h"
#include "core/Vec3.h"

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

class ChildShape;
class Joint;
class RigidBody;

namespace BuildUtil {

// The cells [min, max) a joint reaches along its main axis (the dominant component of its z axis),
// from its own cell: a bearing has no depth along that axis, so the box is the plane between the
// host's face and the joint's cell.
void getAxisCellRange(const Joint& joint, Vec3i& min, Vec3i& max);

// False when the new shape (not in a body yet), placed in pBody's grid (the world grid when pBody
// is empty), would overlap a shape of pBody or of another body of the world whose grid lines up.
bool isShapeFree(const std::shared_ptr<RigidBody>& pBody, const ChildShape& shape, uint16_t uWorldId);

// The joints of pBody's creation whose far end is free and faces the new shape's box: those of
// pBody itself, and of the static bodies joined to a static pBody (of the whole creation when pBody
// stands on a lift) whose grids line up with it.
std::vector<std::shared_ptr<Joint>> collectTouchingDanglingJoints(const ChildShape& shape,
                                                                  const std::shared_ptr<RigidBody>& pBody);

// Adds what the shapes cost to counts (item uuid -> quantity): a block or slant its cells, any other
// shape 1; a shape of a shape group only through the group's root. Each joint a shape hosts counts
// once (not at the shape it merely ends on, not when it came with a shape group). The same count
// pays for a creation and gives it back, so the two always agree.
void countRequiredItems(const std::vector<std::shared_ptr<ChildShape>>& vecShapes, std::map<Uuid, int64_t>& counts);

} // namespace BuildUtil

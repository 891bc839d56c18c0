#pragma once
// The host's grid rules for placing one new child shape: whether its cells are free, and which
// dangling joints it would attach to. Both work on the cell boxes of the 0.25 m grid; bodies whose
// grids line up with the new shape's body (same rotation, origins a whole number of cells apart)
// are compared in that common grid.
//
// Threads: the logic side, inside the host's request handling.
#include "core/Uuid.h"
#include "core/math/GridTransform.h"
#include "core/math/Vec3.h"

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <utility>
#include <vector>

class ChildShape;
class Joint;
class RigidBody;

namespace BuildUtil {

// The offset in cells from body b's grid to body a's grid (a cell of b plus the offset is the same
// place in a's grid), when the two grids line up: same rotation, origins whole cells apart. An
// empty body stands for the world grid.
bool gridOffset(const RigidBody* pA, const RigidBody* pB, Vec3i& offset);
// The axis (0, 1, 2) along which a joint's z axis mostly points.
int dominantAxis(const Vec3i& axis);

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
void countRequiredItems(const std::vector<std::shared_ptr<ChildShape>>& vecShapes,
                        std::map<Uuid, int64_t>& counts);

// ---- standing bodies that touch ----

// The receiving static body takes over every shape of the other with its joints (their cells
// shifted into the receiving grid, the joints the other hosts now hosted by the receiving body);
// the other leaves its lift and is marked for destruction. The two grids must line up.
void absorbStaticBody(const std::shared_ptr<RigidBody>& pReceiving,
                      const std::shared_ptr<RigidBody>& pAbsorbed);

// After the shape was added to pBody, a static body not on a lift: every other standing body of
// the world, not on a lift, whose grid lines up and one of whose shapes the shape's cells touch face
// to face (or overlap), merges with it, in ascending id order, when their restriction bits agree
// (all of them with the game's restrictions on, only the convert-to-dynamic bit with them off). Of
// two bodies the one with fewer shapes is absorbed into the other, ties going to the neighbour;
// pBody becomes the body that remains.
void mergeTouchingStaticBodies(std::shared_ptr<RigidBody>& pBody, const ChildShape& shape,
                               bool bRestrictionsOn);

// ---- welding: moving a creation onto another body ----

enum WeldContactType : uint8_t { WeldContactType_Shape = 0, WeldContactType_Joint = 1 };

// A pair that would touch face to face after the move: object 0 on the moved side, object 1 on the
// other, each a child shape or a joint by id.
struct WeldContact {
  uint32_t uObject0 = 0;
  uint32_t uObject1 = 0;
  WeldContactType type0 = WeldContactType_Shape;
  WeldContactType type1 = WeldContactType_Shape;
};

// Hears the touching pairs of a weld test within the target's creation; region is the cell box
// both share, in the target body's grid.
class IContactInterface {
public:
  virtual ~IContactInterface() = default;
  virtual void onContact(const WeldContact& contact, const Vec3i& regionMin, const Vec3i& regionMax,
                         const RigidBody& movedBody, const RigidBody& otherBody) = 0;
};

// Collects the dangling joints that a weld brings to a shape, each with that shape.
class MergeShapesContactHandler : public IContactInterface {
public:
  void onContact(const WeldContact& contact, const Vec3i& regionMin, const Vec3i& regionMax,
                 const RigidBody& movedBody, const RigidBody& otherBody) override;
  std::vector<std::pair<std::shared_ptr<ChildShape>, std::shared_ptr<Joint>>> m_pairs;
};

// Whether the creation movedBodies, its body pMovedBody moved into pTarget's grid by grid, would
// be free: no shape or joint part of it overlapping a shape or joint of the target's creation or of
// a standing body whose grid lines up with the target's, and no two joint parts touching. Every
// body of the creation must share pMovedBody's grid (whole cells apart), else the test fails. The
// pairs that touch face to face within the target's creation (on the target or a standing body)
// go to pHandler when one is given.
bool testWeld(const std::shared_ptr<RigidBody>& pTarget, const GridTransform& grid,
              const std::shared_ptr<RigidBody>& pMovedBody,
              const std::set<std::shared_ptr<RigidBody>>& movedBodies, IContactInterface* pHandler);

// Moves the creation of movedShape onto targetShape's body, grid taking the moved shape's body grid
// into the target body's. When the test passes: without touching joints the moved shape's body
// merges into the target body; otherwise, and for every other body of the creation, a new body in
// the target's frame takes the shapes over (standing and on the target's lift when the target
// stands on one, else dynamic); the old bodies are marked for destruction, and every dangling joint
// whose free end a shape now covers is attached to it. False, with nothing changed, when a shape or
// body is missing or on its way out, the target shape forbids building, the bodies are in different
// worlds, the target belongs to the moved creation, or the test fails.
bool weld(const std::shared_ptr<ChildShape>& pMovedShape, const GridTransform& grid,
          const std::shared_ptr<ChildShape>& pTargetShape);

} // namespace BuildUtil

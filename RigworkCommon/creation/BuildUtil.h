#pragma once
// The host's grid rules for placing one new child shape: whether its cells are free, and which
// dangling joints it would attach to. Both work on the cell boxes of the 0.25 m grid; bodies whose
// grids line up with the new shape's body (same rotation, origins a whole number of cells apart)
// are compared in that common grid.
//
// Threads: the logic side, inside the host's request handling.
#include "body/ShapeBox.h"
#include "core/Uuid.h"
#include "core/math/Aabb.h"
#include "core/math/GridTransform.h"
#include "core/math/MathTypes.h"
#include "core/math/Vec3.h"

#include <BulletCollision/CollisionDispatch/btCollisionWorld.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

class ChildShape;
class Joint;
class RigidBody;
class Shape;
struct LiftRotation;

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
// is empty), would overlap a shape of pBody or of another body of the world whose grid lines up,
// or, where the world's physics can be asked (CreationPhysicsHooks::fnDynamicsWorld), when its
// collision shape there would sink deeper than 0.04 m into what the dynamics world holds: bodies
// of any grid, characters, lifts, harvestables and, for a moving pBody, the terrain. A shape
// without a collision shape is not free.
bool isShapeFree(const std::shared_ptr<RigidBody>& pBody, const ChildShape& shape, uint16_t uWorldId);

// The client's placement test of a candidate shape while the logic runs beside the physics steps:
// the grid half of isShapeFree, then the candidate's collision shape against the world's tick
// ray-cast world (the poses after the last tick, which no physics task changes during the logic),
// placed by pBody's tick pose (its proxy's tick object; the body's grid frame without one). A
// contact counts deeper than 0.04 m with an object whose proxy's group is in the mask: 0x18787 for
// a moving pBody, else 0x10607 (the ray-cast capsule copies of characters, group 0x10000, among
// them). True without a world to ask; false for a shape without a collision shape.
bool isPlacementFree(const std::shared_ptr<RigidBody>& pBody, const ChildShape& shape, uint16_t uWorldId);
bool isPlacementFreeInTickWorld(const std::shared_ptr<RigidBody>& pBody, const ChildShape& shape,
                                uint16_t uWorldId);

// ---- the physics forms of the placement tests (the world's dynamics world) ----

// The standing bodies the shape's box touches face to face or penetrates, placed in pBody's frame
// (the world frame when empty): eight spheres of radius 0.125 * sqrt(2) m at the centres of the
// box's corner cells reach 0.052 m past its faces, so a neighbour face to face counts deeper than
// 0.04 m and one only along an edge does not. pBody's own proxy is among them. True when an id was
// collected; false too without a world to ask.
bool collectPenetratingBodies(const std::shared_ptr<RigidBody>& pBody, const ChildShape& shape,
                              std::set<int32_t>& outIds);
// Whether the shape's collision shape, placed in pBody's frame (the world frame when empty), sinks
// deeper than 0.04 m into nothing of the world's dynamics world: the physics half of isShapeFree,
// true without a world to ask, false (with an assertion) for a shape without a collision shape.
bool isShapeFreeInWorld(const std::shared_ptr<RigidBody>& pBody, const ChildShape& shape, uint16_t uWorldId);
// What isShapeFreeInWorld finds the shape sinking into, for a refusal's log line: each object as
// "<proxy type> <object id> (group <group>)", comma separated; empty when nothing.
std::string describeShapeBlockers(const std::shared_ptr<RigidBody>& pBody, const ChildShape& shape,
                                  uint16_t uWorldId);
// Whether two shapes placed in pBody's frame (the world frame when empty) stay apart: boxes that
// do not overlap are, else the two collision shapes must not meet deeper than 0.04 m. Each must have
// a collision shape (else an assertion and false).
bool areShapesFree(const std::shared_ptr<RigidBody>& pBody, const ChildShape& shapeA,
                   const ChildShape& shapeB, uint16_t uWorldId);

// The incomplete joints of pBody's creation (every body of it whose grid lines up with pBody's)
// whose free end cell lies in the candidate's box, in joint id order: the joints a shape placed
// there would complete.
std::vector<std::shared_ptr<Joint>> findAttachJoints(const ChildShape& candidate,
                                                     const std::shared_ptr<RigidBody>& pBody);
// The cell offset of pB's grid in pA's (either may be null: the world grid); false when the grids
// do not line up.
bool getGridOffset(const RigidBody* pA, const RigidBody* pB, Vec3i& offset);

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

// ---- placing one shape by aiming at a body (the build preview and the scripts) ----

// A child shape's box turned by its axes: all six faces, a slant block's three minimum faces and +X
// (as the shape database names its kind). Its position is the shape's.
ShapeBox getChildShapeBox(const ChildShape& shape);

// Where a new shape would go, filled by the caller.
struct PlacementQuery {
  std::shared_ptr<RigidBody> body;         // the body built on
  std::shared_ptr<ChildShape> attachShape; // the shape whose face was aimed at; empty on nothing
  std::shared_ptr<Joint> attachJoint;      // the joint whose free end was aimed at, if any
  Vec3i targetCell{0, 0, 0};               // the cell the new shape must cover
  Vec3i position{0, 0, 0};                 // the new shape's origin cell
  Vec3i xAxis{1, 0, 0};
  Vec3i zAxis{0, 0, 1};
  std::shared_ptr<Shape> shape; // the new shape's collision description
  uint32_t definitionFlags = 0; // its definition's flags; 0x80 marks a joint part
  int32_t buildAxis = 2;        // the aimed face's normal axis (0 x, 1 y, 2 z)
  Aabb extraBox = NullAabb;     // more cells of the shape's own frame that must stay free
};

// Whether the new shape may go where the query says: it covers the target cell, does not overlap a
// shape of the body, the extra box is clear, and it sticks to a neighbour face to face across the
// build axis (or hangs on the free end of a spring or piston). Axes that are no orientation, a
// build axis outside 0..2 or an extra box that is not finite make it invalid.
bool validatePlacement(const PlacementQuery& query);
// The valid position nearest to the query's within three cells on the two axes across the build
// axis (the query's own position first; of equally near ones the first in order of the offsets on
// the first axis, then the second, from -3 to 3); false when there is none.
bool findNearestValidPlacement(const PlacementQuery& query, Vec3i& outPosition);
// The build logic's two asks: canPlace is validatePlacement, and true without a body (on the
// ground or a lift nothing of a body is in the way); findPlacement is findNearestValidPlacement
// with the same rule, so without a body the query's own position is taken.
bool canPlace(const PlacementQuery& query);
bool findPlacement(const PlacementQuery& query, Vec3i& outPosition);
// Whether a shape of the body within the cells [minCell, maxCell) carries a restriction bit of mask.
bool hasRestrictedShapeInBox(const std::shared_ptr<RigidBody>& pBody, const Vec3i& minCell,
                             const Vec3i& maxCell, uint8_t uMask);
// The lift tool's check: whether the creation of the bodies fits on a lift standing at position
// (metres as cells, cut toward zero), ignoring the bodies' own collision objects; iLevel gets the
// lowest free level (Lift::checkCollision). A position that is not finite fails with level 0.
bool checkLiftCollision(const std::vector<std::shared_ptr<RigidBody>>& vecBodies, const Vec3& position,
                        btCollisionWorld* pWorld, const Vec3i& min, const Vec3i& max,
                        const LiftRotation& rotation, const Vec3i& anchor, int32_t& iLevel);

// The lift placement of a creation given by its registered bodies: outMin and outMax get the union
// of the bodies' cell bounds (recomputed from their shapes, each body in its own grid), and the
// anchor cell that goes on the platform centre is returned (Lift::findAnchor over the shapes'
// cells). A body without shapes is asserted and left out; with no shapes at all the bounds and the
// anchor are zero.
Vec3i computeCreationLiftPlacement(const std::vector<std::shared_ptr<RigidBody>>& vecBodies, Vec3i& outMin,
                                   Vec3i& outMax);

// ---- blocks of one body that touch, and merging them ----

// Whether two shapes of one grid touch: their boxes share a face, both facing faces sticky.
bool blocksTouch(const ChildShape& a, const ChildShape& b);

// Two shapes of one body whose boxes overlap: the common cells [min, max), the shape with the
// greater import tag first (on equal tags the one that was in the body already).
struct OverlapRecord {
  Vec3i min{0, 0, 0}, max{0, 0, 0};
  std::shared_ptr<ChildShape> pFirst, pSecond;
};
// As blocksTouch; boxes that overlap are put at the front of the queue and count as not touching
// (pA the shape entering the body, pB the one in it, which goes first on equal tags).
bool blocksTouchOrReportOverlap(const std::shared_ptr<ChildShape>& pA, const std::shared_ptr<ChildShape>& pB,
                                std::deque<OverlapRecord>& queue);

// A shape's frame in its body: the rotation of its axes (columns x, z x x, z) about the centre of
// its box (metres).
struct ShapeFrame {
  Mat3 basis = Mat3::identity;
  Vec3 origin{0.0f};
};
ShapeFrame getChildShapeFrame(const ChildShape& shape);
// Whether an opening of one list (points in cells of the shape's frame) lies within 0.125 m of an
// opening of the other once both are placed in the body; a distance that is not a number counts.
bool pipeOpeningsMeet(const std::vector<Vec3>& vecOpeningsA, const ShapeFrame& frameA,
                      const std::vector<Vec3>& vecOpeningsB, const ShapeFrame& frameB);

// The shape, just appended to the body's children, takes its place at the end of the body's
// compound (RigidBody::m_compound): its collision shape at its frame in the grid, or a box of its
// cells when the shape database has no collision shape for it. False when memory ran out.
bool addToBodyCompound(RigidBody& body, const ChildShape& shape);
// After the shape entered its body at its child index (and its compound): every shape of the body it touches
// becomes its neighbour and it theirs (RigidBody::m_vecShapeNeighbours), and those whose pipe openings meet
// its openings are linked both ways (ChildShape::m_setPipeLinks). The neighbour lists must already
// have an entry for its index.
void updateShapeNeighbours(const std::shared_ptr<ChildShape>& pShape);
// The same, for a blueprint's shapes: pairs that overlap are reported into the queue instead. Run
// after updateShapeNeighbours, the touching pairs stand twice in the lists.
void updateShapeNeighboursReportingOverlaps(const std::shared_ptr<ChildShape>& pShape,
                                            std::deque<OverlapRecord>& queue);
// The forms for a body whose children are not the creation manager's (one being built on a
// worker): vecChildren is the body's child list, in child-index order.
void updateShapeNeighbours(const std::shared_ptr<ChildShape>& pShape, RigidBody& body,
                           const std::vector<std::shared_ptr<ChildShape>>& vecChildren);
void updateShapeNeighboursReportingOverlaps(const std::shared_ptr<ChildShape>& pShape, RigidBody& body,
                                            const std::vector<std::shared_ptr<ChildShape>>& vecChildren,
                                            std::deque<OverlapRecord>& queue);
// The same among the children before the shape only: for shapes entering together in child
// order, each pair is then found once, by the later of the two, as if they had entered one by one.
void updateShapeNeighboursAmongEarlier(const std::shared_ptr<ChildShape>& pShape, RigidBody& body,
                                       const std::vector<std::shared_ptr<ChildShape>>& vecChildren);
// The child indices of pBody's shapes that a shape outside any body would touch, in the order the
// body's compound tree gives them.
std::vector<int32_t> collectTouchingBlocks(const ChildShape& shape, const RigidBody& body);
// Of the candidate child indices of body, the first block of the same kind and colour as the block
// shape whose box lines up with the shape's on two axes and adjoins it on the third: outPos and
// outSize the box of the two together. -1 when none does (or the shape is no block).
int32_t findMergeableBlock(const ChildShape& shape, const RigidBody& body,
                           const std::vector<int32_t>& vecCandidates, Vec3i& outSize, Vec3i& outPos);
// The forms over a given child list (see updateShapeNeighbours).
std::vector<int32_t> collectTouchingBlocks(const ChildShape& shape, const RigidBody& body,
                                           const std::vector<std::shared_ptr<ChildShape>>& vecChildren);
int32_t findMergeableBlock(const ChildShape& shape,
                           const std::vector<std::shared_ptr<ChildShape>>& vecChildren,
                           const std::vector<int32_t>& vecCandidates, Vec3i& outSize, Vec3i& outPos);
// Host, before a new block enters pBody: the block swallows every aligned block of its kind and
// colour that it touches, one at a time, growing each time (the swallowed ones leave the body and
// are destroyed, their joints move to the block). Not for blocks of a shape group or parts. True
// when it merged at least once.
bool mergeBlocks(const std::shared_ptr<ChildShape>& pShape, const std::shared_ptr<RigidBody>& pBody);
// The same over a given child list: fnSwallow takes a swallowed block out of the body (and the
// list), fnJoint finds the joints whose ends move to the grown block.
using SwallowBlock = std::function<void(const std::shared_ptr<ChildShape>& pSwallowed)>;
using JointById = std::function<std::shared_ptr<Joint>(uint32_t uJointId)>;
bool mergeBlocks(const std::shared_ptr<ChildShape>& pShape, const RigidBody& body,
                 const std::vector<std::shared_ptr<ChildShape>>& vecChildren, const SwallowBlock& fnSwallow,
                 const JointById& fnJoint);

// ---- standing bodies that touch ----

// What each shape goes through between leaving one body and entering another whose grid the
// transform takes it to (the callback of RigidBody::moveAllShapesToWith): the shape with its joint
// attachments, and the ends of its joints that are at it (each joint marked changed).
std::function<void(ChildShape&)> transformShapeLambda(const GridTransform& grid);

// Moves every child shape of `from` into pTo, the last first, through the grid transform (from's
// grid into pTo's), with the ends of the joints at them; the joints `from` hosts hang on pTo from
// now on.
void moveShapesWithGrid(RigidBody& from, const std::shared_ptr<RigidBody>& pTo, const GridTransform& grid);

// After the shape was added to pBody, a static body not on a lift: every other standing body of
// the world's dynamics world that the shape touches face to face or penetrates
// (collectPenetratingBodies), not on a lift and on a grid that meets its own cell for cell (shifted or
// turned by quarter turns), merges with it, in
// ascending id order, when their restriction bits agree (all of them with the game's restrictions
// on, only the convert-to-dynamic bit with them off). Of two bodies the one with fewer shapes is
// absorbed into the other with its creation (StaticBody::absorbCreation), ties going to the
// neighbour; pBody becomes the body that remains.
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
  // Found by the world test: the smallest contact distance seen for the pair (metres, negative
  // inside) and the body of object 1 (0 for an index the body does not have).
  float fDistance = 0.0f;
  int32_t iBody1 = -1;
  // Found by the grid test: a dangling joint on one side whose free end the shape on the other
  // side covers, so that a weld would attach it.
  bool bJoinsFreeEnd = false;
};

// The world half of a weld test: a contact test of one moved body's collision object (its own or
// its joint piece's, placed where the move puts it) against the tick ray-cast world. Contacts with
// what is neither a body nor a body's joint piece block when deeper than 0.04 m; those with the
// moved creation's own bodies are ignored; two joint pieces block at any distance; every other
// pair of a body and a shape or joint is collected with its smallest distance, for the caller to
// judge.
class WeldContactResultCallback : public btCollisionWorld::ContactResultCallback {
public:
  using PairKey = std::tuple<uint32_t, uint8_t, uint32_t, uint8_t, int32_t>;
  // Group all bits; iMask what the test may meet.
  WeldContactResultCallback(const btCollisionObject* pOwnObject, const RigidBody& ownBody,
                            std::set<int32_t> setIgnoredBodies, int32_t iMask);
  btScalar addSingleResult(btManifoldPoint& point, const btCollisionObjectWrapper* pObject0, int iPart0,
                           int iIndex0, const btCollisionObjectWrapper* pObject1, int iPart1,
                           int iIndex1) override;

  std::map<PairKey, WeldContact> m_pairs;
  const btCollisionObject* m_pOwnObject;
  std::set<int32_t> m_setIgnoredBodies;
  const RigidBody& m_ownBody;
  uint32_t m_uBlockingCount = 0;
};

// Hears the touching pairs of a weld test within the target's creation (two shapes, or a shape and
// a joint); region is the cell box both share, in the grid of otherBody, the body of object 1.
class IContactInterface {
public:
  virtual ~IContactInterface() = default;
  virtual void onContact(const WeldContact& contact, const Vec3i& regionMin, const Vec3i& regionMax,
                         const RigidBody& movedBody, const RigidBody& otherBody) = 0;
};

// Collects the dangling joints that a weld brings to a shape (pairs that join a free end), each
// with that shape.
class MergeShapesContactHandler : public IContactInterface {
public:
  void onContact(const WeldContact& contact, const Vec3i& regionMin, const Vec3i& regionMax,
                 const RigidBody& movedBody, const RigidBody& otherBody) override;
  std::vector<std::pair<std::shared_ptr<ChildShape>, std::shared_ptr<Joint>>> m_pairs;
};

// Whether the creation movedBodies, its body pMovedBody moved into pTarget's grid by grid, would
// be free: no shape or joint part of it overlapping a shape or joint of the target's creation or of
// a standing body whose grid lines up with the target's, and no two joint parts touching. Every
// body of the creation must share pMovedBody's grid (whole cells apart), else the test fails. Every
// pair that touches face to face within the target's creation (on the target or a standing body)
// goes to pHandler when one is given, as the test meets it. Where the target's world has physics to ask
// (CreationPhysicsHooks::fnTickRaycastWorld), each moved body's collision objects are also tested
// there (WeldContactResultCallback): what is no body, two joint pieces, and a body the grid does not
// compare (moving outside the target's creation, or on a grid of its own) met deeper than 0.04 m
// block; a moved body without a proxy fails the test.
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

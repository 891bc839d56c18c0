/*
 * Keeps a body's child shapes, joints and placement consistent and carries them to and from saves
 * and the network. Adding and removing shapes changes the child list, the compound, the neighbour
 * lists and the mass together, all tied by the child's index. The creation layer and the physics
 * proxies are reached through getBodyHooks, whose entries may be unset. A body's placement is the
 * stored transform or, while it is simulated, the frame of its proxy, which syncFromPhysics copies
 * back on the host. Dynamic bodies also keep a ring of received tick states, from which
 * applyTickState picks the one for a client tick.
 */
#include "body/RigidBody.h"

#include "body/BodyHooks.h"
#include "body/BodyPhysicsProxy.h"
#include "body/Joint.h"
#include "body/Lift.h"
#include "body/LiftManager.h"
#include "core/Assert.h"
#include "core/FrameGlobals.h"
#include "core/Log.h"
#include "core/io/BitStream.h"
#include "core/math/GridTransform.h"
#include "core/net/SharedCore.h"
#include "network/NetObjUtil.h"
#include "network/TickLag.h"

#include <BulletDynamics/Dynamics/btRigidBody.h>
#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <new>
#include <set>
#include <string>

std::shared_ptr<RigidBody> makeRigidBody(uint32_t uId, bool bStatic) {
  if (bStatic) return NetObj::allocate<StaticBody>(__FILE__, __LINE__, uId);
  return NetObj::allocate<DynamicBody>(__FILE__, __LINE__, uId);
}

namespace {
// The body's proxy while it is in the physics world, else null.
const BodyPhysicsProxy* placedProxy(const RigidBody& body) {
  const BodyPhysicsProxy* pProxy = getBodyHooks().fnBodyProxy ? getBodyHooks().fnBodyProxy(body) : nullptr;
  // A proxy without a dynamics body counts as not placed, which sends the transform getters below
  // back to the stored placement.
  return pProxy && pProxy->m_pDynamicsWorldRigidBody ? pProxy : nullptr;
}
} // namespace

std::shared_ptr<ShapeGridData> RigidBody::makeShapeGrid() {
  std::shared_ptr<ShapeGridData> pGrid = ShapeGridData::create(__FILE__, __LINE__);
  // A failed allocation throws, so callers get a grid and need no null test.
  if (!pGrid) throw std::bad_alloc();
  return pGrid;
}

void RigidBody::setTransform(const btTransform& transform) {
  m_transform = transform;
  // The kept quaternion belongs to an earlier setPlacement; left on, getGridRotation would return
  // it instead of the new rotation.
  m_bKeptRotation = false;
  m_uPlacementStamp = nextPlacementStamp();
}

uint64_t RigidBody::nextPlacementStamp() {
  // Bodies are made and placed on more than one thread (imports, each world's physics task).
  static std::atomic<uint64_t> s_uNext{1};
  // Relaxed order is enough, since only the numbers have to differ and no other data is published
  // through the counter.
  return s_uNext.fetch_add(1, std::memory_order_relaxed);
}

namespace {
// The host's copy of a moved body's frame from its simulated body.
void syncPlacement(RigidBody& body) {
  if (!SharedCore::isServer()) {
    RW_ASSERT_TEXT("SharedCore::isServer()");
    return;
  }
  // Leaves before the proxy is looked up, so the assertion below concerns bodies that hold shapes.
  if (body.getShapeCount() == 0) return;
  BodyPhysicsProxy* pProxy = getBodyHooks().fnBodyProxy ? getBodyHooks().fnBodyProxy(body) : nullptr;
  if (!pProxy) {
    RW_ASSERT_TEXT("0 && \"Proxy not found!\"");
    return;
  }
  const btRigidBody* pSimulated = pProxy->m_pDynamicsWorldRigidBody;
  if (!pSimulated) return;
  if (body.isDynamicBody()) {
    // Mirrors Bullet's sleep state into the proxy's flags, where isTickRelevantTo reads it. A body
    // with simulation disabled counts as asleep.
    const int iState = pSimulated->getActivationState();
    if (iState == ISLAND_SLEEPING || iState == DISABLE_SIMULATION)
      pProxy->m_uFlags |= BodyPhysicsProxyFlags::Sleeping;
    else
      pProxy->m_uFlags &= ~uint32_t(BodyPhysicsProxyFlags::Sleeping);
  }
  // Goes through setTransform so that the kept rotation is dropped and the placement gets a new
  // stamp.
  body.setTransform(pProxy->getWorldMatrix());
}
} // namespace

// Computes B's frame as seen from A and succeeds when it is a grid rotation plus a whole number of
// cells, within a small tolerance.
bool gridTransformBetween(const RigidBody* pA, const RigidBody* pB, GridTransform& out) {
  // A null body stands for the world's own frame.
  const btTransform a = pA ? pA->getPlacementTransform() : btTransform::getIdentity();
  const btTransform b = pB ? pB->getPlacementTransform() : btTransform::getIdentity();
  const btTransform relative = a.inverseTimes(b);
  const btMatrix3x3& basis = relative.getBasis();
  Mat3 rotation;
  // Bullet indexes its matrix by row and Mat3 by column, so the indices swap; copying them
  // straight would give the inverse rotation.
  for (int c = 0; c < 3; ++c)
    for (int r = 0; r < 3; ++r)
      rotation[c][r] = float(basis[r][c]);
  const Vec3 origin(float(relative.getOrigin().x()), float(relative.getOrigin().y()),
                    float(relative.getOrigin().z()));
  if (!GridTransform::fromTransform(rotation, origin, out)) return false;
  // Rounded to the grid: it must have been on it already.
  const Mat3 rounded = out.toRotation();
  // A tilt of 0.1 degrees puts about 0.0017 into entries that should be 0, more than the 0.001
  // allowed, and is refused.
  for (int c = 0; c < 3; ++c)
    for (int r = 0; r < 3; ++r)
      if (std::abs(rounded[c][r] - rotation[c][r]) > 1e-3f) return false;
  // Cells are a quarter of a unit. An origin of 0.502 is 2.008 cells and passes as cell 2, while
  // 0.503 is 2.012 cells, more than 0.01 off, and is refused.
  for (int i = 0; i < 3; ++i)
    if (std::abs(float(out.position[i]) - origin[i] * 4.0f) > 0.01f) return false;
  return true;
}

btTransform toRigidTransform(const GridTransform& grid) {
  const Mat3 rotation = grid.toRotation();
  btMatrix3x3 basis;
  // The same row and column swap as in gridTransformBetween, the other way round.
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c)
      basis[r][c] = rotation[c][r];
  const Vec3 origin = grid.toOrigin();
  return btTransform(basis, btVector3(origin.x, origin.y, origin.z));
}

namespace {
// The body is taken off the lift that carries it, or the lift would carry a dead body.
void leaveLift(const std::shared_ptr<RigidBody>& pBody) {
  if (!pBody->isOnLift() || !g_rigworkLiftManager) return;
  // getLift gives nothing for a lift that is being destroyed; the body is then left as it is.
  if (std::shared_ptr<Lift> pLift = g_rigworkLiftManager->getLift(uint32_t(pBody->m_iLiftId)))
    pLift->removeBody(pBody);
}
} // namespace

namespace {
// What attachBody and absorbCreation both refuse; on success the transform from the other's grid
// into the body's.
bool mayAbsorb(const StaticBody& body, const std::shared_ptr<RigidBody>& pOther, GridTransform& outGrid) {
  if (!getBodyHooks().fnMoveAllShapesWithGrid || !pOther || pOther.get() == &body) return false;
  // The grid test below compares frames only, and bodies of two different worlds could line up by
  // chance, so the worlds are compared first.
  if (body.wantsDestroyOrUnload() || pOther->wantsDestroyOrUnload() ||
      pOther->getWorldId() != body.getWorldId())
    return false;
  if (!gridTransformBetween(&body, pOther.get(), outGrid)) {
    RW_LOG_ERROR("Body ", pOther->getBodyId(), " cannot join body ", body.getBodyId(),
                 ": their grids do not line up");
    return false;
  }
  return true;
}
} // namespace

// Takes over pOther's own shapes and flags it for destruction. Bodies jointed to pOther are not
// moved; absorbCreation is the variant that brings the whole creation along.
bool StaticBody::attachBody(const std::shared_ptr<RigidBody>& pOther) {
  GridTransform grid;
  if (!mayAbsorb(*this, pOther, grid)) return false;
  // The hook needs a shared pointer to this body, so a body without one cannot absorb anything.
  std::shared_ptr<NetObj> pSelf = getSelf();
  if (!pSelf) return false;
  getBodyHooks().fnMoveAllShapesWithGrid(*pOther, std::static_pointer_cast<RigidBody>(pSelf), grid);
  leaveLift(pOther);
  pOther->setWantsDestroy();
  return true;
}

// Moves pOther's shapes into this body and gives the other bodies of pOther's creation new copies
// whose grids match. Nothing is changed until all refusals have been passed.
bool StaticBody::absorbCreation(const std::shared_ptr<RigidBody>& pOther) {
  GridTransform grid;
  if (!mayAbsorb(*this, pOther, grid)) return false;
  std::shared_ptr<NetObj> pSelf = getSelf();
  if (!pSelf) return false;
  const std::shared_ptr<RigidBody> pThis = std::static_pointer_cast<RigidBody>(pSelf);
  std::set<std::shared_ptr<RigidBody>> setCreation;
  // Gathered before any shape moves, because the walk follows the joints of pOther, which may
  // leave with its shapes.
  pOther->collectConnectedBodies(setCreation);
  // Jointed to the other already, this body would be moved into itself.
  if (setCreation.count(pThis)) return false;
  const BodyHooks& hooks = getBodyHooks();
  hooks.fnMoveAllShapesWithGrid(*pOther, pThis, grid);
  // The other bodies keep their shapes where they stand in the world: their cells go the way the
  // other's went, and their frames the opposite way.
  const btTransform back = toRigidTransform(grid.inverse());
  std::vector<std::shared_ptr<RigidBody>> vecBodies(setCreation.begin(), setCreation.end());
  // The set is ordered by pointer; sorting by id makes the order in which copies are created
  // repeatable.
  std::sort(vecBodies.begin(), vecBodies.end(),
            [](const auto& pA, const auto& pB) { return pA->getBodyId() < pB->getBodyId(); });
  std::set<std::shared_ptr<RigidBody>> setKept;
  for (const std::shared_ptr<RigidBody>& pBody : vecBodies) {
    if (pBody == pOther) continue;
    // An empty body gets no copy, but the last loop still handles it with the others.
    if (pBody->getShapeCount() == 0) {
      RW_ASSERT_TEXT("body->getShapeCount() > 0");
      continue;
    }
    // The frame and the cells cancel out. With a grid shift of 4 cells (1 unit), a shape at cell 2
    // of a body at x = 10 stands at 10.5; it goes to cell 6 and the copy's frame to 9, and 9 + 1.5
    // is 10.5 again.
    std::shared_ptr<RigidBody> pCopy = hooks.fnCreateBody
                                           ? hooks.fnCreateBody(pBody->isStaticBody(), pOther->getWorldId(),
                                                                pBody->getPhysicsTransform() * back)
                                           : nullptr;
    if (!pCopy) {
      // This body still holds its shapes, so the last loop must not destroy it.
      setKept.insert(pBody);
      continue;
    }
    pCopy->takeRestrictionsOf(*pBody);
    hooks.fnMoveAllShapesWithGrid(*pBody, pCopy, grid);
  }
  // Flagging waits until all moves are done, and covers pOther as well, whose shapes went into
  // this body.
  for (const std::shared_ptr<RigidBody>& pBody : vecBodies) {
    if (pBody->getRevision() == -1 || setKept.count(pBody)) continue;
    leaveLift(pBody);
    pBody->setWantsDestroy();
  }
  return true;
}

void StaticBody::syncFromPhysics() {
  // A static body moves only while a lift carries it; otherwise its stored transform stands.
  if (isOnLift()) syncPlacement(*this);
}

void DynamicBody::syncFromPhysics() { syncPlacement(*this); }

void RigidBody::setPlacement(const Vec3& origin, const Quat& rotation) {
  // Bullet's quaternion takes w last, while Quat takes it first.
  m_transform = btTransform(btQuaternion(rotation.x, rotation.y, rotation.z, rotation.w),
                            btVector3(origin.x, origin.y, origin.z));
  // Kept beside the matrix because turning a quaternion into a matrix and back may change its last
  // bits or its sign; getGridRotation hands back exactly what was set.
  m_keptRotation = rotation;
  m_bKeptRotation = true;
  m_uPlacementStamp = nextPlacementStamp();
}

void RigidBody::setGridOrigin(const Vec3& origin) {
  // Only the origin changes, so a kept rotation stays valid.
  m_transform.setOrigin(btVector3(origin.x, origin.y, origin.z));
  m_uPlacementStamp = nextPlacementStamp();
}

Vec3 RigidBody::getGridOrigin() const {
  const btVector3& origin = m_transform.getOrigin();
  return Vec3(float(origin.x()), float(origin.y()), float(origin.z()));
}

Quat RigidBody::getGridRotation() const {
  if (m_bKeptRotation) return m_keptRotation;
  const btQuaternion rotation = m_transform.getRotation();
  return Quat(float(rotation.w()), float(rotation.x()), float(rotation.y()), float(rotation.z()));
}

// Reads the live frame while the body is simulated and the stored placement otherwise. The next
// two getters fall back in the same way but take the proxy's other matrices.
btTransform RigidBody::getPhysicsTransform() const {
  const BodyPhysicsProxy* pProxy = placedProxy(*this);
  return pProxy ? pProxy->getWorldMatrix() : getPlacementTransform();
}

btTransform RigidBody::getTickTransform() const {
  const BodyPhysicsProxy* pProxy = placedProxy(*this);
  return pProxy ? pProxy->getTickWorldMatrix() : getPlacementTransform();
}

btTransform RigidBody::getInterpolatedTransform() const {
  const BodyPhysicsProxy* pProxy = placedProxy(*this);
  return pProxy ? pProxy->computeBodyWorldMatrix() : getPlacementTransform();
}

void RigidBody::recalculateWorldAabb() {
  btVector3 mi, mx;
  // When the compound gives no bounds, the previous world box stays.
  if (!m_compound.getBounds(getPhysicsTransform(), mi, mx)) return;
  // A transform that is not finite gives a box that is not ordered: keep the last good one.
  bool bOrdered = true;
  // Written as a negated comparison on purpose: any comparison with NaN is false, so this catches
  // it, while mi.x() > mx.x() would let it through.
  if (!(mi.x() <= mx.x())) {
    RW_ASSERT_TEXT("mi.x() <= mx.x()");
    bOrdered = false;
  }
  if (!(mi.y() <= mx.y())) {
    RW_ASSERT_TEXT("mi.y() <= mx.y()");
    bOrdered = false;
  }
  if (!(mi.z() <= mx.z())) {
    RW_ASSERT_TEXT("mi.z() <= mx.z()");
    bOrdered = false;
  }
  if (!bOrdered) return;
  m_worldAabbMin = Vec3(float(mi.x()), float(mi.y()), float(mi.z()));
  m_worldAabbMax = Vec3(float(mx.x()), float(mx.y()), float(mx.z()));
}

namespace {
// The hooks that adding and removing a shape cannot do without. They are tested together up front,
// so an operation does not stop halfway with the lists out of step. The joint and id hooks are
// optional and tested where they are used.
bool hasShapeSide(const BodyHooks& hooks) {
  return hooks.fnShapeIndex && hooks.fnShapeBody && hooks.fnSetShapeBody && hooks.fnShapePipeLinks &&
         hooks.fnAddToCompound && hooks.fnUpdateNeighbours;
}

void eraseFirst(std::vector<int32_t>& vec, int32_t iValue) {
  // Removes one occurrence; removeShapeNeighbours calls it once per entry in the opposite list.
  auto it = std::find(vec.begin(), vec.end(), iValue);
  if (it == vec.end()) {
    RW_ASSERT_TEXT("itrFind != set.end()");
    return;
  }
  vec.erase(it);
}

void eraseLink(std::set<int32_t>& set, int32_t iValue) {
  if (!set.erase(iValue)) RW_ASSERT_TEXT("itrFind != set.end()");
}
} // namespace

namespace {
// The joints of a shape that left a body leave the body's set, but for a joint whose other end is
// still one of the body's children (both ends on one body).
void eraseLeavingJoints(const BodyHooks& hooks, RigidBody& body,
                        const std::vector<std::shared_ptr<ChildShape>>& vecChildren,
                        const ChildShape& leaving) {
  if (!hooks.fnShapeJoints) return;
  // Without the id hook no other end can be recognised, and all joints of the leaving shape are
  // dropped from the body.
  const uint32_t uLeavingId = hooks.fnShapeId ? hooks.fnShapeId(leaving) : 0;
  for (const std::shared_ptr<Joint>& pJoint : hooks.fnShapeJoints(leaving)) {
    // For a joint between shapes 7 and 9, when 7 leaves, the other end is 9; the joint stays if a
    // remaining child has id 9. vecChildren must no longer hold the leaving shape.
    const uint32_t uOther = pJoint->m_uShapeAId == uLeavingId ? pJoint->m_uShapeBId : pJoint->m_uShapeAId;
    const bool bOtherEndStays =
        uOther != 0 && uOther != uLeavingId && hooks.fnShapeId &&
        std::any_of(vecChildren.begin(), vecChildren.end(),
                    [&](const std::shared_ptr<ChildShape>& p) { return hooks.fnShapeId(*p) == uOther; });
    if (!bOtherEndStays) body.m_joints.erase(pJoint);
  }
}
} // namespace

void RigidBody::eraseJoint(uint32_t uJointId) {
  std::erase_if(m_joints, [uJointId](const std::shared_ptr<Joint>& p) { return p->getId() == uJointId; });
}

std::vector<std::shared_ptr<Joint>> RigidBody::collectJoints(bool bOnlyFromOtherBodies) const {
  std::vector<std::shared_ptr<Joint>> vecOut;
  for (const std::shared_ptr<Joint>& pJoint : m_joints) {
    if (pJoint->wantsDestruction()) continue;
    // With the flag set, a joint whose B end is on this body is left out, so a joint held by both
    // of its bodies is not collected from each of them.
    if (bOnlyFromOtherBodies && pJoint->getBodyB().get() == this) continue;
    vecOut.push_back(pJoint);
  }
  // Sorted by id, so the result does not depend on how m_joints orders its pointers.
  std::sort(vecOut.begin(), vecOut.end(),
            [](const auto& a, const auto& b) { return a->getId() < b->getId(); });
  return vecOut;
}

void RigidBody::setJointsChanged() const {
  for (const std::shared_ptr<Joint>& pJoint : m_joints)
    if (!pJoint->wantsDestruction()) pJoint->setChanged();
}

void RigidBody::walkJointGraph(
    const std::function<void(const std::shared_ptr<RigidBody>&, const std::shared_ptr<Joint>&)>& fnVisit) {
  // Without a shared pointer to itself the walk visits nothing, not even this body.
  std::shared_ptr<NetObj> pSelf = getSelf();
  if (!pSelf) return;
  const std::shared_ptr<RigidBody> pStart = std::static_pointer_cast<RigidBody>(pSelf);
  const BodyHooks& hooks = getBodyHooks();
  // The start counts as visited, so a ring of joints does not lead back to it.
  std::set<int32_t> setVisited{getBodyId()};
  // The start was reached through no joint, so visitors must accept a null one.
  fnVisit(pStart, nullptr);
  // Depth first without recursion: a long chain of jointed bodies cannot exhaust the stack.
  struct Frame {
    std::shared_ptr<RigidBody> pBody;
    std::vector<std::shared_ptr<Joint>> vecJoints;
    // Index of the next joint to follow, so a frame resumes where it stopped once the bodies
    // beyond a joint are done.
    size_t uNext = 0;
  };
  std::vector<Frame> vecStack;
  vecStack.push_back({pStart, pStart->collectJoints(false), 0});
  while (!vecStack.empty()) {
    Frame& frame = vecStack.back();
    if (frame.uNext >= frame.vecJoints.size()) {
      vecStack.pop_back();
      continue;
    }
    // The joint is copied and the index advanced now, because the push_back at the end may move
    // the frames in memory; frame must not be used after it.
    const std::shared_ptr<Joint> pJoint = frame.vecJoints[frame.uNext++];
    if (!hooks.fnShapeBodyById) continue;
    // From end A the walk goes to end B's body, from end B to end A's.
    std::shared_ptr<RigidBody> pBodyA = pJoint->getBodyA();
    // The joint may have no body for end A at hand; it is then looked up through the shape's id.
    if (!pBodyA && pJoint->m_uShapeAId != 0) pBodyA = hooks.fnShapeBodyById(pJoint->m_uShapeAId);
    const bool bFromA = pBodyA == frame.pBody;
    const uint32_t uOtherShape = bFromA ? pJoint->m_uShapeBId : pJoint->m_uShapeAId;
    // Id 0 means that no shape is at that end, so there is nothing to follow.
    if (uOtherShape == 0) continue;
    std::shared_ptr<RigidBody> pOther = bFromA ? hooks.fnShapeBodyById(uOtherShape) : pBodyA;
    if (!pOther) {
      RW_ASSERT_TEXT("otherBody");
      continue;
    }
    // With body 1 jointed to 2 and 3, and 2 to 3, the walk can visit 1, 2 and 3 in a chain; the
    // joint from 1 to 3 then finds 3 in the set and is passed over.
    if (!setVisited.insert(pOther->getBodyId()).second) continue;
    fnVisit(pOther, pJoint);
    std::vector<std::shared_ptr<Joint>> vecJoints = pOther->collectJoints(false);
    vecStack.push_back({std::move(pOther), std::move(vecJoints), 0});
  }
}

void RigidBody::collectConnectedBodies(std::set<std::shared_ptr<RigidBody>>& setOut) {
  walkJointGraph(
      [&](const std::shared_ptr<RigidBody>& pBody, const std::shared_ptr<Joint>&) { setOut.insert(pBody); });
}

bool RigidBody::addChildShape(const std::shared_ptr<ChildShape>& pShape) {
  std::shared_ptr<NetObj> pSelf = getSelf();
  if (!pSelf) {
    RW_LOG_ERROR("RigidBody:", __LINE__, " Body ", getBodyId(), " has no owner: no shape can enter it");
    return false;
  }
  return addChildShapeTo(std::static_pointer_cast<RigidBody>(pSelf), m_shapeVector, pShape);
}

bool RigidBody::addChildShapeTo(const std::shared_ptr<RigidBody>& pBody,
                                std::vector<std::shared_ptr<ChildShape>>& vecChildren,
                                const std::shared_ptr<ChildShape>& pShape) {
  if (!pBody || !pShape) return false;
  const BodyHooks& hooks = getBodyHooks();
  if (!hasShapeSide(hooks)) {
    RW_LOG_ERROR("RigidBody:", __LINE__, " No child shapes can enter body ", pBody->getBodyId(),
                 " without the creation layer");
    return false;
  }
  const int32_t iIndex = hooks.fnShapeIndex(*pShape);
  // Index -1 marks a shape that is in no body. A shape must leave its old body, which resets the
  // index, before it can enter another.
  if (iIndex != -1) {
    RW_ASSERT_TEXT("pChildShape->m_currentIdx == -1");
    return false;
  }
  RigidBody& body = *pBody;
  // The first shape starts the body afresh, so nothing left from earlier children adds to its
  // mass, joints or neighbours.
  if (vecChildren.empty()) {
    body.m_vecShapeNeighbours.clear();
    body.m_compound.clear();
    body.m_mass = 0.0f;
    body.m_joints.clear();
  }
  // The size before push_back is the index the shape is about to get.
  hooks.fnSetShapeBody(*pShape, pBody, int32_t(vecChildren.size()));
  vecChildren.push_back(pShape);
  hooks.fnShapePipeLinks(*pShape).clear();
  body.m_vecShapeNeighbours.resize(vecChildren.size());
  const int32_t iCompoundBefore = body.m_compound.size();
  hooks.fnAddToCompound(body, *pShape);
  // The new child sits at the compound's old size, so its mass is read there. If nothing was added
  // there is no such child to ask.
  if (body.m_compound.size() > iCompoundBefore) body.m_mass += body.m_compound.getChildMass(iCompoundBefore);
  if (hooks.fnShapeJoints)
    for (const std::shared_ptr<Joint>& pJoint : hooks.fnShapeJoints(*pShape))
      body.insertJoint(pJoint);
  // Comes last, since it works on the child list, the compound and the neighbour table, which by
  // now all include the shape.
  hooks.fnUpdateNeighbours(pShape, body, vecChildren);
  return true;
}

// Does for many shapes what addChildShape does for one, in two passes: all shapes enter the lists
// and the compound first, then their neighbours are found. Returns how many entered.
size_t RigidBody::addChildShapes(const std::vector<std::shared_ptr<ChildShape>>& vecShapes) {
  if (vecShapes.empty()) return 0;
  std::shared_ptr<NetObj> pSelf = getSelf();
  if (!pSelf) {
    RW_LOG_ERROR("RigidBody:", __LINE__, " Body ", getBodyId(), " has no owner: no shape can enter it");
    return 0;
  }
  const BodyHooks& hooks = getBodyHooks();
  if (!hasShapeSide(hooks)) {
    RW_LOG_ERROR("RigidBody:", __LINE__, " No child shapes can enter body ", getBodyId(),
                 " without the creation layer");
    return 0;
  }
  const std::shared_ptr<RigidBody> pBody = std::static_pointer_cast<RigidBody>(pSelf);
  if (m_shapeVector.empty()) {
    m_vecShapeNeighbours.clear();
    m_compound.clear();
    m_mass = 0.0f;
    m_joints.clear();
  }
  const size_t uFirst = m_shapeVector.size();
  m_compound.beginBatch();
  for (const std::shared_ptr<ChildShape>& pShape : vecShapes) {
    // Null shapes and shapes still in a body are passed over without stopping the rest, so the
    // returned count can be lower than the size of the input.
    if (!pShape) continue;
    if (hooks.fnShapeIndex(*pShape) != -1) {
      RW_ASSERT_TEXT("pChildShape->m_currentIdx == -1");
      continue;
    }
    hooks.fnSetShapeBody(*pShape, pBody, int32_t(m_shapeVector.size()));
    m_shapeVector.push_back(pShape);
    hooks.fnShapePipeLinks(*pShape).clear();
    const int32_t iCompoundBefore = m_compound.size();
    hooks.fnAddToCompound(*this, *pShape);
    if (m_compound.size() > iCompoundBefore) m_mass += m_compound.getChildMass(iCompoundBefore);
    if (hooks.fnShapeJoints)
      for (const std::shared_ptr<Joint>& pJoint : hooks.fnShapeJoints(*pShape))
        insertJoint(pJoint);
  }
  m_compound.endBatch();
  // Sized once for the whole batch, before the second pass writes neighbours.
  m_vecShapeNeighbours.resize(m_shapeVector.size());
  // Each shape meets the ones before it, as it would have entering alone. The table of cells
  // holds every child: worth making only when the entering ones are a good part of them.
  const size_t uEntered = m_shapeVector.size() - uFirst;
  // At least 64 must enter and make up a quarter of the result: 64 joining 192 gives 64 * 4 = 256
  // of 256 and keeps the index, while 64 joining 193 does not.
  if (uEntered >= 64 && uEntered * 4 >= m_shapeVector.size()) m_compound.keepCellIndex();
  for (size_t i = uFirst; i < m_shapeVector.size(); ++i)
    hooks.fnUpdateNeighbours(m_shapeVector[i], *this, m_shapeVector);
  // The index serves this pass alone, so it is dropped whether or not it was kept.
  m_compound.dropCellIndex();
  return uEntered;
}

bool RigidBody::removeChildShape(const ChildShape& shape) {
  const int32_t iIndex = findChildIndex(shape);
  if (iIndex < 0) {
    RW_ASSERT_TEXT("pChildShape->getParentBody().get() == this");
    return false;
  }
  return removeChildShapeFrom(*this, m_shapeVector, iIndex);
}

bool RigidBody::removeChildShapeFrom(RigidBody& body, std::vector<std::shared_ptr<ChildShape>>& vecChildren,
                                     int32_t iIndex) {
  if (iIndex < 0 || size_t(iIndex) >= vecChildren.size()) {
    RW_ASSERT_TEXT("shapeIndex < (int)m_shapeVector.size()");
    return false;
  }
  const BodyHooks& hooks = getBodyHooks();
  if (!hasShapeSide(hooks)) {
    RW_LOG_ERROR("RigidBody:", __LINE__, " No child shapes can leave body ", body.getBodyId(),
                 " without the creation layer");
    return false;
  }
  // A pointer of its own keeps the shape alive after it is popped from the list, as the hooks
  // below still need it.
  const std::shared_ptr<ChildShape> pLeaving = vecChildren[size_t(iIndex)];
  // The last child's mass is exactly what is left when the body empties (no rounding residue).
  body.m_mass = vecChildren.size() == 1 ? 0.0f : body.m_mass - body.m_compound.getChildMass(iIndex);
  // The mass was read just above, while iIndex still named the leaving child. The compound fills
  // the gap with its last child, and removeShapeNeighbours does the same in the child list, so
  // both keep the same indices.
  body.m_compound.removeSwapLast(iIndex);
  removeShapeNeighbours(body, vecChildren, iIndex);
  // Cleared only after removeShapeNeighbours, which reads these links to find the shapes that link
  // back.
  hooks.fnShapePipeLinks(*pLeaving).clear();
  // No body and index -1 is the state addChildShapeTo demands of a shape that enters.
  hooks.fnSetShapeBody(*pLeaving, nullptr, -1);
  eraseLeavingJoints(hooks, body, vecChildren, *pLeaving);
  return true;
}

void RigidBody::removeShapeNeighbours(int32_t iIndex) { removeShapeNeighbours(*this, m_shapeVector, iIndex); }

// Takes child iIndex out by swapping it with the last one, then renames the last one's index
// wherever it is recorded. This avoids shifting every later index.
void RigidBody::removeShapeNeighbours(RigidBody& body, std::vector<std::shared_ptr<ChildShape>>& vecChildren,
                                      int32_t iIndex) {
  const BodyHooks& hooks = getBodyHooks();
  if (iIndex < 0 || size_t(iIndex) >= vecChildren.size() || !hooks.fnShapePipeLinks ||
      !hooks.fnSetShapeBody || !hooks.fnShapeBody)
    return;
  std::vector<std::vector<int32_t>>& neighbours = body.m_vecShapeNeighbours;
  neighbours.resize(vecChildren.size());
  const size_t a = size_t(iIndex), d = vecChildren.size() - 1;
  const std::shared_ptr<ChildShape> pLeaving = vecChildren[a];
  // Neighbourship is recorded on both sides, so the leaving index has to go from the list of each
  // shape it names.
  for (int32_t j : neighbours[a])
    if (j >= 0 && size_t(j) < neighbours.size() && size_t(j) != a)
      eraseFirst(neighbours[size_t(j)], int32_t(a));
  for (int32_t k : hooks.fnShapePipeLinks(*pLeaving))
    if (k >= 0 && size_t(k) < vecChildren.size() && size_t(k) != a)
      eraseLink(hooks.fnShapePipeLinks(*vecChildren[size_t(k)]), int32_t(a));
  // With five children and index 1 leaving, child 4 moves to index 1 together with its neighbour
  // list.
  std::swap(vecChildren[a], vecChildren[d]);
  std::swap(neighbours[a], neighbours[d]);
  vecChildren.pop_back();
  neighbours.pop_back();
  // The leaving shape was the last one, so no index has changed.
  if (a == d) return;
  // The last shape took the gap: every list and link naming it names its new index.
  ChildShape& moved = *vecChildren[a];
  // Same body, new index.
  hooks.fnSetShapeBody(moved, hooks.fnShapeBody(moved), int32_t(a));
  for (int32_t j : neighbours[a]) {
    if (j < 0 || size_t(j) >= neighbours.size() || size_t(j) == a) continue;
    // Continuing the example, a neighbour with the list {1, 4, 0} lost the 1 above; now its 4 goes
    // and a 1 is added, leaving {0, 1}. Erasing the old 1 first is what keeps the two meanings of
    // 1 apart.
    eraseFirst(neighbours[size_t(j)], int32_t(d));
    neighbours[size_t(j)].push_back(int32_t(a));
  }
  for (int32_t k : hooks.fnShapePipeLinks(moved)) {
    if (k < 0 || size_t(k) >= vecChildren.size() || size_t(k) == a) continue;
    std::set<int32_t>& setLinks = hooks.fnShapePipeLinks(*vecChildren[size_t(k)]);
    eraseLink(setLinks, int32_t(d));
    setLinks.insert(int32_t(a));
  }
}

std::shared_ptr<ChildShape> RigidBody::getChildShape(uint32_t uIndex) const {
  if (uIndex >= m_shapeVector.size()) {
    RW_ASSERT_TEXT("uShapeIndex < m_shapeVector.size()");
    return nullptr;
  }
  const std::shared_ptr<ChildShape>& pShape = m_shapeVector[uIndex];
  const BodyHooks& hooks = getBodyHooks();
  // A disagreeing index is only reported; the shape found in the list is returned all the same.
  if (hooks.fnShapeIndex && uint32_t(hooks.fnShapeIndex(*pShape)) != uIndex)
    RW_ASSERT_TEXT("u32( pChildShape->getCurrentIndex() ) == uShapeIndex");
  return pShape;
}

int32_t RigidBody::findChildIndex(const ChildShape& shape) const {
  const BodyHooks& hooks = getBodyHooks();
  // The shape's own index first: found at once when the links agree.
  if (hooks.fnShapeIndex) {
    const int32_t i = hooks.fnShapeIndex(shape);
    // The pointer is compared too, as a shape of another body may carry an index that is also
    // valid here.
    if (i >= 0 && size_t(i) < m_shapeVector.size() && m_shapeVector[size_t(i)].get() == &shape) return i;
  }
  for (size_t i = 0; i < m_shapeVector.size(); ++i)
    if (m_shapeVector[i].get() == &shape) return int32_t(i);
  return -1;
}

void RigidBody::recalculateLocalAabb() {
  btVector3 mi, mx;
  if (!m_compound.getBounds(btTransform::getIdentity(), mi, mx)) return;
  const auto toCells = [](const btVector3& v) {
    // Rounds to the nearest quarter-unit cell, so small float errors do no harm: 0.49999 * 4 is
    // 1.99996 and becomes 2, where truncation would give 1.
    return Vec3i(int32_t(std::round(v.x() * 4.0f)), int32_t(std::round(v.y() * 4.0f)),
                 int32_t(std::round(v.z() * 4.0f)));
  };
  m_localAabbMin = toCells(mi);
  m_localAabbMax = toCells(mx);
}

void RigidBody::getLocalAabb(Vec3i& outMin, Vec3i& outMax) const {
  // Both corners at zero means that no box has been computed. This is reported, and the zeros are
  // handed out nonetheless.
  if (m_localAabbMin == Vec3i(0, 0, 0) && m_localAabbMax == Vec3i(0, 0, 0))
    RW_ASSERT_TEXT("m_localAabbMin != Vec3i::ZERO || m_localAabbMax != Vec3i::ZERO");
  outMin = m_localAabbMin;
  outMax = m_localAabbMax;
}

PartRenderRecords RigidBody::collectPartRenderRecords() const {
  PartRenderRecords out;
  const BodyHooks& hooks = getBodyHooks();
  out.pShapeGrid = m_shapeGridData;
  if (hooks.fnShapeRenderRecord)
    for (const std::shared_ptr<ChildShape>& pShape : m_shapeVector) {
      PartRenderRecord record;
      // The hook may decline a shape, so positions in vecRecords do not match child indices.
      if (hooks.fnShapeRenderRecord(*pShape, record)) out.vecRecords.push_back(record);
    }
  // Leaves out joints whose B end is on this body, and those with an unknown uuid.
  for (const std::shared_ptr<Joint>& pJoint : collectJoints(true))
    if (isKnownShape(pJoint->getUuid())) out.vecRecords.push_back(pJoint->getRenderDescription());
  return out;
}

std::string RigidBody::exportBodiesToBlueprintText(const std::set<std::shared_ptr<RigidBody>>& setBodies,
                                                   uint8_t uOptions) {
  std::vector<std::shared_ptr<RigidBody>> vecBodies(setBodies.begin(), setBodies.end());
  // The set orders by pointer, so sorting by id makes the order of the bodies in the text
  // repeatable.
  std::sort(vecBodies.begin(), vecBodies.end(),
            [](const auto& pA, const auto& pB) { return pA->getBodyId() < pB->getBodyId(); });
  return exportBodiesToBlueprintText(vecBodies, uOptions);
}

std::string RigidBody::exportBodiesToBlueprintText(const std::vector<std::shared_ptr<RigidBody>>& vecBodies,
                                                   uint8_t uOptions) {
  const BodyHooks& hooks = getBodyHooks();
  if (!hooks.fnWriteBlueprintText) {
    RW_LOG_ERROR("RigidBody:", __LINE__, " No blueprint writer: ", vecBodies.size(), " bodies not exported");
    return {};
  }
  std::string sText;
  // Whatever a failed writer has put into sText is discarded. An empty result therefore means
  // failure, since a successful export ends at least in the newline.
  if (!hooks.fnWriteBlueprintText(vecBodies, uOptions, sText)) return {};
  sText += '\n';
  return sText;
}

void RigidBody::moveAllShapesTo(const std::shared_ptr<RigidBody>& pOther) { moveAllShapesToWith(pOther, {}); }

void RigidBody::moveAllShapesToWith(const std::shared_ptr<RigidBody>& pOther,
                                    const std::function<void(ChildShape&)>& fnBetween) {
  // Moving into itself would never empty the body.
  if (!pOther || pOther.get() == this || !getBodyHooks().fnMoveAllShapes) return;
  getBodyHooks().fnMoveAllShapes(*this, pOther, fnBetween);
}

void RigidBody::writeDatabaseKeys(BitStream& stream) const {
  // Without the bounds hook the body is filed under the null box.
  const Aabb bounds = getBodyHooks().fnBodyBounds ? getBodyHooks().fnBodyBounds(*this) : NullAabb;
  NetObjUtil::writeBodyKeys(stream, m_uWorldId, bounds, false);
}

void RigidBody::writeDatabaseData(BitStream& stream, bool bToDatabase) const {
  // The world id comes before the kind's own data, and readDatabaseData relies on that order.
  stream.Write(m_uWorldId);
  writeKindData(stream, bToDatabase);
}

bool RigidBody::readDatabaseData(BitStream& stream, bool bFromDatabase) {
  // Read into a local, so a failed read leaves the body's world as it was.
  uint16_t uWorldId = 0;
  if (!stream.Read(uWorldId)) return false;
  m_uWorldId = uWorldId;
  return readKindData(stream, bFromDatabase);
}

void RigidBody::writeState(BitStream& stream, bool bToDatabase) const {
  // The restrictions come first and the kind's state after them; readState must follow the same
  // order.
  stream.Write(m_uRestrictions);
  writeKindState(stream, bToDatabase);
}

void RigidBody::setChanged() {
  NetObj::setChanged();
  // Stamped with the tick after the current one, as readState does for a received state.
  m_changedTick = g_uCurrentTick + 1;
}

void RigidBody::validate() {
  if (wantsDestroyOrUnload()) return;
  // A body with no shapes left has no reason to exist and is flagged; one that still has shapes is
  // queued for the split check, not split on the spot.
  if (m_shapeVector.empty()) {
    setWantsDestroy();
    return;
  }
  if (const auto fnQueue = getBodyHooks().fnQueueSplitCheck) {
    if (std::shared_ptr<NetObj> pSelf = getSelf()) fnQueue(std::static_pointer_cast<RigidBody>(pSelf));
  }
}

void RigidBody::readState(BitStream& stream, bool bFromDatabase) {
  stream.ReadChecked(m_uRestrictions);
  readKindState(stream, bFromDatabase);
  m_changedTick = g_uCurrentTick + 1;
  bumpRevision();
  // The host sends a body's state only while it holds shapes, and they reach a client before it.
  if (!SharedCore::isServer() && m_shapeVector.empty())
    RW_ASSERT_TEXT("0 && \"Received empty RigidBody from server!\"");
}

namespace {

// Reads all the floats or none.
template <size_t N> bool readFloats(BitStream& stream, float (&arrOut)[N]) {
  float arr[N];
  for (float& f : arr)
    if (!stream.Read(f)) return false;
  std::memcpy(arrOut, arr, sizeof(arr));
  return true;
}

bool isFinite(const Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// A placement read from a save or the network reaches the physics only when every value is finite
// and the rotation has a length to normalise (a unit rotation is kept bit for bit); anything else
// becomes the fallback pose.
bool sanitizePlacement(Quat& rotation, Vec3& origin) {
  // An infinite or NaN component makes the squared length infinite or NaN, so this one number
  // checks all four components.
  const float fLength2 = glm::dot(rotation, rotation);
  if (isFinite(origin) && std::isfinite(fLength2) && fLength2 > 1e-12f) {
    // A rotation of (0, 0, 0, 2) has squared length 4 and is divided by 2. Within 1e-4 of 1 it is
    // left untouched, so repeated saving and loading does not make it drift.
    if (std::fabs(fLength2 - 1.0f) > 1e-4f) rotation = rotation / std::sqrt(fLength2);
    return true;
  }
  // Reached also by a rotation of all zeros, which has no direction to scale.
  rotation = Quat(1.0f, 0.0f, 0.0f, 0.0f);
  origin = RigidBody::kFallbackOrigin;
  return false;
}

Vec3 finiteOrZero(const Vec3& v) { return isFinite(v) ? v : Vec3(0.0f); }

} // namespace

// The rotation is one 16-byte unit (x, y, z, w), as a uuid travels; the origin three floats.
void StaticBody::writeKindData(BitStream& stream, bool) const {
  const Quat rotation = getGridRotation();
  const Vec3 origin = getGridOrigin();
  const std::array<float, 4> arrRotation = {rotation.x, rotation.y, rotation.z, rotation.w};
  stream.Write(arrRotation);
  stream.Write(origin.x);
  stream.Write(origin.y);
  stream.Write(origin.z);
}

bool StaticBody::readKindData(BitStream& stream, bool) {
  std::array<float, 4> arrRotation{};
  float arrOrigin[3];
  // A short stream returns before setPlacement, so the old placement stays.
  if (!stream.Read(arrRotation) || !readFloats(stream, arrOrigin)) return false;
  // The stream holds x, y, z, w, but Quat takes w first, hence index 3 in front.
  Quat rotation(arrRotation[3], arrRotation[0], arrRotation[1], arrRotation[2]);
  Vec3 origin(arrOrigin[0], arrOrigin[1], arrOrigin[2]);
  // The result is ignored on purpose of the format: a bad placement is replaced by the fallback
  // pose and the body is still read successfully.
  sanitizePlacement(rotation, origin);
  setPlacement(origin, rotation);
  return true;
}

void StaticBody::writeKindState(BitStream& stream, bool) const { stream.Write(m_iLiftId); }

void StaticBody::readKindState(BitStream& stream, bool) {
  // Starts from the current id and goes through a local, so a failed read leaves the body on the
  // lift it had.
  int32_t iLiftId = m_iLiftId;
  if (!stream.Read(iLiftId)) {
    reportFailedCheckedRead(__FILE__, __LINE__);
    return;
  }
  const int32_t iOld = m_iLiftId;
  m_iLiftId = iLiftId;
  std::shared_ptr<RigidBody> pSelf = std::static_pointer_cast<RigidBody>(getSelf());
  // Without a lift manager or a shared pointer to itself, the body just stores the id.
  if (!g_rigworkLiftManager || !pSelf) return;
  // The state says which lift carries the body; the lift's own set follows it.
  if (iOld > 0 && iOld != iLiftId)
    if (std::shared_ptr<Lift> pOld = g_rigworkLiftManager->getLift(uint32_t(iOld))) pOld->forgetBody(pSelf);
  // Zero or less means that no lift carries the body.
  if (iLiftId <= 0) return;
  if (std::shared_ptr<Lift> pLift = g_rigworkLiftManager->getLift(uint32_t(iLiftId))) {
    pLift->adoptBody(pSelf);
    return;
  }
  // No such lift: lifts are never saved, so a loaded body stands free. A client may hear of the
  // body before its lift, and the body joins the lift once that arrives.
  m_iLiftId = 0;
  // addLift lets a waiting body join only while its id is 0, which is why the id was cleared. A
  // body told of lift 12 waits under 12 with id 0; if a later state puts it on 15 first, the
  // arrival of 12 passes it over.
  if (!SharedCore::isServer()) g_rigworkLiftManager->awaitLift(uint32_t(iLiftId), pSelf);
}

void DynamicBody::writeKindData(BitStream& stream, bool) const {
  Quat rotation = getGridRotation();
  Vec3 origin = getGridOrigin();
  Vec3 linear = m_initialLinearVelocity;
  Vec3 angular = m_initialAngularVelocity;
  const BodyPhysicsProxy* pProxy = getBodyHooks().fnBodyProxy ? getBodyHooks().fnBodyProxy(*this) : nullptr;
  // While simulated, the live pose and velocities are written, so a body read back continues its
  // motion. Otherwise the stored placement and initial velocities go out.
  if (pProxy && pProxy->m_pDynamicsWorldRigidBody) {
    const btTransform frame = pProxy->getWorldMatrix();
    const btQuaternion q = frame.getRotation();
    rotation = Quat(float(q.w()), float(q.x()), float(q.y()), float(q.z()));
    origin = Vec3(float(frame.getOrigin().x()), float(frame.getOrigin().y()), float(frame.getOrigin().z()));
    const btVector3& l = pProxy->m_pDynamicsWorldRigidBody->getLinearVelocity();
    const btVector3& a = pProxy->m_pDynamicsWorldRigidBody->getAngularVelocity();
    linear = Vec3(float(l.x()), float(l.y()), float(l.z()));
    angular = Vec3(float(a.x()), float(a.y()), float(a.z()));
  }
  // Rotation in 0 to 3, origin in 4 to 6, linear velocity in 7 to 9, angular velocity in 10 to 12.
  // readKindData takes them by these positions, and the tick data uses the same layout.
  const float arrValues[13] = {rotation.x, rotation.y, rotation.z, rotation.w, origin.x,  origin.y, origin.z,
                               linear.x,   linear.y,   linear.z,   angular.x,  angular.y, angular.z};
  for (float f : arrValues)
    stream.Write(f);
}

bool DynamicBody::readKindData(BitStream& stream, bool) {
  float arrValues[13];
  if (!readFloats(stream, arrValues)) return false;
  Quat rotation(arrValues[3], arrValues[0], arrValues[1], arrValues[2]);
  Vec3 origin(arrValues[4], arrValues[5], arrValues[6]);
  const bool bPlaced = sanitizePlacement(rotation, origin);
  setPlacement(origin, rotation);
  // When the fallback pose was needed, the velocities are dropped as well, so the body does not
  // fly off from a place it was never at. With a good pose, each velocity is judged separately.
  m_initialLinearVelocity =
      bPlaced ? finiteOrZero(Vec3(arrValues[7], arrValues[8], arrValues[9])) : Vec3(0.0f);
  m_initialAngularVelocity =
      bPlaced ? finiteOrZero(Vec3(arrValues[10], arrValues[11], arrValues[12])) : Vec3(0.0f);
  return true;
}

void DynamicBody::writeKindState(BitStream& stream, bool bToDatabase) const {
  // Saves carry no revision byte, and readKindState skips it under the same condition; the two
  // must change together.
  if (!bToDatabase) stream.Write(uint8_t(getRevision() & 0xFF));
}

void DynamicBody::readKindState(BitStream& stream, bool bFromDatabase) {
  if (bFromDatabase) return;
  uint8_t uRevision = 0;
  stream.ReadChecked(uRevision);
  // Kept for applyTickState, which compares it with the revision byte of a tick state.
  m_uReceivedRevisionByte = uRevision;
}

void DynamicBody::writeTickData(BitStream& stream) const {
  if (getRevision() <= 0) RW_ASSERT_TEXT("getRevision() > 0");
  const BodyPhysicsProxy* pProxy = getBodyHooks().fnBodyProxy ? getBodyHooks().fnBodyProxy(*this) : nullptr;
  const btRigidBody* pSimulated = pProxy ? pProxy->m_pDynamicsWorldRigidBody : nullptr;
  // Without a simulated body, identity and zero velocities are still written, so the reader finds
  // the same number of values.
  btTransform transform = btTransform::getIdentity();
  btVector3 linear(0, 0, 0), angular(0, 0, 0);
  bool bAwake = true;
  if (pSimulated) {
    transform = pSimulated->getWorldTransform();
    linear = pSimulated->getLinearVelocity();
    angular = pSimulated->getAngularVelocity();
    const int iState = pSimulated->getActivationState();
    bAwake = iState != ISLAND_SLEEPING && iState != DISABLE_SIMULATION;
  } else if (!m_bMissingProxyReported) {
    // Once per body: it is asked every tick for every client.
    m_bMissingProxyReported = true;
    RW_ASSERT_TEXT("0 && \"Body proxy not found\"");
  }
  const btQuaternion rotation = transform.getRotation();
  const btVector3& origin = transform.getOrigin();
  const float arrValues[13] = {
      float(rotation.x()), float(rotation.y()), float(rotation.z()), float(rotation.w()), float(origin.x()),
      float(origin.y()),   float(origin.z()),   float(linear.x()),   float(linear.y()),   float(linear.z()),
      float(angular.x()),  float(angular.y()),  float(angular.z())};
  for (float f : arrValues)
    stream.Write(f);
  // The low seven bits carry the revision and the top bit says awake. Revision 300 is 0x12C, its
  // low seven bits are 0x2C, and an awake body sends 0xAC.
  stream.Write(uint8_t((getRevision() & 0x7F) | (bAwake ? 0x80 : 0)));
}

void DynamicBody::readTickData(uint32_t uServerTick, BitStream& stream) {
  float arrValues[13];
  if (!readFloats(stream, arrValues)) return;
  BodyTickState state;
  state.uTick = uServerTick;
  state.rotation = Quat(arrValues[3], arrValues[0], arrValues[1], arrValues[2]);
  state.origin = Vec3(arrValues[4], arrValues[5], arrValues[6]);
  state.linearVelocity = Vec3(arrValues[7], arrValues[8], arrValues[9]);
  state.angularVelocity = Vec3(arrValues[10], arrValues[11], arrValues[12]);
  // The byte is read only if the stream still has one; otherwise the state keeps its initial
  // value.
  if (stream.GetNumberOfUnreadBits() >= 8) stream.Read(state.uRevisionByte);
  // Checked after the whole record has been read, so a refused state still leaves the stream past
  // its own data, and before storing, so it does not enter the ring.
  for (float f : arrValues) {
    if (!std::isfinite(f)) {
      RW_LOG_ERROR("Tick state of body ", getId(), " with a value that is not finite refused");
      return;
    }
  }
  // The head is the next slot to write. Once the ring is full that slot holds the oldest state,
  // which is overwritten.
  m_arrTickStates[m_uTickStateHead] = state;
  m_uTickStateHead = (m_uTickStateHead + 1) % kTickStates;
  m_uTickStateCount = std::min(m_uTickStateCount + 1, kTickStates);
}

DynamicBody::TickLookup DynamicBody::findTickState(uint32_t uTick, BodyTickState& outState) const {
  // With ticks 10, 12 and 15 stored in that order, asking for 12 is Exact, 13 gives 12 as Between,
  // 20 gives 15 as Newer and 5 gives 10 as Older. The search stops at the first state that is not
  // later than the tick, so it relies on states having arrived in rising tick order.
  if (m_uTickStateCount == 0) return TickLookup::Empty;
  for (uint32_t i = 0; i < m_uTickStateCount; ++i) {
    // Walks from the newest back to the oldest; kTickStates is added before subtracting, so the
    // unsigned index does not wrap when the head is 0.
    const BodyTickState& state = m_arrTickStates[(m_uTickStateHead + kTickStates - 1 - i) % kTickStates];
    if (state.uTick == uTick) {
      outState = state;
      return TickLookup::Exact;
    }
    if (state.uTick < uTick) {
      outState = state;
      return i == 0 ? TickLookup::Newer : TickLookup::Between;
    }
  }
  // All stored ticks are later than the one asked for, so the oldest state is given.
  outState = m_arrTickStates[(m_uTickStateHead + kTickStates - m_uTickStateCount) % kTickStates];
  return TickLookup::Older;
}

bool DynamicBody::applyTickState(uint32_t uClientTick) {
  // Without tick lag data, client and server ticks are taken as equal.
  return applyTickState(uClientTick, g_rigworkTickLag ? g_rigworkTickLag->m_iTickOffset : 0);
}

bool DynamicBody::applyTickState(uint32_t uClientTick, int32_t iTickLag) {
  if (m_uTickStateCount == 0) return false;
  BodyTickState state;
  // A negative lag works through unsigned wrap-around: client tick 100 with lag -5 looks up 95.
  // Only an exact match is applied; nearby states are not used.
  if (findTickState(uClientTick + uint32_t(iTickLag), state) != TickLookup::Exact) return false;
  // The top bit is the awake flag and is masked out: 0xAC against a received 0x2C differs in that
  // bit alone and matches. Any other difference means the state was taken at another revision of
  // the body than the one held here.
  if (((state.uRevisionByte ^ m_uReceivedRevisionByte) & 0x7F) != 0) return false;
  BodyPhysicsProxy* pProxy = getBodyHooks().fnBodyProxy ? getBodyHooks().fnBodyProxy(*this) : nullptr;
  if (!pProxy || !pProxy->m_pDynamicsWorldRigidBody) return false;
  const btTransform received(
      btQuaternion(state.rotation.x, state.rotation.y, state.rotation.z, state.rotation.w),
      btVector3(state.origin.x, state.origin.y, state.origin.z));
  // The proxy gets the client's tick, not the server tick the state was stored under.
  pProxy->applyReceivedState(
      uClientTick, received,
      btVector3(state.linearVelocity.x, state.linearVelocity.y, state.linearVelocity.z),
      btVector3(state.angularVelocity.x, state.angularVelocity.y, state.angularVelocity.z),
      (state.uRevisionByte & 0x80) != 0);
  return true;
}

bool DynamicBody::isTickRelevantTo(uint64_t uUserId) const {
  // User 0 is no particular player, so no sleep or distance test applies.
  if (uUserId == 0) return true;
  const BodyPhysicsProxy* pProxy = getBodyHooks().fnBodyProxy ? getBodyHooks().fnBodyProxy(*this) : nullptr;
  if (!pProxy || !pProxy->m_pDynamicsWorldRigidBody) return false;
  const int iState = pProxy->m_pDynamicsWorldRigidBody->getActivationState();
  // Either sign of sleep is enough: the flag was set at the last syncPlacement, and the activation
  // state may have changed since.
  if ((pProxy->m_uFlags & BodyPhysicsProxyFlags::Sleeping) || iState == ISLAND_SLEEPING ||
      iState == DISABLE_SIMULATION)
    return false;
  const auto fnPosition = getBodyHooks().fnCharacterPosition;
  // With no way to learn where the character is, distance cannot rule the body out. When the hook
  // exists but finds no position for the user, the body is not relevant.
  if (!fnPosition) return true;
  Vec3 position;
  if (!fnPosition(uUserId, position)) return false;
  // Prefers the tick ray-cast object's position and falls back on the dynamics body when there is
  // none.
  const btCollisionObject* pTick = pProxy->m_pTickRaycastCollisionObject
                                       ? pProxy->m_pTickRaycastCollisionObject
                                       : pProxy->m_pDynamicsWorldRigidBody;
  const btVector3 d = pTick->getWorldTransform().getOrigin() - btVector3(position.x, position.y, position.z);
  // Compares squared distances to save a root: 1024 is 32 squared, so a body 31 units away (961)
  // is relevant and one at exactly 32 is not.
  return d.length2() < 1024.0f;
}

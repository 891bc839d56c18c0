/*
 * Runs the weld tool as a three-state machine: idle, attaching one body on a lift to another, or
 * moving a picked creation onto a face. Each frame, step turns the look target into an Aim, lets
 * the current state test it and fill m_shown, passes the same Aim to pressPrimary, and publishes
 * m_shown. m_pick is remade while idle and kept while moving. The contact tests leave their points
 * in m_vecWeldPoints, which playWeldSparks uses up. Welds are requests pushed to the server;
 * nothing here changes a creation itself. Cells and grid points are 0.25 m units in a body's own
 * frame.
 */
#include "Boltvale/player/WeldTool.h"

#include "Boltvale/player/ToolRenderableLists.h"

#include "Boltvale/net/Client2ServerEvents.h"
#include "Boltvale/player/MyPlayer.h"
#include "Boltvale/player/WeldContactHandler.h"
#include "body/Joint.h"
#include "body/RigidBody.h"
#include "body/ShapeBox.h"
#include "character/Character.h"
#include "core/Assert.h"
#include "creation/BuildUtil.h"
#include "creation/ChildShape.h"
#include "creation/CreationManager.h"
#include "effect/AudioEvent.h"
#include "effect/AudioManager.h"
#include "effect/ParticleSystemManager.h"
#include "gameplay/ToolKindRegistration.h"
#include "gameplay/ToolManagerBase.h"
#include "network/RequestRecords.h"
#include "renderer/TransformManager.h"
#include "shape/ShapeDefinition.h"
#include "shape/ShapeManager.h"
#include "visualization/Visualization.h"

#include <LinearMath/btTransform.h>
#include <xxhash.h>

#include <algorithm>
#include <cmath>
#include <set>

namespace {

// Seconds in which further failed presses stay silent after an error was played.
constexpr float kErrorCooldown = 0.5f;
constexpr float kBlend = 0.2f;
constexpr const char* kSparksParticles = "construct_welding";

// A shape that forbids building (its restriction bits).
constexpr uint8_t kForbidsBuilding = 0x02;

// The animation states of both machines: name, animation, the state after it, looping.
struct StateRow {
  const char* szName;
  const char* szAnimation;
  // Empty when nothing follows, as for the looping states and "unequip".
  const char* szNext;
  bool bLooping;
};
// The names are also the action names: onAction passes what it receives to setState, so a renamed
// row must be renamed where sendEvent uses it. A press shows "begin2", which runs into the looping
// "idle2" until "end2" leads back to "idle".
constexpr StateRow kStates[] = {
    {"equip", "weldtool_pickup", "idle", false},     {"idle", "weldtool_idle", "", true},
    {"unequip", "weldtool_putdown", "", false},      {"begin1", "weldtool_use_lift_into", "idle1", false},
    {"idle1", "weldtool_use_lift_idle", "", true},   {"end1", "weldtool_use_lift_exit", "idle", false},
    {"begin2", "weldtool_use_into", "idle2", false}, {"idle2", "weldtool_use_idle", "", true},
    {"end2", "weldtool_use_exit", "idle", false},    {"error", "weldtool_use_error", "idle", false},
};
// In the order of ToolAnimationMachine::MovementSlot, from Idle to CrouchBwd. These are 14 of the
// 17 slots; registerStates leaves the three swimming ones untouched.
constexpr const char* kMovement[] = {
    "weldtool_idle",       "weldtool_idle_relaxed",  "weldtool_run_fwd",       "weldtool_run_bwd",
    "weldtool_sprint",     "weldtool_jump",          "weldtool_jump_up",       "weldtool_jump_down",
    "weldtool_jump_land",  "weldtool_jump_land_fwd", "weldtool_jump_land_bwd", "weldtool_crouch_idle",
    "weldtool_crouch_fwd", "weldtool_crouch_bwd"};

// The outward grid axis nearest a direction (its largest component, signed).
Mat4 toMat4(const btTransform& transform) {
  // Bullet writes the matrix column by column and glm indexes the column first, so entry c * 4 + r
  // goes to out[c][r], and the shift in entries 12 to 14 lands in out[3].
  btScalar arrMatrix[16];
  transform.getOpenGLMatrix(arrMatrix);
  Mat4 out(1.0f);
  for (int c = 0; c < 4; ++c)
    for (int r = 0; r < 4; ++r)
      out[c][r] = float(arrMatrix[c * 4 + r]);
  return out;
}

// The float form of a grid transform: its rotation, and its shift in metres.
Mat4 toMat4(const GridTransform& grid) {
  Mat4 out(grid.toRotation());
  out[3] = Vec4(grid.toOrigin(), 1.0f);
  return out;
}

// Where the marker of a picked face stands in a body's frame.
Mat4 markerInBody(const Vec3i& cell, const Vec3i& normal) {
  Mat4 out(1.0f);
  out[3] = Vec4(Vec3(cell) * 0.25f, 1.0f);
  // The marker is first turned about the middle of cell 0 and then carried to its cell. The other
  // order would swing it around the body's origin.
  return out * WeldTool::cellRotationFromAxis(normal);
}

// On a tie the earlier axis wins. (0.1, -0.9, 0.2) gives (0, -1, 0); a zero vector gives (1, 0,
// 0), so the result is always one signed unit axis.
Vec3i dominantAxis(const btVector3& v) {
  const int i = std::fabs(v.x()) >= std::fabs(v.y()) && std::fabs(v.x()) >= std::fabs(v.z()) ? 0
                : std::fabs(v.y()) >= std::fabs(v.z())                                       ? 1
                                                                                             : 2;
  Vec3i axis(0, 0, 0);
  axis[i] = v[i] < 0.0f ? -1 : 1;
  return axis;
}

// A shape's own box (its size in cells, the faces it touches through), not turned.
ShapeBox definitionBox(const ChildShape& shape) {
  ShapeBox box{shape.getSize(), ShapeBox::kAllFaces};
  // A slanted shape does not touch through all of its faces. Without the shape manager the box
  // keeps them all.
  if (g_rigworkShapeManager && (g_rigworkShapeManager->getShapeFlags(shape.getUuid()) & ShapeFlag::Slant))
    box.uFaceMask = ShapeBox::kSlantFaces;
  return box;
}

// The cells [min, max) a turned box covers at its position, as grid points [min, max].
void boxPoints(const ShapeBox& box, const Vec3i& position, Vec3i& min, Vec3i& max) {
  box.getCellRange(position, min, max);
}

GridTransform translation(const Vec3i& v) {
  GridTransform t;
  t.position = v;
  return t;
}

// The translation that makes a rotation turn about the middle of its cell: one cell along each
// axis whose row (rotation entries and shift) adds up below zero.
GridTransform centring(const GridTransform& r) {
  Vec3i f(0, 0, 0);
  // A quarter turn that takes x to y and y to -x moves cell 0 from 0..1 to -1..0 along x. Its x
  // row adds up to -1, so f becomes (1, 0, 0) and the shift brings the cell back to 0..1.
  for (int i = 0; i < 3; ++i)
    f[i] = r.xAxis[i] + r.yAxis[i] + r.zAxis[i] + r.position[i] < 0 ? 1 : 0;
  return translation(f);
}

// The float form of a grid transform: its rotation, and its shift in metres.
btTransform toBtTransform(const GridTransform& grid) {
  const Mat3 r = grid.toRotation();
  const Vec3 o = grid.toOrigin();
  // btMatrix3x3 takes its entries row by row while glm indexes the column first, hence the swapped
  // looking indices.
  return btTransform(
      btMatrix3x3(r[0][0], r[1][0], r[2][0], r[0][1], r[1][1], r[2][1], r[0][2], r[1][2], r[2][2]),
      btVector3(o.x, o.y, o.z));
}

// A shape's frame in its body: turned by its axes about its middle, where its pipe openings are
// given (in cells).
btTransform shapeFrame(const Vec3i& position, const Vec3i& zAxis, const Vec3i& xAxis, const Vec3i& size) {
  // Half the size in metres: 0.125 is half of the 0.25 m cell, so a shape 2 cells long has its
  // middle 0.25 m in.
  return Construction::localTransform(position, zAxis, xAxis,
                                      Vec3(float(size.x), float(size.y), float(size.z)) * 0.125f);
}

// A body-grid axis seen from a shape turned by z and x (the shape's basis inverted), as an axis
// code; 0 when it is none.
int8_t shapeAxis(const Vec3i& v, const Vec3i& zAxis, const Vec3i& xAxis) {
  // The third axis of a right-handed frame. The three are unit vectors at right angles, so the dot
  // products below undo the shape's turn without inverting a matrix.
  const Vec3i y = GridTransform::cross(zAxis, xAxis);
  auto along = [&v](const Vec3i& a) { return v.x * a.x + v.y * a.y + v.z * a.z; };
  return Vec3i::toAxis(Vec3i(along(xAxis), along(y), along(zAxis)));
}

// 2.5 gives 3 and -2.5 gives -3. A plain cast would cut toward zero and turn 0.99 into 0.
int32_t roundHalfAway(float f) { return int32_t(f < 0.0f ? -std::floor(-f + 0.5f) : std::floor(f + 0.5f)); }
btVector3 toBt(const Vec3& v) { return btVector3(v.x, v.y, v.z); }

// Axis by axis, so the result may be neither of the two inputs. The lowest of two maxima and the
// highest of two minima bound the region two boxes share.
Vec3i lowest(const Vec3i& a, const Vec3i& b) {
  return Vec3i(std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z));
}
Vec3i highest(const Vec3i& a, const Vec3i& b) {
  return Vec3i(std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z));
}

int32_t dot(const Vec3i& a, const Vec3i& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// The set holds shared pointers, so the bodies stay alive while a caller works with it. Empty for
// a null body.
std::set<std::shared_ptr<RigidBody>> creationOf(const std::shared_ptr<RigidBody>& pBody) {
  std::set<std::shared_ptr<RigidBody>> set;
  if (pBody) pBody->collectConnectedBodies(set);
  return set;
}

} // namespace

WeldTool::~WeldTool() = default;

// Bits 0 to 2 are the negative x, y and z faces and bits 3 to 5 the positive ones: -y gives 2, +y
// gives 16. A zero axis gives 0, which passes no face mask.
uint8_t WeldTool::faceBit(const Vec3i& axis) {
  for (int i = 0; i < 3; ++i) {
    if (axis[i] < 0) return uint8_t(1u << i);
    if (axis[i] > 0) return uint8_t(8u << i);
  }
  return 0;
}

// Tells one shown list from another. The revision is part of it, so a body that changed gives a
// new hash under the same id. An empty list gives 0.
uint32_t WeldTool::listHash(const std::vector<BodyEntry>& vecBodies) {
  uint32_t h = 0;
  for (const BodyEntry& entry : vecBodies) {
    // Each hash seeds the next, which makes the order of entries count. The fields go in one by
    // one, so padding in the struct has no influence.
    h = XXH32(&entry.uId, 4, h);
    h = XXH32(&entry.iRevision, 4, h);
    h = XXH32(&entry.uKind, 1, h);
  }
  return h;
}

void WeldTool::initialize(const std::shared_ptr<Tool>& pTool) {
  ClientTool::initialize(pTool);
  // Without audio the four sounds stay null, which every user of them here tests for.
  if (g_rigworkAudioManager == nullptr) return;
  // A sound the audio data lacks stays empty and is skipped wherever it would play.
  m_pCaseOneSound =
      g_rigworkAudioManager->createEventInstance("WeldTool - Case 1", AudioRequest::kEveryWorld);
  m_pCaseTwoSound =
      g_rigworkAudioManager->createEventInstance("WeldTool - Case 2", AudioRequest::kEveryWorld);
  m_pWeldSound = g_rigworkAudioManager->createEventInstance("WeldTool - Weld", AudioRequest::kEveryWorld);
  m_pRotateSound = g_rigworkAudioManager->createEventInstance("GUI Shape rotate", AudioRequest::kEveryWorld);
}

void WeldTool::onDestroy(bool /*bUnloadOnly*/) {
  // Without the idle event: the tool is going away, and the sounds are stopped just below.
  reset(false);
  // Pointers to the members and not copies, so that the reset at the end of the loop empties the
  // members themselves. A repeated call then finds nothing to stop or release.
  for (std::shared_ptr<AudioEvent>* pSound :
       {&m_pCaseOneSound, &m_pCaseTwoSound, &m_pWeldSound, &m_pRotateSound}) {
    if (*pSound) {
      (*pSound)->stopImmediately();
      (*pSound)->release();
    }
    pSound->reset();
  }
}

void WeldTool::update(float fDt) {
  // Models owed to the character and lengths of states made before their animations loaded; the
  // table decides which states loop.
  catchUpLoadedAnimations(false);
  // After the catch-up above, so that a length that has just become known already counts in this
  // frame's step.
  updateFpAnimations(fDt);
  updateTpAnimations(fDt);
}

void WeldTool::registerStates(ToolAnimationMachine& machine, bool bFirstPerson) {
  machine.m_mapStates.clear();
  for (const StateRow& row : kStates) {
    // The two machines share the table, but each state is made against its own animation set, the
    // hands' or the character's.
    ToolAnimationState state =
        bFirstPerson ? makeFpAnimationState(row.szAnimation) : makeTpAnimationState(row.szAnimation);
    state.sAnimation = row.szAnimation;
    state.sNext = row.szNext;
    state.bLooping = row.bLooping;
    // The pick-up starts at full weight: nothing is blended in from before the tool was held.
    if (std::string(row.szName) == "equip") state.fWeight = 1.0f;
    machine.m_mapStates[row.szName] = state;
  }
  if (bFirstPerson) {
    // Sprinting has states of its own in first person alone; in third person it is one of the
    // movement slots.
    machine.addFpSequence("sprint_into", "sprint_idle", "sprint_exit", "weldtool_sprint_into",
                          "weldtool_sprint_idle", "weldtool_sprint_exit");
    auto it = machine.m_mapStates.find("sprint_exit");
    if (it != machine.m_mapStates.end()) it->second.fBlendTime = 0.2f;
  } else {
    for (size_t i = 0; i < std::size(kMovement); ++i)
      machine.m_arrMovement[i] = kMovement[i];
  }
}

bool WeldTool::onAction(const std::string& sName, bool bFromServer) {
  ClientTool::onAction(sName, bFromServer);
  const bool bLocal = getTool() != nullptr && isLocalPlayerTool();
  if (sName == "equip") {
    const bool bBuilderBot = isLocalBuilderBot();
    // For whoever holds the tool; the first-person models and states below are for the local
    // player's own tool.
    giveTpRenderables(g_weldToolRenderables.thirdPerson(bBuilderBot));
    // States are made at the first equip and kept for later ones, so their times and weights
    // survive a put-away.
    if (getTpMachine().m_mapStates.empty()) registerStates(getTpMachine(), false);
    if (bLocal) {
      setFpRenderables(g_weldToolRenderables.firstPerson(bBuilderBot));
      if (!m_bAnimationsReady) {
        registerStates(getFpMachine(), true);
        m_bAnimationsReady = true;
      }
    }
    // The equip sound belongs to the server's event, so a locally raised equip stays silent. It
    // plays for the local player's own tool and needs a character to place it.
    if (bFromServer && g_rigworkAudioManager != nullptr)
      if (const std::shared_ptr<Character> pOwner =
              g_rigworkMyPlayer != nullptr && bLocal ? g_rigworkMyPlayer->getCharacter() : nullptr)
        g_rigworkAudioManager->playEventAt("WeldTool - Equip", pOwner->getWorldPosition(),
                                           pOwner->getWorldId(), Vec3(0.0f), false);
  } else if (sName == "unequip") {
    // Put away in the middle of a case: nothing of it is kept.
    reset(false);
    // reset(false) leaves the sounds alone, so a case sound cut off by the put-away is stopped
    // here.
    for (const std::shared_ptr<AudioEvent>& pSound : {m_pCaseOneSound, m_pCaseTwoSound})
      if (pSound && pSound->isPlaying()) pSound->stop();
    if (bFromServer && g_rigworkAudioManager != nullptr)
      if (const std::shared_ptr<Character> pOwner =
              g_rigworkMyPlayer != nullptr && bLocal ? g_rigworkMyPlayer->getCharacter() : nullptr)
        g_rigworkAudioManager->playEventAt("WeldTool - Unequip", pOwner->getWorldPosition(),
                                           pOwner->getWorldId(), Vec3(0.0f), false);
  }
  // A name that is no third-person state, such as "sprint_into", changes nothing in this machine.
  getTpMachine().setState(sName, kBlend);
  if (bLocal) {
    // These pairs undo each other. If "sprint_exit" is a quarter through when sprinting starts
    // again, "sprint_into" begins at three quarters of its own length, so the hands turn back from
    // where they are instead of jumping.
    if (sName == "sprint_into")
      getFpMachine().switchReversing("sprint_into", "sprint_exit", 0.0f);
    else if (sName == "sprint_exit")
      getFpMachine().switchReversing("sprint_exit", "sprint_into", 0.0f);
    else if (sName == "equip")
      getFpMachine().switchReversing("equip", "unequip", 0.0f);
    else if (sName == "unequip")
      getFpMachine().switchReversing("unequip", "equip", 0.0f);
    else
      getFpMachine().setState(sName, kBlend);
  }
  return false;
}

bool WeldTool::onToggle(bool bBackwards) {
  if (m_iState == kMoving) {
    // Adding 3 modulo 4 is one quarter back without going negative: 0 becomes 3. reset does not
    // touch the count, so the next creation picked starts with the same turn.
    m_iRotationSteps = (m_iRotationSteps + (bBackwards ? 3 : 1)) % 4;
    restart(m_pRotateSound);
  }
  // Taken in the other states too, where nothing turns.
  return true;
}

void WeldTool::restart(const std::shared_ptr<AudioEvent>& pSound) {
  if (!pSound) return;
  // Stopped first, so that a sound still running begins again from its start.
  if (pSound->isPlaying()) pSound->stop(true);
  pSound->start();
}

void WeldTool::startCaseSound(const std::shared_ptr<AudioEvent>& pSound) {
  if (!pSound) return;
  // endCaseSound left the parameter at 1 on this same instance, so it has to go back before the
  // sound plays again.
  pSound->setParameter("weld=1", 0.0f);
  restart(pSound);
}

void WeldTool::endCaseSound(const std::shared_ptr<AudioEvent>& pSound) {
  if (!pSound) return;
  // Set before the stop, while the instance still plays, so that its ending can follow the
  // parameter.
  pSound->setParameter("weld=1", 1.0f);
  pSound->stop();
}

// Drops the current case. With bPlayIdle the hands go back to idle and the case sounds stop;
// without it the caller has seen to both, as after a weld, where "end1" or "end2" was already sent
// and an idle event would cut it short. The rotation steps and the weld points stay.
void WeldTool::reset(bool bPlayIdle) {
  if (bPlayIdle) {
    if (getTool()) sendEvent("idle");
    for (const std::shared_ptr<AudioEvent>& pSound : {m_pCaseOneSound, m_pCaseTwoSound})
      if (pSound && pSound->isPlaying()) pSound->stop();
  }
  // The three fields belong together: a pick has meaning while idle or moving, a first body while
  // attaching.
  m_iState = kIdle;
  m_pick = Pick();
  m_iFirstBodyId = 0;
}

void WeldTool::signalError() {
  // The error itself is played for a failed press while idle. During a case the failure just ends
  // that case.
  if (m_iState == kIdle && m_fErrorCooldown < 0.0f) {
    if (g_rigworkAudioManager != nullptr)
      g_rigworkAudioManager->playEvent("WeldTool - Error", AudioRequest::kEveryWorld);
    if (getTool()) sendEvent("error");
    m_fErrorCooldown = kErrorCooldown;
  }
  // While idle this passes false, so that the idle event does not replace the error animation just
  // sent; during a case it passes true and returns the hands to idle.
  reset(m_iState != kIdle);
}

void WeldTool::placeSounds() {
  const std::shared_ptr<Character> pOwner =
      g_rigworkMyPlayer != nullptr ? g_rigworkMyPlayer->getCharacter() : nullptr;
  if (!pOwner) return;
  const Vec3 at = pOwner->getWorldPosition();
  // Called once a frame from step, which makes a running sound follow the player.
  for (const std::shared_ptr<AudioEvent>& pSound :
       {m_pCaseOneSound, m_pCaseTwoSound, m_pWeldSound, m_pRotateSound})
    if (pSound) pSound->set3DAttributes(at, Vec3(0.0f), Vec3(0.0f, 1.0f, 0.0f), Vec3(0.0f, 0.0f, 1.0f));
}

ClientTool::EquippedUpdate WeldTool::onEquippedUpdate(int32_t iSecondaryState, int32_t iPrimaryState,
                                                      bool /*bForceBuild*/, float fDt) {
  updateSprintState();
  // Static because step takes its look target by reference; this one serves when there is no local
  // player.
  static const RaycastResult s_none;
  return step(iSecondaryState, iPrimaryState,
              g_rigworkMyPlayer != nullptr ? g_rigworkMyPlayer->getLookTarget() : s_none, fDt);
}

ClientTool::EquippedUpdate WeldTool::step(int32_t iSecondaryState, int32_t iPrimaryState,
                                          const RaycastResult& look, float fDt) {
  EquippedUpdate result;
  result.bTookOver = true;
  // 1. The secondary button cancels whatever goes on.
  if (iSecondaryState != 0) {
    // Read before the reset, which makes the state idle. Destruction is suppressed if the press
    // had a case to cancel; otherwise the button keeps its usual effect.
    const bool bActive = m_iState != kIdle;
    reset(bActive);
    result.bSuppressDestruction = bActive;
    return result;
  }
  m_fErrorCooldown -= fDt;
  placeSounds();
  // Starts empty each frame, so publish can never show a target from an earlier one.
  m_shown = Shown();
  CreationManager* pCreations = g_rigworkCreationManager;

  // 4. What the crosshair shows: a target shape and body, and perhaps a joint's free end.
  Aim aim;
  // Names for the members of aim: what is found here is what pressPrimary acts on further down.
  std::shared_ptr<RigidBody>& pTargetBody = aim.pBody;
  std::shared_ptr<ChildShape>& pTargetShape = aim.pShape;
  std::shared_ptr<Joint>& pTargetJoint = aim.pJoint;
  // n is the aimed face's outward axis, d the cell in front of that face, both in the body's grid.
  Vec3i n(0, 0, 0), d(0, 0, 0);
  const bool bHit = look.valid != 0 && pCreations != nullptr;
  if (bHit) {
    n = dominantAxis(look.normalLocal);
    // From metres to cells.
    const btVector3 local = look.pointLocal * 4.0f;
    // Steps half a cell back into the shape before rounding down, so noise on the face plane
    // cannot pick the wrong cell, then one cell out again. On a top face at 0.5 m, z is 2,
    // floor(1.5) is 1 and d is 2. On a bottom face at 0, floor(0.5) is 0 and d is -1.
    for (int i = 0; i < 3; ++i)
      d[i] = int32_t(std::floor(local[i] - float(n[i]) * 0.5f)) + n[i];
    if (look.type == PhysicsProxyType::Joint) {
      std::shared_ptr<Joint> pJoint = pCreations->getJoint(look.objectId);
      // A joint counts as a target when its far end is still free and the aimed face is that end.
      // It then stands for the shape and body it sits on.
      if (pJoint && !pJoint->isComplete() && n == pJoint->m_zAxisA) {
        pTargetJoint = pJoint;
        pTargetBody = pJoint->getBodyA();
        pTargetShape = pCreations->getChildShape(pJoint->m_uShapeAId);
      }
    } else if (look.type == PhysicsProxyType::Body) {
      pTargetBody = pCreations->getBody(int32_t(look.objectId));
      pTargetShape = pTargetBody ? pTargetBody->getChildShape(look.childIndex) : nullptr;
      // A face with a joint on the cell before it is taken: nothing is shown or placed this frame,
      // but a release there still ends an attach, which no face could finish.
      if (pTargetShape && !pTargetShape->findJointsAt(d).empty()) {
        // The early return also skips publish and pressPrimary, so the release has to be dealt
        // with here.
        if (iPrimaryState == 3 && m_iState == kAttaching) reset(true);
        return result;
      }
    }
    // Drops a shape that names another body than the one hit. A joint's shape was looked up by its
    // id and is kept.
    if (pTargetShape && pTargetShape->getBody() != pTargetBody && !pTargetJoint) pTargetShape.reset();

    // 5. What the state shows.
    if (m_iState == kIdle) {
      // Emptied before the test below, so that a press takes what is aimed at now and not what an
      // earlier frame found.
      m_pick = Pick();
      if (pTargetShape && pTargetBody) {
        if (evaluatePick(*pTargetShape, pTargetJoint.get(), d, n)) {
          m_shown.bMarker = true;
          m_shown.marker =
              toMat4(pTargetBody->getInterpolatedTransform()) * markerInBody(m_pick.cell, m_pick.normal);
          if (pTargetJoint) m_shown.vecJoints.push_back(pTargetJoint->getId());
          m_shown.vecBodies = m_pick.vecBodies;
        } else if (pTargetBody->isOnLift()) {
          // evaluatePick refuses any creation on a lift, but such a body can begin an attach, so
          // it is shown as a possible first body.
          m_shown.vecBodies.push_back({uint32_t(pTargetBody->getBodyId()), pTargetBody->getRevision(), 0});
        }
      }
    } else if (m_iState == kAttaching) {
      // Both bodies of an attach stand on a lift, and a body is never offered to itself. Otherwise
      // bAttachPossible stays unset and a release cancels.
      if (pTargetBody && pTargetBody->isOnLift() && pTargetBody->getBodyId() != m_iFirstBodyId) {
        const std::shared_ptr<RigidBody> pFirst = pCreations->getBody(m_iFirstBodyId);
        if (!pFirst) {
          // The first body went away in the meantime; as the state is not idle, this ends the
          // attach without the error sound.
          signalError();
          return result;
        }
        aim.bAttachPossible = canAttachBodies(*pFirst, *pTargetBody);
        m_shown.vecBodies.push_back({uint32_t(pFirst->getBodyId()), pFirst->getRevision(), 0});
        m_shown.vecBodies.push_back({uint32_t(pTargetBody->getBodyId()), pTargetBody->getRevision(),
                                     uint8_t(aim.bAttachPossible ? 0 : 1)});
      }
    } else if (m_iState == kMoving && pTargetShape && pTargetBody) {
      std::vector<uint32_t> vecJoints;
      aim.bPlacementValid =
          computePlacement(*pTargetShape, pTargetJoint.get(), d, n, vecJoints, aim.placement);
      // Checked again because computePlacement resets the tool to idle when something it carries
      // has gone, and m_pick is then empty.
      if (m_iState == kMoving) {
        // Copied by value: kind 2 is for display, while the entries in m_pick stay as picked.
        for (BodyEntry entry : m_pick.vecBodies) {
          entry.uKind = 2;
          m_shown.vecBodies.push_back(entry);
        }
        m_shown.bPlacementValid = aim.bPlacementValid;
        m_shown.bMarker = aim.bPlacementValid;
        // The placement is given in the target body's grid, so the ghost follows that body as it
        // is drawn this frame.
        m_shown.ghost = toMat4(pTargetBody->getInterpolatedTransform()) * toMat4(aim.placement);
        m_shown.marker = m_shown.ghost * markerInBody(m_pick.cell, m_pick.normal);
        if (aim.bPlacementValid) m_shown.vecJoints = vecJoints;
      }
    }
  }

  // 6. The primary button.
  pressPrimary(iPrimaryState, aim, result);

  // 7. The build visualisation.
  m_shown.uListHash = listHash(m_shown.vecBodies);
  // After the button, because the mode it shows depends on the state the press may just have
  // changed.
  publish();
  return result;
}

void WeldTool::pressPrimary(int32_t iPrimaryState, const Aim& aim, EquippedUpdate& result) {
  if (iPrimaryState == 1 && m_iState == kIdle) {
    // A pick comes before an attach. The two do not compete, since evaluatePick leaves the shape
    // id at 0 for a creation on a lift.
    if (m_pick.iShapeId != 0) {
      m_iState = kMoving;
      sendEvent("begin2");
      startCaseSound(m_pCaseTwoSound);
      result.bSuppressDestruction = true;
    } else if (aim.pBody && aim.pBody->isOnLift()) {
      m_iFirstBodyId = aim.pBody->getBodyId();
      m_iState = kAttaching;
      sendEvent("begin1");
      startCaseSound(m_pCaseOneSound);
      result.bSuppressDestruction = true;
    } else {
      signalError();
    }
  } else if (iPrimaryState == 3 && m_iState == kAttaching) {
    // Judged by this frame's aim: a release away from a fitting second body is a cancel.
    if (aim.bAttachPossible && aim.pBody && g_rigworkClient2ServerEvents != nullptr) {
      g_rigworkClient2ServerEvents->pushAttachBodies(uint32_t(m_iFirstBodyId),
                                                     uint32_t(aim.pBody->getBodyId()));
      playWeldSparks();
      sendEvent("end1");
      restart(m_pWeldSound);
      // Ended before the reset, which is called with false and so leaves sounds and animation as
      // set here.
      endCaseSound(m_pCaseOneSound);
      reset(false);
    } else {
      reset(true);
    }
  } else if (iPrimaryState == 3 && m_iState == kMoving && aim.bPlacementValid && aim.pShape) {
    // Reached with a valid placement alone. A release over an unfit place matches no branch, and
    // the tool goes on carrying the pick.
    JointPlacementRecord record;
    record.grid = aim.placement;
    const uint32_t uTarget = uint32_t(aim.pShape->getId());
    if (g_rigworkClient2ServerEvents != nullptr) {
      // A pick made by a joint's free end moves that joint over to the target; any other pick asks
      // for a new one. A joint both picked and aimed at cannot arrive here, since computePlacement
      // calls that invalid.
      if (!aim.pJoint && m_pick.iJointId != 0)
        g_rigworkClient2ServerEvents->pushMoveJoint(
            MoveJointRecord{uTarget, uint32_t(m_pick.iShapeId), uint32_t(m_pick.iJointId), record});
      else
        g_rigworkClient2ServerEvents->pushCreateJoint(
            CreateJointRecord{uTarget, uint32_t(m_pick.iShapeId), record});
    }
    // The weld test gathers points where a joint takes part. For a weld of plain shapes it leaves
    // none, so they are worked out here from the placed shapes. This needs m_pick and therefore
    // comes before the reset.
    if (m_vecWeldPoints.empty() && !aim.pJoint) {
      const std::shared_ptr<ChildShape> pPicked =
          g_rigworkCreationManager->getChildShape(uint32_t(m_pick.iShapeId));
      const std::shared_ptr<RigidBody> pPickedBody = pPicked ? pPicked->getBody() : nullptr;
      if (!pPickedBody)
        RW_ASSERT_TEXT("pickupBody");
      else if (aim.pBody)
        collectPlacedContactPoints(*aim.pBody, *pPickedBody, aim.placement);
    }
    playWeldSparks();
    sendEvent("end2");
    endCaseSound(m_pCaseTwoSound);
    restart(m_pWeldSound);
    reset(false);
  }
}

// Sets what there is to show and hides nothing: an empty part of m_shown makes no call.
void WeldTool::publish() {
  Visualization* pVisualization = g_rigworkVisualization;
  if (pVisualization == nullptr) return;
  if (m_shown.bMarker) pVisualization->setMarkerTransform(m_shown.marker);
  if (!m_shown.vecBodies.empty()) {
    const bool bMoving = m_iState == kMoving;
    std::vector<CreationVisualization::BodyRef> vecBodies;
    vecBodies.reserve(m_shown.vecBodies.size());
    for (const BodyEntry& entry : m_shown.vecBodies)
      vecBodies.push_back({int32_t(entry.uId), entry.iRevision, entry.uKind});
    CreationVisualization& creation = pVisualization->getCreationVisualization();
    creation.setBodies(std::move(vecBodies), m_shown.uListHash);
    // While moving, the bodies are drawn by the ghost's transform slot, which is filled below, and
    // otherwise where they stand.
    creation.setMode(bMoving ? kGhostTransformSlot : CreationVisualization::kOwnTransforms);
    // While moving, 2 stands for a valid placement and 3 for an invalid one; otherwise the value
    // is 0.
    creation.setValidity(bMoving, bMoving ? uint8_t(m_shown.bPlacementValid ? 2 : 3) : uint8_t(0));
    pVisualization->setCreationVisible(true);
    if (bMoving && g_rigworkTransformManager != nullptr)
      g_rigworkTransformManager->setTransform(uint32_t(kGhostTransformSlot), m_shown.ghost);
  }
  if (!m_shown.vecJoints.empty()) pVisualization->setJointHighlight(true, m_shown.vecJoints);
}

// The rotation that takes -z to the given axis, about the middle of a cell. For (0, 0, -1) the
// angle is acos(1) = 0 and nothing turns; for (0, 0, 1) it is half a turn, and the x and y axes
// take a quarter turn each.
Mat4 WeldTool::cellRotationFromAxis(const Vec3i& a) {
  btVector3 axis(0, 0, 0);
  btScalar fAngle = 0;
  if (a.z != 0) {
    axis = btVector3(0, 1, 0);
    fAngle = -std::acos(btScalar(-a.z));
  } else if (a.x != 0) {
    axis = btVector3(0, 1, 0);
    fAngle = a.x > 0 ? -SIMD_HALF_PI : SIMD_HALF_PI;
  } else if (a.y != 0) {
    axis = btVector3(1, 0, 0);
    fAngle = a.y > 0 ? SIMD_HALF_PI : -SIMD_HALF_PI;
  }
  // A zero axis has no length to divide by when the quaternion is made, so it gets the identity
  // instead.
  const btQuaternion rotation = axis.isZero() ? btQuaternion::getIdentity() : btQuaternion(axis, fAngle);
  // The middle of a 0.25 m cell. Shifting by centre - basis * centre leaves this point where it
  // is, so the marker stays in its cell whichever way it faces.
  const btVector3 centre(0.125f, 0.125f, 0.125f);
  const btMatrix3x3 basis(rotation);
  // T(c) R T(-c)
  return toMat4(btTransform(basis, centre - basis * centre));
}

bool WeldTool::evaluatePick(const ChildShape& target, const Joint* pTargetJoint, const Vec3i& aimedCell,
                            const Vec3i& normal) {
  const ShapeBox box = BuildUtil::getChildShapeBox(target);
  // A face the shape cannot be joined through is no pick.
  if ((box.uFaceMask & faceBit(normal)) == 0) return false;
  const std::shared_ptr<RigidBody> pBody = target.getBody();
  if (!pBody) return false;
  const std::set<std::shared_ptr<RigidBody>> setBodies = creationOf(pBody);
  // The creation moves as a whole, so one static or lifted body, or one shape that forbids
  // building, rules out all of it.
  for (const std::shared_ptr<RigidBody>& pMember : setBodies) {
    if (pMember->isStaticBody() || pMember->isOnLift()) return false;
    for (const std::shared_ptr<ChildShape>& pShape : pMember->getChildShapes())
      if (pShape && (pShape->getRestrictionFlags() & kForbidsBuilding) != 0) return false;
  }
  // Filled once every member has passed, so a refusal leaves m_pick as empty as step made it.
  for (const std::shared_ptr<RigidBody>& pMember : setBodies)
    m_pick.vecBodies.push_back({uint32_t(pMember->getBodyId()), pMember->getRevision(), 0});
  m_pick.iShapeId = int32_t(target.getId());
  m_pick.iJointId = 0;
  m_pick.normal = normal;
  // The shape's own cell under the aimed face.
  const Vec3i p = target.getPosition(), s = box.ivSize;
  // A turned box can have a negative size, so both ends are worked out: position 5 and size -2
  // cover cells 3 and 4. The aimed cell lies just outside the face, and the clamp brings it back
  // onto the shape: with position 5 and size 2, cell 7 becomes 6.
  for (int i = 0; i < 3; ++i)
    m_pick.cell[i] = std::clamp(aimedCell[i], p[i] + std::min(s[i], 0), p[i] + std::max(s[i], 0) - 1);
  if (pTargetJoint != nullptr) {
    m_pick.iJointId = int32_t(pTargetJoint->getId());
    // From the shape's cell out to the joint's last one. A joint of length 1 on top of cell 0
    // gives cell 1, the one that has to land on the target.
    m_pick.cell = Vec3i(m_pick.cell + pTargetJoint->m_zAxisA * pTargetJoint->getLengthInCells());
  }
  return true;
}

// Turns the picked creation so that its picked face looks back at the aimed one, adds the player's
// quarter turns about the aimed normal, and puts the picked cell onto the aimed cell.
GridTransform WeldTool::placementTransform(const Vec3i& pickNormal, const Vec3i& pickCell,
                                           const Vec3i& normal, const Vec3i& aimedCell,
                                           int32_t iRotationSteps) {
  const GridTransform r1 = GridTransform::fromAxisRotation(iRotationSteps, normal);
  GridTransform r2;
  // The normals are unit axes, so t is -1, 0 or 1. At -1 the faces already look at each other and
  // r2 stays the identity.
  const int32_t t = dot(normal, pickNormal);
  if (t == 0) {
    // At right angles, a quarter turn about this axis brings the faces together. Normal z with
    // picked normal x gives y, and the turn about y takes x to -z.
    const Vec3i a = GridTransform::cross(normal, pickNormal);
    const int i = std::abs(a.x) >= std::abs(a.y) && std::abs(a.x) >= std::abs(a.z) ? 0
                  : std::abs(a.y) >= std::abs(a.z)                                 ? 1
                                                                                   : 2;
    // A quarter turn about a negative axis is written as three quarters about the positive one.
    if (a[i] < 0)
      r2 = GridTransform::fromAxisRotation(3, Vec3i(std::abs(a.x), std::abs(a.y), std::abs(a.z)));
    else
      r2 = GridTransform::fromAxisRotation(1, a);
  } else if (t == 1) {
    // Both look the same way: half a turn about an axis across the normal, which is y for a normal
    // along z and z for the others.
    r2 = GridTransform::fromAxisRotation(2, normal.z != 0 ? Vec3i(0, 1, 0) : Vec3i(0, 0, 1));
  }
  // The right-hand factor acts first. The picked cell goes to cell 0 before any turn, and the
  // centring after each turn returns it there, so the last shift lands it exactly on the aimed
  // cell. Turning before that shift would move the cell away by its distance from the origin.
  GridTransform m0 = GridTransform::multiply(r2, translation(Vec3i(-pickCell)));
  m0 = GridTransform::multiply(centring(r2), m0);
  m0 = GridTransform::multiply(r1, m0);
  m0 = GridTransform::multiply(centring(r1), m0);
  return GridTransform::multiply(translation(aimedCell), m0);
}

// The shift in cells that brings the picked pipe's opening in line with the target's. It is zero
// unless both shapes are pipes with an opening on the touching faces.
Vec3i WeldTool::pipeAlignment(const ChildShape& target, const ChildShape& picked, const GridTransform& m0,
                              const Vec3i& aimedCell, const Vec3i& normal) {
  const ShapeManager* pShapes = g_rigworkShapeManager;
  if (pShapes == nullptr || (pShapes->getShapeFlags(target.getUuid()) & ShapeFlag::Pipe) == 0 ||
      (pShapes->getShapeFlags(picked.getUuid()) & ShapeFlag::Pipe) == 0)
    return Vec3i(0, 0, 0);
  // The target's opening on the aimed face, the first of its openings that way.
  const int8_t iTargetAxis = shapeAxis(normal, target.getZAxis(), target.getXAxis());
  if (iTargetAxis == 0) RW_ASSERT_TEXT("iParentLocalAxis != 0");
  const std::vector<PipeOpening>& vecTarget = pShapes->getPipeOpenings(target.getUuid());
  const auto itTarget = std::find_if(vecTarget.begin(), vecTarget.end(), [&](const PipeOpening& opening) {
    return iTargetAxis != 0 && opening.m_iSide == iTargetAxis;
  });
  if (itTarget == vecTarget.end()) return Vec3i(0, 0, 0);
  // The picked shape's openings that face back at it once placed; the last of them counts.
  const Vec3i zAxis = m0.rotate(picked.getZAxis()), xAxis = m0.rotate(picked.getXAxis());
  // With the axes the shape has once placed, and against the normal, as the picked opening has to
  // look at the target.
  const int8_t iPickedAxis = shapeAxis(Vec3i(-normal), zAxis, xAxis);
  if (iPickedAxis == 0) RW_ASSERT_TEXT("iNewShapeLocalAxis != 0");
  const PipeOpening* pPickedOpening = nullptr;
  for (const PipeOpening& opening : pShapes->getPipeOpenings(picked.getUuid()))
    if (iPickedAxis != 0 && opening.m_iSide == iPickedAxis) pPickedOpening = &opening;
  if (pPickedOpening == nullptr) return Vec3i(0, 0, 0);
  // The picked opening goes through its shape's frame and then the placement, and so ends up in
  // the target body's frame, where the two points can be compared.
  const btTransform placed =
      toBtTransform(GridTransform::multiply(translation(aimedCell), m0)) *
      shapeFrame(picked.getPosition(), picked.getZAxis(), picked.getXAxis(), picked.getSize());
  const btVector3 pickedAt = placed * toBt(pPickedOpening->m_position * 0.25f);
  const btVector3 targetAt =
      shapeFrame(target.getPosition(), target.getZAxis(), target.getXAxis(), target.getSize()) *
      toBt(itTarget->m_position * 0.25f);
  // In metres up to here; times 4 gives cells. The rounding below matters because float error
  // would otherwise let a cast lose a whole cell.
  const btVector3 shift = (targetAt - pickedAt) * 4.0f;
  Vec3i offset(roundHalfAway(shift.x()), roundHalfAway(shift.y()), roundHalfAway(shift.z()));
  // Only across the face: along it the two stay touching.
  for (int i = 0; i < 3; ++i)
    if (normal[i] != 0) offset[i] = 0;
  return offset;
}

// Works out where the picked creation would stand and whether it may be welded there. False by
// itself means an unfit place, and the player goes on carrying; if the picked shape, its joint or
// one of its bodies has gone, the tool is reset as well.
bool WeldTool::computePlacement(const ChildShape& target, const Joint* pTargetJoint, const Vec3i& aimedCell,
                                const Vec3i& normal, std::vector<uint32_t>& vecJoints, GridTransform& out) {
  CreationManager* pCreations = g_rigworkCreationManager;
  const std::shared_ptr<ChildShape> pPicked =
      pCreations != nullptr ? pCreations->getChildShape(uint32_t(m_pick.iShapeId)) : nullptr;
  if (!pPicked) {
    reset(true);
    return false;
  }
  if (m_pick.iJointId != 0) {
    if (!pCreations->getJoint(uint32_t(m_pick.iJointId))) {
      reset(true);
      return false;
    }
    // Two free ends cannot be joined to each other.
    if (pTargetJoint != nullptr) return false;
  }
  // The picked creation turned and moved so that its picked cell is cell 0 (M0), then onto the
  // aimed cell, shifted across the face so that two pipes meet opening to opening.
  const GridTransform m0 =
      placementTransform(m_pick.normal, m_pick.cell, normal, Vec3i(0, 0, 0), m_iRotationSteps);
  const Vec3i offset = pipeAlignment(target, *pPicked, m0, aimedCell, normal);
  // Written before the validity checks, so that step can draw the ghost at a place that is then
  // refused.
  out = GridTransform::multiply(translation(Vec3i(aimedCell + offset)), m0);

  // Validity: the picked creation whole, never welded onto itself, onto a shape that allows building.
  const std::shared_ptr<RigidBody> pTargetBody = target.getBody();
  if (!pTargetBody) return false;
  const std::set<std::shared_ptr<RigidBody>> setTarget = creationOf(pTargetBody);
  std::set<std::shared_ptr<RigidBody>> setPicked;
  for (const BodyEntry& entry : m_pick.vecBodies) {
    std::shared_ptr<RigidBody> pBody = pCreations->getBody(int32_t(entry.uId));
    if (!pBody) {
      reset(true);
      return false;
    }
    // The target belongs to the creation being carried.
    if (setTarget.count(pBody) != 0) return false;
    setPicked.insert(pBody);
  }
  // Only the target needs this test here; the picked creation passed it in evaluatePick.
  if ((target.getRestrictionFlags() & kForbidsBuilding) != 0) return false;
  // The aimed cell must touch the target on exactly one open face.
  ShapeBox targetBox = BuildUtil::getChildShapeBox(target);
  Vec3i targetPosition = target.getPosition();
  if (pTargetJoint != nullptr) {
    // Aiming at a joint, the thing to touch is its free end: a single cell, open on all faces.
    targetBox = ShapeBox{Vec3i(1, 1, 1), ShapeBox::kAllFaces};
    targetPosition = pTargetJoint->getFreeEndCell();
  }
  // Cleared so that the points a release uses come from this frame's test and do not pile up over
  // the frames of a carry.
  m_vecWeldPoints.clear();
  if (ShapeBox::testContact(targetBox, targetPosition, ShapeBox{}, aimedCell) != ShapeBox::kFace)
    return false;
  const std::shared_ptr<RigidBody> pPickedBody = pPicked->getBody();
  if (!pPickedBody) return false;
  WeldContactHandler handler(m_vecWeldPoints, vecJoints);
  // The handler writes into m_vecWeldPoints and vecJoints during this call and is not needed after
  // it.
  return BuildUtil::testWeld(pTargetBody, out, pPickedBody, setPicked, &handler);
}

// Whether two bodies touch face to face without overlapping; leaves the points of contact in
// m_vecWeldPoints. Cells of both are compared directly, which takes the two to stand in one common
// grid.
bool WeldTool::canAttachBodies(const RigidBody& first, const RigidBody& second) {
  CreationManager* pCreations = g_rigworkCreationManager;
  if (pCreations != nullptr)
    for (const std::shared_ptr<Joint>& pJoint : pCreations->getBodyJoints(second.getBodyId())) {
      if (!pJoint) continue;
      const std::shared_ptr<RigidBody> pA = pJoint->getBodyA(), pB = pJoint->getBodyB();
      // Already joined directly, whichever side of the joint the first body is on.
      if ((pA && pA->getBodyId() == first.getBodyId()) || (pB && pB->getBodyId() == first.getBodyId()))
        return false;
    }
  // A body's bounds in its grid: the cells its shapes cover (what its local bounds hold, without
  // asking its collision shape).
  auto bodyBox = [](const RigidBody& body, Vec3i& position) {
    Vec3i min(0, 0, 0), max(0, 0, 0);
    bool bFirst = true;
    for (const std::shared_ptr<ChildShape>& pShape : body.getChildShapes()) {
      if (!pShape) continue;
      Vec3i a, b;
      boxPoints(BuildUtil::getChildShapeBox(*pShape), pShape->getPosition(), a, b);
      // The first shape sets the bounds. Starting from zero would pull the origin in: a body
      // covering 3 to 5 would come out as 0 to 5.
      min = bFirst ? a : lowest(min, a);
      max = bFirst ? b : highest(max, b);
      bFirst = false;
    }
    if (min == Vec3i(0, 0, 0) && max == Vec3i(0, 0, 0))
      RW_ASSERT_TEXT("m_localAabbMin != Vec3i::ZERO || m_localAabbMax != Vec3i::ZERO");
    position = min;
    return ShapeBox{Vec3i(max - min), ShapeBox::kAllFaces};
  };
  m_vecWeldPoints.clear();
  Vec3i firstPosition, secondPosition;
  const ShapeBox firstBox = bodyBox(first, firstPosition), secondBox = bodyBox(second, secondPosition);
  // A cheap way out before the loop over all pairs: if the bounds are apart, no two shapes can
  // touch.
  if (ShapeBox::testContact(secondBox, secondPosition, firstBox, firstPosition) == ShapeBox::kApart)
    return false;
  bool bTouched = false;
  const btTransform frame = first.getTickTransform();
  for (const std::shared_ptr<ChildShape>& pA : first.getChildShapes()) {
    if (!pA) continue;
    const ShapeBox a = BuildUtil::getChildShapeBox(*pA);
    for (const std::shared_ptr<ChildShape>& pB : second.getChildShapes()) {
      if (!pB) continue;
      const ShapeBox b = BuildUtil::getChildShapeBox(*pB);
      const int iContact = ShapeBox::testContact(b, pB->getPosition(), a, pA->getPosition());
      if (iContact == ShapeBox::kOverlap) {
        // One overlapping pair refuses the attach, however many faces touch, so points gathered
        // from earlier pairs are thrown away.
        m_vecWeldPoints.clear();
        return false;
      }
      // Pairs that are apart or meet in less than a face add nothing but do not refuse the attach.
      if (iContact != ShapeBox::kFace) continue;
      Vec3i minA, maxA, minB, maxB;
      boxPoints(a, pA->getPosition(), minA, maxA);
      boxPoints(b, pB->getPosition(), minB, maxB);
      // The rectangle the two share: along an axis where they cover 0 to 2 and 1 to 4, it runs
      // from 1 to 2. Across the contact both ends coincide, which makes the box flat.
      appendContactRectanglePoints(highest(minA, minB), lowest(maxA, maxB), frame, m_vecWeldPoints);
      bTouched = true;
    }
  }
  return bTouched;
}

// Finds the faces a placed creation touches the target with, by putting the picked body's shapes
// through the grid transform and testing them against the target's.
void WeldTool::collectPlacedContactPoints(const RigidBody& target, const RigidBody& picked,
                                          const GridTransform& grid) {
  // Shape by shape: a creation's shapes are few next to the work of a weld's own test.
  const btTransform frame = target.getInterpolatedTransform();
  for (const std::shared_ptr<ChildShape>& pMoved : picked.getChildShapes()) {
    if (!pMoved) continue;
    // Begins with the unturned box and applies the axes as they will be after the placement. A box
    // already turned for the old pose would be turned twice.
    const ShapeBox moved = ShapeBox::rotate(definitionBox(*pMoved), grid.rotate(pMoved->getZAxis()),
                                            grid.rotate(pMoved->getXAxis()));
    const Vec3i movedPosition = grid.applyToPoint(pMoved->getPosition());
    for (const std::shared_ptr<ChildShape>& pStanding : target.getChildShapes()) {
      if (!pStanding) continue;
      const ShapeBox standing = BuildUtil::getChildShapeBox(*pStanding);
      if (ShapeBox::testContact(moved, movedPosition, standing, pStanding->getPosition()) != ShapeBox::kFace)
        continue;
      Vec3i minA, maxA, minB, maxB;
      boxPoints(moved, movedPosition, minA, maxA);
      boxPoints(standing, pStanding->getPosition(), minB, maxB);
      // Both boxes are in the target's grid by now, so the target's drawn pose places the points
      // in the world.
      appendContactRectanglePoints(highest(minA, minB), lowest(maxA, maxB), frame, m_vecWeldPoints);
    }
  }
}

void WeldTool::playWeldSparks() {
  // Also keeps the division for the mean point below from dividing by zero.
  if (m_vecWeldPoints.empty()) return;
  const std::shared_ptr<Character> pCharacter =
      g_rigworkMyPlayer != nullptr ? g_rigworkMyPlayer->getCharacter() : nullptr;
  // Adds up the points whether or not there is a character, as the sound needs their mean even
  // when no particles are queued.
  Vec3 sum(0.0f);
  for (const Vec3& point : m_vecWeldPoints) {
    if (pCharacter && g_rigworkParticleSystemManager != nullptr)
      g_rigworkParticleSystemManager->queueParticleSystem(kSparksParticles, pCharacter->getWorldId(), point,
                                                          Quat(1.0f, 0.0f, 0.0f, 0.0f), {});
    sum += point;
  }
  // One sound for the whole weld, at the middle of its points: with points at x 1 and 2 it plays
  // at 1.5.
  if (g_rigworkAudioManager != nullptr)
    g_rigworkAudioManager->playEventAt("WeldTool - Sparks", sum / float(m_vecWeldPoints.size()),
                                       AudioRequest::kEveryWorld, Vec3(0.0f), false);
  // Used up, so the next weld does not spark here again and pressPrimary's test for an empty list
  // holds.
  m_vecWeldPoints.clear();
}

size_t registerWeldTools(ToolManagerBase& tools) {
  // A count of 0 means no tool of this kind was registered, and the models are then not loaded.
  const size_t uCount = registerBuiltInToolKind<WeldTool>(tools, "weld");
  // The tool's models are in the cache before the first pick-up, as every built-in tool's.
  if (uCount > 0) g_weldToolRenderables.preloadOnce("Weld tool");
  return uCount;
}

/*
 * Binds the Tool userdata's methods and the bv.tool functions to the game. A method call usually
 * runs through bindClient, which turns the userdata's id into the Tool and its ClientTool or
 * raises a script error, after which the method reads its arguments and forwards them to the
 * client tool, the owner's character or the first-person hands. The userdata holds just an id, so
 * the tool is looked up again on every such call and nothing is remembered here between calls. The
 * lift test stands apart: it gathers a creation's cells and collision objects and hands them to
 * Lift::checkCollision. registerToolNamespace must run on a VM before its scripts can use any of
 * this.
 */
#include "Boltvale/bindings/wrap_Tool.h"

#include "Boltvale/player/ClientTool.h"
#include "Boltvale/player/MyPlayer.h"
#include "Resources/SkeletonResource.h"
#include "character/AnimatedCharacter.h"
#include "character/AnimatedMesh.h"
#include "character/Character.h"
#include "character/ThirdPersonAnimation.h"
#include "core/Log.h"
#include "gameplay/PlayerManager.h"
#include "gameplay/Tool.h"
#include "gameplay/ToolManagerBase.h"
#include "renderer/RenderableUtil.h"
#include "script/LuaUserdataType.h"
#include "script/LuaVM.h"
#include "script/ScriptApiPush.h"
#include "visualization/FirstPersonHands.h"

#include "body/Lift.h"
#include "body/PhysicsProxy.h"
#include "body/RigidBody.h"

#include "body/BodyPhysicsProxy.h"
#include "creation/ChildShape.h"
#include "creation/CreationManager.h"
#include "physics/PhysicsBase.h"
#include "script/ScriptApi.h"
#include "scriptapi/ScriptApiHandles.h"
#include "world/World.h"
#include "world/WorldManager.h"
#include <BulletDynamics/Dynamics/btRigidBody.h>

#include <glm/common.hpp>
#include <lua.hpp>

#include <climits>
#include <cmath>
#include <cstring>
#include <set>
#include <utility>
#include <vector>

namespace {

// Quarter turns of the carried creation about the lift's upright axis.
LiftRotation rotationOf(int32_t iRotation) {
  LiftRotation rotation;
  // The double modulo brings any integer into 0 to 3, negative ones included: -1 % 4 is -1, plus 4
  // is 3, so -1 makes three turns, the same as 3. Each turn maps (x, y) to (-y, x), so (1, 0) goes
  // to (0, 1), then (-1, 0), then (0, -1).
  for (int32_t i = 0; i < ((iRotation % 4) + 4) % 4; ++i)
    rotation.xAxis = Vec3i(-rotation.xAxis.y, rotation.xAxis.x, rotation.xAxis.z);
  return rotation;
}

// bv.tool.checkLiftCollision(bodies, position, rotation) -> free, level
int checkLiftCollision(lua_State* L) {
  ScriptApi::checkArgumentCount(L, 3);
  const uint16_t uWorldId = ScriptApi::checkScriptWorld(L);
  ScriptApi::checkType(L, 1, LUA_TTABLE, "table");
  std::shared_ptr<RigidBody> pFirst;
  // Looks for the first entry whose body still exists. An entry that is not a Body userdata raises
  // an error, while a Body that is gone is passed over.
  for (ScriptApi::TableWalk walk(L, 1, "bv.tool.checkLiftCollision"); walk.next();) {
    luaL_checkudata(L, -1, "Body");
    pFirst = ScriptApi::checkBody(L, lua_gettop(L), false);
    lua_pop(L, 1);
    // The pop above removed the value and left the key, which the walk needs to go on. Leaving
    // early means the key has to be popped here too, so that the stack holds just the three
    // arguments again.
    if (pFirst) {
      lua_pop(L, 1);
      break;
    }
  }
  const Vec3 position = *static_cast<const Vec3*>(luaL_checkudata(L, 2, "Vec3"));
  const int32_t iRotation = int32_t(ScriptApi::checkInteger(L, 3));

  // The creation's cells in its grid and the objects of its bodies, which never block it.
  std::set<std::shared_ptr<RigidBody>> setBodies;
  // The set stays empty without a creation manager, which is why the loop below can use the
  // manager without testing it again.
  if (pFirst && g_rigworkCreationManager != nullptr)
    g_rigworkCreationManager->collectConnectedBodies(pFirst, setBodies);
  std::set<const btCollisionObject*> setIgnore;
  std::vector<std::pair<Vec3i, Vec3i>> vecBoxes;
  Vec3i min, max;
  bool bAny = false;
  for (const std::shared_ptr<RigidBody>& pBody : setBodies) {
    // A body can stand in the physics worlds as up to three collision objects. All that exist go
    // into the ignore set, for every connected body, or the creation would be found to collide
    // with itself.
    if (const std::shared_ptr<BodyPhysicsProxy> pProxy =
            g_rigworkCreationManager->getBodyProxy(pBody->getBodyId()))
      for (const btCollisionObject* pObject :
           {static_cast<const btCollisionObject*>(pProxy->m_pDynamicsWorldRigidBody),
            static_cast<const btCollisionObject*>(pProxy->m_pTickRaycastCollisionObject),
            static_cast<const btCollisionObject*>(pProxy->m_pInterpolatedRaycastCollisionObject)})
        if (pObject) setIgnore.insert(pObject);
    // Cells are taken from the first body alone; the other connected bodies contribute only their
    // ignored objects.
    if (pBody != pFirst) continue;
    for (const auto& pShape : g_rigworkCreationManager->getBodyChildShapes(pBody->getBodyId())) {
      if (!pShape) continue;
      Vec3i boxMin, boxMax;
      pShape->getCellBounds(boxMin, boxMax);
      // The first box sets the bounds and later ones widen them, so the starting values of min and
      // max never leak in: boxes 2..3 and 5..7 on an axis give 2..7, where widening from zero
      // would give 0..7.
      min = bAny ? Vec3i(glm::min(glm::ivec3(min), glm::ivec3(boxMin))) : boxMin;
      max = bAny ? Vec3i(glm::max(glm::ivec3(max), glm::ivec3(boxMax))) : boxMax;
      bAny = true;
      vecBoxes.emplace_back(boxMin, boxMax);
    }
  }
  // With no boxes, as for an empty table, min, max and the anchor keep their default values and
  // the test runs for a lift that carries nothing.
  const Vec3i anchor = vecBoxes.empty() ? Vec3i() : Lift::findAnchor(vecBoxes, min, max);
  std::shared_ptr<World> pWorld = g_rigworkWorldManager ? g_rigworkWorldManager->getWorld(uWorldId) : nullptr;
  btCollisionWorld* pCollisionWorld =
      pWorld && pWorld->m_pPhysics ? pWorld->m_pPhysics->getCastWorld(EPhysicsCastWorld::TickRaycastWorld)
                                   : nullptr;
  int32_t iLevel = 0;
  // iLevel is handed in as 0 and pushed whatever the outcome, so the script receives two results
  // even when no level is free.
  const bool bFree = Lift::checkCollision(
      pCollisionWorld, setIgnore, min, max, rotationOf(iRotation),
      Vec3i(int32_t(position.x), int32_t(position.y), int32_t(position.z)), anchor, iLevel);
  lua_pushboolean(L, bFree);
  lua_pushinteger(L, iLevel);
  return 2;
}

// The tool of argument 1 (a Tool userdata) and, for most methods, its client tool; each raises
// its error into the script when missing.
std::shared_ptr<Tool> checkTool(lua_State* L, int iIndex = 1) {
  const int32_t iId = ScriptApi::checkHandle(L, iIndex, "Tool");
  std::shared_ptr<Tool> pTool = g_rigworkToolManager ? g_rigworkToolManager->getToolById(iId) : nullptr;
  // luaL_error does not return to its caller, so whoever gets a pointer back from here can use it
  // without a null test. The same holds for checkImplementation.
  if (!pTool) luaL_error(L, "%s does not exist", "Tool");
  return pTool;
}

std::shared_ptr<ClientTool> checkImplementation(lua_State* L, const std::shared_ptr<Tool>& pTool) {
  // The cast gives null both for a tool with no implementation and for one whose implementation is
  // of another class, so both end in the same script error.
  std::shared_ptr<ClientTool> pImplementation =
      std::dynamic_pointer_cast<ClientTool>(pTool->getToolImplementation());
  if (!pImplementation) luaL_error(L, "Tool is missing client tool");
  return pImplementation;
}

// The common head of the client methods: the side, the argument count, the tool and its client tool.
struct Bound {
  // Both are owning pointers, so the tool and its client tool stay alive until the binding
  // returns, even if the call itself makes the game let go of them.
  std::shared_ptr<Tool> pTool;
  std::shared_ptr<ClientTool> pImplementation;
};
// The counts include the Tool userdata itself: 3 and 4 for updateAnimation mean tool, name and
// time, plus an optional weight. The side is checked first, so a call from the wrong side fails on
// that before its arguments are looked at.
Bound bindClient(lua_State* L, int iMinimum, int iMaximum) {
  ScriptApi::checkClientSandbox(L);
  if (iMinimum == iMaximum)
    ScriptApi::checkArgumentCount(L, iMinimum);
  else
    ScriptApi::checkArgumentRange(L, iMinimum, iMaximum);
  Bound bound;
  bound.pTool = checkTool(L);
  bound.pImplementation = checkImplementation(L, bound.pTool);
  return bound;
}

// An argument past the end and an explicit nil are different types to Lua, and both count as not
// given here. A script can therefore write nil for a weight and still pass the argument after it.
bool given(lua_State* L, int iIndex) {
  return lua_type(L, iIndex) != LUA_TNIL && lua_type(L, iIndex) != LUA_TNONE;
}

// The most renderables a tool shows: each is loaded and drawn with the tool.
constexpr size_t kMaxPaths = 256;

// The content paths of a table's values, in traversal order.
std::vector<std::string> checkPaths(lua_State* L, int iIndex, const char* szCall) {
  // The value under inspection is on top of the stack during the walk, and exactly that one is
  // popped each round so that the key is left for the next step. A bad path raises an error out of
  // the whole call, so a caller never receives a partial list.
  ScriptApi::checkType(L, iIndex, LUA_TTABLE, "table");
  std::vector<std::string> vecPaths;
  for (ScriptApi::TableWalk walk(L, iIndex, szCall, kMaxPaths, 4096); walk.next();) {
    vecPaths.push_back(ScriptApi::checkContentPath(L, lua_gettop(L)));
    lua_pop(L, 1);
  }
  return vecPaths;
}

// Null when the owner has no animated character; bone() accepts that and answers zero.
std::shared_ptr<AnimatedMesh> ownerMesh(const ClientTool& tool) {
  AnimatedCharacter* pAnimated = tool.ownerAnimated();
  return pAnimated ? pAnimated->getMesh() : nullptr;
}

// Null for another player's tool and when there is no local player or no hands. The pointer is
// borrowed from the player's own smart pointer, so it is for use within the call and not for
// keeping.
FirstPersonHands* localHands(const ClientTool& tool) {
  return tool.isLocalPlayerTool() && g_rigworkMyPlayer ? g_rigworkMyPlayer->getHands().get() : nullptr;
}

// Leaves exactly one value on the stack, nil or a table, which lets both callers return 1. An
// empty animation name in the state stands for an animation that was not found.
void pushAnimationInfo(lua_State* L, const std::string& sName, const ToolAnimationState& state) {
  if (state.sAnimation.empty()) {
    lua_pushnil(L);
    return;
  }
  lua_createtable(L, 0, 3);
  lua_pushstring(L, sName.c_str());
  lua_setfield(L, -2, "name");
  // A duration of zero or less is reported as 1, so a script that divides its time by the duration
  // does not divide by zero.
  lua_pushnumber(L, state.fDuration > 0.0f ? state.fDuration : 1.0f);
  lua_setfield(L, -2, "duration");
  lua_pushboolean(L, state.bLooping);
  lua_setfield(L, -2, "looping");
}

// Answers from the handle without looking for the tool in the tool manager, unlike checkTool,
// which raises an error when the id no longer leads to a tool.
int toolGetId(lua_State* L) {
  ScriptApi::checkArgumentCount(L, 1);
  lua_pushinteger(L, ScriptApi::checkHandle(L, 1, "Tool"));
  return 1;
}

// There is no client check here, so either side may ask. An owner the player manager no longer
// knows gives nil instead of an error.
int toolGetOwner(lua_State* L) {
  ScriptApi::checkArgumentCount(L, 1);
  const std::shared_ptr<Tool> pTool = checkTool(L);
  if (g_rigworkPlayerManager != nullptr && g_rigworkPlayerManager->getPlayer(pTool->getPlayerId()))
    ScriptApi::pushPlayer(L, pTool->getPlayerId());
  else
    lua_pushnil(L);
  return 1;
}

int toolUpdateAnimation(lua_State* L) {
  const Bound b = bindClient(L, 3, 4);
  const std::string sName = ScriptApi::checkString(L, 2);
  const float fTime = ScriptApi::checkFiniteNumber(L, 3);
  // An omitted weight is passed on as -1, which the client tool can tell from an explicit 0. The
  // same convention is used for the movement and first-person animations.
  const float fWeight = given(L, 4) ? ScriptApi::checkFiniteNumber(L, 4) : -1.0f;
  // An empty name is dropped without an error, but only after the other arguments have been
  // checked.
  if (!sName.empty()) b.pImplementation->updateAnimation(sName, fTime, fWeight);
  return 0;
}

int toolSetMovementAnimation(lua_State* L) {
  const Bound b = bindClient(L, 3, 3);
  const std::string sMovement = ScriptApi::checkString(L, 2);
  const std::string sAnimation = ScriptApi::checkString(L, 3);
  b.pImplementation->setMovementAnimation(sMovement, sAnimation);
  return 0;
}

int toolUpdateMovementAnimation(lua_State* L) {
  const Bound b = bindClient(L, 2, 3);
  const float fTime = ScriptApi::checkFiniteNumber(L, 2);
  const float fWeight = given(L, 3) ? ScriptApi::checkFiniteNumber(L, 3) : -1.0f;
  b.pImplementation->updateMovementAnimation(fTime, fWeight);
  return 0;
}

int toolGetAnimationInfo(lua_State* L) {
  const Bound b = bindClient(L, 2, 2);
  const std::string sName = ScriptApi::checkString(L, 2);
  pushAnimationInfo(L, sName, b.pImplementation->makeTpAnimationState(sName));
  return 1;
}

int toolUpdateJoint(lua_State* L) {
  const Bound b = bindClient(L, 3, 4);
  const std::string sJoint = ScriptApi::checkString(L, 2);
  const Vec3 rotation = ScriptApi::checkVec3(L, 3);
  const float fWeight = given(L, 4) ? ScriptApi::checkFiniteNumber(L, 4) : -1.0f;
  AnimatedCharacter* pAnimated = b.pImplementation->ownerAnimated();
  // The clamp keeps the weight within 0 to 1, so the -1 of an omitted weight becomes 0 here and
  // 1.5 becomes 1. The joint change is filed under the tool's id. Without an owner character or
  // its third-person animation the call ends quietly.
  if (pAnimated && pAnimated->m_pThirdPersonAnimation)
    pAnimated->m_pThirdPersonAnimation->updateJoint(int32_t(b.pTool->getId()), sJoint, rotation,
                                                    std::clamp(fWeight, 0.0f, 1.0f));
  return 0;
}

int toolUpdateCamera(lua_State* L) {
  const Bound b = bindClient(L, 5, 5);
  const float fDistance = ScriptApi::checkFiniteNumber(L, 2);
  const float fFieldOfView = ScriptApi::checkFiniteNumber(L, 3);
  const Vec3 offset = ScriptApi::checkVec3(L, 4);
  const float fWeight = ScriptApi::checkFiniteNumber(L, 5);
  b.pImplementation->updateCamera(fDistance, fFieldOfView, offset, fWeight);
  return 0;
}

int toolSetTpRenderables(lua_State* L) {
  const Bound b = bindClient(L, 2, 2);
  // The list is complete before setTpRenderables is entered, so a bad path raises an error while
  // the tool still has its previous renderables.
  b.pImplementation->setTpRenderables(checkPaths(L, 2, "Tool:setTpRenderables"));
  return 0;
}

int toolSetTpColor(lua_State* L) {
  const Bound b = bindClient(L, 2, 2);
  const Color color = ScriptApi::checkColor(L, 2);
  b.pImplementation->setTpColor(Vec4(color.r, color.g, color.b, color.a));
  return 0;
}

// Looping is the fifth argument, behind the optional weight: a script that wants looping without a
// weight passes nil in fourth place.
int toolUpdateFpAnimation(lua_State* L) {
  const Bound b = bindClient(L, 3, 5);
  const std::string sName = ScriptApi::checkString(L, 2);
  const float fTime = ScriptApi::checkFiniteNumber(L, 3);
  const float fWeight = given(L, 4) ? ScriptApi::checkFiniteNumber(L, 4) : -1.0f;
  const bool bLooping = ScriptApi::optBoolean(L, 5, false);
  b.pImplementation->updateFpAnimation(sName, fTime, fWeight, bLooping);
  return 0;
}

int toolGetFpAnimationInfo(lua_State* L) {
  const Bound b = bindClient(L, 2, 2);
  const std::string sName = ScriptApi::checkString(L, 2);
  // First-person animations are reported for the local player's own tool alone; for anyone else's
  // tool the answer is nil, as for an unknown name.
  if (!b.pImplementation->isLocalPlayerTool()) {
    lua_pushnil(L);
    return 1;
  }
  pushAnimationInfo(L, sName, b.pImplementation->makeFpAnimationState(sName));
  return 1;
}

int toolSetFpRenderables(lua_State* L) {
  const Bound b = bindClient(L, 2, 2);
  b.pImplementation->setFpRenderables(checkPaths(L, 2, "Tool:setFpRenderables"));
  return 0;
}

int toolSetFpColor(lua_State* L) {
  const Bound b = bindClient(L, 2, 2);
  const Color color = ScriptApi::checkColor(L, 2);
  b.pImplementation->setFpColor(Vec4(color.r, color.g, color.b, color.a));
  return 0;
}

int toolUpdateFpCamera(lua_State* L) {
  const Bound b = bindClient(L, 5, 5);
  const float fFieldOfView = ScriptApi::checkFiniteNumber(L, 2);
  const Vec3 offset = ScriptApi::checkVec3(L, 3);
  const float fWeight = ScriptApi::checkFiniteNumber(L, 4);
  const float fBobbing = ScriptApi::checkFiniteNumber(L, 5);
  FirstPersonHands* pHands = localHands(*b.pImplementation);
  // The hands hold one tool at a time, and both uuid and id must match it. Without this test a
  // tool that has been put away could overwrite the camera settings of the one now held.
  if (!pHands || !(pHands->getCurrentTool() ==
                   FirstPersonHands::ToolRef{b.pTool->getToolUuid(), int32_t(b.pTool->getId())}))
    return 0;
  // The values are only stored on the hands here, and the flag marks that a tool has asked for
  // them. All five fields belong together, so a new camera value needs its place in this group.
  pHands->m_bCameraRequested = true;
  pHands->m_fFieldOfView = fFieldOfView;
  pHands->m_cameraOffset = offset;
  pHands->m_fCameraWeight = fWeight;
  pHands->m_fBobScale = fBobbing;
  return 0;
}

// The query is a template argument, so each instantiation is a plain function of its own that fits
// a luaL_Reg row. Any const ClientTool method without parameters that returns bool can be exposed
// this way.
template <bool (ClientTool::*Query)() const> int toolFlag(lua_State* L) {
  const Bound b = bindClient(L, 1, 1);
  lua_pushboolean(L, ((*b.pImplementation).*Query)());
  return 1;
}

int toolSetBlockSprint(lua_State* L) {
  const Bound b = bindClient(L, 2, 2);
  b.pImplementation->setBlockSprint(ScriptApi::optBoolean(L, 2, false));
  return 0;
}

int toolSetMovementSlowDown(lua_State* L) {
  // The slow-down is set on the Tool itself, so this does the side, count and tool checks by hand
  // and leaves out checkImplementation: a tool without a client tool is accepted.
  ScriptApi::checkClientSandbox(L);
  ScriptApi::checkArgumentCount(L, 2);
  const std::shared_ptr<Tool> pTool = checkTool(L);
  pTool->setMovementSlowDown(ScriptApi::optBoolean(L, 2, false));
  return 0;
}

int toolIsInFirstPersonView(lua_State* L) {
  const Bound b = bindClient(L, 1, 1);
  // Whether the local player is in first person matters only for their own tool; for another
  // player's tool this is false.
  lua_pushboolean(L, b.pImplementation->isLocalPlayerTool() && g_rigworkMyPlayer &&
                         g_rigworkMyPlayer->isFirstPerson());
  return 1;
}

int toolSetDispersionFraction(lua_State* L) {
  const Bound b = bindClient(L, 2, 2);
  b.pImplementation->setDispersionFraction(ScriptApi::checkFiniteNumber(L, 2));
  return 0;
}

int toolSetCrossHairAlpha(lua_State* L) {
  const Bound b = bindClient(L, 2, 2);
  b.pImplementation->setCrossHairAlpha(ScriptApi::checkFiniteNumber(L, 2));
  return 0;
}

int toolSetInteractionTextSuppressed(lua_State* L) {
  const Bound b = bindClient(L, 2, 2);
  b.pImplementation->setInteractionTextSuppressed(ScriptApi::optBoolean(L, 2, false));
  return 0;
}

// The owner character's vectors and numbers, with their fixed values when it is missing.
template <Vec3 (*Read)(const Character&), const Vec3& Fallback> int toolOwnerVector(lua_State* L) {
  // Read picks the value from the owner character and Fallback stands in when there is none, so
  // scripts receive a vector in both cases and need no nil test.
  const Bound b = bindClient(L, 1, 1);
  const std::shared_ptr<Character> pCharacter = b.pImplementation->ownerCharacter();
  ScriptApi::pushVec3(L, pCharacter ? Read(*pCharacter) : Fallback);
  return 1;
}
// These are passed to toolOwnerVector by reference as template arguments, so they have to remain
// objects with static storage. Directions fall back to straight up instead of zero, which keeps
// them at unit length for scripts that normalise or aim along them.
const Vec3 kZero(0.0f), kUp(0.0f, 0.0f, 1.0f);
Vec3 positionOf(const Character& c) { return c.getWorldPosition(); }
Vec3 directionOf(const Character& c) { return c.getDirection(); }
// Builds a unit vector from the smoothed angles. Yaw 0 and pitch 0 give (0, 1, 0), a yaw of 90
// degrees gives (-1, 0, 0), and a pitch of 90 degrees gives (0, 0, 1) whatever the yaw.
Vec3 smoothDirectionOf(const Character& c) {
  const float fCosPitch = std::cos(c.m_fSmoothPitch);
  return Vec3(-std::sin(c.m_fSmoothYaw) * fCosPitch, std::cos(c.m_fSmoothYaw) * fCosPitch,
              std::sin(c.m_fSmoothPitch));
}
Vec3 velocityOf(const Character& c) { return c.m_velocity; }
// The velocity across the ground in the character's facing: x to its right, y ahead.
Vec3 relativeMoveOf(const Character& c) {
  const Vec3 v(c.m_velocity.x, c.m_velocity.y, 0.0f);
  const float fLength = glm::length(v);
  // Standing still, or moving straight up or down, leaves almost no length across the ground.
  // Returning zero here avoids the division by it below.
  if (fLength < 1e-4f) return Vec3(0.0f);
  const Vec3 d = v / fLength;
  const float fCos = std::cos(c.m_fYaw), fSin = std::sin(c.m_fYaw);
  // Turns the direction back by the yaw. The result has length 1 and says nothing about speed: at
  // a yaw of 90 degrees a velocity of (-3, 0) becomes d = (-1, 0) and then (0, 1), straight ahead.
  return Vec3(d.x * fCos + d.y * fSin, -d.x * fSin + d.y * fCos, 0.0f);
}

int toolGetMovementSpeedFraction(lua_State* L) {
  const Bound b = bindClient(L, 1, 1);
  const std::shared_ptr<Character> pCharacter = b.pImplementation->ownerCharacter();
  float fFraction = 0.0f;
  if (pCharacter) {
    const float fSprint = pCharacter->getMovementSettings().sprintSpeed;
    // A speed of 3 with a sprint speed of 6 gives 0.5. The result is not capped, and a sprint
    // speed of zero leaves it at 0 instead of dividing.
    if (fSprint > 0.0f) fFraction = pCharacter->getCurrentMovementSpeed(0) / fSprint;
  }
  lua_pushnumber(L, fFraction);
  return 1;
}

int toolGetCameraWeights(lua_State* L) {
  const Bound b = bindClient(L, 1, 1);
  // Two results: the weight of the third-person camera override, then the first-person weight
  // scaled by how far the hands' camera has blended in, so a blend of 0.5 and a weight of 0.8 give
  // 0.4. The second is 0 without local hands.
  lua_pushnumber(L, b.pImplementation->getCameraOverride().fWeight);
  const FirstPersonHands* pHands = localHands(*b.pImplementation);
  lua_pushnumber(L, pHands ? pHands->getCameraBlend() * pHands->m_fCameraWeight : 0.0f);
  return 2;
}

// A bone of a model by name: its world position or direction; zero without the model, and an
// unknown bone is logged.
Vec3 bone(const std::shared_ptr<AnimatedMesh>& pMesh, const std::string& sBone, bool bDirection) {
  if (!pMesh || !pMesh->getSkeleton()) return Vec3(0.0f);
  const uint32_t uHash = SkeletonResource::hashName(sBone);
  // The skeleton knows its bones by the hash of their names, and the hash is tested before the
  // mesh is asked, so a misspelt name gives a log entry and zero instead of a script error.
  if (!pMesh->getSkeleton()->hasBone(uHash)) {
    RW_LOG_ERROR("Can't find joint: ", sBone);
    return Vec3(0.0f);
  }
  // A bone's direction is its own y axis turned into the world, so it has unit length as long as
  // the rotation does.
  return bDirection ? pMesh->getBoneWorldRotation(uHash) * Vec3(0.0f, 1.0f, 0.0f)
                    : pMesh->getBoneWorldPosition(uHash);
}

int toolGetTpBonePos(lua_State* L) {
  const Bound b = bindClient(L, 2, 2);
  ScriptApi::pushVec3(L, bone(ownerMesh(*b.pImplementation), ScriptApi::checkString(L, 2), false));
  return 1;
}

int toolGetTpBoneDir(lua_State* L) {
  const Bound b = bindClient(L, 2, 2);
  ScriptApi::pushVec3(L, bone(ownerMesh(*b.pImplementation), ScriptApi::checkString(L, 2), true));
  return 1;
}

int toolGetFpBonePos(lua_State* L) {
  const Bound b = bindClient(L, 2, 2);
  const FirstPersonHands* pHands = g_rigworkMyPlayer ? g_rigworkMyPlayer->getHands().get() : nullptr;
  ScriptApi::pushVec3(L, bone(pHands ? pHands->getMesh() : nullptr, ScriptApi::checkString(L, 2), false));
  return 1;
}

int toolIndex(lua_State* L) {
  ScriptApi::checkArgumentCount(L, 2);
  const char* szKey = ScriptApi::checkString(L, 2);
  if (std::strcmp(szKey, "id") == 0) {
    // toolGetId insists on a single argument, so the key has to be taken off the stack before it
    // is called.
    lua_settop(L, 1);
    return toolGetId(L);
  }
  // Other keys are looked up in the metatable, where the methods are found. A key that is not
  // there raises an error instead of giving nil, so a script cannot probe for a member by reading
  // it. The metatable left below the result is discarded by Lua, which takes just the one value
  // returned.
  lua_getmetatable(L, 1);
  lua_getfield(L, -1, szKey);
  if (lua_isnil(L, -1)) return luaL_error(L, "Unknown member '%s' in userdata", szKey);
  return 1;
}

// Tools take no assignments from scripts: both paths raise an error, and only the message tells
// the read-only id from an unknown name.
int toolNewIndex(lua_State* L) {
  ScriptApi::checkArgumentCount(L, 3);
  const char* szKey = ScriptApi::checkString(L, 2);
  if (std::strcmp(szKey, "id") == 0) return luaL_error(L, "Cannot modify member '%s' in userdata", szKey);
  return luaL_error(L, "Unknown member '%s' in userdata", szKey);
}

// bv.tool.preloadRenderables(paths)
int preloadRenderables(lua_State* L) {
  ScriptApi::checkClientSandbox(L);
  ScriptApi::checkArgumentCount(L, 1);
  ScriptApi::checkType(L, 1, LUA_TTABLE, "table");
  // A load may take a while: the bound is asked at every path.
  for (ScriptApi::TableWalk walk(L, 1, "bv.tool.preloadRenderables", 0, 4096); walk.next();) {
    // Each path is checked just before its load, so a bad one raises an error after the earlier
    // ones have already been loaded. The loaded renderable is not kept here; the call is made for
    // the loading alone.
    const std::string sPath = ScriptApi::checkContentPath(L, lua_gettop(L));
    rend::RenderableLoadOptions options;
    options.eCategory = 1;
    RenderableUtil::loadRenderable(sPath, options);
    lua_pop(L, 1);
  }
  return 0;
}

// bv.tool.forceTool(tool or nil)
int forceTool(lua_State* L) {
  ScriptApi::checkClientSandbox(L);
  ScriptApi::checkArgumentCount(L, 1);
  if (g_rigworkMyPlayer == nullptr) return luaL_error(L, "Local player doesn't exist");
  // Nil lifts the forcing. It must be written out, because the argument count is checked first.
  if (lua_isnil(L, 1)) {
    g_rigworkMyPlayer->forceTool(nullptr);
    return 0;
  }
  const std::shared_ptr<Tool> pTool = checkTool(L);
  // Called only for its error: a tool without a client tool is refused before the player is told
  // of it.
  checkImplementation(L, pTool);
  g_rigworkMyPlayer->forceTool(pTool);
  return 0;
}

// bv.tool.uuidExists(uuid)
int uuidExists(lua_State* L) {
  ScriptApi::checkArgumentCount(L, 1);
  const Uuid uuid = ScriptApi::checkUuid(L, 1);
  // Asks about the tool type, not about a tool in play, and either side may call it. Without a
  // tool manager the answer is false.
  lua_pushboolean(L, g_rigworkToolManager != nullptr && g_rigworkToolManager->isTool(uuid));
  return 1;
}

// Leaves one new table on the stack, as its use as a constant's value requires. The numbers are
// what scripts see under names such as interactState.start, which is 1.
void pushInteractState(lua_State* L) {
  lua_createtable(L, 0, 4);
  const std::pair<const char*, int> arrStates[] = {{"null", 0}, {"start", 1}, {"hold", 2}, {"stop", 3}};
  for (const auto& [szName, iValue] : arrStates) {
    lua_pushinteger(L, iValue);
    lua_setfield(L, -2, szName);
  }
}

} // namespace

namespace ScriptApi {

bool registerToolNamespace(LuaVM& vm) {
  // The arrays are static, so pointers to them stay valid for as long as a VM might keep them, and
  // each ends with a null row that marks its end. A new method needs a row here to be reachable
  // from scripts.
  static const luaL_Reg kMethods[] = {{"getId", toolGetId},
                                      {"getOwner", toolGetOwner},
                                      {"updateAnimation", toolUpdateAnimation},
                                      {"setMovementAnimation", toolSetMovementAnimation},
                                      {"updateMovementAnimation", toolUpdateMovementAnimation},
                                      {"getAnimationInfo", toolGetAnimationInfo},
                                      {"updateJoint", toolUpdateJoint},
                                      {"updateCamera", toolUpdateCamera},
                                      {"setTpRenderables", toolSetTpRenderables},
                                      {"setTpColor", toolSetTpColor},
                                      {"updateFpAnimation", toolUpdateFpAnimation},
                                      {"getFpAnimationInfo", toolGetFpAnimationInfo},
                                      {"setFpRenderables", toolSetFpRenderables},
                                      {"setFpColor", toolSetFpColor},
                                      {"updateFpCamera", toolUpdateFpCamera},
                                      {"isCrouching", toolFlag<&ClientTool::isCrouching>},
                                      {"isSprinting", toolFlag<&ClientTool::isSprinting>},
                                      {"isOnGround", toolFlag<&ClientTool::isOnGround>},
                                      {"setBlockSprint", toolSetBlockSprint},
                                      {"setMovementSlowDown", toolSetMovementSlowDown},
                                      {"isLocal", toolFlag<&ClientTool::isLocalPlayerTool>},
                                      {"isInFirstPersonView", toolIsInFirstPersonView},
                                      {"isEquipped", toolFlag<&ClientTool::isEquipped>},
                                      {"setDispersionFraction", toolSetDispersionFraction},
                                      {"setCrossHairAlpha", toolSetCrossHairAlpha},
                                      {"setInteractionTextSuppressed", toolSetInteractionTextSuppressed},
                                      {"getPosition", toolOwnerVector<positionOf, kZero>},
                                      {"getDirection", toolOwnerVector<directionOf, kUp>},
                                      {"getSmoothDirection", toolOwnerVector<smoothDirectionOf, kUp>},
                                      {"getMovementVelocity", toolOwnerVector<velocityOf, kZero>},
                                      {"getRelativeMoveDirection", toolOwnerVector<relativeMoveOf, kZero>},
                                      {"getMovementSpeedFraction", toolGetMovementSpeedFraction},
                                      {"getCameraWeights", toolGetCameraWeights},
                                      {"getTpBonePos", toolGetTpBonePos},
                                      {"getTpBoneDir", toolGetTpBoneDir},
                                      {"getFpBonePos", toolGetFpBonePos},
                                      {nullptr, nullptr}};
  // The custom __index makes tool.id readable like a field and also finds the methods above, so
  // replacing it affects every method call on a Tool.
  static const luaL_Reg kMetaMethods[] = {
      {"__index", toolIndex}, {"__newindex", toolNewIndex}, {nullptr, nullptr}};
  vm.addTypeFunctions(LuaUserdataTypeId::Tool, kMethods, kMetaMethods);
  static const luaL_Reg kFunctions[] = {{"checkLiftCollision", checkLiftCollision},
                                        {"preloadRenderables", preloadRenderables},
                                        {"forceTool", forceTool},
                                        {"uuidExists", uuidExists},
                                        {nullptr, nullptr}};
  vm.registerFunctions("bv.tool", kFunctions);
  static const LuaConstant kConstants[] = {{"interactState", pushInteractState}, {nullptr, nullptr}};
  vm.registerConstants("bv.tool", kConstants);
  return true;
}

} // namespace ScriptApi

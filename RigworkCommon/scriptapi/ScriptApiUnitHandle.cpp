// The Unit handle (host only, every function behind the server check): its wishes for the
// unit's movement, its senses, its AI states, public data and character; bv.unit (createUnit,
// getAllUnits) and the sight and reach queries of bv.ai that work on a unit.
#include "scriptapi/ScriptApiUnit.h"

#include "body/CharacterPhysicsProxy.h"
#include "body/PhysicsProxy.h"
#include "body/RigidBody.h"
#include "character/Character.h"
#include "character/CharacterManager.h"
#include "core/Assert.h"
#include "core/io/BitStream.h"
#include "creation/ChildShape.h"
#include "creation/CreationManager.h"
#include "gameplay/Harvestable.h"
#include "gameplay/HarvestableData.h"
#include "gameplay/HarvestableManager.h"
#include "physics/PhysicsQueries.h"
#include "script/LuaManager.h"
#include "script/LuaObjectSerializer.h"
#include "script/LuaStackAssert.h"
#include "script/LuaVM.h"
#include "script/ScriptApi.h"
#include "script/ScriptApiMembers.h"
#include "script/ScriptApiPush.h"
#include "scriptapi/ScriptApiHandles.h"
#include "scriptapi/ScriptApiKindRecord.h"
#include "shape/ShapeDefinition.h"
#include "shape/ShapeManager.h"
#include "unit/AIUtil.h"
#include "unit/Unit.h"
#include "unit/UnitManager.h"
#include "world/World.h"

#include <BulletCollision/CollisionDispatch/btCollisionWorld.h>
#include <BulletCollision/CollisionShapes/btCapsuleShape.h>
#include <BulletCollision/CollisionShapes/btSphereShape.h>
#include <lua.hpp>

#include <algorithm>
#include <set>

#include <cmath>
#include <cstring>
#include <string_view>

namespace {

using namespace ScriptApi;

constexpr char kUnit[] = "Unit";

std::shared_ptr<Unit> unitArgument(lua_State* L, int iCount) {
  checkServerSandbox(L);
  checkArgumentCount(L, iCount);
  return checkUnit(L, 1);
}

int luaDestroy(lua_State* L) {
  const std::shared_ptr<Unit> pUnit = unitArgument(L, 1);
  if (pUnit->getRevision() != -1) pUnit->setWantsDestroy();
  return 0;
}

int luaGetId(lua_State* L) {
  checkServerSandbox(L);
  checkArgumentCount(L, 1);
  lua_pushinteger(L, handleId(L, 1, kUnit));
  return 1;
}

int luaSetWhiskerData(lua_State* L) {
  const std::shared_ptr<Unit> pUnit = unitArgument(L, 5);
  const int64_t iCount = checkInteger(L, 2);
  const float fA = checkFiniteFloat(L, 3), fB = checkFiniteFloat(L, 4), fC = checkFiniteFloat(L, 5);
  pUnit->m_iWhiskerCount = int32_t(iCount);
  pUnit->m_fWhiskerAngle = fA;
  pUnit->m_fWhiskerLength = fB;
  pUnit->m_fWhiskerFar = fC;
  return 0;
}

int luaSetHearingData(lua_State* L) {
  const std::shared_ptr<Unit> pUnit = unitArgument(L, 2);
  pUnit->m_fHearing = checkFiniteFloat(L, 2);
  return 0;
}

int luaSetEyeHeight(lua_State* L) {
  const std::shared_ptr<Unit> pUnit = unitArgument(L, 2);
  pUnit->m_fEyeHeight = checkFiniteFloat(L, 2);
  return 0;
}

// The most bands a unit's vision takes: each is tried for every target the unit looks at.
constexpr size_t kMaxVisionBands = 256;

// A table of tables, each up to three numbers at the keys 1 to 3 (distance and the two half
// angles); the whole list is replaced only once every entry has been read.
int luaSetVisionFrustum(lua_State* L) {
  const std::shared_ptr<Unit> pUnit = unitArgument(L, 2);
  checkType(L, 2, LUA_TTABLE, "table");
  std::vector<VisionFrustumBand> vecBands;
  for (TableWalk walk(L, 2, "Unit:setVisionFrustum", kMaxVisionBands); walk.next();) {
    const int iInner = lua_gettop(L);
    checkType(L, iInner, LUA_TTABLE, "table");
    VisionFrustumBand band;
    lua_pushnil(L);
    while (lua_next(L, iInner) != 0) {
      checkType(L, -2, LUA_TNUMBER, "integer");
      const lua_Integer iKey = lua_tointeger(L, -2);
      const float fValue = checkFiniteFloat(L, lua_gettop(L));
      if (iKey == 1)
        band.fDistance = fValue;
      else if (iKey == 2)
        band.fHorizontalHalfAngle = fValue;
      else if (iKey == 3)
        band.fVerticalHalfAngle = fValue;
      else
        return luaL_error(L, "Too many values in frustum definition");
      lua_pop(L, 1);
    }
    vecBands.push_back(band);
    lua_pop(L, 1);
  }
  pUnit->m_vecVisionFrustum = std::move(vecBands);
  return 0;
}

int luaCreateState(lua_State* L) {
  const std::shared_ptr<Unit> pUnit = unitArgument(L, 2);
  checkType(L, 2, LUA_TSTRING, "string");
  size_t uLength = 0;
  const char* szName = lua_tolstring(L, 2, &uLength);
  AiState* pState = pUnit->createState(std::string_view(szName, uLength));
  if (!pState) return 0;
  pushAiState(L, pState->getId(), int32_t(pUnit->getId()));
  return 1;
}

int luaSetMovementDirection(lua_State* L) {
  const std::shared_ptr<Unit> pUnit = unitArgument(L, 2);
  pUnit->setMovementDirection(checkVec3(L, 2));
  return 0;
}

// The facing angle is kept as given (not wrapped); a zero vector faces angle 0.
int luaSetFacingDirection(lua_State* L) {
  const std::shared_ptr<Unit> pUnit = unitArgument(L, 2);
  pUnit->setFacingDirection(checkVec3(L, 2));
  return 0;
}

int luaSetMovementType(lua_State* L) {
  const std::shared_ptr<Unit> pUnit = unitArgument(L, 2);
  checkType(L, 2, LUA_TSTRING, "string");
  const std::string_view name = lua_tostring(L, 2);
  const MovementType eType = name == "stand"    ? MovementType::Stand
                             : name == "walk"   ? MovementType::Walk
                             : name == "sprint" ? MovementType::Sprint
                             : name == "crouch" ? MovementType::Crouch
                                                : MovementType::Unknown;
  pUnit->setMovementType(eType);
  return 0;
}

int luaSetWantsJump(lua_State* L) {
  const std::shared_ptr<Unit> pUnit = unitArgument(L, 2);
  pUnit->setWantsJump(optBoolean(L, 2, false));
  return 0;
}

int luaGetCurrentMovementDirection(lua_State* L) {
  pushVec3(L, unitArgument(L, 1)->getCurrentMovementDirection());
  return 1;
}

int luaGetCurrentFacingDirection(lua_State* L) {
  const float fAngle = unitArgument(L, 1)->m_fFacingYaw + 1.5707964f;
  pushVec3(L, Vec3(std::cos(fAngle), std::sin(fAngle), 0.0f));
  return 1;
}

int luaGetPublicData(lua_State* L) { return pushTableRef(L, unitArgument(L, 1)->m_iPublicDataRef); }

int luaSetPublicData(lua_State* L) {
  const std::shared_ptr<Unit> pUnit = unitArgument(L, 2);
  return storeTableRef(L, 2, pUnit->m_iPublicDataRef, "iPublicDataScriptRef > 0");
}

int luaSendCharacterEvent(lua_State* L) {
  const std::shared_ptr<Unit> pUnit = unitArgument(L, 2);
  checkType(L, 2, LUA_TSTRING, "string");
  size_t uLength = 0;
  const char* szName = lua_tolstring(L, 2, &uLength);
  Character::sendEvent(pUnit->getCharacterId(), std::string_view(szName, uLength));
  return 0;
}

int luaGetCharacter(lua_State* L) {
  const std::shared_ptr<Character> pCharacter = unitArgument(L, 1)->getCharacter();
  if (pCharacter)
    pushCharacter(L, int32_t(pCharacter->getId()));
  else
    lua_pushnil(L);
  return 1;
}

// bv.unit.createUnit(uuid, position [, yaw [, params [, pitch]]]) -> Unit or nil
int luaCreateUnit(lua_State* L) {
  checkServerSandbox(L);
  checkArgumentRange(L, 2, 5);
  const Uuid uidType = checkUuid(L, 1);
  const Vec3 position = checkVec3(L, 2);
  const float fYaw = lua_isnoneornil(L, 3) ? 0.0f : checkFiniteFloat(L, 3);
  const float fPitch = lua_isnoneornil(L, 5) ? 0.0f : checkFiniteFloat(L, 5);
  const uint16_t uWorldId = checkScriptWorld(L);
  BitStream params;
  if (lua_gettop(L) > 3) LuaObjectSerializer::Serialize(L, params, 4);
  const std::shared_ptr<Unit> pUnit =
      g_rigworkUnitManager
          ? g_rigworkUnitManager->createUnit(uWorldId, uidType, position, fYaw, fPitch, params)
          : nullptr;
  if (pUnit)
    pushUnit(L, int32_t(pUnit->getId()));
  else
    lua_pushnil(L);
  return 1;
}

// bv.unit.getAllUnits() -> the admitted units whose characters are in the script's world
int luaGetAllUnits(lua_State* L) {
  checkServerSandbox(L);
  checkArgumentCount(L, 0);
  const uint16_t uWorldId = checkScriptWorld(L);
  lua_newtable(L);
  if (!g_rigworkUnitManager) return 1;
  int iIndex = 1;
  for (const std::shared_ptr<Unit>& pUnit : g_rigworkUnitManager->getAllUnits()) {
    const std::shared_ptr<Character> pCharacter = pUnit->getCharacter();
    if (!pCharacter || pCharacter->getWorldId() != uWorldId) continue;
    pushUnit(L, int32_t(pUnit->getId()));
    lua_rawseti(L, -2, iIndex++);
  }
  return 1;
}

void pushCharacterOrNil(lua_State* L, const std::shared_ptr<Character>& pCharacter) {
  if (pCharacter)
    pushCharacter(L, int32_t(pCharacter->getId()));
  else
    lua_pushnil(L);
}

// bv.ai.getClosestVisiblePlayerCharacter(unit) -> Character or nil
int luaAiClosestPlayer(lua_State* L) {
  checkArgumentCount(L, 1);
  pushCharacterOrNil(L, checkUnit(L, 1)->getClosestVisiblePlayerCharacter());
  return 1;
}

// bv.ai.getClosestVisibleCharacterType(unit, type) -> Character or nil
int luaAiClosestOfType(lua_State* L) {
  checkArgumentCount(L, 2);
  const std::shared_ptr<Unit> pUnit = checkUnit(L, 1);
  pushCharacterOrNil(L, pUnit->getClosestVisibleCharacterType(checkUuid(L, 2)));
  return 1;
}

// bv.ai.getClosestVisibleTeamOpponent(unit, colour) -> Character or nil: the nearest character of
// another team the unit sees (teams are told apart by the characters' own colours; the argument
// must be a Color and is not used).
int luaAiClosestOpponent(lua_State* L) {
  checkArgumentCount(L, 2);
  const std::shared_ptr<Unit> pUnit = checkUnit(L, 1);
  checkColor(L, 2);
  pushCharacterOrNil(L, pUnit->getClosestVisibleTeamOpponent());
  return 1;
}

void pushHarvestableOrNil(lua_State* L, int32_t iHarvestableId) {
  if (iHarvestableId >= 0)
    pushHarvestable(L, iHarvestableId);
  else
    lua_pushnil(L);
}

// bv.ai.getClosestVisibleCrop(unit) -> Harvestable or nil
int luaAiClosestCrop(lua_State* L) {
  checkArgumentCount(L, 1);
  pushHarvestableOrNil(L, checkUnit(L, 1)->getClosestVisibleCrop());
  return 1;
}

// bv.ai.getClosestTree(position, world or nil) -> the nearest tree of the world (the calling
// script's for nil). A script without a world is refused even when it names one.
int luaAiClosestTree(lua_State* L) {
  checkArgumentCount(L, 2);
  const Vec3 position = checkVec3(L, 1);
  const uint16_t uScriptWorld = checkScriptWorld(L);
  const uint16_t uWorldId = lua_isnil(L, 2) ? uScriptWorld : checkWorld(L, 2)->getWorldId();
  pushHarvestableOrNil(L, hasNaN(position) ? -1 : AIUtil::getClosestTree(uWorldId, position));
  return 1;
}

// What a breach sweep met: the point, and the object as its proxy names it (with the child shape
// of a body).
struct BreachHit {
  bool bHit = false;
  Vec3 point{0.0f};
  PhysicsProxyType eType = PhysicsProxyType::None;
  int32_t iId = -1;
  int32_t iShapeIndex = -1;
};

BreachHit breachSweep(const btCollisionWorld* pWorld, const btConvexShape& shape, const Vec3& from,
                      const Vec3& to, int32_t iMask, const std::set<const btCollisionObject*>& setIgnore) {
  BreachHit hit;
  const btVector3 btFrom(from.x, from.y, from.z), btTo(to.x, to.y, to.z);
  if (!pWorld || btFrom == btTo) return hit;
  ShapeIndexConvexResultCallbackWithIgnoreSet callback(btFrom, btTo, -1, iMask, setIgnore);
  pWorld->convexSweepTest(&shape, btTransform(btQuaternion::getIdentity(), btFrom),
                          btTransform(btQuaternion::getIdentity(), btTo), callback);
  if (!callback.hasHit()) return hit;
  hit.bHit = true;
  hit.point = Vec3(float(callback.m_hitPointWorld.x()), float(callback.m_hitPointWorld.y()),
                   float(callback.m_hitPointWorld.z()));
  if (const PhysicsProxy* pProxy = PhysicsProxy::fromObject(callback.m_hitCollisionObject)) {
    hit.eType = pProxy->getType();
    hit.iId = pProxy->m_iObjectId;
  }
  hit.iShapeIndex = callback.m_iShapeIndex;
  return hit;
}

// Whether the obstacle a breach level may break through: a block or part not kept from being
// destroyed whose quality level the breach level reaches (or a shape made to be breached), a lift,
// or a filler harvestable that stops characters and melee. Pushes it when it is one.
bool pushBreachable(lua_State* L, const BreachHit& hit, int64_t iLevel) {
  switch (hit.eType) {
  case PhysicsProxyType::Body: {
    const std::shared_ptr<RigidBody> pBody =
        g_rigworkCreationManager ? g_rigworkCreationManager->getBody(hit.iId) : nullptr;
    const std::shared_ptr<ChildShape> pShape =
        pBody && hit.iShapeIndex >= 0 ? pBody->getChildShape(uint32_t(hit.iShapeIndex)) : nullptr;
    if (!pShape || !g_rigworkShapeManager || (pBody->m_uRestrictions & ShapeRestriction::Destroy) != 0)
      return false;
    const int32_t iQuality = g_rigworkShapeManager->getQualityLevel(pShape->getUuid());
    const ShapeDefinition* pDefinition = g_rigworkShapeManager->findDefinition(pShape->getUuid());
    const bool bBreachable =
        (iQuality > 0 && iLevel >= iQuality) || (pDefinition && (pDefinition->m_uFlags & 0x8000u));
    if (bBreachable) pushShape(L, int32_t(pShape->getId()));
    return bBreachable;
  }
  case PhysicsProxyType::Lift:
    pushLift(L, hit.iId);
    return true;
  case PhysicsProxyType::Harvestable: {
    const std::shared_ptr<Harvestable> pHarvestable =
        g_rigworkHarvestableManager ? g_rigworkHarvestableManager->getHarvestable(hit.iId) : nullptr;
    const HarvestableData* pData = pHarvestable ? pHarvestable->m_pHarvestableData.get() : nullptr;
    if (!pData || !pData->m_bCollidesCharacter || !pData->m_bCollidesMelee || pData->m_strType != "filler")
      return false;
    pushHarvestable(L, hit.iId);
    return true;
  }
  default:
    return false;
  }
}

// bv.ai.getBreachablePosition(unit, position, distance, level) -> whether the unit's character can
// go toward the position (breaking through what the level breaches), where it meets the obstacle
// and the obstacle: (true, point, obstacle) for a breachable one, (false, point, nil) for a way
// blocked otherwise, (true, nil, nil) for a clear way; false, nil, nil without a character.
int luaAiBreachablePosition(lua_State* L) {
  checkArgumentCount(L, 4);
  const std::shared_ptr<Unit> pUnit = checkUnit(L, 1);
  const Vec3 target = checkVec3(L, 2);
  const float fDistance = checkFiniteFloat(L, 3);
  if (!lua_isnumber(L, 4)) checkType(L, 4, LUA_TNUMBER, "integer");
  const int64_t iLevel = checkInteger(L, 4);
  const std::shared_ptr<Character> pCharacter = pUnit->getCharacter();
  if (!pCharacter || hasNaN(target)) {
    lua_pushboolean(L, 0);
    lua_pushnil(L);
    lua_pushnil(L);
    return 3;
  }
  const CharacterMovementSettings& movement = pCharacter->getMovementSettings();
  const Vec3 position = pCharacter->getWorldPosition();
  const Vec3 toTarget = target - position;
  const float fLength = glm::length(toTarget);
  const Vec3 direction = fLength > 0.0f ? toTarget / fLength : Vec3(0.0f);
  std::set<const btCollisionObject*> setIgnore;
  if (const CharacterPhysicsProxy* pProxy = pCharacter->getPhysicsProxy().get())
    for (const btCollisionObject* p :
         {static_cast<const btCollisionObject*>(pProxy->m_pTickRaycastCollisionObject),
          static_cast<const btCollisionObject*>(pProxy->m_pInterpolatedRaycastCollisionObject)})
      if (p) setIgnore.insert(p);
  btCapsuleShapeZ capsule(movement.radius + 0.05f, std::max(movement.height - 2.0f * movement.radius, 0.0f));
  const btCollisionWorld* pDrawn = pCharacter->getInterpolatedRaycastWorld();
  const btCollisionWorld* pTick = pCharacter->getTickRaycastWorld();

  const Vec3 start = position + Vec3(0.0f, 0.0f, 0.3f);
  const BreachHit first =
      breachSweep(pDrawn, capsule, start, start + direction * std::max(fDistance, 0.05f), 0x603, setIgnore);
  if (first.bHit) {
    const Vec3 toHit = first.point - start;
    const float fToHit = glm::length(toHit);
    const Vec3 beyond = first.point + (fToHit > 0.0f ? toHit / fToHit * 0.04f : Vec3(0.0f));
    btSphereShape probe(0.0625f);
    const BreachHit second = breachSweep(pTick, probe, start, beyond, 0x8783, setIgnore);
    if (second.bHit && second.eType == first.eType && second.iId == first.iId) {
      lua_pushboolean(L, 1);
      pushVec3(L, first.point);
      if (pushBreachable(L, second, iLevel)) return 3;
      lua_pop(L, 2);
    }
  }
  // Otherwise: whether the way is clear over the distance less what the body itself reaches.
  const float r = movement.radius - 0.05f;
  const float s = (movement.height - (2.0f * r + 0.1f) - r) * (1.0f - std::fabs(direction.z)) + r;
  const Vec3 low = position + Vec3(0.0f, 0.0f, 0.2f);
  const BreachHit third =
      breachSweep(pDrawn, capsule, low, low + direction * std::max(fDistance - s, 0.05f), 0x8783, setIgnore);
  lua_pushboolean(L, !third.bHit);
  if (third.bHit)
    pushVec3(L, third.point);
  else
    lua_pushnil(L);
  lua_pushnil(L);
  return 3;
}

// bv.ai.getRandomCreationPosition(body) -> a world point on the body's creation (zero without it).
int luaAiRandomCreationPosition(lua_State* L) {
  checkArgumentCount(L, 1);
  pushVec3(L, AIUtil::getRandomCreationPosition(checkBody(L, 1, false)));
  return 1;
}

// bv.ai.getAimPosition(shooter, target, range, width) -> whether a projectile of the width reaches
// a point of the target from the shooter, and that point.
int luaAiAimPosition(lua_State* L) {
  checkArgumentCount(L, 4);
  const std::shared_ptr<Character> pShooter = checkCharacter(L, 1);
  if (lua_type(L, 2) != LUA_TUSERDATA) return luaL_error(L, "Expected userdata, got %s", typeNameOf(L, 2));
  const char* szType = typeNameOf(L, 2);
  const bool bCharacter = std::strcmp(szType, "Character") == 0;
  if (!bCharacter && std::strcmp(szType, "Harvestable") != 0)
    return luaL_error(L, "Expected a character or harvestable, got %s", szType);
  const float fRange = checkFiniteFloat(L, 3);
  const float fWidth = checkFiniteFloat(L, 4);
  Vec3 point(0.0f);
  // A target that is gone is missed, not an error.
  const std::shared_ptr<Character> pTarget =
      bCharacter && g_rigworkCharacterManager
          ? g_rigworkCharacterManager->getCharacter(handleId(L, 2, "Character"))
          : nullptr;
  const bool bHit =
      bCharacter ? pTarget && AIUtil::getAimPositionAtCharacter(*pShooter, *pTarget, fRange, fWidth, point)
                 : AIUtil::getAimPositionAtHarvestable(*pShooter, handleId(L, 2, "Harvestable"), fRange,
                                                       fWidth, point);
  lua_pushboolean(L, bHit);
  if (bHit)
    pushVec3(L, point);
  else
    lua_pushnil(L);
  return 2;
}

// bv.ai.isReachable(unit, position): walkable straight from the character to the position
// raised by half its current height.
int luaAiIsReachable(lua_State* L) {
  checkArgumentCount(L, 2);
  const std::shared_ptr<Unit> pUnit = checkUnit(L, 1);
  const Vec3 target = checkVec3(L, 2);
  const std::shared_ptr<Character> pCharacter = pUnit->getCharacter();
  if (!pCharacter) {
    lua_pushboolean(L, 0);
    return 1;
  }
  const float fHalfHeight = AIUtil::currentHalfHeight(*pCharacter);
  lua_pushboolean(L,
                  AIUtil::isWalkable(pCharacter->getWorldPosition(), target + Vec3(0.0f, 0.0f, fHalfHeight),
                                     pCharacter->getMovementSettings().radius, fHalfHeight, *pCharacter));
  return 1;
}

// bv.ai.directPathAvailable(unit, position [, maxDistance]): false beyond the distance (0 when
// not given), else walkable straight from the character to the position.
int luaAiDirectPathAvailable(lua_State* L) {
  checkArgumentRange(L, 2, 3);
  const std::shared_ptr<Unit> pUnit = checkUnit(L, 1);
  const Vec3 target = checkVec3(L, 2);
  const float fMaxDistance = lua_isnoneornil(L, 3) ? 0.0f : checkFiniteFloat(L, 3);
  const std::shared_ptr<Character> pCharacter = pUnit->getCharacter();
  if (!pCharacter) {
    lua_pushboolean(L, 0);
    return 1;
  }
  const Vec3 from = pCharacter->getWorldPosition();
  if (glm::length(target - from) > fMaxDistance) {
    lua_pushboolean(L, 0);
    return 1;
  }
  lua_pushboolean(L, AIUtil::isWalkable(from, target, pCharacter->getMovementSettings().radius,
                                        AIUtil::currentHalfHeight(*pCharacter), *pCharacter));
  return 1;
}

const LuaUserdataMember kMembers[] = {{"id", luaGetId, nullptr},
                                      {"character", luaGetCharacter, nullptr},
                                      {"eyeHeight", nullptr, luaSetEyeHeight},
                                      {"visionFrustum", nullptr, luaSetVisionFrustum},
                                      {"publicData", luaGetPublicData, luaSetPublicData},
                                      {nullptr, nullptr, nullptr}};

const luaL_Reg kMethods[] = {{"destroy", luaDestroy},
                             {"getId", luaGetId},
                             {"setWhiskerData", luaSetWhiskerData},
                             {"setHearingData", luaSetHearingData},
                             {"createState", luaCreateState},
                             {"setMovementDirection", luaSetMovementDirection},
                             {"setFacingDirection", luaSetFacingDirection},
                             {"setMovementType", luaSetMovementType},
                             {"setWantsJump", luaSetWantsJump},
                             {"getCurrentMovementDirection", luaGetCurrentMovementDirection},
                             {"getCurrentFacingDirection", luaGetCurrentFacingDirection},
                             {"getPublicData", luaGetPublicData},
                             {"setPublicData", luaSetPublicData},
                             {"sendCharacterEvent", luaSendCharacterEvent},
                             {"getCharacter", luaGetCharacter},
                             {nullptr, nullptr}};
const luaL_Reg kMetaMethods[] = {{"__index", memberIndexOf<kMembers>},
                                 {"__newindex", memberNewIndexOf<kMembers>},
                                 {"__eq", eqByIdOf<kUnit>},
                                 {nullptr, nullptr}};
const luaL_Reg kUnitFunctions[] = {
    {"createUnit", luaCreateUnit}, {"getAllUnits", luaGetAllUnits}, {nullptr, nullptr}};
const luaL_Reg kAiFunctions[] = {{"getClosestVisiblePlayerCharacter", luaAiClosestPlayer},
                                 {"getClosestVisibleCharacterType", luaAiClosestOfType},
                                 {"getClosestVisibleTeamOpponent", luaAiClosestOpponent},
                                 {"getClosestVisibleCrop", luaAiClosestCrop},
                                 {"getClosestTree", luaAiClosestTree},
                                 {"getRandomCreationPosition", luaAiRandomCreationPosition},
                                 {"getBreachablePosition", luaAiBreachablePosition},
                                 {"getAimPosition", luaAiAimPosition},
                                 {"isReachable", luaAiIsReachable},
                                 {"directPathAvailable", luaAiDirectPathAvailable},
                                 {nullptr, nullptr}};

const LuaUserdataType s_unitType =
    handleKind<kUnit>(LuaUserdataTypeId::Unit, LuaUserdataScope::HostOnly, unitExists);

} // namespace

namespace ScriptApi {

bool registerUnitApi(LuaVM& vm) {
  RW_LUA_STACK_ASSERT(vm.getState(), 0);
  vm.registerUserdataType(s_unitType, kMethods, kMetaMethods);
  recordMembers(kUnit, kMembers);
  vm.registerFunctions("bv.unit", kUnitFunctions);
  vm.registerFunctions("bv.ai", kAiFunctions);
  return true;
}

} // namespace ScriptApi

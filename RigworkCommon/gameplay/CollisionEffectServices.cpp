/*
 * Connects the collision code to the game's objects through three tables of functions. The lookup
 * table turns body, harvestable and character ids and contact points into materials, masses and
 * velocities; the sinks pass contacts to characters and to the effects frame; the owner scripts
 * push Lua callbacks for the player or unit behind a character. The functions test the global
 * managers they use at each call and answer with false, zero or nothing when one is absent. The
 * tables are static because the setters receive their addresses, which must outlive the
 * registration.
 */
#include "gameplay/CollisionEffectServices.h"

#include "body/BodyPhysicsProxy.h"
#include "body/CollisionEffectsExtracter.h"
#include "body/CollisionEffectsFrame.h"
#include "body/RigidBody.h"
#include "character/Character.h"
#include "character/CharacterManager.h"
#include "creation/ChildShape.h"
#include "creation/CreationManager.h"
#include "gameplay/Harvestable.h"
#include "gameplay/HarvestableData.h"
#include "gameplay/HarvestableManager.h"
#include "gameplay/Player.h"
#include "gameplay/PlayerManager.h"
#include "script/LuaCallRecord.h"
#include "script/LuaCallbacks.h"
#include "script/LuaManager.h"
#include "shape/MaterialIdManager.h"
#include "shape/ShapeManager.h"
#include "unit/Unit.h"
#include "unit/UnitManager.h"

#include <set>

namespace {

// How far from a child's cells a contact point may lie and still name it (points sit on surfaces).
constexpr float kPointReach = 0.05f;

float bodyMass(int32_t iBodyId) {
  std::shared_ptr<RigidBody> pBody =
      g_rigworkCreationManager ? g_rigworkCreationManager->getBody(iBodyId) : nullptr;
  return pBody ? pBody->getMass() : 0.0f;
}

int32_t materialIdOf(const std::string& sName) {
  return g_rigworkMaterialIdManager ? int32_t(g_rigworkMaterialIdManager->getMaterialId(sName)) : 0;
}

// Finds which child shape of a body a contact point belongs to. The outputs are written only when
// the answer is true, so a caller must not read them after false.
bool bodyChild(int32_t iBodyId, int32_t iRevision, const Vec3& objectPoint, int32_t& iMaterialId,
               float& fBodyMass) {
  if (!g_rigworkCreationManager || !g_rigworkShapeManager) return false;
  std::shared_ptr<RigidBody> pBody = g_rigworkCreationManager->getBody(iBodyId);
  // The point was taken against one particular revision of the body; if the body has changed
  // since, its present children may not match the point, so no child is named.
  if (!pBody || pBody->getRevision() != iRevision) return false;
  std::shared_ptr<BodyPhysicsProxy> pProxy = g_rigworkCreationManager->getBodyProxy(iBodyId);
  if (!pProxy) return false;
  // The collision object's frame is the body's frame times the inverse of the local offset.
  const btVector3 p =
      pProxy->m_localOffset.inverse() * btVector3(objectPoint.x, objectPoint.y, objectPoint.z);
  // The first child whose bounds hold the point wins. Near a seam the reach makes neighbouring
  // bounds overlap, so the order of the list decides there.
  for (const std::shared_ptr<ChildShape>& pShape : g_rigworkCreationManager->getBodyChildShapes(iBodyId)) {
    Vec3i min, max;
    pShape->getCellBounds(min, max);
    bool bInside = true;
    // Cell bounds are scaled by 0.25 to the units of p and widened by the reach on both sides.
    // With min 4 and max 8 on an axis the span is 1.0 to 2.0, so coordinates from 0.95 to 2.05 are
    // accepted.
    for (int i = 0; i < 3 && bInside; ++i)
      bInside = float(p[i]) + kPointReach >= float(min[i]) * 0.25f &&
                float(p[i]) - kPointReach <= float(max[i]) * 0.25f;
    if (!bInside) continue;
    iMaterialId = materialIdOf(g_rigworkShapeManager->getPhysicsMaterial(pShape->getUuid()));
    fBodyMass = bodyMass(iBodyId);
    return true;
  }
  return false;
}

// False means only that the id is unknown. A harvestable without a definition still succeeds, with
// the material "Default" and mass 1.0; one whose definition names no material also gets "Default"
// but keeps the definition's mass.
bool harvestable(int32_t iId, int32_t& iMaterialId, float& fMass) {
  std::shared_ptr<Harvestable> pHarvestable =
      g_rigworkHarvestableManager ? g_rigworkHarvestableManager->getHarvestable(iId) : nullptr;
  if (!pHarvestable) return false;
  const std::shared_ptr<const HarvestableData>& pData = pHarvestable->m_pHarvestableData;
  iMaterialId =
      materialIdOf(pData && !pData->m_strMaterial.empty() ? pData->m_strMaterial : std::string("Default"));
  fMass = pData ? pData->m_fMass : 1.0f;
  return true;
}

// Totals the moving bodies connected to this one. Static bodies add neither to the count nor to
// the mass: a static base joined to bodies of mass 10 and 5 gives 2 and 15. The outputs are zeroed
// first, so an unknown body reads as nothing moving.
void creationMotion(int32_t iBodyId, uint32_t& uCount, float& fMass) {
  uCount = 0;
  fMass = 0.0f;
  if (!g_rigworkCreationManager) return;
  std::shared_ptr<RigidBody> pBody = g_rigworkCreationManager->getBody(iBodyId);
  if (!pBody) return;
  std::set<std::shared_ptr<RigidBody>> setBodies;
  g_rigworkCreationManager->collectConnectedBodies(pBody, setBodies);
  // The starting body has to be counted whether or not the collection holds it; the set keeps it
  // from being counted twice.
  setBodies.insert(pBody);
  for (const std::shared_ptr<RigidBody>& pOther : setBodies) {
    if (pOther->isStaticBody()) continue;
    ++uCount;
    fMass += bodyMass(pOther->getBodyId());
  }
}

// Pushes the collision callback only when the owner has a positive script reference and its class
// defines the callback. uClassId must be the id that belongs to scriptClass, as it selects the
// descriptor while scriptClass decides whether to call at all.
template <typename ScriptClass>
void pushOwnerCollision(uint8_t uClassId, int32_t iScriptRef, const ScriptClass& scriptClass,
                        const LuaCollisionArgs& args) {
  if (!g_rigworkLuaManager || iScriptRef <= 0 || !classHasCallback(scriptClass, "server_onCollision")) return;
  if (const LuaCallbackDescriptor* pDescriptor = LuaClassCallbacks::find(uClassId, "server_onCollision"))
    g_rigworkLuaManager->pushCallback(*pDescriptor, iScriptRef, sizeof(args), &args);
}

} // namespace

void registerCollisionEffectServices() {
  static CollisionEffectLookup s_lookup;
  s_lookup.fnBodyChild = bodyChild;
  s_lookup.fnHarvestable = harvestable;
  s_lookup.fnGroundMaterial = [](uint16_t uWorldId, const Vec3& point) {
    return g_rigworkMaterialIdManager
               ? int32_t(g_rigworkMaterialIdManager->getGroundMaterialId(point, uWorldId))
               : 0;
  };
  s_lookup.fnDefaultMaterial = [] {
    return g_rigworkMaterialIdManager ? int32_t(g_rigworkMaterialIdManager->getDefaultMaterialId()) : 0;
  };
  s_lookup.fnCreationMotion = creationMotion;
  // Asked while a step runs, when characters neither move nor come and go.
  s_lookup.fnCharacterVelocity = [](int32_t iCharacterId, Vec3& velocity) {
    const std::shared_ptr<Character> pCharacter =
        g_rigworkCharacterManager ? g_rigworkCharacterManager->getCharacter(iCharacterId, true) : nullptr;
    if (!pCharacter) return false;
    // Written only on success; for an unknown character the caller's velocity keeps its value.
    velocity = pCharacter->m_velocity;
    return true;
  };
  // A ragdoll's proxy carries the id of the character it belongs to.
  s_lookup.fnRagdollOfPlayer = [](int32_t iCharacterId) {
    const std::shared_ptr<Character> pCharacter =
        g_rigworkCharacterManager ? g_rigworkCharacterManager->getCharacter(iCharacterId, true) : nullptr;
    return pCharacter && pCharacter->isPlayer();
  };
  s_lookup.fnRagdollMaterial = [] { return materialIdOf("Ragdoll"); };
  setCollisionEffectLookup(&s_lookup);

  // Both run on the narrow-phase threads while a step runs, when the character table and the frame
  // do not change: a character marked for destruction still notes what it touches.
  static CollisionContactSinks s_sinks;
  s_sinks.fnCharacterContact = [](int32_t iCharacterId, PhysicsProxyType eKind, int32_t iBodyId) {
    if (!g_rigworkCharacterManager) return;
    if (std::shared_ptr<Character> pCharacter = g_rigworkCharacterManager->getCharacter(iCharacterId, true))
      pCharacter->addContact(uint8_t(eKind), iBodyId);
  };
  s_sinks.fnRecordContact = [](const btManifoldPoint& point, const btCollisionObject* pObject0,
                               const btCollisionObject* pObject1) {
    // Contacts reported while there is no effects frame are dropped.
    if (g_rigworkCollisionEffectsFrame)
      g_rigworkCollisionEffectsFrame->recordContact(point, pObject0, pObject1);
  };
  setCollisionContactSinks(&s_sinks);

  static CharacterOwnerScripts s_owners;
  s_owners.fnServerCollision = [](const Character& character, const LuaCollisionArgs& args) {
    // The owner id is looked up among players or among units depending on this flag, so it must be
    // tested before the id is used. A player character whose player is not found gets no callback;
    // the units are not tried.
    if (character.isPlayer()) {
      if (std::shared_ptr<Player> pPlayer =
              g_rigworkPlayerManager ? g_rigworkPlayerManager->getPlayer(character.getOwnerId()) : nullptr)
        pushOwnerCollision(LuaScriptClassId::Player, pPlayer->m_iScriptRef, pPlayer->m_scriptClass, args);
    } else if (std::shared_ptr<Unit> pUnit =
                   g_rigworkUnitManager ? g_rigworkUnitManager->getUnit(character.getOwnerId()) : nullptr) {
      pushOwnerCollision(LuaScriptClassId::Unit, pUnit->m_iScriptRef, pUnit->m_scriptClass, args);
    }
  };
  s_owners.fnServerCrush = [](const Character& character) {
    // Applies the same conditions as pushOwnerCollision, but this callback carries no arguments,
    // hence size 0 and a null pointer. The auto parameter accepts the script class of a player as
    // well as that of a unit.
    const auto push = [](uint8_t uClassId, int32_t iScriptRef, const auto& scriptClass) {
      if (!g_rigworkLuaManager || iScriptRef <= 0 ||
          !classHasCallback(scriptClass, "server_onCollisionCrush"))
        return;
      if (const LuaCallbackDescriptor* pDescriptor =
              LuaClassCallbacks::find(uClassId, "server_onCollisionCrush"))
        g_rigworkLuaManager->pushCallback(*pDescriptor, iScriptRef, 0, nullptr);
    };
    if (character.isPlayer()) {
      if (std::shared_ptr<Player> pPlayer =
              g_rigworkPlayerManager ? g_rigworkPlayerManager->getPlayer(character.getOwnerId()) : nullptr)
        push(LuaScriptClassId::Player, pPlayer->m_iScriptRef, pPlayer->m_scriptClass);
    } else if (std::shared_ptr<Unit> pUnit =
                   g_rigworkUnitManager ? g_rigworkUnitManager->getUnit(character.getOwnerId()) : nullptr) {
      push(LuaScriptClassId::Unit, pUnit->m_iScriptRef, pUnit->m_scriptClass);
    }
  };
  setCharacterOwnerScripts(&s_owners);
}

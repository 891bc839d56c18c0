#include "character/CharacterManager.h"

#include "body/CharacterPhysicsProxy.h"
#include "body/ProxyResolvers.h"
#include "character/Character.h"
#include "core/Assert.h"
#include "core/Log.h"
#include "core/net/SharedCore.h"
#include "creation/CreationHooks.h"
#include "creation/CreationManager.h"
#include "creation/Lift.h"
#include "network/NetObjManager.h"
#include "network/UniqueIdProvider.h"

#include <BulletDynamics/Dynamics/btRigidBody.h>

#include <cmath>
#include <vector>

namespace {
constexpr uint32_t kCharacterIdKind = 3;
constexpr uint32_t kLiftIdKind = 4;
} // namespace

CharacterManager* g_rigworkCharacterManager = nullptr;

CharacterManager::CharacterManager() {
  RW_ASSERT(g_rigworkCharacterManager == nullptr);
  g_rigworkCharacterManager = this;
  CreationHooks hooks = getCreationHooks();
  hooks.fnFindLift = [](uint32_t uLiftId) -> std::shared_ptr<Lift> {
    return g_rigworkCharacterManager ? g_rigworkCharacterManager->getLift(uLiftId) : nullptr;
  };
  setCreationHooks(hooks);
  // The physics layer finds character proxies through us, and has each character (a removed one
  // too, in the frame it went) place its ray-cast copies in the interpolation pass.
  ProxyResolver characters;
  characters.fnFind = [](uint32_t uCharacterId) -> PhysicsProxy* {
    if (!g_rigworkCharacterManager) return nullptr;
    std::shared_ptr<Character> pCharacter =
        g_rigworkCharacterManager->getCharacter(static_cast<int32_t>(uCharacterId), true);
    return pCharacter ? pCharacter->getPhysicsProxy().get() : nullptr;
  };
  characters.fnInterpolate = [](int32_t iCharacterId, const ProxyFrame& frame) {
    if (!g_rigworkCharacterManager) return;
    std::shared_ptr<Character> pCharacter = g_rigworkCharacterManager->getCharacter(iCharacterId, true);
    if (pCharacter)
      pCharacter->updateTumble(frame.dFrameSeconds, frame.uTickCounter, frame.uTicks, frame.fLeftover);
  };
  setProxyResolver(PhysicsProxyType::Character, characters);
}

CharacterManager::~CharacterManager() {
  setProxyResolver(PhysicsProxyType::Character, ProxyResolver{});
  RW_ASSERT(g_rigworkCharacterManager == this);
  CreationHooks hooks = getCreationHooks();
  hooks.fnFindLift = nullptr;
  setCreationHooks(hooks);
  g_rigworkCharacterManager = nullptr;
}

std::shared_ptr<Character> CharacterManager::createCharacter(const CharacterCreateInfo& info, bool bAddNow) {
  if (!SharedCore::isServer()) {
    RW_ASSERT_TEXT("0 && \"Create object on client :o\"");
    return nullptr;
  }
  if (!g_rigworkUniqueIdProvider) {
    RW_LOG_ERROR("No id provider to create a character for user ", info.uOwnerUserId);
    return nullptr;
  }
  const int32_t iId = g_rigworkUniqueIdProvider->getNextId(kCharacterIdKind);
  auto pCharacter = std::make_shared<Character>(iId);
  pCharacter->m_uWorldId = info.uWorldId;
  pCharacter->m_uidCharacterType = info.characterType;
  pCharacter->m_uOwnerUserId = info.uOwnerUserId;
  pCharacter->m_position = info.position;
  pCharacter->init(info.movement);
  pCharacter->m_fYaw = pCharacter->m_fSmoothYaw = info.fYaw;
  pCharacter->m_fPitch = pCharacter->m_fSmoothPitch = info.fPitch;
  RW_LOG_COLOUR(11, UTILS::LogFlag::Default, "Created character: id=", iId, ", world=", info.uWorldId,
                ", pos=(", info.position.x, ", ", info.position.y, ", ", info.position.z,
                "), ownerId=", info.uOwnerUserId);
  if (bAddNow) addCharacter(pCharacter);
  return pCharacter;
}

void CharacterManager::addCharacter(std::shared_ptr<Character> pCharacter) {
  if (!pCharacter) return;
  const int32_t iId = pCharacter->getId();
  auto it = m_mapCharacterState.find(iId);
  RW_ASSERT(it == m_mapCharacterState.end() || it->second.bDestroyed);
  m_mapCharacterState[iId] = CharacterState{std::move(pCharacter), false};
}

void CharacterManager::removeCharacter(int32_t iId) {
  auto it = m_mapCharacterState.find(iId);
  if (it != m_mapCharacterState.end()) it->second.bDestroyed = true;
}

void CharacterManager::dropCharacter(int32_t iId) { m_mapCharacterState.erase(iId); }

std::shared_ptr<Character> CharacterManager::getPlayerCharacterOfUser(uint64_t uUserId) const {
  for (const auto& [iId, state] : m_mapCharacterState) {
    if (!state.bDestroyed && state.pCharacter && state.pCharacter->isPlayer() &&
        state.pCharacter->getOwnerUserId() == uUserId)
      return state.pCharacter;
  }
  return nullptr;
}

std::shared_ptr<Character> CharacterManager::getCharacter(int32_t iId, bool bIncludeDestroyed) const {
  auto it = m_mapCharacterState.find(iId);
  if (it == m_mapCharacterState.end() || (it->second.bDestroyed && !bIncludeDestroyed)) return nullptr;
  return it->second.pCharacter;
}

void CharacterManager::addCharacterDefinition(const CharacterDefinition& definition) {
  m_mapDefinitions[definition.uuid] = definition;
}

const CharacterDefinition* CharacterManager::getCharacterDefinition(const Uuid& uuid) const {
  auto it = m_mapDefinitions.find(uuid);
  return it == m_mapDefinitions.end() ? nullptr : &it->second;
}

std::shared_ptr<Lift> CharacterManager::createLift(uint64_t uOwner, uint16_t uWorldId, const Vec3& position,
                                                   int32_t iLevel) {
  if (!SharedCore::isServer() || !g_rigworkUniqueIdProvider) {
    RW_ASSERT_TEXT("0 && \"Create Lift on client :o\"");
    return nullptr;
  }
  auto pLift =
      std::make_shared<Lift>(uint32_t(g_rigworkUniqueIdProvider->getNextId(kLiftIdKind)), uWorldId, uOwner);
  NetObj::setSelf(pLift);
  pLift->createPhysics();
  pLift->place(Vec3i(int32_t(std::trunc(position.x)), int32_t(std::trunc(position.y)),
                     int32_t(std::trunc(position.z))),
               iLevel);
  if (!addLift(pLift)) return nullptr;
  return pLift;
}

bool CharacterManager::addLift(const std::shared_ptr<Lift>& pLift) {
  if (!pLift) return false;
  if (m_worldLiftMap.count(pLift->getId())) {
    RW_ASSERT_TEXT("it == m_worldLiftMap.end()");
    return false;
  }
  m_worldLiftMap.emplace(pLift->getId(), pLift);
  return true;
}

bool CharacterManager::removeLift(const std::shared_ptr<Lift>& pLift) {
  if (!pLift) return false;
  // What rested on the platform falls once it is gone.
  if (m_fnWakeBodiesTouching && pLift->getPlatformProxy() &&
      pLift->getPlatformProxy()->m_pDynamicsWorldRigidBody &&
      pLift->getPlatformProxy()->m_pDynamicsWorldRigidBody->isInWorld()) {
    const uint16_t uWorldId = pLift->getWorldId();
    pLift->wakeAbovePlatform([&](btCollisionObject* pProbe) { m_fnWakeBodiesTouching(uWorldId, pProbe); });
  }
  if (m_fnRemoveProxyFromWorld) {
    for (const auto* pProxy : {pLift->getBaseProxy().get(), pLift->getPlatformProxy().get()})
      if (pProxy && pProxy->m_pDynamicsWorldRigidBody && pProxy->m_pDynamicsWorldRigidBody->isInWorld())
        m_fnRemoveProxyFromWorld(pLift->getWorldId(), const_cast<LiftPhysicsProxy*>(pProxy));
  }
  auto it = m_worldLiftMap.find(pLift->getId());
  if (it == m_worldLiftMap.end() || it->second != pLift) {
    RW_ASSERT_TEXT("bRemoved");
    return false;
  }
  m_worldLiftMap.erase(it);
  return true;
}

std::shared_ptr<Lift> CharacterManager::getLift(uint32_t uId) const {
  auto it = m_worldLiftMap.find(uId);
  if (it == m_worldLiftMap.end() || it->second->wantsDestruction()) return nullptr;
  return it->second;
}

std::shared_ptr<Lift> CharacterManager::getLiftByOwner(uint64_t uOwner) const {
  for (const auto& [uId, pLift] : m_worldLiftMap)
    if (pLift->getOwner() == uOwner) return pLift;
  return nullptr;
}

void CharacterManager::tickLifts() {
  std::vector<std::shared_ptr<Lift>> vecRemoved;
  const bool bServer = SharedCore::isServer();
  for (const auto& [uId, pLift] : m_worldLiftMap) {
    if (m_fnAddProxyToWorld) {
      for (LiftPhysicsProxy* pProxy : {pLift->getBaseProxy().get(), pLift->getPlatformProxy().get()})
        if (pProxy && pProxy->m_pDynamicsWorldRigidBody && !pProxy->m_pDynamicsWorldRigidBody->isInWorld())
          m_fnAddProxyToWorld(pLift->getWorldId(), pProxy);
    }
    pLift->dropDestroyedBodies();
    if (pLift->wantsDestruction()) {
      vecRemoved.push_back(pLift);
    } else if (bServer) {
      pLift->applyLevelRequest();
    }
    if (bServer) g_rigworkNetObjManager->queueForEveryUser(pLift);
  }
  for (const std::shared_ptr<Lift>& pLift : vecRemoved)
    removeLift(pLift);
}

void CharacterManager::tickCharacters() {
  NetObjManager* pManager = g_rigworkNetObjManager;
  if (!pManager) return;
  for (auto& [iId, state] : m_mapCharacterState) {
    Character* pCharacter = state.pCharacter.get();
    if (!pCharacter) continue;
    if (state.bDestroyed) {
      // Told once: a character already marked for destruction went out when it was marked.
      if (pCharacter->wantsDestroyOrUnload()) continue;
      pCharacter->setWantsDestroy();
    } else if (pCharacter->getRevision() == 0) {
      pCharacter->setChanged(); // registered without ever being marked changed: new to every user
    }
    pManager->queueForEveryUser(state.pCharacter);
    if (pCharacter->wantsDestruction()) state.bDestroyed = true;
  }
}

void CharacterManager::prePhysicsTickLifts(uint16_t uWorldId) {
  for (const auto& [uId, pLift] : m_worldLiftMap)
    if (pLift->getWorldId() == uWorldId && !pLift->wantsDestruction())
      pLift->update([&](btCollisionObject* pProbe) {
        if (m_fnWakeBodiesTouching) m_fnWakeBodiesTouching(uWorldId, pProbe);
      });
}

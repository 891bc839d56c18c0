#include "Boltvale/net/CharacterManagerClient.h"

#include "Boltvale/net/ClientHooks.h"
#include "body/Lift.h"
#include "body/LiftManager.h"
#include "character/AnimatedCharacter.h"
#include "character/AnimationComponents.h"
#include "character/Character.h"
#include "core/Assert.h"
#include "core/FrameGlobals.h"
#include "core/Log.h"
#include "core/MessageManager.h"
#include "core/io/BitStream.h"
#include "effect/AudioManager.h"
#include "gameplay/Player.h"
#include "gameplay/PlayerManager.h"
#include "gameplay/ToolManagerBase.h"
#include "network/RequestRecords.h"
#include "script/LuaCallRecord.h"
#include "script/LuaManager.h"
#include "visualization/CharacterGraphics.h"
#include "visualization/LiftGraphics.h"

#include <algorithm>
#include <string>

CharacterManagerClient* g_rigworkCharacterManagerClient = nullptr;

CharacterManagerClient::CharacterManagerClient() {
  if (g_rigworkCharacterManagerClient != nullptr)
    RW_ASSERT_TEXT("g_rigworkCharacterManagerClient == nullptr");
  g_rigworkCharacterManagerClient = this;
  AnimatedCharacters::setLookup([](int32_t iId) -> AnimatedCharacter* {
    return g_rigworkCharacterManagerClient ? g_rigworkCharacterManagerClient->getAnimatedCharacter(iId)
                                           : nullptr;
  });
  // The receivers look the manager up when a record arrives: the message manager may outlive it.
  if (g_rigworkMessageManager != nullptr) {
    g_rigworkMessageManager->registerReceiver(MessageManager::Character, [](BitStream& stream) {
      if (g_rigworkCharacterManagerClient != nullptr)
        g_rigworkCharacterManagerClient->receiveGraphicsEvent(stream);
    });
    g_rigworkMessageManager->registerReceiver(MessageManager::CharacterEvent, [](BitStream& stream) {
      if (g_rigworkCharacterManagerClient != nullptr)
        g_rigworkCharacterManagerClient->receiveCharacterEvent(stream);
    });
    // A client shows tool events only on its own player's character.
    g_rigworkMessageManager->registerSenderCheck(MessageManager::Character, [](uint64_t uUser,
                                                                               BitStream& payload) {
      int32_t iCharacterId = -1;
      if (!payload.Read(iCharacterId) || iCharacterId < 0 || g_rigworkPlayerManager == nullptr) return false;
      const std::shared_ptr<Player> pPlayer = g_rigworkPlayerManager->getPlayerByCharacterId(iCharacterId);
      return pPlayer && pPlayer->m_uUserId == uUser;
    });
  }
}

bool CharacterManagerClient::receiveGraphicsEvent(BitStream& stream) {
  int32_t iCharacterId = -1;
  uint8_t uKind = 0;
  if (!stream.Read(iCharacterId) || !stream.Read(uKind)) {
    RW_LOG_ERROR("Character graphics event record cut short; dropped");
    return false;
  }
  const std::shared_ptr<CharacterGraphics> pGraphics = getCharacterGraphics(iCharacterId);
  if (!pGraphics) return false;
  pGraphics->onToolEvent(uKind);
  return true;
}

std::shared_ptr<CharacterGraphics> CharacterManagerClient::getCharacterGraphics(int32_t iCharacterId) const {
  auto it = m_characterGraphicsMap.find(iCharacterId);
  return it == m_characterGraphicsMap.end() ? nullptr : it->second;
}

int32_t CharacterManagerClient::localCharacterId() const { return localCharacterIdOrNone(); }

std::shared_ptr<AnimatedCharacter>
CharacterManagerClient::obtainAnimated(const std::shared_ptr<Character>& pCharacter) {
  auto it = m_mapAnimated.find(pCharacter->getId());
  if (it != m_mapAnimated.end()) return it->second;
  auto pAnimated = std::make_shared<AnimatedCharacter>();
  pAnimated->setCharacter(pCharacter);
  // The new record shows the held item: a tool in hand is equipped (silently).
  if (g_rigworkToolManager) g_rigworkToolManager->onCharacterEquip(*pCharacter, 0);
  m_mapAnimated[pCharacter->getId()] = pAnimated;
  return pAnimated;
}

bool CharacterManagerClient::createCharacterGraphics(const std::shared_ptr<Character>& pCharacter) {
  if (!pCharacter || pCharacter->getWorldId() != m_uVisibleWorld) return false;
  if (m_characterGraphicsMap.count(pCharacter->getId()) != 0) {
    RW_ASSERT_TEXT("iter == m_characterGraphicsMap.end()");
    return true;
  }
  try {
    auto pGraphics = std::make_shared<CharacterGraphics>(pCharacter);
    pGraphics->setAnimatedCharacter(obtainAnimated(pCharacter));
    // The look its type gives it (a player's own, the robot's, its entry's or the default body).
    pGraphics->applyCustomization();
    m_characterGraphicsMap.emplace(pCharacter->getId(), std::move(pGraphics));
  } catch (const std::bad_alloc&) {
    RW_LOG_ERROR("Single memory allocation failed (", sizeof(CharacterGraphics),
                 " bytes) - CharacterManagerClient:", __LINE__);
    return false;
  }
  return true;
}

void CharacterManagerClient::destroyCharacterGraphics(const Character& character) {
  auto it = m_characterGraphicsMap.find(character.getId());
  if (it == m_characterGraphicsMap.end()) return;
  // Kept alive while the script hears of it and its parts are let go.
  const std::shared_ptr<CharacterGraphics> pGraphics = it->second;
  if (character.m_iScriptRef > 0 && g_rigworkLuaManager != nullptr &&
      g_rigworkLuaManager->hasScriptFunction(character.m_iScriptRef, "client_onGraphicsUnloaded"))
    if (const LuaCallbackDescriptor* pDescriptor =
            LuaClassCallbacks::find(LuaScriptClassId::Character, "client_onGraphicsUnloaded"))
      g_rigworkLuaManager->callInstantCallback(*pDescriptor, character.m_iScriptRef, 0, nullptr);
  pGraphics->releaseAttachedObject();
  if (const std::shared_ptr<AnimatedCharacter>& pAnimated = pGraphics->getAnimatedCharacter())
    pAnimated->destroyRagdoll();
  m_characterGraphicsMap.erase(it);
}

void CharacterManagerClient::tickGraphics() {
  const int32_t iLocal = localCharacterId();
  for (const auto& [iId, pGraphics] : m_characterGraphicsMap) {
    pGraphics->tick();
    // A player's changed looks dress the model again, and its tool is taken up again with them.
    const std::shared_ptr<Player> pPlayer =
        g_rigworkPlayerManager != nullptr ? g_rigworkPlayerManager->getPlayerByCharacterId(iId) : nullptr;
    // Another player's character that no script has named yet shows its player's name.
    if (pPlayer && iId != iLocal && pGraphics->getCharacter() &&
        pGraphics->getCharacter()->getNameTagRevision() == 0 && !pPlayer->m_sName.empty()) {
      Character::NameTag tag;
      tag.sText = pPlayer->m_sName;
      pGraphics->getCharacter()->setNameTag(tag);
    }
    // The player whose look it wears: its own, or the one its owning unit names.
    std::shared_ptr<Player> pLookPlayer = pPlayer;
    const Character* pDrawn = pGraphics->getCharacter().get();
    if (!pLookPlayer && pDrawn && !pDrawn->isPlayer() &&
        pDrawn->m_uidCharacterType == Character::kPlayerType && pDrawn->getOwnerUserId() != 0 &&
        g_rigworkPlayerManager != nullptr)
      pLookPlayer = g_rigworkPlayerManager->findPlayerByUserId(pDrawn->getOwnerUserId());
    if (pLookPlayer && pGraphics->takeCustomizationRevision(pLookPlayer->m_uCustomizationRevision) &&
        g_rigworkToolManager != nullptr && pGraphics->getCharacter())
      g_rigworkToolManager->onCharacterEquip(*pGraphics->getCharacter(), 0);
  }
}

void CharacterManagerClient::frameUpdate(float fDt) {
  smoothViewAngles(fDt);
  const int32_t iLocal = localCharacterId();
  for (const auto& [iId, pGraphics] : m_characterGraphicsMap)
    if (iId != iLocal) pGraphics->frameUpdate(fDt);
  for (const auto& [uId, pGraphics] : m_mapLiftGraphics)
    pGraphics->update(fDt);
}

bool CharacterManagerClient::receiveCharacterEvent(BitStream& stream) {
  int32_t iCharacterId = -1;
  uint8_t uLength = 0;
  std::string sText;
  bool bRead = stream.Read(iCharacterId) && stream.Read(uLength);
  if (bRead) {
    sText.resize(uLength);
    bRead = uLength == 0 || stream.ReadBytes(sText.data(), uLength);
  }
  if (!bRead) {
    RW_LOG_ERROR("Character event record cut short; dropped");
    return false;
  }
  // A character on its way out still hears what the host said of it.
  const std::shared_ptr<Character> pCharacter = getCharacter(iCharacterId, true);
  if (!pCharacter || pCharacter->m_iScriptRef <= 0 || g_rigworkLuaManager == nullptr ||
      !g_rigworkLuaManager->hasScriptFunction(pCharacter->m_iScriptRef, "client_onEvent"))
    return false;
  const LuaCallbackDescriptor* pDescriptor =
      LuaClassCallbacks::find(LuaScriptClassId::Character, "client_onEvent");
  if (pDescriptor == nullptr) return false;
  // The text goes with its terminator.
  return g_rigworkLuaManager->callInstantCallback(*pDescriptor, pCharacter->m_iScriptRef,
                                                  uint32_t(sText.size() + 1), sText.c_str());
}

CharacterManagerClient::~CharacterManagerClient() {
  if (g_rigworkCharacterManagerClient == this) {
    g_rigworkCharacterManagerClient = nullptr;
    AnimatedCharacters::setLookup(nullptr);
  }
  m_deqLiftOutbox.clear();
  for (const auto& [iId, pGraphics] : m_characterGraphicsMap)
    pGraphics->releaseAttachedObject();
  m_characterGraphicsMap.clear();
  m_mapLiftGraphics.clear();
  releasePinSeats();
  m_mapAnimated.clear();
}

void CharacterManagerClient::updateCharacterGraphics() {
  // The characters in id order, in a list kept between frames: the records stay where they are
  // and only those of characters that went are taken out, so a steady frame allocates nothing.
  std::vector<std::shared_ptr<Character>>& vecCharacters = m_vecFrameCharacters;
  vecCharacters.clear();
  forEachCharacterEntry(
      [&](const std::shared_ptr<Character>& pCharacter, bool&) { vecCharacters.push_back(pCharacter); });
  std::sort(vecCharacters.begin(), vecCharacters.end(),
            [](const auto& a, const auto& b) { return a->getId() < b->getId(); });
  for (const std::shared_ptr<Character>& pCharacter : vecCharacters)
    obtainAnimated(pCharacter)->updateSeatedRagdoll(*pCharacter);
  // The records of no listed character belong to characters that went: a tool they held is
  // unequipped, then the record goes. Both run in id order, so one walk finds them.
  auto itrListed = vecCharacters.cbegin();
  for (auto itr = m_mapAnimated.begin(); itr != m_mapAnimated.end();) {
    while (itrListed != vecCharacters.cend() && (*itrListed)->getId() < itr->first)
      ++itrListed;
    if (itrListed != vecCharacters.cend() && (*itrListed)->getId() == itr->first) {
      ++itr;
      continue;
    }
    if (g_rigworkToolManager)
      if (std::shared_ptr<Character> pGone = getCharacter(itr->first, true))
        g_rigworkToolManager->onCharacterUnequip(*pGone);
    itr = m_mapAnimated.erase(itr);
  }
  vecCharacters.clear(); // no character kept alive by the list
  // A character moved between worlds (a portal) comes into or leaves the shown one.
  forEachCharacterEntry([this](const std::shared_ptr<Character>& pCharacter, bool& bGraphicsShown) {
    const bool bShown = pCharacter->getWorldId() == m_uVisibleWorld;
    if (bShown && !bGraphicsShown) {
      bGraphicsShown = createCharacterGraphics(pCharacter);
    } else if (!bShown && bGraphicsShown) {
      bGraphicsShown = false;
      destroyCharacterGraphics(*pCharacter);
    }
  });
}

const AnimatedCharacter* CharacterManagerClient::getAnimatedCharacter(int32_t iCharacterId) const {
  auto it = m_mapAnimated.find(iCharacterId);
  return it == m_mapAnimated.end() ? nullptr : it->second.get();
}

AnimatedCharacter* CharacterManagerClient::getAnimatedCharacter(int32_t iCharacterId) {
  auto it = m_mapAnimated.find(iCharacterId);
  return it == m_mapAnimated.end() ? nullptr : it->second.get();
}

void CharacterManagerClient::update(float fDt) {
  const int32_t iLocalCharacter = localCharacterId();
  for (auto& [iId, pAnimated] : m_mapAnimated) {
    const std::shared_ptr<Character> pCharacter = getCharacter(iId);
    // The tool in hand is the one whose animations the character plays (none while it sits or
    // tumbles: its graphics let go of it then).
    if (pCharacter && !pCharacter->isSeated() && !pCharacter->isTumbling()) {
      const bool bTool =
          g_rigworkToolManager != nullptr && g_rigworkToolManager->isTool(pCharacter->m_uidHeldItem);
      pAnimated->setHeldItem(pCharacter->m_uidHeldItem, bTool ? pCharacter->m_iHeldItemValue : -1);
    }
    // A drawn character's record is animated by its graphics' frame (once a frame, as the local
    // player's is).
    if (iId == iLocalCharacter || m_characterGraphicsMap.count(iId) != 0) continue;
    if (pCharacter) pAnimated->update(*pCharacter, fDt);
  }
  for (const auto& [iId, pGraphics] : m_characterGraphicsMap)
    if (iId != iLocalCharacter) pGraphics->updatePose(fDt, m_uVisibleWorld);
  collectPinnedRagdolls();
}

void CharacterManagerClient::collectPinnedRagdolls() {
  // A seat is kept for one frame only, so that no part outlives the creations it belongs to.
  releasePinSeats();
  m_uPinnedWorld = m_uVisibleWorld;
  const int32_t iLocalCharacter = localCharacterId();
  for (const auto& [iId, pAnimated] : m_mapAnimated) {
    if (!pAnimated->m_pSeatedRagdoll) continue;
    const std::shared_ptr<Character> pCharacter = getCharacter(iId);
    if (!pCharacter || pCharacter->getWorldId() != m_uVisibleWorld) continue;
    std::shared_ptr<ControllerBase> pSeat =
        pCharacter->isSeated() ? pCharacter->getLockingInteractable() : nullptr;
    if (!pSeat) continue;
    pAnimated->m_pSeatedRagdoll->setPinSeat(std::move(pSeat), pAnimated->m_vecSkeletonBones);
    if (iId == iLocalCharacter)
      m_pLocalPinnedRagdoll = pAnimated->m_pSeatedRagdoll;
    else
      m_vecPinnedRagdolls.push_back(pAnimated->m_pSeatedRagdoll);
  }
}

void CharacterManagerClient::releasePinSeats() {
  for (const std::shared_ptr<RagDoll3>& pRagdoll : m_vecPinnedRagdolls)
    pRagdoll->setPinSeat(nullptr, {});
  if (m_pLocalPinnedRagdoll) m_pLocalPinnedRagdoll->setPinSeat(nullptr, {});
  m_vecPinnedRagdolls.clear();
  m_pLocalPinnedRagdoll.reset();
}

void CharacterManagerClient::prePhysicsTick(uint32_t uTickOffset, uint16_t uWorldId) {
  CharacterManager::prePhysicsTick(uTickOffset, uWorldId);
  if (uWorldId != m_uPinnedWorld) return;
  // The step's bodies took the host's state of the tick before it (the creation manager's pre-tick).
  const uint32_t uStateTick = g_uCurrentTick - g_uTickCount + uTickOffset;
  for (const std::shared_ptr<RagDoll3>& pRagdoll : m_vecPinnedRagdolls)
    pRagdoll->updatePins(int32_t(uTickOffset), uStateTick);
}

void CharacterManagerClient::removeAllFromPhysics() {
  releasePinSeats();
  for (auto& [iId, pAnimated] : m_mapAnimated)
    if (pAnimated->m_pSeatedRagdoll) pAnimated->m_pSeatedRagdoll->removeFromWorld();
  CharacterManager::removeAllFromPhysics();
}

void CharacterManagerClient::pinLocalRagdoll(uint32_t uTick) {
  // uTick is the tick the step runs; its bodies took the host's state of the tick before.
  if (m_pLocalPinnedRagdoll) m_pLocalPinnedRagdoll->updatePins(int32_t(uTick), uTick - 1);
}

void CharacterManagerClient::postFrame(float fDt, uint32_t uTickCount) {
  CharacterManager::frameUpdate(fDt, uTickCount);
  if (g_rigworkLiftManager != nullptr) {
    for (const auto& [uId, pLift] : g_rigworkLiftManager->getLifts())
      if (pLift) pLift->easeShownLevel(fDt);
    for (const auto& [uId, pGraphics] : m_mapLiftGraphics)
      if (std::shared_ptr<Lift> pLift = pGraphics->getLift())
        pGraphics->setShownLevel(pLift->getShownLevel());
  }
  const int32_t iLocal = localCharacterId();
  for (const auto& [iId, pGraphics] : m_characterGraphicsMap)
    if (iId != iLocal) pGraphics->postTick(uTickCount);
}

void CharacterManagerClient::setVisibleWorld(uint16_t uWorldId) {
  update(0.0f);
  if (uWorldId == m_uVisibleWorld) return;
  m_uVisibleWorld = uWorldId;
  // The old world's seats are let go here: when no world is shown any more (the game ending) no
  // update follows before the creations go.
  collectPinnedRagdolls();
  forEachCharacterEntry([this](const std::shared_ptr<Character>& pCharacter, bool& bGraphicsShown) {
    if (pCharacter->getWorldId() == m_uVisibleWorld) {
      if (!bGraphicsShown) bGraphicsShown = createCharacterGraphics(pCharacter);
    } else {
      bGraphicsShown = false;
      destroyCharacterGraphics(*pCharacter);
    }
  });
  if (g_rigworkLiftManager == nullptr) return;
  for (const auto& [uId, pLift] : g_rigworkLiftManager->getLifts()) {
    if (!pLift) continue;
    if (pLift->getWorldId() == m_uVisibleWorld)
      createLiftGraphics(pLift);
    else
      destroyLiftGraphics(*pLift);
  }
}

void CharacterManagerClient::onLiftAdded(const std::shared_ptr<Lift>& pLift) {
  if (!pLift) return;
  createLiftGraphics(pLift);
  // The lift the host places after an import request carries that blueprint's creation.
  if (getClientHooks().fnLiftAdded) getClientHooks().fnLiftAdded(pLift);
  if (g_rigworkAudioManager != nullptr)
    g_rigworkAudioManager->playEventAt("Lift placed", Vec3(pLift->getPosition()) * 0.25f, pLift->getWorldId(),
                                       Vec3(0.0f), false);
}

void CharacterManagerClient::onLiftRemoved(const std::shared_ptr<Lift>& pLift) {
  if (!pLift) return;
  destroyLiftGraphics(*pLift);
  // The lift window shows and keeps nothing of a lift that went.
  if (getClientHooks().fnLiftRemoved) getClientHooks().fnLiftRemoved(pLift);
}

std::shared_ptr<LiftGraphics> CharacterManagerClient::getLiftGraphics(uint32_t uLiftId) const {
  auto it = m_mapLiftGraphics.find(uLiftId);
  return it == m_mapLiftGraphics.end() ? nullptr : it->second;
}

void CharacterManagerClient::createLiftGraphics(const std::shared_ptr<Lift>& pLift) {
  if (!pLift || pLift->getWorldId() != m_uVisibleWorld || m_mapLiftGraphics.count(pLift->getId()) != 0)
    return;
  try {
    auto pGraphics = std::make_shared<LiftGraphics>(pLift);
    pGraphics->setShownLevel(pLift->getShownLevel());
    m_mapLiftGraphics.emplace(pLift->getId(), std::move(pGraphics));
  } catch (const std::bad_alloc&) {
    RW_LOG_ERROR("Single memory allocation failed (", sizeof(LiftGraphics), ", CharacterManagerClient, ",
                 __LINE__, ")");
  }
}

void CharacterManagerClient::destroyLiftGraphics(const Lift& lift) {
  auto it = m_mapLiftGraphics.find(lift.getId());
  if (it == m_mapLiftGraphics.end()) return;
  it->second->detach();
  m_mapLiftGraphics.erase(it);
}

void CharacterManagerClient::destroyActiveRagdolls() {
  for (auto& [iId, pAnimated] : m_mapAnimated)
    if (pAnimated->hasActiveRagdoll()) pAnimated->destroyRagdoll();
}

void CharacterManagerClient::queueLocalLiftData(uint64_t uLocalUserId) {
  std::shared_ptr<Lift> pLift =
      g_rigworkLiftManager ? g_rigworkLiftManager->getLiftByOwner(uLocalUserId) : nullptr;
  if (!pLift || !pLift->isLiftDataChanged()) return;
  m_deqLiftOutbox.push_back(pLift->getId());
  pLift->clearLiftDataChanged();
}

bool CharacterManagerClient::writeLiftMessage(BitStream& stream) {
  if (m_deqLiftOutbox.empty()) return false;
  const uint32_t uLiftId = m_deqLiftOutbox.front();
  m_deqLiftOutbox.pop_front();
  std::shared_ptr<Lift> pLift = g_rigworkLiftManager ? g_rigworkLiftManager->getLift(uLiftId) : nullptr;
  if (!pLift) {
    RW_LOG_ERROR("Lift ", uLiftId, " not found");
    return false;
  }
  LiftDataRecord{uLiftId}.write(stream);
  pLift->writeLiftData(stream);
  return true;
}

/*
 * Holds the client's animated counterpart of each character and sends on changes to the local
 * player's lift. updateCharacterGraphics matches the counterparts to the character list, and
 * update then advances them. For lifts, queueLocalLiftData records the id of a changed one and
 * writeLiftMessage later writes one queued lift per call.
 */
#include "CharacterManagerClient.h"

#include "Boltvale/MyPlayer.h"
#include "body/Lift.h"
#include "body/LiftManager.h"
#include "character/AnimatedCharacter.h"
#include "character/Character.h"
#include "core/Assert.h"
#include "core/Log.h"
#include "core/io/BitStream.h"
#include "network/RequestRecords.h"

CharacterManagerClient* g_rigworkCharacterManagerClient = nullptr;

CharacterManagerClient::CharacterManagerClient() {
  if (g_rigworkCharacterManagerClient != nullptr)
    RW_ASSERT_TEXT("g_rigworkCharacterManagerClient == nullptr");
  g_rigworkCharacterManagerClient = this;
}

CharacterManagerClient::~CharacterManagerClient() {
  // The global is cleared only while it still points here, so a newer manager isn't unregistered
  // by an older one.
  if (g_rigworkCharacterManagerClient == this) g_rigworkCharacterManagerClient = nullptr;
  m_deqLiftOutbox.clear();
  m_mapAnimated.clear();
}

void CharacterManagerClient::updateCharacterGraphics() {
  // Counterparts are moved to a new map by character id; those whose character has left stay
  // behind and are destroyed when the map is replaced. The objects themselves don't move, so a
  // pointer from getAnimatedCharacter holds until its character leaves.
  std::map<int32_t, std::unique_ptr<AnimatedCharacter>> mapKept;
  for (const std::shared_ptr<Character>& pCharacter : getCharacters()) {
    auto it = m_mapAnimated.find(pCharacter->getId());
    std::unique_ptr<AnimatedCharacter> pAnimated;
    if (it != m_mapAnimated.end()) {
      pAnimated = std::move(it->second);
    } else {
      pAnimated = std::make_unique<AnimatedCharacter>();
      pAnimated->setCharacter(pCharacter);
    }
    pAnimated->updateSeatedRagdoll(*pCharacter);
    mapKept[pCharacter->getId()] = std::move(pAnimated);
  }
  m_mapAnimated = std::move(mapKept);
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
  const int32_t iLocalCharacter = g_rigworkMyPlayer != nullptr ? g_rigworkMyPlayer->getCharacterId() : -1;
  for (auto& [iId, pAnimated] : m_mapAnimated) {
    if (iId == iLocalCharacter) continue;
    // A character may have gone since the map was last rebuilt; its counterpart then waits for the
    // next rebuild.
    if (std::shared_ptr<Character> pCharacter = getCharacter(iId)) pAnimated->update(*pCharacter, fDt);
  }
}

void CharacterManagerClient::postFrame(float fDt, uint32_t /*uTickCount*/) {
  if (g_rigworkLiftManager == nullptr) return;
  for (const auto& [uId, pLift] : g_rigworkLiftManager->getLifts())
    if (pLift) pLift->easeShownLevel(fDt);
}

void CharacterManagerClient::destroyActiveRagdolls() {
  for (auto& [iId, pAnimated] : m_mapAnimated)
    if (pAnimated->hasActiveRagdoll()) pAnimated->destroyRagdoll();
}

void CharacterManagerClient::queueLocalLiftData(uint64_t uLocalUserId) {
  std::shared_ptr<Lift> pLift =
      g_rigworkLiftManager ? g_rigworkLiftManager->getLiftByOwner(uLocalUserId) : nullptr;
  if (!pLift || !pLift->isLiftDataChanged()) return;
  // Only the id is queued and the data is read when the message is written, so later changes go
  // along with it. Clearing the flag keeps one change from being queued again on the next call.
  m_deqLiftOutbox.push_back(pLift->getId());
  pLift->clearLiftDataChanged();
}

bool CharacterManagerClient::writeLiftMessage(BitStream& stream) {
  if (m_deqLiftOutbox.empty()) return false;
  const uint32_t uLiftId = m_deqLiftOutbox.front();
  // The id is taken off before the look-up, so a lift that no longer exists is reported once and
  // not tried again.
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

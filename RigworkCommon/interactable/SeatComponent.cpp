/*
 * Turns seat requests and replicated state into a character being held by a part or let go again.
 * On the host a request reaches applyRequest, which checks the sender and toggles between seat and
 * unseat; on a receiving peer readState compares the id in the stream with the current user and
 * calls the same pair. Both hang on m_pUser, which is set before the lock, sound and window steps
 * and cleared after them, since those steps read it. The child list is kept apart from the user
 * and survives a change of user.
 */
#include "interactable/SeatComponent.h"

#include "character/Character.h"
#include "character/CharacterManager.h"
#include "core/Assert.h"
#include "core/Log.h"
#include "core/io/BitStream.h"
#include "core/net/SharedCore.h"
#include "effect/AudioManager.h"
#include "gameplay/Player.h"
#include "gameplay/PlayerManager.h"
#include "gui/GuiInterface.h"
#include "interactable/ControllerBase.h"
#include "interactable/PartGui.h"
#include "interactable/PartWindow.h"
#include "interactable/SteeringComponent.h"
#include "shape/ControllerKind.h"

#include <json/value.h>

#include <algorithm>

namespace {

// A missing key yields a null value in jsoncpp, which is not numeric, so absent or mistyped fields
// read as 0 instead of throwing.
float readNumber(const Json::Value& object, const char* szKey) {
  const Json::Value& value = object[szKey];
  return value.isNumeric() ? value.asFloat() : 0.0f;
}

// Strict on type: a number such as 1 is not a bool and reads as false.
bool readFlag(const Json::Value& object, const char* szKey) {
  const Json::Value& value = object[szKey];
  return value.isBool() && value.asBool();
}

// Ids of 0 and below stand for nobody, so the -1 of an empty seat ends up as null here without a
// lookup.
std::shared_ptr<Character> findCharacter(int32_t iId) {
  if (iId <= 0 || !g_rigworkCharacterManager) return nullptr;
  return g_rigworkCharacterManager->getCharacter(iId, true);
}

} // namespace

bool SeatComponent::readDescription(const Json::Value& description) {
  // Looking up a key on a JSON value that is neither an object nor null is an error in jsoncpp, so
  // other types leave before the first lookup.
  if (!description.isObject()) return true;
  const Json::Value& bones = description["bones"];
  if (bones.isArray()) {
    for (const Json::Value& bone : bones) {
      if (!bone.isObject() || !bone["name"].isString()) continue;
      const std::string sName = bone["name"].asString();
      if (sName.empty()) continue;
      SeatBone entry;
      const Json::Value& offset = bone["offset"];
      // Without an offset object the bone keeps its zero offset. The factor 0.25 turns grid units
      // into metres: x = 2 becomes 0.5.
      if (offset.isObject())
        entry.offset =
            Vec3(readNumber(offset, "x"), readNumber(offset, "y"), readNumber(offset, "z")) * 0.25f;
      entry.bFreeRotation = readFlag(bone, "freeRotation");
      entry.bSteers = readFlag(bone, "steers");
      // Assigns the whole entry, so a repeated name does not inherit the offset or flags of the
      // earlier one.
      m_mapBones[sName] = entry;
    }
  }
  if (description["ragdollFile"].isString()) m_ragdollFile = description["ragdollFile"].asString();
  return true;
}

int32_t SeatComponent::getUserId() const { return m_pUser ? m_pUser->getId() : -1; }

// The test against 0 keeps a character without an owner from matching while g_localUserId is
// itself 0.
bool SeatComponent::isLocalPlayer(const Character& character) const {
  return character.m_bIsPlayer && character.m_uOwnerUserId != 0 && character.m_uOwnerUserId == g_localUserId;
}

// Plays at the user's position, so it has to run while m_pUser is set. An event with no name in
// the owner's table stays silent.
void SeatComponent::playSound(uint32_t uEvent) const {
  const auto& mapNames = m_owner.getAudioEvents();
  auto it = mapNames.find(uEvent);
  if (it == mapNames.end() || it->second.empty() || !g_rigworkAudioManager || !m_pUser) return;
  g_rigworkAudioManager->playEventAt(it->second, m_pUser->getWorldPosition(), m_pUser->getWorldId(),
                                     Vec3(0.0f), false);
}

void SeatComponent::clearSteeringKeys() const {
  if (SteeringComponent* pSteering = m_owner.getSteeringComponent()) pSteering->m_uSteeringFlags = 0;
}

void SeatComponent::seat(const std::shared_ptr<Character>& pCharacter) {
  if (!pCharacter) RW_ASSERT_TEXT("pUser");
  m_pUser = pCharacter;
  if (!m_pUser) return;
  const bool bCamera = m_owner.getControllerType() == ControllerType_Camera;
  // Asks the character to take the owner as its holder; applyRequest later compares that holder
  // with m_owner to tell whether the user still sits here.
  if (!m_pUser->updateInteractableLock(m_owner.getSharedSelf(), bCamera)) RW_ASSERT_TEXT("bSuccess");
  playSound(ControllerAudioEvent::Enter);
  // From here on the steps concern only the machine whose player sat down; other peers stop after
  // the lock and the sound.
  if (!isLocalPlayer(*m_pUser)) return;
  validateConnections();
  const int32_t iType = m_owner.getControllerType();
  const char* szWindow = iType == ControllerType_Steering || iType == ControllerType_Seat ? "Seat"
                         : bCamera                                                        ? "Camera"
                                                                                          : nullptr;
  // Two window routes: without PartWindow the window is opened by name through the part GUI under
  // the owner's id, otherwise m_partWindow holds it. unseat has to be able to close either one.
  if (!PartWindow::isAvailable()) {
    if (szWindow && g_rigworkPartGui && !g_rigworkPartGui->openWindow(szWindow, m_owner.getId()))
      RW_ASSERT_TEXT("bSuccess");
  } else if (bCamera) {
    // The camera's frame over the whole view, until the player gets up.
    m_owner.m_partWindow.open(&InGameGuiManagerInterface::openCameraGui, m_owner.getId());
  } else if (szWindow) {
    // The seat's HUD over the hotbar; the seat fills its slots each frame.
    m_owner.m_partWindow.open(&InGameGuiManagerInterface::openSeatGui, m_owner.getId());
  }
  clearSteeringKeys();
}

void SeatComponent::unseat() {
  if (!m_pUser) {
    RW_ASSERT_TEXT("m_pUser");
    return;
  }
  // The lock goes first and m_pUser last, because the sound, the local player test and the child
  // releases in between still need the user.
  if (!m_pUser->updateInteractableLock(nullptr, false)) RW_ASSERT_TEXT("bSuccess");
  playSound(ControllerAudioEvent::Exit);
  if (isLocalPlayer(*m_pUser)) {
    const int32_t iType = m_owner.getControllerType();
    // A window held by m_partWindow is closed before its handle is released. Otherwise the part
    // GUI is asked by owner id, and only for the three types that seat opens a window for.
    if (GuiInterface* pHud = m_owner.m_partWindow.get()) {
      pHud->close();
      m_owner.m_partWindow.release();
    } else if ((iType == ControllerType_Steering || iType == ControllerType_Seat ||
                iType == ControllerType_Camera) &&
               g_rigworkPartGui && g_rigworkPartGui->isWindowOpen(m_owner.getId())) {
      g_rigworkPartGui->closeWindow(m_owner.getId());
    }
    // No button stays pressed once its user is gone. A copy: a release may change the links.
    const std::vector<std::shared_ptr<ControllerBase>> vecChildren = m_vecChildren;
    for (const std::shared_ptr<ControllerBase>& pChild : vecChildren)
      pChild->onInteractRelease(m_pUser);
    clearSteeringKeys();
  }
  m_pUser.reset();
}

// False covers both a stream that is too short and a request that changed nothing.
bool SeatComponent::readSettings(BitStream& stream, uint64_t uSender) {
  int32_t iCharacterId = 0;
  if (!stream.Read(iCharacterId)) return false;
  return applyRequest(iCharacterId, uSender);
}

// One request serves both directions: the same character id sits down on an empty seat and gets up
// from the one it occupies. True means the user changed.
bool SeatComponent::applyRequest(int32_t iCharacterId, uint64_t uSender) {
  if (iCharacterId <= 0 || !g_rigworkCharacterManager) return false;
  // Nobody sits another player down or gets another player up.
  std::shared_ptr<Player> pPlayer =
      g_rigworkPlayerManager ? g_rigworkPlayerManager->findPlayerByUserId(uSender) : nullptr;
  if (!pPlayer || pPlayer->m_iCharacterId != iCharacterId) return false;
  std::shared_ptr<Character> pCharacter = findCharacter(iCharacterId);
  // A user that went, or that something else holds now, no longer sits here.
  if (m_pUser && (g_rigworkCharacterManager->getCharacter(m_pUser->getId()) != m_pUser ||
                  m_pUser->getLockingInteractable().get() != &m_owner))
    m_pUser.reset();
  if (m_pUser) {
    // An occupied seat lets only its own user get up.
    if (pCharacter != m_pUser) return false;
    unseat();
    return true;
  }
  if (!pCharacter || pCharacter->wantsDestroyOrUnload()) return false;
  // A character held by another part or a harvestable stays where it is, and a character type
  // that may only use camera seats sits in no other seat: the host refuses before seating.
  std::shared_ptr<ControllerBase> pHolder = pCharacter->getLockingInteractable();
  // A harvestable id of -1 means that none holds the character. A part holder counts only while it
  // is not being destroyed or unloaded.
  if ((pHolder && !pHolder->wantsDestroyOrUnload()) || pCharacter->getLockingHarvestableId() != -1)
    return false;
  // A holder on its way out lets go first.
  if (pHolder) pCharacter->updateInteractableLock(nullptr, false);
  if (pCharacter->m_uidCharacterType == Character::kBuilderType &&
      m_owner.getControllerType() != ControllerType_Camera)
    return false;
  seat(pCharacter);
  return true;
}

void SeatComponent::writeState(BitStream& stream, bool bToDatabase) const {
  // The save still gets a full int32, so both kinds of stream have the same layout.
  stream.Write(bToDatabase ? int32_t(-1) : getUserId());
}

void SeatComponent::readState(BitStream& stream, bool bFromDatabase) {
  int32_t iCharacterId = -1;
  // The id is read before the database test so that the stream moves past it even when it is
  // ignored. A failed read leaves the seat as it is.
  if (!stream.Read(iCharacterId) || bFromDatabase) return;
  std::shared_ptr<Character> pCharacter = findCharacter(iCharacterId);
  // A null character stands for -1 and also for an id that was not found, and both empty the seat.
  // With user 7 seated, a state naming an existing character 9 changes nothing.
  if (m_pUser && !pCharacter)
    unseat();
  else if (!m_pUser && pCharacter)
    seat(pCharacter);
}

// The position in this list is the item key slot. Children without the seated input are skipped
// silently, so the list can be shorter than the owner's own list of children.
void SeatComponent::addChild(const std::shared_ptr<ControllerBase>& pChild) {
  if (pChild && (pChild->getConnectionTypeIn() & ConnectionType::Seated) != 0)
    m_vecChildren.push_back(pChild);
}

void SeatComponent::removeChild(const ControllerBase* pChild) {
  auto it = std::find_if(m_vecChildren.begin(), m_vecChildren.end(),
                         [pChild](const std::shared_ptr<ControllerBase>& p) { return p.get() == pChild; });
  // Erasing moves later children down: with four children, removing index 1 puts the old 2 and 3
  // into slots 1 and 2. A child that was never listed is ignored.
  if (it != m_vecChildren.end()) m_vecChildren.erase(it);
}

void SeatComponent::validateConnections() {
  for (auto it = m_vecChildren.begin(); it != m_vecChildren.end();) {
    const uint32_t uIn = (*it)->getConnectionTypeIn();
    if ((uIn & ConnectionType::Seated) != 0) {
      ++it;
      continue;
    }
    // Logged before the erase, which ends the validity of the iterator; erase returns the next
    // element, so none is skipped.
    RW_LOG_WARNING("Removed illegal seat connection: ", (*it)->getId(), " (", uIn, ")");
    it = m_vecChildren.erase(it);
  }
}

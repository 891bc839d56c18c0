/*
 * Moves what stands in one portal opening to the other, and writes and reads the openings for the
 * network and the database. A transfer makes sure of the destination world, derives one rigid
 * transform from the two trigger poses, gathers whole creations and characters, and then creates
 * new characters and bodies at the transformed poses. Everything above this layer is reached
 * through the registered services, which may be empty; each is tested before its call. Swaps and
 * shape transfers are queued on the server only. Stream readers must follow the writers field by
 * field.
 */
#include "world/Portal.h"

#include "body/AreaTrigger.h"
#include "body/AreaTriggerManager.h"
#include "body/RigidBody.h"
#include "character/Character.h"
#include "character/CharacterManager.h"
#include "core/Assert.h"
#include "core/Log.h"
#include "core/io/BitStream.h"
#include "core/net/SharedCore.h"
#include "network/NetObjUtil.h"
#include "network/UniqueIdProvider.h"
#include "world/WorldManager.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace {

PortalServices g_portalServices;

constexpr uint8_t kProxyBody = 4;
constexpr uint8_t kProxyCharacter = 7;
constexpr uint32_t kBodyIdKind = 0;
constexpr float kHalfPi = 1.57079632679489661923f;

PortalPose poseOf(const AreaTrigger& trigger) { return PortalPose{trigger.m_position, trigger.m_rotation}; }

// Applies b first, then a. With a at (10, 0, 0) turned 90 degrees about z and b at (1, 0, 0), the
// result is at (10, 1, 0). Normalising keeps rounding errors from building up in the rotation.
PortalPose compose(const PortalPose& a, const PortalPose& b) {
  return PortalPose{a.position + a.rotation * b.position, glm::normalize(a.rotation * b.rotation)};
}

// False when the world is neither there nor on its way, and cannot be loaded.
bool ensureWorldLoaded(uint16_t uWorldId) {
  // With no world manager there is nothing to load through, and the transfer is allowed to go on.
  if (!g_rigworkWorldManager) return true;
  // A world still on its way counts as present, so it is not requested a second time.
  if (g_rigworkWorldManager->getWorld(uWorldId, true) || g_rigworkWorldManager->getPendingWorld(uWorldId))
    return true;
  return g_rigworkWorldManager->loadWorld(uWorldId) != nullptr;
}

} // namespace

void setPortalServices(const PortalServices& services) { g_portalServices = services; }
const PortalServices& getPortalServices() { return g_portalServices; }

PortalPose Portal::openingTransform(const PortalPose& source, const PortalPose& destination) {
  const Quat inverse = glm::inverse(source.rotation);
  // The inverse of a pose takes a point p to inverse(rotation) * (p - position), which puts it in
  // the source opening's own frame.
  const PortalPose inverseSource{inverse * -source.position, inverse};
  // From that frame into the destination. With unturned openings at (10, 0, 0) and (100, 0, 0), a
  // body at (11, 0, 0) comes out at (101, 0, 0).
  return compose(destination, inverseSource);
}

float Portal::transferYaw(const PortalPose& transform, float fYaw) {
  // Yaw 0 looks along +y, a quarter turn on from the +x that cosine and sine start at; the quarter
  // turn comes off again after atan2. A transform turning 45 degrees about z takes yaw 0 to 135 -
  // 90 = 45 degrees.
  const Vec3 facing(std::cos(fYaw + kHalfPi), std::sin(fYaw + kHalfPi), 0.0f);
  const Vec3 turned = transform.rotation * facing;
  if (turned.x != 0.0f && turned.y != 0.0f) return std::atan2(turned.y, turned.x) - kHalfPi;
  return fYaw;
}

bool Portal::transfer(const AreaTrigger* pSource, const AreaTrigger* pDestination) {
  if (!pSource || !pDestination) return false;
  // The result is not used: only a missing destination stops the transfer.
  ensureWorldLoaded(pSource->getWorldId());
  // What went through into a world that never comes would be dropped with it: all stays here.
  if (!ensureWorldLoaded(pDestination->getWorldId())) {
    RW_LOG_ERROR("Portal ", getId(), " refused a transfer into world ", pDestination->getWorldId(),
                 ", which cannot be loaded; everything stays where it was");
    return false;
  }
  const PortalPose transform = openingTransform(poseOf(*pSource), poseOf(*pDestination));
  transferContents(pSource->getContents(), transform, pDestination->getWorldId());
  // True says that the transfer ran, not that every object went; transferContents leaves out what
  // it cannot move.
  return true;
}

std::string Portal::transferContents(const std::set<std::pair<uint8_t, int32_t>>& setContents,
                                     const PortalPose& transform, uint16_t uDestinationWorld) {
  const PortalServices& services = g_portalServices;
  std::string sLine = "Portal transferring: { ";
  // Bodies by id, so that their new ids follow the order of the old ones.
  std::map<int32_t, std::shared_ptr<RigidBody>> mapBodies;
  // mapBodies tells whether a body is already taken; this list sets the order in which new bodies
  // are made: creation by creation, and by id within each.
  std::vector<std::shared_ptr<RigidBody>> vecBodies;
  std::vector<std::shared_ptr<Character>> vecCharacters;
  std::set<int32_t> setSeated;
  bool bFirst = true;
  // The set is ordered by kind and then id, so bodies come before characters. The pairs (4, 12)
  // and (7, 3) are logged as "4: 12, 7: 3".
  for (const auto& [uKind, iId] : setContents) {
    if (!bFirst) sLine += ", ";
    bFirst = false;
    sLine += std::to_string(uKind) + ": " + std::to_string(iId);
    if (uKind == kProxyBody) {
      std::shared_ptr<RigidBody> pBody = services.findBody ? services.findBody(iId) : nullptr;
      // Several bodies of one creation may stand in the opening. The first brings in all of them,
      // and the rest are skipped here.
      if (!pBody || mapBodies.count(pBody->getBodyId())) continue;
      std::vector<std::shared_ptr<RigidBody>> vecCreation;
      if (services.collectCreation) services.collectCreation(pBody, vecCreation);
      // Covers a missing collectCreation service as well as a result without the touched body;
      // either way the body itself is considered.
      if (std::find(vecCreation.begin(), vecCreation.end(), pBody) == vecCreation.end())
        vecCreation.push_back(pBody);
      // Gives the new ids the order of the old ones within the creation, whatever order the
      // service returned.
      std::sort(vecCreation.begin(), vecCreation.end(),
                [](const auto& a, const auto& b) { return a->getBodyId() < b->getBodyId(); });
      bool bMovable = true;
      for (const std::shared_ptr<RigidBody>& pMember : vecCreation) {
        // A creation held by anything static stays where it is, whole.
        if (!pMember->isDynamicBody()) {
          bMovable = false;
          break;
        }
        if (services.seatedCharacters) {
          std::vector<int32_t> vecSeated;
          services.seatedCharacters(*pMember, vecSeated);
          setSeated.insert(vecSeated.begin(), vecSeated.end());
        }
      }
      // Nothing has gone into mapBodies yet, so a refused creation leaves no part of itself among
      // the bodies to move.
      if (!bMovable) continue;
      for (const std::shared_ptr<RigidBody>& pMember : vecCreation)
        if (mapBodies.emplace(pMember->getBodyId(), pMember).second) vecBodies.push_back(pMember);
    } else if (uKind == kProxyCharacter) {
      std::shared_ptr<Character> pCharacter =
          g_rigworkCharacterManager ? g_rigworkCharacterManager->getCharacter(iId, true) : nullptr;
      if (!pCharacter) {
        RW_ASSERT_TEXT("pOldCharacter");
        continue;
      }
      if (std::find(vecCharacters.begin(), vecCharacters.end(), pCharacter) == vecCharacters.end())
        vecCharacters.push_back(pCharacter);
    }
  }

  // A passenger whose seat leaves without them gets up first.
  for (int32_t iSeated : setSeated) {
    // Someone who is also going through is left alone here, as the loop below makes them a new
    // character.
    const bool bMoving = std::any_of(vecCharacters.begin(), vecCharacters.end(),
                                     [&](const auto& p) { return p->getId() == iSeated; });
    if (bMoving || !g_rigworkCharacterManager) continue;
    std::shared_ptr<Character> pSeated = g_rigworkCharacterManager->getCharacter(iSeated, true);
    if (pSeated && services.releaseFromSeat) services.releaseFromSeat(*pSeated);
  }

  // Transfers run in the logic task while the physics tasks walk the character table: the new
  // characters wait in its pending list and join it before the next tasks start.
  const bool bServer = SharedCore::isServer();
  for (const std::shared_ptr<Character>& pOld : vecCharacters) {
    CharacterCreateInfo info;
    info.uOwnerUserId = pOld->getOwnerUserId();
    info.uWorldId = uDestinationWorld;
    // The position is mapped as a point, so the character keeps its offset from the opening.
    info.position = transform.position + transform.rotation * pOld->getWorldPosition();
    info.fYaw = transferYaw(transform, pOld->m_fYaw);
    info.fPitch = pOld->m_fPitch;
    info.movement = pOld->m_movementSettings;
    info.characterType = pOld->m_uidCharacterType;
    // A nil type id is passed on as no type at all.
    info.bTypePresent = !pOld->m_uidCharacterType.isNil();
    // User id 0 means that no player owns the character; it then takes the second branch, with its
    // owner id carried over and a unit swap queued.
    if (info.uOwnerUserId != 0) {
      // Without the lookup service the id is -1, and the player's character is skipped with the
      // warning below.
      const int32_t iPlayerId = services.findPlayerId ? services.findPlayerId(info.uOwnerUserId) : -1;
      if (iPlayerId < 0) {
        RW_LOG_WARNING("Tried to swap player ", info.uOwnerUserId, " character, but no player found");
        continue;
      }
      std::shared_ptr<Character> pNew =
          g_rigworkCharacterManager ? g_rigworkCharacterManager->createCharacter(info, false) : nullptr;
      if (!pNew) continue;
      g_rigworkCharacterManager->addPendingCharacter(pNew);
      // The colour is not part of the create info, so it is copied separately.
      pNew->m_color = pOld->m_color;
      pNew->setOwner(iPlayerId, true);
      // The swap names the player by user id and the new character by its id.
      if (bServer && services.queuePlayerSwap)
        services.queuePlayerSwap(PlayerCharacterSwap{info.uOwnerUserId, uint32_t(pNew->getId()), 1});
    } else {
      std::shared_ptr<Character> pNew =
          g_rigworkCharacterManager ? g_rigworkCharacterManager->createCharacter(info, false) : nullptr;
      if (!pNew) continue;
      g_rigworkCharacterManager->addPendingCharacter(pNew);
      pNew->m_color = pOld->m_color;
      pNew->setOwner(pOld->getOwnerId(), false);
      if (bServer && services.queueUnitSwap)
        services.queueUnitSwap(UnitCharacterSwap{pOld->getOwnerId(), uint32_t(pNew->getId()), 1});
    }
  }

  for (const std::shared_ptr<RigidBody>& pOld : vecBodies) {
    PortalPose pose;
    // A body without a tick pose is passed over before an id is drawn for it. With no tickPose
    // service, no body is moved.
    if (!services.tickPose || !services.tickPose(*pOld, pose)) continue;
    // The transform acts on the whole pose, so the bodies of a creation keep their places relative
    // to each other.
    const PortalPose newPose = compose(transform, pose);
    if (!g_rigworkUniqueIdProvider) {
      RW_LOG_ERROR("No id provider for the body of a portal transfer");
      // Ends the loop rather than skipping one body, since the remaining ones would lack ids too.
      break;
    }
    const int32_t iId = g_rigworkUniqueIdProvider->getNextId(kBodyIdKind);
    auto pNew = NetObj::allocate<DynamicBody>(__FILE__, __LINE__, uint32_t(iId), uDestinationWorld,
                                              newPose.position, newPose.rotation);
    if (!pNew) break; // reported by the allocator
    // The creation id is carried over, so bodies that shared one still do after the transfer.
    pNew->m_iCreationId = pOld->m_iCreationId;
    pNew->m_uRestrictions = pOld->m_uRestrictions;
    if (bServer && services.queueTransferShapes) services.queueTransferShapes(pNew, pOld);
  }

  sLine += " }";
  RW_LOG(UTILS::LogFlag::Default, sLine);
  return sLine;
}

// The order is host bit, optional host id, world, position, then rotation as x, y, z, w;
// readTrigger takes it back in this order. The size is left out, because the reader is handed the
// portal's opening size.
void Portal::writeTrigger(BitStream& stream, const AreaTrigger& trigger) {
  // A negative host id means none and costs a single bit; the reader then falls back to -1.
  const bool bHasHost = trigger.m_iHostId >= 0;
  stream.WriteBool(bHasHost);
  if (bHasHost) stream.Write<int32_t>(trigger.m_iHostId);
  stream.Write<uint16_t>(trigger.getWorldId());
  stream.Write(trigger.m_position.x);
  stream.Write(trigger.m_position.y);
  stream.Write(trigger.m_position.z);
  stream.Write(trigger.m_rotation.x);
  stream.Write(trigger.m_rotation.y);
  stream.Write(trigger.m_rotation.z);
  stream.Write(trigger.m_rotation.w);
}

void Portal::readTrigger(BitStream& stream, const Vec3& openingSize, AreaTrigger*& rTriggerSlot) {
  bool bHasHost = false;
  stream.ReadBit(bHasHost);
  int32_t iHostId = -1;
  if (bHasHost) stream.Read(iHostId);
  uint16_t u16WorldId = 0xFFFF;
  stream.Read(u16WorldId);
  Vec3 position(0.0f);
  Quat rotation(1.0f, 0.0f, 0.0f, 0.0f);
  stream.ReadChecked(position.x).ReadChecked(position.y).ReadChecked(position.z);
  stream.ReadChecked(rotation.x).ReadChecked(rotation.y).ReadChecked(rotation.z).ReadChecked(rotation.w);

  // An existing trigger only takes the new pose. The host and world ids are still read, to bring
  // the stream to the next field, but are not applied to it. The flag marks the changed transform.
  if (rTriggerSlot != nullptr) {
    rTriggerSlot->m_position = position;
    rTriggerSlot->m_rotation = rotation;
    rTriggerSlot->m_bTransformChanged = true;
    return;
  }
  // The slot stays null, but the trigger's fields have been consumed, so a following opening is
  // still read from its right place.
  if (g_rigworkAreaTriggerManager == nullptr) return;
  rTriggerSlot = g_rigworkAreaTriggerManager->createBox(
      u16WorldId, openingSize, position, rotation,
      AreaTriggerManager::DynamicBody | AreaTriggerManager::Character, iHostId, false);
}

namespace {

NetObjUtil::SizedCellKey openingKey(const AreaTrigger* pTrigger) {
  // A missing opening still gets a key, under world 0xFFFF and cell (0, 0), so the portal always
  // writes two keys.
  if (!pTrigger) return NetObjUtil::SizedCellKey{0xFFFF, 0, 0, 255};
  return NetObjUtil::makeCellKey(pTrigger->getWorldId(), pTrigger->m_position.x, pTrigger->m_position.y, 255);
}

} // namespace

void Portal::writeDatabaseKeys(BitStream& stream) const {
  writeCellKey(stream, openingKey(m_pOpeningA));
  writeCellKey(stream, openingKey(m_pOpeningB));
}

// Stores the opening size alone; the triggers travel in writeState.
void Portal::writeDatabaseData(BitStream& stream, bool) const {
  stream.Write(m_openingSize.x);
  stream.Write(m_openingSize.y);
  stream.Write(m_openingSize.z);
}

bool Portal::readDatabaseData(BitStream& stream, bool) {
  Vec3 size(0.0f);
  // Read into a local first, so a stream that ends early leaves the old size untouched.
  if (!stream.Read(size.x) || !stream.Read(size.y) || !stream.Read(size.z)) return false;
  m_openingSize = size;
  return true;
}

void Portal::writeState(BitStream& stream, bool) const {
  // Opening A goes before B, each behind a presence bit; readState relies on that order.
  for (const AreaTrigger* pTrigger : {m_pOpeningA, m_pOpeningB}) {
    stream.WriteBool(pTrigger != nullptr);
    if (pTrigger) writeTrigger(stream, *pTrigger);
  }
}

// m_openingSize must be set by now, because a trigger created here takes its size from it.
void Portal::readState(BitStream& stream, bool) {
  for (AreaTrigger** ppSlot : {&m_pOpeningA, &m_pOpeningB}) {
    bool bPresent = false;
    // A stream that ends here stops the reading and leaves the remaining slots as they are; the
    // revision is still raised.
    if (!stream.ReadBit(bPresent)) break;
    // An absent opening does not clear its slot, so a trigger already there remains.
    if (bPresent) readTrigger(stream, m_openingSize, *ppSlot);
  }
  bumpRevision();
}

#pragma once
// A portal between worlds: two openings of one size, each with an area trigger that notices what
// enters it. A replicated and saved object: its save record holds the size, its network state,
// per opening, a presence bit and the trigger record read and written here.
#include "core/math/MathTypes.h"
#include "network/NetObj.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

class AreaTrigger;
class BitStream;
class Character;
class RigidBody;

// What a transfer hands to the player manager: the player of the user now controls the new
// character (the old one is dropped by that manager).
struct PlayerCharacterSwap {
  uint64_t uUserId = 0;
  uint32_t uNewCharacterId = 0;
  uint8_t uFlag = 1;
};
// Likewise for a unit's character (unit manager).
struct UnitCharacterSwap {
  int32_t iUnitId = -1;
  uint32_t uNewCharacterId = 0;
  uint8_t uFlag = 1;
};

// A rigid placement: a rotation, then a translation.
struct PortalPose {
  Vec3 position{0.0f};
  Quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
};

// What a transfer needs of the layers above this one (creations, seats, players, units and the
// request manager's queue). The game fills it at start-up (request/PortalServices.h); an empty
// entry makes its step do nothing.
struct PortalServices {
  // The body with the id, not one whose destruction was requested; empty when none.
  std::function<std::shared_ptr<RigidBody>(int32_t iBodyId)> findBody;
  // The body and every body jointed to it, each once.
  std::function<void(const std::shared_ptr<RigidBody>&, std::vector<std::shared_ptr<RigidBody>>&)>
      collectCreation;
  // The ids of the characters sitting in the seats of the body's child shapes.
  std::function<void(const RigidBody&, std::vector<int32_t>&)> seatedCharacters;
  // Where the body stood at the last tick; false when that is unknown (then it stays put).
  std::function<bool(const RigidBody&, PortalPose&)> tickPose;
  // Lets the character out of the seat that holds it.
  std::function<void(Character&)> releaseFromSeat;
  // The id of the network user's player; -1 when the user has none.
  std::function<int32_t(uint64_t uUserId)> findPlayerId;
  std::function<void(const PlayerCharacterSwap&)> queuePlayerSwap;
  std::function<void(const UnitCharacterSwap&)> queueUnitSwap;
  // Moves every shape of the old body onto the new one (grid transform the identity).
  std::function<void(const std::shared_ptr<RigidBody>& pNewBody, const std::shared_ptr<RigidBody>& pOldBody)>
      queueTransferShapes;
};
void setPortalServices(const PortalServices& services);
const PortalServices& getPortalServices();

class Portal : public NetObj {
public:
  explicit Portal(uint32_t uId = 0) : NetObj(uId) {}

  // Record: has-host bit, host id (32 bits, only with the bit), world id (16 bits), position
  // x, y, z and rotation x, y, z, w as separate 32-bit floats: 241 bits, 273 with a host.
  static void writeTrigger(BitStream& stream, const AreaTrigger& trigger);
  // Moves the opening's trigger to the record's placement, or creates it (reacting to dynamic
  // bodies and characters) when the opening has none. Missing values take their defaults.
  static void readTrigger(BitStream& stream, const Vec3& openingSize, AreaTrigger*& rTriggerSlot);

  // Host: everything inside the source opening is made again behind the destination opening
  // (characters at once, creations as new bodies whose shapes the request manager moves over).
  // False, and nothing moves, when either opening is missing.
  bool transferAToB() { return transfer(m_pOpeningA, m_pOpeningB); }
  bool transferBToA() { return transfer(m_pOpeningB, m_pOpeningA); }
  bool transfer(const AreaTrigger* pSource, const AreaTrigger* pDestination);

  // The transform that carries a pose in front of the source opening to the same pose in front of
  // the destination opening.
  static PortalPose openingTransform(const PortalPose& source, const PortalPose& destination);
  // The yaw of a character turned by the transform: its facing (cos(yaw + pi/2), sin(yaw + pi/2))
  // turned, then read back; a facing with a zero component keeps the old yaw.
  static float transferYaw(const PortalPose& transform, float fYaw);
  // The transfer of the given contents (proxy kind and id, kind 4 bodies, 7 characters) by the
  // transform into the destination world. Returns the line it logs.
  static std::string transferContents(const std::set<std::pair<uint8_t, int32_t>>& setContents,
                                      const PortalPose& transform, uint16_t uDestinationWorld);

  uint8_t getType() const override { return NetObjType::Portal; }
  bool isPersistent() const override { return true; }
  // Columns: the cell of each opening (world 0xFFFF and cell (0, 0) for a missing one).
  void writeDatabaseKeys(BitStream& stream) const override;
  // The opening size.
  void writeDatabaseData(BitStream& stream, bool bToDatabase) const override;
  bool readDatabaseData(BitStream& stream, bool bFromDatabase) override;
  void writeState(BitStream& stream, bool bToDatabase) const override;
  void readState(BitStream& stream, bool bFromDatabase) override;

  Vec3 m_openingSize{0.0f};
  AreaTrigger* m_pOpeningA = nullptr;
  AreaTrigger* m_pOpeningB = nullptr;
};

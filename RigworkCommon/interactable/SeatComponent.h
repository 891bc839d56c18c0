#pragma once
// What a part needs to seat a character: the seated character (the user), the parts the seated
// player presses with the item keys (the seat children, in link order) and the pose of the seated
// character (bone offsets and the ragdoll file). It seats and unseats with every side effect: the
// character's lock, the enter and exit sounds, the local player's window and the release of held
// seat children. Its owner (a seat, a driver's seat, a camera seat) embeds it and outlives it.
// Main thread.
#include "core/math/MathTypes.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class BitStream;
class Character;
class ControllerBase;

namespace Json {
class Value;
}

struct SeatBone {
  Vec3 offset{0.0f}; // metres, in the frame of the seat part
  bool bFreeRotation = false;
  bool bSteers = false;
};

class SeatComponent {
public:
  explicit SeatComponent(ControllerBase& owner) : m_owner(owner) {}
  SeatComponent(const SeatComponent&) = delete;
  SeatComponent& operator=(const SeatComponent&) = delete;

  // "bones" (each "name", "offset" {"x","y","z"} in grid units, "freeRotation", "steers"; an
  // element without a name is skipped, a later name replaces an earlier one) and "ragdollFile".
  // The map is not cleared first. Always true.
  bool readDescription(const Json::Value& description);

  const std::shared_ptr<Character>& getUser() const { return m_pUser; }
  // Somebody sits, and it is this machine's own player.
  bool isUserLocalPlayer() const { return m_pUser && isLocalPlayer(*m_pUser); }
  // The user's network id, -1 while nobody sits.
  int32_t getUserId() const;
  // Locks the character to the owner, plays the enter sound and, for the local player, drops seat
  // children that may not be used from a seat, opens the seat's window and clears the steering
  // keys. A character the lock refuses stays the user all the same (reported).
  void seat(const std::shared_ptr<Character>& pCharacter);
  // Releases the user (put back beside the seat), plays the exit sound and, for the local player,
  // closes the window, releases every seat child and clears the steering keys.
  void unseat();

  // Host: a seat request of the owner's settings (a character id). An empty seat seats that
  // character, an occupied one lets only its own user get up. A client asks only for its own
  // player's character (the sender's): any other request is read and ignored. True when the seat
  // changed (the owner then marks itself changed).
  bool readSettings(BitStream& stream, uint64_t uSender);
  bool applyRequest(int32_t iCharacterId, uint64_t uSender);
  // The user's id as the state carries it: -1 for nobody, and always for the save.
  void writeState(BitStream& stream, bool bToDatabase) const;
  // Every peer: the user of a received state (a save seats nobody). An occupied seat stays as it
  // is while the state names somebody.
  void readState(BitStream& stream, bool bFromDatabase);

  // The seat children: controllers with the "seated" input, linked to the owner.
  void addChild(const std::shared_ptr<ControllerBase>& pChild);
  void removeChild(const ControllerBase* pChild);
  void clearChildren() { m_vecChildren.clear(); }
  // Drops the children whose input lost the "seated" bit, with a warning each.
  void validateConnections();
  const std::vector<std::shared_ptr<ControllerBase>>& getChildren() const { return m_vecChildren; }

  // A seat request not sent yet (the character that asked to sit down or get up); -1 for none.
  int32_t m_iPendingUserId = -1;
  std::map<std::string, SeatBone> m_mapBones;
  std::string m_ragdollFile;

private:
  bool isLocalPlayer(const Character& character) const;
  void playSound(uint32_t uEvent) const;
  void clearSteeringKeys() const;

  ControllerBase& m_owner;
  std::shared_ptr<Character> m_pUser;
  std::vector<std::shared_ptr<ControllerBase>> m_vecChildren;
};

#pragma once
// The characters of a game by id. Owners add and remove characters; the script bindings, the
// players and the physics passes look them up. A removed character is only marked destroyed and
// stays findable on request until it is dropped, since passes of the same frame may still ask.
//
// Threads: added, removed and dropped on the game-logic side while no physics pass runs; looked up
// from any thread in between.
#include "character/CharacterDefinition.h"
#include "character/CharacterMovementSettings.h"
#include "core/Uuid.h"
#include "core/math/MathTypes.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <unordered_map>

class Character;
class Lift;
class PhysicsProxy;
class btCollisionObject;

// What the host makes a new character from.
struct CharacterCreateInfo {
  uint64_t uOwnerUserId = 0; // the owning player's network user; 0 for units
  uint16_t uWorldId = 0;
  Vec3 position{0.0f};
  Vec3 secondVector{0.0f}; // carried, not read when the character is made
  float fYaw = 0.0f;
  float fPitch = 0.0f;
  CharacterMovementSettings movement;
  Uuid characterType; // nil for none
  bool bTypePresent = false;
};

class CharacterManager {
public:
  CharacterManager();
  ~CharacterManager();
  CharacterManager(const CharacterManager&) = delete;
  CharacterManager& operator=(const CharacterManager&) = delete;

  // Host: makes a character with the next character id, initialised from the record, and
  // registers it when bAddNow. Empty on a client or without an id provider.
  std::shared_ptr<Character> createCharacter(const CharacterCreateInfo& info, bool bAddNow);
  // A character whose id is already live is reported and replaces it; a destroyed one is replaced.
  void addCharacter(std::shared_ptr<Character> pCharacter);
  void removeCharacter(int32_t iId); // marks it destroyed
  void dropCharacter(int32_t iId);   // forgets it
  // Empty when no character has that id (or it was removed, unless bIncludeDestroyed).
  std::shared_ptr<Character> getCharacter(int32_t iId, bool bIncludeDestroyed = false) const;
  // The character of the network user's player; empty when it has none.
  std::shared_ptr<Character> getPlayerCharacterOfUser(uint64_t uUserId) const;

  // Character set entries by uuid; a later entry with the same uuid replaces the earlier one.
  void addCharacterDefinition(const CharacterDefinition& definition);
  // Null when no entry has the uuid.
  const CharacterDefinition* getCharacterDefinition(const Uuid& uuid) const;

  // --- lifts (one per owning player) ---
  // Host only: a new lift with a new id (kind 4) in the world, its physics built, placed at the
  // position's cells (cut toward zero) at the level, and registered. Empty on a client.
  std::shared_ptr<Lift> createLift(uint64_t uOwner, uint16_t uWorldId, const Vec3& position, int32_t iLevel);
  // A taken id is refused (false), the first lift kept.
  bool addLift(const std::shared_ptr<Lift>& pLift);
  // Takes the lift's physics out of its world and forgets it; false when it was not registered.
  bool removeLift(const std::shared_ptr<Lift>& pLift);
  // Empty when no lift has the id or it is being destroyed.
  std::shared_ptr<Lift> getLift(uint32_t uId) const;
  // The first lift of the owner (being destroyed or not); empty when none.
  std::shared_ptr<Lift> getLiftByOwner(uint64_t uOwner) const;
  const std::unordered_map<uint32_t, std::shared_ptr<Lift>>& getLifts() const { return m_worldLiftMap; }

  // Once a tick, before the lifts move: puts the proxies that are in no world yet into their
  // world's physics, applies the level requests (host), queues every lift for every client (host)
  // and removes the lifts marked destroyed.
  void tickLifts();
  // Once a tick after the lifts: on the host queues every character for every user; a removed
  // character (or one whose destruction was requested) reaches them once as a removal and is then
  // only kept until it is dropped.
  void tickCharacters();
  // Per physics tick of a world: one movement step of each of its lifts.
  void prePhysicsTickLifts(uint16_t uWorldId);

  // The physics of a world as far as lifts need it, installed by the owner of the worlds' physics:
  // adding a proxy (false while the world has no physics) and taking it out again.
  std::function<bool(uint16_t uWorldId, PhysicsProxy* pProxy)> m_fnAddProxyToWorld;
  std::function<void(uint16_t uWorldId, PhysicsProxy* pProxy)> m_fnRemoveProxyFromWorld;
  // Wakes the bodies of the world that touch the probe (bodies resting on a sinking platform).
  std::function<void(uint16_t uWorldId, btCollisionObject* pProbe)> m_fnWakeBodiesTouching;

private:
  std::map<Uuid, CharacterDefinition> m_mapDefinitions;
  struct CharacterState {
    std::shared_ptr<Character> pCharacter;
    bool bDestroyed = false;
  };
  std::unordered_map<int32_t, CharacterState> m_mapCharacterState;
  std::unordered_map<uint32_t, std::shared_ptr<Lift>> m_worldLiftMap;
};

extern CharacterManager* g_rigworkCharacterManager;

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
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

class Character;
struct CharacterWorlds;
namespace Json {
class Value;
}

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

class btCollisionWorld;
class btDynamicsWorld;

class CharacterManager {
public:
  CharacterManager();
  virtual ~CharacterManager();
  CharacterManager(const CharacterManager&) = delete;
  CharacterManager& operator=(const CharacterManager&) = delete;

  // Host: makes a character with the next character id, initialised from the record, and
  // registers it when bAddNow. Empty on a client or without an id provider.
  std::shared_ptr<Character> createCharacter(const CharacterCreateInfo& info, bool bAddNow);
  // A character whose id is already live is reported and replaces it; a destroyed one is replaced.
  void addCharacter(std::shared_ptr<Character> pCharacter);
  // Marks it destroyed and takes its graphics down. Called from the logic task (a script replacing
  // a player's character, a unit giving up its own) while the physics tasks walk the table, the
  // removal waits and is made by removePendingCharacters on the main thread, where the pending
  // characters join; until then the character stays in the table as it was.
  void removeCharacter(int32_t iId);
  void dropCharacter(int32_t iId); // forgets it
  // Empty when no character has that id (or it was removed, unless bIncludeDestroyed).
  std::shared_ptr<Character> getCharacter(int32_t iId, bool bIncludeDestroyed = false) const;

  // Characters made during the logic task (scripts run there while the physics tasks walk the
  // table) wait here and are registered by addPendingCharacters, on the main thread before the
  // next tasks start.
  void addPendingCharacter(std::shared_ptr<Character> pCharacter);
  // The first waiting character with that id; empty when none waits.
  std::shared_ptr<Character> getPendingCharacter(int32_t iId) const;
  // Registers every waiting character whose world the predicate accepts (one that exists and is
  // not going); the others are dropped. The list is empty afterwards.
  void addPendingCharacters(const std::function<bool(uint16_t)>& fnWorldAccepts);
  // Main thread, before the next tasks start: the removals the logic task asked for are made.
  void removePendingCharacters();
  bool hasPendingRemoval(int32_t iId) const;
  // Every character that is not destroyed, in id order.
  std::vector<std::shared_ptr<Character>> getCharacters() const;
  // The character of the network user's player; empty when it has none.
  std::shared_ptr<Character> getPlayerCharacterOfUser(uint64_t uUserId) const;

  // Character set entries by uuid; a later entry with the same uuid replaces the earlier one.
  void addCharacterDefinition(const CharacterDefinition& definition);
  // Null when no entry has the uuid.
  const CharacterDefinition* getCharacterDefinition(const Uuid& uuid) const;
  // Once per manager, when play starts: the character set list of the game mode (for the custom
  // game mode by its base game content: 0 and 1 the game data's, 2 the challenge data's, 3 the
  // survival data's), then each further list (the character set databases of the content in use),
  // in order. False, reading nothing, when the sets were read already.
  bool loadCharacterSets(uint32_t eGameMode, uint32_t uBaseGameContent,
                         const std::vector<std::string>& vecContentLists = {});
  // One list file ("characterSetList": the set files' paths) and every set file it names (each
  // element of their "characters" a definition). A file that is missing or not JSON is logged and
  // skipped; the rest go on. Content placeholders in both point at the content each file belongs to.
  void readCharacterSetList(const std::string& sPath);
  // Loads what every definition names, in uuid order: its character and unit scripts into the
  // script machine (when there is one), its look's renderables and its collision files. Each loader
  // logs a file it cannot read.
  void preloadDefinitions() const;
  // The list file a game mode reads; empty for none.
  static std::string characterSetListOf(uint32_t eGameMode, uint32_t uBaseGameContent);

  // The "data" of the type's "character" entry; null for a type without an entry.
  Json::Value getCharacterData(const Uuid& uuid) const;

  // Once a frame that ran ticks (uTickCount of them), after the lifts: on the host queues every
  // character for every user; a removed character (or one whose destruction was requested)
  // reaches them once as a removal and is then only kept until it is dropped. Every 200 ticks the
  // host looks for characters fallen below the world (z under -512): a player's is put back at
  // z 512 above where it fell, a unit's is destroyed.
  void tickCharacters(uint32_t uTickCount = 1);
  // After each tick's physics (no task running): every character's gathered impulse reaches its
  // controller and its impulse scaling recovers.
  void postPhysicsTick();
  static constexpr float kFallOutHeight = -512.0f;
  static constexpr float kFallBackHeight = 512.0f;
  static constexpr int32_t kFallCheckTicks = 200;
  // The physics task of one world, before each of its steps (the tick's offset within the frame):
  // every character of that world applies its input.
  // On a client each step replays the host's tick: this frame's first tick plus the offset plus
  // the tick lag.
  virtual void prePhysicsTick(uint32_t uTickOffset, uint16_t uWorldId);

  // Main thread, before the physics tasks start: every live character goes into the worlds its
  // world's lookup gives (no dynamics world: it stays out, or leaves the ones it was in); removed
  // ones leave theirs.
  // The lookup gives the worlds and what keeps them alive.
  using PhysicsWorldLookup = std::function<std::pair<CharacterWorlds, std::shared_ptr<const void>>(uint16_t)>;
  void updatePhysicsMembership(const PhysicsWorldLookup& fnWorld);
  // Whether static ground (terrain, static bodies) lies within 1000 m below the position.
  static bool hasGroundBelow(btCollisionWorld& world, const Vec3& position);
  // After the physics steps, with no task running: each character's position follows its capsule.
  void updateVelocities();
  // Every capsule leaves its world (before the worlds go); a client's seated ragdolls too.
  virtual void removeAllFromPhysics();
  // The end of a game: every character goes at once (graphics, physics and entry).
  void removeAll();
  // After a frame's tasks: in a frame that ran ticks, every character's jump of those ticks has
  // been seen, so its jumped mark goes (a frame without ticks keeps it for the next).
  void frameUpdate(float fDt, uint32_t uTickCount);
  // Once a frame: every other user's character eases its smooth view angles towards its view
  // angles (yaw the short way round, kept in 0..2pi); the local user's characters take them as
  // they are.
  void smoothViewAngles(float fDt);

protected:
  // A character added gets graphics when this answers true (the base draws none); a character
  // removed, replaced or dropped while it has them loses them.
  virtual bool createCharacterGraphics(const std::shared_ptr<Character>& /*pCharacter*/) { return false; }
  virtual void destroyCharacterGraphics(const Character& /*character*/) {}
  // Every character not destroyed with its graphics-shown mark, which the caller may change.
  void forEachCharacterEntry(
      const std::function<void(const std::shared_ptr<Character>&, bool& bGraphicsShown)>& fn);

private:
  // The fall check of tickCharacters.
  void checkFallenCharacters();
  // A registered character's own script, from its type's "character" entry: its class is read and
  // its instance made at once (on whichever machine registers the character).
  void createCharacterScript(Character& character);
  std::map<Uuid, CharacterDefinition> m_mapDefinitions;
  int32_t m_iFallCheckCountdown = kFallCheckTicks;
  bool m_bCharacterSetsLoaded = false;
  struct CharacterState {
    std::shared_ptr<Character> pCharacter;
    bool bDestroyed = false;
    bool bGraphicsShown = false;
  };
  std::unordered_map<int32_t, CharacterState> m_mapCharacterState;
  std::vector<std::shared_ptr<Character>> m_vecPendingCharacters;
  std::vector<int32_t> m_vecPendingRemovals;
  void removeCharacterNow(int32_t iId);
};

extern CharacterManager* g_rigworkCharacterManager;

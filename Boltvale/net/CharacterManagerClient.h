#pragma once
// The character manager that every game instance runs, the host's included: the shared character
// and lift logic plus the outbox of the local player's lift input, which the request flush sends to
// the host as message 52, one lift per message. Main thread only.
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <vector>

#include "character/CharacterManager.h"

class AnimatedCharacter;
class BitStream;
class CharacterGraphics;
class Lift;
class LiftGraphics;
class RagDoll3;

class CharacterManagerClient : public CharacterManager {
public:
  CharacterManagerClient();
  ~CharacterManagerClient() override;

  // Once a frame with ticks: when the local user's own lift has changed input, its id joins the
  // outbox and the change mark is cleared, so that a lift changed twice in a frame goes once.
  void queueLocalLiftData(uint64_t uLocalUserId);

  void queueLiftData(uint32_t uLiftId) { m_deqLiftOutbox.push_back(uLiftId); }
  bool hasQueuedLiftData() const { return !m_deqLiftOutbox.empty(); }

  // Takes the oldest lift of the outbox. When it still exists writes its id (32 bits) and its
  // input and answers true; otherwise logs "Lift <id> not found" and answers false.
  bool writeLiftMessage(BitStream& stream);

  // The host's character script event (a character id and a text, message type 0): the
  // character's script, destroyed characters' included, gets "client_onEvent" at once with the
  // text. False when nothing was called; a record cut short is logged and dropped.
  bool receiveCharacterEvent(BitStream& stream);
  // The host's character graphics event (a character id and a kind byte, message type 2): the
  // character's graphics play it. False for a character without graphics or a record cut short.
  bool receiveGraphicsEvent(BitStream& stream);

  // The graphics of a character of the shown world; null for one that has none.
  std::shared_ptr<CharacterGraphics> getCharacterGraphics(int32_t iCharacterId) const;
  // Once a game tick, after the characters' and lifts' ticks: every character's graphics, the
  // local player's included, take the tick.
  void tickGraphics();
  // Once a frame before drawing, after updateCharacterGraphics: the characters' smooth view angles
  // follow their view angles, the other characters' graphics follow them into the drawn scene, and
  // every lift's graphics run their frame.
  void frameUpdate(float fDt);
  using CharacterManager::frameUpdate;

  // Once a frame before the world tasks start (it adds ragdoll bodies to worlds' physics), before
  // update: every character has its animation record (made for a new one,
  // dropped with a character that went), and a seated one its seated ragdoll placed in its part;
  // a character that came into the shown world (through a portal) gets graphics, one that left it
  // loses them.
  void updateCharacterGraphics();
  // The animation record of a character; null for one that has none yet.
  const AnimatedCharacter* getAnimatedCharacter(int32_t iCharacterId) const;
  AnimatedCharacter* getAnimatedCharacter(int32_t iCharacterId);

  // Once a frame before the tasks: the records of the other characters (not the local player's,
  // which the local player drives) follow their characters, and their graphics take their pose.
  void update(float fDt);
  // Once a frame after the tasks: the characters' jumps of the frame's ticks are forgotten (the
  // base frame step), then every lift's shown level eases toward its level, which its graphics
  // take, then the other characters' graphics see the frame's ticks.
  void postFrame(float fDt, uint32_t uTickCount);
  // The client world shows another world: no seated ragdoll keeps a pose from the old one.
  void destroyActiveRagdolls();

  // The physics task of one world, before each of its steps: the characters apply their input
  // (the base); in the shown world the seated ragdolls of the other characters are then pinned
  // for the step. Reads only what update handed over, and of each seat the wheel angle the step
  // turns and the dynamics body of the seat's body, which the task steps.
  void prePhysicsTick(uint32_t uTickOffset, uint16_t uWorldId) override;
  void removeAllFromPhysics() override;
  // The shown world's pre-tick (its physics task) for the tick the step runs: the local
  // character's seated ragdoll, when it has one, is pinned for the tick.
  void pinLocalRagdoll(uint32_t uTick);
  // What update handed over to the shown world's physics task: the other characters' seated
  // ragdolls and the local character's (null for none).
  const std::vector<std::shared_ptr<RagDoll3>>& getPinnedRagdolls() const { return m_vecPinnedRagdolls; }
  const std::shared_ptr<RagDoll3>& getLocalPinnedRagdoll() const { return m_pLocalPinnedRagdoll; }

  // The world whose characters and lifts have graphics (0xFFFF: none), set by the client world:
  // those of the world shown get theirs, the others lose them. The same world again changes
  // nothing.
  void setVisibleWorld(uint16_t uWorldId);
  uint16_t getVisibleWorld() const { return m_uVisibleWorld; }
  // A lift registered: graphics when it is in the shown world, the lift window's pending import
  // (emptied) as its blueprint link, and "Lift placed" at its place.
  void onLiftAdded(const std::shared_ptr<Lift>& pLift);
  // A lift removed: its graphics go, the lift window closes when it was open for it and forgets
  // its link.
  void onLiftRemoved(const std::shared_ptr<Lift>& pLift);
  // Null for a lift without graphics.
  std::shared_ptr<LiftGraphics> getLiftGraphics(uint32_t uLiftId) const;
  void createLiftGraphics(const std::shared_ptr<Lift>& pLift);
  void destroyLiftGraphics(const Lift& lift);

protected:
  // Graphics for a character of the shown world (false for any other); the base calls these as
  // characters come and go.
  bool createCharacterGraphics(const std::shared_ptr<Character>& pCharacter) override;
  void destroyCharacterGraphics(const Character& character) override;

private:
  // The character's animation record, made (and its held tool equipped) when it has none.
  std::shared_ptr<AnimatedCharacter> obtainAnimated(const std::shared_ptr<Character>& pCharacter);
  int32_t localCharacterId() const;
  // The end of update, before the frame's tasks start: each seated ragdoll of the shown world
  // takes its seat and bones, and the list the physics task pins is made anew.
  void collectPinnedRagdolls();
  // The listed ragdolls let go of their seats and the lists empty.
  void releasePinSeats();

  std::deque<uint32_t> m_deqLiftOutbox;
  uint16_t m_uVisibleWorld = 0xFFFF;
  std::map<uint32_t, std::shared_ptr<LiftGraphics>> m_mapLiftGraphics;
  std::map<int32_t, std::shared_ptr<AnimatedCharacter>> m_mapAnimated;
  std::map<int32_t, std::shared_ptr<CharacterGraphics>> m_characterGraphicsMap;
  // updateCharacterGraphics' list of the characters, empty between calls (its room is kept).
  std::vector<std::shared_ptr<Character>> m_vecFrameCharacters;
  // Written by update only, while no physics task runs; read by the shown world's physics task.
  std::vector<std::shared_ptr<RagDoll3>> m_vecPinnedRagdolls;
  std::shared_ptr<RagDoll3> m_pLocalPinnedRagdoll;
  uint16_t m_uPinnedWorld = 0xFFFF;
};

extern CharacterManagerClient* g_rigworkCharacterManagerClient;

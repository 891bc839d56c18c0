#pragma once
// The units of a game by id. The least registry so far. Game-logic side only.
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

class Unit;

class UnitManager {
public:
  UnitManager();
  ~UnitManager();
  UnitManager(const UnitManager&) = delete;
  UnitManager& operator=(const UnitManager&) = delete;

  void addUnit(std::shared_ptr<Unit> pUnit);
  void removeUnit(int32_t iId);
  std::shared_ptr<Unit> getUnit(int32_t iId) const;
  // The unit driving the character; empty when no unit does.
  std::shared_ptr<Unit> findUnitOfCharacter(int32_t iCharacterId) const;
  // The unit step's queueing: on the host every unit is queued for every user (the save's user
  // among them; an unloading unit leaves its last state to the save); units whose destruction or
  // unloading was requested are let go once queued.
  void update();
  // Host, leaving the game: every unit is let go (its states released) and the update runs once.
  void removeAll();
  // Before the manager goes: a unit still registered is reported, and its script is destroyed.
  void releaseScripts();
  // Host: the unit is to drive the character (made for it behind a portal); applied by the next
  // update, which also removes the unit's old character.
  void queueCharacterSwap(int32_t iUnitId, uint32_t uNewCharacterId);
  void processCharacterSwaps();
  // Host, once a frame: every AI state of every unit (in id order) takes its per-frame step.
  void frameUpdateAi();
  // Host, once a logic tick (index within the frame), units in id order: every AI state takes
  // its tick; then the
  // unit's tick counter advances and every fifth tick a unit with a script whose class has
  // "server_onUnitUpdate" gets it at once with the time of five ticks (0.125 s).
  void tickAi(uint32_t uTickIndex);
  static constexpr float kUnitUpdateSeconds = 0.125f;

private:
  std::vector<std::shared_ptr<Unit>> unitsInIdOrder() const;
  std::unordered_map<int32_t, std::shared_ptr<Unit>> m_mapUnits;
  std::vector<std::pair<int32_t, uint32_t>> m_vecCharacterSwaps;
};

extern UnitManager* g_rigworkUnitManager;

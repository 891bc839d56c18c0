#pragma once
// The units of a game by id. The least registry so far. Game-logic side only.
#include <cstdint>
#include <memory>
#include <unordered_map>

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

private:
  std::unordered_map<int32_t, std::shared_ptr<Unit>> m_mapUnits;
};

extern UnitManager* g_rigworkUnitManager;

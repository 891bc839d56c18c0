#pragma once
// The host's registry of AI units: creates units on request, admits created and loaded ones
// (giving each a character and an update phase), runs the unit step once a frame with ticks
// (unload outside the active cells, admission, character swaps, each unit's targets turned into
// its character's input), the AI states' ticks and the five-phase script update, and removes the
// units that want to go. On clients it holds what the host sends and steps nothing.
//
// Game-logic side only; not locked.
#include "core/Uuid.h"
#include "core/io/BitStream.h"
#include "core/math/MathTypes.h"

#include <cstdint>
#include <map>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

class Unit;

class UnitManager {
public:
  static constexpr int32_t kUnitIdKind = 11;
  static constexpr float kTickSeconds = 0.025f;

  UnitManager();
  ~UnitManager();
  UnitManager(const UnitManager&) = delete;
  UnitManager& operator=(const UnitManager&) = delete;

  // Host: a new unit of a known character type, pending until the next tick admits it (found by
  // getPendingUnit until then). Empty, with the error logged, on a client, for an unknown type or
  // for a position or heading that is not finite.
  std::shared_ptr<Unit> createUnit(uint16_t uWorldId, const Uuid& characterType, const Vec3& position,
                                   float fYaw, float fPitch, const BitStream& params);
  // Admits a unit (created, or read from the save): on the host it takes the phase with the fewest
  // units and, when it drives none yet, a character of its type. A taken id is logged and refused.
  void addUnit(std::shared_ptr<Unit> pUnit);
  void removeUnit(int32_t iId);
  std::shared_ptr<Unit> getUnit(int32_t iId) const;
  std::shared_ptr<Unit> getPendingUnit(int32_t iId) const;
  // Every admitted unit in id order.
  std::vector<std::shared_ptr<Unit>> getAllUnits() const;
  // The unit driving the character; empty when no unit does.
  std::shared_ptr<Unit> findUnitOfCharacter(int32_t iCharacterId) const;

  // The cells (64 m) in which the world's units stay loaded, and worlds whose units always do. A
  // world the world layer never reported keeps its units wherever they walk.
  void addActiveCell(uint16_t uWorldId, int32_t iCellX, int32_t iCellY);
  void removeActiveCell(uint16_t uWorldId, int32_t iCellX, int32_t iCellY);
  void addWholeWorld(uint16_t uWorldId);
  bool isActiveAt(uint16_t uWorldId, const Vec3& position) const;

  // The unit step, once a frame with uTickCount logic ticks: on the host the unload check,
  // admission, character swaps and every unit's update (its input handed to its character, its
  // world and feet taken from it); then every unit is queued for every user and the units that
  // want to go are cleaned up and removed.
  void tick(uint32_t uTickCount);
  // The unit step of a frame without the host's logic (a client's, or a host's own replication).
  void update() { tick(0); }
  // Host, leaving the game: pending units, cells and worlds are forgotten and one step unloads
  // every unit.
  void removeAll();
  // Before the manager goes: a unit still registered is reported, and its script is destroyed.
  void releaseScripts();
  // Host: the unit is to drive the character (made for it behind a portal); applied by the next
  // step, which also removes the unit's old character.
  void queueCharacterSwap(int32_t iUnitId, uint32_t uNewCharacterId);
  void processCharacterSwaps();
  // Host, once a frame: every AI state of every unit (in id order) takes its per-frame step.
  void frameUpdateAi();
  // Host, once a logic tick (index within the frame), units in id order: every AI state takes
  // its tick; then the unit's phase counter advances and at its fifth tick a unit with a script
  // whose class has "server_onUnitUpdate" gets it at once with the time of five ticks (0.125 s).
  void tickAi(uint32_t uTickIndex);
  static constexpr float kUnitUpdateSeconds = 0.125f;

private:
  void admit(const std::shared_ptr<Unit>& pUnit);
  void createCharacterFor(Unit& unit);

  std::vector<std::shared_ptr<Unit>> m_vecPendingUnits;
  std::map<int32_t, std::shared_ptr<Unit>> m_mapUnits;
  std::unordered_set<uint16_t> m_setWholeWorlds;
  std::unordered_set<uint16_t> m_setReportedWorlds; // worlds the world layer gave cells of
  struct CellHash {
    size_t operator()(const std::pair<int32_t, int32_t>& c) const {
      return std::hash<int64_t>()((int64_t(c.first) << 32) ^ uint32_t(c.second));
    }
  };
  std::unordered_map<uint16_t, std::unordered_set<std::pair<int32_t, int32_t>, CellHash>> m_mapActiveCells;
  std::vector<std::pair<int32_t, uint32_t>> m_vecCharacterSwaps;
};

extern UnitManager* g_rigworkUnitManager;

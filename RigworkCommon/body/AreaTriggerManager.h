#pragma once
// Owns the area triggers of a game, listed by world, and hands out their ids. So far it creates
// box triggers; the per-tick overlap step belongs to the physics side.
#include "core/math/MathTypes.h"

#include "body/WaterForces.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "body/AreaTrigger.h"

class btCollisionWorld;

class AreaTriggerManager {
public:
  // Filter bits of what a trigger reacts to.
  enum Filter : int32_t {
    DynamicBody = 1,
    StaticBody = 2,
    Character = 4,
    AreaTriggers = 8,
    Harvestable = 512,
    Lift = 1024,
    VoxelTerrain = 0x8000,
  };

  AreaTriggerManager();
  ~AreaTriggerManager();
  AreaTriggerManager(const AreaTriggerManager&) = delete;
  AreaTriggerManager& operator=(const AreaTriggerManager&) = delete;

  // A box of the given full size with the next id (one more than the last given), listed under its
  // world. iHostId names the object that carries it (-1 for none).
  AreaTrigger* createBox(uint16_t u16WorldId, const Vec3& size, const Vec3& position, const Quat& rotation,
                         int32_t iFilter, int32_t iHostId, bool bWater);

  std::vector<AreaTrigger*> getTriggers(uint16_t u16WorldId) const;
  // The trigger of that id in any world; null when unknown.
  AreaTrigger* findAreaTrigger(uint32_t uId) const;
  size_t getTriggerCount() const;

  // A world's post-step callback: every trigger of the world detects its contents.
  void detectContents(uint16_t u16WorldId, btCollisionWorld& world);
  // Logic side, once per server tick: every trigger's exit, stay and enter calls go to the sink
  // (the script bindings register theirs), then the detected contents are committed.
  void dispatchCallbacks();
  void setCallbackSink(AreaTrigger::CallbackSink fnSink) { m_fnSink = fnSink; }

  // The water pass of one physics sub-step in a world: every water trigger pushes the bodies of its
  // committed contents (each body once per pass, by the first trigger that holds it) through
  // fnImpulse (body id, the force and its point relative to the body's tick origin in world frame,
  // the child's local transform).
  using WaterImpulseSink =
      std::function<void(int32_t iBodyId, const WaterForce& force, const btTransform& local)>;
  void applyWaterForces(uint16_t u16WorldId, const WaterImpulseSink& fnImpulse);
  // One water trigger's forces; bodies in setProcessed are skipped, the others added.
  void applyWaterForces(AreaTrigger& trigger, std::set<int32_t>& setProcessed,
                        const WaterImpulseSink& fnImpulse);

private:
  uint32_t m_uLastId = 0;
  AreaTrigger::CallbackSink m_fnSink = nullptr;
  std::map<uint16_t, std::vector<std::unique_ptr<AreaTrigger>>> m_mapTriggers;
};

extern AreaTriggerManager* g_rigworkAreaTriggerManager;

#pragma once
// Owns the area triggers of a game, listed by world, and hands out their ids. A world the
// manager was told of (addWorld) takes its triggers into its physics at its next update; a
// trigger of a world not made yet, or of one removed, sleeps until the world is added (again).
// The manager's task walks the world lists while the logic task runs: a trigger made there waits in
// a list of its own, and one destroyed there stays listed, until joinPendingTriggers.
#include "core/math/MathTypes.h"
#include "core/task/Task.h"
#include "platform/concurrency/Event.h"

#include "body/WaterForces.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "body/AreaTrigger.h"

class btCollisionWorld;

class AreaTriggerManager : public Task {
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

  // A sphere of the radius, otherwise as createBox.
  AreaTrigger* createSphere(uint16_t u16WorldId, float fRadius, const Vec3& position, const Quat& rotation,
                            int32_t iFilter, int32_t iHostId, bool bWater);
  // A trigger already in its world's physics leaves at the next updateWorld (asking twice is
  // asserted and changes nothing more); one that never got there goes at once, or, asked in the
  // logic task, at the next joinPendingTriggers (it is pending removal until then). An unknown id
  // is logged. False when nothing was found.
  bool destroyAreaTrigger(uint32_t uId);
  // Main thread, while no task runs (updateWorld and removeWorld join first): the triggers made in
  // the logic task join their world's list, and the ones it destroyed that never reached the
  // physics go.
  void joinPendingTriggers();
  // Logic side, once per tick before the world's physics step: the triggers waiting for removal
  // leave the physics through fnRemove and are deleted, then the new ones are placed and go in
  // through fnAdd.
  using PhysicsFn = std::function<void(AreaTrigger*)>;
  void updateWorld(uint16_t u16WorldId, const PhysicsFn& fnAdd, const PhysicsFn& fnRemove);
  bool isPendingRemoval(uint32_t uId) const { return m_setPendingRemoval.count(uId) != 0; }

  // The world manager's: a world made (its sleeping triggers go in at its next update) and a world
  // removed (its triggers leave its physics through fnRemove and sleep). Adding a world twice is
  // asserted and changes nothing.
  void addWorld(uint16_t u16WorldId);
  void removeWorld(uint16_t u16WorldId, const PhysicsFn& fnRemove);
  bool hasWorld(uint16_t u16WorldId) const { return m_setWorlds.count(u16WorldId) != 0; }
  // Whether the trigger waits for a world that does not exist.
  bool isSleeper(uint32_t uId) const;

  // The world's list, the one the water pass walks: a trigger still waiting to join is not in it.
  std::vector<AreaTrigger*> getTriggers(uint16_t u16WorldId) const;
  // The trigger of that id in any world; null when unknown, and with bSkipPendingRemoval also for
  // one waiting for removal.
  AreaTrigger* findAreaTrigger(uint32_t uId, bool bSkipPendingRemoval = false) const;
  size_t getTriggerCount() const;

  // A world's post-step callback: every trigger of the world detects its contents.
  void detectContents(uint16_t u16WorldId, btCollisionWorld& world);
  // Logic side, once per server tick: every trigger not waiting for removal takes a changed
  // placement, then its exit, stay and enter calls go to the sink (the script bindings register
  // theirs) and the detected contents are committed.
  void dispatchCallbacks();
  void setCallbackSink(AreaTrigger::CallbackSink fnSink) { m_fnSink = fnSink; }

  // The water pass of one physics sub-step in a world: every water trigger pushes the bodies of its
  // committed contents (each body once per pass, by the first trigger that holds it) through
  // fnImpulse (body id, the force and its point relative to the body's tick origin in world frame,
  // the child's local transform).
  using WaterImpulseSink =
      std::function<void(int32_t iBodyId, const WaterForce& force, const btTransform& local)>;
  void applyWaterForces(uint16_t u16WorldId, const WaterImpulseSink& fnImpulse);
  // The manager's frame task (thread context 8, next to the physics tasks): for each physics tick
  // of the frame, every registered world's water pass into its impulse sink. In a frame of two
  // ticks, after the first pass it sets its own event (the logic side waits for it before it
  // commits the triggers' contents) and waits for the step event before the second pass; a step
  // event that does not come within kStepWaitMs is logged, the pass goes on and the task event
  // stays set until the frame's sync resets it (resetTaskEvent).
  void run(float fFrameTime) override;
  // Where a world's water impulses go (its physics' trigger queue); replaces an earlier sink.
  void setWorldImpulseSink(uint16_t u16WorldId, WaterImpulseSink fnImpulse);
  void clearWorldImpulseSinks() { m_mapImpulseSinks.clear(); }
  // The event set once the first tick of a two-tick frame is stepped and synchronised; null: none
  // is waited for.
  void setStepEvent(concurrency::Event* pEvent) { m_pStepEvent = pEvent; }
  concurrency::Event& getTaskEvent() { return m_taskEvent; }
  // At the frame's sync, when no task runs: the next frame's first pass sets the event anew.
  void resetTaskEvent() { m_taskEvent.reset(); }
  static constexpr unsigned kStepWaitMs = 2000;

  // One water trigger's forces; bodies in setProcessed are skipped, the others added.
  void applyWaterForces(AreaTrigger& trigger, std::set<int32_t>& setProcessed,
                        const WaterImpulseSink& fnImpulse);

private:
  static bool inLogicTask();
  uint32_t m_uLastId = 0;
  AreaTrigger::CallbackSink m_fnSink = nullptr;
  AreaTrigger* addTrigger(std::unique_ptr<AreaTrigger> pTrigger, const Quat& rotation, int32_t iHostId);
  std::map<uint16_t, std::vector<std::unique_ptr<AreaTrigger>>> m_mapTriggers;
  std::vector<std::unique_ptr<AreaTrigger>> m_vecJoining; // made in the logic task, not listed yet
  std::set<uint32_t> m_setDropped;        // destroyed in the logic task before reaching the physics
  std::set<uint32_t> m_setPendingAdd;     // made since their world's last update
  std::set<uint32_t> m_setPendingRemoval; // in the physics, leaving at the next update
  std::set<uint16_t> m_setWorlds;         // the worlds that exist
  std::map<uint16_t, WaterImpulseSink> m_mapImpulseSinks;
  concurrency::Event* m_pStepEvent = nullptr;
  concurrency::Event m_taskEvent;
};

extern AreaTriggerManager* g_rigworkAreaTriggerManager;

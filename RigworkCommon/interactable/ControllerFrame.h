#pragma once
// The per-frame calls of every registered controller in the order the game runs them:
//   main thread, with at least one logic tick due: updateTick, the removal of controllers being
//   destroyed or unloaded, on the host checkCreationChanged; then the controllers with pending
//   settings are collected for the settings messages;
//   logic task: for each logic tick (at most two), tick of every controller, then postTick of
//   every controller (a child reads what its parents published at the end of the previous tick);
//   physics task of a world: prePhysicsTick of the controllers in that world;
//   main thread, after the tasks joined: frameUpdate (tickCount) of every controller.
// The physics task never walks the creation manager's map, which the main thread changes while
// the task runs: it walks a list of the controllers of its world that frameUpdate rebuilds while
// no task runs. Controllers themselves keep applied copies of what the physics step reads.
//
// In the game the creation manager makes the main-thread calls (updateTick, removals, creation
// checks) and, through this frame registered as its controller passes, the physics step and frame
// update at their places in its own passes; the game frame calls collect, tick and postTick here.
// So no controller is called twice, and every pass walks the lists of the kinds that work in it.
// Tests and benchmarks without a creation manager drive every call from this class.
#include "creation/CreationHooks.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

class ControllerBase;
class Joint;
class RotationalJoint;

class ControllerFrame : public CreationControllerPasses {
public:
  // The game tick: logic ticks run so far (what setChanged records).
  static uint32_t getGameTick() { return s_uGameTick; }
  static void setGameTick(uint32_t uTick) { s_uGameTick = uTick; }

  // Main thread: updateTick of every controller, the removals and, on the host, the creation
  // checks. Returns the ids of the controllers whose pending settings must be sent.
  std::vector<uint32_t> updateTick(uint32_t uTickCount);
  // Main thread, after the creation manager's tick removed the controllers that went: the list the
  // logic task walks, taken from the creation manager without calling any controller, and the
  // worlds' physics lists for the steps that follow.
  void collect();
  // Logic task: one logic tick (tick of every controller, then postTick of every controller).
  void runTick();
  // The two halves of runTick, for a frame whose first end of tick waits for the physics step.
  void tick();
  void postTick();
  // Physics task of a world: the controllers of that world with a physics step, as the last
  // collect or frameUpdate listed them.
  void prePhysicsTick(uint16_t uWorldId) override;
  // Main thread, tasks joined: the controllers registered since the last collect join first.
  void frameUpdate(uint32_t uTickCount) override;
  // Main thread, once a rendered frame (the tasks may run): for every controller that the creation
  // manager draws (it has a visuals instance), updateVisuals and, when its visuals changed, the
  // push of its pose weights, UV frame, glow and sub-mesh visibility to that instance (the flag is
  // cleared). A controller without an instance keeps its flag for when it gets one; its
  // updateVisuals runs only when its kind asks for it (updatesVisualsUndrawn).
  void pushVisuals(float fDt);
  // The controllers the logic task walks (rebuilt by updateTick from the creation manager).
  size_t getControllerCount() const { return m_vecControllers.size(); }
  // Replaces the walked list (tests and benchmarks that run without a creation manager).
  void setControllers(std::vector<std::shared_ptr<ControllerBase>> vecControllers);

private:
  void rebuild();
  // The walked list changed: the pass lists follow before the next pass.
  void controllersChanged() { m_bPassesStale = true; }
  // The pass lists from the walked list (each pass over the controllers that take it, in walk
  // order), and the joints to latch from their child joint lists.
  void ensurePasses();
  void buildJointLatches();
  // Each world's list of the controllers with a physics step, in walk order.
  void buildPhysicsLists();
  std::vector<std::shared_ptr<ControllerBase>> m_vecControllers;
  // A controller in a pass with its call (see ControllerBase::getPassCall), and whether the call
  // goes through the virtual table (so the walk asks ahead for the header line too).
  struct PassEntry {
    ControllerBase* pController;
    void (*pCall)(ControllerBase&, uint32_t);
    bool bVirtual;
  };
  std::vector<PassEntry> m_vecTickPass;
  std::vector<PassEntry> m_vecPostTickPass;
  std::vector<PassEntry> m_vecFrameUpdatePass;
  // The controllers with a physics step, for their worlds' lists.
  std::vector<std::shared_ptr<ControllerBase>> m_vecPhysicsPass;
  // Every child joint of a walked controller, in walk and link order: the bearings (objects of
  // exactly that class, latched without a virtual call, so their first line is never fetched) and
  // the other joints; and the controllers a joint hosts, whose host joint is found again by id
  // each tick.
  std::vector<RotationalJoint*> m_vecLatchBearings;
  std::vector<Joint*> m_vecLatchJoints;
  std::vector<ControllerBase*> m_vecJointHosted;
  uint64_t m_uLatchRevision = 0;
  bool m_bPassesStale = true;
  // A world's controllers for its physics step; uUsed counts the entries this frame wrote.
  struct PhysicsList {
    std::vector<std::shared_ptr<ControllerBase>> vecControllers;
    size_t uUsed = 0;
  };
  std::map<uint16_t, PhysicsList> m_mapPhysicsLists;
  bool m_bOwnList = false;
  // The creation manager and its controller revision the walked list was taken at.
  const void* m_pSource = nullptr;
  uint64_t m_uSourceRevision = 0;
  static inline uint32_t s_uGameTick = 0;
};

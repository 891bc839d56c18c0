#pragma once
// The sounds and effects of collisions: a frame task beside the physics tasks that turns the
// contacts the physics steps recorded into effects near the listener. The work on the contacts
// needs the physics proxies, which sit above this library: the program hands the task that work
// (ICollisionEffectsFrame) when it initialises it. The task runs it once for every logic tick of
// the frame and hands over between two ticks like the physics tasks: after the first of two ticks
// it sets its tick event and waits for the game's, so the game's rotation of the recorded contacts
// (endTick, in the synchronised step) never overlaps the task reading them.
#include "core/math/MathTypes.h"
#include "core/task/Task.h"
#include "platform/concurrency/Event.h"

#include <cstdint>

// One frame's work on the recorded contacts; every call but rotate comes from the task's thread.
class ICollisionEffectsFrame {
public:
  virtual ~ICollisionEffectsFrame() = default;
  // The contacts of the step before this logic tick become events; impacts play, the nearest to
  // the listener first.
  virtual void processTick(const Vec3& listener) = 0;
  // After the frame's ticks: the looping effects move, fade and end.
  virtual void finishFrame(float fFrameTime, uint32_t uTicks) = 0;
  // Synchronised step at the end of a logic tick, no physics step running and the task waiting:
  // the contacts of the step just made become those the next tick reads, and the collision
  // callbacks the task gathered are queued for the scripts.
  virtual void endTick() = 0;
};

class CollisionEffects : public Task {
public:
  CollisionEffects();
  ~CollisionEffects() override;
  CollisionEffects(const CollisionEffects&) = delete;
  CollisionEffects& operator=(const CollisionEffects&) = delete;

  // pFrame and pGameTickEvent are kept, not owned; either may be null (then no contact work, or
  // no wait between two ticks).
  void init(ICollisionEffectsFrame* pFrame = nullptr, concurrency::Event* pGameTickEvent = nullptr);
  void run(float fFrameTime) override;
  concurrency::Event& getTickEvent() { return m_tickEvent; }
  void endTick();
  void setListenerPosition(const Vec3& position) { m_listenerPosition = position; }

  Vec3 m_listenerPosition{0.0f};
  uint32_t m_uRotations = 0;

private:
  ICollisionEffectsFrame* m_pFrame = nullptr;
  concurrency::Event* m_pGameTickEvent = nullptr;
  concurrency::Event m_tickEvent{concurrency::Event::Reset::Manual, false};
};

extern CollisionEffects* g_rigworkCollisionEffects;

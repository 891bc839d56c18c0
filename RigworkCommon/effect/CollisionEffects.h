#pragma once
// The sounds and effects of collisions: a frame task beside the physics tasks that turns the
// collisions buffered by the physics side into effects near the listener. So far the least of it:
// the task only keeps its done-event set, so that the logic task's hand-over between two ticks
// never waits on it, and the buffered lists rotate in the synchronised step.
#include "core/math/MathTypes.h"
#include "core/task/Task.h"
#include "platform/concurrency/Event.h"

#include <cstdint>

class CollisionEffects : public Task {
public:
  CollisionEffects();
  ~CollisionEffects() override;
  CollisionEffects(const CollisionEffects&) = delete;
  CollisionEffects& operator=(const CollisionEffects&) = delete;

  void init();
  void run(float fFrameTime) override;
  concurrency::Event& getTickEvent() { return m_tickEvent; }
  void rotateBuffers() { ++m_uRotations; }
  void setListenerPosition(const Vec3& position) { m_listenerPosition = position; }

  Vec3 m_listenerPosition{0.0f};
  uint32_t m_uRotations = 0;

private:
  concurrency::Event m_tickEvent{concurrency::Event::Reset::Manual, true};
};

extern CollisionEffects* g_rigworkCollisionEffects;

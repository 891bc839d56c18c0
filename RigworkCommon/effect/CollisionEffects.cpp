#include "effect/CollisionEffects.h"

#include "core/Assert.h"
#include "core/FrameGlobals.h"

CollisionEffects* g_rigworkCollisionEffects = nullptr;

CollisionEffects::CollisionEffects() {
  RW_ASSERT(g_rigworkCollisionEffects == nullptr);
  g_rigworkCollisionEffects = this;
}

CollisionEffects::~CollisionEffects() {
  if (g_rigworkCollisionEffects == this) g_rigworkCollisionEffects = nullptr;
}

void CollisionEffects::init(ICollisionEffectsFrame* pFrame, concurrency::Event* pGameTickEvent) {
  m_pFrame = pFrame;
  m_pGameTickEvent = pGameTickEvent;
}

void CollisionEffects::run(float fFrameTime) {
  const uint32_t uTicks = g_uTickCount;
  for (uint32_t i = 0; i < uTicks; ++i) {
    if (m_pFrame) m_pFrame->processTick(m_listenerPosition);
    if (i == 0 && uTicks > 1) {
      m_tickEvent.set();
      // Without the game's event there is no hand-over: the event stays set, so the game, which
      // waits for it between two ticks, never waits in vain.
      if (!m_pGameTickEvent) continue;
      m_pGameTickEvent->wait();
      m_tickEvent.reset();
    }
  }
  if (m_pFrame) m_pFrame->finishFrame(fFrameTime, uTicks);
}

void CollisionEffects::endTick() {
  ++m_uRotations;
  if (m_pFrame) m_pFrame->endTick();
}

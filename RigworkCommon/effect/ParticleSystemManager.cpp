#include "effect/ParticleSystemManager.h"

#include "core/Assert.h"

ParticleSystemManager* g_rigworkParticleSystemManager = nullptr;

ParticleSystemManager::ParticleSystemManager() {
  RW_ASSERT(g_rigworkParticleSystemManager == nullptr);
  g_rigworkParticleSystemManager = this;
}

ParticleSystemManager::~ParticleSystemManager() {
  if (g_rigworkParticleSystemManager == this) g_rigworkParticleSystemManager = nullptr;
}

void ParticleSystemManager::init() {}

void ParticleSystemManager::loadParticles(bool /*bFirst*/, bool /*bSecond*/) {}

bool ParticleSystemManager::finishLoading() {
  if (m_bLoadFinished) return false;
  m_bLoadFinished = true;
  return true;
}

void ParticleSystemManager::update(float /*fDt*/, const Vec3& /*worldVector*/) { ++m_uUpdates; }

void ParticleSystemManager::flushRequests() {}

void ParticleSystemManager::shutdown() {}

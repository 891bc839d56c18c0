#include "effect/ParticleSystemManager.h"

#include "core/Assert.h"

#include <glm/geometric.hpp>
#include <glm/matrix.hpp>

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

ParticleSystemManager::Camera ParticleSystemManager::viewCamera(const Mat4& view, float fDrawDistance) {
  const glm::mat4 world = glm::inverse(static_cast<const glm::mat4&>(view));
  Camera camera;
  camera.position = Vec3(world[3]);
  // A view looks down its negative third axis.
  const Vec3 back(world[2]);
  camera.forward = glm::length(back) > 0.0f ? -glm::normalize(back) : Vec3(0.0f, 1.0f, 0.0f);
  camera.fViewDistance = fDrawDistance;
  return camera;
}

ParticleSystemManager::Camera ParticleSystemManager::screenCamera(uint32_t uWidth, uint32_t uHeight) {
  const float w = float(uWidth), h = float(uHeight);
  Camera camera;
  camera.position = Vec3(w * h / 259200.0f, -500.0f, h * h / 259200.0f);
  camera.forward = Vec3(0.0f, 1.0f, 0.0f);
  camera.fViewDistance = 1000.0f;
  return camera;
}

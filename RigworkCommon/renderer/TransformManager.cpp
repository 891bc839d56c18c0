#include "renderer/TransformManager.h"

#include "core/Assert.h"

TransformManager* g_rigworkTransformManager = nullptr;

TransformManager::TransformManager() {
  RW_ASSERT(g_rigworkTransformManager == nullptr);
  g_rigworkTransformManager = this;
}

TransformManager::~TransformManager() {
  if (g_rigworkTransformManager == this) g_rigworkTransformManager = nullptr;
}

int32_t TransformManager::getTransformIndex(uint32_t uBodyId) const {
  auto it = m_mapIndices.find(uBodyId);
  return it == m_mapIndices.end() ? -1 : it->second;
}

int32_t TransformManager::addTransform(uint32_t uBodyId) {
  auto [it, bNew] = m_mapIndices.emplace(uBodyId, int32_t(m_mapIndices.size()));
  return it->second;
}

void TransformManager::setTransform(int32_t iIndex, const Mat4& matrix) {
  if (iIndex >= 0) m_mapTransforms[iIndex] = matrix;
}

void TransformManager::uploadBuffers() { ++m_uUploads; }

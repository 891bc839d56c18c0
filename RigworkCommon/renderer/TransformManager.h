#pragma once
// The GPU store of the world transforms of moving bodies, one slot per body id, uploaded once a
// frame. So far the least of it: the slots and the upload count; nothing is drawn from them yet.
// Main thread only.
#include "core/math/MathTypes.h"

#include <cstdint>
#include <unordered_map>

class TransformManager {
public:
  TransformManager();
  ~TransformManager();
  TransformManager(const TransformManager&) = delete;
  TransformManager& operator=(const TransformManager&) = delete;

  // Frees the one instance (the game instance's deleter).
  static void destroyInstance(TransformManager* pManager) { delete pManager; }

  // The slot of a body; -1 when it has none.
  int32_t getTransformIndex(uint32_t uBodyId) const;
  int32_t addTransform(uint32_t uBodyId);
  void setTransform(int32_t iIndex, const Mat4& matrix);
  // The matrix of a slot; the identity for a slot that was never set.
  Mat4 getTransform(int32_t iIndex) const {
    auto it = m_mapTransforms.find(iIndex);
    return it == m_mapTransforms.end() ? Mat4(glm::mat4(1.0f)) : it->second;
  }
  // Once a frame before rendering: the changed slots go to the device.
  void uploadBuffers();
  uint32_t getUploadCount() const { return m_uUploads; }

private:
  std::unordered_map<uint32_t, int32_t> m_mapIndices;
  std::unordered_map<int32_t, Mat4> m_mapTransforms;
  uint32_t m_uUploads = 0;
};

extern TransformManager* g_rigworkTransformManager;

#pragma once
// The store of object transforms that shaders read on the GPU: every moving object (a body of a
// creation, a blueprint ghost, an editor entity, a preview) gets a small index into one array of
// 4 x 4 matrices, and once a frame the whole array goes into constant buffers "CB_TRANSFORMS" of
// 1024 matrices each (page p holds indices p x 1024 .. p x 1024 + 1023; shaders bind page p at
// vertex constant slot 7). Callers know their objects by an id of one of two kinds; the manager
// maps each id to its index. Indices 0 to 5 are never handed out and stay the identity unless
// written by index. One instance at a time (g_rigworkTransformManager), made by the game instance,
// the menu scene or an editor. Main thread, except createTransform, which may run on loading
// threads (it alone takes the lock).
#include "core/math/MathTypes.h"
#include "core/math/Transform.h"

#include <cstdint>
#include <mutex>
#include <unordered_map>
#include <vector>

class BufferResource;

enum TransformKind : int32_t {
  TransformKind_Body = 0,   // the id of a body
  TransformKind_Custom = 1, // an id of the caller's own
  TransformKind_COUNT = 2,
};

class TransformManager {
public:
  static constexpr uint32_t kMatricesPerBuffer = 1024;
  static constexpr uint32_t kFirstIndex = 6;
  static constexpr uint32_t kConstantSlot = 7;

  TransformManager();
  ~TransformManager();
  TransformManager(const TransformManager&) = delete;
  TransformManager& operator=(const TransformManager&) = delete;

  // Frees the one instance (the owners' deleter).
  static void destroyInstance(TransformManager* pManager) { delete pManager; }

  // A new index for the id with the rotation and translation of the matrix; an id already present
  // keeps its old entry, the new index is still returned and written.
  uint32_t createTransform(uint32_t uId, TransformKind eKind, const Mat4& worldMatrix);
  // Frees the id's index (its matrix stays as it was); a missing id is logged and changes nothing.
  void destroyTransform(uint32_t uId, TransformKind eKind);
  // The id's index; a missing id is logged and gives 1.
  uint32_t getTransformIndex(uint32_t uId, TransformKind eKind) const;
  // Whether a body id has an index.
  bool hasTransform(uint32_t uBodyId) const;
  // The body's matrix, when the body has an index.
  void updateTransform(uint32_t uBodyId, const Mat4& worldMatrix);
  // Stores the rotation and translation of the matrix (scale and shear do not reach the shaders).
  void setTransform(uint32_t uIndex, const Mat4& worldMatrix);
  // The stored position and rotation as a transform (scale 1).
  Transform getTransform(uint32_t uIndex) const;
  // The stored matrix; the identity for an index past the array.
  Mat4 getMatrix(uint32_t uIndex) const;
  // A fresh index (a freed one first, last in first out); grows the array and adds a buffer every
  // 1024 indices.
  uint32_t allocateIndex();
  // Writes each page whose matrices changed since its last write into its buffer (one map and copy
  // per page); the number of pages written.
  uint32_t uploadBuffers();

  uint32_t getMatrixCount() const { return uint32_t(m_matrices.size()); }
  uint32_t getBufferCount() const { return uint32_t(m_buffers.size()); }
  // The buffer of a page (null past the last, or when there is no device).
  BufferResource* getPageBuffer(uint32_t uPage) const {
    return uPage < m_buffers.size() ? m_buffers[uPage] : nullptr;
  }
  uint32_t getUploadCount() const { return m_uUploads; }

private:
  void addPage();

  std::mutex m_mutex;
  uint32_t m_uNextIndex = kFirstIndex;
  std::vector<uint32_t> m_freeIndices;
  std::unordered_map<uint32_t, uint32_t> m_idToIndex[TransformKind_COUNT];
  std::vector<Mat4> m_matrices;
  std::vector<BufferResource*> m_buffers;
  // Per page: a matrix changed since the page was last written to its buffer.
  std::vector<uint8_t> m_vecPageChanged;
  uint32_t m_uUploads = 0;
};

extern TransformManager* g_rigworkTransformManager;

/*
 * Keeps object matrices in pages of 1024 and copies the changed pages to constant buffers.
 * Creating a transform takes an index, records it under the caller's id and writes the matrix;
 * updates find the index again and go through setTransform, which flags the page. uploadBuffers
 * then writes the flagged pages and clears their flags. The matrix array, the page flags and the
 * buffer list grow together, so one page number serves all three.
 */
#include "renderer/TransformManager.h"

#include "Resources/BufferResource.h"
#include "Resources/ResourceManager.h"
#include "core/Assert.h"
#include "core/Log.h"
#include "renderer/dx11/d3d11_device.h"

#include <glm/gtc/quaternion.hpp>

TransformManager* g_rigworkTransformManager = nullptr;

TransformManager::TransformManager() {
  RW_ASSERT(g_rigworkTransformManager == nullptr);
  g_rigworkTransformManager = this;
  // The first page exists from the start, so the reserved indices below kFirstIndex can be read at
  // once as identities.
  addPage();
}

TransformManager::~TransformManager() {
  if (g_rigworkResourceManager)
    for (BufferResource* pBuffer : m_buffers)
      if (pBuffer) g_rigworkResourceManager->destroyBuffer(pBuffer);
  RW_ASSERT(g_rigworkTransformManager);
  g_rigworkTransformManager = nullptr;
}

void TransformManager::addPage() {
  m_matrices.resize(m_matrices.size() + kMatricesPerBuffer, Mat4::identity);
  // A new page starts out flagged, so its identities reach the buffer even if no matrix is set.
  m_vecPageChanged.push_back(1);
  BufferResource* pBuffer = nullptr;
  // Without a device (tools and tests that draw nothing) the matrices are kept without buffers.
  if (g_rigworkResourceManager && rend::D3D11Device::getInstance()) {
    pBuffer = g_rigworkResourceManager->createBuffer(nullptr, uint64_t(kMatricesPerBuffer) * sizeof(Mat4),
                                                     sizeof(Mat4), resource::BufferType_Constant,
                                                     "CB_TRANSFORMS", resource::BufferUsage_Dynamic);
    RW_ASSERT(pBuffer);
  }
  // A null is stored too, keeping the buffer list in step with the page numbers.
  m_buffers.push_back(pBuffer);
}

// Takes no lock itself: createTransform calls it with m_mutex held, and locking that mutex again
// would deadlock.
uint32_t TransformManager::allocateIndex() {
  if (!m_freeIndices.empty()) {
    const uint32_t uIndex = m_freeIndices.back();
    m_freeIndices.pop_back();
    return uIndex;
  }
  // When index 1024 is next and the array holds 1024 matrices, a second page is added and 1024
  // becomes its first entry.
  if (m_uNextIndex >= m_matrices.size()) addPage();
  return m_uNextIndex++;
}

uint32_t TransformManager::createTransform(uint32_t uId, TransformKind eKind, const Mat4& worldMatrix) {
  std::lock_guard lock(m_mutex);
  const uint32_t uIndex = allocateIndex();
  if (eKind >= 0 && eKind < TransformKind_COUNT) m_idToIndex[eKind].emplace(uId, uIndex);
  setTransform(uIndex, worldMatrix);
  return uIndex;
}

void TransformManager::destroyTransform(uint32_t uId, TransformKind eKind) {
  auto* pTable = eKind >= 0 && eKind < TransformKind_COUNT ? &m_idToIndex[eKind] : nullptr;
  // For a kind out of range the iterator is only a placeholder; the test of pTable comes first, so
  // it is never compared.
  auto it = pTable ? pTable->find(uId) : decltype(m_idToIndex[0].find(uId)){};
  if (!pTable || it == pTable->end()) {
    RW_LOG_ERROR("Destroy custom transform: No transform at id ", uId, " found.");
    return;
  }
  // The index is the next one handed out, so a copy of it kept elsewhere would then refer to
  // another object.
  m_freeIndices.push_back(it->second);
  pTable->erase(it);
}

uint32_t TransformManager::getTransformIndex(uint32_t uId, TransformKind eKind) const {
  if (eKind >= 0 && eKind < TransformKind_COUNT) {
    auto it = m_idToIndex[eKind].find(uId);
    if (it != m_idToIndex[eKind].end()) return it->second;
  }
  RW_LOG_ERROR("Get transform idx: No transform at id ", uId, " found.");
  // Index 1 is among the reserved ones, so the result can always be used to read the array.
  return 1;
}

bool TransformManager::hasTransform(uint32_t uBodyId) const {
  return m_idToIndex[TransformKind_Body].count(uBodyId) != 0;
}

// An unknown body is passed over without a log entry, unlike in getTransformIndex.
void TransformManager::updateTransform(uint32_t uBodyId, const Mat4& worldMatrix) {
  auto it = m_idToIndex[TransformKind_Body].find(uBodyId);
  if (it != m_idToIndex[TransformKind_Body].end()) setTransform(it->second, worldMatrix);
}

void TransformManager::setTransform(uint32_t uIndex, const Mat4& worldMatrix) {
  if (uIndex >= m_matrices.size()) return;
  // The columns are normalised first: the conversion reads a pure rotation.
  glm::mat3 basis(worldMatrix);
  // A column (0, 2, 0) becomes (0, 1, 0); one of length zero is left alone to avoid dividing by
  // zero.
  for (int i = 0; i < 3; ++i)
    if (const float fLength = glm::length(basis[i]); fLength > 0.0f) basis[i] /= fLength;
  const glm::quat q = glm::quat_cast(basis);
  glm::mat4 stored = glm::mat4_cast(glm::normalize(q));
  stored[3] = glm::vec4(glm::vec3(worldMatrix[3]), 1.0f);
  Mat4& slot = m_matrices[uIndex];
  // Writing an unchanged pose must not flag the page, or objects at rest would cost an upload each
  // frame.
  if (slot == Mat4(stored)) return;
  slot = stored;
  m_vecPageChanged[uIndex / kMatricesPerBuffer] = 1;
}

Transform TransformManager::getTransform(uint32_t uIndex) const {
  Transform transform;
  // An index past the array gives a default transform.
  if (uIndex >= m_matrices.size()) return transform;
  const Mat4& m = m_matrices[uIndex];
  transform.setPosition(Vec3(m[3]));
  transform.setRotation(glm::normalize(glm::quat_cast(glm::mat3(m))));
  return transform;
}

Mat4 TransformManager::getMatrix(uint32_t uIndex) const {
  return uIndex < m_matrices.size() ? m_matrices[uIndex] : Mat4::identity;
}

// The upload count rises on each call, even when no page needs writing.
uint32_t TransformManager::uploadBuffers() {
  ++m_uUploads;
  // A page none of whose matrices changed since its last upload keeps what the GPU has.
  uint32_t uWritten = 0;
  for (size_t i = 0; i < m_buffers.size(); ++i) {
    if (!m_buffers[i] || !m_vecPageChanged[i]) continue;
    // Pages are written whole; page 2 starts at matrix 2048.
    m_buffers[i]->writeData(&m_matrices[i * kMatricesPerBuffer], uint64_t(kMatricesPerBuffer) * sizeof(Mat4));
    m_vecPageChanged[i] = 0;
    ++uWritten;
  }
  return uWritten;
}

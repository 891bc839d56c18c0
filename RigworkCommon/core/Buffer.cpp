/*
 * Owns one heap block through allocate and release, which the constructors, assignments and
 * destructor share. Size and pointer change together, so an empty buffer is null with size 0.
 */
#include "core/Buffer.h"

#include "core/Assert.h"
#include "core/memory/MemoryManager.h"

#include <cstdlib>
#include <cstring>
#include <utility>

Buffer::Buffer(uint32_t uSize) { allocate(uSize); }

Buffer::Buffer(const void* pData, uint32_t uSize) {
  if (allocate(uSize) && uSize > 0) std::memcpy(m_pData, pData, uSize);
}

Buffer::Buffer(const Buffer& other) {
  if (allocate(other.m_uSize) && other.m_uSize > 0) std::memcpy(m_pData, other.m_pData, other.m_uSize);
}

Buffer::Buffer(Buffer&& other) noexcept
    : m_pData(std::exchange(other.m_pData, nullptr)), m_uSize(std::exchange(other.m_uSize, 0)) {}

Buffer& Buffer::operator=(const Buffer& other) {
  if (this == &other) return *this;
  RW_ASSERT(m_pData == nullptr);
  if (allocate(other.m_uSize) && other.m_uSize > 0) std::memcpy(m_pData, other.m_pData, other.m_uSize);
  return *this;
}

Buffer& Buffer::operator=(Buffer&& other) noexcept {
  if (this != &other) {
    release();
    m_pData = std::exchange(other.m_pData, nullptr);
    m_uSize = std::exchange(other.m_uSize, 0);
  }
  return *this;
}

Buffer::~Buffer() { release(); }

bool Buffer::allocate(uint32_t uSize) {
  release();
  // Size 0 succeeds without a block, hence the callers' extra size test before memcpy. On failure
  // the old bytes are already gone and the buffer stays empty.
  if (uSize == 0) return true;
  m_pData = static_cast<uint8_t*>(RW_LINEAR_ALLOC(uSize));
  if (m_pData == nullptr) return false;
  m_uSize = uSize;
  return true;
}

void Buffer::release() {
  // Freeing null does nothing, so releasing twice or after a move is harmless.
  std::free(m_pData);
  m_pData = nullptr;
  m_uSize = 0;
}

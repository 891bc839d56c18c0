#pragma once
// An owned block of bytes. Copying allocates a new block of the same size and copies the bytes.
#include <cstdint>

class Buffer {
public:
  Buffer() = default;
  explicit Buffer(uint32_t uSize);
  Buffer(const void* pData, uint32_t uSize);
  Buffer(const Buffer& other);
  Buffer(Buffer&& other) noexcept;
  // The target must not hold a block yet (asserts "m_pData == nullptr"); a held block is
  // released first so that nothing leaks.
  Buffer& operator=(const Buffer& other);
  Buffer& operator=(Buffer&& other) noexcept;
  ~Buffer();

  // Allocates uSize bytes (releasing any held block); false when the allocation failed.
  bool allocate(uint32_t uSize);
  void release();

  uint8_t* data() { return m_pData; }
  const uint8_t* data() const { return m_pData; }
  uint32_t size() const { return m_uSize; }
  bool empty() const { return m_uSize == 0; }

  uint8_t* m_pData = nullptr;
  uint32_t m_uSize = 0;
};

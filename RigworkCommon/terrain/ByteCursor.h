#pragma once
// A bounded little-endian cursor over bytes of a tile or prefab record: every read checks what is
// left, and the first failure sticks (later reads give zeros and the cursor stays not ok).
#include "core/Uuid.h"
#include "core/math/MathTypes.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace terrain {

class ByteCursor {
public:
  ByteCursor(const uint8_t* pData, size_t uSize, size_t uOffset = 0)
      : m_pData(pData), m_uSize(uSize), m_uPos(uOffset) {
    if (m_uPos > m_uSize) m_bOk = false;
  }

  bool ok() const { return m_bOk; }
  void fail() { m_bOk = false; }
  size_t position() const { return m_uPos; }
  size_t remaining() const { return m_bOk ? m_uSize - m_uPos : 0; }

  bool bytes(void* pOut, size_t uCount) {
    if (!m_bOk || uCount > m_uSize - m_uPos) return m_bOk = false;
    if (uCount != 0) std::memcpy(pOut, m_pData + m_uPos, uCount);
    m_uPos += uCount;
    return true;
  }
  bool skip(size_t uCount) {
    if (!m_bOk || uCount > m_uSize - m_uPos) return m_bOk = false;
    m_uPos += uCount;
    return true;
  }
  template <typename T> bool value(T& out) { return bytes(&out, sizeof(T)); }
  template <typename T> T value() {
    T v{};
    bytes(&v, sizeof(T));
    return v;
  }
  uint8_t u8() { return value<uint8_t>(); }
  uint32_t u32() { return value<uint32_t>(); }
  Vec3 vec3() {
    float arr[3] = {};
    bytes(arr, sizeof(arr));
    return Vec3(arr[0], arr[1], arr[2]);
  }
  // Stored x, y, z, w.
  Quat quat() {
    float arr[4] = {};
    bytes(arr, sizeof(arr));
    return Quat(arr[3], arr[0], arr[1], arr[2]);
  }
  Uuid uuid() {
    Uuid uuid;
    bytes(uuid.m_arrBytes.data(), 16);
    return uuid;
  }
  std::string text(size_t uLength) {
    if (!m_bOk || uLength > m_uSize - m_uPos) {
      m_bOk = false;
      return {};
    }
    std::string s(reinterpret_cast<const char*>(m_pData + m_uPos), uLength);
    m_uPos += uLength;
    return s;
  }
  std::string shortText() { return text(u8()); }
  std::string longText() { return text(u32()); }

protected:
  const uint8_t* m_pData;
  size_t m_uSize;
  size_t m_uPos;
  bool m_bOk = true;
};

} // namespace terrain

#pragma once
// Hashing and ordering of uuids as the shape database keys them: the 16 bytes folded with the
// boost-style combine step from a zero seed, and ordered maps comparing the bytes as signed.
#include "core/Uuid.h"

#include <cstddef>
#include <cstdint>

inline uint64_t hashUuid(const Uuid& uuid) {
  uint64_t h = 0;
  for (uint8_t b : uuid.m_arrBytes)
    h ^= uint64_t(b) + 0x9E3779B9ull + (h << 6) + (h >> 2);
  return h;
}

struct ShapeUuidHash {
  size_t operator()(const Uuid& uuid) const noexcept { return size_t(hashUuid(uuid)); }
};

struct UuidSignedLess {
  bool operator()(const Uuid& a, const Uuid& b) const noexcept {
    for (size_t i = 0; i < 16; ++i) {
      const int8_t x = int8_t(a.m_arrBytes[i]), y = int8_t(b.m_arrBytes[i]);
      if (x != y) return x < y;
    }
    return false;
  }
};

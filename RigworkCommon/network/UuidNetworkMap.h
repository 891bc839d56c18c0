#pragma once
// 16-bit network ids standing in for content uuids on the wire, in the order the content adds
// them, per domain (0 shapes, 2 harvestables). Id 0 is the nil uuid; 0xFFFF answers an unknown
// uuid. Filled while the content loads, read afterwards; no lock.
#include <array>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "core/Uuid.h"

class UuidNetworkMap {
public:
  static constexpr uint32_t kDomainCount = 4;
  static constexpr uint16_t kUnknown = 0xFFFF;

  UuidNetworkMap();
  ~UuidNetworkMap();
  UuidNetworkMap(const UuidNetworkMap&) = delete;
  UuidNetworkMap& operator=(const UuidNetworkMap&) = delete;

  // A domain holds at most 0xFFFF uuids (ids 0 to 0xFFFE); further ones are refused with an error.
  void addUuid(uint32_t eDomain, const Uuid& uuid);
  uint16_t getNetworkId(uint32_t eDomain, const Uuid& uuid) const;
  // The nil uuid for an id beyond the domain's list.
  Uuid getUuid(uint32_t eDomain, uint16_t uId) const;

private:
  struct UuidHash {
    size_t operator()(const Uuid& uuid) const noexcept;
  };
  std::array<std::vector<Uuid>, kDomainCount> m_arrVecUuidOrdered;
  std::array<std::unordered_map<Uuid, uint16_t, UuidHash>, kDomainCount> m_arrMapUuidToUint16;
};

inline UuidNetworkMap* g_rigworkUuidNetworkMap = nullptr;

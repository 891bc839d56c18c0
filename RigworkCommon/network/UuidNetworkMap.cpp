/*
 * Keeps two views of each domain in step: a list that turns an id into a uuid by position, and a
 * hash map for the way back. An id is just the uuid's place in the list, so both ends must add the
 * same uuids in the same order.
 */
#include "network/UuidNetworkMap.h"

#include <cstring>

#include "core/Assert.h"
#include "core/Log.h"

size_t UuidNetworkMap::UuidHash::operator()(const Uuid& uuid) const noexcept {
  uint8_t arrBytes[16];
  std::memcpy(arrBytes, &uuid, 16);
  uint64_t h = 0;
  // The shifts of h make a byte's position count, so the same bytes in another order normally hash
  // differently.
  for (uint8_t b : arrBytes)
    h ^= uint64_t(b) + 0x9E3779B9ull + (h << 6) + (h >> 2);
  return size_t(h);
}

UuidNetworkMap::UuidNetworkMap() {
  RW_ASSERT(g_rigworkUuidNetworkMap == nullptr);
  g_rigworkUuidNetworkMap = this;
  // The nil uuid goes in first in each domain, which gives it id 0.
  for (uint32_t d = 0; d < kDomainCount; ++d)
    addUuid(d, Uuid());
}

UuidNetworkMap::~UuidNetworkMap() {
  if (g_rigworkUuidNetworkMap == this) g_rigworkUuidNetworkMap = nullptr;
}

void UuidNetworkMap::addUuid(uint32_t eDomain, const Uuid& uuid) {
  if (eDomain >= kDomainCount) return;
  // 0xFFFF means "not held", and a longer list would wrap onto the nil uuid's id 0.
  if (m_arrVecUuidOrdered[eDomain].size() >= kUnknown) {
    RW_LOG_ERROR("Network id domain ", eDomain, " is full; ", uuid.toString(), " gets no network id");
    return;
  }
  const uint16_t uId = uint16_t(m_arrVecUuidOrdered[eDomain].size());
  m_arrVecUuidOrdered[eDomain].push_back(uuid);
  // emplace keeps an existing entry. A uuid added twice takes a second place in the list, and
  // getNetworkId still answers the first id, while both ids lead back to the uuid.
  m_arrMapUuidToUint16[eDomain].emplace(uuid, uId);
}

uint16_t UuidNetworkMap::getNetworkId(uint32_t eDomain, const Uuid& uuid) const {
  if (eDomain >= kDomainCount) return kUnknown;
  auto it = m_arrMapUuidToUint16[eDomain].find(uuid);
  if (it == m_arrMapUuidToUint16[eDomain].end()) {
    RW_ASSERT_TEXT("it != m_arrMapUuidToUint16[eDomain].end()");
    return kUnknown;
  }
  return it->second;
}

Uuid UuidNetworkMap::getUuid(uint32_t eDomain, uint16_t uId) const {
  if (eDomain >= kDomainCount || uId >= m_arrVecUuidOrdered[eDomain].size()) {
    RW_ASSERT_TEXT("uint16 < m_arrVecUuidOrdered[eDomain].size()");
    return Uuid();
  }
  return m_arrVecUuidOrdered[eDomain][uId];
}

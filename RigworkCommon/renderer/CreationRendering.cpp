#include "renderer/CreationRendering.h"

uint32_t CreationRendering::create(const Description& description) {
  // The serial wraps within its 30 bits and skips ids still in use.
  uint32_t uRenderId = kNone;
  do {
    const uint32_t uSerial = m_uNextSerial++ & 0x3FFFFFFFu;
    uRenderId = (uint32_t(description.eKind) << 30) | uSerial;
  } while (uRenderId == kNone || m_mapInstances.count(uRenderId));
  m_mapInstances.emplace(uRenderId, description);
  return uRenderId;
}

bool CreationRendering::update(uint32_t uRenderId, const Description& description) {
  auto it = m_mapInstances.find(uRenderId);
  if (it == m_mapInstances.end()) return false;
  it->second = description;
  return true;
}

bool CreationRendering::remove(uint32_t uRenderId) { return m_mapInstances.erase(uRenderId) != 0; }

const CreationRendering::Description* CreationRendering::find(uint32_t uRenderId) const {
  auto it = m_mapInstances.find(uRenderId);
  return it == m_mapInstances.end() ? nullptr : &it->second;
}

size_t CreationRendering::getInstanceCount(GroupKind eKind) const {
  size_t uCount = 0;
  for (const auto& [uId, description] : m_mapInstances)
    if (description.eKind == eKind) ++uCount;
  return uCount;
}

#include "savedb/DatabaseManager.h"

#include <cstdlib>
#include <utility>

DatabaseManager::UpdateData::UpdateData(uint32_t uSequenceNumber, uint32_t uGameTick, uint8_t* pObjectData,
                                        uint32_t uObjectDataSize)
    : m_uSequenceNumber(uSequenceNumber), m_uGameTick(uGameTick), m_pObjectData(pObjectData),
      m_uObjectDataSize(pObjectData != nullptr ? uObjectDataSize : 0) {}

DatabaseManager::UpdateData::~UpdateData() { releaseObjectData(); }

DatabaseManager::UpdateData::UpdateData(UpdateData&& other) noexcept
    : m_uSequenceNumber(other.m_uSequenceNumber), m_uGameTick(other.m_uGameTick),
      m_pObjectData(std::exchange(other.m_pObjectData, nullptr)),
      m_uObjectDataSize(std::exchange(other.m_uObjectDataSize, 0)), m_bsUniqueIds(std::move(other.m_bsUniqueIds)),
      m_vecScriptData(std::move(other.m_vecScriptData)), m_vecGenericData(std::move(other.m_vecGenericData)) {}

DatabaseManager::UpdateData& DatabaseManager::UpdateData::operator=(UpdateData&& other) noexcept {
  if (this != &other) {
    releaseObjectData();
    m_uSequenceNumber = other.m_uSequenceNumber;
    m_uGameTick = other.m_uGameTick;
    m_pObjectData = std::exchange(other.m_pObjectData, nullptr);
    m_uObjectDataSize = std::exchange(other.m_uObjectDataSize, 0);
    m_bsUniqueIds = std::move(other.m_bsUniqueIds);
    m_vecScriptData = std::move(other.m_vecScriptData);
    m_vecGenericData = std::move(other.m_vecGenericData);
  }
  return *this;
}

void DatabaseManager::UpdateData::releaseObjectData() {
  std::free(m_pObjectData);
  m_pObjectData = nullptr;
  m_uObjectDataSize = 0;
}

#pragma once
// Turns the object blobs of an older save into the current record forms. Only its set-up exists
// so far: the save version and the tables the upgrade steps read. Lives for one upgrade.
#include "core/Uuid.h"

#include <cstdint>
#include <map>

class DatabaseBlobUpgrader {
public:
  // Saves up to this version name shapes by number and need the legacy id table.
  static constexpr int32_t kLastNumericIdVersion = 10;

  // Builds the legacy id table for old saves; throws MissingUuidException when a shape set entry
  // cannot be read.
  explicit DatabaseBlobUpgrader(int32_t iSaveVersion);

  int32_t getSaveVersion() const { return m_iSaveVersion; }
  const std::map<int32_t, Uuid>& getLegacyShapeIds() const { return m_mapLegacyShapeIds; }

private:
  int32_t m_iSaveVersion;
  std::map<int32_t, Uuid> m_mapLegacyShapeIds;
  // Filled by the upgrade steps as they renumber objects.
  std::map<uint32_t, uint32_t> m_mapRenumberedIds;
  std::map<uint32_t, Uuid> m_mapObjectUuids;
};

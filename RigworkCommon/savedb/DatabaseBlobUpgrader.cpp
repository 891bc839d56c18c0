#include "savedb/DatabaseBlobUpgrader.h"

#include "network/LegacyShapeIds.h"

DatabaseBlobUpgrader::DatabaseBlobUpgrader(int32_t iSaveVersion) : m_iSaveVersion(iSaveVersion) {
  if (iSaveVersion <= kLastNumericIdVersion) m_mapLegacyShapeIds = NetObjUtil::buildLegacyShapeIdMap();
}

#pragma once
// Turns the stored records of an older save into the records of the current save version. Every
// kind's layout changed in steps over the versions; each step ("stage") reads the layout of its
// range of versions and writes the next one, and a record passes through every stage from the
// save's version on. One upgrader serves one upgrade: the joint records leave settings in it that
// the controller records of the same save pick up, so joints are upgraded before controllers.
//
// Streams: object records are a u16 length (counting itself) and the row; keyed-data records a
// u32 length (counting itself) and the row. Output records are framed again with their new length.
// A record whose payload cannot be decompressed or compressed is refused (logged, left out), never
// written back damaged; the other checks only report through the assertion handler.
#include "core/RigworkException.h"
#include "core/Uuid.h"

#include <cstdint>
#include <map>

class BitStream;

class DatabaseBlobUpgrader {
public:
  // Saves up to this version name shapes by number and need the legacy id table.
  static constexpr int32_t kLastNumericIdVersion = 10;
  static constexpr int32_t kCurrentVersion = 27;

  // Builds the legacy id table for old saves; throws MissingUuidException when a shape set entry
  // cannot be read.
  explicit DatabaseBlobUpgrader(int32_t iSaveVersion);
  // With a given legacy id table (tests, tools).
  DatabaseBlobUpgrader(int32_t iSaveVersion, std::map<int32_t, Uuid> mapLegacyShapeIds);

  int32_t getSaveVersion() const { return m_iSaveVersion; }
  const std::map<int32_t, Uuid>& getLegacyShapeIds() const { return m_mapLegacyShapeIds; }

  struct RotationalJointSettings {
    uint32_t uMode = 0;
    uint64_t uFirst = 0;
    uint64_t uSecond = 0;
  };
  const std::map<int32_t, uint8_t>& getSpringStiffnessMap() const { return m_springStiffnessMap; }
  const std::map<int32_t, RotationalJointSettings>& getRotationalJointMap() const {
    return m_rotationalJointMap;
  }

  // ---- the steps of an upgrade (each reads in from its read offset and appends to out) ----
  // Object records of one table. Throws UpgradeFailedException for a shape id of a numbered save
  // that the legacy table does not know.
  void upgradeObjectBlobs(int32_t iVersion, BitStream& in, BitStream& out);
  // Player rows of saves below 19 into generic-data records (channel 4) of the version-19 layout.
  void convertPlayerRows(int32_t iVersion, BitStream& in, BitStream& out);
  static void upgradeScriptDataRecords(int32_t iVersion, BitStream& in, BitStream& out);
  static void upgradeGenericDataRecords(int32_t iVersion, BitStream& in, BitStream& out);
  static void convertGenericDataUuidRecords(int32_t iVersion, BitStream& in, BitStream& out);
  static void convertUuidDataRecords(int32_t iVersion, BitStream& in, BitStream& out);

  // The key uuid of an old numbered script data channel (nil, with an assertion, for a channel
  // that never held script data).
  static Uuid scriptChannelUuid(uint32_t uChannel);
  // The key uuid of an old numbered generic data channel (nil beyond the table).
  static Uuid genericChannelUuid(uint32_t uChannel);

  // The kind upgrades, on the record's part after its key fields; the part is rewritten in place.
  void upgradeRigidBodyBlob(int32_t iVersion, uint8_t uSubType, BitStream& part) const;
  void upgradeChildShapeBlob(int32_t iVersion, uint8_t uSubType, BitStream& part) const;
  void upgradeJointBlob(int32_t iVersion, uint8_t uSubType, BitStream& part);
  void upgradeControllerBlob(int32_t iVersion, uint8_t uSubType, BitStream& part) const;
  static void upgradeContainerBlob(int32_t iVersion, BitStream& part);
  static void upgradeToolBlob(int32_t iVersion, BitStream& part);
  static void upgradeUnitBlob(int32_t iVersion, BitStream& part);

private:
  int32_t m_iSaveVersion;
  std::map<int32_t, Uuid> m_mapLegacyShapeIds;
  std::map<int32_t, uint8_t> m_springStiffnessMap;
  std::map<int32_t, RotationalJointSettings> m_rotationalJointMap;
};

// The records of a save from before the current version through the upgrader that opening such a
// save runs, stage by stage up to the current layout: object records of every kind, player rows,
// and the script and generic data records. A damaged or hand-edited old save may crash nothing,
// read outside a record or allocate without bound; a record the upgrader cannot read is refused
// (an upgrade failure, or the record left out), never written back past its bytes.
//
// Input: one byte of the save's version (1 to the current one), one byte choosing the step (low
// three bits) and whether the legacy shape table knows a few ids (bit 3); then the bytes.
#include "FuzzSupport.h"

#include "core/RigworkException.h"
#include "core/Uuid.h"
#include "core/io/BitStream.h"
#include "savedb/DatabaseBlobUpgrader.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t uSize) {
  fuzz::quietAsserts();
  if (uSize < 2 || uSize > 0x40000) return 0;
  const int32_t iVersion = 1 + pData[0] % DatabaseBlobUpgrader::kCurrentVersion;
  const uint8_t uStep = pData[1];
  // A numbered save names its shapes through the legacy table: a few ids known, others not.
  std::map<int32_t, Uuid> mapLegacy;
  if (uStep & 0x08)
    for (int32_t i = 0; i < 16; ++i)
      mapLegacy[i] = Uuid::fromString("a0000000-0000-4000-8000-0000000000" +
                                      std::string(1, "0123456789abcdef"[i]) + "0");
  DatabaseBlobUpgrader upgrader(iVersion, mapLegacy);
  BitStream in(pData + 2, uint32_t(uSize - 2), false);
  BitStream out;
  try {
    switch ((uStep & 7) % 7) {
    case 0:
    case 1:
      upgrader.upgradeObjectBlobs(iVersion, in, out);
      break;
    case 2:
      upgrader.convertPlayerRows(iVersion, in, out);
      break;
    case 3:
      DatabaseBlobUpgrader::upgradeScriptDataRecords(iVersion, in, out);
      break;
    case 4:
      DatabaseBlobUpgrader::upgradeGenericDataRecords(iVersion, in, out);
      break;
    case 5:
      DatabaseBlobUpgrader::convertGenericDataUuidRecords(iVersion, in, out);
      break;
    case 6:
      DatabaseBlobUpgrader::convertUuidDataRecords(iVersion, in, out);
      break;
    }
  } catch (const RigworkException&) {
    // A refused upgrade: the save is not opened.
  }
  return 0;
}

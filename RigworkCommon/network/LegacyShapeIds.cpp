/*
 * Builds the table from old shape numbers to uuids. The built-in items go in first, then the
 * blocks and parts of each set file in list order, and because insertion never replaces an entry,
 * that order decides who wins a shared number. The helpers throw plain runtime errors for a bad
 * entry, and the builder turns them into one exception that names the set file.
 */
#include "network/LegacyShapeIds.h"

#include "core/RigworkException.h"
#include "core/Util.h"
#include "core/UuidConstants.h"

#include <json/json.h>

#include <string>

const std::array<const Uuid*, 6> LegacyShapeId::kBuiltInUuids = {
    &UidGuideTool, &UidTool20001, &UidModeTool, &UidPaintTool, &UidTool20004, &UidHandbookTool};

namespace {

bool readJson(const std::string& sPath, Json::Value& root) {
  const std::string sText = readFileToString(sPath);
  if (sText.empty()) return false;
  std::string sErrors;
  return parseJsonText(sText, root, sErrors);
}

// Only numbers (and booleans, as the clamped conversion takes them) are ids; anything else in the
// field means the entry cannot be mapped.
int32_t readId(const Json::Value& value) {
  if (!value.isNumeric() && !value.isBool()) throw std::runtime_error("id is not a number");
  return jsonAsIntClamped(value);
}

Uuid readUuid(const Json::Value& entry) {
  const Json::Value& value = entry["uuid"];
  if (!value.isString()) throw std::runtime_error("uuid is not text");
  Uuid uuid;
  if (!Uuid::tryParse(value.asString(), uuid)) throw std::runtime_error("uuid does not parse");
  return uuid;
}

// Blocks were numbered from 1 and parts from 0 in one key space, hence the block's minus one.
void readList(const Json::Value& list, bool bBlocks, LegacyShapeIdMap& map) {
  if (!list.isArray()) return;
  for (const Json::Value& entry : list) {
    if (!entry.isObject()) throw std::runtime_error("entry is not an object");
    int64_t iKey = -1;
    if (bBlocks) {
      // A block with a null legacyId falls back to its id, whereas a part with a null legacyId
      // throws in readId.
      if (entry.isMember("legacyId") && !entry["legacyId"].isNull()) {
        // Block 1 becomes key 0, and block 0 becomes -1, which is dropped below.
        iKey = int64_t{readId(entry["legacyId"])} - 1;
      } else if (entry.isMember("id") && !entry["id"].isNull()) {
        iKey = int64_t{readId(entry["id"])} - 1;
      }
    } else {
      if (entry.isMember("legacyId")) {
        iKey = readId(entry["legacyId"]);
      } else if (entry.isMember("id")) {
        iKey = readId(entry["id"]);
      }
    }
    // Read before the key is tested, so even an entry without a number must have a valid uuid.
    const Uuid uuid = readUuid(entry);
    if (iKey >= 0) map.emplace(static_cast<int32_t>(iKey), uuid);
  }
}

} // namespace

LegacyShapeIdMap NetObjUtil::buildLegacyShapeIdMap() {
  LegacyShapeIdMap map;
  // Key 20003, for example, is UidPaintTool; a set file that uses the same number cannot replace
  // it.
  for (int32_t i = 0; i < 6; ++i)
    map.emplace(LegacyShapeId::kFirstBuiltIn + i, *LegacyShapeId::kBuiltInUuids[i]);

  Json::Value sets;
  if (!readJson("$GAME_DATA/Objects/Database/shapesets.json", sets) || !sets.isObject()) return map;
  const Json::Value& list = sets["shapeSetList"];
  if (!list.isArray()) return map;
  for (const Json::Value& pathValue : list) {
    if (!pathValue.isString()) continue;
    const std::string sPath = pathValue.asString();
    Json::Value set;
    if (!readJson(sPath, set) || !set.isObject()) continue;
    try {
      readList(set["blockList"], true, map);
      readList(set["partList"], false, map);
    } catch (const std::exception&) {
      throw MissingUuidException("Missing UUID for shape in " + sPath);
    }
  }
  return map;
}

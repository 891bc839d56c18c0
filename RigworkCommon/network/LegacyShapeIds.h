#pragma once
// Saves of version 10 and older name shapes and a few built-in items by small numbers. The save
// upgrade turns them into uuids through this table, built from the shape set files' "legacyId"
// (older files: "id"). Built once per upgrade, on the thread that runs it.
#include "core/Uuid.h"

#include <array>
#include <cstdint>
#include <map>

using LegacyShapeIdMap = std::map<int32_t, Uuid>;

namespace LegacyShapeId {
// Built-in items that old saves numbered 20000-20005 (core/UuidConstants.h), in that order.
inline constexpr int32_t kFirstBuiltIn = 20000;
extern const std::array<const Uuid*, 6> kBuiltInUuids;
} // namespace LegacyShapeId

namespace NetObjUtil {
// The built-in entries, then every block and part of "$GAME_DATA/Objects/Database/shapesets.json"
// in list order; the first entry for a key stays. Unreadable list or set files are skipped; a
// shape whose id or uuid cannot be read throws MissingUuidException naming its set file.
LegacyShapeIdMap buildLegacyShapeIdMap();
} // namespace NetObjUtil

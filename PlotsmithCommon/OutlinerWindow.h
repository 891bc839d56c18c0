#pragma once
// The outliner of the tile editor: the entities of a tile grouped by kind, kept as a dynamic data
// tree (one array member per kind, one element per entity) that a generic data view shows. Each
// row maps to its entity by the element's path hash and back.
#include <cstdint>
#include <string_view>

namespace DynamicData {
class Value;
}

namespace plotsmith {

struct Entity;

class OutlinerWindow {
public:
  static constexpr uint64_t kNoEntry = ~0ull;

  // "assets", "blueprints", ... by kind; "Error" (with an assertion) for an unknown kind.
  static std::string_view getKindArrayName(const Entity& entity);
  // The entity's row: an Object with its name (the kind's getName) and, for kinds that place
  // something, the kind's name; Null for an empty handle or a kind without a number.
  static DynamicData::Value makeEntityEntry(const Entity& entity);
  // Appends the entity's row to its kind's array (made on first use) in the outliner data and
  // returns the new element's path hash; kNoEntry when the data is not an Object or the kind's
  // member is not an Array.
  static uint64_t addEntityEntry(const Entity& entity, DynamicData::Value& outlinerData);
};

} // namespace plotsmith

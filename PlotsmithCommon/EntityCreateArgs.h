#pragma once
// The value every tile entity is born from: its kind, ids, transform and a kind-specific payload
// shared (reference-counted) by every copy of the arguments. Placement, the record readers, the
// kinds' makeCreateArgs and the data views build them; the entity manager hands them to the
// kind's create. Content hashes are XXH3-64, chained by seeding each step with the previous one.
#include "PlotsmithCommon/EntityTypeI.h"
#include "core/Uuid.h"
#include "core/math/Aabb.h"
#include "core/math/Transform.h"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

class WidgetLayout;

namespace plotsmith {

struct IParam;
using ParamList = std::vector<std::shared_ptr<IParam>>;
using TagSet = std::set<std::string>;
using ColorMap = std::map<std::string, uint32_t>;

struct EntityCreateArgs {
  struct IPayload {
    virtual ~IPayload();
    virtual uint64_t hash() const = 0;
  };

  struct Asset : IPayload {
    Uuid uuid;
    // Empty: the asset kind picks each colour slot's colour among its definition's colours.
    ColorMap colorMap;
    TagSet tags;
    uint64_t hash() const override;
  };
  struct VoxelMesh : IPayload {
    Uuid uuid;
    int32_t priority = 0;
    int32_t material = 0;
    int32_t blurMode = 0;
    bool subtractive = false;
    // The kind takes priority, material, subtractive and blur mode from the asset's defaults.
    bool takeSettingsFromAsset = false;
    uint64_t hash() const override;
  };
  struct Blueprint : IPayload {
    // A "$" data path of a blueprint file, or inline blueprint text beginning with "?JB:".
    std::string pathOrJson;
    int32_t sortingIndex = 0;
    TagSet tags;
    uint64_t hash() const override;
  };
  struct Prefab : IPayload {
    std::string path;
    // The contents, with transforms relative to the prefab's origin.
    std::vector<EntityCreateArgs> children;
    TagSet tags;
    uint32_t flags = 0;
    uint64_t hash() const override;
  };
  struct Decal : IPayload {
    uint32_t color = 0; // red in the lowest byte
    uint32_t decalIndex = 0;
    uint32_t layer = 0;
    TagSet tags;
    uint64_t hash() const override;
  };
  struct Harvestable : IPayload {
    Uuid uuid;
    uint32_t color = 0; // 0xRRGGBBAA
    ParamList params;
    TagSet tags;
    uint64_t hash() const override;
  };
  struct Node : IPayload {
    std::vector<std::string> tags;
    ParamList params;
    uint64_t hash() const override;
  };
  // Made by the data views: an entity that stands for something else and reports what happens.
  struct Selector : IPayload {
    std::function<void(const Transform&)> onTransformChanged;
    std::function<void(bool)> onDestroyed;
    std::function<void()> onSelected;
    std::function<void()> onDeselected;
    std::function<bool(Entity&)> onDuplicate;
    std::function<void(WidgetLayout*)> onDrawProperties;
    std::function<bool(const Entity&)> onConnect;
    std::string name = "Selector";
    // The outliner lists selectors of one group text together; empty: a row of their own name.
    std::string group;
    std::string renderablePath;
    std::array<float, 4> color{1.0f, 1.0f, 1.0f, 1.0f};
    bool overlay = false;
    Vec3 renderableScale{1.0f};
    uint32_t roleFlags = 0;
    uint8_t scaleFlags = 0;
    float fieldOfView = 0.0f;
    Aabb bounds;
    // The entity whose data the selector stands for: the properties window shows its rows.
    Entity owner;
    uint64_t hash() const override { return 0; }
  };

  EntityTypeId eTypeId = EntityTypeId_COUNT;
  uint32_t id = 0;
  uint32_t parentId = 0;
  uint32_t prefabIndex = 0;
  Transform transform;
  std::shared_ptr<IPayload> payload;
  // Describes an entity that existed before (read back, a prefab's child, a duplicate).
  bool restored = false;

  // The payload as the kind's class, or null when it is absent or of another class.
  template <typename T> T* payloadAs() const { return dynamic_cast<T*>(payload.get()); }

  // Payload hash, then kind, ids, position and scale (the rotation is left out).
  static uint64_t hash(const EntityCreateArgs& args);

  static EntityCreateArgs makeAsset(const Uuid& uuid, const Transform& transform, const ColorMap& colorMap,
                                    const TagSet& tags);
  static EntityCreateArgs makeVoxelMesh(const Uuid& uuid, const Transform& transform, int32_t iPriority,
                                        int32_t iMaterial, bool bSubtractive, int32_t iBlurMode,
                                        bool bTakeSettingsFromAsset);
  static EntityCreateArgs makeHarvestable(const Uuid& uuid, const Transform& transform, uint32_t uColor,
                                          const ParamList& params, const TagSet& tags);
  static EntityCreateArgs makeBlueprint(const Transform& transform, const std::string& sPathOrJson,
                                        int32_t iSortingIndex, const TagSet& tags);
  // An inline blueprint of one body holding the one shape in its default colour.
  static EntityCreateArgs makeBlueprintFromShape(const Transform& transform, const Uuid& shapeUuid);
  static EntityCreateArgs makePrefab(const std::string& sPath, const Transform& transform,
                                     const std::vector<EntityCreateArgs>& children, const TagSet& tags,
                                     uint32_t uFlags);
  static EntityCreateArgs makeNode(const Transform& transform, const std::vector<std::string>& tags,
                                   const ParamList& params);
  static EntityCreateArgs makeSelector(const Transform& transform, const Selector& selector);
  static EntityCreateArgs makeDecal(const Transform& transform, uint32_t uColor, uint32_t uDecalIndex,
                                    uint32_t uLayer, const TagSet& tags);
};

// The inline blueprint text of one shape in a colour (red lowest byte): 107 characters.
std::string inlineShapeBlueprintText(const Uuid& shapeUuid, uint32_t uColor);

} // namespace plotsmith

#pragma once
// Blueprints (kind 1): creations of bodies of blocks, parts and joints placed on the tile, from a
// blueprint file (a "$" data path, read through the data library) or from inline text ("?JB:" and
// the blueprint's JSON; one body with one child is a single shape placed as a blueprint). Each
// distinct text is read once into a cache; every instance draws the cached bodies through the
// game's shape renderer (a dynamic shape group of the kind's own, one transform per body), is
// picked by the boxes of its children in the editor's picking world, and keeps per body the dynamic and
// restricted switches and the restrictions, which the properties panel edits and a file blueprint
// can write back to its file ("Save Changes").
//
// Main (editor) thread only; the record writers read instances from the tile's cell tasks while
// nothing changes them.
#include "PlotsmithCommon/BlueprintExport.h"
#include "PlotsmithCommon/EntityCreateArgs.h"
#include "PlotsmithCommon/EntityTypeI.h"

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace Json {
class Value;
}
class Effect;
class InventoryItemDescriptions;
class btCollisionObject;
class ShapeManager;
class TempUniqueIdProvider;
class UgcBase;
class TransformManager;
struct BlueprintVisuals;
namespace rend {
class DynamicShapeGroup;
class DynamicShapeRenderSystem;
} // namespace rend

namespace plotsmith {

class Entities;

class BlueprintEntityType : public EntityTypeI {
public:
  // bLoadGameData: the shape sets of the game's data root (of the running custom game's base game),
  // into a shape database of the kind's own when none exists yet. bLoadModData: the running custom
  // game's own shape sets and item texts, or, with none running, those of every installed blocks
  // and parts mod.
  BlueprintEntityType(Entities& entities, bool bLoadGameData, bool bLoadModData);
  ~BlueprintEntityType() override;
  BlueprintEntityType(const BlueprintEntityType&) = delete;
  BlueprintEntityType& operator=(const BlueprintEntityType&) = delete;

  static constexpr EntityTypeId GetTypeId() { return EntityTypeId_Blueprint; }
  // Makes the shape group and its render system when they are missing.
  void initialize() override;
  // Every body leaves the shape group.
  void clear() override;
  EntityTypeId getTypeId() const override { return EntityTypeId_Blueprint; }
  bool create(EntityCreateArgs& args, PrefabStack prefabStack) override;
  bool exists(uint32_t uId) const override { return m_mapInstances.count(uId) != 0; }
  void destroy(uint32_t uId, bool bDetachLinks) override;
  // A file's name without its folders and extension; a shape's title for the inline kinds.
  std::string getName(uint32_t uId) const override;
  Transform getPivotWorldTransform(uint32_t uId) const override;
  void setPivotWorldTransform(uint32_t uId, const Transform& transform) override;
  Transform getTransform(uint32_t uId) const override;
  // Position and rotation only: blueprints are not scaled.
  void setTransform(uint32_t uId, const Transform& transform) override;
  Transform getCreatePivotTransform(uint32_t uId) const override;
  Transform getCreateTransform(uint32_t uId) const override;
  bool getBounds(uint32_t uId, Aabb& box) const override;
  void* findInstance(uint32_t uId) const override;
  void drawProperties(uint32_t uId, WidgetLayout& layout) override;
  // A copy's arguments: sorting index 0.
  bool makeCreateArgs(uint32_t uId, EntityCreateArgs& args) const override;
  // The saved record's: the instance's sorting index (prefab files keep it; tile cells do not).
  bool makeRecordArgs(uint32_t uId, EntityCreateArgs& args) const override;
  // A file blueprint with a body that is not dynamic.
  bool isTransformRestricted(uint32_t uId) const override;
  Vec3 getIconTint(uint32_t /*uId*/) const override { return Vec3(0.5f, 0.5f, 1.0f); }
  uint32_t getKindMask(uint32_t /*uId*/) const override { return 0x8; }

  // The shape sets and item texts of the blocks and parts mods among the contents, one mod after
  // another in their order (other kinds are passed over), then the new shapes' renderables; the
  // blueprints read so far are read again when next placed.
  void loadModShapes(const std::vector<std::shared_ptr<UgcBase>>& vecContents);

  // Once a frame: the bodies' transforms reach the renderer, the lights' effects follow their
  // parts, and the export's cluster boxes are drawn.
  void updateLights();
  // Creates again every file instance whose path holds the pieces of the pattern ("*" between
  // them) in order, with its id, transform and tags (sorting index 0); the ids in that order.
  std::vector<uint32_t> reloadBlueprints(const std::string& sPattern);
  // Writes the instance's bodies (with its switches) back to its file, then reads every instance
  // of the file again.
  void saveChanges(uint32_t uId);

  // An inline blueprint's text made again from its bodies' switches (dynamic, restricted and the
  // restrictions) when they or its tags changed since the text was made: a single shape's first
  // body, every body of a blueprint of several shapes (whose bodies keep their given "type" while
  // it matches); children and joints are kept as they are. Nothing for file blueprints. Main
  // thread: saves and copies call it before they write.
  static void refreshInlineText(const BlueprintInstance& instance);
  // refreshInlineText for every instance of the kind.
  void refreshInlineTexts() const;
  // Where an entity of the inline text at the identity placement would have its pivot (the centre
  // of its cells); false when the text does not read as a blueprint.
  static bool measureInlinePivot(const std::string& sText, Vec3& vPivot);
  // True when the text is "?JB:" and JSON, parsed into root; the parse failure is logged.
  static bool parseInlineBlueprint(const std::string& sText, Json::Value& root);
  const BlueprintInstance* find(uint32_t uId) const;
  // The render bodies an instance has (its drawn bodies).
  size_t getRenderBodyCount(uint32_t uId) const;
  // The object an instance is picked by in the editor's picking world (its children's boxes);
  // null for an id without one.
  const btCollisionObject* getPickingObject(uint32_t uId) const;
  // The effects of an instance's lights.
  std::vector<const Effect*> getLightEffects(uint32_t uId) const;
  size_t getCacheSize() const { return m_mapCache.size(); }
  const rend::DynamicShapeGroup* getShapeGroup() const { return m_pGroup.get(); }

private:
  struct CachedBlueprint;
  struct Drawn;
  // What the text says of its one shape (an inline blueprint of one body with one child).
  struct LoadedShape {
    uint32_t uSourceKind = BlueprintInstance::kFileSource;
    Uuid uuid;
    std::string sControllerName;
  };
  // The cached blueprint of the text, read on first use. A blueprint item placed as a shape turns
  // the text into the item's blueprint file.
  const CachedBlueprint* load(std::string& sText, LoadedShape& shape);
  void draw(BlueprintInstance& instance, const CachedBlueprint& data);
  void undraw(uint32_t uId);
  // The lights among the blueprint's parts, their effects started where the parts stand.
  void makeLights(Drawn& drawn, const CachedBlueprint& data);
  void placeDrawn(uint32_t uId, const Transform& transform);
  static void markModified(uint32_t uChangeBits);
  // A blueprint's box in metres and its pivot, the centre of its cells.
  static void placeByCells(const BlueprintVisuals& visuals, Aabb& bounds, Transform& pivot);

  Entities& m_entities;
  std::unique_ptr<ShapeManager> m_pOwnShapes;
  // The parts' texts (titles, descriptions, keywords) when no game made them.
  std::unique_ptr<InventoryItemDescriptions> m_pOwnTexts;
  std::unique_ptr<TransformManager> m_pOwnTransforms;
  std::unique_ptr<rend::DynamicShapeGroup> m_pGroup;
  std::unique_ptr<rend::DynamicShapeRenderSystem> m_pRenderSystem;
  bool m_bRenderSystemListed = false;
  std::unordered_map<uint32_t, BlueprintInstance> m_mapInstances;
  std::unordered_map<uint32_t, std::unique_ptr<Drawn>> m_mapDrawn;
  std::unordered_map<uint64_t, std::unique_ptr<CachedBlueprint>> m_mapCache;
  uint32_t m_uNextTransformId = 0;
  // Controller ids when the program has no id provider of its own.
  std::unique_ptr<TempUniqueIdProvider> m_pIds;
};

} // namespace plotsmith

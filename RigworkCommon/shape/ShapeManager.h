#pragma once
// The shape database: one ShapeDefinition per block or part uuid, read from the shape-set and
// rotation-set files of the data roots and content mods, and every lookup by uuid. Loading runs on
// the main thread while a game state loads; afterwards the database is only read (from any thread).
#include "Resources/AnimationCollection.h"
#include "core/GameMode.h"
#include "shape/ShapeDefinition.h"
#include "shape/ShapeUuid.h"

#include <json/value.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

class SkeletonResource;

class ShapeRendering;
class ShapeCollisionManager;
class Shape;
class BoxShape;
class SlantShape;
class ControllerBase;
class Joint;
class IUniqueIdProvider;
namespace rend {
class Renderable;
}
using Renderable = rend::Renderable;
struct Aabb;
struct PooledCollisionShape;
class UgcBase;
struct ShapeReadContext;

// The blueprint a kit stands for: its data path, and whether that path names a file inside the data
// roots.
struct KitBlueprint {
  std::string sPath;
  bool bValid = false;
};

struct ShapeRenderEntry {
  Uuid m_uuid;
  Uuid m_contentUuid;
  uint64_t m_uPacked = 0; // bits 0-29 index in its registration, 30-31 render kind, 32-63 mod index
  uint8_t m_uShowInInventory = 0;
};

// An entry of an inventory listing (the shape database's and the tool manager's have this one
// form): the item, its content, the key the listing is sorted by, an extra value (the mod index)
// and whether it is shown.
struct InventoryEntry {
  Uuid uuid;
  Uuid contentUuid;
  uint32_t uSortKey = 0;
  int32_t iExtra = 0;
  bool bShown = false;
};

// What a content mod contributes to the shape database (the content item's paths).
struct ShapeModContent {
  std::string m_sRotationSetPath;
  std::string m_sShapeSetListPath;
  std::vector<std::string> m_vecShapeSetPaths;
  std::function<void()> m_fnLoadIconMap;
};

class ShapeManager {
public:
  ShapeManager();
  ~ShapeManager();
  ShapeManager(const ShapeManager&) = delete;
  ShapeManager& operator=(const ShapeManager&) = delete;

  // Loading --------------------------------------------------------------------------------
  bool loadGameShapeSets();
  bool loadSurvivalShapeSets();
  bool loadChallengeShapeSets();
  void loadModShapeSets(const std::vector<ShapeModContent>& vecContent);
  // The shape sets of the user-content manager's installed contents, in their install order (those
  // that bring shape sets); empty without a user-content manager.
  static std::vector<ShapeModContent> getInstalledContentShapeSets();
  // What one content item brings: its rotation sets, shape set list and shape set files.
  static ShapeModContent getContentShapeSets(const UgcBase& content);
  // Loads the installed contents' shape sets unless they were loaded already (false then, also
  // when the installed list has changed since); nothing is logged.
  bool loadContentShapeSetsOnce();

  void loadShapeSetList(const std::string& sPath, int32_t iModIndex);
  bool loadShapeSet(const std::string& sPath, uint32_t uDataRootFlags, int32_t iModIndex);
  bool readBlockList(const Json::Value& doc, uint32_t uDataRootFlags, const Uuid& contentUuid,
                     int32_t iModIndex, const std::string& sPath = std::string());
  bool readPartList(const Json::Value& doc, uint32_t uDataRootFlags, const Uuid& contentUuid,
                    const std::string& sPath, int32_t iModIndex);
  void registerDefinition(const ShapeDefinition& definition);

  bool loadRotationSets(const std::string& sPath);
  bool readRotationSets(const Json::Value& doc, const Uuid& contentUuid,
                        const std::string& sPath = std::string());
  int32_t getRotationSetIndex(const std::string& sName, int32_t iDefault) const;

  // Registers the definitions read since the last registration with shape rendering and the
  // network uuid map, and appends their render entries. Always false.
  bool registerNewShapeRenderables(bool bForce);
  // The shape renderer's GPU side (the block texture arrays), once, after the first registration.
  void initShapeRendering();
  bool isShapeRenderingInitialized() const { return m_bShapeRenderingInitialized; }

  // Renderables: kind 0 "Parts", 1 "PartsFulltransform"; parts without a renderable get the
  // error renderable ("Shape_ERROR").
  std::shared_ptr<Renderable> createPartRenderable(const Uuid& uuid, int32_t iKind) const;
  std::shared_ptr<Renderable> createErrorRenderable(int32_t iKind) const;
  // Starts loading, on a worker, the meshes the kind-0 renderables of these parts will load when
  // first shown (repeats and other shapes are passed over), so that showing them finds the meshes
  // loaded or waits for the load in flight.
  void preloadPartMeshes(const std::vector<Uuid>& vecUuids) const;
  // Only the skeleton of a part's mesh is read for its rendering: nothing goes to the graphics
  // device, but the bones are read (the plain CPU-only position load leaves them out).
  static const uint64_t kPartSkeletonLoad;
  bool partSkeletonMesh(const Uuid& uuid, std::string& sPath) const;
  // Parts, joints, blocks and slant blocks, each drawn on its own with full-transform instances: a
  // part its full-transform part renderable, a block one cube of its block type's textures, a slant
  // the slant mesh in its own and its block type's looks (renderer/FullTransformShapes.h); bounds
  // grow by the boxes of the first level.
  std::shared_ptr<Renderable> createShapeRenderable(const Uuid& uuid, Aabb& bounds) const;

  // Factories (any thread after loading); an empty pointer is the only failure ---------------
  std::shared_ptr<Shape> createPartShape(const Uuid& uuid, uint32_t uColor) const;
  std::shared_ptr<BoxShape> createBlockShape(const Uuid& uuid, uint32_t uColor, const Vec3i& size) const;
  std::shared_ptr<SlantShape> createSlantShape(const Uuid& uuid, uint32_t uColor, const Vec3i& size) const;
  std::shared_ptr<Shape> createErrorShape(uint8_t uSubType) const;
  std::shared_ptr<ControllerBase> createController(const Uuid& uuid, IUniqueIdProvider& ids) const;
  std::shared_ptr<Joint> createJoint(const Uuid& uuid, uint32_t uColor, IUniqueIdProvider& ids) const;

  // Geometry and placement queries ---------------------------------------------------------
  Vec3i getShapeCellSize(const Uuid& uuid) const;
  std::pair<Vec3i, uint8_t> getShapeBounds(const Uuid& uuid) const;
  // Identity rotation and the collision centre (metres) as position.
  std::pair<Mat3, Vec3> getCollisionOffsetTransform(const Uuid& uuid) const;
  float getMass(const Uuid& uuid, const Vec3i& size) const;
  PooledCollisionShape getPooledCollisionShape(const Uuid& uuid, const Vec3i& size) const;
  // Up and east axes of rotation n of a set, relative to the surface normal for prop sets.
  std::pair<Vec3i, Vec3i> getRotationAxes(int32_t iRotationSet, uint32_t uRotation,
                                          const Vec3i& normal) const;
  std::pair<Vec3i, Vec3i> getShapeRotationAxes(const Uuid& uuid, uint32_t uRotation,
                                               const Vec3i& normal) const;
  Color getShapeTypeColor(const Uuid& uuid) const;

  // The game mode the readers apply (stack sizes, inventory visibility).
  void setGameMode(uint32_t uGameMode) { m_uGameMode = uGameMode; }
  uint32_t getGameMode() const { return m_uGameMode; }
  // Lets a mod's parts play the mod's own effect of a name when the effect manager knows it.
  void setEffectLookup(std::function<bool(const std::string&)> fnHasEffect) {
    m_fnHasEffect = std::move(fnHasEffect);
  }
  bool hasEffectLookup() const { return bool(m_fnHasEffect); }
  // Loads the first convex hull of a collision mesh ("col" hulls); empty when it cannot.
  void setCollisionPointsLoader(std::function<std::vector<Vec3>(const std::string&)> fn) {
    m_fnLoadCollisionPoints = std::move(fn);
  }
  bool hasCollisionPointsLoader() const { return bool(m_fnLoadCollisionPoints); }

  // Lookups (an undefined uuid gives the stated neutral value) ------------------------------
  const ShapeDefinition* findDefinition(const Uuid& uuid) const;
  // The vertex positions of the lod-0 mesh of the shape's renderable, x, y, z after each other, in
  // grid units (a quarter of a metre); empty, without a message, for an unknown uuid or a shape
  // without a renderable (a mesh that fails to load is logged by the reader).
  std::vector<float> getShapePreviewPoints(const Uuid& uuid) const;
  bool exists(const Uuid& uuid) const { return findDefinition(uuid) != nullptr; }
  uint32_t getShapeFlags(const Uuid& uuid) const;
  bool isBlock(const Uuid& uuid) const;
  bool isSlant(const Uuid& uuid) const;
  bool isPart(const Uuid& uuid) const;
  bool isInteractable(const Uuid& uuid) const;
  bool isItemStack(const Uuid& uuid) const;
  bool hasInteractiveFlag(const Uuid& uuid) const;
  bool isFlammable(const Uuid& uuid) const;
  EControllerType getControllerType(const Uuid& uuid) const;
  // Asked of a uuid that is a joint kind; whether it is one at all is isJoint's question.
  JointType getJointType(const Uuid& uuid) const;
  bool isJoint(const Uuid& uuid) const { return (getShapeFlags(uuid) & ShapeFlag::JointKindMask) != 0; }
  bool isNotGenericRotational(const Uuid& uuid) const;
  int32_t getStackSize(const Uuid& uuid) const;
  int32_t getDensityLevel(const Uuid& uuid) const;
  int32_t getDurabilityLevel(const Uuid& uuid) const;
  int32_t getFrictionLevel(const Uuid& uuid) const;
  int32_t getBuoyancy(const Uuid& uuid) const;
  int32_t getQualityLevel(const Uuid& uuid) const;
  bool hasQualityLevelAtMost(const Uuid& uuid, int32_t iLevel) const;
  // Whether a destruction of the level breaks the shape: the definition exists, its quality level
  // (its durability) is not 0 (indestructible) and the level reaches it.
  bool isDestructibleAtLevel(const Uuid& uuid, int32_t iLevel) const {
    return hasQualityLevelAtMost(uuid, iLevel);
  }
  uint32_t getDefaultColor(const Uuid& uuid) const;
  const std::string& getPhysicsMaterial(const Uuid& uuid) const;
  const std::string& getShapeName(const Uuid& uuid) const;
  const std::string& getShapeSetPath(const Uuid& uuid) const;
  const std::string& getBlueprintPath(const Uuid& uuid) const;
  const Json::Value& getBlueprint(const Uuid& uuid) const;
  // Kits (ShapeFlag::Blueprint): the blueprint file's data path; empty for any other uuid.
  const std::string& getKitPath(const Uuid& uuid) const;
  KitBlueprint getKitBlueprint(const Uuid& uuid) const;
  bool getShapeScriptData(const Uuid& uuid, Json::Value& out) const;
  // The skeleton of a part's model: the mesh named by "mesh" of the first entry of its renderable's
  // "lodList" ("$GAME_DATA/Mesh/cube.mesh" when it names none), loaded through the resource
  // manager. Null for a shape that is no part, without a "lodList", without a resource manager, or
  // whose mesh has no skeleton or fails to load (logged by the resource manager).
  const SkeletonResource* getPartSkeleton(const Uuid& uuid) const;
  // The animations of a part's model: each element of the first lod's "animationList" ("name",
  // "file", optional "looping") loads its file's animations, merged under the element's name into
  // one collection kept per part. Null for a part without an animation list or whose files all
  // fail (each failure logged); the collection's tracks live in the loaded meshes. Main thread
  // (the first ask loads and keeps it).
  const AnimationCollection* getPartAnimations(const Uuid& uuid) const;
  Uuid getContentUuid(const Uuid& uuid) const;
  uint8_t getRestrictions(const Uuid& uuid) const;
  // Which restriction bits the definition fixes (those it names); 0 for an unknown uuid.
  uint8_t getRestrictionMask(const Uuid& uuid) const;
  const std::vector<PipeOpening>& getPipeOpenings(const Uuid& uuid) const;
  const SlantRenderData& getSlantData(const Uuid& uuid) const;
  Json::Value getPlantableData(const Uuid& uuid) const;
  Json::Value getEdibleData(const Uuid& uuid) const;
  Json::Value getCharacterShapeData(const Uuid& uuid) const;
  std::vector<Uuid> getPlantableUuids() const;
  std::vector<Uuid> getUuidsOfControllerType(int32_t iType) const;
  Uuid getAutoTool(const Uuid& uuid) const;
  // The item a shape is paid with when built and given back as when taken away: the item the
  // database maps the shape to, else the shape itself. Setting the shape itself (or the nil uuid)
  // as its item drops the mapping.
  Uuid getItemUuid(const Uuid& uuid) const;
  bool hasItemUuid(const Uuid& uuid) const;
  void setItemUuid(const Uuid& shapeUuid, const Uuid& itemUuid);

  Uuid getPipeBaseUuid(const Uuid& uuid) const;
  bool isExtendablePipe(const Uuid& uuid) const;
  Uuid getPipeVariation(const Uuid& uuid, uint32_t uIndex) const;
  uint32_t getPipeVariationCount(const Uuid& uuid) const;

  // Parts built in one of several shapes by their rotation (a part entry's "rotationVariants": the
  // variant uuids in order). A variant uuid answers for the part it belongs to.
  bool hasRotationVariants(const Uuid& uuid) const;
  // 1 (with an error line) for a uuid without variants.
  uint32_t getRotationVariantCount(const Uuid& uuid) const;
  // The variant at the index; an index past the list is reported and gives the last variant.
  Uuid getRotationVariant(const Uuid& uuid, uint32_t uIndex) const;

  const RotationSet* getRotationSet(int32_t iIndex) const;
  // The block render index of a block uuid (the nil uuid: the error block); 0 when unknown.
  uint32_t getBlockRenderIndex(const Uuid& uuid) const;
  uint32_t getBlockTypeCount() const { return m_uBlockTypeCount; }
  size_t getDefinitionCount() const { return m_shapeMap.size(); }
  // Every defined shape's uuid, in no particular order.
  std::vector<Uuid> getShapeUuids() const;
  const std::vector<ShapeDefinition*>& getPendingDefinitions() const { return m_vecPendingDefinitions; }

  // The set files read so far, with the mod index they were read for.
  std::set<std::pair<std::string, int32_t>> m_setReadShapeSets;
  bool m_bGameShapesLoaded = false;
  bool m_bSurvivalShapesLoaded = false;
  bool m_bChallengeShapesLoaded = false;
  bool m_bContentShapesLoaded = false; // set by loadContentShapeSetsOnce
  bool m_bRenderablesRegistered = false;
  bool m_bShapeRenderingInitialized = false;

private:
  friend struct ShapeReadContext;
  bool readPartEntry(ShapeReadContext& ctx, const Json::Value& entry, int32_t iDefaultRotationSet);
  bool readBlockEntry(ShapeReadContext& ctx, const Json::Value& entry);
  bool readRatings(ShapeReadContext& ctx, const Json::Value& entry, ShapeDefinition& def);
  bool readRestrictions(ShapeReadContext& ctx, const Json::Value& entry, ShapeDefinition& def);
  bool readSlantBlock(ShapeReadContext& ctx, const Json::Value& slant, ShapeDefinition& def);
  bool readCollision(ShapeReadContext& ctx, const Json::Value& entry, ShapeDefinition& def);
  int readBox(ShapeReadContext& ctx, const Json::Value& entry, ShapeDefinition& def);
  int readCylinder(ShapeReadContext& ctx, const Json::Value& entry, ShapeDefinition& def);
  int readHull(ShapeReadContext& ctx, const Json::Value& entry, ShapeDefinition& def);
  int readSlant(ShapeReadContext& ctx, const Json::Value& entry, ShapeDefinition& def);
  bool readPipe(ShapeReadContext& ctx, const Json::Value& entry, ShapeDefinition& def);
  bool readControllerKeys(ShapeReadContext& ctx, const Json::Value& entry, ShapeDefinition& def);
  // The steps of a part entry; false refuses the entry (ends the reading of its file).
  bool readPartRenderable(ShapeReadContext& ctx, const Json::Value& entry, ShapeDefinition& def);
  bool readPartRotationSet(ShapeReadContext& ctx, const Json::Value& entry, ShapeDefinition& def,
                           int32_t iDefaultRotationSet);
  bool readPreviewRotation(ShapeReadContext& ctx, const Json::Value& entry, ShapeDefinition& def);
  bool readItemKeys(ShapeReadContext& ctx, const Json::Value& entry, ShapeDefinition& def);
  // Plantable, edible, character shape, rotation variants and auto tool; a faulty one is logged
  // and ignored.
  void readSideTables(ShapeReadContext& ctx, const Json::Value& entry, const ShapeDefinition& def);

public:
  std::unique_ptr<ShapeRendering> m_pShapeRendering;
  std::unique_ptr<ShapeCollisionManager> m_pShapeCollisionManager;

  std::unordered_map<Uuid, ShapeDefinition, ShapeUuidHash> m_shapeMap;
  std::unordered_map<Uuid, int32_t, ShapeUuidHash> m_blockRenderIndexMap;
  std::vector<ShapeRenderEntry> m_vecRenderEntries;
  // The registered shapes as inventory entries, in registration order: the sort key is the render
  // entry's index with its render kind in bits 30-31, the extra value its mod index. Empty until
  // shape definitions are registered.
  std::vector<InventoryEntry> getInventoryEntries() const;
  std::map<Uuid, Json::Value, UuidSignedLess> m_plantableMap;
  std::map<Uuid, Json::Value, UuidSignedLess> m_edibleMap;
  std::map<Uuid, Json::Value, UuidSignedLess> m_characterShapeMap;
  std::map<Uuid, Uuid, UuidSignedLess> m_autoToolMap;
  std::map<Uuid, Uuid, UuidSignedLess> m_itemUuidMap; // shape uuid to the item it is spent as
  std::map<Uuid, Uuid, UuidSignedLess> m_pipeBaseMap;
  std::map<Uuid, std::vector<Uuid>, UuidSignedLess> m_pipeVariantMap;
  std::map<Uuid, std::vector<Uuid>, UuidSignedLess> m_rotationVariantMap; // part to its variants
  std::map<Uuid, Uuid, UuidSignedLess> m_rotationVariantOwnerMap;         // variant to its part
  std::unordered_map<int32_t, RotationSet> m_rotationSets;
  std::map<std::string, int32_t> m_rotationNameMap;
  uint32_t m_uBlockTypeCount = 1;
  std::vector<ShapeDefinition*> m_vecPendingDefinitions;

private:
  // The set every block turns by, entered under "SquareBlock" (index 0 when no file names it) as
  // the first block is read; -1 until then. Placement asks for it every frame, by index.
  int32_t enterSquareBlockRotationSet();
  int32_t m_iSquareBlockRotationSet = -1;
  uint32_t m_uGameMode = 0;
  std::function<bool(const std::string&)> m_fnHasEffect;
  std::function<std::vector<Vec3>(const std::string&)> m_fnLoadCollisionPoints;
  // Parts whose animations were asked for (null: none could be read).
  mutable std::unordered_map<Uuid, std::unique_ptr<AnimationCollection>, ShapeUuidHash> m_mapPartAnimations;
};

extern ShapeManager* g_rigworkShapeManager;

// Axis text ("X", "+X", ... "-Z") to its axis index; -1 for anything else.
int32_t parseAxisName(const std::string& sText);
// Axis index to its unit vector; (0, 0, 0) for an invalid index.
Vec3i axisIndexToVector(int32_t iAxis);
// Direction names of rotation sets and pipe sides; (1, 1, 1) for an unknown name.
Vec3i directionFromName(const std::string& sText);
// The six-bit sticky side mask of a "sticky" text.
uint8_t readStickySides(const std::string& sText);
// "#"s skipped, then RRGGBB: the bytes R, G, B, 255 in memory order; short texts give 0xFFFFFFFF.
uint32_t parseColorHex(const std::string& sText);
// The floats under "x", "y" and "z"; missing keys read 0.
Vec3 jsonReadVec3(const Json::Value& value);
// Removes points closer than 0.01 to an earlier one; false (and an error line) below two points.
bool removeDuplicateHullPoints(std::vector<Vec3>& vecPoints, const std::string& sName);

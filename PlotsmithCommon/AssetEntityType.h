#pragma once
// Assets (kind 0, "asset"): static models of the terrain (rocks, plants, props) placed from the
// asset sets by their uuid. The kind keeps the catalogue the editor can place (the built-in asset
// set list, in the order the uuids were first read), draws every placed asset through the game's
// asset rendering (its base), and gives each instance a colour per named colour slot of its
// renderable: placement picks each slot's colour among the slot's alternatives, a stored map is
// fitted to the slots the asset has now.
//
// An asset whose uuid the catalogue lacks (content that is not installed) is still placed and
// saved as it was read; it draws nothing, has no name and no box, and measures as a point for its
// size level. Main (editor) thread only.
#include "PlotsmithCommon/EditorTerrainClutter.h"
#include "PlotsmithCommon/EntityCreateArgs.h"
#include "PlotsmithCommon/EntityTypeI.h"
#include "PlotsmithCommon/KindCatalogue.h"
#include "core/Uuid.h"
#include "core/math/Aabb.h"
#include "renderer/AssetRendering.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

class UgcBase;

namespace plotsmith {

class AssetEntityType : public EntityTypeI, public terrain::AssetRendering {
public:
  static constexpr const char* kGameAssetSets = "$GAME_DATA/Terrain/Database/assetsets.json";
  static constexpr const char* kSurvivalAssetSets = "$SURVIVAL_DATA/Terrain/Database/assetsets.json";
  static constexpr const char* kChallengeAssetSets = "$CHALLENGE_DATA/Terrain/Database/assetsets.json";
  // Bit of EditorAsset flags: left out of the asset library.
  static constexpr uint32_t kHiddenFlag = 0x10000;
  // The size levels of tile cells: level i holds the assets whose scaled box diagonal d has
  // kLevelThresholds[i] <= d < kLevelThresholds[i + 1] (the last level has no upper bound).
  static constexpr float kLevelThresholds[4] = {0.0f, 8.0f, 24.0f, 72.0f};

  struct EditorAsset : Asset {
    std::string sName;
    Uuid uuid;
    std::vector<std::string> vecCategories;
    std::string sIconDirectory;
    std::string sSetPath;
    Uuid contentUuid;
    uint32_t uEditorFlags = 0;
    // The renderable as the asset set gives it (a path or the renderable itself).
    std::shared_ptr<const Json::Value> pRenderableJson;
    // The renderable's box read from its mesh file, for a renderable loaded without a device
    // (which measures nothing itself); empty otherwise.
    Aabb meshFileBounds;
    // A copy of the renderable of its own, drawn only in the wireframe pass: one instance per
    // selected entity, whose ids stand in the same order.
    std::shared_ptr<Renderable> pWireframe;
    std::vector<uint32_t> vecWireframeEntityIds;
  };
  struct EditorAssetInstance {
    uint32_t uEntityId = 0;
    Uuid uuid;
    Transform transform;       // the live transform
    Transform createTransform; // as created
    Transform pivot;           // the centre of the asset's box
    ColorMap colorMap;
    TagSet tags;
    // The instance's index in its asset's wireframe renderable; -1 while not shown.
    int32_t iWireframeIndex = -1;
  };
  // The render pass a wireframe renderable draws in (and only in).
  static constexpr uint64_t kWireframePassMask = 1ull << 39;

  // bLoadGameData: the built-in asset set lists the running content builds on (the game's alone
  // with none running); bLoadContent: the asset sets of the user's content (the running custom
  // game alone, or every terrain assets content when none runs).
  explicit AssetEntityType(bool bLoadGameData = true, bool bLoadContent = true);
  ~AssetEntityType() override;

  // The built-in asset set lists for a base content (catalogueBaseContent).
  static std::vector<std::string> builtInSetLists(int32_t iBaseContent);

  // contentUuid: the user content the list belongs to (nil for the game's data); what it adds is
  // counted under it, so that removeContents takes it back.
  void loadAssetSetList(const std::string& sPath, const Uuid& contentUuid = Uuid());
  void loadAssetSet(const std::string& sPath, const std::vector<std::string>& vecCategories, bool bHidden,
                    const Uuid& contentUuid = Uuid());
  // Reads the asset set lists of the terrain assets contents and custom games not read yet, then
  // reloadAfterCatalogueChange.
  void addContents(const std::vector<std::shared_ptr<UgcBase>>& vecContents);
  // Marks a terrain assets mod or custom game loaded and reads its asset set list, without making
  // the document again; false when it is of another kind or loaded already.
  bool loadContent(const UgcBase& content);
  // Forgets what those contents added: their categories, and the assets no other content defines
  // leave the library (their definitions stay, for the entities placed from them).
  void removeContents(const std::vector<std::shared_ptr<UgcBase>>& vecContents);
  // The open document is made again from its current undo state, every entity against the
  // definitions as they are now; the colour slot marked in the properties panel is forgotten.
  void reloadAfterCatalogueChange();
  bool isContentLoaded(const Uuid& contentUuid) const {
    return m_contents.setLoadedContents.count(contentUuid) != 0;
  }
  bool markContentLoaded(const Uuid& contentUuid) { return m_contents.markLoaded(contentUuid); }

  // ---- the catalogue ----
  // Visible uuids in the order they were first loaded.
  std::vector<Uuid> getVisibleAssets() const;
  const std::vector<Uuid>& getAssetOrder() const { return m_vecAssetOrder; }
  const std::map<std::string, uint32_t>& getCategories() const { return m_contents.mapCategoryCounts; }
  // How many loaded definitions have the uuid (0: it is not in the library).
  uint32_t getReferenceCount(const Uuid& uuid) const;
  const EditorAsset* getAsset(const Uuid& uuid) const;
  // The uuid of the first definition named so, in uuid order (tiles of version 3 and older name
  // their assets); nil when no definition has the name.
  Uuid findAssetByName(const std::string& sName) const;
  // Where the asset's icon is; "./" (logged) for an asset the catalogue lacks.
  std::string getIconDirectory(const Uuid& uuid) const;
  // One colour per colour slot of the asset's renderable: a random alternative, or the first.
  ColorMap getDefaultColors(const Uuid& uuid, bool bRandom);
  // The map fitted to the asset's slots: slots it lacks dropped, missing ones given their first
  // alternative; unchanged for an asset the catalogue lacks.
  void reconcileColors(ColorMap& colorMap, const Uuid& uuid) const;
  // The box of the asset's first level of detail in its own space, the same with or without a
  // device (without one it was read from the mesh file); false when it has none.
  bool getAssetBounds(const Uuid& uuid, Aabb& box) const;
  // The vertex positions (x, y, z) of the mesh of the asset's first level of detail, in its own
  // space; empty, without a message, for an asset the catalogue lacks.
  std::vector<float> getAssetPoints(const Uuid& uuid) const;
  // The tile cell level the entity's asset is listed at; 0 for an id without an instance.
  uint32_t getSizeLevel(uint32_t uId) const;
  uint32_t getSizeLevel(const EditorAssetInstance& instance) const;
  // The level of the asset placed at the scale: what the editor's save and the shipped tiles'
  // generator both list it at. An asset without a box (logged) measures as a point.
  uint32_t getSizeLevel(const Uuid& uuid, const Vec3& scale) const;
  // The level of a box in the asset's own space at the scale: the diagonal of the box scaled on
  // each axis (rotation and position play no part), compared squared with the thresholds. An
  // empty box is level 0.
  static uint32_t sizeLevelOf(const Aabb& box, const Vec3& scale);

  // ---- the entity kind ----
  static constexpr EntityTypeId GetTypeId() { return EntityTypeId_Asset; }
  EntityTypeId getTypeId() const override { return EntityTypeId_Asset; }
  bool create(EntityCreateArgs& args, PrefabStack prefabStack) override;
  bool exists(uint32_t uId) const override { return m_mapEntities.count(uId) != 0; }
  void destroy(uint32_t uId, bool bDetachLinks) override;
  std::string getName(uint32_t uId) const override;
  Transform getPivotWorldTransform(uint32_t uId) const override;
  void setPivotWorldTransform(uint32_t uId, const Transform& transform) override;
  Transform getTransform(uint32_t uId) const override;
  void setTransform(uint32_t uId, const Transform& transform) override;
  Transform getCreatePivotTransform(uint32_t uId) const override;
  Transform getCreateTransform(uint32_t uId) const override;
  bool getBounds(uint32_t uId, Aabb& box) const override;
  void* findInstance(uint32_t uId) const override;
  bool makeCreateArgs(uint32_t uId, EntityCreateArgs& args) const override;
  uint8_t getScaleFlags(uint32_t /*uId*/) const override { return 3; }
  uint32_t getGizmo(uint32_t uId) const override;
  uint32_t getKindMask(uint32_t /*uId*/) const override { return 0x4; }

  // One colour row per colour slot of the asset; the marked one is edited in the colour editor,
  // whose Reset gives the slot a random one of its default alternatives.
  void drawProperties(uint32_t uId, WidgetLayout& layout) override;
  // The colour slot (in map order) whose row the properties panel marks as edited; -1 none.
  static int32_t s_iColorEditIndex;
  static constexpr size_t kColourRows = 100;

  // Selected, an asset shows its wireframe over it; deselected, the wireframe goes.
  void onSelected(uint32_t uId) override;
  void onDeselected(uint32_t uId) override;
  // Shows or hides the entity's wireframe (nothing when it already is as asked).
  void setWireframeVisible(uint32_t uId, bool bShow);
  bool isWireframeVisible(uint32_t uId) const;

  // Puts the instance's colours into the drawn instance again (after its map was edited).
  void refreshInstance(uint32_t uId);
  // The instance record of an id, or null (reported).
  EditorAssetInstance* getAssetInstance(uint32_t uId) const;

private:
  const EditorAssetInstance* find(uint32_t uId) const;
  void place(const EditorAssetInstance& instance);
  void placeWireframe(const EditorAssetInstance& instance);
  static void markModified(uint32_t uChangeBits);

  std::vector<Uuid> m_vecAssetOrder;
  CatalogueContents m_contents;
  // The wireframes of definitions a later load replaced.
  std::vector<std::shared_ptr<Renderable>> m_vecReplacedWireframes;
  std::unordered_map<uint32_t, EditorAssetInstance> m_mapEntities;
  Random15 m_random;
  // What the colour rows are bound to while they show.
  std::array<std::array<float, 4>, kColourRows> m_arrShownColours{};
  // The entity whose slot the colour editor edits and the slot's colour as last synced with it: a
  // change of the editor's colour is an edit, a change of the slot (an undo) is shown.
  uint32_t m_uSlotEntity = 0;
  uint32_t m_uSlotColour = 0;
};

} // namespace plotsmith

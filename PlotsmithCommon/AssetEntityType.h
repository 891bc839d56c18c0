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
#include "core/Uuid.h"
#include "renderer/AssetRendering.h"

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
  // Bit of EditorAsset flags: left out of the asset library.
  static constexpr uint32_t kHiddenFlag = 0x10000;
  // The size levels of tile cells: level i holds the assets whose scaled box diagonal d has
  // kLevelThresholds[i] <= d < kLevelThresholds[i + 1].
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
  };
  struct EditorAssetInstance {
    uint32_t uEntityId = 0;
    Uuid uuid;
    Transform transform;       // the live transform
    Transform createTransform; // as created
    Transform pivot;           // the centre of the asset's box
    ColorMap colorMap;
    TagSet tags;
  };

  // bLoadGameData: the built-in asset set list; content is not read yet.
  explicit AssetEntityType(bool bLoadGameData = true, bool bLoadContent = true);
  ~AssetEntityType() override;

  // A set list and its sets, for the content of the local id (nil: the built-in ones): what it
  // brings is counted for that content, so that removeContents takes it away again.
  void loadAssetSetList(const std::string& sPath, const Uuid& content = Uuid());
  void loadAssetSet(const std::string& sPath, const std::vector<std::string>& vecCategories, bool bHidden,
                    const Uuid& content = Uuid());

  // ---- the contents the catalogue holds ----
  // Terrain assets mods and custom games not loaded yet: their asset set lists are read, then the
  // open document is built again against the new definitions.
  void addContents(const std::vector<std::shared_ptr<UgcBase>>& vecContents);
  // Marks a content loaded and reads its asset set list, without building the document again;
  // false when it is of another kind or loaded already.
  bool loadContent(const UgcBase& content);
  // What the contents brought leaves the library: a category or an asset another content (or the
  // built-in sets) also brought stays. The definitions stay, so placed assets keep drawing.
  void removeContents(const std::vector<std::shared_ptr<UgcBase>>& vecContents);
  bool isContentLoaded(const Uuid& content) const { return m_setLoadedContents.count(content) != 0; }

  // ---- the catalogue ----
  // Visible uuids in the order they were first loaded.
  std::vector<Uuid> getVisibleAssets() const;
  const std::vector<Uuid>& getAssetOrder() const { return m_vecAssetOrder; }
  const std::map<std::string, uint32_t>& getCategories() const { return m_mapCategoryCounts; }
  const EditorAsset* getAsset(const Uuid& uuid) const;
  // Where the asset's icon is; "./" (logged) for an asset the catalogue lacks.
  std::string getIconDirectory(const Uuid& uuid) const;
  // One colour per colour slot of the asset's renderable: a random alternative, or the first.
  ColorMap getDefaultColors(const Uuid& uuid, bool bRandom);
  // The map fitted to the asset's slots: slots it lacks dropped, missing ones given their first
  // alternative; unchanged for an asset the catalogue lacks.
  void reconcileColors(ColorMap& colorMap, const Uuid& uuid) const;
  // The box of the asset's first level of detail in its own space; false when it has none.
  bool getAssetBounds(const Uuid& uuid, Aabb& box) const;
  // The vertex positions (x, y, z) of the mesh of the asset's first level of detail, in its own
  // space; empty, without a message, for an asset the catalogue lacks.
  std::vector<float> getAssetPoints(const Uuid& uuid) const;
  // The tile cell level the entity's asset is listed at; 0 for an id without an instance.
  uint32_t getSizeLevel(uint32_t uId) const;
  static uint32_t sizeLevelOf(float fDiagonal);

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

  // Puts the instance's colours into the drawn instance again (after its map was edited).
  void refreshInstance(uint32_t uId);
  // The instance record of an id, or null (reported).
  EditorAssetInstance* getAssetInstance(uint32_t uId) const;

private:
  const EditorAssetInstance* find(uint32_t uId) const;
  void place(const EditorAssetInstance& instance);
  static void markModified(uint32_t uChangeBits);

  std::vector<Uuid> m_vecAssetOrder;
  std::map<std::string, uint32_t> m_mapCategoryCounts;
  std::set<Uuid> m_setLoadedContents;
  std::map<Uuid, std::vector<std::string>> m_mapContentCategories;
  std::map<Uuid, std::vector<Uuid>> m_mapContentAssets;
  std::map<Uuid, uint32_t> m_mapAssetReferences;
  std::unordered_map<uint32_t, EditorAssetInstance> m_mapEntities;
  Random15 m_random;
};

} // namespace plotsmith

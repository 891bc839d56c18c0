#pragma once
// Harvestables (kind 8, "harvestable"; "kinematic" for those that move as kinematic bodies): the
// trees, crops, rocks and movers the game turns into harvestables, placed from the harvestable set
// lists. A definition says whether it is a kinematic, which of four size levels it belongs to, the
// colours an instance may take and the script parameters its instances carry. Instances are drawn
// through the game's harvestable asset rendering; each keeps one colour (0xRRGGBBAA) and its
// parameter values. A harvestable placed by hand takes a random colour of its definition, one made
// again from stored records keeps its own.
//
// Main (editor) thread only.
#include "PlotsmithCommon/EditorTerrainClutter.h"
#include "PlotsmithCommon/EntityCreateArgs.h"
#include "PlotsmithCommon/EntityParams.h"
#include "PlotsmithCommon/EntityTypeI.h"
#include "PlotsmithCommon/KindCatalogue.h"
#include "core/Uuid.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

class HarvestableAssetRendering;
class UgcBase;

namespace plotsmith {

class HarvestableEntityType : public EntityTypeI {
public:
  static constexpr const char* kGameHarvestableSets = "$GAME_DATA/Harvestables/Database/harvestablesets.json";
  static constexpr const char* kSurvivalHarvestableSets =
      "$SURVIVAL_DATA/Harvestables/Database/harvestablesets.json";
  static constexpr const char* kSurvivalKinematicSets =
      "$SURVIVAL_DATA/Kinematics/Database/kinematicsets.json";
  static constexpr const char* kChallengeHarvestableSets =
      "$CHALLENGE_DATA/Harvestables/Database/harvestablesets.json";
  struct SetList {
    std::string sPath;
    bool bKinematic = false;
  };
  // The built-in set lists for a base content (catalogueBaseContent).
  static std::vector<SetList> builtInSetLists(int32_t iBaseContent);

  struct HarvestableDesc {
    std::string sName = "Unamed";
    std::string sIconDirectory;
    std::string sSetPath;
    std::string sRenderable;
    Uuid uuid;
    Uuid contentUuid;
    // 0xRRGGBBAA each; one white entry unless the definition gives its own.
    std::vector<uint32_t> vecDefaultColor{0xFFFFFFFFu};
    std::vector<ParamDefinition> vecParams;
    std::vector<ParamDefinition> vecOptionalParams;
    std::vector<std::string> vecCategories;
    uint32_t uSize = 0;
    std::string sScriptFile;
    std::string sScriptClass;
    bool bKinematic = false;
  };
  struct HarvestableInstance {
    Transform createTransform;
    // Where it stands: kept here, since a definition without a renderable is not drawn.
    Transform transform;
    Transform pivot;
    std::shared_ptr<const HarvestableDesc> pDesc;
    uint32_t uColor = 0xFFFFFFFFu; // 0xRRGGBBAA
    // The same colour as four floats: what the colour editor edits once its row is clicked.
    std::array<float, 4> arrColour{1.0f, 1.0f, 1.0f, 1.0f};
    ParamList params;
    std::vector<uint8_t> vecOptionalFlags;
    TagSet tags;
  };

  // bLoadGameData: the built-in set lists the running content builds on; bLoadContent: those of
  // the user's content (the running custom game alone, or every terrain assets content).
  explicit HarvestableEntityType(bool bLoadGameData = true, bool bLoadContent = true);
  ~HarvestableEntityType() override;

  // contentUuid: the user content the list belongs to (nil for the game's data).
  void loadHarvestableSetList(const std::string& sPath, bool bKinematic, const Uuid& contentUuid = Uuid());
  void loadHarvestableSet(const std::string& sPath, const std::vector<std::string>& vecCategories,
                          bool bKinematic, const Uuid& contentUuid = Uuid());
  // Reads the harvestable and kinematic set lists of the contents not read yet, then makes the
  // open document again from its current undo state.
  void addContents(const std::vector<std::shared_ptr<UgcBase>>& vecContents);
  // Marks a terrain assets mod or custom game loaded and reads its harvestable and kinematic set
  // lists, without making the document again; false when it is of another kind or loaded already.
  bool loadContent(const UgcBase& content);
  // Forgets what those contents added: their categories, and the definitions no other content
  // defines leave the catalogue (an instance placed from one keeps it).
  void removeContents(const std::vector<std::shared_ptr<UgcBase>>& vecContents);
  bool isContentLoaded(const Uuid& contentUuid) const {
    return m_contents.setLoadedContents.count(contentUuid) != 0;
  }
  bool markContentLoaded(const Uuid& contentUuid) { return m_contents.markLoaded(contentUuid); }

  // ---- the catalogue ----
  const std::vector<std::shared_ptr<const HarvestableDesc>>& getDescs() const { return m_vecDescs; }
  std::vector<std::shared_ptr<const HarvestableDesc>> getHarvestables() const;
  std::vector<std::shared_ptr<const HarvestableDesc>> getKinematics() const;
  std::shared_ptr<const HarvestableDesc> getDesc(const Uuid& uuid) const;
  // Where the definition's icon is; "./" (logged) for a uuid without one.
  std::string getIconDirectory(const Uuid& uuid) const;
  const std::map<std::string, uint32_t>& getCategories() const { return m_contents.mapCategoryCounts; }
  HarvestableAssetRendering& getRendering() const { return *m_pRendering; }

  // ---- the entity kind ----
  static constexpr EntityTypeId GetTypeId() { return EntityTypeId_Harvestable; }
  EntityTypeId getTypeId() const override { return EntityTypeId_Harvestable; }
  bool create(EntityCreateArgs& args, PrefabStack prefabStack) override;
  bool exists(uint32_t uId) const override { return m_mapInstances.count(uId) != 0; }
  void destroy(uint32_t uId, bool bDetachLinks) override;
  std::string getName(uint32_t uId) const override;
  Transform getPivotWorldTransform(uint32_t uId) const override;
  void setPivotWorldTransform(uint32_t uId, const Transform& transform) override;
  Transform getTransform(uint32_t uId) const override;
  void setTransform(uint32_t uId, const Transform& transform) override;
  Transform getCreatePivotTransform(uint32_t uId) const override;
  Transform getCreateTransform(uint32_t uId) const override;
  bool getBounds(uint32_t uId, Aabb& box) const override;
  void* findInstance(uint32_t uId) const override { return getHarvestableInstance(uId); }
  // A "Color" row of the instance's colour (a click edits it in the colour editor, whose Reset
  // gives a random one of the definition's colours) and, under the "PARAMS" foldout, the rows of
  // each parameter and a check box per optional one (on makes it with its default, off removes it).
  void drawProperties(uint32_t uId, WidgetLayout& layout) override;
  // The row id of an optional parameter's check box (its value's own rows may carry its name).
  static uint64_t optionalRowId(const std::string& sName);
  void update(float fDt) override;
  bool makeCreateArgs(uint32_t uId, EntityCreateArgs& args) const override;
  uint8_t getScaleFlags(uint32_t uId) const override;
  uint32_t getGizmo(uint32_t uId) const override;
  uint32_t getKindMask(uint32_t /*uId*/) const override { return 0x80; }

  // The instance record of an id, or null.
  HarvestableInstance* getHarvestableInstance(uint32_t uId) const;
  // The vertex positions (x, y, z) of the mesh of instance 0's renderable, in its own space; empty
  // when there is no such instance (reported) or its mesh does not load (logged).
  std::vector<float> getHarvestablePoints() const;
  bool isKinematic(uint32_t uId) const;
  // The definition's size level of the entity; 0 for an id without an instance.
  uint32_t getSizeLevel(uint32_t uId) const;
  // Stores the colour (0xRRGGBBAA) and gives it to the drawn instance.
  void setColor(uint32_t uId, uint32_t uColor);

private:
  const HarvestableInstance* find(uint32_t uId) const;
  bool getDescBounds(const HarvestableDesc& desc, Aabb& box) const;
  static void markModified(uint32_t uChangeBits);

  std::vector<std::shared_ptr<const HarvestableDesc>> m_vecDescs;
  std::unordered_map<uint32_t, HarvestableInstance> m_mapInstances;
  std::unique_ptr<HarvestableAssetRendering> m_pRendering;
  CatalogueContents m_contents;
  Random15 m_random;
  // A track parameter was given to an instance at some time: only those have anything to step
  // each frame, so a kind that never held one leaves its instances' parameters alone.
  bool m_bHeldTrackParam = false;
  void noteParams(const HarvestableInstance& instance);
  // What the property rows are bound to while they show.
  std::unique_ptr<bool[]> m_pShownOptional;
  size_t m_uShownOptional = 0;
};

// The colours of a definition's "color": a hexadecimal text (leading '#' skipped) for one opaque
// colour, four numbers red, green, blue, alpha in 0-1, or a list of either; white for anything
// else. Each 0xRRGGBBAA.
std::vector<uint32_t> harvestableColorsOf(const Json::Value& color);

} // namespace plotsmith

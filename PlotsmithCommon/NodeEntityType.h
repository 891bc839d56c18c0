#pragma once
// Nodes (kind 5, "node"): markers a tile author places for the game's scripts, which find them by
// their tags. A node's definition (chosen by its tags from the node lists) gives its name, look,
// tags and parameters; the node keeps its placement, which optional tags and parameters are on and
// its parameter values. Nodes with a "connections" parameter link to each other: a link is
// directed, stored in the source's parameter as the target's connection id (parent group in the
// high 16 bits, local id in the low 16; files keep the low half), with its actions, conditions and
// the target's cell offset.
//
// Each frame the kind works out its nodes' name labels and its links as coloured lines in three
// batches: plain two-way links, one-way links and two-way links with actions or conditions. A
// batch is filled again only when its lines changed, and the label widgets are made again only
// when the labels or the view they are placed in (camera, GUI size) changed: a still frame keeps
// what it drew.
//
// Main (editor) thread only.
#include "PlotsmithCommon/EntityCreateArgs.h"
#include "PlotsmithCommon/EntityParams.h"
#include "PlotsmithCommon/EntityTypeI.h"
#include "PlotsmithCommon/NodeDefinitions.h"
#include "core/math/Transform.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class LineBatch;
class TextureResource;
class WidgetList;

namespace plotsmith {

struct ConnectionsParam;
struct EffectParam;
struct TrackParam;

class NodeEntityType : public EntityTypeI {
public:
  struct NodeInstance {
    const NodeDesc* pDesc = nullptr;
    uint32_t uId = 0;
    Transform transform;
    Transform createTransform;
    // One per optional tag of the definition, in its order: 1 when the node has it.
    std::vector<uint8_t> vecOptionalTags;
    ParamList params;
    std::shared_ptr<ConnectionsParam> pConnections;
    std::shared_ptr<EffectParam> pEffect;
    std::shared_ptr<TrackParam> pTrack;
    std::shared_ptr<SimpleParam<std::string>> pName;
    // One per optional parameter of the definition: 1 when the node holds it.
    std::vector<uint8_t> vecOptionalParams;
    // A node no installed definition takes (the catalogue's default one picked): its tags as read,
    // written back so that a save does not drop what this editor cannot make (its parameters are
    // all kept too, in their order).
    std::vector<std::string> vecKeptTags;
    // The tint and icon its entity icon was last laid out with: an effect's colour or effect, or
    // the definition its tags pick, can change them from a parameter row the kind never sees.
    Vec3 vShownTint{-1.0f};
    uint32_t uShownGizmo = 0xFFFFFFFFu;
  };

  // One drawn link: from the source node to the target, in the line record's packed colour.
  struct LinkLine {
    Vec3 from{0.0f};
    Vec3 to{0.0f};
    uint32_t uColour = 0;
    bool operator==(const LinkLine&) const = default;
  };
  // A text drawn at a world point this frame.
  struct Label {
    Vec3 position{0.0f};
    std::string text;
    bool bRed = false;
    bool operator==(const Label&) const = default;
  };

  // The three line batches, by what kind of link they draw.
  enum LinkBatch : size_t { PlainLinks = 0, OneWayLinks = 1, TwoWayRuleLinks = 2 };
  static constexpr uint32_t kPairColour = 0xFFFFFFFFu;
  static constexpr uint32_t kLinkColour = 0x00FF00FFu;
  // The batches' textures, in batch order.
  static constexpr std::array<const char*, 3> kLinkTextures = {
      "$GAME_DATA/Textures/ConnectTool/connection_blank.tga",
      "$GAME_DATA/Textures/ConnectTool/connection_unidirectional.tga",
      "$GAME_DATA/Textures/ConnectTool/connection_bidirectional.tga"};

  // Reads the node lists (the game's when bGameLists).
  explicit NodeEntityType(bool bGameLists = true, bool bContentLists = true);
  // Reads the given lists only (tests, tools).
  explicit NodeEntityType(const std::vector<std::string>& vecLists);
  ~NodeEntityType() override;

  const NodeCatalogue& getCatalogue() const { return *m_pCatalogue; }

  // ---- the entity kind ----
  static constexpr EntityTypeId GetTypeId() { return EntityTypeId_Node; }
  EntityTypeId getTypeId() const override { return EntityTypeId_Node; }
  void clear() override;
  bool create(EntityCreateArgs& args, PrefabStack prefabStack) override;
  bool exists(uint32_t uId) const override { return m_mapInstances.count(uId) != 0; }
  // With bDetachLinks every other node's link to this one goes too.
  void destroy(uint32_t uId, bool bDetachLinks) override;
  // "<name> - " before the definition's name when the node is named ("#ff3333" first when another
  // node has the name), "Effect - <effect>" for an effect node, "Node" without a definition name.
  std::string getName(uint32_t uId) const override;
  Transform getPivotWorldTransform(uint32_t uId) const override;
  void setPivotWorldTransform(uint32_t uId, const Transform& transform) override;
  Transform getCreatePivotTransform(uint32_t uId) const override;
  bool getBounds(uint32_t uId, Aabb& box) const override;
  void onDeselected(uint32_t uId) override;
  void* findInstance(uint32_t uId) const override { return getNodeInstance(uId); }
  // Name counts and the connection-id map again; links to ids no node holds are dropped.
  void refresh() override;
  // Links this node and the other both ways, or, when either links to the other, unlinks both.
  bool connect(uint32_t uId, const Entity& target) override;
  void drawProperties(uint32_t uId, WidgetLayout& layout) override;
  // Runs the parameters, then draws the frame's labels and links.
  void update(float fDt) override;
  // Tags and parameters without the links: a copy never carries connections.
  bool makeCreateArgs(uint32_t uId, EntityCreateArgs& args) const override;
  // The saved record: the tags and every parameter as held, links included.
  bool makeRecordArgs(uint32_t uId, EntityCreateArgs& args) const override;
  uint8_t getScaleFlags(uint32_t uId) const override;
  uint32_t getRoleFlags(uint32_t uId) const override;
  bool isTransformRestricted(uint32_t uId) const override;
  Vec3 getIconTint(uint32_t uId) const override;
  uint32_t getGizmo(uint32_t uId) const override;
  uint32_t getKindMask(uint32_t /*uId*/) const override { return 0x20; }

  NodeInstance* getNodeInstance(uint32_t uId) const;
  // The definition's required tags, then its optional tags that are on.
  std::vector<std::string> getTags(uint32_t uId) const;
  bool hasTag(uint32_t uId, const std::string& sTag) const;

  // ---- connections ----
  // (parent << 16) | the parent's next local id, which then advances.
  uint32_t allocateConnectionId(uint32_t uParent);
  // The cell offset of every link and every node's count of links from other cells; the tile's
  // set of connection ids. Before a tile is written.
  void updateConnectionCells();
  // Whether a node of the tile held the id at the last updateConnectionCells (saves keep only the
  // links to such ids).
  bool isTileConnectionId(uint32_t uConnectionId) const;
  // After a tile's nodes are all made: a node whose id an earlier node holds gets a new one.
  void fixDuplicateConnectionIds();
  // A prefab collecting its child node's arguments: the links move into them, renumbered after
  // the ids of parent 0 given out so far.
  void moveConnectionsToCreateArgs(uint32_t uId, EntityCreateArgs& args);
  // The node holding the connection id (after a refresh), or null.
  NodeInstance* findByConnectionId(uint32_t uConnectionId) const;
  uint32_t getNameCount(const std::string& sName) const;
  // The pair the connection editor shows ("Node A", "Node B"); -1 when unset.
  std::array<int64_t, 2> getPair() const { return m_arrPair; }
  // A link's text: its actions' names, a line break, its conditions' names.
  static std::string linkLabel(const ConnectionsParam& source, size_t uLink);

  // ---- drawing ----
  // The links (and the models of nodes that link), the reflection volumes and the name labels.
  bool m_bShowConnections = true;
  bool m_bShowReflections = true;
  bool m_bShowNames = true;
  // The nodes' models in the scene; kind-wide, so nodes placed or brought back by an undo while
  // they are hidden stay hidden too.
  bool m_bShowMarkers = true;
  // The View menu's "Show All" / "Hide All": the models and the three switches above together.
  void setAllShown(bool bShown);
  // The frame's labels and the three batches, as drawn by the last update.
  void render();
  const std::vector<Label>& getLabels() const { return m_vecLabels; }
  const std::vector<LinkLine>& getLinkLines(LinkBatch eBatch) const { return m_arrLines[eBatch]; }
  // The renderer's batch of the links, once a frame with a renderer made it.
  const LineBatch* getLinkBatch(LinkBatch eBatch) const { return m_arrBatches[eBatch].get(); }
  // The label widgets on the GUI, as the last frame with an editor placed them.
  const WidgetList& getLabelWidgets() const { return *m_pLabelWidgets; }

private:
  const NodeInstance* find(uint32_t uId, const char* szWhat) const;
  void removeLinksTo(uint32_t uConnectionId, uint32_t uExceptId);
  void takeConnections(NodeInstance& node, std::shared_ptr<ConnectionsParam> pConnections, uint32_t uParent);
  void matchParams(NodeInstance& node, const ParamList& payload, uint32_t uParent);
  // A node of no installed definition keeps its stored tags and every stored parameter.
  static void keepUndefined(NodeInstance& node, const EntityCreateArgs::Node& payload);
  void setShortcut(NodeInstance& node, const std::shared_ptr<IParam>& pParam);
  void drawNodeRows(NodeInstance& node, WidgetLayout& layout);
  void drawOptionalParams(NodeInstance& node, WidgetLayout& layout);
  void drawConnectionEditor(uint32_t uId, WidgetLayout& layout);
  void drawLinkEditor(NodeInstance& source, NodeInstance& target, WidgetLayout& layout);
  void drawLinkRows(NodeInstance& source, NodeInstance& target, WidgetLayout& layout);
  void drawLinks(const NodeInstance& node);
  // The frame's lines into the renderer's batches, where a renderer exists.
  void submitLines();
  // The definitions' models: each frame one instance a node, listed in the render scene while they
  // have any; hidden with the connections (linked nodes) or reflections switch. While the
  // reflections switch is on, every "REFLECTION" node hands its box to the reflection probes.
  void drawModels();
  void unlistModels();
  static bool isSelectedNode(uint32_t uId);
  static void reportChange(uint32_t uChangeBits);
  static void reportQuietChange();

  std::map<uint32_t, NodeInstance> m_mapInstances;
  std::unique_ptr<NodeCatalogue> m_pCatalogue;
  std::array<std::vector<LinkLine>, 3> m_arrLines;
  // Made at the first frame with a renderer.
  std::array<std::unique_ptr<LineBatch>, 3> m_arrBatches;
  std::array<TextureResource*, 3> m_arrLinkTextures{};
  std::map<uint32_t, uint32_t> m_mapNextLocalId;
  std::unordered_map<uint64_t, uint32_t> m_mapNameCounts;
  std::unordered_map<uint32_t, uint32_t> m_mapConnectionToNode;
  std::vector<uint32_t> m_vecTileConnectionIds;
  std::array<int64_t, 2> m_arrPair{-1, -1};
  std::vector<Label> m_vecLabels;
  std::unique_ptr<WidgetList> m_pLabelWidgets;
  // What the batches and the label widgets show: the lines each batch was filled with, and the
  // labels with the view they were placed in.
  std::array<std::vector<LinkLine>, 3> m_arrShownLines;
  struct LabelView {
    Vec3 position{0.0f};
    Mat4 view, projection;
    int32_t iGuiWidth = 0, iGuiHeight = 0;
    bool operator==(const LabelView&) const = default;
  };
  std::vector<Label> m_vecShownLabels;
  LabelView m_shownLabelView;
  bool m_bLabelsPlaced = false;
  // What the property rows are bound to while they show.
  std::unique_ptr<bool[]> m_pShownSwitches;
  size_t m_uShownSwitches = 0;
};

} // namespace plotsmith

/*
 * Keeps the placed nodes by id, each an instance tied to a catalogue definition that its tags
 * pick. Creation sorts the stored tags and parameters against that definition, fills in what is
 * missing and caches typed shortcuts to the parameters the other methods ask for. Edits report
 * their change bits to the editor when there is one, and those that can alter an icon also mark
 * the icons. Each update runs the parameters first, then compares tint and icon, then renders. The
 * models belong to the definitions, not to the nodes, so one renderable carries an instance for
 * every node of its definition.
 */
#include "PlotsmithCommon/NodeEntityType.h"

#include "PlotsmithCommon/ConnectionsParam.h"
#include "PlotsmithCommon/EffectParam.h"
#include "PlotsmithCommon/Gizmo.h"
#include "PlotsmithCommon/Plotsmith.h"
#include "PlotsmithCommon/TrackParam.h"
#include "Resources/ResourceManager.h"
#include "core/Assert.h"
#include "core/Log.h"
#include "renderer/LineBatch.h"
#include "renderer/ReflectionManager.h"
#include "renderer/RenderStateManager.h"
#include "renderer/Renderable.h"
#include "renderer/RenderableList.h"
#include "renderer/WorldLabels.h"

#include <xxhash.h>

#include <algorithm>
#include <mutex>
#include <set>

namespace plotsmith {

namespace {

// The change bit of node links and parameters.
constexpr uint32_t kLinksChanged = 0x40;
// Changes that refresh the interface without an undo snapshot (a node's name text).
constexpr uint32_t kQuietChange = 0x800;

// Name counts are keyed by this hash instead of the text, so two names with equal hashes would
// share one count. An empty name gets the fixed key 0.
uint64_t nameHash(const std::string& sName) {
  return sName.empty() ? 0 : XXH3_64bits(sName.data(), sName.size());
}

// The console's log-once form for warnings: each distinct text once per run.
void warnOnce(const std::string& sText) {
  static std::mutex s_mutex;
  static std::set<std::string> s_setSeen;
  {
    // The lock covers only the set; it is released before the log call, so a slow log does not
    // hold up other callers.
    const std::lock_guard<std::mutex> lock(s_mutex);
    if (!s_setSeen.insert(sText).second) return;
  }
  RW_LOG_WARNING(sText);
}

// Null entries are skipped, and an entry whose type tag matches but whose cast fails does not end
// the search. The result is null when nothing fits.
template <typename T> std::shared_ptr<T> firstOfType(const ParamList& params, ParamType eType) {
  for (const std::shared_ptr<IParam>& pParam : params)
    if (pParam && pParam->type == eType)
      if (auto pTyped = std::dynamic_pointer_cast<T>(pParam)) return pTyped;
  return nullptr;
}

} // namespace

NodeEntityType::NodeEntityType(bool bGameLists, bool bContentLists)
    : NodeEntityType(NodeCatalogue::listPaths(bGameLists, bContentLists)) {}

NodeEntityType::NodeEntityType(const std::vector<std::string>& vecLists)
    : m_pCatalogue(std::make_unique<NodeCatalogue>()), m_pLabelWidgets(std::make_unique<WidgetList>()) {
  m_pCatalogue->readLists(vecLists);
}

NodeEntityType::~NodeEntityType() {
  // The batches go before the textures they draw with, which are released next.
  for (std::unique_ptr<LineBatch>& pBatch : m_arrBatches)
    if (pBatch) pBatch->destroy();
  for (TextureResource* pTexture : m_arrLinkTextures)
    if (pTexture != nullptr && g_rigworkResourceManager != nullptr)
      g_rigworkResourceManager->destroyFileTexture(pTexture);
  // The scene lists were given raw pointers to renderables that the catalogue owns. They must be
  // taken out here, in the destructor's body, because the catalogue is freed right after it.
  unlistModels();
}

namespace {

// Null when there is no render state manager or when the renderable's scene value is not below
// Scene_COUNT; callers then leave the lists alone.
rend::RenderScene* sceneListOf(const rend::Renderable& renderable) {
  return g_rigworkRenderStateManager != nullptr && renderable.m_eScene < RenderStateManager::Scene_COUNT
             ? g_rigworkRenderStateManager->getRenderableList(renderable.m_eScene)
             : nullptr;
}

} // namespace

void NodeEntityType::unlistModels() {
  for (const std::unique_ptr<NodeDesc>& pDesc : m_pCatalogue->getDescs()) {
    if (!pDesc->pRenderable) continue;
    // Dropping the instances as well as the list entry lets drawModels add one per node from an
    // empty start.
    pDesc->pRenderable->resizeInstances<rend::InstanceDataPartsFulltransform>(0);
    rend::RenderScene* pList = sceneListOf(*pDesc->pRenderable);
    if (pList != nullptr && pDesc->pRenderable->m_bInList != 0)
      pList->removeRenderable(pDesc->pRenderable.get());
  }
}

void NodeEntityType::drawModels() {
  // Instances are rebuilt from nothing each time. Without this step every call would add a second
  // set on top of the last one, and a definition whose nodes are all gone would stay listed.
  unlistModels();
  ReflectionManager* pReflections =
      g_rigworkRenderStateManager != nullptr ? g_rigworkRenderStateManager->getReflectionManager() : nullptr;
  for (const auto& [uId, node] : m_mapInstances) {
    const NodeDesc& desc = *node.pDesc;
    const bool bReflection = hasTag(uId, "REFLECTION");
    // The node's box, twice its scale each way from its centre; a turned node's box is the one its
    // turned half extent spans (its signs are dropped, so that the box's low corner stays low).
    if (bReflection && m_bShowReflections && pReflections != nullptr)
      pReflections->addProbe(node.transform.getPosition(),
                             glm::abs(node.transform.getRotation() * (node.transform.getScale() * 2.0f)),
                             uId);
    // This test comes after the probe, so a reflection node without a model, or with the markers
    // hidden, still hands over its box.
    if (!desc.pRenderable || !m_bShowMarkers) continue;
    rend::Renderable& renderable = *desc.pRenderable;
    // Visibility is set on the definition's shared renderable, so it applies to all of that
    // definition's instances. For a node that both links and reflects, the reflections switch
    // decides, being written second.
    if (node.pConnections) renderable.m_bVisible = m_bShowConnections ? 1 : 0;
    if (bReflection) renderable.m_bVisible = m_bShowReflections ? 1 : 0;
    Transform transform = node.transform;
    // A definition scale other than 0 replaces the node's own scale: with fScale 0.5, a node
    // scaled (2, 2, 2) is drawn at (0.5, 0.5, 0.5). Zero means the node's scale is used.
    if (desc.fScale != 0.0f)
      transform = Transform(transform.getPosition(), transform.getRotation(), Vec3(desc.fScale));
    renderable.addInstance(transform, rend::InstanceDataPartsFulltransform{});
  }
  for (const std::unique_ptr<NodeDesc>& pDesc : m_pCatalogue->getDescs()) {
    if (!pDesc->pRenderable || pDesc->pRenderable->m_vecInstances.empty()) continue;
    // Only definitions that received an instance above get here, so no empty renderable enters a
    // scene list.
    if (rend::RenderScene* pList = sceneListOf(*pDesc->pRenderable))
      pList->addRenderable(pDesc->pRenderable.get());
  }
}

void NodeEntityType::setAllShown(bool bShown) {
  m_bShowConnections = m_bShowReflections = m_bShowNames = m_bShowMarkers = bShown;
}

void NodeEntityType::reportChange(uint32_t uChangeBits) {
  Plotsmith* pEditor = Plotsmith::pInstance;
  if (pEditor == nullptr) return;
  pEditor->m_bTileModified = true;
  pEditor->markChanged(uChangeBits);
}

// Unlike reportChange, this leaves the tile's modified flag as it is.
void NodeEntityType::reportQuietChange() {
  if (Plotsmith* pEditor = Plotsmith::pInstance) pEditor->markChanged(kQuietChange);
}

// The map keeps its elements in place, so the pointer stays good while other nodes come and go,
// until this node is erased. An unknown id gives null without an assertion.
NodeEntityType::NodeInstance* NodeEntityType::getNodeInstance(uint32_t uId) const {
  const auto it = m_mapInstances.find(uId);
  return it == m_mapInstances.end() ? nullptr : const_cast<NodeInstance*>(&it->second);
}

// For callers that expect the node to exist: a miss raises the assertion with szWhat as its text,
// but null is still returned, so each caller needs its own fallback.
const NodeEntityType::NodeInstance* NodeEntityType::find(uint32_t uId, const char* szWhat) const {
  const NodeInstance* pNode = getNodeInstance(uId);
  if (pNode == nullptr) RW_ASSERT_TEXT(szWhat);
  return pNode;
}

void NodeEntityType::clear() {
  markIconsChanged();
  m_mapNameCounts.clear();
  m_mapConnectionToNode.clear();
  m_mapNextLocalId.clear();
  m_vecTileConnectionIds.clear();
  m_arrPair = {-1, -1};
}

// The first parameter of each kind wins, since a filled shortcut is left alone. Of the string
// parameters only the one called "name" counts.
void NodeEntityType::setShortcut(NodeInstance& node, const std::shared_ptr<IParam>& pParam) {
  if (!pParam) return;
  switch (pParam->type) {
  case ParamType::Connections:
    if (!node.pConnections) node.pConnections = std::dynamic_pointer_cast<ConnectionsParam>(pParam);
    break;
  case ParamType::Effect:
    if (!node.pEffect) node.pEffect = std::dynamic_pointer_cast<EffectParam>(pParam);
    break;
  case ParamType::Track:
    if (!node.pTrack) node.pTrack = std::dynamic_pointer_cast<TrackParam>(pParam);
    break;
  case ParamType::String:
    if (!node.pName && pParam->name == "name")
      node.pName = std::dynamic_pointer_cast<SimpleParam<std::string>>(pParam);
    break;
  default:
    break;
  }
}

void NodeEntityType::matchParams(NodeInstance& node, const ParamList& payload, uint32_t uParent) {
  const NodeDesc& desc = *node.pDesc;
  // A working copy of the required parameters: each accepted one is struck off, and what remains
  // at the end is created with default values. A second loaded parameter of the same name no
  // longer finds its entry here.
  std::vector<ParamDefinition> vecWanted = desc.vecParams;
  for (const std::shared_ptr<IParam>& pParam : payload) {
    if (!pParam) continue;
    const auto named = [&pParam](const ParamDefinition& def) { return def.name == pParam->name; };
    if (const auto it = std::find_if(vecWanted.begin(), vecWanted.end(), named); it != vecWanted.end()) {
      // On a type mismatch the entry stays in vecWanted, which is what makes the loop below create
      // the default in its place.
      if (it->type == pParam->type) {
        node.params.push_back(pParam);
        vecWanted.erase(it);
      } else {
        RW_LOG_WARNING("Parameter '", pParam->name,
                       "': 'type' does not match node description. Replaced with default value!");
      }
    } else if (const auto itOptional =
                   std::find_if(desc.vecOptionalParams.begin(), desc.vecOptionalParams.end(), named);
               itOptional != desc.vecOptionalParams.end()) {
      if (itOptional->type == pParam->type)
        node.params.push_back(pParam);
      else
        RW_LOG_WARNING("Optional parameter '", pParam->name,
                       "': 'type' does not match node description. Ignored!");
    } else {
      RW_LOG_WARNING("Loaded parameter '", pParam->name, "' does not exist in node description. Ignored!");
    }
  }
  // Defaults are appended after the loaded parameters, so the node's order is the stored order
  // first, then the missing ones in definition order.
  for (const ParamDefinition& def : vecWanted) {
    std::shared_ptr<IParam> pParam = createParam(def.name, def.type, def.defaultValue);
    if (!pParam) continue;
    // A connections parameter made from defaults has no id of its own yet, so it gets a fresh one
    // from the parent's counter. This happens only if takeConnections found no stored one.
    if (pParam->type == ParamType::Connections && !node.pConnections) {
      node.pConnections = std::dynamic_pointer_cast<ConnectionsParam>(pParam);
      if (node.pConnections) node.pConnections->iId = int32_t(allocateConnectionId(uParent));
    }
    setShortcut(node, pParam);
    node.params.push_back(std::move(pParam));
  }
  // Writes by index, so create must have sized vecOptionalParams to the definition's optional list
  // before calling this.
  for (size_t i = 0; i < desc.vecOptionalParams.size(); ++i) {
    const std::string& sName = desc.vecOptionalParams[i].name;
    node.vecOptionalParams[i] = std::any_of(node.params.begin(), node.params.end(),
                                            [&sName](const auto& pParam) { return pParam->name == sName; });
  }
}

// Moves a stored parameter into the parent's id range. With parent 3, a stored id of 5 becomes
// 0x00030005, and a link to local id 7 becomes 0x00030007, so links stay within the same parent
// group.
void NodeEntityType::takeConnections(NodeInstance& node, std::shared_ptr<ConnectionsParam> pConnections,
                                     uint32_t uParent) {
  if (!pConnections) return;
  if (pConnections->iId == -1) {
    RW_ASSERT_TEXT("pConnectionParam->iId != -1");
  } else {
    uint32_t& uNext = m_mapNextLocalId[uParent];
    // Pushes the parent's counter past the stored id, so that ids handed out later do not repeat
    // it: id 5 raises a counter of 2 to 6, while a counter of 9 stays at 9.
    uNext = std::max(uNext, uint32_t(pConnections->iId & 0xFFFF) + 1u);
  }
  pConnections->iId = int32_t((uParent << 16) | (uint32_t(pConnections->iId) & 0xFFFFu));
  for (uint64_t u = 0; u < pConnections->uConnectionCount; ++u)
    pConnections->pConnectionIds[u] = (uParent << 16) | (pConnections->pConnectionIds[u] & 0xFFFFu);
  node.pConnections = std::move(pConnections);
}

// Runs after matchParams and replaces the list it built, including any defaults it created. The
// connections shortcut is looked up again because it may point to one of those.
void NodeEntityType::keepUndefined(NodeInstance& node, const EntityCreateArgs::Node& payload) {
  node.vecKeptTags = payload.tags;
  // The stored parameters in their order, and only those: the default definition's own would be
  // written into the node's record.
  ParamList params;
  for (const std::shared_ptr<IParam>& pParam : payload.params)
    if (pParam) params.push_back(pParam);
  node.params = std::move(params);
  node.pConnections = firstOfType<ConnectionsParam>(node.params, ParamType::Connections);
}

bool NodeEntityType::create(EntityCreateArgs& args, PrefabStack /*prefabStack*/) {
  markIconsChanged();
  const EntityCreateArgs::Node* pPayload = args.payloadAs<EntityCreateArgs::Node>();
  if (pPayload == nullptr) {
    RW_ASSERT_TEXT("pNodeCreateArgs");
    return false;
  }
  NodeInstance node;
  // A raw pointer into the catalogue, so the definition has to outlive the node.
  node.pDesc = &m_pCatalogue->find(pPayload->tags);
  const NodeDesc& desc = *node.pDesc;
  node.uId = args.id;
  node.transform = args.transform;
  node.createTransform = args.transform;
  // Each of the definition's tags claims the first equal stored tag; what none claims is dropped.
  std::vector<bool> vecClaimed(pPayload->tags.size(), false);
  // Claiming by position makes duplicates count: if the definition has tag A once and the node
  // stores A twice, the first is claimed and the second is reported as unknown.
  const auto claim = [&](const std::string& sTag) {
    for (size_t i = 0; i < pPayload->tags.size(); ++i)
      if (!vecClaimed[i] && pPayload->tags[i] == sTag) {
        vecClaimed[i] = true;
        return true;
      }
    return false;
  };
  // The result is ignored because getTags lists the definition's required tags whether or not they
  // were stored. They claim before the optional tags, so a tag in both lists turns the optional
  // one on only if it is stored twice.
  for (const std::string& sTag : desc.vecTags)
    claim(sTag);
  for (const std::string& sTag : desc.vecOptionalTags)
    node.vecOptionalTags.push_back(claim(sTag) ? 1 : 0);
  for (size_t i = 0; i < pPayload->tags.size(); ++i)
    if (!vecClaimed[i])
      warnOnce("Node " + desc.sName + " has tag '" + pPayload->tags[i] +
               "' which dosen't exist in node description. Ignored!");
  // Must precede matchParams, which reads an empty connections shortcut as a sign that a new id is
  // needed.
  takeConnections(node, firstOfType<ConnectionsParam>(pPayload->params, ParamType::Connections),
                  args.parentId);
  for (const std::shared_ptr<IParam>& pParam : pPayload->params)
    if (pParam && pParam->type != ParamType::Connections) setShortcut(node, pParam);
  node.vecOptionalParams.assign(desc.vecOptionalParams.size(), 0);
  matchParams(node, pPayload->params, args.parentId);
  if (&desc == &m_pCatalogue->getDefault()) keepUndefined(node, *pPayload);
  // A shortcut to a parameter the definition turned away is no shortcut.
  const auto held = [&node](const std::shared_ptr<IParam>& pParam) {
    return pParam && std::find(node.params.begin(), node.params.end(), pParam) != node.params.end();
  };
  if (!held(node.pConnections)) node.pConnections.reset();
  if (!held(node.pEffect)) node.pEffect.reset();
  if (!held(node.pTrack)) node.pTrack.reset();
  if (!held(node.pName)) node.pName.reset();
  // An id already in use keeps its existing node; the new one is discarded and the result is
  // false.
  const bool bInserted = m_mapInstances.emplace(args.id, std::move(node)).second;
  if (!bInserted) RW_ASSERT_TEXT("bInserted");
  reportChange(ChangeFlag::Entities);
  return bInserted;
}

void NodeEntityType::destroy(uint32_t uId, bool bDetachLinks) {
  markIconsChanged();
  NodeInstance* pNode = getNodeInstance(uId);
  if (pNode == nullptr) {
    RW_ASSERT_TEXT("pNodeInstance");
    return;
  }
  if (bDetachLinks && pNode->pConnections) {
    // Needs the node's connection id, so it runs before the shortcut is reset and the node is
    // erased.
    removeLinksTo(uint32_t(pNode->pConnections->iId), uId);
    pNode->pConnections.reset();
  }
  pNode->params.clear();
  m_mapInstances.erase(uId);
  reportChange(ChangeFlag::Entities);
}

std::string NodeEntityType::getName(uint32_t uId) const {
  const NodeInstance* pNode = find(uId, "pNodeInstance");
  if (pNode == nullptr) return "<Null Node>";
  std::string sPrefix;
  if (pNode->pName && !pNode->pName->value.empty()) {
    // The count includes this node itself, so 2 is the first value that means another node shares
    // the name. A node "gate" of definition "Door" reads "gate - Door", or "#ff3333gate - Door"
    // when the name is shared.
    if (getNameCount(pNode->pName->value) >= 2) sPrefix = "#ff3333";
    sPrefix += pNode->pName->value + " - ";
  }
  if (pNode->pEffect) return sPrefix + "Effect - " + pNode->pEffect->effectRawName();
  if (!pNode->pDesc->sName.empty()) return sPrefix + pNode->pDesc->sName;
  return "Node";
}

Transform NodeEntityType::getPivotWorldTransform(uint32_t uId) const {
  const NodeInstance* pNode = find(uId, "pNodeInstance");
  return pNode ? pNode->transform : Transform();
}

void NodeEntityType::setPivotWorldTransform(uint32_t uId, const Transform& transform) {
  markIconsChanged();
  NodeInstance* pNode = getNodeInstance(uId);
  if (pNode == nullptr) {
    RW_ASSERT_TEXT("pNodeInstance");
    return;
  }
  // Setting the same placement again is not an edit: the tile is not marked modified and no change
  // is reported.
  if (pNode->transform == transform) return;
  pNode->transform = transform;
  reportChange(ChangeFlag::Transforms);
}

Transform NodeEntityType::getCreatePivotTransform(uint32_t uId) const {
  const NodeInstance* pNode = find(uId, "pNodeInstance");
  return pNode ? pNode->createTransform : Transform();
}

// Gives the definition's box without applying the node's transform; box is left untouched when the
// result is false.
bool NodeEntityType::getBounds(uint32_t uId, Aabb& box) const {
  const NodeInstance* pNode = find(uId, "pNodeInstance");
  if (pNode == nullptr) return false;
  box = pNode->pDesc->bounds;
  return true;
}

// Deselecting any node unsets the whole pair, whichever node it is.
void NodeEntityType::onDeselected(uint32_t /*uId*/) { m_arrPair = {-1, -1}; }

std::vector<std::string> NodeEntityType::getTags(uint32_t uId) const {
  const NodeInstance* pNode = getNodeInstance(uId);
  if (pNode == nullptr) return {};
  // Kept tags replace the definition's completely, so a node on the default definition returns
  // exactly what was stored.
  if (!pNode->vecKeptTags.empty()) return pNode->vecKeptTags;
  std::vector<std::string> vecTags = pNode->pDesc->vecTags;
  for (size_t i = 0; i < pNode->pDesc->vecOptionalTags.size(); ++i)
    if (pNode->vecOptionalTags[i] != 0) vecTags.push_back(pNode->pDesc->vecOptionalTags[i]);
  return vecTags;
}

bool NodeEntityType::hasTag(uint32_t uId, const std::string& sTag) const {
  const std::vector<std::string> vecTags = getTags(uId);
  return std::find(vecTags.begin(), vecTags.end(), sTag) != vecTags.end();
}

bool NodeEntityType::makeCreateArgs(uint32_t uId, EntityCreateArgs& args) const {
  const NodeInstance* pNode = find(uId, "pNode");
  if (pNode == nullptr) return false;
  ParamList params;
  for (const std::shared_ptr<IParam>& pParam : pNode->params) {
    if (pParam->type == ParamType::Connections) continue;
    std::shared_ptr<IParam> pCopy = pParam->clone();
    // A parameter that cannot be cloned is rebuilt from its default, so the copy loses its current
    // value but still has the parameter. Only if that fails too is it logged and left out.
    if (!pCopy) pCopy = createParam(pParam->name, pParam->type, pParam->defaultValue);
    if (!pCopy) {
      RW_LOG_ERROR("Failed to getCloneArgs param: '", pParam->name, "'");
      continue;
    }
    params.push_back(std::move(pCopy));
  }
  args = EntityCreateArgs::makeNode(pNode->transform, getTags(uId), params);
  return true;
}

bool NodeEntityType::makeRecordArgs(uint32_t uId, EntityCreateArgs& args) const {
  const NodeInstance* pNode = find(uId, "pNode");
  if (pNode == nullptr) return false;
  // Passes the node's own parameters instead of clones, with connections among them.
  args = EntityCreateArgs::makeNode(pNode->transform, getTags(uId), pNode->params);
  return true;
}

uint8_t NodeEntityType::getScaleFlags(uint32_t uId) const {
  const NodeInstance* pNode = find(uId, "pNodeInstance");
  return pNode ? pNode->pDesc->uScaleFlags : 0;
}

uint32_t NodeEntityType::getRoleFlags(uint32_t uId) const {
  return exists(uId) && hasTag(uId, "CAMERA") ? RoleFlag::Camera : 0;
}

bool NodeEntityType::isTransformRestricted(uint32_t uId) const {
  const NodeInstance* pNode = find(uId, "pNode");
  return pNode != nullptr && pNode->pDesc->bMoveByGrid;
}

Vec3 NodeEntityType::getIconTint(uint32_t uId) const {
  const NodeInstance* pNode = find(uId, "pNodeInstance");
  if (pNode == nullptr) return Vec3(0.0f);
  float rgb[3];
  // The effect's colour counts only when getColor succeeds; otherwise rgb is never read and the
  // definition's colour is used.
  if (pNode->pEffect && pNode->pEffect->getColor(rgb)) return Vec3(rgb[0], rgb[1], rgb[2]);
  return pNode->pDesc->billboardColor;
}

uint32_t NodeEntityType::getGizmo(uint32_t uId) const {
  const NodeInstance* pNode = find(uId, "pNodeInstance");
  if (pNode == nullptr) return 0;
  // An effect node shows the icon of the effect set its effect comes from.
  if (pNode->pEffect) return uint32_t(Gizmo::getGizmoByHash(pNode->pEffect->editorGizmoHash()));
  return pNode->pDesc->uGizmo;
}

uint32_t NodeEntityType::getNameCount(const std::string& sName) const {
  const auto it = m_mapNameCounts.find(nameHash(sName));
  return it == m_mapNameCounts.end() ? 0 : it->second;
}

void NodeEntityType::update(float fDt) {
  for (auto& [uId, node] : m_mapInstances) {
    // Parameters run before the tint and icon are read, so a colour they change in this step is
    // noticed in the same frame.
    for (const std::shared_ptr<IParam>& pParam : node.params)
      pParam->update(fDt);
    const Vec3 vTint = getIconTint(uId);
    const uint32_t uGizmo = getGizmo(uId);
    // A new instance starts with a tint of -1 and an icon of 0xFFFFFFFF, values meant to differ
    // from real ones, so its first update marks the icons. Later ones do so only on a change.
    if (vTint != node.vShownTint || uGizmo != node.uShownGizmo) {
      node.vShownTint = vTint;
      node.uShownGizmo = uGizmo;
      markIconsChanged();
    }
  }
  if (Plotsmith::pInstance != nullptr) render();
}

} // namespace plotsmith

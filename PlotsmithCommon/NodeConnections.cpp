// The node kind's links: connection ids, connecting and unlinking, pruning, cell offsets, the
// repair of repeated ids, and the frame's labels and link lines.
#include "PlotsmithCommon/ConnectionsParam.h"
#include "PlotsmithCommon/EditorCamera.h"
#include "PlotsmithCommon/EditorTables.h"
#include "PlotsmithCommon/EffectParam.h"
#include "PlotsmithCommon/Entities.h"
#include "PlotsmithCommon/NodeEntityType.h"
#include "PlotsmithCommon/Plotsmith.h"
#include "Resources/MaterialManager.h"
#include "Resources/ResourceManager.h"
#include "core/Assert.h"
#include "core/Log.h"
#include "renderer/LineBatch.h"
#include "renderer/WorldLabels.h"

#include <MyGUI.h>
#include <xxhash.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <unordered_map>

namespace plotsmith {

namespace {

// Passed to reportChange by connect and removeLinksTo for each link added or taken away. The
// pruning in refresh drops links too, but only marks the icons.
constexpr uint32_t kLinksChanged = 0x40;

// The position of the first link to uTarget, or -1. Positions can change when a link is removed,
// so callers search again after each removal.
int64_t linkIndex(const ConnectionsParam& param, uint32_t uTarget) {
  for (uint64_t u = 0; u < param.uConnectionCount; ++u)
    if (param.pConnectionIds[u] == uTarget) return int64_t(u);
  return -1;
}

// The tile's cell of a position: floor(x) / 64 and floor(y) / 64, rounding towards minus infinity.
int32_t cellOf(float f) {
  // Adding 63 before dividing the negated value rounds negatives down where plain division would
  // round towards zero: -1 and -64 give cell -1, -65 gives -2, while 63 gives 0 and 64 gives 1.
  const int64_t i = int64_t(std::floor(f));
  return int32_t(i >= 0 ? i / 64 : -((-i + 63) / 64));
}

// u must be a valid link position, because the actions and conditions are indexed by link just as
// the ids are.
bool hasRules(const ConnectionsParam& param, uint64_t u) {
  return !param.pActions[u].empty() || !param.pConditions[u].empty();
}

} // namespace

// The parent fills the upper 16 bits and a counter kept for each parent the lower 16, so parent 3
// with counter 5 gives 0x00030005. A parent not seen before starts at 0, the value the map creates
// for it.
uint32_t NodeEntityType::allocateConnectionId(uint32_t uParent) {
  uint32_t& uNext = m_mapNextLocalId[uParent];
  const uint32_t uId = (uParent << 16) | (uNext & 0xFFFFu);
  ++uNext;
  return uId;
}

// Depends on the map that refresh rebuilds, so an id changed since then is not found under its new
// value until the map is filled again.
NodeEntityType::NodeInstance* NodeEntityType::findByConnectionId(uint32_t uConnectionId) const {
  const auto it = m_mapConnectionToNode.find(uConnectionId);
  return it == m_mapConnectionToNode.end() ? nullptr : getNodeInstance(it->second);
}

// Takes away the links other nodes hold to the id; the links of the node uExceptId stay. The inner
// loop repeats because a node may list the same target more than once.
void NodeEntityType::removeLinksTo(uint32_t uConnectionId, uint32_t uExceptId) {
  for (auto& [uId, node] : m_mapInstances) {
    if (uId == uExceptId || !node.pConnections) continue;
    for (int64_t i = linkIndex(*node.pConnections, uConnectionId); i >= 0;
         i = linkIndex(*node.pConnections, uConnectionId)) {
      node.pConnections->removeConnection(uint64_t(i));
      reportChange(kLinksChanged);
    }
  }
}

// Works as a switch between the two nodes: with no link either way it adds both directions, and
// with a link in either or both directions it removes what is there. Calling it twice on unlinked
// nodes therefore leaves them unlinked again. A false result means that no link was touched.
bool NodeEntityType::connect(uint32_t uId, const Entity& target) {
  markIconsChanged();
  if (target.type == nullptr || target.type->getTypeId() != EntityTypeId_Node) {
    RW_LOG_ERROR("Attempt to connect from node to something that isnt a node!");
    return false;
  }
  NodeInstance* pA = getNodeInstance(uId);
  NodeInstance* pB = static_cast<NodeEntityType*>(target.type)->getNodeInstance(target.id);
  if (pA == nullptr) RW_ASSERT_TEXT("pNodeA");
  if (pB == nullptr) RW_ASSERT_TEXT("pNodeB");
  // Also turns down a node paired with itself, which would otherwise get links to its own id.
  if (pA == nullptr || pB == nullptr || !pA->pConnections || !pB->pConnections || pA == pB) {
    RW_LOG_ERROR("Attempt to connect to node without the 'Connectable' tag!");
    return false;
  }
  ConnectionsParam& a = *pA->pConnections;
  ConnectionsParam& b = *pB->pConnections;
  RW_LOG(UTILS::LogFlag::Default, "Connecting node ", b.iId, " to ", a.iId);
  // Both directions are looked up before anything changes, since the three cases below depend on
  // the state at the call.
  const int64_t iA = linkIndex(a, uint32_t(b.iId));
  const int64_t iB = linkIndex(b, uint32_t(a.iId));
  if (iA >= 0) {
    a.removeConnection(uint64_t(iA));
    reportChange(kLinksChanged);
    if (iB >= 0) {
      b.removeConnection(uint64_t(iB));
      reportChange(kLinksChanged);
    }
  } else if (iB < 0) {
    a.addConnection(uint32_t(b.iId));
    reportChange(kLinksChanged);
    b.addConnection(uint32_t(a.iId));
    reportChange(kLinksChanged);
  } else {
    // Only b links to a here, and that one-way link is removed rather than completed.
    b.removeConnection(uint64_t(iB));
    reportChange(kLinksChanged);
  }
  return true;
}

// Runs in two passes, because a link can point to a node that comes later in the map: the id map
// must be complete before a link can be judged dangling.
void NodeEntityType::refresh() {
  // The editor refreshes its kinds after every change: the icons are laid out again only when the
  // refresh itself changed a node (a dangling link taken away), not on every frame of a drag.
  m_mapNameCounts.clear();
  m_mapConnectionToNode.clear();
  for (const auto& [uId, node] : m_mapInstances) {
    if (node.pName) {
      const std::string& sName = node.pName->value;
      // An empty name is counted under key 0 instead of a hash, so all unnamed nodes share one
      // count.
      ++m_mapNameCounts[sName.empty() ? 0 : XXH3_64bits(sName.data(), sName.size())];
    }
    if (node.pConnections) m_mapConnectionToNode[uint32_t(node.pConnections->iId)] = uId;
  }
  for (auto& [uId, node] : m_mapInstances) {
    if (!node.pConnections) continue;
    ConnectionsParam& param = *node.pConnections;
    // Targets are gathered first, as removing a link while walking the same arrays would disturb
    // the walk. A target listed twice is gathered twice, and each entry removes one link.
    std::vector<uint32_t> vecDangling;
    for (uint64_t u = 0; u < param.uConnectionCount; ++u)
      if (m_mapConnectionToNode.count(param.pConnectionIds[u]) == 0)
        vecDangling.push_back(param.pConnectionIds[u]);
    for (uint32_t uTarget : vecDangling)
      if (const int64_t i = linkIndex(param, uTarget); i >= 0) {
        param.removeConnection(uint64_t(i));
        markIconsChanged();
      }
  }
}

// The binary search needs the sorted order that updateConnectionCells leaves; ids added to nodes
// after that call are not seen.
bool NodeEntityType::isTileConnectionId(uint32_t uConnectionId) const {
  return std::binary_search(m_vecTileConnectionIds.begin(), m_vecTileConnectionIds.end(), uConnectionId);
}

// Stores for each link how many cells its target lies from its source, and for each node how many
// incoming links come from another cell. From x = 70 (cell 1) to x = -1 (cell -1) the offset is
// -2. It builds its own id map, so it does not depend on refresh having run.
void NodeEntityType::updateConnectionCells() {
  m_vecTileConnectionIds.clear();
  std::unordered_map<uint32_t, const NodeInstance*> mapNodes;
  for (auto& [uId, node] : m_mapInstances) {
    if (!node.pConnections) continue;
    // Reset for all nodes before the second pass, which raises the count on the target: a reset
    // made there could wipe out links already counted.
    node.pConnections->uCrossCellCount = 0;
    m_vecTileConnectionIds.push_back(uint32_t(node.pConnections->iId));
    mapNodes[uint32_t(node.pConnections->iId)] = &node;
  }
  std::sort(m_vecTileConnectionIds.begin(), m_vecTileConnectionIds.end());
  for (auto& [uId, node] : m_mapInstances) {
    if (!node.pConnections) continue;
    ConnectionsParam& param = *node.pConnections;
    const Vec3 vFrom = node.transform.getPosition();
    for (uint64_t u = 0; u < param.uConnectionCount; ++u) {
      const auto it = mapNodes.find(param.pConnectionIds[u]);
      if (it == mapNodes.end()) {
        RW_ASSERT_TEXT("itrFindConnectedTo != mapNodeConnection.end() && \"Connected to a node which dosent "
                       "exist!\"");
        // A link without a target keeps its place with a default cell, so cells and ids stay in
        // step.
        param.pCells[u] = ConnectionCell{};
        continue;
      }
      const Vec3 vTo = it->second->transform.getPosition();
      const ConnectionCell cell{cellOf(vTo.x) - cellOf(vFrom.x), cellOf(vTo.y) - cellOf(vFrom.y)};
      param.pCells[u] = cell;
      if (cell.x != 0 || cell.y != 0) ++it->second->pConnections->uCrossCellCount;
    }
  }
}

// The first node met with an id keeps it, and later ones get a fresh id under the same parent: a
// second 0x00030005 asks for the next id of parent 3. Links are not rewritten, so those naming the
// old id now mean the first node.
void NodeEntityType::fixDuplicateConnectionIds() {
  std::set<uint32_t> setSeen;
  for (auto& [uId, node] : m_mapInstances) {
    if (!node.pConnections) continue;
    const uint32_t uOld = uint32_t(node.pConnections->iId);
    uint32_t uNew = uOld;
    if (setSeen.count(uOld) != 0) {
      uNew = allocateConnectionId(uOld >> 16);
      node.pConnections->iId = int32_t(uNew);
      RW_LOG_WARNING("Replaced duplicate connections id: ", int32_t(uOld), " -> ", int32_t(uNew));
    }
    // The new id is recorded as well, so a later node that already carries it is replaced in turn.
    setSeen.insert(uNew);
  }
}

// Hands the node's links over to the creation arguments, with ids shifted by the next free local
// id of parent 0. Afterwards the node has no connections, and the other methods here pass over it.
void NodeEntityType::moveConnectionsToCreateArgs(uint32_t uId, EntityCreateArgs& args) {
  NodeInstance* pNode = getNodeInstance(uId);
  if (pNode == nullptr) {
    RW_ASSERT_TEXT("pSrc");
    return;
  }
  if (!pNode->pConnections) return;
  const uint32_t uOffset = m_mapNextLocalId[0];
  std::shared_ptr<ConnectionsParam> pMoved = pNode->pConnections->moveWithIdOffset(int32_t(uOffset));
  if (auto* pPayload = args.payloadAs<EntityCreateArgs::Node>(); pPayload && pMoved)
    pPayload->params.push_back(std::move(pMoved));
  pNode->pConnections.reset();
}

// Action names come first, then a line break, then condition names, each followed by a space. The
// break is added even when one side is empty, so the two groups keep their lines. An id missing
// from its table is reported and left out.
std::string NodeEntityType::linkLabel(const ConnectionsParam& source, size_t uLink) {
  std::string sLabel;
  for (int32_t iAction : source.pActions[uLink]) {
    const auto it = std::find_if(ActionTable.begin(), ActionTable.end(), [iAction](const NamedId& entry) {
      return entry.second == uint32_t(iAction);
    });
    if (it == ActionTable.end()) {
      RW_ASSERT_TEXT("find != ActionTable.end()");
      continue;
    }
    sLabel += it->first + " ";
  }
  sLabel += "\n";
  for (const ConnectionCondition& condition : source.pConditions[uLink]) {
    const auto it = std::find_if(
        g_vecConditionTypes.begin(), g_vecConditionTypes.end(),
        [&condition](const NamedId& entry) { return entry.second == uint32_t(condition.iVariable); });
    if (it == g_vecConditionTypes.end()) {
      RW_ASSERT_TEXT("find != ConditionTable.end()");
      continue;
    }
    sLabel += it->first + " ";
  }
  return sLabel;
}

// Adds to the label and line lists that render has just cleared. The caller must have checked that
// the node has connections.
void NodeEntityType::drawLinks(const NodeInstance& node) {
  const ConnectionsParam& param = *node.pConnections;
  const Vec3 vFrom = node.transform.getPosition();
  const int64_t iOwn = param.iId;
  if (iOwn == m_arrPair[0]) m_vecLabels.push_back({vFrom, "Node A", false});
  if (iOwn == m_arrPair[1]) m_vecLabels.push_back({vFrom, "Node B", false});
  for (uint64_t u = 0; u < param.uConnectionCount; ++u) {
    const NodeInstance* pTarget = findByConnectionId(param.pConnectionIds[u]);
    if (pTarget == nullptr || !pTarget->pConnections) continue;
    const Vec3 vTo = pTarget->transform.getPosition();
    // The label sits a tenth of the way along, at x = 1 for a link from 0 to 10, so the labels of
    // the two directions stay apart near their own sources.
    if (hasRules(param, u))
      m_vecLabels.push_back({vFrom * 0.9f + vTo * 0.1f, linkLabel(param, size_t(u)), false});
    const int64_t iTarget = int64_t(param.pConnectionIds[u]);
    const bool bPair = (iOwn == m_arrPair[0] && iTarget == m_arrPair[1]) ||
                       (iOwn == m_arrPair[1] && iTarget == m_arrPair[0]);
    const int64_t iBack = linkIndex(*pTarget->pConnections, uint32_t(iOwn));
    // Without a link back the batch is one-way, whatever the rules. With one, rules on either
    // direction choose the rule batch, so both directions land in the same batch.
    LinkBatch eBatch = OneWayLinks;
    if (iBack >= 0)
      eBatch = hasRules(param, u) || hasRules(*pTarget->pConnections, uint64_t(iBack)) ? TwoWayRuleLinks
                                                                                       : PlainLinks;
    m_arrLines[eBatch].push_back({vFrom, vTo, bPair ? kPairColour : kLinkColour});
  }
}

// Labels and lines are gathered afresh each frame, then compared with what was last shown, so
// widgets and line batches are rebuilt only on a difference. The gathering loop must come before
// submitLines and the label comparison, which read its result.
void NodeEntityType::render() {
  for (std::vector<LinkLine>& vecLines : m_arrLines)
    vecLines.clear();
  m_vecLabels.clear();
  for (const auto& [uId, node] : m_mapInstances) {
    if (m_bShowNames && node.pName)
      m_vecLabels.push_back({node.transform.getPosition() + Vec3(0.0f, 0.0f, 1.0f), node.pName->value,
                             getNameCount(node.pName->value) >= 2});
    if (node.pConnections && m_bShowConnections) drawLinks(node);
    if (node.pEffect) node.pEffect->updateEffect(node.transform, isSelectedNode(uId));
  }
  drawModels();
  submitLines();
  const Plotsmith* pEditor = Plotsmith::pInstance;
  if (pEditor == nullptr) {
    m_pLabelWidgets->destroyAll();
    // Forces the labels to be built again once an editor exists, even if text and view are the
    // same as before.
    m_bLabelsPlaced = false;
    return;
  }
  const EditorCamera& camera = pEditor->getCamera();
  LabelView view{camera.m_position, camera.getViewMatrix(), camera.getProjectionMatrix()};
  if (const MyGUI::RenderManager* pRender = MyGUI::RenderManager::getInstancePtr()) {
    view.iGuiWidth = pRender->getViewSize().width;
    view.iGuiHeight = pRender->getViewSize().height;
  }
  // The view is compared too, because the widgets are placed from the camera and the GUI size: a
  // moved camera needs new ones even for unchanged text.
  if (m_bLabelsPlaced && view == m_shownLabelView && m_vecLabels == m_vecShownLabels) return;
  m_pLabelWidgets->destroyAll();
  for (const Label& label : m_vecLabels)
    m_pLabelWidgets->addWorldLabel(label.position, label.text, view.position, view.view, view.projection,
                                   label.bRed ? MyGUI::Colour::Red : MyGUI::Colour::White, false);
  m_vecShownLabels = m_vecLabels;
  m_shownLabelView = view;
  m_bLabelsPlaced = true;
}

bool NodeEntityType::isSelectedNode(uint32_t uId) {
  const Plotsmith* pEditor = Plotsmith::pInstance;
  return pEditor != nullptr && pEditor->m_pEntities && pEditor->m_pEntities->isSelected(uId);
}

// A batch is created on its first pass and submitted then even with no lines; later passes submit
// it only when its lines differ from those last shown. Without the two managers nothing is
// created, and the next call tries again.
void NodeEntityType::submitLines() {
  if (g_rigworkResourceManager == nullptr || g_rigworkMaterialManager == nullptr) return;
  for (size_t u = 0; u < m_arrBatches.size(); ++u) {
    std::unique_ptr<LineBatch>& pBatch = m_arrBatches[u];
    if (!pBatch) {
      m_arrLinkTextures[u] = g_rigworkResourceManager->loadFileTexture(
          kLinkTextures[u], -1, -1, resource::TextureResourceLayout_RGBA8, 0, 0);
      pBatch = std::make_unique<LineBatch>();
      pBatch->create("Dif", 16, m_arrLinkTextures[u], 0.0625f, 0.0f);
    } else if (m_arrLines[u] == m_arrShownLines[u]) {
      continue;
    }
    m_arrShownLines[u] = m_arrLines[u];
    pBatch->clear();
    for (const LinkLine& line : m_arrLines[u])
      pBatch->addLine(LineBatch::Line{
          {line.from.x, line.from.y, line.from.z}, {line.to.x, line.to.y, line.to.z}, line.uColour});
    pBatch->submit();
  }
}

} // namespace plotsmith

// The node kind's rows in the properties window: the name, the tags, the parameters with a check
// box per optional one, and, with two nodes selected, the editor of the links between them.
#include "MyGuiCommon/WidgetLayout.h"
#include "PlotsmithCommon/ConnectionsParam.h"
#include "PlotsmithCommon/EditorTables.h"
#include "PlotsmithCommon/EffectParam.h"
#include "PlotsmithCommon/Entities.h"
#include "PlotsmithCommon/NodeEntityType.h"
#include "PlotsmithCommon/Plotsmith.h"
#include "PlotsmithCommon/TrackParam.h"
#include "core/Assert.h"

#include <xxhash.h>

#include <algorithm>

namespace plotsmith {

namespace {

// Draws one node's rows into a WidgetLayout and wires each widget to the node's data.
// drawProperties shows the name, tags and params first, then adds the link editor when two nodes
// are selected and both hold a connections param. Fields and combo boxes are given the address of
// the live value. The node check boxes work on bools in m_pShownSwitches, and their callbacks find
// the node again by id before writing to it. Name edits go through reportQuietChange, while tag,
// optional param and link edits go through reportChange with this flag.
constexpr uint32_t kLinksChanged = 0x40;

// Open states shared by every node, for the whole run.
bool s_bTagsOpen = true;
bool s_bParamsOpen = true;
// Index 0 is the link from the lower node id to the higher one, index 1 the way back. The two
// arrays below use the same index.
bool s_arrPairOpen[2] = {true, true};
bool s_arrActionsOpen[2] = {true, true};
bool s_arrConditionsOpen[2] = {true, true};

std::vector<WidgetLayout::ComboItem> comboOf(const std::vector<NamedId>& vecTable) {
  std::vector<WidgetLayout::ComboItem> vec;
  for (const NamedId& entry : vecTable)
    vec.push_back({entry.first, int32_t(entry.second)});
  return vec;
}

// The same text gives the same key on each draw, so a row keeps its id when the window is drawn
// again. A hash of 0 is turned into 1, so a key is never 0.
uint64_t rowKey(const std::string& sText) {
  const uint64_t u = XXH3_64bits(sText.data(), sText.size());
  return u != 0 ? u : 1;
}

// Returns the first param with exactly this name, or end(), which callers must test before using
// the result. Each entry is dereferenced, so the list must not hold null pointers.
ParamList::iterator named(ParamList& params, const std::string& sName) {
  return std::find_if(params.begin(), params.end(),
                      [&sName](const auto& pParam) { return pParam->name == sName; });
}

} // namespace

void NodeEntityType::drawProperties(uint32_t uId, WidgetLayout& layout) {
  // Cleared before any early return, so a pair from an earlier selection cannot stay behind.
  // drawConnectionEditor sets it again only after all its checks pass.
  m_arrPair = {-1, -1};
  NodeInstance* pNode = getNodeInstance(uId);
  if (pNode == nullptr) {
    RW_ASSERT_TEXT("pNode");
    return;
  }
  drawNodeRows(*pNode, layout);
  drawConnectionEditor(uId, layout);
}

void NodeEntityType::drawNodeRows(NodeInstance& node, WidgetLayout& layout) {
  const NodeDesc& desc = *node.pDesc;
  const uint32_t uId = node.uId;
  const auto itNameDef = std::find_if(desc.vecOptionalParams.begin(), desc.vecOptionalParams.end(),
                                      [](const ParamDefinition& def) { return def.name == "name"; });
  // Slot 0 is the name switch, then come the optional tags, then the optional params. With 3
  // optional tags and 2 optional params that is 6 slots: 0 for the name, 1 to 3 for tags, 4 and 5
  // for params. The array only grows, so a node with fewer switches uses the front part of it.
  if (m_uShownSwitches < desc.vecOptionalTags.size() + desc.vecOptionalParams.size() + 1) {
    m_uShownSwitches = desc.vecOptionalTags.size() + desc.vecOptionalParams.size() + 1;
    m_pShownSwitches = std::make_unique<bool[]>(m_uShownSwitches);
  }
  // Read after the growth step, because growing replaces the whole array.
  bool* pSwitches = m_pShownSwitches.get();
  if (itNameDef != desc.vecOptionalParams.end()) {
    const size_t uNameIndex = size_t(itNameDef - desc.vecOptionalParams.begin());
    bool& bOn = pSwitches[0];
    // The flag alone is not enough: the text field below takes the address of pName->value, so
    // pName must exist too.
    bOn = node.vecOptionalParams[uNameIndex] != 0 && node.pName;
    // Captures the id and the index rather than the node, and does nothing if the node no longer
    // exists. Switching off drops both the list entry and pName, which refer to the same param.
    const auto toggle = [this, uId, uNameIndex](bool bValue) {
      NodeInstance* pTarget = getNodeInstance(uId);
      if (pTarget == nullptr) return;
      const ParamDefinition& def = pTarget->pDesc->vecOptionalParams[uNameIndex];
      if (!bValue) {
        if (auto it = named(pTarget->params, "name"); it != pTarget->params.end()) pTarget->params.erase(it);
        pTarget->pName.reset();
      } else if (!pTarget->pName) {
        std::shared_ptr<IParam> pParam = createParam(def.name, def.type, def.defaultValue);
        setShortcut(*pTarget, pParam);
        if (pParam) pTarget->params.push_back(std::move(pParam));
      }
      // The flag follows the result and not the request: if no name param came into being, pName
      // is still null and the flag stays 0.
      pTarget->vecOptionalParams[uNameIndex] = bValue && pTarget->pName ? 1 : 0;
      reportQuietChange();
    };
    if (bOn) {
      layout.textField("Name", &node.pName->value, {}, false, [] { reportQuietChange(); });
      // The box beside the text field has an empty label, so it is given a key of its own.
      layout.nextId = rowKey("name switch");
      layout.checkBox("", &bOn, toggle, {}, true);
    } else {
      // A row of its own: by its label it would be the name box's row, whose widgets differ.
      layout.nextId = rowKey("name off");
      layout.checkBox("Name", &bOn, toggle);
    }
  } else if (node.pName) {
    // A name that is not among the optional params can be edited but not switched off, so it gets
    // no check box.
    layout.textField("Name", &node.pName->value, {}, false, [] { reportQuietChange(); });
  }
  if (layout.foldout("TAGS", &s_bTagsOpen)) {
    for (const std::string& sTag : desc.vecTags)
      layout.label(sTag);
    for (size_t i = 0; i < desc.vecOptionalTags.size(); ++i) {
      bool& bOn = pSwitches[1 + i];
      // The slots are shared by all nodes of this type, so each is refreshed from the node before
      // its box is drawn.
      bOn = node.vecOptionalTags[i] != 0;
      layout.nextId = rowKey("optional tag " + desc.vecOptionalTags[i]);
      layout.checkBox(desc.vecOptionalTags[i], &bOn, [this, uId, i](bool bValue) {
        if (NodeInstance* pTarget = getNodeInstance(uId)) pTarget->vecOptionalTags[i] = bValue ? 1 : 0;
        reportChange(kLinksChanged);
      });
    }
  }
  if (layout.foldout("PARAMS", &s_bParamsOpen)) {
    const Entity owner{uId, this};
    // Rows follow the order of the definitions, not of the node's list. The name is left out
    // because it already has its row above, and a definition without a matching param draws
    // nothing.
    for (const ParamDefinition& def : desc.vecParams)
      if (def.name != "name")
        if (auto it = named(node.params, def.name); it != node.params.end())
          (*it)->drawProperties(layout, owner);
    drawOptionalParams(node, layout);
  }
}

// Relies on drawNodeRows having sized m_pShownSwitches for this node's description, so it must be
// called from there.
void NodeEntityType::drawOptionalParams(NodeInstance& node, WidgetLayout& layout) {
  const NodeDesc& desc = *node.pDesc;
  const uint32_t uId = node.uId;
  const Entity owner{uId, this};
  for (size_t i = 0; i < desc.vecOptionalParams.size(); ++i) {
    const ParamDefinition& def = desc.vecOptionalParams[i];
    if (def.name == "name") continue;
    // With 3 optional tags, the second optional param (i = 1) uses slot 1 + 3 + 1 = 5. The slot
    // that "name" would have here stays unused, as its box is slot 0.
    bool& bOn = m_pShownSwitches[1 + desc.vecOptionalTags.size() + i];
    bOn = node.vecOptionalParams[i] != 0;
    layout.nextId = rowKey("optional " + def.name);
    layout.checkBox(def.name, &bOn, [this, uId, i](bool bValue) {
      NodeInstance* pTarget = getNodeInstance(uId);
      if (pTarget == nullptr) return;
      const ParamDefinition& target = pTarget->pDesc->vecOptionalParams[i];
      const auto it = named(pTarget->params, target.name);
      if (bValue && it == pTarget->params.end()) {
        std::shared_ptr<IParam> pParam = createParam(target.name, target.type, target.defaultValue);
        // Leaves before the flag is written, so a param that could not be created does not count
        // as switched on.
        if (!pParam) return;
        if (pParam->type == ParamType::Connections) {
          pTarget->pConnections = std::dynamic_pointer_cast<ConnectionsParam>(pParam);
          // Links name their target by this id and not by the node's id, so a new connections
          // param needs one before others can link to it.
          if (pTarget->pConnections) pTarget->pConnections->iId = int32_t(allocateConnectionId(0));
        }
        setShortcut(*pTarget, pParam);
        pTarget->params.push_back(std::move(pParam));
        reportChange(kLinksChanged);
      } else if (!bValue && it != pTarget->params.end()) {
        // The shortcuts share ownership with the list. One that still pointed at the param would
        // keep it alive and in use after the erase, so they are compared and cleared while the
        // iterator is still valid.
        if (*it == pTarget->pConnections) pTarget->pConnections.reset();
        if (std::static_pointer_cast<IParam>(pTarget->pEffect) == *it) pTarget->pEffect.reset();
        if (std::static_pointer_cast<IParam>(pTarget->pTrack) == *it) pTarget->pTrack.reset();
        pTarget->params.erase(it);
        reportChange(kLinksChanged);
      }
      // Also reached when the list already agreed with the box, which brings a differing flag back
      // in line.
      pTarget->vecOptionalParams[i] = bValue ? 1 : 0;
    });
    if (bOn)
      if (auto it = named(node.params, def.name); it != node.params.end())
        (*it)->drawProperties(layout, owner);
  }
}

void NodeEntityType::drawConnectionEditor(uint32_t uId, WidgetLayout& layout) {
  const Plotsmith* pEditor = Plotsmith::pInstance;
  if (pEditor == nullptr || !pEditor->m_pEntities) return;
  const std::vector<Entity>& vecSelection = pEditor->m_pEntities->getSelection();
  if (vecSelection.size() != 2 || vecSelection[0].type != this) return;
  // Takes the selected entry that is not the drawn node. A is then the lower id, so with 3 and 7
  // selected A is 3 and B is 7, whichever of the two is being drawn.
  const uint32_t uOther = vecSelection[0].id == uId ? vecSelection[1].id : vecSelection[0].id;
  NodeInstance* pA = getNodeInstance(std::min(uId, uOther));
  NodeInstance* pB = getNodeInstance(std::max(uId, uOther));
  if (pA == nullptr || pB == nullptr || pA == pB || !pA->pConnections || !pB->pConnections) return;
  layout.separator(&s_arrPairOpen);
  m_arrPair = {pA->pConnections->iId, pB->pConnections->iId};
  if (layout.foldout("A -> B", &s_arrPairOpen[0])) drawLinkEditor(*pA, *pB, layout);
  if (layout.foldout("B -> A", &s_arrPairOpen[1])) drawLinkEditor(*pB, *pA, layout);
}

void NodeEntityType::drawLinkEditor(NodeInstance& source, NodeInstance& target, WidgetLayout& layout) {
  // Both directions show the same labels: each link's rows get ids of their own.
  const uint64_t uSeed = layout.idSeed;
  // The order of the ids matters: "link 3 7" and "link 7 3" give different seeds. The old seed is
  // put back here and not in drawLinkRows, which can return early.
  layout.idSeed = rowKey("link " + std::to_string(source.uId) + " " + std::to_string(target.uId));
  drawLinkRows(source, target, layout);
  layout.idSeed = uSeed;
}

void NodeEntityType::drawLinkRows(NodeInstance& source, NodeInstance& target, WidgetLayout& layout) {
  ConnectionsParam& param = *source.pConnections;
  const uint32_t uTarget = uint32_t(target.pConnections->iId);
  const std::string sKey = std::to_string(source.uId) + " " + std::to_string(target.uId);
  int64_t iLink = -1;
  // Looks for the target's connection id among the source's links. The first match wins, and -1
  // means there is no link yet.
  for (uint64_t u = 0; u < param.uConnectionCount; ++u)
    if (param.pConnectionIds[u] == uTarget) {
      iLink = int64_t(u);
      break;
    }
  // The callbacks hold this shared pointer, so the param outlives them even if it is switched off
  // on the node.
  std::shared_ptr<ConnectionsParam> pParam = source.pConnections;
  // Without a link there is no index into the action and condition arrays, so only the add button
  // is drawn.
  if (iLink < 0) {
    layout.button("Add Connection", pParam.get(), [pParam, uTarget] {
      pParam->addConnection(uTarget);
      reportChange(kLinksChanged);
    });
    return;
  }
  const uint64_t uLink = uint64_t(iLink);
  layout.button("Remove Connection", pParam.get(), [pParam, uLink] {
    pParam->removeConnection(uLink);
    reportChange(kLinksChanged);
  });
  // From node 3 to node 7 this is 0, from 7 to 3 it is 1, in step with the "A -> B" and "B -> A"
  // foldouts.
  const size_t uFlag = target.uId < source.uId ? 1 : 0;
  if (layout.foldout("   ACTIONS", &s_arrActionsOpen[uFlag])) {
    std::vector<int32_t>& vecActions = param.pActions[uLink];
    for (size_t j = 0; j < vecActions.size(); ++j) {
      layout.nextId = rowKey(sKey + " action " + std::to_string(j));
      layout.comboBox("Action", &vecActions[j], comboOf(ActionTable), {false, 0.8f}, false,
                      [](int32_t) { reportChange(kLinksChanged); });
      layout.button(
          "Remove", &vecActions[j],
          [pParam, uLink, j] {
            std::vector<int32_t>& vec = pParam->pActions[uLink];
            // The list is fetched again and the index checked, so a press for a row that has since
            // gone removes nothing.
            if (j < vec.size()) vec.erase(vec.begin() + ptrdiff_t(j));
            reportChange(kLinksChanged);
          },
          {}, false, true);
    }
    // A link can hold as many actions as the table has entries. At that count the add button
    // disappears, though the same action may still be chosen twice.
    if (vecActions.size() < ActionTable.size())
      layout.button("Add Action", &vecActions, [pParam, uLink] {
        pParam->pActions[uLink].push_back(0);
        reportChange(kLinksChanged);
      });
  }
  if (layout.foldout("   CONDITIONS", &s_arrConditionsOpen[uFlag])) {
    std::vector<ConnectionCondition>& vecConditions = param.pConditions[uLink];
    for (size_t j = 0; j < vecConditions.size(); ++j) {
      ConnectionCondition& condition = vecConditions[j];
      // Types 0 and 1 stand alone in a box of 0.8. From 2 upwards the type box shrinks to 0.2 and
      // a comparison and a value, 0.4 each, join it.
      const bool bVariable = condition.iVariable >= 2;
      layout.nextId = rowKey(sKey + " condition " + std::to_string(j));
      layout.comboBox("Type", &condition.iVariable, comboOf(g_vecConditionTypes),
                      {false, bVariable ? 0.2f : 0.8f}, false, [](int32_t) { reportChange(kLinksChanged); });
      if (bVariable) {
        layout.nextId = rowKey(sKey + " compare " + std::to_string(j));
        layout.comboBox("Compare", &condition.iCompare, comboOf(g_vecConditionComparisons), {false, 0.4f},
                        true, [](int32_t) { reportChange(kLinksChanged); });
        layout.nextId = rowKey(sKey + " value " + std::to_string(j));
        layout.floatField("Value", &condition.fValue, -1.0f, 1.0f, {false, 0.4f}, true,
                          [](float) { reportChange(kLinksChanged); });
      }
      layout.button(
          "Remove", &condition,
          [pParam, uLink, j] {
            std::vector<ConnectionCondition>& vec = pParam->pConditions[uLink];
            if (j < vec.size()) vec.erase(vec.begin() + ptrdiff_t(j));
            reportChange(kLinksChanged);
          },
          {}, false, true);
    }
    layout.button("Add Condition", &vecConditions, [pParam, uLink] {
      // A new condition starts with type 0, which is below 2, so it first shows no comparison or
      // value box. Unlike actions, conditions have no upper count.
      pParam->pConditions[uLink].push_back(ConnectionCondition{0, 0, -1.0f});
      reportChange(kLinksChanged);
    });
  }
}

} // namespace plotsmith

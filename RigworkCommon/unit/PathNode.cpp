#include "unit/PathNode.h"

#include "core/Assert.h"
#include "core/io/BitStream.h"
#include "core/net/SharedCore.h"
#include "network/NetObjManager.h"
#include "network/NetObjUtil.h"
#include "unit/Pathfinder.h"

#include <algorithm>

Pathfinder* g_rigworkPathfinder = nullptr;

Pathfinder::Pathfinder() {
  RW_ASSERT(g_rigworkPathfinder == nullptr);
  g_rigworkPathfinder = this;
}

Pathfinder::~Pathfinder() {
  RW_ASSERT(g_rigworkPathfinder == this);
  g_rigworkPathfinder = nullptr;
}

bool Pathfinder::addPathNode(const std::shared_ptr<PathNode>& pNode) {
  if (!pNode) return false;
  if (m_mapPathNodes.count(pNode->getId()) != 0) {
    RW_ASSERT_TEXT("m_mapPathNodes.find( pNode->getId() ) == m_mapPathNodes.end()");
    return false;
  }
  m_mapPathNodes.emplace(pNode->getId(), pNode);
  if (SharedCore::isServer()) {
    if (pNode->getRevision() == 0) pNode->setChanged();
    m_vecToQueue.push_back(pNode);
  }
  return true;
}

void Pathfinder::removePathNode(uint32_t uId) {
  auto it = m_mapPathNodes.find(uId);
  if (it == m_mapPathNodes.end()) return;
  if (SharedCore::isServer()) {
    if (!it->second->wantsDestroyOrUnload()) it->second->setWantsDestroy();
    m_vecToQueue.push_back(it->second);
  }
  m_mapPathNodes.erase(it);
}

void Pathfinder::setNodeChanged(const std::shared_ptr<PathNode>& pNode) {
  if (!pNode || !SharedCore::isServer()) return;
  pNode->setChanged();
  m_vecToQueue.push_back(pNode);
}

void Pathfinder::synchronise() {
  if (NetObjManager* pManager = g_rigworkNetObjManager)
    for (const std::shared_ptr<PathNode>& pNode : m_vecToQueue)
      pManager->queueForEveryUser(pNode);
  m_vecToQueue.clear();
}

std::shared_ptr<PathNode> Pathfinder::getPathNode(uint32_t uId) const {
  auto it = m_mapPathNodes.find(uId);
  return it == m_mapPathNodes.end() ? nullptr : it->second;
}

namespace {

// A count byte the record no longer holds reads as 0.
uint8_t readCount(BitStream& stream) {
  uint8_t u = 0;
  return stream.Read(u) ? u : 0;
}

} // namespace

void PathNode::writeDatabaseKeys(BitStream& stream) const {
  writeCellKey(stream, NetObjUtil::makeCellKey(m_uWorldId, m_position.x, m_position.y, 255));
}

void PathNode::writeDatabaseData(BitStream& stream, bool bToDatabase) const {
  if (!bToDatabase) return;
  stream.Write(m_uWorldId);
  stream.Write(m_position);
  stream.Write(m_fValue);
  const size_t uLinks = std::min<size_t>(m_vecPathLinks.size(), 255);
  stream.Write(uint8_t(uLinks));
  for (size_t i = 0; i < uLinks; ++i) {
    const PathLink& link = m_vecPathLinks[i];
    stream.Write(link.m_iToNodeId);
    stream.Write(link.fLength);
    stream.Write(link.fPenalty);
    const size_t uActions = std::min<size_t>(link.vecActions.size(), 255);
    const size_t uConditions = std::min<size_t>(link.vecConditions.size(), 255);
    stream.Write(uint8_t(uActions));
    stream.Write(uint8_t(uConditions));
    for (size_t a = 0; a < uActions; ++a) {
      stream.Write(link.vecActions[a].m_eActionType);
      stream.Write(link.vecActions[a].fStart);
      stream.Write(link.vecActions[a].fEnd);
    }
    for (size_t c = 0; c < uConditions; ++c) {
      stream.Write(link.vecConditions[c].m_ePropertyType);
      stream.Write(link.vecConditions[c].uCondition);
      stream.Write(link.vecConditions[c].fValue);
    }
  }
}

bool PathNode::readDatabaseData(BitStream& stream, bool bFromDatabase) {
  if (!bFromDatabase) return true;
  if (!stream.Read(m_uWorldId) || !stream.Read(m_position) || !stream.Read(m_fValue)) return false;
  m_vecPathLinks.assign(readCount(stream), PathLink());
  for (PathLink& link : m_vecPathLinks) {
    stream.Read(link.m_iToNodeId);
    stream.Read(link.fLength);
    stream.Read(link.fPenalty);
    link.vecActions.resize(readCount(stream));
    link.vecConditions.resize(readCount(stream));
    for (LinkAction& action : link.vecActions) {
      stream.Read(action.m_eActionType);
      stream.Read(action.fStart);
      stream.Read(action.fEnd);
    }
    for (LinkCondition& condition : link.vecConditions) {
      stream.Read(condition.m_ePropertyType);
      stream.Read(condition.uCondition);
      stream.Read(condition.fValue);
    }
  }
  return true;
}

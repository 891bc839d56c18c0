#include "unit/Pathfinder.h"

#include "body/CharacterPhysicsProxy.h"
#include "character/Character.h"
#include "core/Assert.h"
#include "core/Log.h"
#include "core/net/SharedCore.h"
#include "network/NetObjManager.h"
#include "network/UniqueIdProvider.h"
#include "unit/AIUtil.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <queue>

Pathfinder* g_rigworkPathfinder = nullptr;

namespace {

bool isFinite(const Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

float currentHalfHeight(const Character& character) {
  const CharacterMovementSettings& movement = character.getMovementSettings();
  return 0.5f * (character.isCrouching() ? movement.crouchHeight : movement.height);
}

// Where a sphere of the character's radius dropped 4 m from the target touches the ground in the
// character's tick cast world (filter 34691): the contact point, so that raising it by half a
// height stands a character there. False when nothing is hit or there is no world.
bool dropOntoGround(const Vec3& from, float fRadius, const Character& character, Vec3& hit) {
  const btCollisionWorld* pWorld = character.getTickRaycastWorld();
  if (!pWorld) return false;
  const AIUtil::SweepResult result =
      AIUtil::sweepSphere(*pWorld, fRadius, from, Vec3(0.0f, 0.0f, -4.0f), -1, 34691);
  if (!result.hasHit()) return false;
  hit = result.point;
  return true;
}

struct SearchRecord {
  const PathNode* pNode = nullptr;
  int32_t iId = -1;
  const PathNode* pParent = nullptr;
  float fBase = 0.0f;
  float fLength = 1.0f;
  float fPenalty = 1.0f;
  float fHeuristic = 0.0f;

  float cost() const {
    if (!(fPenalty == Pathfinder::ImpassableTraversePenalty || fPenalty > 0.0f))
      RW_ASSERT_TEXT("Invalid penalty value for an open node!");
    return fPenalty == Pathfinder::ImpassableTraversePenalty ? fBase + fLength : fBase + fPenalty * fLength;
  }
  float f() const { return cost() + fHeuristic; }
};

struct PairHash {
  size_t operator()(const std::pair<const PathNode*, const PathNode*>& p) const {
    return std::hash<const void*>()(p.first) * 31u ^ std::hash<const void*>()(p.second);
  }
};

} // namespace

Pathfinder::Pathfinder() {
  RW_ASSERT(g_rigworkPathfinder == nullptr);
  g_rigworkPathfinder = this;
}

Pathfinder::~Pathfinder() {
  RW_ASSERT(g_rigworkPathfinder == this);
  g_rigworkPathfinder = nullptr;
}

int32_t Pathfinder::createPathNode(uint16_t uWorldId, const Vec3& position, float fValue) {
  RW_ASSERT(SharedCore::isServer());
  if (!isFinite(position) || !std::isfinite(fValue)) {
    RW_LOG_ERROR("Refused a path node with a position or value that is not a finite number");
    return -1;
  }
  if (!g_rigworkUniqueIdProvider) {
    RW_LOG_ERROR("No id provider: the path node was not created");
    return -1;
  }
  const int32_t iId = g_rigworkUniqueIdProvider->getNextId(kPathNodeIdKind);
  auto pNode = std::make_shared<PathNode>(uint32_t(iId), uWorldId, position, fValue);
  NetObj::setSelf(pNode);
  pNode->setChanged();
  m_vecPendingNodes.push_back(std::move(pNode));
  return iId;
}

void Pathfinder::removeNode(int32_t iNodeId) { m_vecPendingRemovals.push_back(iNodeId); }

void Pathfinder::connect(int32_t iStartNodeId, const PathLink& link) {
  m_vecPendingLinks.push_back({link, iStartNodeId});
}

std::shared_ptr<PathNode> Pathfinder::getNode(int32_t iNodeId) const {
  auto it = m_mapPathNodes.find(iNodeId);
  return it == m_mapPathNodes.end() ? nullptr : it->second;
}

std::shared_ptr<PathNode> Pathfinder::getPendingNode(int32_t iNodeId) const {
  for (const std::shared_ptr<PathNode>& pNode : m_vecPendingNodes)
    if (int32_t(pNode->getId()) == iNodeId) return pNode;
  return nullptr;
}

bool Pathfinder::addPathNode(const std::shared_ptr<PathNode>& pNode) {
  if (!pNode) return false;
  if (m_mapPathNodes.count(int32_t(pNode->getId())) != 0) {
    RW_ASSERT_TEXT("m_mapPathNodes.find( pNode->getId() ) == m_mapPathNodes.end()");
    return false;
  }
  if (!pNode->getSelf()) NetObj::setSelf(pNode);
  m_mapPathNodes.emplace(int32_t(pNode->getId()), pNode);
  // The host's users (the save's among them) hear of it at the next synchronisation.
  if (SharedCore::isServer()) {
    if (pNode->getRevision() == 0) pNode->setChanged();
    m_vecLoadedToQueue.push_back(pNode);
  }
  return true;
}

void Pathfinder::queueForEveryUser(const std::shared_ptr<PathNode>& pNode) const {
  if (NetObjManager* pManager = g_rigworkNetObjManager) pManager->queueForEveryUser(pNode);
}

void Pathfinder::synchronise() {
  if (!g_rigworkNetObjManager) return;
  for (const std::shared_ptr<PathNode>& pNode : m_vecLoadedToQueue)
    queueForEveryUser(pNode);
  m_vecLoadedToQueue.clear();
  for (std::shared_ptr<PathNode>& pNode : m_vecPendingNodes) {
    const int32_t iId = int32_t(pNode->getId());
    if (m_mapPathNodes.count(iId) != 0) {
      RW_ASSERT_TEXT("m_mapPathNodes.find( pPathNode->getId() ) == m_mapPathNodes.end()");
      continue;
    }
    if (pNode->getRevision() == 0) RW_ASSERT_TEXT("pPathNode->getRevision() != 0");
    m_mapPathNodes.emplace(iId, pNode);
    queueForEveryUser(pNode);
  }
  m_vecPendingNodes.clear();

  for (int32_t iRemoved : m_vecPendingRemovals) {
    auto itNode = m_mapPathNodes.find(iRemoved);
    if (itNode == m_mapPathNodes.end()) {
      RW_ASSERT_TEXT("itrNode != m_mapPathNodes.end()");
      continue;
    }
    for (auto& [iId, pNode] : m_mapPathNodes)
      if (pNode->removeLinkTo(iRemoved)) queueForEveryUser(pNode);
    std::shared_ptr<PathNode> pRemoved = itNode->second;
    if (!pRemoved->wantsDestroyOrUnload()) pRemoved->setWantsDestroy();
    queueForEveryUser(pRemoved);
    m_mapPathNodes.erase(iRemoved);
  }
  m_vecPendingRemovals.clear();

  for (const PendingLink& pending : m_vecPendingLinks) {
    std::shared_ptr<PathNode> pStart = getNode(pending.iStartNodeId);
    if (!pStart) continue;
    pStart->addLink(pending.link);
    pStart->setChanged();
    queueForEveryUser(pStart);
  }
  m_vecPendingLinks.clear();

  for (const auto& [iTarget, iStart] : m_vecPendingLinkRemovals)
    if (std::shared_ptr<PathNode> pStart = getNode(iStart)) pStart->removeLinkTo(iTarget);
  m_vecPendingLinkRemovals.clear();
}

void Pathfinder::unloadMatching(const std::function<bool(const PathNode&)>& fnMatch) {
  for (auto it = m_mapPathNodes.begin(); it != m_mapPathNodes.end();) {
    if (!fnMatch(*it->second)) {
      ++it;
      continue;
    }
    if (!it->second->wantsDestroyOrUnload()) it->second->setWantsUnload();
    queueForEveryUser(it->second);
    it = m_mapPathNodes.erase(it);
  }
}

void Pathfinder::unloadCell(uint16_t uWorldId, int32_t iCellX, int32_t iCellY) {
  unloadMatching([&](const PathNode& node) {
    const auto cell = [](float c) { return int32_t(std::floor(std::floor(c) / 64.0f)); };
    return node.getWorldId() == uWorldId && cell(node.m_position.x) == iCellX &&
           cell(node.m_position.y) == iCellY;
  });
}

void Pathfinder::unloadWorld(uint16_t uWorldId) {
  unloadMatching([&](const PathNode& node) { return node.getWorldId() == uWorldId; });
}

std::vector<std::shared_ptr<PathNode>> Pathfinder::getSortedNodes(uint16_t uWorldId, const Vec3& position,
                                                                  float fMinDistance,
                                                                  float fMaxDistance) const {
  std::vector<std::pair<float, std::shared_ptr<PathNode>>> vecFound;
  if (!isFinite(position)) return {};
  for (const auto& [iId, pNode] : m_mapPathNodes) {
    if (pNode->getWorldId() != uWorldId) continue;
    const Vec3 d = pNode->m_position - position;
    const float fD2 = glm::dot(d, d);
    if (fMinDistance * fMinDistance <= fD2 && fD2 <= fMaxDistance * fMaxDistance)
      vecFound.emplace_back(fD2, pNode);
  }
  std::sort(vecFound.begin(), vecFound.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<std::shared_ptr<PathNode>> vecOut;
  vecOut.reserve(vecFound.size());
  for (auto& [fD2, pNode] : vecFound)
    vecOut.push_back(std::move(pNode));
  return vecOut;
}

std::shared_ptr<PathNode> Pathfinder::findReachableNode(const Vec3& position, const Character& character,
                                                        uint16_t uWorldId) const {
  (void)uWorldId; // the nearest nodes are taken from every world
  // The four nearest, a later node at an equal distance after the earlier.
  std::vector<std::pair<float, std::shared_ptr<PathNode>>> vecNearest;
  for (const auto& [iId, pNode] : m_mapPathNodes) {
    const Vec3 d = pNode->m_position - position;
    const float fD2 = glm::dot(d, d);
    auto it = std::upper_bound(vecNearest.begin(), vecNearest.end(), fD2,
                               [](float f, const auto& entry) { return f < entry.first; });
    if (it - vecNearest.begin() >= 4) continue;
    vecNearest.insert(it, {fD2, pNode});
    if (vecNearest.size() > 4) vecNearest.pop_back();
  }
  const float fHalfHeight = currentHalfHeight(character);
  const float fRadius = character.getMovementSettings().radius;
  for (const auto& [fD2, pNode] : vecNearest) {
    const Vec3 test = pNode->m_position + Vec3(0.0f, 0.0f, fHalfHeight);
    const Vec3 d = test - position;
    if (glm::dot(d, d) >= 2500.0f) return nullptr;
    const bool bWalkable = m_fnWalkTest ? m_fnWalkTest(position, test, fRadius, fHalfHeight, character)
                                        : AIUtil::isWalkable(position, test, fRadius, fHalfHeight, character);
    if (bWalkable) return pNode;
  }
  return nullptr;
}

std::vector<PathLink> Pathfinder::getPath(const Character& character, const Vec3& target,
                                          bool bKeepTargetHeight, const Properties& properties) const {
  if (!isFinite(target)) {
    RW_LOG_ERROR("Refused a path query to a target that is not a finite position");
    return {};
  }
  Vec3 goal = target;
  const float fRadius = character.getMovementSettings().radius;
  if (!bKeepTargetHeight) {
    Vec3 hit;
    const bool bHit = m_fnGroundDrop ? m_fnGroundDrop(goal, fRadius, character, hit)
                                     : dropOntoGround(goal, fRadius, character, hit);
    goal = bHit ? hit : goal - Vec3(0.0f, 0.0f, 4.0f);
  }
  const float fHalfHeight = currentHalfHeight(character);
  const uint16_t uWorld = character.getWorldId();
  std::shared_ptr<PathNode> pStart = findReachableNode(character.getWorldPosition(), character, uWorld);
  std::shared_ptr<PathNode> pEnd = findReachableNode(goal + Vec3(0.0f, 0.0f, fHalfHeight), character, uWorld);
  if (!pStart || !pEnd) return {};
  if (pStart == pEnd) {
    PathLink step;
    step.m_iToNodeId = int32_t(pStart->getId());
    step.fPenalty = 1.0f;
    step.fLength = 0.0f;
    return {step};
  }
  const PathNode* pGoal = pEnd.get();
  SearchResult result = search(
      pStart, [pGoal](const PathNode& node) { return &node == pGoal; },
      [goal](const PathNode& node) { return glm::length(node.m_position - goal); },
      [](const PathNode*, const PathNode&) { return 1.0f; }, properties);
  return result.uStatus == PathFound ? std::move(result.vecSteps) : std::vector<PathLink>();
}

bool Pathfinder::conditionsHold(const PathLink& link, const Properties& properties) {
  for (const LinkCondition& condition : link.vecConditions) {
    auto it = properties.find(condition.m_ePropertyType);
    if (it == properties.end()) return false;
    const float v = it->second;
    const float w = condition.fValue;
    bool bHolds = true;
    switch (condition.uCondition) {
    case 0:
      bHolds = v > w;
      break;
    case 1:
      bHolds = v >= w;
      break;
    case 2:
      bHolds = v < w;
      break;
    case 3:
      bHolds = v <= w;
      break;
    case 4:
      bHolds = v == w;
      break;
    case 5:
      bHolds = v != w;
      break;
    default:
      break;
    }
    if (!bHolds) return false;
  }
  return true;
}

Pathfinder::SearchResult Pathfinder::search(const std::shared_ptr<PathNode>& pStart, const GoalTest& isGoal,
                                            const Heuristic& heuristic,
                                            const TraversePenalty& traversePenalty,
                                            const Properties& properties) const {
  SearchResult result;
  if (!pStart) {
    result.uStatus = NoStartNode;
    return result;
  }
  // The open set is picked by the least f, ties by the lower id: a heap of (f, id) entries, each
  // entry valid while its record is the open one of that id with that f.
  struct HeapEntry {
    float fF;
    int32_t iId;
    uint32_t uStamp;
    bool operator>(const HeapEntry& o) const { return fF != o.fF ? fF > o.fF : iId > o.iId; }
  };
  struct OpenRecord {
    SearchRecord record;
    uint32_t uStamp;
  };
  std::unordered_map<int32_t, OpenRecord, IdHash> mapOpen;
  std::unordered_map<int32_t, SearchRecord, IdHash> mapClosed;
  std::unordered_map<std::pair<const PathNode*, const PathNode*>, float, PairHash> mapPenalties;
  std::priority_queue<HeapEntry, std::vector<HeapEntry>, std::greater<HeapEntry>> heap;
  uint32_t uNextStamp = 0;

  const auto openRecord = [&](const SearchRecord& record) {
    const uint32_t uStamp = uNextStamp++;
    mapOpen[record.iId] = {record, uStamp};
    heap.push({record.f(), record.iId, uStamp});
  };
  const auto cachedPenalty = [&](const PathNode* pFrom, const PathNode* pTo) {
    auto [it, bNew] = mapPenalties.try_emplace({pFrom, pTo}, 1.0f);
    if (bNew) it->second = traversePenalty(pFrom, *pTo);
    return it->second;
  };

  SearchRecord start;
  start.pNode = pStart.get();
  start.iId = int32_t(pStart->getId());
  start.fHeuristic = heuristic(*pStart);
  openRecord(start);

  while (!heap.empty()) {
    const HeapEntry top = heap.top();
    heap.pop();
    auto itOpen = mapOpen.find(top.iId);
    if (itOpen == mapOpen.end() || itOpen->second.uStamp != top.uStamp) continue; // superseded
    SearchRecord q = itOpen->second.record;
    mapOpen.erase(itOpen);

    // The pair's true penalty, once: a record whose penalty is not 1 competes again with it.
    auto itPenalty = mapPenalties.find({q.pParent, q.pNode});
    if (itPenalty == mapPenalties.end()) {
      q.fPenalty = traversePenalty(q.pParent, *q.pNode);
      mapPenalties.emplace(std::make_pair(q.pParent, q.pNode), q.fPenalty);
      if (q.fPenalty != 1.0f) {
        openRecord(q);
        continue;
      }
    }

    if (q.fPenalty != ImpassableTraversePenalty) {
      if (isGoal(*q.pNode)) {
        std::deque<PathLink> steps;
        const SearchRecord* pRecord = &q;
        while (true) {
          PathLink step;
          if (pRecord->pParent) {
            for (const PathLink& link : pRecord->pParent->m_vecPathLinks)
              if (link.m_iToNodeId == pRecord->iId) {
                step = link;
                break;
              }
          } else {
            step.m_iToNodeId = pRecord->iId;
          }
          steps.push_back(std::move(step));
          const int32_t iParent = pRecord->pParent ? int32_t(pRecord->pParent->getId()) : -1;
          auto itParent = mapClosed.find(iParent);
          if (itParent == mapClosed.end()) break;
          pRecord = &itParent->second;
        }
        result.vecSteps.assign(steps.rbegin(), steps.rend());
        return result;
      }

      const float c0 = q.cost();
      for (const PathLink& link : q.pNode->m_vecPathLinks) {
        if (!link.vecConditions.empty() && !conditionsHold(link, properties)) continue;
        const float fL = link.fLength * link.fPenalty;
        auto itClosed = mapClosed.find(link.m_iToNodeId);
        if (itClosed != mapClosed.end()) {
          const SearchRecord& e = itClosed->second;
          float k = 1.0f;
          if (e.fPenalty != 1.0f) k = cachedPenalty(q.pNode, e.pNode);
          if (k == ImpassableTraversePenalty) continue;
          if (e.fPenalty == ImpassableTraversePenalty || k * fL + c0 < e.cost()) {
            SearchRecord reopened{e.pNode, e.iId, q.pNode, c0, fL, k, e.fHeuristic};
            mapClosed.erase(itClosed);
            openRecord(reopened);
          }
          continue;
        }
        auto itInOpen = mapOpen.find(link.m_iToNodeId);
        if (itInOpen != mapOpen.end()) {
          const SearchRecord& e = itInOpen->second.record;
          float k = 1.0f;
          if (e.fPenalty != 1.0f) k = cachedPenalty(q.pNode, e.pNode);
          if (k == ImpassableTraversePenalty) continue;
          if (e.cost() <= k * fL + c0) continue;
          openRecord(SearchRecord{e.pNode, e.iId, q.pNode, c0, fL, k, e.fHeuristic});
          continue;
        }
        auto itTarget = m_mapPathNodes.find(link.m_iToNodeId);
        if (itTarget == m_mapPathNodes.end()) continue;
        const PathNode* pTarget = itTarget->second.get();
        openRecord(SearchRecord{pTarget, link.m_iToNodeId, q.pNode, c0, fL, 1.0f, heuristic(*pTarget)});
      }
    }
    mapClosed.try_emplace(q.iId, q);
  }
  result.uStatus = NoPath;
  return result;
}

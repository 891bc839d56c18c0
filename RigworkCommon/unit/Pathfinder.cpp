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

// The open and closed sets of one search. One slot per node id holds its record, whether it is
// open or closed (an id is never both), and the stamp of its open record. The open set is picked
// by the least f, ties by the lower id: a heap of (f, id, stamp) entries, each valid while its slot
// is open with that stamp.
class SearchSets {
public:
  enum : uint8_t { Open = 1, Closed = 2 };
  struct Slot {
    SearchRecord record;
    uint32_t uStamp = 0;
    uint8_t uWhere = 0;
  };

  explicit SearchSets(const Pathfinder::TraversePenalty& traversePenalty)
      : m_traversePenalty(traversePenalty) {
    m_mapSlots.reserve(1024);
    m_mapPenalties.reserve(1024);
    std::vector<HeapEntry> vecHeap;
    vecHeap.reserve(1024);
    m_heap = Heap(std::greater<HeapEntry>(), std::move(vecHeap));
  }

  bool empty() const { return m_heap.empty(); }
  Slot& slot(int32_t iId) { return m_mapSlots[iId]; }
  void open(Slot& slot, const SearchRecord& record) {
    slot.record = record;
    slot.uStamp = m_uNextStamp++;
    slot.uWhere = Open;
    m_heap.push({record.f(), record.iId, slot.uStamp});
  }
  // The open record of least f, taken out of the open set (its slot neither open nor closed);
  // null when the heap's entry was superseded.
  Slot* takeNext(int32_t& out_iId) {
    const HeapEntry top = m_heap.top();
    m_heap.pop();
    out_iId = top.iId;
    auto itSlot = m_mapSlots.find(top.iId);
    if (itSlot == m_mapSlots.end() || itSlot->second.uWhere != Open || itSlot->second.uStamp != top.uStamp)
      return nullptr;
    itSlot->second.uWhere = 0;
    return &itSlot->second;
  }
  // The pair's true penalty, once: a record whose penalty is not 1 competes again with it (true,
  // opened again).
  bool reopenAtItsPenalty(Slot& slot) {
    SearchRecord& q = slot.record;
    auto [itPenalty, bNewPair] = m_mapPenalties.try_emplace(pairKey(q.pParent, q.pNode), 1.0f);
    if (!bNewPair) return false;
    itPenalty->second = q.fPenalty = m_traversePenalty(q.pParent, *q.pNode);
    if (q.fPenalty == 1.0f) return false;
    open(slot, SearchRecord(q));
    return true;
  }
  // Into the closed set (the taken record's own slot: nothing else holds its id now).
  void close(int32_t iId) {
    auto itQ = m_mapSlots.find(iId);
    if (itQ != m_mapSlots.end() && itQ->second.uWhere == 0) itQ->second.uWhere = Closed;
  }

  // The links from the start to the record, each found in its parent's links (the start's own step
  // only names it), the start first.
  std::vector<PathLink> stepsTo(const SearchRecord& q) const {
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
      if (!pRecord->pParent) break;
      auto itParent = m_mapSlots.find(int32_t(pRecord->pParent->getId()));
      if (itParent == m_mapSlots.end() || itParent->second.uWhere != Closed) break;
      pRecord = &itParent->second.record;
    }
    return std::vector<PathLink>(steps.rbegin(), steps.rend());
  }

  // Every link of the record's node to another node whose conditions hold: a node not met yet
  // opens with its heuristic; a met one opens again when the way through the record is cheaper (a
  // closed one also when it was impassable). findNode gives the graph's node of an id, null when it
  // has none.
  template <class FindNode>
  void expand(const SearchRecord& q, const Pathfinder::Properties& properties,
              const Pathfinder::Heuristic& heuristic, const FindNode& findNode) {
    constexpr float kImpassable = Pathfinder::ImpassableTraversePenalty;
    const float c0 = q.cost();
    const PathNode* pQNode = q.pNode;
    for (const PathLink& link : pQNode->m_vecPathLinks) {
      // A link back to the node itself is a loop no cheapest way takes; walked, it would open the
      // node again as its own parent (its slot is neither open nor closed while it is expanded).
      if (link.m_iToNodeId == q.iId) continue;
      if (!link.vecConditions.empty() && !Pathfinder::conditionsHold(link, properties)) continue;
      const float fL = link.fLength * link.fPenalty;
      auto [itTarget, bNewSlot] = m_mapSlots.try_emplace(link.m_iToNodeId);
      Slot& e = itTarget->second;
      if (!bNewSlot && e.uWhere == Closed) {
        float k = 1.0f;
        if (e.record.fPenalty != 1.0f) k = cachedPenalty(pQNode, e.record.pNode);
        if (k == kImpassable) continue;
        if (e.record.fPenalty == kImpassable || k * fL + c0 < e.record.cost())
          open(e, SearchRecord{e.record.pNode, e.record.iId, pQNode, c0, fL, k, e.record.fHeuristic});
        continue;
      }
      if (!bNewSlot && e.uWhere == Open) {
        float k = 1.0f;
        if (e.record.fPenalty != 1.0f) k = cachedPenalty(pQNode, e.record.pNode);
        if (k == kImpassable) continue;
        if (e.record.cost() <= k * fL + c0) continue;
        open(e, SearchRecord{e.record.pNode, e.record.iId, pQNode, c0, fL, k, e.record.fHeuristic});
        continue;
      }
      const PathNode* pTarget = findNode(link.m_iToNodeId);
      if (!pTarget) {
        if (bNewSlot) m_mapSlots.erase(itTarget);
        continue;
      }
      open(e, SearchRecord{pTarget, link.m_iToNodeId, pQNode, c0, fL, 1.0f, heuristic(*pTarget)});
    }
  }

private:
  struct HeapEntry {
    float fF;
    int32_t iId;
    uint32_t uStamp;
    bool operator>(const HeapEntry& o) const { return fF != o.fF ? fF > o.fF : iId > o.iId; }
  };
  using Heap = std::priority_queue<HeapEntry, std::vector<HeapEntry>, std::greater<HeapEntry>>;

  // Nodes stand for themselves by their ids (-1 for no node), which are unique in the graph.
  static uint64_t pairKey(const PathNode* pFrom, const PathNode* pTo) {
    return (uint64_t(uint32_t(pFrom ? int32_t(pFrom->getId()) : -1)) << 32) | uint32_t(pTo->getId());
  }
  float cachedPenalty(const PathNode* pFrom, const PathNode* pTo) {
    auto [it, bNew] = m_mapPenalties.try_emplace(pairKey(pFrom, pTo), 1.0f);
    if (bNew) it->second = m_traversePenalty(pFrom, *pTo);
    return it->second;
  }

  const Pathfinder::TraversePenalty& m_traversePenalty;
  std::unordered_map<int32_t, Slot> m_mapSlots;
  // The traverse penalty of each (from, to) pair asked.
  std::unordered_map<uint64_t, float> m_mapPenalties;
  Heap m_heap;
  uint32_t m_uNextStamp = 0;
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

bool Pathfinder::connect(int32_t iStartNodeId, const PathLink& link) {
  if (!std::isfinite(link.fPenalty) || link.fPenalty <= 0.0f || !std::isfinite(link.fLength) ||
      link.fLength < 0.0f) {
    RW_LOG_ERROR("A path link from node ", iStartNodeId, " to node ", link.m_iToNodeId, " with penalty ",
                 link.fPenalty, " and length ", link.fLength, " is refused");
    return false;
  }
  m_vecPendingLinks.push_back({link, iStartNodeId});
  return true;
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
    if (!pStart || !pStart->addLink(pending.link)) continue;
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
  SearchSets sets(traversePenalty);
  SearchRecord start;
  start.pNode = pStart.get();
  start.iId = int32_t(pStart->getId());
  start.fHeuristic = heuristic(*pStart);
  sets.open(sets.slot(start.iId), start);
  const auto findNode = [this](int32_t iId) -> const PathNode* {
    auto itNode = m_mapPathNodes.find(iId);
    return itNode == m_mapPathNodes.end() ? nullptr : itNode->second.get();
  };

  // Links of positive weight settle a graph in few rounds per node; a graph whose weights are not
  // (a stored link of penalty 0 or below, a traverse penalty at or below 0) could keep the search
  // going round a cycle for ever, so it stops at a bound.
  const size_t uMaxSteps = std::max(kMinSearchSteps, kSearchStepsPerNode * (m_mapPathNodes.size() + 1));
  size_t uSteps = 0;
  while (!sets.empty()) {
    if (++uSteps > uMaxSteps) {
      RW_LOG_WARNING("The path search from node ", start.iId, " gave up after ", uMaxSteps,
                     " steps over a graph of ", m_mapPathNodes.size(), " nodes");
      result.uStatus = SearchLimit;
      return result;
    }
    int32_t iId = -1;
    SearchSets::Slot* pSlot = sets.takeNext(iId);
    if (!pSlot || sets.reopenAtItsPenalty(*pSlot)) continue;
    const SearchRecord& q = pSlot->record;
    if (q.fPenalty != ImpassableTraversePenalty) {
      if (isGoal(*q.pNode)) {
        result.vecSteps = sets.stepsTo(q);
        return result;
      }
      sets.expand(q, properties, heuristic, findNode);
    }
    sets.close(iId);
  }
  result.uStatus = NoPath;
  return result;
}

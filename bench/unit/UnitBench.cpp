// (a) A path search over a 100,000-node graph (a 316 x 316 grid of nodes linked to their four
// neighbours, some links missing) from one corner to the other: the pathfinder's search against a
// plain A* with std::priority_queue over the same nodes and links (goal: within 1.2x). (b) 1,000
// units thinking per tick: each a roaming state's step and wishes, the unit step turning them into
// its character's input, and the AI states' tick (reported).
#include "character/Character.h"
#include "character/CharacterDefinition.h"
#include "character/CharacterManager.h"
#include "core/io/BitStream.h"
#include "network/NetObjManager.h"
#include "network/UniqueIdProvider.h"
#include "unit/Pathfinder.h"
#include "unit/RoamingStates.h"
#include "unit/Unit.h"
#include "unit/UnitManager.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <queue>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace {

constexpr int kSide = 316; // 99,856 nodes

// The grid graph, built once into a pathfinder.
Pathfinder& graph() {
  static Pathfinder* s_pPathfinder = [] {
    auto* p = new Pathfinder();
    for (int y = 0; y < kSide; ++y)
      for (int x = 0; x < kSide; ++x)
        p->addPathNode(
            std::make_shared<PathNode>(uint32_t(1 + y * kSide + x), 0, Vec3(float(x), float(y), 0), 0.0f));
    for (int y = 0; y < kSide; ++y)
      for (int x = 0; x < kSide; ++x) {
        std::shared_ptr<PathNode> pNode = p->getNode(1 + y * kSide + x);
        const int arrDx[4] = {1, -1, 0, 0}, arrDy[4] = {0, 0, 1, -1};
        for (int d = 0; d < 4; ++d) {
          const int nx = x + arrDx[d], ny = y + arrDy[d];
          if (nx < 0 || ny < 0 || nx >= kSide || ny >= kSide) continue;
          if ((nx * 31 + ny * 17) % 23 == 0) continue; // a few walls
          PathLink link;
          link.m_iToNodeId = 1 + ny * kSide + nx;
          link.fLength = 1.0f + 0.1f * float((x * 7 + y * 3) % 5);
          pNode->addLink(link);
        }
      }
    return p;
  }();
  return *s_pPathfinder;
}

const int32_t kStart = 1, kGoal = kSide * kSide;

void BM_PathfinderSearch(benchmark::State& state) {
  Pathfinder& pathfinder = graph();
  const std::shared_ptr<PathNode> pStart = pathfinder.getNode(kStart);
  const PathNode* pGoal = pathfinder.getNode(kGoal).get();
  const Vec3 goal = pGoal->m_position;
  size_t uSteps = 0;
  for (auto _ : state) {
    Pathfinder::SearchResult result = pathfinder.search(
        pStart, [pGoal](const PathNode& node) { return &node == pGoal; },
        [goal](const PathNode& node) { return glm::length(node.m_position - goal); },
        [](const PathNode*, const PathNode&) { return 1.0f; }, {});
    uSteps = result.vecSteps.size();
    benchmark::DoNotOptimize(result);
  }
  state.counters["steps"] = double(uSteps);
}
BENCHMARK(BM_PathfinderSearch)->Unit(benchmark::kMillisecond);

// A* with a binary heap of (f, id), the best costs and the closed nodes in hash tables, over the
// same nodes and links looked up by id.
void BM_PlainAStar(benchmark::State& state) {
  Pathfinder& pathfinder = graph();
  const Vec3 goal = pathfinder.getNode(kGoal)->m_position;
  size_t uSteps = 0;
  for (auto _ : state) {
    struct Entry {
      float f;
      int32_t id;
      bool operator>(const Entry& o) const { return f != o.f ? f > o.f : id > o.id; }
    };
    std::priority_queue<Entry, std::vector<Entry>, std::greater<Entry>> open;
    std::unordered_map<int32_t, float> mapCost;
    std::unordered_map<int32_t, int32_t> mapParent;
    std::unordered_set<int32_t> setClosed;
    const PathNode* pStart = pathfinder.getNode(kStart).get();
    mapCost[kStart] = 0.0f;
    open.push({glm::length(pStart->m_position - goal), kStart});
    while (!open.empty()) {
      const Entry top = open.top();
      open.pop();
      if (!setClosed.insert(top.id).second) continue;
      if (top.id == kGoal) break;
      const std::shared_ptr<PathNode> pNode = pathfinder.getNode(top.id);
      const float c0 = mapCost[top.id];
      for (const PathLink& link : pNode->m_vecPathLinks) {
        if (setClosed.count(link.m_iToNodeId)) continue;
        const std::shared_ptr<PathNode> pTarget = pathfinder.getNode(link.m_iToNodeId);
        if (!pTarget) continue;
        const float c = c0 + link.fLength * link.fPenalty;
        auto [it, bNew] = mapCost.try_emplace(link.m_iToNodeId, c);
        if (!bNew && it->second <= c) continue;
        it->second = c;
        mapParent[link.m_iToNodeId] = top.id;
        open.push({c + glm::length(pTarget->m_position - goal), link.m_iToNodeId});
      }
    }
    uSteps = 1;
    for (int32_t id = kGoal; id != kStart; id = mapParent[id])
      ++uSteps;
    benchmark::DoNotOptimize(uSteps);
  }
  state.counters["steps"] = double(uSteps);
}
BENCHMARK(BM_PlainAStar)->Unit(benchmark::kMillisecond);

// 1,000 units of one type roaming on their own characters (no physics world: avoidance and the
// ground probe pass straight through).
void BM_UnitsThinking(benchmark::State& state) {
  NetObjManager netObjects;
  UniqueIdProvider ids;
  CharacterManager characters;
  UnitManager units;
  const Uuid type = Uuid::fromString("7d3f0c4e-2a51-4b8e-9f06-1c2d3e4f5a6b");
  CharacterDefinition definition;
  definition.uuid = type;
  characters.addCharacterDefinition(definition);
  std::vector<std::pair<std::shared_ptr<Unit>, RoamingState*>> vecUnits;
  for (int i = 0; i < 1000; ++i) {
    std::shared_ptr<Unit> pUnit = units.createUnit(
        0, type, Vec3(float(i % 40) * 3.0f, float(i / 40) * 3.0f, 0.0f), 0.0f, 0.0f, BitStream());
    vecUnits.push_back({pUnit, nullptr});
  }
  units.tick(1);
  for (auto& [pUnit, pRoam] : vecUnits) {
    pRoam = static_cast<RoamingState*>(pUnit->createState("roam"));
    pRoam->m_bAvoidance = false;
    pRoam->start();
  }
  for (auto _ : state) {
    for (auto& [pUnit, pRoam] : vecUnits) {
      std::string sEvent;
      if (pRoam->isDone(sEvent)) pRoam->start();
      pRoam->onFixedUpdate(0.025f);
      pUnit->setMovementDirection(pRoam->getMovementDirection());
      pUnit->setFacingDirection(pRoam->getFacingDirection());
      pUnit->setMovementType(pRoam->getMovementType());
    }
    units.tick(1);
    units.tickAi(0);
  }
  state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_UnitsThinking)->Unit(benchmark::kMicrosecond);

} // namespace

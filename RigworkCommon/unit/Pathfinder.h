#pragma once
// The path graph of a game: the path nodes of every world by id, their one-way links, and the
// search that finds a chain of links from one node to another. Scripts' edits (new nodes, removals,
// links) are queued and applied once a frame with ticks by synchronise, on the host; nodes loaded
// with their cells enter at once. Clients keep an empty graph.
//
// Game-logic side only; not locked.
#include "core/math/MathTypes.h"
#include "unit/PathNode.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

class Character;

class Pathfinder {
public:
  // A traverse penalty that forbids the step.
  static constexpr float ImpassableTraversePenalty = -1.0f;
  static constexpr int32_t kPathNodeIdKind = 15;

  // SearchLimit: the search took more steps than any graph of that many nodes needs with links
  // of positive weight, and gave up (logged).
  enum SearchStatus : uint8_t { PathFound = 0, NoStartNode = 1, NoPath = 2, SearchLimit = 3 };
  // The most records a search takes from its open set: this many per node of the graph, and the
  // floor for a small one.
  static constexpr size_t kSearchStepsPerNode = 64;
  static constexpr size_t kMinSearchSteps = 4096;
  // A path query's properties of the searching character: condition property -> value.
  using Properties = std::map<uint8_t, float>;
  using GoalTest = std::function<bool(const PathNode&)>;
  using Heuristic = std::function<float(const PathNode&)>;
  // (from node, which is null for the start; to node) -> penalty, ImpassableTraversePenalty or > 0.
  using TraversePenalty = std::function<float(const PathNode*, const PathNode&)>;
  struct SearchResult {
    uint8_t uStatus = PathFound;
    std::vector<PathLink> vecSteps; // the start's own step first, the goal last
  };

  Pathfinder();
  ~Pathfinder();
  Pathfinder(const Pathfinder&) = delete;
  Pathfinder& operator=(const Pathfinder&) = delete;

  // Host: a new node with an id of kind 15, entered by the next synchronise (getPendingNode finds
  // it until then). A position or value that is not finite is refused (logged, -1).
  int32_t createPathNode(uint16_t uWorldId, const Vec3& position, float fValue);
  void removeNode(int32_t iNodeId);
  // Queues the link from the start node (applied by the next synchronise, after its new nodes). A
  // link whose own penalty or length is not a finite number above 0 (resp. at least 0) is refused
  // (logged, false): a weight of 0 or below would let a search go round a cycle for ever.
  bool connect(int32_t iStartNodeId, const PathLink& link);
  std::shared_ptr<PathNode> getNode(int32_t iNodeId) const;
  std::shared_ptr<PathNode> getPendingNode(int32_t iNodeId) const;

  // A node the save loader read (with its cell): entered at once. A taken id is reported and the
  // node is not entered (false).
  bool addPathNode(const std::shared_ptr<PathNode>& pNode);
  // Forgets a node at once (its holder's side of a removal); nothing is queued.
  void eraseNode(int32_t iNodeId) { m_mapPathNodes.erase(iNodeId); }
  // Host, once a frame with ticks: new nodes, removals (with every link to the removed node), new
  // links, in that order; every node changed is queued for every user.
  void synchronise();
  // A node of the world whose position lies in the 64 m cell unloads (kept in the save).
  void unloadCell(uint16_t uWorldId, int32_t iCellX, int32_t iCellY);
  void unloadWorld(uint16_t uWorldId);

  // The world's nodes whose distance to the position lies within [min, max], nearest first.
  std::vector<std::shared_ptr<PathNode>> getSortedNodes(uint16_t uWorldId, const Vec3& position,
                                                        float fMinDistance, float fMaxDistance) const;
  // The first of the four nodes nearest the position (of any world) within 50 m that the character
  // can walk straight to from there; empty when none.
  std::shared_ptr<PathNode> findReachableNode(const Vec3& position, const Character& character,
                                              uint16_t uWorldId) const;
  // The steps from the node nearest the character to the node nearest the target (lowered onto
  // the ground below it unless the height is kept); empty when either end or the way is missing,
  // or the target is not finite.
  std::vector<PathLink> getPath(const Character& character, const Vec3& target, bool bKeepTargetHeight,
                                const Properties& properties) const;
  // A* over the links from the start: costs are link lengths times their own penalty times the
  // traverse penalty of the pair (asked once per pair, when a record is chosen or compared).
  SearchResult search(const std::shared_ptr<PathNode>& pStart, const GoalTest& isGoal,
                      const Heuristic& heuristic, const TraversePenalty& traversePenalty,
                      const Properties& properties) const;
  // Whether every condition of the link holds for the properties.
  static bool conditionsHold(const PathLink& link, const Properties& properties);

  // The walk test the reachable-node step asks: from, to, capsule radius, half height and the
  // character whose world is walked. AIUtil::isWalkable unless a caller replaces it.
  using WalkTest = std::function<bool(const Vec3&, const Vec3&, float, float, const Character&)>;
  void setWalkTest(WalkTest fnWalkTest) { m_fnWalkTest = std::move(fnWalkTest); }
  // Where the target lands when dropped onto the ground below (the sphere sweep); by default the
  // character's world is swept.
  using GroundDrop = std::function<bool(const Vec3& from, float fRadius, const Character&, Vec3& hit)>;
  void setGroundDrop(GroundDrop fnDrop) { m_fnGroundDrop = std::move(fnDrop); }

  size_t getNodeCount() const { return m_mapPathNodes.size(); }

private:
  struct PendingLink {
    PathLink link;
    int32_t iStartNodeId = -1;
  };
  struct IdHash {
    // FNV-1a over the id's four bytes.
    size_t operator()(int32_t iId) const {
      uint32_t h = 2166136261u;
      const uint32_t u = uint32_t(iId);
      for (int i = 0; i < 4; ++i) {
        h ^= (u >> (8 * i)) & 0xffu;
        h *= 16777619u;
      }
      return h;
    }
  };
  void queueForEveryUser(const std::shared_ptr<PathNode>& pNode) const;
  void unloadMatching(const std::function<bool(const PathNode&)>& fnMatch);

  std::unordered_map<int32_t, std::shared_ptr<PathNode>, IdHash> m_mapPathNodes;
  std::vector<std::shared_ptr<PathNode>> m_vecPendingNodes;
  std::vector<std::shared_ptr<PathNode>> m_vecLoadedToQueue;
  std::vector<int32_t> m_vecPendingRemovals;
  std::vector<PendingLink> m_vecPendingLinks;
  std::vector<std::pair<int32_t, int32_t>> m_vecPendingLinkRemovals; // (target, start)
  WalkTest m_fnWalkTest;
  GroundDrop m_fnGroundDrop;
};

extern Pathfinder* g_rigworkPathfinder;

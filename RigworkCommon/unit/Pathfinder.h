#pragma once
// The path graph of a game: its nodes by id. The least pathfinder so far: nodes are entered and
// looked up (paths are not searched yet). Game-logic side only.
#include <cstdint>
#include <map>
#include <memory>

class PathNode;

class Pathfinder {
public:
  Pathfinder();
  ~Pathfinder();
  Pathfinder(const Pathfinder&) = delete;
  Pathfinder& operator=(const Pathfinder&) = delete;

  // A node whose id is taken is reported and not entered (false).
  bool addPathNode(const std::shared_ptr<PathNode>& pNode);
  void removePathNode(uint32_t uId);
  // Also a node whose destruction is requested, until it is removed.
  std::shared_ptr<PathNode> getPathNode(uint32_t uId) const;

private:
  std::map<uint32_t, std::shared_ptr<PathNode>> m_mapPathNodes;
};

extern Pathfinder* g_rigworkPathfinder;

#pragma once
// The path graph of a game: its nodes by id. The least pathfinder so far: nodes are entered and
// looked up (paths are not searched yet). Game-logic side only.
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

class PathNode;

class Pathfinder {
public:
  Pathfinder();
  ~Pathfinder();
  Pathfinder(const Pathfinder&) = delete;
  Pathfinder& operator=(const Pathfinder&) = delete;

  // A node whose id is taken is reported and not entered (false).
  bool addPathNode(const std::shared_ptr<PathNode>& pNode);
  // On the host a removed node is destroyed for every user at the next synchronise.
  void removePathNode(uint32_t uId);
  // Also a node whose destruction is requested, until it is removed.
  std::shared_ptr<PathNode> getPathNode(uint32_t uId) const;
  // Once a frame with ticks, host only: queues the nodes added, changed through setNodeChanged or
  // removed since the last call for every user (nodes are not queued every tick).
  void synchronise();
  void setNodeChanged(const std::shared_ptr<PathNode>& pNode);

private:
  std::map<uint32_t, std::shared_ptr<PathNode>> m_mapPathNodes;
  std::vector<std::shared_ptr<PathNode>> m_vecToQueue;
};

extern Pathfinder* g_rigworkPathfinder;

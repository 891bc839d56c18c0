#pragma once
// A node's directed links to other nodes of the tile ("connections", the fourth parameter kind):
// per link the target id, the offset between the two nodes' cells, the link's actions and its
// conditions. Kept in parallel arrays grown to powers of two; stored in the parameter block as one
// Lua table. Main (editor) thread, except that a save's cell tasks serialise from their workers.
#include "PlotsmithCommon/EntityParams.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace plotsmith {

struct ConnectionCondition {
  // 0 "HasTarget" and 1 "NoTarget" are presets of a fixed stored triple; 2 and up are variables.
  int32_t iVariable = 0;
  int32_t iCompare = 0;
  float fValue = -1.0f;
};

struct ConnectionCell {
  int32_t x = 0;
  int32_t y = 0;
};

struct ConnectionsParam : IParam {
  // The owning node; ids live in the low 16 bits.
  int32_t iId = -1;
  // Links reaching this node from nodes of other cells; recomputed before a tile is written and
  // not taken back from a stored table.
  uint8_t uCrossCellCount = 0;
  uint64_t uConnectionCount = 0;
  // The length of the four arrays; entries from uConnectionCount on hold no link.
  uint64_t uCapacity = 0;
  std::vector<uint32_t> pConnectionIds;
  std::vector<std::vector<int32_t>> pActions;
  std::vector<std::vector<ConnectionCondition>> pConditions;
  // The target's cell minus the owner's, on the tile's grid of 64-unit cells.
  std::vector<ConnectionCell> pCells;

  ConnectionsParam();

  // The "Connect" button: highlighted in connect mode; pressing it enters connect mode.
  void drawProperties(WidgetLayout& layout, const Entity& owner) override;
  // With bOnlyExistingTargets, links to ids that are no nodes of the tile (ConnectionTargetScope)
  // are left out.
  void serialize(BitStream& stream, bool bOnlyExistingTargets) const override;
  // False, with a logged line naming the owner, for a table of a shape this editor does not write.
  bool deserialize(BitStream& stream) override;

  // Makes uIndex a valid array position.
  void reserve(uint64_t uIndex);
  void addConnection(uint32_t uTargetId);
  // The last link takes the removed one's place.
  void removeConnection(uint64_t uIndex);
  // A new parameter that takes over every link, with the owner and target ids shifted by the
  // offset (low 16 bits kept); this one is left with none.
  std::shared_ptr<ConnectionsParam> moveWithIdOffset(int32_t iOffset);
};

// Which ids are nodes of the tile being written, for the saves that keep only links to existing
// targets. Scopes nest per thread; with none in place no id counts as a node.
class ConnectionTargetScope {
public:
  explicit ConnectionTargetScope(std::function<bool(uint32_t)> fnIsNode);
  ~ConnectionTargetScope();
  ConnectionTargetScope(const ConnectionTargetScope&) = delete;
  ConnectionTargetScope& operator=(const ConnectionTargetScope&) = delete;

  static bool isNode(uint32_t uId);

private:
  std::function<bool(uint32_t)> m_fnIsNode;
  ConnectionTargetScope* m_pOuter;
};

// The editor's connect mode: on while the author is to pick the node the selected one links to.
// While an editor runs it is its tool record's connect state (also armed by the connect key);
// without one a flag of its own. Main thread.
bool isConnectMode();
void setConnectMode(bool bOn);

} // namespace plotsmith

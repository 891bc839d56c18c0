#pragma once
// The game's tool manager: the shared tool logic plus the tool sets of the game mode, loaded once
// while the game loads.
#include "gameplay/ToolManagerBase.h"

#include <cstdint>

class ToolManager : public ToolManagerBase {
public:
  using ToolManagerBase::loadToolSets;
  // The tool sets of the game mode's data root, as the shape sets are chosen: the challenge data's
  // for the challenge modes, the survival data's for survival, the game data's otherwise. True in
  // the call that loaded them, false once they are loaded.
  bool loadToolSets(uint32_t uGameMode);
  // A character may hold an item here while this machine knows the character (the held item's
  // place in its animation and the local player's hands belong to the client tools).
  bool canUseItem(Character& character, const Uuid& uidItem, int32_t iInstanceId, int32_t iIndex) override;
};

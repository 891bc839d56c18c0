#pragma once
// Where the script manager takes its received script network and client data from in a game: the
// script data blob manager's queues (requests users sent, on the host; records received, on both
// sides), the worlds of the world manager and the players of the player manager. The player
// manager registers it as the script managers' default source while it lives.
#include "script/LuaManager.h"

class GameScriptDataSource : public ILuaScriptDataSource {
public:
  bool popServerRecord(const Uuid& uidChannel, LuaScriptDataRecord& out) override;
  bool popClientRecord(const Uuid& uidChannel, uint16_t uWorldId, LuaScriptDataRecord& out) override;
  void forgetServerQueue(const Uuid& uidChannel) override;
  void forgetClientQueue(const Uuid& uidChannel) override;
  std::vector<uint16_t> getWorldIds() override;
  bool pushPlayerOfUser(lua_State* L, uint64_t uUserId) override;
};

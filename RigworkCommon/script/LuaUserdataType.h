#pragma once
// The static record of one userdata kind, owned by the module that binds it; a VM only points
// to it. The name is also the registry name of the kind's metatable.
#include "core/io/BitStream.h"

#include <cstdint>
#include <iosfwd>

struct lua_State;

namespace LuaUserdataScope {
enum : int32_t { Everywhere = 0, HostOnly = 1, ClientInterface = 2 };
}

// Type ids of the userdata kinds. They are written into saved script data and must never change.
namespace LuaUserdataTypeId {
enum : int32_t {
  Uuid = 10001,
  Vec3 = 10003,
  Quat = 10004,
  Color = 10005,
  Effect = 10008,
  Shape = 10021,
  Body = 10022,
  Interactable = 10023,
  Container = 10024,
  Harvestable = 10025,
  Network = 10026,
  World = 10027,
  Unit = 10028,
  Storage = 10029,
  Player = 10030,
  Character = 10031,
  Joint = 10032,
  AiState = 10033,
  AreaTrigger = 10035,
  Portal = 10036,
  PathNode = 10037,
  Lift = 10038,
  ScriptableObject = 10039,
  BuilderGuide = 10040,
  CullSphereGroup = 10041,
  VoxelTerrain = 10042,
  Widget = 20001,
  Tool = 20002,
  GuiInterface = 20006,
  BlueprintVisualization = 20007,
};
}

struct LuaUserdataType {
  const char* name;
  int32_t typeId;
  int32_t scope;
  void (*print)(void* pUserdata, std::ostream& out);
  bool (*exists)(lua_State* L);
  void (*serialize)(void* pUserdata, BitStream& stream);
  // Reads a payload and pushes the value; false when the payload could not be read (the value
  // pushed then is nil).
  bool (*deserialize)(lua_State* L, BitStream& stream, const char* szTypeName);
};

#pragma once
// The Lift handle kind (methods getId, getWorldPosition, getLevel, hasBodies and, on the host,
// destroy; members id, worldPosition, level) and the VoxelTerrain value (no members, no methods).
class LuaVM;

namespace ScriptApi {
bool registerLiftApi(LuaVM& vm);
bool registerVoxelTerrainApi(LuaVM& vm);
} // namespace ScriptApi

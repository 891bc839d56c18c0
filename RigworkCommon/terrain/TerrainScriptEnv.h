#pragma once
// What the terrain script libraries know of the generator that runs them: the world id and the
// content of the script (LuaTerrainGameEnv), the generator's tile reader and, during a voxel
// query, the voxel grid being filled. The generator stores their addresses in its VM's registry;
// the libraries read them back from there, so every VM reaches only its own generator.
//
// The registration functions below install the terrain-only namespaces and kinds into a terrain
// VM; the script terrain generator lists them. They run on the thread that holds the generator.
#include <cstdint>

#include "core/Uuid.h"

struct lua_State;
class LuaVM;

namespace terrain {

class TerrainTileReader;

struct LuaTerrainGameEnv {
  static constexpr uint16_t kNoWorld = 0xFFFF;
  uint16_t u16WorldId = kNoWorld; // set by the generator's init
  Uuid uidContent;                // the content the script belongs to
};

namespace TerrainScriptRegistry {
inline constexpr const char* kGameEnvField = "LuaTerrainGameEnvPtr";
inline constexpr const char* kTileReaderField = "TerrainTileReaderPtr";
inline constexpr const char* kVoxelGridField = "VoxelTerrainGridPtr";

// Stores a light userdata (null allowed) under the registry field.
void setPointer(lua_State* L, const char* szField, void* pValue);
// The pointer of the field; raises a script error when the VM has none (not a terrain VM).
void* checkPointer(lua_State* L, const char* szField);
inline LuaTerrainGameEnv& getTerrainGameEnv(lua_State* L) {
  return *static_cast<LuaTerrainGameEnv*>(checkPointer(L, kGameEnvField));
}
inline TerrainTileReader& tileReader(lua_State* L) {
  return *static_cast<TerrainTileReader*>(checkPointer(L, kTileReaderField));
}
} // namespace TerrainScriptRegistry

// Blob channels of terrain script data and the namespaces of its storage keys.
namespace TerrainScriptData {
// bv.terrainData: the world's value, the numbered legacy values and the bitser value.
extern const Uuid kTerrainDataChannel;
// Name spaces of the per-content game storage and the per-world temporary data channels.
extern const Uuid kGameStorageNamespace;
extern const Uuid kTempDataNamespace;
constexpr uint16_t kGameStorageWorld = 0xFFFE;
Uuid gameStorageChannel(const Uuid& uidContent);
Uuid tempDataChannel(uint16_t u16WorldId);
} // namespace TerrainScriptData

// bv.terrainData, bv.terrainGeneration, the terrain World kind, bv.voxelTerrainGrid.
bool registerTerrainDataLibrary(LuaVM& vm);
bool registerTerrainGenerationLibrary(LuaVM& vm);
bool registerTerrainWorldType(LuaVM& vm);
bool registerVoxelTerrainGridLibrary(LuaVM& vm);
// The harvestable userdata kind with an empty bv.harvestable namespace.
bool registerTerrainHarvestableKind(LuaVM& vm);
// bv.terrainTile.
bool registerTerrainTileLibrary(LuaVM& vm);

// A terrain World userdata holding the world id.
void pushTerrainWorld(lua_State* L, int32_t iWorldId);

} // namespace terrain

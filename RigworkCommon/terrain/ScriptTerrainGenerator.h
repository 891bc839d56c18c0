#pragma once
// The generator of worlds whose ground a terrain script computes. Every answer comes from a named
// global function of the script, run in the generator's own sandboxed VM (terrain mode, with the
// terrain libraries); the generator turns the returned values into the engine's records and
// answers its defaults where the script is silent, fails or returns something malformed (the
// cause is logged; a malformed list entry fails that list's call as a whole).
//
// Threads: one generator, its VM and its caches are used by one thread at a time, between
// beginAccess and endAccess (which lock the generator's mutex). Lists are references into the
// generator, valid until the next call that refills the same list.
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <json/value.h>

#include "terrain/ITerrainGenerator.h"
#include "terrain/LRUCache.h"
#include "terrain/TerrainScriptEnv.h"

class LuaVM;
struct lua_State;

namespace terrain {

class TerrainTileReader;

struct HeightCacheKey {
  int32_t x = 0;
  int32_t y = 0;
  int32_t lod = 0;
  friend bool operator==(const HeightCacheKey&, const HeightCacheKey&) = default;
};

struct HeightCacheKeyHash {
  size_t operator()(const HeightCacheKey& key) const noexcept;
};

class ScriptTerrainGenerator : public ITerrainGenerator {
public:
  static constexpr size_t kHeightCacheCapacity = 2048;

  // sScriptPath: a data path of the terrain script; params: the world's terrain parameters (null
  // when it has none). The script runs once here; a script that does not load leaves a generator
  // that answers its defaults.
  ScriptTerrainGenerator(const std::string& sScriptPath, const Json::Value& params);
  ~ScriptTerrainGenerator() override;
  ScriptTerrainGenerator(const ScriptTerrainGenerator&) = delete;
  ScriptTerrainGenerator& operator=(const ScriptTerrainGenerator&) = delete;

  void setClutterIndexMap(ClutterIndexMap&& map) override;
  void init(uint16_t uWorldId, uint8_t uTerrainFlag, int iIndex) override;
  bool create(int iSeed, int iMinCellX, int iMaxCellX, int iMinCellY, int iMaxCellY) override;
  bool load() override;
  void reservedHook() override;
  void beginAccess() override;
  void endAccess() override;
  float getHeightAt(int32_t iX, int32_t iY, uint32_t uLod) override;
  uint32_t getColorAt(int32_t iX, int32_t iY, uint32_t uLod) override;
  void getMaterialAt(int32_t iX, int32_t iY, uint32_t uLod, uint32_t& uWord0, uint32_t& uWord1) override;
  uint8_t getClutterIdxAt(int32_t iX, int32_t iY) override;
  std::string getEffectMaterialAt(float fX, float fY) override;
  int getWorldId() override;
  const std::vector<TerrainAsset>& getAssetsForCell(int32_t iCellX, int32_t iCellY, uint32_t uLevel) override;
  const std::vector<TerrainHarvestable>& getHarvestablesForCell(int32_t iCellX, int32_t iCellY,
                                                                uint32_t uSizeLevel) override;
  const std::vector<TerrainHarvestable>& getKinematicsForCell(int32_t iCellX, int32_t iCellY,
                                                              uint32_t uSizeLevel) override;
  void prepareCell(int32_t iCellX, int32_t iCellY, uint32_t uFeatureMask) override;
  const std::vector<TerrainCreation>& getCreationsForCell(int32_t iCellX, int32_t iCellY) override;
  const std::vector<TerrainNode>& getNodesForCell(int32_t iCellX, int32_t iCellY) override;
  const std::vector<TerrainDecal>& getDecalsForCell(int32_t iCellX, int32_t iCellY) override;
  const TagList& getTagsForCell(int32_t iCellX, int32_t iCellY) override;
  void getVoxelTerrainForCell(int32_t iCellX, int32_t iCellY, CellVoxelTerrain& grid) override;
  int getInitFlag() override;
  const Json::Value& getTerrainParameters() override;

  // The tile reader's path provider: the script's GetTilePath answer for a tile, as a data path
  // inside the script's content (or its ".export" sibling when that exists); empty otherwise.
  std::string resolveTilePath(const Uuid& tileUuid);

  bool hasScriptFailed() const { return m_scriptFailed; }
  const Uuid& getContentUuid() const { return m_pGameEnv->uidContent; }
  LuaVM& getVM() { return *m_luaVM; }

protected:
  lua_State* state() const;
  // Pushes the named callback of the script; false (nothing pushed) when the script has none or
  // failed (bEvenAfterFailure for init and create).
  bool prepare(const char* szName, bool bEvenAfterFailure = false);
  // Forgets every cached per-position answer, so the next questions go to the script again.
  void clearHeightCache() { m_heightCache.clear(); }
  // A failed script answers its defaults until a later "Create" succeeds.
  void setScriptFailed(bool bFailed) { m_scriptFailed = bFailed; }
  const std::string& getScriptPath() const { return m_sScriptPath; }
  // The content whose folder "$CONTENT_DATA" stands for in the tile paths the script is handed
  // (the script file's own content unless a caller that lays out a content's world says otherwise).
  void setContentUuid(const Uuid& content) { m_pGameEnv->uidContent = content; }

private:
  // Reads one list result (at the stack top, popped) into the list with the entry reader, inside
  // a protected call. The answer follows the list rules: the filled list or the empty one.
  template <typename T>
  const std::vector<T>& readList(const char* szKindLine, std::vector<T>& vecResult,
                                 const std::vector<T>& empty,
                                 void (*readEntry)(lua_State*, int, T&, const Uuid&));
  template <typename T>
  const std::vector<T>& callList(const char* szName, const char* szKindLine, int32_t iCellX, int32_t iCellY,
                                 const int32_t* pLevel, std::vector<T>& vecResult,
                                 const std::vector<T>& empty,
                                 void (*readEntry)(lua_State*, int, T&, const Uuid&));

  std::shared_ptr<LuaVM> m_luaVM;
  std::mutex m_mutex;
  std::shared_ptr<TerrainTileReader> m_pTileReader;
  std::shared_ptr<LuaTerrainGameEnv> m_pGameEnv;
  LRUCache<HeightCacheKey, float, HeightCacheKeyHash> m_heightCache{kHeightCacheCapacity};
  bool m_scriptFailed = false;

  const std::vector<TerrainAsset> m_emptyAssets;
  const std::vector<TerrainHarvestable> m_emptyHarvestables;
  const std::vector<TerrainCreation> m_emptyCreations;
  const std::vector<TerrainNode> m_emptyNodes;
  const std::vector<TerrainDecal> m_emptyDecals;
  const TagList m_emptyTags;

  std::vector<TerrainAsset> m_vecAssets;
  std::vector<TerrainHarvestable> m_vecHarvestables; // harvestables and kinematics
  std::vector<TerrainCreation> m_vecCreations;
  std::vector<TerrainNode> m_vecNodes;
  std::vector<TerrainDecal> m_vecDecals;
  TagList m_vecTags;

  Json::Value m_params;
  int32_t m_initFlag = 0;
  std::string m_sScriptPath;
};

} // namespace terrain

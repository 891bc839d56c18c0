/*
 * Runs one world's life: settings become feature flags, managers are set up and taken down, and
 * cells are loaded around players and requests. A recipe settles the bounds and flags before
 * create builds generators, physics, borders and rendering from them. After that updateWantedCells
 * marks which features each cell should have and asks the terrain for the differences, while
 * update collects finished work and drops finished requests. A static world skips that cycle,
 * since create generates its area at once. The per-cell arrays share one index, so a cell must be
 * in range before it is looked up.
 */
#include "world/World.h"
#include "world/CellParts.h"

#include "body/AreaTriggerManager.h"

#include "body/TerraformingManager.h"
#include "core/Assert.h"
#include "core/GameMode.h"
#include "core/Log.h"
#include "core/Util.h"
#include "core/blob/BlobDataManager.h"
#include "core/io/BitStream.h"
#include "core/io/DirectoryManager.h"
#include "core/memory/MemoryManager.h"
#include "core/net/SharedCore.h"
#include "creation/CreationManager.h"
#include "physics/PhysicsBase.h"
#include "physics/ProjectileManager.h"
#include "physics/ProjectileWorld.h"
#include "platform/concurrency/Scheduler.h"
#include "renderer/CreationRendering.h"
#include "renderer/RenderStateManager.h"
#include "renderer/Renderable.h"
#include "script/LuaCallRecord.h"
#include "script/LuaManager.h"
#include "script/LuaScriptClasses.h"
#include "shape/ShapeManager.h"
#include "terrain/AlphaTerrainGenerator.h"
#include "terrain/MenuTerrainGenerator.h"
#include "terrain/ScriptTerrainGenerator.h"
#include "terrain/TerrainGrid.h"
#include "terrain/Visited.h"
#include "world/Cell.h"
#include "world/LimiterPhysicsProxy.h"
#include "world/PortalShapeGroup.h"
#include "world/PortalShapeRenderSystem.h"
#include "world/SimplePhysicsTerrain.h"
#include "world/VoxelTerrainManager.h"
#include "world/WorldManager.h"

#include <json/reader.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <utility>

namespace {

// Sizes the flat per-cell arrays, which hold one entry for each cell of the largest terrain,
// whatever the world's own bounds are.
constexpr size_t kCellCount = size_t(terrain::MaxTerrainSizeX) * size_t(terrain::MaxTerrainSizeY);
// Generators are made one per processor up to this cap, so a machine with 32 still makes 16.
constexpr size_t kMaxGenerators = 16;

} // namespace

WantedRadii WantedRadii::forDrawDistance(int32_t iDrawDistance) {
  // creations, static physics, nodes, harvestables 0-3, voxel terrain
  static constexpr int32_t kRows[4][8] = {{2, 3, 6, 3, 3, 4, 6, 6},
                                          {2, 3, 13, 3, 3, 8, 13, 13},
                                          {2, 3, 17, 3, 4, 11, 17, 17},
                                          {2, 3, 21, 3, 4, 14, 21, 21}};
  // Distances outside 1 to 4 take the row of distance 2: 3 reads row 2 and reaches 17 cells for
  // nodes, while 0 or 9 reads row 1 and reaches 13.
  const int32_t iRow = iDrawDistance >= 1 && iDrawDistance <= 4 ? iDrawDistance - 1 : 1;
  const int32_t* p = kRows[iRow];
  // Filled by position, so the columns above must follow the member order of WantedRadii.
  return WantedRadii{p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7]};
}
// A radius of 0 still means the player's own cell, since markSquare includes both ends; only
// static physics reaches one ring further, 3 by 3 cells.
WantedRadii WantedRadii::forRemotePlayer() { return WantedRadii{0, 1, 0, 0, 0, 0, 0, 0}; }
// Creations and nodes are wanted in the requested cell alone, while static physics, harvestables
// and voxel terrain also cover the eight around it.
WantedRadii WantedRadii::forRequest() { return WantedRadii{0, 1, 0, 1, 1, 1, 1, 1}; }

World::World(uint16_t uWorldId, const TerrainInfo& terrainInfo)
    : m_terrainInfo(terrainInfo), m_uWorldId(uWorldId), m_vecCellStates(kCellCount),
      m_vecWantedCellFeatures(kCellCount, 0), m_vecReloadFeatures(kCellCount, 0) {
  clampBounds();
  // Only a server keeps these kinds from its terrain settings; elsewhere they are cleared before
  // the feature flags are derived from them.
  if (!SharedCore::isServer())
    m_terrainInfo.bCreations = m_terrainInfo.bHarvestables = m_terrainInfo.bKinematics =
        m_terrainInfo.bVoxelTerrain = false;
  computeFeatureFlags();
}

void World::clampBounds() {
  TerrainInfo& info = m_terrainInfo;
  // bBelow picks the side: a lower bound is raised to its limit, an upper one is lowered. Each
  // bound is treated alone, and a warning is logged only when it moves.
  auto clamp = [](int32_t& iBound, bool bBelow, int32_t iLimit, const char* szName) {
    if (bBelow ? iBound < iLimit : iBound > iLimit) {
      iBound = iLimit;
      RW_LOG_WARNING("Clamped world ", szName, " to ", iLimit);
    }
  };
  clamp(info.iCellMinX, true, TerrainInfo::kMinCell, "cellMinX");
  clamp(info.iCellMaxX, false, TerrainInfo::kMaxCell, "cellMaxX");
  clamp(info.iCellMinY, true, TerrainInfo::kMinCell, "cellMinY");
  clamp(info.iCellMaxY, false, TerrainInfo::kMaxCell, "cellMaxY");
}

// Order matters here. The parameters are parsed first because the world file's path is read from
// them, the script then sets features and bounds, and the file's bounds replace the script's.
// Clamping, the client mask and the feature flags follow, since each works on what the earlier
// steps left in m_terrainInfo.
void World::applyRecipe(uint32_t uGameMode, int32_t iSeed, const std::string& sScriptFile,
                        const std::string& sScriptClass, const std::string& sTerrainParams) {
  m_uGameMode = uGameMode;
  m_iSeed = iSeed;
  m_sScriptFile = sScriptFile;
  m_sScriptClassName = sScriptClass;
  if (!sTerrainParams.empty()) {
    Json::CharReaderBuilder builder;
    const std::unique_ptr<Json::CharReader> pReader(builder.newCharReader());
    std::string sErrors;
    Json::Value params;
    // Parsed into a local, so text that fails to parse is logged and leaves m_data as it was.
    if (pReader->parse(sTerrainParams.data(), sTerrainParams.data() + sTerrainParams.size(), &params,
                       &sErrors))
      m_data = std::move(params);
    else
      RW_LOG_ERROR(sErrors);
  }
  if (!sScriptFile.empty() && !sScriptClass.empty()) applyWorldScript(uGameMode, sScriptFile, sScriptClass);
  if (uGameMode == EGameMode::CreatedTerrain) applyWorldFileBounds();
  clampBounds();
  if (!SharedCore::isServer())
    m_terrainInfo.bCreations = m_terrainInfo.bHarvestables = m_terrainInfo.bKinematics =
        m_terrainInfo.bVoxelTerrain = false;
  computeFeatureFlags();
}

// Copies the script class's switches over the terrain settings; if the class cannot be read, both
// the stored script settings and the terrain settings stay untouched.
void World::applyWorldScript(uint32_t uGameMode, const std::string& sScriptFile,
                             const std::string& sScriptClass) {
  WorldScriptSettings settings;
  if (!LuaWorldScript::loadClass(settings, sScriptFile, sScriptClass)) {
    RW_LOG_ERROR("World script class '", sScriptClass, "' could not be read from '", sScriptFile, "'");
    return;
  }
  m_worldScriptSettings = settings;
  // A content's world script names its own files: "$CONTENT_DATA" and "$MOD_DATA" in its paths are
  // the content the script file lies in.
  const Uuid content = DirectoryManager::getContentUuidFromPath(sScriptFile);
  for (std::string* pPath : {&m_worldScriptSettings.sTerrainScript, &m_worldScriptSettings.sGroundMaterialSet,
                             &m_terrainInfo.sVoxelGroundMaterialSet})
    *pPath = DirectoryManager::expandContentPath(*pPath, content);
  TerrainInfo& info = m_terrainInfo;
  info.bSurface = settings.bEnableSurface;
  info.bAssets = settings.bEnableAssets;
  info.bClutter = settings.bEnableClutter;
  info.bNodes = settings.bEnableNodes;
  info.bCreations = settings.bEnableCreations;
  info.bHarvestables = settings.bEnableHarvestables;
  info.bKinematics = settings.bEnableKinematics;
  info.bVoxelTerrain = true;
  info.bIsIndoor = settings.bIsIndoor;
  // Unlike the other switches, this one is copied only when the class names it, so otherwise the
  // terrain's own static setting stands.
  if (settings.bIsStaticGiven) info.m_bStatic = settings.bIsStatic;
  // Reset first, so a mode other than 14 or 15, or any other render mode, ends as kind 0.
  info.worldType = 0;
  const bool bCustomKinds = uGameMode == 14 || uGameMode == 15;
  if (bCustomKinds) {
    if (settings.sRenderMode == "challenge") info.worldType = 1;
    if (settings.sRenderMode == "warehouse") info.worldType = 2;
  }
  // A bound the class leaves out keeps its present value, so a script may give only some of the
  // four.
  auto bound = [](int32_t iGiven, int32_t& iBound) {
    if (iGiven != WorldScriptSettings::kNotGiven) iBound = iGiven;
  };
  bound(settings.iCellMinX, info.iCellMinX);
  bound(settings.iCellMaxX, info.iCellMaxX);
  bound(settings.iCellMinY, info.iCellMinY);
  bound(settings.iCellMaxY, info.iCellMaxY);
  if (bCustomKinds) info.bWorldBorder = settings.bWorldBorder;
}

// A created world spans the cells its world file lists: they are sorted by y, then x, so the first
// and the last give the bounds. A file that is missing, unreadable, of the old layout or without
// usable cells leaves the mode's bounds.
void World::applyWorldFileBounds() {
  // Must come first: looking up a name in a Json::Value that is neither an object nor null is an
  // error. A missing name yields a null value, which the string test then turns away.
  if (!m_data.isObject()) return;
  const Json::Value& path = m_data["worldFile"];
  if (!path.isString() || path.asString().empty()) return;
  const std::string sPath = path.asString();
  if (!DirectoryManager::validatePath(sPath, "")) {
    RW_LOG_ERROR("World file '", sPath, "' is not inside the data folders");
    return;
  }
  Json::Value file;
  if (!loadJsonFile(sPath, file)) return;
  if (!file.isObject()) {
    RW_LOG_ERROR("World file '", sPath, "' is not an object");
    return;
  }
  const Json::Value& version = file["version"];
  if (!version.isIntegral() || version.asLargestInt() <= 0) return;
  const Json::Value& cells = file["cellData"];
  // Accepts a cell only when both coordinates are whole numbers that fit an int; otherwise nothing
  // is written to the outputs.
  auto cellOf = [](const Json::Value& cell, int32_t& iX, int32_t& iY) {
    if (!cell.isObject() || !cell["x"].isInt() || !cell["y"].isInt()) return false;
    iX = cell["x"].asInt();
    iY = cell["y"].asInt();
    return true;
  };
  int32_t iMinX = 0, iMinY = 0, iMaxX = 0, iMaxY = 0;
  // The array tests come before the indexing, so the last index cannot wrap below zero on an empty
  // list. A single cell serves as both ends: (3, 4) alone gives bounds 3 to 3 and 4 to 4.
  if (!cells.isArray() || cells.empty() || !cellOf(cells[0], iMinX, iMinY) ||
      !cellOf(cells[cells.size() - 1], iMaxX, iMaxY)) {
    RW_LOG_ERROR("World file '", sPath, "' has no cells with whole-numbered \"x\" and \"y\"");
    return;
  }
  TerrainInfo& info = m_terrainInfo;
  info.iCellMinX = iMinX;
  info.iCellMinY = iMinY;
  info.iCellMaxX = iMaxX;
  info.iCellMaxY = iMaxY;
  // Moved only after the bounds are read, because cells refers into file. createTerrainGenerators
  // later passes this layout to the script instead of m_data.
  m_worldFile = std::move(file);
}

World::~World() {
  // Any of these three marks a world whose create was not undone, so the full teardown runs. The
  // two calls after it still serve a world that only had rendering or zones.
  if (m_pPhysicsTerrain || !m_vecTerrainProxies.empty() || m_bProjectileWorld) removeFromManagers();
  removeFromCreationRendering();
  detachZonesFromRendering();
}

void World::computeFeatureFlags() {
  // A server carries the features added below even when the settings switch them off; a client has
  // just what cellFeatures returns.
  uint32_t u = m_terrainInfo.cellFeatures();
  if (SharedCore::isServer())
    u |= CellFeature::ScriptObjects | CellFeature::Creations | CellFeature::Harvestables_All |
         CellFeature::VoxelTerrain;
  // Checks that the kinematics of a class never come without its harvestables. updateWantedCells
  // relies on it: it tests only the harvestable bit before marking both kinds.
  for (uint32_t uClass = 0; uClass < 4; ++uClass)
    if ((u & (CellFeature::Kinematics0 << uClass)) && !(u & (CellFeature::Harvestables0 << uClass)))
      RW_ASSERT_TEXT("Imp( m_worldFeatureFlags & CellFeature::Kinematics0, m_worldFeatureFlags & "
                     "CellFeature::Harvestables0 )");
  m_worldFeatureFlags = u;
}

// Whole metres are divided by 64 rounding down, where plain division would round negative values
// towards zero: 70 gives 1, -64 gives -1, and -65 gives -((63 + 65) / 64) = -2.
int32_t World::cellOfPosition(float fCoordinate) {
  int32_t i = INT_MIN;
  // NaN, infinities and values outside the int range keep INT_MIN, because converting them would
  // be undefined; they come out as cell -33554432.
  if (std::isfinite(fCoordinate) && fCoordinate > -2147483648.0f && fCoordinate < 2147483648.0f)
    i = int32_t(fCoordinate);
  // Subtracting in 64 bits matters for INT_MIN, where 63 - i is 2147483711 and would not fit an
  // int32_t.
  return i >= 0 ? i / 64 : -int32_t((int64_t(63) - i) / 64);
}

// Appends uCount generators of one kind to vecOut, or none when the terrain type needs a script
// and the world has no script path. create reads an empty list as a world without ground. Each
// generator gets its index, or -1 when bIndexed is false.
void World::createTerrainGenerators(size_t uCount,
                                    std::vector<std::shared_ptr<terrain::ITerrainGenerator>>& vecOut,
                                    bool bIndexed) const {
  for (size_t i = 0; i < uCount; ++i) {
    std::shared_ptr<terrain::ITerrainGenerator> pGenerator;
    const int iIndex = bIndexed ? int(i) : -1;
    if (m_terrainInfo.terrainType == 0) {
      pGenerator = std::make_shared<terrain::AlphaTerrainGenerator>();
      pGenerator->init(m_uWorldId, m_terrainInfo.bIsIndoor, iIndex);
      pGenerator->create(m_iSeed, 0, 0, 0, 0);
    } else if (m_terrainInfo.terrainType == 2) {
      pGenerator = std::make_shared<terrain::MenuTerrainGenerator>();
      pGenerator->init(m_uWorldId, m_terrainInfo.bIsIndoor, iIndex);
      pGenerator->create(0, 0, 0, 0, 0);
    } else if (!m_worldScriptSettings.sTerrainScript.empty()) {
      // A created world's script lays out the file's tiles: it gets the layout, not the recipe.
      auto pScript = std::make_shared<terrain::ScriptTerrainGenerator>(
          m_worldScriptSettings.sTerrainScript, m_worldFile.isObject() ? m_worldFile : m_data);
      pScript->init(m_uWorldId, m_terrainInfo.bIsIndoor, iIndex);
      // A world made again finds its terrain data; a new one lays out its terrain once per
      // generator, each from the same seed and bounds.
      if (!pScript->load()) {
        // Bounds the script class names win over those in m_terrainInfo, which may have been
        // replaced by the world file's or clamped since.
        auto given = [](int32_t iClassValue, int32_t iDefault) {
          return iClassValue == WorldScriptSettings::kNotGiven ? iDefault : iClassValue;
        };
        pScript->create(m_iSeed, given(m_worldScriptSettings.iCellMinX, m_terrainInfo.iCellMinX),
                        given(m_worldScriptSettings.iCellMaxX, m_terrainInfo.iCellMaxX),
                        given(m_worldScriptSettings.iCellMinY, m_terrainInfo.iCellMinY),
                        given(m_worldScriptSettings.iCellMaxY, m_terrainInfo.iCellMaxY));
      }
      pGenerator = std::move(pScript);
    } else {
      // A world without a terrain script has no ground: its cells count as present without it.
      return;
    }
    vecOut.push_back(std::move(pGenerator));
  }
}

// Can run again after removeFromManagers: parts that outlived it, such as the physics, are tested
// for and kept. Later steps take pointers to earlier ones, so the physics comes before the
// terrain, projectiles, voxel terrain and walls that use it.
void World::create() {
  const auto start = std::chrono::steady_clock::now();
  RW_LOG(UTILS::LogFlag::Default, "Initializing world ", m_uWorldId);
  // The world's script is made at once: the cells made below already tell it of themselves.
  if (!m_sScriptFile.empty() && !m_sScriptClassName.empty() && g_rigworkLuaManager && m_iScriptRef <= 0) {
    const int32_t iRef = g_rigworkLuaManager->createScriptInstanceNow(
        LuaScriptClassId::World, m_uWorldId, m_uWorldId, m_sScriptFile, m_sScriptClassName);
    // Only a positive reference counts as a script; after a failure m_iScriptRef stays at or below
    // zero, and the next create tries again.
    if (iRef > 0) m_iScriptRef = iRef;
  }
  std::vector<std::shared_ptr<terrain::ITerrainGenerator>> vecGenerators;
  const size_t uWorkers = std::min<size_t>(concurrency::getProcessorCount(), kMaxGenerators);
  createTerrainGenerators(uWorkers, vecGenerators, true);
  // A world whose terrain kind has no generator yet has no ground: it gets no physics world
  // either, so that nothing is dropped into a bottomless one.
  if (!vecGenerators.empty() && !m_pPhysics) {
    m_pPhysics = std::make_shared<PhysicsBase>();
    m_pPhysics->createWorlds(m_uWorldId, int32_t(m_uGameMode),
                             int32_t(g_rigworkCustomGameSettings.kindFor(m_uGameMode)));
  }
  if (!vecGenerators.empty()) {
    std::shared_ptr<terrain::Visited> pVisited;
    // Only a server keeps track of visited cells; elsewhere the pointer passed on is null.
    if (SharedCore::isServer()) pVisited = std::make_shared<terrain::Visited>(m_uWorldId);
    // Takes the physics as a plain pointer, so the terrain must be gone before m_pPhysics is
    // released.
    m_pPhysicsTerrain =
        std::make_shared<terrain::SimplePhysicsTerrain>(m_terrainInfo, m_uWorldId, std::move(vecGenerators),
                                                        m_pPhysics.get(), std::move(pVisited), m_uGameMode);
    // The callback captures this world by pointer, so the terrain must not call it once the world
    // is destroyed; removeFromManagers ends the cell work and drops its hold on the terrain.
    m_pPhysicsTerrain->m_applyFeatures = [this](const Cell& cell, uint32_t uA, uint32_t uD, uint32_t uS,
                                                uint32_t uR, uint32_t uRS) {
      return applyCellFeatures(cell.getX(), cell.getY(), uA, uD, uS, uR, uRS);
    };
  }
  // The harvestable services are optional hooks, so an empty function is skipped here and again at
  // removal.
  if (const auto& fnAddHarvestableWorld = getCellHarvestableServices().fnAddWorld)
    fnAddHarvestableWorld(m_uWorldId);
  // Projectiles fired or received for this world fly through its physics (none while it has no
  // physics: they are kept and step nowhere).
  if (g_rigworkProjectileManager) {
    ProjectileWorld* pProjectiles = g_rigworkProjectileManager->createWorld(m_uWorldId);
    pProjectiles->m_pPhysics = m_pPhysics.get();
    // Tells the destructor that there is something to remove even when the world has neither
    // terrain nor walls.
    m_bProjectileWorld = true;
  }
  // Triggers made for this world before it existed go into its physics at its next update.
  if (g_rigworkAreaTriggerManager && !g_rigworkAreaTriggerManager->hasWorld(m_uWorldId))
    g_rigworkAreaTriggerManager->addWorld(m_uWorldId);
  // The ground index starts with the terrain; a world made again keeps the one it has.
  if (m_pPhysicsTerrain && g_rigworkTerraformingManager &&
      !g_rigworkTerraformingManager->hasWorld(m_uWorldId))
    g_rigworkTerraformingManager->addWorld(m_uWorldId);
  // Cells are 64 m wide and the last one counts in full, hence the + 1: cells -2 to 1 span -128 to
  // 128.
  float fMinX = float(m_terrainInfo.iCellMinX * 64), fMaxX = float((m_terrainInfo.iCellMaxX + 1) * 64);
  float fMinY = float(m_terrainInfo.iCellMinY * 64), fMaxY = float((m_terrainInfo.iCellMaxY + 1) * 64);
  // Filled before the narrowing for mode 8 below, so the voxel terrain covers the full cell bounds
  // there too.
  if (g_rigworkVoxelTerrainManager) {
    VoxelTerrainDescription voxels;
    voxels.min = Vec3(fMinX, fMinY, 0.0f);
    voxels.max = Vec3(fMaxX, fMaxY, 256.0f);
    voxels.voxelSetting = m_terrainInfo.uVoxelSetting;
    voxels.groundMaterialSetPath = m_terrainInfo.sVoxelGroundMaterialSet;
    // Bit 0x2 carries static and 0x4 indoor, so a static indoor world passes 0x6.
    voxels.flags = (m_terrainInfo.m_bStatic ? 0x2u : 0u) | (m_terrainInfo.bIsIndoor ? 0x4u : 0u);
    g_rigworkVoxelTerrainManager->addWorld(m_uWorldId, m_pPhysics.get(), voxels);
  }
  // These numbers reach the tunnel catcher only; getBorderVolume repeats them for the walls, so
  // the two must be changed together.
  if (m_uGameMode == 8) {
    fMinX = 116.0f, fMaxX = 141.0f, fMinY = 21.0f, fMaxY = 48.0f;
  }
  Vec3 vBorderMin(0.0f), vBorderMax(0.0f);
  // Walls are made only when none stand yet, so they are not doubled in the physics.
  if (getBorderVolume(vBorderMin, vBorderMax) && m_pPhysics && m_vecTerrainProxies.empty())
    createLimiters(Vec3f(vBorderMin.x, vBorderMin.y, vBorderMin.z),
                   Vec3f(vBorderMax.x, vBorderMax.y, vBorderMax.z));
  if (m_terrainInfo.bTunnelCatcher && m_pPhysics && m_pPhysics->getWorldTunnelCatcher() == nullptr)
    m_pPhysics->createWorldTunnelCatcher(fMinX, fMaxX, fMinY, fMaxY, m_terrainInfo.fBottomHeight);
  // Blocks until the cells within the bounds are generated, so a static world has its terrain when
  // create returns.
  if (m_terrainInfo.m_bStatic && m_pPhysicsTerrain) generateStaticTerrain();
  addToCreationRendering();
  const double dMs =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  RW_LOG(UTILS::LogFlag::Profile, "World::create - ", dMs, "ms");
}

// Returns false and leaves both corners untouched when the world has no border. Otherwise the box
// runs from fBottomHeight up to 1024 m, and its upper sides include the last cell in full.
bool World::getBorderVolume(Vec3& vMin, Vec3& vMax) const {
  if (!m_terrainInfo.bWorldBorder) return false;
  const TerrainInfo& info = m_terrainInfo;
  vMin = Vec3(float(info.iCellMinX * 64), float(info.iCellMinY * 64), info.fBottomHeight);
  vMax = Vec3(float((info.iCellMaxX + 1) * 64), float((info.iCellMaxY + 1) * 64), 1024.0f);
  // Mode 8 keeps the heights and replaces only the sides, with a box of 25 m by 27 m.
  if (m_uGameMode == 8) {
    vMin.x = 116.0f, vMax.x = 141.0f, vMin.y = 21.0f, vMax.y = 48.0f;
  }
  return true;
}

// Does in one pass what updateWantedCells spreads over many: it requests the world's whole feature
// set for each cell in bounds, waits for the work and applies it. m_pPhysicsTerrain must exist.
void World::generateStaticTerrain() {
  const auto start = std::chrono::steady_clock::now();
  const TerrainInfo& info = m_terrainInfo;
  size_t uCount = 0;
  for (int32_t y = info.iCellMinY; y <= info.iCellMaxY; ++y)
    for (int32_t x = info.iCellMinX; x <= info.iCellMaxX; ++x) {
      // Recorded by hand, because updateWantedCells returns early for static worlds and would
      // never set it.
      m_vecCellStates[cellIndex(x, y)].uRequestedFeatures = m_worldFeatureFlags;
      const bool bSuccess = m_pPhysicsTerrain->requestCellFeatures({x, y}, m_worldFeatureFlags, 0);
      if (!bSuccess) RW_ASSERT_TEXT("bSuccess");
      ++uCount;
    }
  RW_LOG(UTILS::LogFlag::Default, "Generating ", uCount, " terrain cells in world ", m_uWorldId);
  // Waiting alone applies nothing: processFinished takes in the results afterwards, unless a
  // shutdown has begun.
  m_pPhysicsTerrain->waitAll();
  if (!m_pPhysicsTerrain->m_bShutdown) m_pPhysicsTerrain->processFinished();
  m_pPhysicsTerrain->update(1);
  // Set once generation is over; stopCellWork then leaves this terrain without waiting or
  // updating.
  m_pPhysicsTerrain->m_isStatic = true;
  const auto lMs =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
  RW_LOG(UTILS::LogFlag::Default, "Create static world terrain ", lMs, " ms");
}

// Closes the box with five walls, four sides and a lid; there is none below. Each is 128 m thick
// and stands outside with its inner face on the border. With a half width of 100, the +x wall is
// centred 164 from the middle and starts at 164 - 64 = 100.
void World::createLimiters(const Vec3f& vMin, const Vec3f& vMax) {
  if (!m_pPhysics) return;
  const Vec3f c = (vMin + vMax) * 0.5f, h = (vMax - vMin) * 0.5f;
  // The extra 128 m on the other axes makes neighbouring walls overlap, so no gap is left along
  // the edges where they meet.
  const std::pair<Vec3f, Vec3f> arrBoxes[] = {
      {c + Vec3f(h.x + 64.0f, 0.0f, 0.0f), Vec3f(64.0f, h.y + 128.0f, h.z + 128.0f)},
      {c + Vec3f(0.0f, h.y + 64.0f, 0.0f), Vec3f(h.x + 128.0f, 64.0f, h.z + 128.0f)},
      {c - Vec3f(h.x + 64.0f, 0.0f, 0.0f), Vec3f(64.0f, h.y + 128.0f, h.z + 128.0f)},
      {c - Vec3f(0.0f, h.y + 64.0f, 0.0f), Vec3f(h.x + 128.0f, 64.0f, h.z + 128.0f)},
      {c + Vec3f(0.0f, 0.0f, h.z + 64.0f), Vec3f(h.x + 128.0f, h.y + 128.0f, 64.0f)},
  };
  for (const auto& [centre, half] : arrBoxes) {
    // A wall that cannot be allocated (logged by the allocator) is left out; the others stand.
    std::shared_ptr<LimiterPhysicsProxy> pLimiter =
        RW_NEW_SHARED(LimiterPhysicsProxy, m_uWorldId, centre, half);
    // Kept only when the physics took it, so removeFromManagers removes just the walls that were
    // added.
    if (pLimiter && m_pPhysics->addProxyToWorlds(pLimiter.get()))
      m_vecTerrainProxies.push_back(std::move(pLimiter));
  }
  // The edges of the walled volume: bottom and top squares, and the four uprights.
  m_vecLimiterLines.clear();
  const Vec3 arrCorners[4] = {Vec3(vMin.x, vMin.y, 0.0f), Vec3(vMax.x, vMin.y, 0.0f),
                              Vec3(vMax.x, vMax.y, 0.0f), Vec3(vMin.x, vMax.y, 0.0f)};
  // Each round adds three lines, a bottom edge, a top edge and the upright at corner i, which
  // makes 12 in all. The % 4 joins the last corner back to the first.
  for (size_t i = 0; i < 4; ++i) {
    Vec3 a = arrCorners[i], b = arrCorners[(i + 1) % 4];
    a.z = b.z = vMin.z;
    m_vecLimiterLines.push_back({a, b, kLimiterLineColour});
    a.z = b.z = vMax.z;
    m_vecLimiterLines.push_back({a, b, kLimiterLineColour});
    m_vecLimiterLines.push_back({Vec3(a.x, a.y, vMin.z), Vec3(a.x, a.y, vMax.z), kLimiterLineColour});
  }
}

// Takes down what create set up, users before what they use: triggers, walls and projectiles leave
// the physics while it still exists. m_pPhysics itself is kept, and a later create uses it again.
void World::removeFromManagers() {
  removeFromCreationRendering();
  detachZonesFromRendering();
  // Its triggers sleep until the world is made again.
  if (g_rigworkAreaTriggerManager)
    g_rigworkAreaTriggerManager->removeWorld(m_uWorldId,
                                             [pPhysics = m_pPhysics.get()](AreaTrigger* pTrigger) {
                                               if (pPhysics) pPhysics->removeAreaTrigger(pTrigger);
                                             });
  if (m_pPhysics) {
    m_pPhysics->destroyWorldTunnelCatcher();
    // The physics must let go of each wall before clearing the list can destroy it.
    for (const auto& pProxy : m_vecTerrainProxies)
      m_pPhysics->removeProxyFromWorlds(pProxy.get());
  }
  m_vecTerrainProxies.clear();
  m_vecLimiterLines.clear();
  // The projectiles hold the physics by a plain pointer: they go before the physics can.
  if (g_rigworkProjectileManager) g_rigworkProjectileManager->removeWorld(m_uWorldId);
  m_bProjectileWorld = false;
  if (g_rigworkTerraformingManager) g_rigworkTerraformingManager->removeWorld(m_uWorldId);
  if (g_rigworkVoxelTerrainManager) g_rigworkVoxelTerrainManager->removeWorld(m_uWorldId);
  if (const auto& fnUnload = getCellHarvestableServices().fnUnloadWorld) fnUnload(m_uWorldId);
  if (m_pPhysicsTerrain) {
    // Running jobs finish and their results are taken in before the terrain is shut down and
    // dropped.
    stopCellWork();
    m_pPhysicsTerrain->shutdown();
    m_pPhysicsTerrain.reset();
  }
  // The world's script goes with it (a world that never had one has nothing to let go).
  if (g_rigworkLuaManager) g_rigworkLuaManager->instantDestroy(m_iScriptRef);
  // Any value up to zero lets a later create make the script again.
  m_iScriptRef = -2;
}

// Raises the shutdown flag before waiting, so update and updateWantedCells leave the terrain alone
// from then on. A second call finds the flag raised and skips the wait. A static terrain returns
// early, as its cells were finished in create.
void World::stopCellWork() {
  if (!m_pPhysicsTerrain) return;
  terrain::SimplePhysicsTerrain& terrain = *m_pPhysicsTerrain;
  const bool bWasStopped = terrain.m_bShutdown;
  terrain.m_bShutdown = true;
  if (terrain.m_isStatic) return;
  if (!bWasStopped) {
    terrain.waitAll();
    // Applies what came back (with the world's part skipped now) and saves the visited cells.
    terrain.processFinished();
  }
  terrain.update(0);
}

// Null when the world has no terrain, so callers must test the result.
Cell* World::getCell(int32_t iCellX, int32_t iCellY, uint32_t uFeatures) const {
  return m_pPhysicsTerrain ? m_pPhysicsTerrain->getCell({iCellX, iCellY}, uFeatures) : nullptr;
}

// Gives what was last asked of the terrain for this cell, which can run ahead of what is present.
// A cell out of range gives 0 instead of indexing past the array.
uint32_t World::getRequestedFeatures(int32_t iCellX, int32_t iCellY) const {
  return validCell(iCellX, iCellY) ? m_vecCellStates[cellIndex(iCellX, iCellY)].uRequestedFeatures : 0u;
}

uint32_t World::getPresentFeatures(int32_t iCellX, int32_t iCellY) const {
  return validCell(iCellX, iCellY) ? m_vecCellStates[cellIndex(iCellX, iCellY)].uPresentFeatures : 0u;
}

// Asks only for features the world has: without Nodes in its flags, a cell with creations and
// script objects counts as loaded. Surface and the other kinds are not looked at.
bool World::isCellLoaded(uint32_t uPresent) const {
  for (uint32_t uBit :
       {uint32_t(CellFeature::Nodes), uint32_t(CellFeature::Creations), uint32_t(CellFeature::ScriptObjects)})
    if ((m_worldFeatureFlags & uBit) && !(uPresent & uBit)) return false;
  return true;
}

// Only queues the request; updateWantedCells later acts on it and runs the callback. Returns the
// id to release it with, or 0 when the cell is refused, in which case the callback is dropped.
int32_t World::loadCell(std::shared_ptr<Player> pOwner, int32_t iX, int32_t iY,
                        std::function<void(int32_t)> callback) {
  if (!acceptsCell(iX, iY)) return 0;
  CellLoadRequest request;
  request.iId = m_iNextLoadRequestId++;
  request.pOwner = std::move(pOwner);
  request.iX = iX;
  request.iY = iY;
  request.callback = std::move(callback);
  m_vecLoadRequests.push_back(std::move(request));
  RW_LOG(UTILS::LogFlag::Default, "Created load player dummy at ", iX, ", ", iY, " in world ", m_uWorldId);
  return m_vecLoadRequests.back().iId;
}

// A reload has no owner and does not keep its cell loaded, so it takes effect only where a player
// or a load request wants the cell's ground or assets.
int32_t World::reloadCell(int32_t iX, int32_t iY, std::function<void(int32_t)> callback) {
  if (!acceptsCell(iX, iY)) return 0;
  if (m_terrainInfo.m_bStatic) RW_ASSERT_TEXT("!m_terrainInfo.m_bStatic && \"Cannot reload static terrain\"");
  CellLoadRequest request;
  request.iId = m_iNextLoadRequestId++;
  request.iX = iX;
  request.iY = iY;
  request.callback = std::move(callback);
  request.bReload = true;
  m_vecLoadRequests.push_back(std::move(request));
  RW_LOG(UTILS::LogFlag::Default, "Created reload player dummy at ", iX, ", ", iY, " in world ", m_uWorldId);
  return m_vecLoadRequests.back().iId;
}

// Only marks the request, and update erases it later, so releasing one does not shift the list
// that updateWantedCells may be walking. An unknown id or one already finished gives false.
bool World::releaseCellRequest(int32_t iRequestId) {
  for (CellLoadRequest& request : m_vecLoadRequests) {
    if (request.iId != iRequestId || request.iState == CellLoadRequest::Finished) continue;
    request.iState = CellLoadRequest::Finished;
    return true;
  }
  return false;
}

void World::update() {
  // Partitioning, unlike std::remove_if, keeps the finished requests intact behind itEnd, so they
  // can be logged before they are erased; the others stay in order.
  auto itEnd =
      std::stable_partition(m_vecLoadRequests.begin(), m_vecLoadRequests.end(),
                            [](const CellLoadRequest& r) { return r.iState != CellLoadRequest::Finished; });
  for (auto it = itEnd; it != m_vecLoadRequests.end(); ++it)
    RW_LOG(UTILS::LogFlag::Default, "Removed ", it->bReload ? "reload" : "load", " player dummy at ", it->iX,
           ", ", it->iY, " in world ", m_uWorldId);
  m_vecLoadRequests.erase(itEnd, m_vecLoadRequests.end());
  if (m_pPhysicsTerrain && !m_pPhysicsTerrain->m_bShutdown) m_pPhysicsTerrain->processFinished();
  // Every tick, so that a quality chosen in the options reaches a world already playing.
  if (m_pPhysics) m_pPhysics->applyPhysicsQuality();
}

void World::updateTerrain(uint32_t uTickCount) {
  if (m_pPhysicsTerrain) m_pPhysicsTerrain->update(uTickCount);
}

// Adds uBits to the cells within iRadius of the area on both axes, cut to the world's bounds.
// Centre 5 with radius 3 covers 2 to 8, or 2 to 6 in a world that ends at 6. A square wholly
// outside ends with its minimum above its maximum, and nothing is marked.
void World::markSquare(const WantedArea& area, int32_t iRadius, uint32_t uBits) {
  const TerrainInfo& info = m_terrainInfo;
  // Computed in 64 bits because a centre near the ends of int32_t would overflow once the radius
  // is applied.
  const int32_t iMinX =
      std::max(info.iCellMinX, int32_t(std::max<int64_t>(INT_MIN, int64_t(area.iX) - iRadius)));
  const int32_t iMaxX =
      std::min(info.iCellMaxX, int32_t(std::min<int64_t>(INT_MAX, int64_t(area.iX) + iRadius)));
  const int32_t iMinY =
      std::max(info.iCellMinY, int32_t(std::max<int64_t>(INT_MIN, int64_t(area.iY) - iRadius)));
  const int32_t iMaxY =
      std::min(info.iCellMaxY, int32_t(std::min<int64_t>(INT_MAX, int64_t(area.iY) + iRadius)));
  for (int32_t y = iMinY; y <= iMaxY; ++y)
    for (int32_t x = iMinX; x <= iMaxX; ++x)
      m_vecWantedCellFeatures[cellIndex(x, y)] |= uBits;
}

// Every other part of a cell is wanted at least as far as its creations: a cell whose creations
// are loaded stands on its ground.
void World::checkWantedRadii(const WantedRadii& r) {
  // Equal radii pass, as for a remote player, whose creations and nodes both reach 0.
  const int32_t iC = r.iCreationsAndScriptCreatedObjects;
  if (r.iStaticPhysics < iC)
    RW_ASSERT_TEXT("wantedArea.iStaticPhysics >= wantedArea.iCreationsAndScriptCreatedObjects");
  if (r.iNodesAndTags < iC)
    RW_ASSERT_TEXT("wantedArea.iNodesAndTags >= wantedArea.iCreationsAndScriptCreatedObjects");
  if (r.iHarvestablesAndKinematics0 < iC)
    RW_ASSERT_TEXT("wantedArea.iHarvestablesAndKinematics0 >= wantedArea.iCreationsAndScriptCreatedObjects");
  if (r.iHarvestablesAndKinematics1 < iC)
    RW_ASSERT_TEXT("wantedArea.iHarvestablesAndKinematics1 >= wantedArea.iCreationsAndScriptCreatedObjects");
  if (r.iHarvestablesAndKinematics2 < iC)
    RW_ASSERT_TEXT("wantedArea.iHarvestablesAndKinematics2 >= wantedArea.iCreationsAndScriptCreatedObjects");
  if (r.iHarvestablesAndKinematics3 < iC)
    RW_ASSERT_TEXT("wantedArea.iHarvestablesAndKinematics3 >= wantedArea.iCreationsAndScriptCreatedObjects");
}

// Works in four steps: it collects areas from players and requests, marks the features they want
// in each cell, marks reloads, and sends the terrain each cell whose marks differ from its last
// request.
void World::updateWantedCells() {
  if (m_terrainInfo.m_bStatic) {
    // A static world has its cells already, so a server answers load requests at once and ends
    // reloads without a call. A client leaves its requests as they are.
    if (!SharedCore::isServer()) return;
    // By index: a callback may ask for further cells, which then wait for the next pass.
    const size_t uCount = m_vecLoadRequests.size();
    for (size_t i = 0; i < uCount; ++i) {
      CellLoadRequest& request = m_vecLoadRequests[i];
      if (request.iState != CellLoadRequest::Pending) continue;
      request.iState = CellLoadRequest::Finished;
      // Moved out and called last, because a callback that adds a request may move the vector and
      // leave the reference dangling.
      std::function<void(int32_t)> callback = std::move(request.callback);
      if (callback && !request.bReload) callback(request.iId);
    }
    return;
  }
  // Indoors, player positions are not used and requests are moved to cell (0, 0), so distance
  // plays no part.
  const bool bIndoor = isIndoor();
  std::vector<WantedArea> vecAreas;
  std::vector<WantedArea> vecReloadAreas;
  if (m_playerAreaSource) {
    std::vector<PlayerArea> vecPlayers;
    m_playerAreaSource(m_uWorldId, vecPlayers);
    for (PlayerArea& player : vecPlayers) {
      if (!player.pPlayer) continue;
      WantedArea area;
      area.pPlayer = std::move(player.pPlayer);
      if (!bIndoor) {
        area.iX = cellOfPosition(player.position.x);
        area.iY = cellOfPosition(player.position.y);
        area.radii = player.bRemoteOnClient ? WantedRadii::forRemotePlayer()
                                            : WantedRadii::forDrawDistance(player.iDrawDistance);
      }
      vecAreas.push_back(std::move(area));
    }
  }
  // Puts load requests before reloads, each group in its old order. The count taken next keeps
  // requests added by callbacks out of this pass's areas.
  std::stable_partition(m_vecLoadRequests.begin(), m_vecLoadRequests.end(),
                        [](const CellLoadRequest& r) { return !r.bReload; });
  const size_t uRequests = m_vecLoadRequests.size();
  for (size_t i = 0; i < uRequests; ++i) {
    CellLoadRequest& request = m_vecLoadRequests[i];
    // Each load request still in the list adds an area whatever its state, so its cell stays
    // wanted until the request is finished and update has erased it.
    WantedArea area;
    area.iX = bIndoor ? 0 : request.iX;
    area.iY = bIndoor ? 0 : request.iY;
    area.radii = WantedRadii::forRequest();
    (request.bReload ? vecReloadAreas : vecAreas).push_back(area);
    // Loaded is set before the callback runs, so a request reports once. Pending requests are
    // tested as well, since one for a cell that was already there need not pass through Requested.
    if (!request.bReload && request.iState <= CellLoadRequest::Requested &&
        isCellLoaded(getPresentFeatures(area.iX, area.iY))) {
      request.iState = CellLoadRequest::Loaded;
      // The callback may add requests; the vector may move, so the request is not used after it.
      std::function<void(int32_t)> callback = request.callback;
      const int32_t iId = request.iId;
      if (callback) callback(iId);
    }
  }

  if (m_vecWantedCellFeatures.size() != kCellCount)
    RW_ASSERT_TEXT("m_vecWantedCellFeatures.size() == terrain::MaxTerrainSizeX * terrain::MaxTerrainSizeY");
  if (m_vecReloadFeatures.size() != kCellCount)
    RW_ASSERT_TEXT("m_vecReloadFeatures.size() == terrain::MaxTerrainSizeX * terrain::MaxTerrainSizeY");
  // Marks are rebuilt from nothing on each pass; without this clearing, cells that players have
  // left would stay wanted.
  std::fill(m_vecWantedCellFeatures.begin(), m_vecWantedCellFeatures.end(), 0u);
  std::fill(m_vecReloadFeatures.begin(), m_vecReloadFeatures.end(), 0u);
  const uint32_t uFlags = m_worldFeatureFlags;
  for (const WantedArea& area : vecAreas) {
    // The bits passed to markSquare below are masked with uFlags, so a kind the world lacks is
    // never marked.
    const WantedRadii& r = area.radii;
    checkWantedRadii(r);
    // Creations are always marked; a player's own load requests end when the player arrives.
    markSquare(area, r.iCreationsAndScriptCreatedObjects,
               uFlags & (CellFeature::Creations | CellFeature::ScriptObjects));
    if (area.pPlayer) {
      // Arrival means that the requested cell falls inside the owner's creation radius. With
      // radius 2 and the player in cell (8, 5), a loaded request for (10, 4) ends, as the
      // distances 2 and 1 both fit, while one for (11, 4) stays.
      for (CellLoadRequest& request : m_vecLoadRequests) {
        if (request.bReload || request.pOwner != area.pPlayer || request.iState != CellLoadRequest::Loaded)
          continue;
        const int64_t lDx = std::llabs(int64_t(request.iX) - area.iX),
                      lDy = std::llabs(int64_t(request.iY) - area.iY);
        const int32_t iR = r.iCreationsAndScriptCreatedObjects;
        if (bIndoor || (lDx <= iR && lDy <= iR && acceptsCell(request.iX, request.iY)))
          request.iState = CellLoadRequest::Finished;
      }
    }
    if (uFlags & (CellFeature::Surface | CellFeature::Assets))
      markSquare(area, r.iStaticPhysics, uFlags & (CellFeature::Surface | CellFeature::Assets));
    if (uFlags & CellFeature::Nodes) markSquare(area, r.iNodesAndTags, uFlags & CellFeature::Nodes);
    // The bits of a class are those of class 0 shifted by its number, and its harvestables and
    // kinematics share one radius.
    for (uint32_t uClass = 0; uClass < 4; ++uClass) {
      const uint32_t uBits = (CellFeature::Harvestables0 | CellFeature::Kinematics0) << uClass;
      if (uFlags & (CellFeature::Harvestables0 << uClass))
        markSquare(area, r.harvestablesAndKinematics(uClass), uFlags & uBits);
    }
    if (uFlags & CellFeature::VoxelTerrain)
      markSquare(area, r.iVoxelTerrain, uFlags & CellFeature::VoxelTerrain);
  }
  for (const WantedArea& area : vecReloadAreas) {
    // Checked before cellIndex, so that the arrays are not read outside the world's cells.
    if (!m_terrainInfo.containsCell(area.iX, area.iY)) continue;
    const size_t uIndex = cellIndex(area.iX, area.iY);
    // A reload needs a cell whose ground or assets are wanted already, and it marks just those two
    // kinds.
    if (m_vecWantedCellFeatures[uIndex] & (CellFeature::Surface | CellFeature::Assets)) {
      m_vecReloadFeatures[uIndex] |= CellFeature::Surface | CellFeature::Assets;
      continue;
    }
    // Nobody keeps the cell loaded: there is nothing to rebuild.
    for (CellLoadRequest& request : m_vecLoadRequests) {
      if (!request.bReload) continue;
      const bool bHere = bIndoor || (request.iX == area.iX && request.iY == area.iY);
      if (request.iState == CellLoadRequest::Requested ||
          (request.iState == CellLoadRequest::Pending && bHere)) {
        request.iState = CellLoadRequest::Finished;
        if (request.callback) request.callback(0);
      }
    }
  }

  const TerrainInfo& info = m_terrainInfo;
  // Walks the whole bounds, because cells that just lost their last area need a request too, to
  // drop their features.
  for (int32_t y = info.iCellMinY; y <= info.iCellMaxY; ++y)
    for (int32_t x = info.iCellMinX; x <= info.iCellMaxX; ++x) {
      const size_t uIndex = cellIndex(x, y);
      const uint32_t uW = m_vecWantedCellFeatures[uIndex], uR = m_vecReloadFeatures[uIndex];
      CellState& state = m_vecCellStates[uIndex];
      // There is nothing to send when the wish equals the last request and no reload touches a
      // feature already requested.
      if (uW == state.uRequestedFeatures && !(uR & state.uRequestedFeatures)) continue;
      bool bAccepted = false;
      if (m_pPhysicsTerrain) {
        if (m_pPhysicsTerrain->m_bShutdown) continue;
        bAccepted = m_pPhysicsTerrain->requestCellFeatures({x, y}, uW, uR);
      } else {
        bAccepted = true;
      }
      // A refusal leaves the state as it was, so the difference is still there and is sent again
      // on the next pass.
      if (!bAccepted) continue;
      // Kept for the masks below: with 0110 before and 0011 wanted, 0001 is added and 0100
      // removed.
      const uint32_t uBefore = state.uRequestedFeatures;
      state.uRequestedFeatures = uW;
      // Load and reload requests for this cell both move on; indoors the position is ignored.
      for (CellLoadRequest& request : m_vecLoadRequests)
        if (request.iState == CellLoadRequest::Pending && (bIndoor || (request.iX == x && request.iY == y)))
          request.iState = CellLoadRequest::Requested;
      // Without a generator the wish is the result: the features are present at once.
      if (!m_pPhysicsTerrain) applyCellFeatures(x, y, uW & ~uBefore, uBefore & ~uW, 0, uR & uW, 0);
    }
}

// Makes the portal group and its render system once, and only for two zones or more, so later
// calls change nothing.
void World::attachZonesToRendering() {
  // The group keeps a pointer to the tree and its zone count from the first attachment, so it is
  // made once, when zones first arrive.
  if (m_pPortalShapeGroup || m_zoneTree.vecZones.size() < 2) return;
  m_pPortalShapeGroup = std::make_unique<PortalShapeGroup>();
  // The group reads the tree in place, so m_zoneTree must live as long as the group does.
  m_pPortalShapeGroup->setZones(&m_zoneTree);
  // Parts and slants are drawn with the shape database's renderables of their definitions.
  m_pPortalShapeGroup->m_fnRenderable = [](const rend::PartDesc& description,
                                           bool) -> std::shared_ptr<Renderable> {
    if (!g_rigworkShapeManager) return nullptr;
    Aabb bounds;
    return g_rigworkShapeManager->createShapeRenderable(description.uuid, bounds);
  };
  // The system is built on a reference to the group, so the group has to exist first.
  m_pPortalRenderSystem = std::make_unique<PortalShapeRenderSystem>(*m_pPortalShapeGroup);
  // Drawn from the next frame on, where there is a renderer.
  if (g_rigworkRenderStateManager)
    g_rigworkRenderStateManager->registerShapeRenderSystem(m_pPortalRenderSystem.get());
  // From now on the world's bodies and shapes are drawn through its group, those already made too.
  if (CreationRendering::WorldInstance* pRendering =
          g_rigworkCreationRendering ? g_rigworkCreationRendering->getWorldInstance(m_uWorldId) : nullptr)
    pRendering->setShapeGroup(m_pPortalShapeGroup.get(), m_pPortalRenderSystem.get());
}

// Ends the use of the group by the renderer and the creation rendering but deletes neither object,
// so a later attachZonesToRendering finds the group and returns.
void World::detachZonesFromRendering() {
  if (m_pPortalRenderSystem && g_rigworkRenderStateManager)
    g_rigworkRenderStateManager->unregisterShapeRenderSystem(m_pPortalRenderSystem.get());
  if (!m_pPortalShapeGroup || !g_rigworkCreationRendering) return;
  CreationRendering::WorldInstance* pRendering = g_rigworkCreationRendering->getWorldInstance(m_uWorldId);
  // Only this world's own group is taken off; an instance that uses another is left alone.
  if (pRendering && pRendering->getShapeGroup() == m_pPortalShapeGroup.get())
    pRendering->setShapeGroup(nullptr);
}

// Gives the world a rendering instance if it has none; an existing one is left as it is, group
// included.
void World::addToCreationRendering() {
  if (!g_rigworkCreationRendering) return;
  // Set before the instance is looked up, so removeFromCreationRendering acts on an instance that
  // was already there too.
  m_bInCreationRendering = true;
  CreationRendering::WorldInstance* pRendering = g_rigworkCreationRendering->getWorldInstance(m_uWorldId);
  if (pRendering) return;
  g_rigworkCreationRendering->addWorld(m_uWorldId, m_pPortalShapeGroup != nullptr);
  // Looked up again, because the pointer from before addWorld is null.
  pRendering = g_rigworkCreationRendering->getWorldInstance(m_uWorldId);
  if (!pRendering) return;
  // Covers zones that arrived before the instance did; when they come later,
  // attachZonesToRendering sets the group instead.
  if (m_pPortalShapeGroup) pRendering->setShapeGroup(m_pPortalShapeGroup.get(), m_pPortalRenderSystem.get());
  // What the creation manager holds of this world already is drawn from its next tick.
  if (g_rigworkCreationManager) g_rigworkCreationManager->redrawWorld(m_uWorldId);
}

// The flag turns a second call into a no-op, which the destructor relies on when
// removeFromManagers has already made the first.
void World::removeFromCreationRendering() {
  if (!m_bInCreationRendering) return;
  m_bInCreationRendering = false;
  // The instance goes with its routing: it never calls into the world's group when destroyed, so
  // the group is not detached first (that would only move every body into the dynamic group).
  if (g_rigworkCreationRendering) g_rigworkCreationRendering->removeWorld(m_uWorldId);
}

// Meant for a world that has no zones yet, which it asserts; unlike applyZones it passes nothing
// to the data manager.
void World::setZones(const ZoneTree& zones) {
  if (!m_zoneTree.vecZones.empty()) RW_ASSERT_TEXT("m_zoneTree.vecZones.empty()");
  m_zoneTree = zones;
  attachZonesToRendering();
}

// Replaces the zones whether or not there were any, and on a server also hands them to the data
// manager as raw data under a key made from the world id.
void World::applyZones(const ZoneTree& zones) {
  m_zoneTree = zones;
  attachZonesToRendering();
  if (!SharedCore::isServer() || !g_rigworkGenericDataManager) return;
  BitStream stream;
  m_zoneTree.write(stream);
  // The size is rounded up to whole bytes: 17 bits give (17 + 7) / 8 = 3.
  g_rigworkGenericDataManager->setRawData(BlobDataKey(WorldManager::kZonesChannel, int32_t(m_uWorldId)),
                                          m_uWorldId, 15, stream.GetData(),
                                          (stream.GetNumberOfBitsUsed() + 7) / 8);
}

#pragma once
// The ground clutter of one terrain: small ground cover (grass, flowers, pebbles) scattered over
// 32 m cells at four distance tiers. The process-wide table of clutter kinds is read once from the
// clutter list files (mesh, texture layer, optional impostor texture, height with variance, flags);
// per cell and tier a fixed pseudo-random pattern of sample points asks the terrain (the generator)
// which kind grows there, with the ground's height, normal and colour, and each grown point becomes
// a clutter slot of its 32 m culling group. The render scene's static group pass draws the visible
// groups' clutter from this table: near groups in runs of one kind that the render queue draws
// instanced, far ones as small pictures.
//
// Threads: generation (generateCell, regenerateCell) on the terrain's worker task while the
// generator is held; placing, freeing and the process-wide table on the render side between its
// runs; the far-picture table and the draw sources from the culling jobs, which only read them.
#include "core/Uuid.h"
#include "core/math/MathTypes.h"
#include "renderer/StaticCullingGroup.h"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

class BufferResource;
class MeshResource;
class TextureResource;
namespace rend {
class Renderer;
struct RenderQueueSet;
} // namespace rend

struct ClutterTileKey {
  int32_t x = 0;
  int32_t y = 0;
  int32_t level = 0;
  int32_t reserved = 0; // always 0
  friend bool operator<(const ClutterTileKey& a, const ClutterTileKey& b) {
    if (a.level != b.level) return a.level < b.level;
    if (a.y != b.y) return a.y < b.y;
    return a.x < b.x;
  }
  friend bool operator==(const ClutterTileKey&, const ClutterTileKey&) = default;
};

struct ClutterKind {
  Uuid uuid;
  uint8_t uTextureIndex = 0;
  std::string sName;
  uint16_t uMeshIndex = 0;
  uint32_t uFlags = 0; // bit 0 ground normal, 1 wind, 2 skew, 3 rotate
  float fHeight = 0.0f;
  float fScaleVariance = 0.0f;
};

// One grown point of a cell.
struct ClutterItem {
  uint32_t uKind = 0;
  const MeshResource* pMesh = nullptr;
  float fX = 0.0f, fY = 0.0f, fHeight = 0.0f;
  Vec3 normal{0.0f, 0.0f, 1.0f};
  uint32_t uColor = 0; // the generator's colour, byte order reversed
  float fMaxHeight = 0.0f;
  uint32_t uGroupId = 0;
  int32_t iSlot = -1;
};

class Terrain3ClutterManager {
public:
  // (cell key, sample point in metres within the cell) -> kind (255 none), with the ground's
  // height, colour and normal.
  using Generator = std::function<uint8_t(const ClutterTileKey& key, const Vec2& sample, float& fHeight,
                                          uint32_t& uColor, Vec3& normal)>;
  using ClutterIndexMap = std::unordered_map<Uuid, uint8_t>;
  static constexpr int kLevelCount = 4;
  static constexpr uint32_t kNoClutter = 255;

  Terrain3ClutterManager(int32_t iCellSize, const std::array<float, kLevelCount>& arrDistances);
  // Frees the culling-group slots of every live cell.
  ~Terrain3ClutterManager();
  Terrain3ClutterManager(const Terrain3ClutterManager&) = delete;
  Terrain3ClutterManager& operator=(const Terrain3ClutterManager&) = delete;

  // Loads the process-wide kinds once, keeps the generator, copies every (uuid, kind index) into
  // the caller's map and rebuilds the sample lists.
  void init(ClutterIndexMap& map, Generator generator);
  void rebuildSampleLists();
  void generateCell(const ClutterTileKey& key, std::vector<ClutterItem>& vecOut) const;
  // Generated into the pending map; a key already pending keeps its first list.
  void regenerateCell(const ClutterTileKey& key);
  // Pending lists replace the live ones (whose slots are freed) and are placed.
  void applyPendingCells();
  // Places the unplaced items of a live cell.
  void showCell(const ClutterTileKey& key);
  // A newly generated cell: its list becomes live and is placed.
  void addCell(const ClutterTileKey& key, std::vector<ClutterItem>&& vecItems);
  // Frees a live cell's slots and drops it (pending lists of it too).
  void removeCell(const ClutterTileKey& key);
  void removeAllCells();

  int32_t getDensityLevel() const { return m_iDensityLevel; }
  void setDensityLevel(int32_t iLevel) { m_iDensityLevel = iLevel; }
  const std::array<std::vector<Vec2>, kLevelCount>& getSampleLists() const { return m_arrSamples; }
  const std::array<float, kLevelCount>& getLevelDistances() const { return m_arrDistances; }
  const std::map<ClutterTileKey, std::vector<ClutterItem>>& getDrawnTiles() const { return m_mapLive; }
  size_t getPendingCount() const { return m_mapPending.size(); }
  // The groups the items go to: the render state manager's unless set.
  void setCullingGroups(StaticCullingGroupMap* pGroups) { m_pGroups = pGroups; }

  // Process-wide table.
  static const std::vector<ClutterKind>& getKinds();
  static void loadClutterLists(const std::vector<std::string>& vecPaths);
  // The clutter databases of the game's terrain, which init loads.
  static std::vector<std::string> getGameClutterLists();
  // Released by the program at shutdown (and by tests between fixtures).
  static void releaseClutterState();
  // What the render queue binds: the kinds' constant buffer at vertex slot 6, the clutter pipeline,
  // the texture array at pixel slot 0.
  static void bindClutter(rend::Renderer& renderer);
  static void bindClutterImpostors(rend::Renderer& renderer);
  // What a culling job's clutter lists are drawn with: the kinds' meshes, program, texture array
  // and constant buffer (`clutter`), and those of their pictures (`clutterQuads`). False when no
  // kinds are loaded: there is no clutter to draw.
  static bool setDrawSources(rend::RenderQueueSet& set);
  // A group's clutter is near while the eye stands strictly inside its clutter box grown by this
  // many metres across (x and y); a job that draws no impostors has every group near, one that
  // draws all as far has every group far (the static group culling decides).
  static constexpr float kNearClutterMargin = 100.0f;
  // The layer of the kind's picture drawn as from afar, -1 when it has none (or is not loaded).
  static int32_t getFarIndex(uint32_t uKind);
  static bool hasFarPicture(uint32_t uKind) { return getFarIndex(uKind) >= 0; }

private:
  StaticCullingGroupMap* groups() const;
  void place(std::vector<ClutterItem>& vecItems);

  int32_t m_iCellSize;
  std::array<float, kLevelCount> m_arrDistances;
  std::array<std::vector<Vec2>, kLevelCount> m_arrSamples;
  std::map<ClutterTileKey, std::vector<ClutterItem>> m_mapLive;
  std::map<ClutterTileKey, std::vector<ClutterItem>> m_mapPending;
  int32_t m_iDensityLevel = 0;
  Generator m_generator;
  StaticCullingGroupMap* m_pGroups = nullptr;
};

#pragma once
// The drawn terrain of one world view: the level-of-detail ground surface, the terrain assets and
// the ground clutter,
// kept up to date around a centre point by a background task that runs at most once every 0.25 s
// of frame time (time left over past a period is carried into the next one).
//
// Threads: the task body (run) works on a task-manager worker with the generator held between
// beginAccess and endAccess; everything else runs on the main thread. setCentre changes the centre
// only while the task is idle, so a run always sees one centre; results are published by
// collectAssetInstances (or runImmediate) once the run has finished, and the next update clears
// the published lists before it may launch again.
#include "core/Uuid.h"
#include "core/task/Task.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

struct Frustum;

namespace terrain {

class ITerrainGenerator;
class TerrainAssetInstanceBuffer;
struct DecalBatch;
class Terrain3Assets;
class Terrain3Clutter;
class Terrain3Surface;

// What the clutter is set up with: the clutter numbering its manager fills, which the caller then
// hands to the generator.
struct Terrain3InitData {
  std::unordered_map<Uuid, uint8_t> m_clutterTable;
};

// Appends the instances of the batches the view sees to the buffer: batches in order while all of
// them fit, else whole batches nearest the camera first with the last one cut where the buffer
// fills. At most 1024 batches are considered.
void collectVisibleBatches(const std::vector<DecalBatch>& vecBatches, const Frustum& view,
                           TerrainAssetInstanceBuffer& buffer);

class Terrain3 : public Task {
public:
  static constexpr float kInterval = 0.25f;

  Terrain3();
  ~Terrain3() override;
  Terrain3(const Terrain3&) = delete;
  Terrain3& operator=(const Terrain3&) = delete;

  // The task body: one terrain update at the centre, then the results are ready.
  void run(float fFrameTime) override;
  // Creates the parts asked for: the surface with the ground material set at the path, the terrain
  // assets with the asset set lists of the game mode and the installed contents, the clutter set
  // up with the data.
  virtual void initialise(bool bSurface, bool bAssets, bool bClutter,
                          const std::string& sGroundMaterialSetPath, Terrain3InitData& initData);
  // The surface with the default ground materials, no clutter.
  virtual void initialiseForEditor();
  // Waits for a running task, then drops the parts (the generator stays).
  virtual void release();
  // On the caller's thread, while the task is idle: the whole terrain around (x, y) at once,
  // published.
  virtual void runImmediate(int32_t iX, int32_t iY);
  // Snaps each coordinate to an odd number away from zero and takes it when it moved by 4 or
  // more (the first centre is always taken); does nothing while the task runs.
  virtual void setCentre(int32_t iX, int32_t iY);
  // Per frame: launches the task when 0.25 s have gathered or cells changed and the last results
  // were published.
  virtual void update(float fDt);
  // While drawing: publishes the results of a finished run, then appends the visible decal
  // batches' instances to the render state's buffer of the view.
  virtual void collectAssetInstances(const Frustum& view);

  void setGenerator(std::shared_ptr<ITerrainGenerator> pGenerator);
  // Seconds between scheduled refreshes (0.25 by default; 0 refreshes every frame).
  void setInterval(float fInterval) { m_fInterval = fInterval; }
  float getInterval() const { return m_fInterval; }
  // A cell whose ground changed: redrawn at the next launch.
  void addChangedCell(int32_t iCellX, int32_t iCellY) { m_vecIncomingCells.emplace_back(iCellX, iCellY); }

  int32_t getCentreX() const { return m_iCentreX; }
  int32_t getCentreY() const { return m_iCentreY; }
  bool isIdle() const { return m_task.isDone(); }
  bool hasResultsReady() const { return m_bResultsReady.load(); }
  // Blocks until a launched run has finished.
  void waitForTask() { m_task.wait(); }
  const std::shared_ptr<Terrain3Surface>& getSurface() const { return m_pSurface; }
  const std::shared_ptr<Terrain3Clutter>& getClutter() const { return m_pClutter; }
  const std::shared_ptr<Terrain3Assets>& getAssets() const { return m_pAssets; }
  const std::shared_ptr<ITerrainGenerator>& getGenerator() const { return m_pGenerator; }
  // The frame time gathered toward the next launch; shared by every terrain of the process.
  static float getAccumulatedTime() { return s_fAccumulator; }
  static void resetAccumulatedTime() { s_fAccumulator = 0.0f; }
  // The odd coordinate a raw one snaps to.
  static int32_t snapCentre(int32_t iValue);

private:
  void terrainUpdate(bool bImmediate);
  void publish();
  void clearPending();

  std::shared_ptr<Terrain3Surface> m_pSurface;
  std::shared_ptr<Terrain3Assets> m_pAssets;
  std::shared_ptr<Terrain3Clutter> m_pClutter;
  std::shared_ptr<ITerrainGenerator> m_pGenerator;
  std::vector<std::pair<int32_t, int32_t>> m_vecIncomingCells;
  std::vector<std::pair<int32_t, int32_t>> m_vecProcessingCells;
  std::atomic<bool> m_bResultsReady{false};
  int32_t m_iCentreX = 0;
  int32_t m_iCentreY = 0;
  bool m_bCentreSet = false;
  float m_fInterval = kInterval;
  TaskHandle m_task{this};

  static float s_fAccumulator;
};

} // namespace terrain

#pragma once
// The caches of a content ahead of play: every renderable and ground material set of the content,
// then (once it is installed) its shapes, tools, assets, characters, harvestables, particles and
// effects are loaded through the engine's own loaders and managers, so that the texture
// (".tco"), mesh (".mco") and shader (".sco") caches they keep under "$CACHE_DATA" are built now
// instead of on the players' machines. It writes no file of its own; a cache file that cannot be
// written is reported by its loader and the run goes on. A renderable, ground material set or
// texture that does not load is named and counted as a failed item. Loads run on the task manager's workers
// (all cores); the process waits for them before it returns. Main thread.
#include "Kilnworks/ContentProcess.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class ShapeManager;
class UgcBase;
namespace concurrency {
class Scheduler;
}
namespace rend {
class Renderable;
}

class CacheProcess : public IContentProcess {
public:
  CacheProcess();
  ~CacheProcess() override;
  CacheProcess(const CacheProcess&) = delete;
  CacheProcess& operator=(const CacheProcess&) = delete;
  // An empty path: the game's built-in data roots; otherwise the user content of that folder
  // (false when none is registered there).
  bool init(const std::string& sPath) override;
  void process(const std::string& sArgument) override;
  void finish() override;

  // The material categories a renderable may be loaded for, in order: the one its path implies,
  // then 4 and 1 where that was not already one of them (the further ones only where they have
  // every material the renderable names).
  static std::vector<uint8_t> categoriesForPath(const std::string& sPath);
  // The category a renderable path implies: characters 1 (3 for a "preview.rend"), effects 4,
  // terrain, harvestables and kinematics 0, objects 6 with "slants" in the path else 3,
  // projectiles 4, anything else 3.
  static uint8_t categoryForPath(const std::string& sPath);

  // What a listing of files holds for the caches, in listing order.
  struct Collected {
    std::vector<std::string> vecRenderables;
    std::vector<std::string> vecGroundMaterialSets;
    std::vector<std::string> vecTextures;
    std::vector<std::string> vecMeshes;
    std::vector<std::string> vecToolSets;
  };
  static void classify(const std::string& sDataPath, Collected& collected);

  const Collected& getCollected() const { return m_collected; }
  // The workers' scheduler (not owned); null: the calling thread's, the task manager's.
  void setScheduler(concurrency::Scheduler* pScheduler) { m_pScheduler = pScheduler; }
  // Whether the shader permutations that draws make on demand are compiled too (the default).
  void setCompileShaders(bool bCompile) { m_bCompileShaders = bCompile; }

  // Wall seconds of the last run's steps, on the main thread. The shader compiles start first and
  // run on the workers beside the steps after; the shader wait is what was left of them after the
  // last step.
  struct PhaseTimes {
    double fShaderStart = 0.0;
    double fCollect = 0.0;
    double fRenderables = 0.0;
    double fGroundMaterialSets = 0.0;
    double fShapes = 0.0;
    double fTextures = 0.0;
    double fShaderWait = 0.0;
    double fTotal = 0.0;
    std::string format() const;
  };
  const PhaseTimes& getPhaseTimes() const { return m_phaseTimes; }
  size_t getStartedShaderCount() const { return m_uShadersStarted; }

private:
  // One progress frame; finished shader compiles are completed first.
  void progress(const std::string& sStep, const std::string& sItem, uint64_t uIndex, uint64_t uCount);
  void startShaderCompiles();
  void finishShaderCompiles();
  void releaseShaderScheduler();
  void collect();
  void loadRenderables();
  void loadGroundMaterialSets();
  void loadShapes();
  void loadTexturesAndMeshes();
  // A content's own steps (CacheContentSteps.cpp): installed, then its shapes, tools, assets,
  // characters, harvestables, debris pools, particles and effects loaded through the managers made
  // for them; all released again once the loads they asked for have finished.
  struct ContentRun;
  void runContentSteps();
  void installContent();
  void makeContentManagers();
  void loadContentShapes();
  void loadContentTools();
  void loadContentAssets();
  void loadContentCharacters();
  void loadContentHarvestables();
  void loadContentParticles();
  void loadContentEffects();
  void releaseContentRun();

  std::shared_ptr<UgcBase> m_pContent;
  std::vector<std::string> m_vecRoots; // data keys ("$GAME_DATA", "$CONTENT_...")
  Collected m_collected;
  std::vector<std::shared_ptr<rend::Renderable>> m_vecHeld;
  // The shape database made for the run when the program has none, kept until the textures it
  // asked for have loaded.
  std::unique_ptr<ShapeManager> m_pOwnShapes;
  std::unique_ptr<ContentRun> m_pRun;
  bool m_bClutterLoaded = false;
  bool m_bCompileShaders = true;
  bool m_bShadersStarted = false;
  size_t m_uShadersStarted = 0;
  PhaseTimes m_phaseTimes;
  concurrency::Scheduler* m_pScheduler = nullptr;
  // The shader compiles' own pool, from their start until they are all done.
  concurrency::Scheduler* m_pShaderScheduler = nullptr;
};

#pragma once
// Every blueprint ghost and builder guide of the client, in one pool of slots whose handles carry
// a generation: scripts and the other systems queue requests during the frame (register, rebuild
// the guide, destroy), and update() carries them out once per frame, in that order (rebuild,
// destroy, register), then runs the frame update of the ghosts of the world on screen, whose
// builder guides fill the two line batches drawn that frame (the next connection to make, and the
// connections that are wrong). Owned by the Visualization singleton. Main thread only.
#include "renderer/LineBatch.h"
#include "visualization/BlueprintVisualization.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

class TextureResource;

// What the guides need of the game above the visualisation, filled at start-up.
struct BlueprintVisualizationHooks {
  // The bodies as blueprint JSON in the guide's export mode; false when the export failed.
  std::function<bool(const std::vector<std::shared_ptr<RigidBody>>&, Json::Value&)> exportCreation;
  // Plays a named effect once in a world at a position.
  std::function<void(const std::string&, uint16_t, const Vec3&)> playEffect;
  // Whether the local player holds the guide tool.
  std::function<bool()> isHoldingGuideTool;
  // A new closed pin of a layout and size (units of a 720-pixel-high screen) hanging in the world;
  // the guide lets go of the interface to release it. Empty when no pin can be made.
  std::function<std::shared_ptr<GuiInterface>(const std::string&, int32_t, int32_t)> createPin;
};
void setBlueprintVisualizationHooks(BlueprintVisualizationHooks hooks);
const BlueprintVisualizationHooks& getBlueprintVisualizationHooks();

class BlueprintVisualizationManager {
public:
  static constexpr uint32_t kNoHandle = 0xFFFFFFFFu;
  static constexpr uint32_t kMaxSlots = 0xFFFFFEu;

  BlueprintVisualizationManager();
  ~BlueprintVisualizationManager();
  BlueprintVisualizationManager(const BlueprintVisualizationManager&) = delete;
  BlueprintVisualizationManager& operator=(const BlueprintVisualizationManager&) = delete;

  // A slot for a world: the last freed one (with its generation) or a new one; kNoHandle when the
  // pool is full.
  uint32_t allocate(int16_t iWorldId);
  bool isValid(uint32_t uHandle) const;
  // The slot of a valid handle, else null.
  BlueprintVisualization* get(uint32_t uHandle);

  // Requests carried out by the next update; a stale handle is ignored.
  void requestAdd(uint32_t uHandle);
  void requestUpdate(uint32_t uHandle);
  void requestDestroy(uint32_t uHandle);
  // A guide on a slot allocated for the script's world; its build is queued.
  void createBuilderGuide(uint32_t uHandle, const std::shared_ptr<ChildShape>& pHost,
                          const std::string& sPath, bool bLenient, const std::string& sEffectName);

  // Once per frame, with the world on screen (-1 for none).
  void update(int16_t iShownWorld);

  size_t getSlotCount() const { return m_vecSlots.size(); }
  // The batches of the guides' lines; null without the renderer's resources.
  const LineBatch* getArrowLines() const { return m_pArrowLines.get(); }
  const LineBatch* getErrorLines() const { return m_pErrorLines.get(); }
  uint8_t getGeneration(uint32_t uIndex) const { return m_vecGenerations[uIndex]; }

private:
  // A ghost is drawn only while its world has a creation render instance.
  static bool worldHasRenderGroup(int16_t iWorldId);

  std::set<uint32_t> m_setAdd;
  std::set<uint32_t> m_setDestroy;
  std::set<uint32_t> m_setUpdate;
  std::vector<BlueprintVisualization> m_vecSlots;
  std::vector<uint32_t> m_vecFree;
  std::vector<uint8_t> m_vecGenerations;
  // Before the batches: the constructor fills them while making the batches.
  TextureResource* m_arrLineTextures[2] = {nullptr, nullptr};
  std::unique_ptr<LineBatch> m_pArrowLines;
  std::unique_ptr<LineBatch> m_pErrorLines;
};

#pragma once
// The one render system of the build visualisation: it draws every body collection of the
// visualisation (blueprint ghosts and builder guides, the creation ghost, the placement ghost, the
// highlighted joints) in the collection's render queues and style, within the visualisation queues
// 26 to 37. Per frame it refreshes each collection's group (the cells to mesh into the
// visualisation array, bounds, bones); per view it culls and collects the drawn collections, where
// of the collections drawing bodies by one transform only the highest rank's bodies draw, and the
// joint highlights only while the joint pass is on. Nothing of it can be picked.
//
// There is one at a time: made by the first owner that asks for it (the hub, or a collection made
// without one) and registered in the main scene while someone holds it. Collections join and leave
// it on the main thread; the scene's culling jobs read it at the same time only for different
// views, while nothing changes it.
#include "renderer/ShapeRenderSystem.h"

#include <cstdint>
#include <memory>
#include <vector>

struct GhostCollection;
class RenderStateManager;

class VisualizationShapeRenderSystem : public rend::ShapeRenderSystem {
public:
  // The visualisation queues 26 to 37.
  static constexpr uint64_t kQueueMask = 0x3FFC000000ull;

  // The one system, made and registered in the main scene (when there is one) if none lives.
  static std::shared_ptr<VisualizationShapeRenderSystem> acquire();
  // The living one, or null.
  static VisualizationShapeRenderSystem* get();

  VisualizationShapeRenderSystem();
  ~VisualizationShapeRenderSystem() override;

  void addCollection(GhostCollection* pCollection);
  void removeCollection(GhostCollection* pCollection);
  const std::vector<GhostCollection*>& getCollections() const { return m_vecCollections; }

  // The hub copies whether joint highlights show here every frame.
  void setJointPassEnabled(bool bEnabled) { m_bJointPassEnabled = bEnabled; }
  bool isJointPassEnabled() const { return m_bJointPassEnabled; }

  void update(rend::BoneBuffer& bones, std::vector<rend::CellRebuildRecord>& vecRebuild) override;
  void collect(const rend::CullingJob& job, uint32_t uContext, rend::RenderQueueSet& output) override;
  // Ghosts throw no shadow cones and take no picks.
  bool queryCone(const rend::LightCone& cone, float& fOutDistance) override;
  bool pick() const { return false; }

private:
  std::vector<GhostCollection*> m_vecCollections;
  bool m_bJointPassEnabled = true;
  RenderStateManager* m_pScene = nullptr;
};

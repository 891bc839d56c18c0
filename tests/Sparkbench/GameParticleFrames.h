#pragma once
// The game playing particle system files: its particle manager reads a particle list naming them as
// the game reads a data folder's list while it loads, finishes that load, plays one system at the
// origin and advances it with its own update; each frame is the render state manager's world frame
// with the game's frame settings (the renderer's own clear colour and environment, nothing
// overridden), read back from the back buffer. One particle manager draws at a time: this one is made
// once the tool's own is gone. Header-only: suites that include it link the effect layer, the
// renderer and the device.
#include "core/FrameGlobals.h"
#include "core/io/DirectoryManager.h"
#include "core/memory/FrameAllocator.h"
#include "core/task/ThreadContext.h"
#include "effect/ParticleScene.h"
#include "effect/ParticleSystemManager.h"
#include "renderer/FrameSettings.h"
#include "renderer/ParticleRendering.h"
#include "renderer/RenderStateManager.h"
#include "renderer/dx11/d3d11_device.h"
#include "support/BackBufferReadBack.h"

#include <glm/gtc/matrix_transform.hpp>
#include <json/value.h>
#include <json/writer.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

class GameParticleFrames {
public:
  static constexpr float kFrameTime = 0.025f;
  static constexpr const char* kListName = "game_particles.json";

  // sFolder: a particle folder's data path ending in "/"; vecFiles: the files of it to load.
  GameParticleFrames(const std::string& sFolder, const std::vector<std::string>& vecFiles) {
    Json::Value list;
    for (const std::string& sFile : vecFiles)
      list["particleSystemList"].append(sFile);
    std::ofstream(DirectoryManager::resolvePath(sFolder + kListName)) << Json::FastWriter().write(list);
    m_particles.init();
    m_particles.setDrawDevice(&rend::ParticleRendering::getInstance());
    m_particles.loadParticleSystemList(0, sFolder, sFolder + kListName);
    // The load's frames go on until its particle pipelines are compiled.
    while (m_particles.finishLoading()) {
    }
    // From the side, a little above the ground, the origin in the middle of the view.
    m_view = Mat4(glm::lookAt(glm::vec3(0.0f, -3.0f, 0.6f), glm::vec3(0.0f, 0.0f, 0.6f), glm::vec3(0, 0, 1)));
    m_settings.m_fFarPlane = 100.0f;
    // The particles are measured against the frame without them: the sky dome, and the reflections
    // it feeds as they fill in, stay out so that only the particles change what is drawn.
    m_settings.m_arrFlags[2] = true;
    if (RenderStateManager* pStates = g_rigworkRenderStateManager)
      pStates->buildProjection(m_projection, 60.0f, m_settings.m_fFarPlane);
    m_particles.m_camera3d = ParticleSystemManager::viewCamera(m_view, m_settings.m_fFarPlane);
  }
  ~GameParticleFrames() { m_particles.shutdown(); }
  GameParticleFrames(const GameParticleFrames&) = delete;
  GameParticleFrames& operator=(const GameParticleFrames&) = delete;

  ParticleSystemManager& getManager() { return m_particles; }
  // The definition the game read of that file name (without ".json"), or null.
  const ParticleSystemDesc* find(const std::string& sName) {
    const auto& map = m_particles.getParticleScene(0)->m_mapDefinitions;
    auto it = map.find(nameHash(sName));
    return it == map.end() ? nullptr : &it->second->desc;
  }
  // Plays that system alone at the origin (the one playing before stops); false when the game has
  // none of that name.
  bool play(const std::string& sName) {
    stop();
    m_uHandle = m_particles.createParticleSystem(nameHash(sName), 0xFFFF, std::numeric_limits<float>::max(),
                                                 Vec3(0.0f), Quat(1.0f, 0.0f, 0.0f, 0.0f), {}, 0);
    m_fPlayed = 0.0f;
    return m_uHandle != ParticleSystemManager::kNoHandle;
  }
  // Stops the playing system: its particles live out their lives.
  void stop() {
    if (m_uHandle != ParticleSystemManager::kNoHandle) m_particles.kill(m_uHandle);
    m_uHandle = ParticleSystemManager::kNoHandle;
  }
  // The time the playing system has been advanced.
  float getPlayed() const { return m_fPlayed; }
  uint32_t getVisibleBillboards() { return m_particles.getParticleScene(0)->getVisibleBillboardCount(); }
  // Whether a particle pipeline the world frame draws with is still compiling (its particles go
  // undrawn until it has).
  bool compiling() {
    const ParticleScene& scene = *m_particles.getParticleScene(0);
    rend::ParticleRendering& device = rend::ParticleRendering::getInstance();
    for (bool bFog : {false, true}) {
      if (device.isCompiling(scene.commonPipelineDefines(bFog))) return true;
      for (bool bShadows : {false, true})
        if (device.isCompiling(scene.sortedPipelineDefines(bFog, bShadows))) return true;
    }
    return false;
  }
  // Game frames of kFrameTime over that time that draw nothing (a view turned away).
  void advance(float fSeconds) {
    for (float fEnd = m_fPlayed + fSeconds; m_fPlayed < fEnd;)
      step();
  }
  // One game frame: the particles advanced by kFrameTime, the world frame drawn; the back buffer.
  BackBufferFrame frame() {
    step();
    const ThreadContext previous = tls_threadContext;
    tls_threadContext = ThreadContext::Render;
    rend::D3D11Device* pDevice = rend::D3D11Device::getInstance();
    if (pDevice != nullptr) {
      const float arrBlack[4] = {0.0f, 0.0f, 0.0f, 1.0f};
      pDevice->bindBackBuffer();
      pDevice->clearBackBuffer(arrBlack);
    }
    if (RenderStateManager* pStates = g_rigworkRenderStateManager)
      pStates->render(kFrameTime, m_view, m_projection, m_settings);
    tls_threadContext = previous;
    return readBackBufferFrame();
  }

  // What the particles of a frame add to the same view without them, over every second pixel of
  // every second row.
  struct Drawn {
    // Pixels that differ; of them, those given more green than red, and those given more red than
    // green.
    uint32_t uDrawn = 0, uGreen = 0, uWarm = 0;
    // Columns holding a drawn pixel: the width the particles cover.
    uint32_t uColumns = 0;
    // The light added, summed over the pixels' channels.
    uint64_t uLight = 0;
  };
  static Drawn drawn(const BackBufferFrame& frame, const BackBufferFrame& empty) {
    Drawn result;
    if (frame.vecPixels.size() != empty.vecPixels.size()) return result;
    for (uint32_t x = 0; x < frame.uWidth; x += 2) {
      bool bColumn = false;
      for (uint32_t y = 0; y < frame.uHeight; y += 2) {
        const std::array<int, 3> c = frame.at(x, y), e = empty.at(x, y);
        int iAdded = 0, iDifference = 0;
        for (size_t i = 0; i < 3; ++i) {
          iAdded += std::max(c[i] - e[i], 0);
          iDifference += std::abs(c[i] - e[i]);
        }
        result.uLight += uint64_t(iAdded);
        if (iDifference <= 30) continue;
        bColumn = true;
        ++result.uDrawn;
        const int iRed = c[0] - e[0], iGreen = c[1] - e[1];
        if (iGreen > iRed + 40) ++result.uGreen;
        if (iRed > iGreen + 40) ++result.uWarm;
      }
      if (bColumn) ++result.uColumns;
    }
    return result;
  }

private:
  void step() {
    ++g_rigworkFrameCounter;
    FrameAllocator::resetAll();
    m_particles.update(kFrameTime, Vec3(1.0f, 0.0f, 0.0f));
    m_particles.takeQueue();
    m_fPlayed += kFrameTime;
  }

  ParticleSystemManager m_particles;
  uint32_t m_uHandle = ParticleSystemManager::kNoHandle;
  float m_fPlayed = 0.0f;
  Mat4 m_view = Mat4::identity, m_projection = Mat4::identity;
  FrameSettings m_settings;
};

#pragma once
// The particle systems of the game: the 3D camera of the world view and the 2D camera of the
// screen, the definitions loaded at set-up and the requests queued during a frame. So far the
// least of it: nothing is simulated or drawn. Main thread only.
#include "core/math/MathTypes.h"

#include <cstdint>

class ParticleSystemManager {
public:
  struct Camera {
    Vec3 position{0.0f};
    Vec3 forward{0.0f, 1.0f, 0.0f};
    float fViewDistance = 0.0f;
  };

  ParticleSystemManager();
  ~ParticleSystemManager();
  ParticleSystemManager(const ParticleSystemManager&) = delete;
  ParticleSystemManager& operator=(const ParticleSystemManager&) = delete;

  void init();
  void loadParticles(bool bFirst, bool bSecond);
  // True in the one call that finished the loading work left after set-up.
  bool finishLoading();
  void update(float fDt, const Vec3& worldVector);
  // The world view's camera from the view matrix: the eye, looking along the view's forward, as
  // far as the draw distance.
  static Camera viewCamera(const Mat4& view, float fDrawDistance);
  // The screen's camera for a back buffer of w x h pixels: (w h / 259200, -500, h h / 259200)
  // looking along +y, 1000 far.
  static Camera screenCamera(uint32_t uWidth, uint32_t uHeight);
  void flushRequests();
  void shutdown();

  Camera m_camera3d;
  Camera m_camera2d;
  uint32_t m_uUpdates = 0;

private:
  bool m_bLoadFinished = false;
};

extern ParticleSystemManager* g_rigworkParticleSystemManager;

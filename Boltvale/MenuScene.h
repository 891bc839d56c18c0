#pragma once
// The menu's 3D backdrop: the scenes listed in "$GAME_DATA/Menu/menuscenes.json", one chosen
// at random, with its camera.
#include "core/math/MathTypes.h"

#include <string>
#include <vector>

class MenuScene {
public:
  struct Character {
    bool m_bLoaded = true;
  };

  MenuScene();
  ~MenuScene();
  MenuScene(const MenuScene&) = delete;
  MenuScene& operator=(const MenuScene&) = delete;

  // False when the list is missing or broken (logged); the scene then shows nothing.
  bool loadScenes();
  void update(float fDt);
  void frameUpdate(float fDt);
  void unload();
  const Mat4& getViewMatrix() const { return m_view; }
  Character* getCharacter() { return nullptr; }
  const std::string& getSceneName() const { return m_sSceneName; }

private:
  std::string m_sSceneName;
  Vec3 m_cameraPosition{0.0f, -8.0f, 2.0f};
  Vec3 m_cameraTarget{0.0f, 0.0f, 1.0f};
  float m_fTime = 0.0f;
  Mat4 m_view = Mat4::identity;
};

extern MenuScene* g_rigworkMenuScene;

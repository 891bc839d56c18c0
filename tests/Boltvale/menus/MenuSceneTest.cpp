// The menu scene's camera: the scene camera of the scene file with the play, customise and options
// moves eased in while their mode is on and out on their own curves when another is chosen, stacked
// in that order; a move of no time gets there in one update; the customisation character's turn
// follows its target by 0.92 per 1/120 s; the scene's effects play in managers of its own until it
// unloads, and an effect entry without a name or of an unknown effect is logged and not played.
#include "Boltvale/menus/MenuScene.h"
#include "core/io/DirectoryManager.h"
#include "effect/EffectManager.h"
#include "effect/ParticleSystemManager.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

#include <glm/glm.hpp>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace menu_scene_test {

namespace {

const char* kScenes = R"({"menuScenes": [{
  "camera": {"pos": [0, -10, 2], "lookAt": [0, 0, 2]},
  "playCamera": {"time": 1.0, "pos": [10, -10, 2], "lookAt": [10, 0, 2]},
  "customizeCamera": {"time": 2.0, "pos": {"x": 0, "y": -4}, "lookAt": [0, 0, 1], "easingIn": 3},
  "optionsCamera": {"time": 0, "pos": [0, -20, 2], "lookAt": [0, 0, 2]},
  "character": {"pos": [1, 2, 0], "angle": 0.5, "animation": "idle", "renderables": ["$GAME_DATA/a.rend", 7]},
  "customizeCharacter": {"pos": [-1, 2, 0], "angle": 0.25}
}]})";

class MenuSceneCamera : public testing::Test {
protected:
  void SetUp() override {
    std::filesystem::create_directories(m_data / "Menu");
    std::ofstream(m_data / "Menu" / "menuscenes.json") << kScenes;
    DirectoryManager::addKey("$GAME_DATA", m_data.path().string());
  }
  LogCapture m_log{LogCapture::Asserts::Apart};
  DirectoryManager m_directories;
  TempDir m_data;
};

TEST_F(MenuSceneCamera, MovesEaseInAndOutOnTheirOwnCurvesAndStackInOrder) {
  MenuScene scene;
  ASSERT_TRUE(scene.loadScenes());
  EXPECT_EQ(scene.getCharacterAnimation(), "idle");
  EXPECT_EQ(scene.getCharacterRenderables(), std::vector<std::string>{"$GAME_DATA/a.rend"});
  EXPECT_EQ(scene.getCharacterPosition(1), Vec3(-1.0f, 2.0f, 0.0f));
  EXPECT_EQ(scene.getMove(MenuCameraMode::Customize).position, Vec3(0.0f, -4.0f, 0.0f));
  struct Row {
    MenuCameraMode eMode;
    float fDt;
    Vec3 camera;
    float fPlay, fOptions;
  } const rows[] = {
      {MenuCameraMode::Scene, 0.1f, {0, -10, 2}, 0, 0},
      {MenuCameraMode::Play, 0.5f, {5, -10, 2}, 0.5f, 0},
      // Mid-move to the options: the play move leaves from where it stood while the options move,
      // of no time, is there at once.
      {MenuCameraMode::Options, 0.25f, {0, -20, 2}, 0.25f, 1},
      {MenuCameraMode::Options, 0.25f, {0, -20, 2}, 0, 1},
      {MenuCameraMode::Scene, 0.01f, {0, -10, 2}, 0, 0},
      {MenuCameraMode::Play, 2.0f, {10, -10, 2}, 1, 0},
  };
  for (const Row& row : rows) {
    scene.setCameraMode(row.eMode);
    scene.update(row.fDt);
    const Vec3 p = scene.getCameraPosition();
    EXPECT_NEAR(glm::distance(glm::vec3(p), glm::vec3(row.camera)), 0.0f, 1e-4f)
        << int(row.eMode) << ": " << p.x << " " << p.y << " " << p.z;
    EXPECT_FLOAT_EQ(scene.getPlayMoveProgress(), row.fPlay);
    EXPECT_FLOAT_EQ(scene.getMove(MenuCameraMode::Options).fProgress, row.fOptions);
  }
  // The view looks from the camera along +Y with Z up: a point 10 ahead is straight in front.
  const glm::vec4 ahead = glm::mat4(scene.getViewMatrix()) * glm::vec4(10.0f, 0.0f, 2.0f, 1.0f);
  EXPECT_NEAR(ahead.x, 0.0f, 1e-4f);
  EXPECT_NEAR(ahead.y, 0.0f, 1e-4f);
  EXPECT_NEAR(ahead.z, -10.0f, 1e-4f);
  const glm::vec4 above = glm::mat4(scene.getViewMatrix()) * glm::vec4(10.0f, 0.0f, 3.0f, 1.0f);
  EXPECT_NEAR(above.y, 1.0f, 1e-4f);
}

TEST_F(MenuSceneCamera, TheCustomisationCharacterFollowsItsTargetTurn) {
  MenuScene scene;
  scene.m_fTargetTurn = 1.0f;
  scene.frameUpdate(1.0f / 120.0f);
  EXPECT_NEAR(scene.m_fCurrentTurn, 0.08f, 1e-5f);
  scene.frameUpdate(1.0f / 60.0f);
  EXPECT_NEAR(scene.m_fCurrentTurn, 0.08f + 0.92f * (1.0f - 0.92f * 0.92f), 1e-5f);
  // Its rotation stands the model up, then turns it about Z by turn + angle + pi: the model's up
  // (+Y) becomes world +Z and its front (+Z) points along the turned -Y.
  const glm::mat4 rotation(scene.m_customizeCharacterRotation);
  const glm::vec3 up = glm::vec3(rotation * glm::vec4(0.0f, 1.0f, 0.0f, 0.0f));
  EXPECT_NEAR(up.z, 1.0f, 1e-5f);
  const float fAngle = scene.m_fCurrentTurn + 3.14159265f;
  const glm::vec3 front = glm::vec3(rotation * glm::vec4(0.0f, 0.0f, 1.0f, 0.0f));
  EXPECT_NEAR(front.x, std::sin(fAngle), 1e-4f);
  EXPECT_NEAR(front.y, -std::cos(fAngle), 1e-4f);
}

// The shipped scene: the character screen's camera sees the customisation character's front (its
// back turned to the player would show the pack and not the face).
TEST(ShippedMenuScene, TheCharacterScreensCharacterFacesItsCamera) {
  const char* szData = std::getenv("RIGWORK_TEST_DATA");
  DirectoryManager directories;
  DirectoryManager::addKey("$GAME_DATA", std::string(szData ? szData : "data") + "/Data");
  MenuScene scene;
  ASSERT_TRUE(scene.loadScenes());
  scene.frameUpdate(0.0f);
  const glm::vec3 front =
      glm::vec3(glm::mat4(scene.m_customizeCharacterRotation) * glm::vec4(0.0f, 0.0f, 1.0f, 0.0f));
  glm::vec3 toCamera =
      glm::vec3(scene.getMove(MenuCameraMode::Customize).position) - glm::vec3(scene.getCharacterPosition(1));
  toCamera.z = 0.0f;
  EXPECT_GT(glm::dot(glm::normalize(front), glm::normalize(toCamera)), 0.9f)
      << "front " << front.x << " " << front.y << " " << front.z;
}

TEST(ShippedMenuScene, ItsCampfireBurnsInTheScenesOwnManagersUntilItUnloads) {
  const char* szData = std::getenv("RIGWORK_TEST_DATA");
  DirectoryManager directories;
  DirectoryManager::addKey("$GAME_DATA", std::string(szData ? szData : "data") + "/Data");
  {
    MenuScene scene;
    ASSERT_TRUE(scene.loadScenes());
    ASSERT_NE(g_rigworkEffectManager, nullptr);
    ASSERT_NE(g_rigworkParticleSystemManager, nullptr);
    for (int i = 0; i < 30; ++i)
      scene.update(1.0f / 30.0f);
    ASSERT_EQ(scene.getEffects().size(), 1u);
    EXPECT_EQ(scene.getEffects()[0].sName, "Menu - Campfire");
    EXPECT_EQ(scene.getPlayingEffectCount(), 1u);
    EXPECT_GE(g_rigworkParticleSystemManager->getActiveHandles().size(), 1u) << "its particle system runs";
    scene.unload();
    EXPECT_TRUE(scene.getEffects().empty());
    EXPECT_EQ(g_rigworkEffectManager, nullptr);
    EXPECT_EQ(g_rigworkParticleSystemManager, nullptr);
  }
  // A game's own managers are used, not replaced, and outlive the scene.
  ParticleSystemManager particles;
  particles.init();
  particles.loadParticles(true, false);
  EffectManager effects;
  effects.loadEffects(true, false, false);
  {
    MenuScene scene;
    ASSERT_TRUE(scene.loadScenes());
    EXPECT_EQ(g_rigworkEffectManager, &effects);
    EXPECT_EQ(g_rigworkParticleSystemManager, &particles);
    EXPECT_EQ(scene.getPlayingEffectCount(), 1u);
  }
  EXPECT_EQ(g_rigworkEffectManager, &effects);
  EXPECT_EQ(g_rigworkParticleSystemManager, &particles);
  particles.shutdown();
}

TEST_F(MenuSceneCamera, AnEffectWithoutANameOrOfAnUnknownEffectIsLoggedAndNotPlayed) {
  std::ofstream(m_data / "Menu" / "menuscenes.json") << R"({"menuScenes": [{
    "camera": {"pos": [0, -10, 2], "lookAt": [0, 0, 2]},
    "effects": [{"pos": [1, 2, 3]}, {"name": "No such fire", "pos": [1, 2, 3]}, 5]}]})";
  MenuScene scene;
  ASSERT_TRUE(scene.loadScenes());
  scene.update(0.1f);
  ASSERT_EQ(scene.getEffects().size(), 1u);
  EXPECT_EQ(scene.getEffects()[0].position, Vec3(1.0f, 2.0f, 3.0f));
  EXPECT_EQ(scene.getPlayingEffectCount(), 0u);
  EXPECT_EQ(m_log.count("has no name; it is skipped"), 2u) << m_log.all();
  EXPECT_TRUE(m_log.contains("The menu scene's effect 'No such fire' is unknown")) << m_log.all();
}

TEST_F(MenuSceneCamera, WithoutItsSceneFileTheDefaultsStay) {
  std::filesystem::remove(m_data / "Menu" / "menuscenes.json");
  MenuScene scene;
  EXPECT_FALSE(scene.loadScenes());
  scene.update(0.5f);
  EXPECT_EQ(scene.getCameraPosition(), Vec3(0.0f));
  EXPECT_TRUE(scene.getTilePath().empty());
  EXPECT_EQ(g_rigworkMenuScene, &scene);
}

} // namespace

} // namespace menu_scene_test

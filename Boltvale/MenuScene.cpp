#include "Boltvale/MenuScene.h"

#include "core/Assert.h"
#include "core/Log.h"
#include "core/Util.h"

#include <cstdlib>
#include <glm/gtc/matrix_transform.hpp>
#include <json/json.h>

MenuScene* g_rigworkMenuScene = nullptr;

namespace {
Vec3 readVec3(const Json::Value& value, const Vec3& fallback) {
  if (!value.isObject()) return fallback;
  auto get = [&](const char* szName, float fDefault) {
    return value[szName].isNumeric() ? value[szName].asFloat() : fDefault;
  };
  return Vec3(get("x", fallback.x), get("y", fallback.y), get("z", fallback.z));
}
} // namespace

MenuScene::MenuScene() {
  if (g_rigworkMenuScene != nullptr) RW_ASSERT_TEXT("g_rigworkMenuScene == nullptr");
  g_rigworkMenuScene = this;
}

MenuScene::~MenuScene() {
  if (g_rigworkMenuScene == this) g_rigworkMenuScene = nullptr;
}

bool MenuScene::loadScenes() {
  Json::Value root;
  if (!loadJsonFile("$GAME_DATA/Menu/menuscenes.json", root)) return false;
  const Json::Value& scenes = root["scenes"];
  if (!scenes.isArray() || scenes.empty()) {
    RW_LOG_ERROR("No scenes in '$GAME_DATA/Menu/menuscenes.json'");
    return false;
  }
  const Json::Value& scene = scenes[Json::ArrayIndex(std::rand() % int(scenes.size()))];
  m_sSceneName = scene["name"].isString() ? scene["name"].asString() : std::string();
  m_cameraPosition = readVec3(scene["cameraPosition"], m_cameraPosition);
  m_cameraTarget = readVec3(scene["cameraTarget"], m_cameraTarget);
  frameUpdate(0.0f);
  return true;
}

void MenuScene::update(float fDt) { m_fTime += fDt; }

void MenuScene::frameUpdate(float /*fDt*/) {
  m_view = glm::lookAt(glm::vec3(m_cameraPosition), glm::vec3(m_cameraTarget), glm::vec3(0.0f, 0.0f, 1.0f));
}

void MenuScene::unload() { m_sSceneName.clear(); }

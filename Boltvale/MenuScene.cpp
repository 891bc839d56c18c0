/*
 * Loads a random menu scene and computes its camera and the turn of the customisation character.
 * loadScenes fills the resting camera and three camera moves from JSON; update then blends the
 * moves over the resting camera according to m_eCameraMode and derives the view matrix.
 * frameUpdate is independent of that and eases the character towards its target turn. The object
 * registers itself in a global pointer for as long as it lives.
 */
#include "Boltvale/MenuScene.h"

#include "core/Assert.h"
#include "core/Log.h"
#include "core/Util.h"
#include "core/io/PathGlobals.h"

#include <cmath>
#include <cstdlib>
#include <glm/gtc/matrix_transform.hpp>
#include <json/json.h>

MenuScene* g_rigworkMenuScene = nullptr;

namespace {
constexpr float kPi = 3.14159265358979f;
}

MenuScene::MenuScene() {
  if (g_rigworkMenuScene != nullptr) RW_ASSERT_TEXT("g_rigworkMenuScene == nullptr");
  g_rigworkMenuScene = this;
}

MenuScene::~MenuScene() {
  // Clears the global only if it still points here, so another instance's registration is left
  // alone.
  if (g_rigworkMenuScene == this) g_rigworkMenuScene = nullptr;
}

// Reads one camera move. A value that is not an object gives a default move, a missing time counts
// as 1, and a missing easing name leaves the easing that CameraMove starts with.
CameraMove MenuScene::readCameraKey(const Json::Value& value) {
  CameraMove move;
  if (!value.isObject()) return move;
  move.fTime = value["time"].isNumeric() ? value["time"].asFloat() : 1.0f;
  move.position = readJsonVec3(value["pos"]);
  move.lookAt = readJsonVec3(value["lookAt"]);
  if (value["easingIn"].isString()) move.easingIn = Easing::getFunction(value["easingIn"].asString());
  if (value["easingOut"].isString()) move.easingOut = Easing::getFunction(value["easingOut"].asString());
  return move;
}

bool MenuScene::loadScenes() {
  Json::Value root;
  if (!loadJsonFile("$GAME_DATA/Menu/menuscenes.json", root)) return false;
  // JsonCpp does not allow a lookup by name in an array or a plain value, so such a root is
  // replaced by null and fails the array check below.
  const Json::Value& scenes = root.isObject() ? root["menuScenes"] : Json::Value::nullSingleton();
  if (!scenes.isArray() || scenes.empty()) {
    RW_LOG_ERROR("No scenes in '$GAME_DATA/Menu/menuscenes.json'");
    return false;
  }
  const Json::Value& scene = scenes[Json::ArrayIndex(std::rand() % int(scenes.size()))];
  if (!scene.isObject()) {
    RW_LOG_ERROR("A scene of '$GAME_DATA/Menu/menuscenes.json' is not an object");
    return false;
  }
  m_sTilePath = scene["tile"].isString() ? scene["tile"].asString() : std::string();
  m_sceneCameraPosition = readJsonVec3(scene["camera"].isObject() ? scene["camera"]["pos"] : Json::Value());
  m_sceneCameraLookAt = readJsonVec3(scene["camera"].isObject() ? scene["camera"]["lookAt"] : Json::Value());
  // The slot is the camera mode less one: update applies slot 0 in mode 1, slot 1 in mode 2 and
  // slot 2 in mode 3.
  m_arrMoves[0] = readCameraKey(scene["playCamera"]);
  m_arrMoves[1] = readCameraKey(scene["customizeCamera"]);
  m_arrMoves[2] = readCameraKey(scene["optionsCamera"]);
  const Json::Value& character = scene["character"];
  // A scene without this object keeps the character values already held.
  if (character.isObject()) {
    m_characterPosition = readJsonVec3(character["pos"]);
    m_fCharacterAngle = character["angle"].isNumeric() ? character["angle"].asFloat() : 0.0f;
    m_sCharacterAnimation =
        character["animation"].isString() ? character["animation"].asString() : std::string();
    // Emptied first, so that loading again does not append to the previous scene's list.
    m_vecCharacterRenderables.clear();
    if (character["renderables"].isArray())
      for (const Json::Value& path : character["renderables"])
        if (path.isString()) m_vecCharacterRenderables.push_back(path.asString());
  }
  const Json::Value& customize = scene["customizeCharacter"];
  if (customize.isObject()) {
    m_customizeCharacterPosition = readJsonVec3(customize["pos"]);
    m_fCustomizeCharacterAngle = customize["angle"].isNumeric() ? customize["angle"].asFloat() : 0.0f;
  }
  // The creations of the user's menu blueprint file; a missing file adds none.
  Json::Value blueprints;
  const std::string sBlueprints = g_sMenuBlueprintsFile;
  if (!sBlueprints.empty() && !readFileToString(sBlueprints).empty() &&
      loadJsonFile(sBlueprints, blueprints) && (blueprints.isObject() || blueprints.isArray()))
    m_uMenuBlueprints = blueprints.size();
  // A step of no time sets up the camera, so the view matrix fits the new scene before the first
  // real update.
  update(0.0f);
  return true;
}

void MenuScene::update(float fDt) {
  // The moves are applied in order, each starting from the result of the one before. While one
  // fades out and another fades in, both take part, so a change of mode doesn't jump.
  Vec3 P = m_sceneCameraPosition;
  Vec3 L = m_sceneCameraLookAt;
  for (int32_t k = 1; k <= 3; ++k) {
    CameraMove& move = m_arrMoves[k - 1];
    // A move of no time gets there at once.
    const float fStep = move.fTime > 0.0f ? fDt / move.fTime : 1.0f;
    if (int32_t(m_eCameraMode) == k) {
      // With a time of 2 and a step of 0.5 the progress grows by 0.25 a call, reaching 1 after
      // four calls.
      move.fProgress = std::min(move.fProgress + fStep, 1.0f);
      const float e = move.easingIn(move.fProgress);
      P = P + (move.position - P) * e;
      L = L + (move.lookAt - L) * e;
    } else {
      // The other moves run backwards. At progress 0.25 a linear easing gives e = 0.75, so P keeps
      // three quarters of its distance from the move's position; at progress 0 it gives 1 and the
      // move has no effect.
      move.fProgress = std::max(move.fProgress - fStep, 0.0f);
      const float e = move.easingOut(1.0f - move.fProgress);
      P = move.position + (P - move.position) * e;
      L = move.lookAt + (L - move.lookAt) * e;
    }
  }
  m_cameraPosition = P;
  const Vec3 d = L - P;
  // A camera that looks at its own place has no direction: the last view stays.
  if (!(glm::dot(d, d) > 1e-12f)) return;
  const Vec3 f = glm::normalize(d);
  // The part of the world's z axis that is perpendicular to the view direction. For f = (0, 1, 0)
  // it is (0, 0, 1).
  const Vec3 up = glm::cross(f, glm::cross(Vec3(0.0f, 0.0f, 1.0f), f));
  // Looking straight up or down leaves no such part, so the last view stays. The negated
  // comparison also returns on NaN.
  if (!(glm::dot(up, up) > 1e-12f)) return;
  m_view = Mat4(glm::lookAt(glm::vec3(P), glm::vec3(P + f), glm::vec3(up)));
}

void MenuScene::frameUpdate(float fDt) {
  m_fAnimationTime += fDt;
  // Closes 8 % of the gap per 1/120 s whatever the frame rate: a frame of 1/60 s closes 1 - 0.92 *
  // 0.92 = 15.36 %, the same as two shorter ones.
  m_fCurrentTurn += (m_fTargetTurn - m_fCurrentTurn) * (1.0f - std::pow(0.92f, fDt * 120.0f));
  const glm::mat4 upright = glm::rotate(glm::mat4(1.0f), kPi / 2.0f, glm::vec3(1.0f, 0.0f, 0.0f));
  const glm::mat4 turn = glm::rotate(glm::mat4(1.0f), m_fCurrentTurn + m_fCustomizeCharacterAngle + kPi,
                                     glm::vec3(0.0f, 0.0f, 1.0f));
  // The right-hand matrix acts first: the model is tipped from y-up to z-up, then turned about the
  // vertical axis.
  m_customizeCharacterRotation = Mat4(turn * upright);
}

void MenuScene::setCharacterCustomization(const CharacterCustomization& customization) {
  m_customization = customization;
}

void MenuScene::unload() {
  m_sTilePath.clear();
  m_uMenuBlueprints = 0;
}

/*
 * Keeps text lines in one map from character id to list and turns the lists that hold something
 * into world labels each time addLabels is called. s_mutex guards the map, so each function that
 * touches it takes the lock itself, and getLines hands out a copy that the caller can read without
 * it. labelText builds on that copy, which means it must not be called with the lock held.
 */
#include "Boltvale/hud/CharacterDebugText.h"

#include "Boltvale/net/CharacterManagerClient.h"
#include "character/Character.h"
#include "renderer/WorldLabels.h"

#include <MyGUI.h>
#include <glm/gtc/matrix_inverse.hpp>
#include <glm/mat4x4.hpp>

#include <map>
#include <mutex>

namespace {

std::mutex s_mutex;

std::map<int32_t, std::vector<std::string>>& lines() {
  static std::map<int32_t, std::vector<std::string>> s_mapLines;
  return s_mapLines;
}

} // namespace

namespace CharacterDebugText {

void addLine(int32_t iCharacterId, const std::string& sLine, bool bClear) {
  std::lock_guard<std::mutex> lock(s_mutex);
  std::vector<std::string>& vecLines = lines()[iCharacterId];
  if (bClear) vecLines.clear();
  vecLines.push_back(sLine);
}

std::vector<std::string> getLines(int32_t iCharacterId) {
  std::lock_guard<std::mutex> lock(s_mutex);
  auto it = lines().find(iCharacterId);
  return it == lines().end() ? std::vector<std::string>() : it->second;
}

void forget(int32_t iCharacterId) {
  std::lock_guard<std::mutex> lock(s_mutex);
  lines().erase(iCharacterId);
}

void clearAll() {
  std::lock_guard<std::mutex> lock(s_mutex);
  lines().clear();
}

std::string labelText(int32_t iCharacterId) {
  std::string sText;
  for (const std::string& sLine : getLines(iCharacterId))
    sText += (sText.empty() ? "" : "\n") + sLine;
  return sText;
}

size_t addLabels(WidgetList& labels, const Mat4& view, const Mat4& projection) {
  if (g_rigworkCharacterManagerClient == nullptr) return 0;
  std::vector<int32_t> vecIds;
  {
    // The ids are copied and the lock ends with this block: a std::mutex cannot be locked twice by
    // one thread, and labelText locks it again through getLines.
    std::lock_guard<std::mutex> lock(s_mutex);
    for (const auto& [iId, vecLines] : lines())
      if (!vecLines.empty()) vecIds.push_back(iId);
  }
  if (vecIds.empty()) return 0;
  // The inverse of the view matrix leads from the eye back to the world, so its fourth column
  // (index 3) is the camera's position.
  const glm::mat4 eye = glm::inverse(glm::mat4(view));
  const Vec3 cameraPosition(eye[3][0], eye[3][1], eye[3][2]);
  const uint16_t uShownWorld = g_rigworkCharacterManagerClient->getVisibleWorld();
  const size_t uBefore = labels.size();
  for (int32_t iId : vecIds) {
    const std::shared_ptr<Character> pCharacter = g_rigworkCharacterManagerClient->getCharacter(iId);
    // A character that is absent or in another world is only passed over: its lines stay stored.
    if (!pCharacter || pCharacter->getWorldId() != uShownWorld) continue;
    labels.addWorldLabel(pCharacter->getWorldPosition() + Vec3(0.0f, 0.0f, kLabelHeight), labelText(iId),
                         cameraPosition, view, projection, MyGUI::Colour::White, true);
  }
  return labels.size() - uBefore;
}

} // namespace CharacterDebugText

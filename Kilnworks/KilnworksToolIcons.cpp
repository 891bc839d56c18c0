// The Kilnworks tool manager's icon queries.
#include "Kilnworks/KilnworksToolManager.h"

#include "character/AnimatedMesh.h"
#include "core/Log.h"
#include "core/UuidConstants.h"
#include "renderer/RenderableUtil.h"

#include <cmath>

namespace {

// The preview scene of the render state manager.
constexpr uint8_t kPreviewScene = 2;

std::string previewRenderableOf(const ToolDefinition* pDefinition) {
  if (pDefinition == nullptr || !pDefinition->element.isObject()) return {};
  const Json::Value& value = pDefinition->element["previewRenderable"];
  return value.isString() ? value.asString() : std::string();
}

} // namespace

std::vector<Uuid> KilnworksToolManager::getIconToolUuids(uint32_t uRootFlag) const {
  std::vector<Uuid> vecUuids;
  for (const auto& [uuid, definition] : getToolDefinitions()) {
    const Json::Value& autoTool =
        definition.element.isObject() ? definition.element["autoTool"] : Json::Value();
    if (autoTool.isBool() && autoTool.asBool()) continue;
    if (definition.uRoot == uRootFlag) vecUuids.push_back(uuid);
  }
  return vecUuids;
}

std::shared_ptr<AnimatedMesh> KilnworksToolManager::createPreviewRenderable(const Uuid& uuid) const {
  const std::string sPath = previewRenderableOf(findToolDefinition(uuid));
  if (sPath.empty()) return {};
  auto pMesh = std::make_shared<AnimatedMesh>(kPreviewScene);
  if (!pMesh->setBaseRenderable(sPath, 0, true)) {
    RW_LOG_ERROR("The preview model of tool ", uuid.toString(), " does not load: ", sPath);
    return {};
  }
  // The paint tool shows its paint's colour; the tint goes in before the mesh's first update.
  pMesh->setRenderableColor(0, uuid == UidPaintTool ? Vec4(0.0f, 1.0f, 224.0f / 255.0f, 1.0f)
                                                    : Vec4(1.0f, 1.0f, 1.0f, 1.0f));
  pMesh->setVisible(true);
  pMesh->update(true); // its bind pose, once: the icon does not move
  return pMesh;
}

std::vector<float> KilnworksToolManager::getPreviewPoints(const Uuid& uuid) const {
  const std::string sPath = previewRenderableOf(findToolDefinition(uuid));
  if (sPath.empty()) return {};
  std::vector<float> vecPoints = RenderableUtil::getPositions(Json::Value(sPath));
  // Our models are modelled in metres; the points are asked for in grid units.
  for (float& f : vecPoints)
    f *= 4.0f;
  return vecPoints;
}

Quat KilnworksToolManager::defaultIconRotation() {
  Mat3 m(0.0f);
  m[0] = Vec3(-1.0f, 0.0f, 0.0f);
  m[1] = Vec3(0.0f, 0.0f, 1.0f);
  m[2] = Vec3(0.0f, 1.0f, 0.0f);
  return Quat(glm::quat_cast(glm::mat3(m)));
}

Quat KilnworksToolManager::getIconPreviewRotation(const Uuid& uuid) const {
  const ToolDefinition* pDefinition = findToolDefinition(uuid);
  if (pDefinition == nullptr || !pDefinition->element.isObject()) return defaultIconRotation();
  const Json::Value& rows = pDefinition->element["previewRotation"];
  if (!rows.isArray() || rows.size() < 9) return defaultIconRotation();
  glm::mat3 m(1.0f);
  for (Json::ArrayIndex i = 0; i < 9; ++i) {
    const double d = rows[i].isNumeric() ? rows[i].asDouble() : NAN;
    if (!std::isfinite(d)) return defaultIconRotation();
    m[i % 3][i / 3] = float(d); // by rows
  }
  // Only a rotation turns the model: a scaled or skewed matrix would distort the icon.
  const glm::mat3 product = glm::transpose(m) * m;
  for (int c = 0; c < 3; ++c)
    for (int r = 0; r < 3; ++r)
      if (std::fabs(product[c][r] - (c == r ? 1.0f : 0.0f)) > 1e-3f || !(glm::determinant(m) > 0.0f)) {
        RW_LOG_ERROR("The previewRotation of tool ", uuid.toString(),
                     " is no rotation; its icon is not turned by it");
        return defaultIconRotation();
      }
  return Quat(glm::normalize(glm::quat_cast(m)));
}

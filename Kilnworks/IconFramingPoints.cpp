/*
 * Gathers the mesh points of a creation into one flat list to which an icon's camera can be
 * fitted. The first overload wraps the global shape manager in two lookups and passes them to the
 * second, which does the work and touches no global itself. No body transform is applied, so the
 * points of different bodies share one space.
 */
#include "Kilnworks/IconFramingPoints.h"

#include "request/BlueprintVisuals.h"
#include "shape/ShapeDefinition.h"
#include "shape/ShapeManager.h"

#include <glm/gtc/matrix_transform.hpp>

std::vector<float> collectCreationPoints(const BlueprintVisuals& creation) {
  const ShapeManager* pShapes = g_rigworkShapeManager;
  // The empty list leads fitIconFrame to its default unit frame.
  if (pShapes == nullptr) return {};
  ShapePointSource shapes;
  shapes.fnFlags = [pShapes](const Uuid& uuid) { return pShapes->getShapeFlags(uuid); };
  shapes.fnPoints = [pShapes](const Uuid& uuid) { return pShapes->getShapePreviewPoints(uuid); };
  return collectCreationPoints(creation, shapes);
}

std::vector<float> collectCreationPoints(const BlueprintVisuals& creation, const ShapePointSource& shapes) {
  std::vector<float> vecPoints;
  for (const BlueprintBodyVisual& body : creation.vecBodies)
    for (const BlueprintPartVisual& part : body.vecParts) {
      if ((shapes.fnFlags(part.uuid) & ShapeFlag::CollisionOrJointMask) == 0) continue;
      // The part's place in its body (metres) over its mesh points (grid units, hence the quarter),
      // and back to grid units.
      const glm::mat4 matrix = glm::translate(glm::mat4(1.0f), glm::vec3(part.position)) *
                               glm::mat4_cast(glm::quat(part.rotation)) *
                               glm::scale(glm::mat4(1.0f), glm::vec3(0.25f));
      const std::vector<float> vecMesh = shapes.fnPoints(part.uuid);
      for (size_t i = 0; i + 2 < vecMesh.size(); i += 3) {
        // The scale acts first and the translation last, so the position is not quartered. Without
        // rotation, mesh x 4 at position 2 gives 4 * 0.25 + 2 = 3 metres, stored as 12.
        const glm::vec4 p = matrix * glm::vec4(vecMesh[i], vecMesh[i + 1], vecMesh[i + 2], 1.0f);
        vecPoints.insert(vecPoints.end(), {p.x * 4.0f, p.y * 4.0f, p.z * 4.0f});
      }
    }
  return vecPoints;
}

// The shape database's queries of the installed content and of a shape's preview geometry.
#include "renderer/RenderableUtil.h"
#include "shape/ShapeManager.h"
#include "ugc/UgcBase.h"
#include "ugc/UgcManager.h"

std::vector<ShapeModContent> ShapeManager::getInstalledContentShapeSets() {
  // In the install order: every side of a game reads the same list, so the shapes get the same
  // network ids everywhere. Content that is merely present brings nothing.
  std::vector<ShapeModContent> vecContent;
  if (g_rigworkUgcManager == nullptr) return vecContent;
  for (const std::shared_ptr<UgcBase>& pContent : g_rigworkUgcManager->getInstalledContents()) {
    if (!pContent) continue;
    ShapeModContent content = getContentShapeSets(*pContent);
    if (!content.m_sShapeSetListPath.empty() || !content.m_vecShapeSetPaths.empty())
      vecContent.push_back(std::move(content));
  }
  return vecContent;
}

ShapeModContent ShapeManager::getContentShapeSets(const UgcBase& content) {
  ShapeModContent sets;
  sets.m_sRotationSetPath = content.m_sRotationSetsPath;
  sets.m_sShapeSetListPath = content.m_sShapeSetsPath;
  sets.m_vecShapeSetPaths = content.getShapeSetFiles();
  return sets;
}

bool ShapeManager::loadContentShapeSetsOnce() {
  if (m_bContentShapesLoaded) return false;
  loadModShapeSets(getInstalledContentShapeSets());
  m_bContentShapesLoaded = true;
  return true;
}

std::vector<float> ShapeManager::getShapePreviewPoints(const Uuid& uuid) const {
  const auto it = m_shapeMap.find(uuid);
  if (it == m_shapeMap.end() || it->second.m_renderable.isNull()) return {};
  std::vector<float> vecPoints = RenderableUtil::getPositions(it->second.m_renderable);
  // Our part meshes are modelled in metres; the points are asked for in grid units.
  for (float& f : vecPoints)
    f *= 4.0f;
  return vecPoints;
}

#include "Kilnworks/PrefabIconProcess.h"

#include "Kilnworks/EntityIconProcesses.h"
#include "Kilnworks/Kilnworks.h"

#include "PlotsmithCommon/EditorPicking.h"
#include "PlotsmithCommon/EditorTerrainSurface.h"
#include "PlotsmithCommon/Entities.h"
#include "PlotsmithCommon/EntityCreateArgs.h"
#include "PlotsmithCommon/EntityTypeI.h"
#include "Resources/ResourceManager.h"
#include "core/Log.h"
#include "core/io/DirectoryManager.h"
#include "core/io/FileUtil.h"
#include "core/math/Aabb.h"
#include "editor/DataLibrary.h"
#include "renderer/IconGenerator.h"
#include "shape/ShapeManager.h"
#include "ugc/UgcBase.h"
#include "ugc/UgcManager.h"

#include <algorithm>

PrefabIconProcess::PrefabIconProcess() {
  if (g_rigworkKilnworks != nullptr) m_bDontOverwrite = g_rigworkKilnworks->dontOverwriteIcons();
}

PrefabIconProcess::~PrefabIconProcess() { finish(); }

bool PrefabIconProcess::init(const std::string& sPath) {
  if (!sPath.empty()) {
    if (g_rigworkUgcManager == nullptr) return false;
    m_pContent = g_rigworkUgcManager->addContentItem(sPath, 0);
    if (!m_pContent) return false;
  }
  if (g_rigworkKilnworks != nullptr) g_rigworkKilnworks->setContentRoots(sPath.empty(), !sPath.empty());
  m_pShapes = entityicons::makeShapeDatabaseIfNone();
  m_pIconGenerator = std::make_unique<IconGenerator>();
  m_pEntities = std::make_unique<plotsmith::Entities>(true, !sPath.empty());
  // Entities are placed only on an open tile: an empty one of one cell.
  m_pEntities->setOpenTile(plotsmith::OpenTile{});
  m_pCollision = std::make_unique<plotsmith::EditorCollisionWorld>();
  m_pGround = std::make_unique<plotsmith::EditorTerrainSurface>(m_pCollision.get(), nullptr);
  return true;
}

bool PrefabIconProcess::needsDecalGround(const std::vector<plotsmith::EntityCreateArgs>& vecContents) {
  return std::all_of(vecContents.begin(), vecContents.end(), [](const plotsmith::EntityCreateArgs& args) {
    return args.eTypeId == plotsmith::EntityTypeId_Decal;
  });
}

void PrefabIconProcess::makeDecalGround() {
  if (!m_pGround) return;
  m_pGround->create(kGroundQuads, kGroundQuads);
  // Its mesh and the scene's ground record are made by the first update.
  m_pGround->update();
  m_bGroundMade = true;
}

void PrefabIconProcess::dropDecalGround() {
  if (!m_bGroundMade) return;
  m_pGround->releaseResources();
  m_bGroundMade = false;
}

void PrefabIconProcess::process(const std::string& /*sArgument*/) {
  entityicons::clearRunIcons(m_pContent.get(), kFolderName, m_bDontOverwrite);
  DataLibrary* pLibrary = DataLibrary::pInstance;
  if (pLibrary == nullptr || !m_pEntities) return;
  // The walk takes the whole list: the scan started for it has ended first.
  pLibrary->finishLoad();
  const std::vector<uint64_t> vecKeys = pLibrary->getPrefabKeys();
  // A content without such files is a content of other things; the built-in run asked for exactly
  // these icons and fails without any.
  if (vecKeys.empty() && !m_pContent) {
    RW_LOG_ERROR("No \".prefab\" file was found in the data folders; no prefab icon was made");
    refuseWork();
    return;
  }
  for (size_t i = 0; i < vecKeys.size(); ++i) {
    std::string sPath = pLibrary->getPath(vecKeys[i]);
    std::replace(sPath.begin(), sPath.end(), '\\', '/');
    if (g_rigworkKilnworks != nullptr)
      g_rigworkKilnworks->frame("Generating Prefab Icons", sPath, i, vecKeys.size());
    renderPrefab(sPath);
    // What a prefab left behind goes before the next one.
    m_pEntities->clear();
  }
}

void PrefabIconProcess::fail() { countFailure(); }

void PrefabIconProcess::renderPrefab(const std::string& sPath) {
  const std::string sName = FileUtil::getFileNameWithoutExtension(sPath);
  const std::string sRoot =
      m_pContent ? m_pContent->m_sDirectoryKey : DirectoryManager::findKeyForPath(sPath);
  if (sRoot.empty()) {
    RW_LOG_ERROR("Path to prefab must contain a directory key: ");
    return fail();
  }
  const std::string sFolder = sRoot + kFolderName;
  if (!FileUtil::pathExists(sFolder)) DirectoryManager::createDirectories(sFolder);
  const std::string sIcon = sFolder + sName + ".png";
  plotsmith::EntityCreateArgs args = m_pEntities->loadPrefabContents(sPath, Transform(), {}, 0, {});
  if (args.eTypeId == plotsmith::EntityTypeId_COUNT) {
    RW_LOG_ERROR("Failed to get entity create args for prefab: ", sName);
    return fail();
  }
  const plotsmith::EntityCreateArgs::Prefab* pPayload = args.payloadAs<plotsmith::EntityCreateArgs::Prefab>();
  if (pPayload == nullptr) {
    RW_LOG_ERROR("Prefab with name: ", sName, " has invalid payload");
    return fail();
  }
  dropDecalGround();
  const bool bGround = needsDecalGround(pPayload->children);
  if (bGround) makeDecalGround();
  const plotsmith::Entity entity = m_pEntities->createEntity(args);
  if (entity.isNull() || !entity.type->exists(entity.id)) {
    RW_LOG_ERROR("Failed to create prefab with name: ", sName);
    return fail();
  }
  Aabb box = Aabb::fromMinMax(Vec3(0.0f), Vec3(0.0f));
  if (!entity.type->getBounds(entity.id, box) || box.m_uState != Aabb::Finite ||
      !(glm::length(box.m_max - box.m_min) > 0.0f)) {
    RW_LOG_ERROR("Prefab: ", sName, " does not have a bounding box!");
    return fail();
  }
  if (bGround) {
    // The decals lie on the middle of the ground, at the height they were placed at over a tile's;
    // the box is the prefab's own, so it moves with it.
    const Vec3 vCentre = (box.m_min + box.m_max) * 0.5f;
    const float fMiddle = float(kGroundQuads) * 0.5f;
    const Vec3 vOffset(fMiddle - vCentre.x, fMiddle - vCentre.y, 0.0f);
    Transform moved = args.transform;
    moved.setPosition(moved.getPosition() + vOffset);
    entity.setTransform(moved);
    box = Aabb::fromMinMax(box.m_min + vOffset, box.m_max + vOffset);
  }
  if (m_bDontOverwrite && FileUtil::pathExists(sIcon)) return;
  // Seen as a blueprint is: the camera looks at the middle of the box, wherever its origin lies.
  // Decals are handed to the renderer anew for every frame it draws.
  plotsmith::EntityTypeI* pDecals = m_pEntities->getKind(plotsmith::EntityTypeId_Decal);
  const auto fnSubmitDecals = [pDecals] {
    if (pDecals != nullptr) pDecals->update(0.1f);
  };
  if (!entityicons::drawBoxIcon(*m_pIconGenerator, sIcon, box.m_min, box.m_max, fnSubmitDecals))
    return fail();
  m_pEntities->destroyEntity(entity, false);
}

void PrefabIconProcess::finish() {
  m_pIconGenerator.reset();
  m_pEntities.reset();
  dropDecalGround();
  m_pGround.reset();
  m_pCollision.reset();
  m_pShapes.reset();
}

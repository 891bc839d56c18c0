/*
 * Draws an icon for each blueprint the data library lists. init must have succeeded before process
 * runs, since it makes the icon generator and sees to the shape database and transforms. process
 * hands one path after another to renderBlueprint, which reads the file, has buildScene put its
 * bodies into render scene 0, draws the picture and empties the scene through clearScene. The
 * scene members are therefore reused but hold one blueprint at a time, and a blueprint that fails
 * is counted while the walk goes on. finish releases what was made and can be called repeatedly,
 * as the destructor calls it too.
 */
#include "Kilnworks/BlueprintIconProcess.h"

#include "Kilnworks/EntityIconProcesses.h"
#include "Kilnworks/IconTextures.h"
#include "Kilnworks/Kilnworks.h"

#include "Resources/ResourceManager.h"
#include "core/Log.h"
#include "core/ShapeGridData.h"
#include "core/Util.h"
#include "core/io/DirectoryManager.h"
#include "core/io/FileUtil.h"
#include "editor/DataLibrary.h"
#include "renderer/DynamicShapeGroup.h"
#include "renderer/DynamicShapeRenderSystem.h"
#include "renderer/IconGenerator.h"
#include "renderer/RenderScene.h"
#include "renderer/RenderStateManager.h"
#include "renderer/ShapeGroup.h"
#include "renderer/ShapeRendering.h"
#include "renderer/TransformManager.h"
#include "request/BlueprintVisuals.h"
#include "shape/ShapeDefinition.h"
#include "shape/ShapeManager.h"
#include "ugc/UgcBase.h"
#include "ugc/UgcManager.h"

#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <exception>

namespace {

// The transform ids of the blueprint's bodies (ids of our own), one per body.
constexpr uint32_t kFirstTransformId = 0x4B424900u;

} // namespace

BlueprintIconProcess::BlueprintIconProcess() {
  // Read once here, so the whole run keeps to one answer; without a Kilnworks object icons are
  // overwritten.
  if (g_rigworkKilnworks != nullptr) m_bDontOverwrite = g_rigworkKilnworks->dontOverwriteIcons();
}

// Defined here, where the types the header only declares are complete, as the unique pointers need
// for deletion.
BlueprintIconProcess::~BlueprintIconProcess() { finish(); }

std::string BlueprintIconProcess::iconPathOf(const std::string& sBlueprintPath,
                                             const std::string& sContentRoot) {
  // A given content root wins over the path's own data key. With root R, the file a/cart.blueprint
  // gives R/Gui/BlueprintIcons/cart.png.
  const std::string sRoot =
      sContentRoot.empty() ? DirectoryManager::findKeyForPath(sBlueprintPath) : sContentRoot;
  if (sRoot.empty()) return {};
  return sRoot + kFolderName + FileUtil::getFileNameWithoutExtension(sBlueprintPath) + ".png";
}

bool BlueprintIconProcess::init(const std::string& sPath) {
  if (!sPath.empty()) {
    if (g_rigworkUgcManager == nullptr) return false;
    m_pContent = g_rigworkUgcManager->addContentItem(sPath, 0);
    if (!m_pContent) return false;
  }
  // Exactly one of the two flags is true: the built-in roots for an empty path, the content's
  // otherwise.
  if (g_rigworkKilnworks != nullptr) g_rigworkKilnworks->setContentRoots(sPath.empty(), !sPath.empty());
  // Has to come before the shape manager is used below without a null check.
  m_pShapes = entityicons::makeShapeDatabaseIfNone();
  // Owned only when the program has no transform manager; finish then leaves a manager of the
  // program's own alone.
  if (g_rigworkTransformManager == nullptr) m_pTransforms = std::make_unique<TransformManager>();
  g_rigworkShapeManager->registerNewShapeRenderables(true);
  if (!g_rigworkShapeManager->isShapeRenderingInitialized()) g_rigworkShapeManager->initShapeRendering();
  m_pIconGenerator = std::make_unique<IconGenerator>();
  return true;
}

void BlueprintIconProcess::process(const std::string& /*sArgument*/) {
  // Runs before the first icon is written, so that it cannot remove icons of this run.
  entityicons::clearRunIcons(m_pContent.get(), kFolderName, m_bDontOverwrite);
  DataLibrary* pLibrary = DataLibrary::pInstance;
  if (pLibrary == nullptr) return;
  // The walk takes the whole list: the scan started for it has ended first.
  pLibrary->finishLoad();
  const std::vector<uint64_t> vecKeys = pLibrary->getBlueprintKeys();
  // A content without such files is a content of other things; the built-in run asked for exactly
  // these icons and fails without any.
  if (vecKeys.empty() && !m_pContent) {
    RW_LOG_ERROR("No \".blueprint\" file was found in the data folders; no blueprint icon was made");
    refuseWork();
    return;
  }
  for (size_t i = 0; i < vecKeys.size(); ++i) {
    std::string sPath = pLibrary->getPath(vecKeys[i]);
    // Done once here, so the progress frame, the key lookup and the log lines see the same form of
    // the path.
    std::replace(sPath.begin(), sPath.end(), '\\', '/');
    if (g_rigworkKilnworks != nullptr)
      g_rigworkKilnworks->frame("Generating Blueprint Icons", sPath, i, vecKeys.size());
    renderBlueprint(sPath);
  }
}

void BlueprintIconProcess::renderBlueprint(const std::string& sPath) {
  const std::string sName = FileUtil::getFileNameWithoutExtension(sPath);
  // Without a content the empty root makes iconPathOf look for the data key in the blueprint's
  // path.
  const std::string sIcon = iconPathOf(sPath, m_pContent ? m_pContent->m_sDirectoryKey : std::string());
  if (sIcon.empty()) {
    RW_LOG_ERROR("Path to blueprint must contain a directory key: ");
    countFailure();
    return;
  }
  // Up to and including the last slash, so the folder can be created before the picture is
  // written.
  const std::string sFolder = sIcon.substr(0, sIcon.rfind('/') + 1);
  if (!FileUtil::pathExists(sFolder)) DirectoryManager::createDirectories(sFolder);
  BlueprintVisuals visuals;
  bool bRead = false;
  Json::Value root;
  // An exception from a malformed file ends here and leaves bRead false, so it costs one icon and
  // not the rest of the walk.
  try {
    bRead = loadJsonFile(sPath, root) && readBlueprintVisuals(root, visuals) && !visuals.vecBodies.empty();
  } catch (const std::exception& e) {
    RW_LOG_ERROR("The blueprint '", sPath, "' does not read: ", e.what());
  }
  // buildScene can fail with part of the scene made, hence the clearing in this branch too.
  if (!bRead || !buildScene(visuals)) {
    RW_LOG_ERROR("Failed to create icon for blueprint with name: ", sName,
                 " because the blueprint could not be created!");
    countFailure();
    clearScene();
    return;
  }
  // One axis with some extent is enough: (0, 0, 0)-(4, 0, 0) passes, while a box with equal
  // corners, or with NaN-like emptiness on no axis but inverted on all three, fails.
  if (!(visuals.minCell.x < visuals.maxCell.x || visuals.minCell.y < visuals.maxCell.y ||
        visuals.minCell.z < visuals.maxCell.z)) {
    RW_LOG_ERROR("Failed to create icon for blueprint with name: ", sName,
                 " because it did not have a valid bounding box!");
    countFailure();
    clearScene();
    return;
  }
  // A kept icon is neither redrawn nor a failure, though its blueprint has been read and built by
  // now and could have failed there. The bounds are scaled from cells by 0.25, so cell 8 lies at
  // 2.0.
  if (!(m_bDontOverwrite && FileUtil::pathExists(sIcon)) &&
      !entityicons::drawBoxIcon(*m_pIconGenerator, sIcon, Vec3(visuals.minCell) * 0.25f,
                                Vec3(visuals.maxCell) * 0.25f))
    countFailure();
  clearScene();
}

bool BlueprintIconProcess::buildScene(const BlueprintVisuals& visuals) {
  clearScene();
  if (g_rigworkTransformManager == nullptr || g_rigworkRenderStateManager == nullptr) return false;
  // The render system is built on a reference to this group, so the group is made first and
  // clearScene destroys it last.
  m_pShapeGroup = std::make_unique<rend::DynamicShapeGroup>();
  // The passes a creation of the world is drawn in (not the ghosts' and visualisations').
  m_pShapeRenderSystem = std::make_unique<rend::DynamicShapeRenderSystem>(*m_pShapeGroup);
  m_pShapeRenderSystem->setEnabled(true);
  // Remembered because clearScene may take the system out of the scene only if it was put in.
  m_bRenderSystemListed =
      g_rigworkRenderStateManager->getScene(0).addRenderSystem(m_pShapeRenderSystem.get());
  std::vector<TextureResource*> vecTextures;
  std::vector<uint8_t> vecTilings;
  // Gathers each tiling of the block shapes once, so blocks sharing a tiling start its textures a
  // single time.
  for (const auto& [uuid, iCount] : visuals.mapItemCounts)
    if (const ShapeDefinition* pShape = g_rigworkShapeManager->findDefinition(uuid))
      if ((g_rigworkShapeManager->getShapeFlags(uuid) & ShapeFlag::Block) != 0 &&
          std::find(vecTilings.begin(), vecTilings.end(), pShape->m_blockTextures.m_uTiling) ==
              vecTilings.end())
        vecTilings.push_back(pShape->m_blockTextures.m_uTiling);
  for (uint8_t uTiling : vecTilings)
    icontextures::startBlockTextures(uTiling, vecTextures);
  for (const BlueprintBodyVisual& body : visuals.vecBodies) {
    // Ids count up from the first by the number already made: 0x4B424900, then 0x4B424901. They
    // start over for the next blueprint because clearScene empties the list.
    const uint32_t uId = kFirstTransformId + uint32_t(m_vecTransformIds.size());
    // Rotation applies first and the shift to the body's origin second; the other order would
    // swing the origin around as well.
    const Mat4 local(glm::translate(glm::mat4(1.0f), glm::vec3(body.origin)) *
                     glm::mat4_cast(glm::quat(body.rotation)));
    const uint32_t uIndex = g_rigworkTransformManager->createTransform(uId, TransformKind_Custom, local);
    // Noted before addBody can fail, so that clearScene destroys the transform of a skipped body
    // too.
    m_vecTransformIds.push_back(uId);
    g_rigworkTransformManager->setTransform(uIndex, local);
    const uint32_t uBody = m_pShapeGroup->addBody(rend::BodyKind_Moving);
    // A refused body is left out and the others go on; the build fails only when no body at all
    // was added.
    if (uBody == rend::kInvalidRenderId) continue;
    m_vecBodies.push_back(uBody);
    m_pShapeGroup->setTransformIndex(uBody, uIndex);
    if (body.pGrid) m_pShapeGroup->setShapeGrid(uBody, body.pGrid);
    for (const BlueprintPartVisual& part : body.vecParts) {
      const bool bSlant = (part.uFlags & BlueprintPartVisual::kSlant) != 0;
      // Starts the textures of parts and joints drawn by a renderable of their own; slants are not
      // looked up here.
      if (!bSlant && g_rigworkShapeRendering != nullptr)
        if (const PartRenderable* pPart = g_rigworkShapeRendering->getPartRenderable(part.uuid))
          if (pPart->m_pRenderable) icontextures::startRenderableTextures(*pPart->m_pRenderable, vecTextures);
      const uint64_t uShape = rend::addPart(
          *m_pShapeGroup, uBody, part.uuid, part.position, part.rotation, Vec3(part.size), part.uColor,
          rend::partKindFlags((part.uFlags & BlueprintPartVisual::kJoint) != 0, bSlant));
      if (uShape != rend::kInvalidShapeRenderId) m_pShapeGroup->bindShapeAnimation(uShape, false);
    }
  }
  // One upload after the loop covers the transforms of all bodies.
  g_rigworkTransformManager->uploadBuffers();
  // A texture that failed is counted as a failure, yet the icon is still drawn, since the return
  // value depends on the bodies alone.
  if (const TextureResource* pFailed = icontextures::settleTextures(vecTextures)) {
    RW_LOG_ERROR("A texture of the blueprint's icon did not load: ", icontextures::textureName(*pFailed));
    countFailure();
  }
  return !m_vecBodies.empty();
}

void BlueprintIconProcess::clearScene() {
  // The scene was given a raw pointer, so the system must leave it before being destroyed below.
  if (m_pShapeRenderSystem && m_bRenderSystemListed && g_rigworkRenderStateManager != nullptr)
    g_rigworkRenderStateManager->getScene(0).removeRenderSystem(m_pShapeRenderSystem.get());
  m_bRenderSystemListed = false;
  if (m_pShapeGroup)
    for (uint32_t uBody : m_vecBodies)
      m_pShapeGroup->removeBody(uBody);
  m_vecBodies.clear();
  m_pShapeRenderSystem.reset();
  m_pShapeGroup.reset();
  // Transforms go after the bodies that refer to them by index.
  if (g_rigworkTransformManager != nullptr)
    for (uint32_t uId : m_vecTransformIds)
      g_rigworkTransformManager->destroyTransform(uId, TransformKind_Custom);
  m_vecTransformIds.clear();
}

void BlueprintIconProcess::finish() {
  // Comes first because it still needs the transform manager, which may be the one released at the
  // end here.
  clearScene();
  m_pIconGenerator.reset();
  m_pShapes.reset();
  m_pTransforms.reset();
}

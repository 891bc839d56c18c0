/*
 * Draws icons of assets, harvestables, nodes and voxel meshes: each item is created alone under id
 * 0, framed by an orthographic camera, rendered until its picture stops changing, and removed
 * before the next takes the same id. The entityicons functions hold the shared camera, folder and
 * rendering steps. The asset, harvestable and node processes share one init and finish, which call
 * createKind and destroyKind; the voxel mesh process has its own. With a content loaded, those
 * three draw only the items that carry its id, otherwise those with a default id.
 */
#include "Kilnworks/EntityIconProcesses.h"

#include "Kilnworks/Kilnworks.h"
#include "PlotsmithCommon/AssetEntityType.h"
#include "PlotsmithCommon/EntityCreateArgs.h"
#include "PlotsmithCommon/HarvestableEntityType.h"
#include "PlotsmithCommon/KindCatalogue.h"
#include "PlotsmithCommon/NodeDefinitions.h"
#include "PlotsmithCommon/NodeEntityType.h"
#include "PlotsmithCommon/VoxelMeshEntityType.h"
#include "Resources/ResourceManager.h"
#include "core/Log.h"
#include "core/io/DirectoryManager.h"
#include "core/io/FileUtil.h"
#include "core/math/Transform.h"
#include "renderer/IconGenerator.h"
#include "renderer/ImpostorManager.h"
#include "renderer/RenderStateManager.h"
#include "renderer/Renderable.h"
#include "renderer/RenderableList.h"
#include "renderer/RenderableUtil.h"
#include "shape/ShapeManager.h"
#include "ugc/UgcBase.h"
#include "ugc/UgcManager.h"

#include <FreeImage.h>
#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <cfloat>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace fs = std::filesystem;

namespace entityicons {

// Both the placing of an item and the matrix used to frame it take the rotation from here, so the
// projection fits the model as it is drawn.
Quat itemRotation() { return Quat(0.70710677f, 0.70710677f, 0.0f, 0.0f); }

// Both eyes lie on one line through the target, about 1500 and 7500 from the origin. Under an
// orthographic projection the distance does not change an item's size, only its depth, so the far
// eye needs the far plane that goes with it.
Mat4 itemView(bool bFar) {
  const glm::vec3 eye =
      bFar ? glm::vec3(-3768.8916f, -3768.8916f, 5276.4482f) : glm::vec3(-753.7783f, -753.7783f, 1055.2897f);
  return Mat4(glm::lookAtRH(eye, glm::vec3(0.5f, 0.5f, -0.7f), glm::vec3(0.0f, 0.0f, 1.0f)));
}

// Takes points as flat x, y, z triples and fits a square around their extent in view space, so
// that icons are not stretched. The longer side sets the size with a 5 % margin at each end, and
// the shorter side is centred.
Mat4 framingProjection(const std::vector<float>& vecPoints, const Mat4& model, const Mat4& view, float fNear,
                       float fFar) {
  float fMinX = FLT_MAX, fMinY = FLT_MAX, fMaxX = -FLT_MAX, fMaxY = -FLT_MAX;
  const glm::mat4 modelView = glm::mat4(view) * glm::mat4(model);
  // Adding to i instead of subtracting from size() avoids unsigned wrap-around on an empty list,
  // and drops an incomplete triple at the end.
  for (size_t i = 0; i + 2 < vecPoints.size(); i += 3) {
    const glm::vec4 p = modelView * glm::vec4(vecPoints[i], vecPoints[i + 1], vecPoints[i + 2], 1.0f);
    fMinX = std::min(fMinX, p.x);
    fMaxX = std::max(fMaxX, p.x);
    fMinY = std::min(fMinY, p.y);
    fMaxY = std::max(fMaxY, p.y);
  }
  if (fMinX > fMaxX) {
    // Nothing to frame: a unit square about the origin, so that the projection stays finite.
    fMinX = fMinY = -0.5f;
    fMaxX = fMaxY = 0.5f;
  }
  float fWidth = fMaxX - fMinX, fHeight = fMaxY - fMinY;
  if (!(std::max(fWidth, fHeight) > 0.0f)) {
    // A single spot: a unit square around it.
    fMinX -= 0.5f;
    fMinY -= 0.5f;
    fWidth = fHeight = 1.0f;
  }
  float fLeft, fRight, fBottom, fTop;
  // For an extent of 2 by 1 starting at (0, 0) the margin is 0.1: left is -0.1, right 2.1, bottom
  // 0.5 - 1 - 0.1 = -0.6 and top 1.6, a square of side 2.2.
  if (fWidth > fHeight) {
    const float fMargin = 0.05f * fWidth;
    fLeft = fMinX - fMargin;
    fRight = fMinX + fWidth + fMargin;
    fBottom = fMinY + fHeight / 2.0f - fWidth / 2.0f - fMargin;
    fTop = fMinY + fHeight / 2.0f + fWidth / 2.0f + fMargin;
  } else {
    const float fMargin = 0.05f * fHeight;
    fLeft = fMinX + fWidth / 2.0f - fHeight / 2.0f - fMargin;
    fRight = fMinX + fWidth / 2.0f + fHeight / 2.0f + fMargin;
    fBottom = fMinY - fMargin;
    fTop = fMinY + fHeight + fMargin;
  }
  return Mat4::orthographic(fLeft, fRight, fBottom, fTop, fNear, fFar);
}

// The three low bits of i choose the maximum on x, y and z: i = 5 (binary 101) gives the corner
// (max x, min y, max z).
std::vector<float> boxCorners(const Vec3& vMin, const Vec3& vMax) {
  std::vector<float> vecPoints;
  for (int i = 0; i < 8; ++i)
    vecPoints.insert(vecPoints.end(),
                     {(i & 1) ? vMax.x : vMin.x, (i & 2) ? vMax.y : vMin.y, (i & 4) ? vMax.z : vMin.z});
  return vecPoints;
}

// Removes the regular files directly in the folder and leaves subfolders alone. An invalid path or
// a missing folder is no error and does nothing.
void clearIconFolder(const std::string& sFolder) {
  if (!DirectoryManager::validatePath(sFolder, "")) return;
  const fs::path folder = fs::u8path(DirectoryManager::resolvePath(sFolder));
  std::error_code error;
  if (!fs::is_directory(folder, error)) return;
  // The files are listed before any is removed, because whether a directory iterator still reports
  // entries removed during the walk is unspecified.
  std::vector<fs::path> vecFiles;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder, error))
    if (entry.is_regular_file(error)) vecFiles.push_back(entry.path());
  // remove also returns false, without an error, for a file that is already gone; only a real
  // error is logged.
  for (const fs::path& file : vecFiles)
    if (!fs::remove(file, error) && error)
      RW_LOG_ERROR("failed to remove file: '", file.string(), "' errorcode: ", error.message());
}

// Renders the icon over the same file until two renders in a row give identical bytes, which takes
// at least two renders and at most eight. A picture still changing at the eighth is accepted;
// false means that a render itself failed.
bool renderSettledIcon(IconGenerator& generator, const std::string& sPath, const Mat4& view,
                       const Mat4& projection, float fNear, float fFar,
                       const std::function<void()>& fnBeforeEachRender) {
  constexpr int kMaxRenders = 8;
  const fs::path file = fs::u8path(DirectoryManager::resolvePath(sPath));
  std::string sLast;
  for (int i = 0; i < kMaxRenders; ++i) {
    if (g_rigworkResourceManager != nullptr) {
      g_rigworkResourceManager->finishLoadTasks();
      g_rigworkResourceManager->update();
    }
    // Called after the resource update and right before each render, so that a caller's changes
    // are in every attempt; it may be empty.
    if (fnBeforeEachRender) fnBeforeEachRender();
    if (!generator.renderIcon(sPath, view, projection, fNear, fFar, float(kIconSize), float(kIconSize),
                              kSupersampling, ~0ull, kBackground))
      return false;
    std::ifstream in(file, std::ios::binary);
    std::string sBytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The first render has nothing to compare with, as sLast is still empty.
    if (i > 0 && sBytes == sLast) break;
    sLast = std::move(sBytes);
  }
  return true;
}

// The names are joined without a separator, so the folder name has to begin with a slash:
// "/Gui/NodeIcons/" gives "$GAME_DATA/Gui/NodeIcons/" and so on.
std::vector<std::string> builtInFolders(const std::string& sFolderName) {
  std::vector<std::string> vecFolders;
  for (const char* szRoot : {"$GAME_DATA", "$SURVIVAL_DATA", "$CHALLENGE_DATA"})
    vecFolders.push_back(szRoot + sFolderName);
  return vecFolders;
}

// A run for one content clears only that content's folder and returns before the built-in ones; a
// run without content clears the folder under all three built-in roots. Nothing is cleared when
// existing icons are to be kept.
void clearRunIcons(const UgcBase* pContent, const std::string& sFolderName, bool bDontOverwrite) {
  if (bDontOverwrite) return;
  if (pContent != nullptr) {
    const std::string sFolder = pContent->m_sDirectoryKey + sFolderName;
    if (DirectoryManager::validatePath(sFolder, "") && FileUtil::pathExists(sFolder))
      clearIconFolder(sFolder);
    return;
  }
  for (const std::string& sFolder : builtInFolders(sFolderName))
    clearIconFolder(sFolder);
}

// Looks at the centre of the box from a distance that grows with its diagonal. A box from (0, 0,
// 0) to (2, 2, 1) has the diagonal 3, so fG is 1.5, the centre (1, 1, 0.5), the eye (-0.5, -0.5,
// 2.6) and the frame 1.575 to each side. vMin must be the lower corner and the box needs some
// extent, or the eye would fall on the centre and leave no viewing direction.
BoxCamera boxCamera(const Vec3& vMin, const Vec3& vMax) {
  constexpr float kFrameMargin = 0.05f;
  const Vec3 vCentre = vMin + glm::abs(vMax - vMin) / 2.0f;
  const float fG = glm::length(vMax - vMin) / 2.0f;
  const Vec3 vEye(vCentre.x - fG, vCentre.y - fG, vCentre.z + 1.4f * fG);
  BoxCamera camera;
  camera.view = Mat4(glm::lookAtRH(glm::vec3(vEye), glm::vec3(vCentre), glm::vec3(0.0f, 0.0f, 1.0f)));
  // The half diagonal bounds every view of the box, but a flat box seen along its diagonal fills
  // it edge to edge: 5 % more on each side keeps its corners off the icon's border.
  const float fFrame = fG * (1.0f + kFrameMargin);
  camera.projection = Mat4::orthographic(-fFrame, fFrame, -fFrame, fFrame, kBoxNearPlane, kBoxFarPlane);
  return camera;
}

// True when every pixel equals the first one. A picture that cannot be loaded or converted counts
// as not blank, so the caller does not discard it on that ground.
bool isBlankPicture(const std::string& sPath) {
  const std::string sFile = DirectoryManager::resolvePath(sPath);
  FIBITMAP* pLoaded = FreeImage_Load(FreeImage_GetFileType(sFile.c_str(), 0), sFile.c_str(), 0);
  if (pLoaded == nullptr) return false;
  // With 32 bits per pixel a whole pixel can be compared as one integer. The conversion returns a
  // new bitmap, so the loaded one and the converted one are each unloaded.
  FIBITMAP* pPicture = FreeImage_ConvertTo32Bits(pLoaded);
  FreeImage_Unload(pLoaded);
  if (pPicture == nullptr) return false;
  const unsigned uWidth = FreeImage_GetWidth(pPicture), uHeight = FreeImage_GetHeight(pPicture);
  const auto* pFirst = reinterpret_cast<const uint32_t*>(FreeImage_GetScanLine(pPicture, 0));
  // A picture without pixels has no first one to read; the loops below then do not run.
  const uint32_t uFirst = uWidth > 0 && uHeight > 0 ? pFirst[0] : 0;
  bool bBlank = true;
  for (unsigned y = 0; y < uHeight && bBlank; ++y) {
    const auto* pRow = reinterpret_cast<const uint32_t*>(FreeImage_GetScanLine(pPicture, int(y)));
    for (unsigned x = 0; x < uWidth && bBlank; ++x)
      bBlank = pRow[x] == uFirst;
  }
  FreeImage_Unload(pPicture);
  return bBlank;
}

// Logs each failure but leaves the counting to the caller, who learns of it from the false result.
bool drawBoxIcon(IconGenerator& generator, const std::string& sIcon, const Vec3& vMin, const Vec3& vMax,
                 const std::function<void()>& fnBeforeEachRender) {
  const BoxCamera camera = boxCamera(vMin, vMax);
  if (g_rigworkResourceManager != nullptr) g_rigworkResourceManager->finishLoadTasks();
  if (!renderSettledIcon(generator, sIcon, camera.view, camera.projection, kBoxNearPlane, kBoxFarPlane,
                         fnBeforeEachRender)) {
    RW_LOG_ERROR("The icon '", sIcon, "' could not be drawn");
    return false;
  }
  // A picture of the background alone shows nothing of its item (one made of what the icon scene
  // does not draw, such as water): it is not kept, and the item is named as failed.
  if (isBlankPicture(sIcon)) {
    RW_LOG_ERROR("The icon '", sIcon, "' shows nothing but the background; it is not kept");
    // With an error code the removal cannot throw for a file that will not go; the icon is
    // reported as failed either way.
    std::error_code error;
    fs::remove(fs::u8path(DirectoryManager::resolvePath(sIcon)), error);
    return false;
  }
  return true;
}

// Shows a model for as long as the object lives. m_pList is set only when the model has loaded and
// has the one material category that the instance data below is laid out for, so a null list means
// that nothing is shown.
ShownModel::ShownModel(const std::string& sRenderable, const Transform& transform, uint32_t uColour) {
  rend::RenderableLoadOptions options;
  m_pRenderable = RenderableUtil::loadRenderable(sRenderable, options);
  if (!m_pRenderable || g_rigworkRenderStateManager == nullptr ||
      m_pRenderable->m_eMaterialCategory != rend::InstanceDataPartsFulltransform::kCategory)
    return;
  m_pList = g_rigworkRenderStateManager->getRenderableList(m_pRenderable->m_eScene);
  if (m_pList == nullptr) return;
  rend::InstanceDataPartsFulltransform data;
  // The colour takes the first four bytes of the instance data; memcpy writes them without any
  // demand on the array's alignment.
  std::memcpy(data.arrBytes.data(), &uColour, sizeof(uColour));
  m_pRenderable->addInstance(transform, data);
  m_pList->addRenderable(m_pRenderable.get());
}

// The list was given a raw pointer, so the renderable leaves the list before it is destroyed. One
// that loaded but was never listed is still destroyed.
ShownModel::~ShownModel() {
  if (m_pList != nullptr) m_pList->removeRenderable(m_pRenderable.get());
  if (m_pRenderable) m_pRenderable->destroy();
}

// Packs the first element into the highest byte, rounding to the nearest step: {1, 0.5, 0, 1}
// becomes 255, 128, 0, 255, that is 0xFF8000FF. Clamping keeps a value outside 0 to 1 from
// spilling into the neighbouring byte.
uint32_t colourWord(const std::array<float, 4>& colour) {
  uint32_t uColour = 0;
  for (int i = 0; i < 4; ++i)
    uColour = uColour << 8 | uint32_t(std::clamp(colour[i], 0.0f, 1.0f) * 255.0f + 0.5f);
  return uColour;
}

// Null means that a shape manager already exists, not that making one failed. Otherwise the caller
// owns the new one and keeps it for as long as shapes are needed.
std::unique_ptr<ShapeManager> makeShapeDatabaseIfNone() {
  if (g_rigworkShapeManager != nullptr) return nullptr;
  auto pShapes = std::make_unique<ShapeManager>();
  pShapes->loadGameShapeSets();
  pShapes->loadSurvivalShapeSets();
  pShapes->loadChallengeShapeSets();
  return pShapes;
}

} // namespace entityicons

namespace {

void report(const std::string& sTitle, const std::string& sDetail, uint64_t uIndex, uint64_t uCount) {
  if (g_rigworkKilnworks != nullptr) g_rigworkKilnworks->frame(sTitle, sDetail, uIndex, uCount);
}

// The icon folder exists before the icon is written (its creation's failure shows when the icon is).
void makeFolder(const std::string& sFolder) {
  if (!FileUtil::pathExists(sFolder)) DirectoryManager::createDirectories(sFolder);
}

Mat4 rotationMatrix() { return Mat4(glm::mat4_cast(glm::quat(entityicons::itemRotation()))); }

Transform itemTransform() { return Transform(Vec3(0.0f), entityicons::itemRotation(), Vec3(1.0f)); }

// Whether an icon may be drawn: a valid data path, and not one that is kept.
bool mayDraw(const std::string& sPath, bool bDontOverwrite) {
  return DirectoryManager::validatePath(sPath, "") &&
         !(bDontOverwrite && DirectoryManager::pathExists(sPath));
}

} // namespace

EntityIconProcess::EntityIconProcess() {
  if (g_rigworkKilnworks != nullptr) m_bDontOverwrite = g_rigworkKilnworks->dontOverwriteIcons();
}

EntityIconProcess::~EntityIconProcess() = default;

// An empty path leaves m_pContent null, which the later steps read as a run over the built-in
// items. The content has to be set before createKind, which chooses what to load by it. False is
// returned before anything is built.
bool EntityIconProcess::init(const std::string& sPath) {
  if (!sPath.empty()) {
    if (g_rigworkUgcManager == nullptr) return false;
    m_pContent = g_rigworkUgcManager->addContentItem(sPath, 0);
    if (!m_pContent) return false;
  }
  m_pIconGenerator = std::make_unique<IconGenerator>();
  createKind();
  if (g_rigworkResourceManager != nullptr) g_rigworkResourceManager->finishLoadTasks();
  return true;
}

// The runner also calls this after a failed init, when both the kind and the generator are still
// null, so destroyKind has to accept that.
void EntityIconProcess::finish() {
  destroyKind();
  m_pIconGenerator.reset();
}

// Logs and counts a failure itself, so the process methods ignore the result and go on with the
// next item.
bool EntityIconProcess::drawIcon(const std::string& sPath, const Mat4& view, const Mat4& projection,
                                 float fFar) {
  if (g_rigworkResourceManager != nullptr) g_rigworkResourceManager->finishLoadTasks();
  if (m_pIconGenerator && entityicons::renderSettledIcon(*m_pIconGenerator, sPath, view, projection,
                                                         entityicons::kNearPlane, fFar))
    return true;
  RW_LOG_ERROR("The icon '", sPath, "' could not be drawn");
  countFailure();
  return false;
}

// Drives the impostor cache by hand until it is complete or kImpostorFrames steps have passed;
// only a run for a content does this. However many impostors are missing at the end, they count as
// one failure.
void EntityIconProcess::waitForImpostors(const std::string& sTitle) {
  if (!m_pContent || g_rigworkRenderStateManager == nullptr) return;
  ImpostorManager& impostors = g_rigworkRenderStateManager->getImpostorManager();
  rend::Renderer* pRenderer = g_rigworkRenderStateManager->getRenderer();
  const bool bWasProcessing = impostors.isProcessing();
  impostors.setProcessing(true);
  uint64_t uFrame = 0;
  auto step = [&] {
    if (g_rigworkResourceManager != nullptr) g_rigworkResourceManager->update();
    impostors.processPending(uFrame++, pRenderer);
  };
  // One step runs before the first test, so that completeness is not judged before any pending
  // work was looked at.
  step();
  while (!impostors.isCachingComplete() && uFrame < kImpostorFrames) {
    report(sTitle, "", impostors.getReadyCount(), impostors.getCacheableCount());
    step();
  }
  if (!impostors.isCachingComplete()) {
    RW_LOG_ERROR("The impostors of ", m_pContent->m_sName,
                 " were not all cached: ", impostors.getReadyCount(), " of ", impostors.getCacheableCount());
    countFailure();
  }
  // Puts back the state found on entry, as the impostor manager is shared with the rest of the
  // renderer.
  impostors.setProcessing(bWasProcessing);
}

// With a content set, an invalid or missing folder clears nothing; the built-in folders are not
// touched in its place.
void EntityIconProcess::clearOldIcons(const std::string& sContentFolder, const std::string& sFolderName) {
  if (m_bDontOverwrite) return;
  if (m_pContent) {
    if (!sContentFolder.empty() && DirectoryManager::validatePath(sContentFolder, "") &&
        FileUtil::pathExists(sContentFolder))
      entityicons::clearIconFolder(sContentFolder);
    return;
  }
  for (const std::string& sFolder : entityicons::builtInFolders(sFolderName))
    entityicons::clearIconFolder(sFolder);
}

// ---- assets ----

AssetIconProcess::AssetIconProcess() = default;
AssetIconProcess::~AssetIconProcess() = default;
void AssetIconProcess::destroyKind() { m_pKind.reset(); }

// The content's sets are located first, then the kind is made from that content.
void AssetIconProcess::createKind() {
  if (m_pContent) m_pContent->locateAssetSets();
  m_pKind = plotsmith::makeKindForContent<plotsmith::AssetEntityType>(m_pContent);
}

void AssetIconProcess::process(const std::string& /*sArgument*/) {
  if (!m_pKind) return;
  clearOldIcons(m_pContent ? m_pContent->getAssetIconsPath() : std::string(), "/Gui/AssetIcons/");
  const Uuid contentId = m_pContent ? m_pContent->getLocalId() : Uuid();
  std::vector<Uuid> vecItems;
  // Hidden assets are dropped before the loop, so they count neither as icons nor in the progress
  // total. Assets of other contents are in the total and are skipped in the loop.
  for (const Uuid& uuid : m_pKind->getAssetOrder())
    if (const auto* pAsset = m_pKind->getAsset(uuid))
      if ((pAsset->uEditorFlags & plotsmith::AssetEntityType::kHiddenFlag) == 0) vecItems.push_back(uuid);
  const Mat4 view = entityicons::itemView(true);
  for (size_t i = 0; i < vecItems.size(); ++i) {
    const Uuid& uuid = vecItems[i];
    const plotsmith::AssetEntityType::EditorAsset* pAsset = m_pKind->getAsset(uuid);
    if (pAsset->contentUuid != contentId) continue;
    const std::vector<float> vecPoints = m_pKind->getAssetPoints(uuid);
    // Every asset uses instance id 0, so it must be removed at the end of each round. The early
    // continue below leaves nothing behind, since it is taken only when no instance exists.
    m_pKind->addInstance(0, uuid, Vec3(0.0f), entityicons::itemRotation(), Vec3(1.0f), Vec3(0.0f, 0.0f, 1.0f),
                         m_pKind->getDefaultColors(uuid, false));
    if (static_cast<terrain::AssetRendering&>(*m_pKind).findInstance(0) == nullptr) {
      RW_LOG_ERROR("Failed to create asset for uuid {", uuid.toString(), "}");
      countFailure();
      continue;
    }
    const std::string sFolder = m_pKind->getIconDirectory(uuid);
    makeFolder(sFolder);
    const Mat4 projection = entityicons::framingProjection(
        vecPoints, rotationMatrix(), view, entityicons::kNearPlane, entityicons::kFarPlaneFar);
    const std::string sPath = sFolder + uuid.toString() + ".png";
    report("Generating Asset Icons", sPath, i, vecItems.size());
    // Checked before mayDraw, so an asset without a mesh counts as failed even when an icon of it
    // already exists and is kept.
    if (vecPoints.empty()) {
      RW_LOG_ERROR("The icon of asset {", uuid.toString(), "} has no mesh to frame");
      countFailure();
    } else if (mayDraw(sPath, m_bDontOverwrite)) {
      drawIcon(sPath, view, projection, entityicons::kFarPlaneFar);
    }
    m_pKind->removeInstance(0);
  }
  waitForImpostors("Generating Asset Impostors");
}

// ---- harvestables ----

HarvestableIconProcess::HarvestableIconProcess() = default;
HarvestableIconProcess::~HarvestableIconProcess() = default;
void HarvestableIconProcess::destroyKind() { m_pKind.reset(); }

// Both sets are located because process draws harvestables and kinematics in the same run.
void HarvestableIconProcess::createKind() {
  if (m_pContent) {
    m_pContent->locateHarvestableSets();
    m_pContent->locateKinematicSets();
  }
  m_pKind = plotsmith::makeKindForContent<plotsmith::HarvestableEntityType>(m_pContent);
}

void HarvestableIconProcess::process(const std::string& /*sArgument*/) {
  if (!m_pKind) return;
  clearOldIcons(m_pContent ? m_pContent->m_sDirectoryKey + "/Gui/HarvestableIcons/" : std::string(),
                "/Gui/HarvestableIcons/");
  const Uuid contentId = m_pContent ? m_pContent->getLocalId() : Uuid();
  std::vector<std::shared_ptr<const plotsmith::HarvestableEntityType::HarvestableDesc>> vecItems =
      m_pKind->getHarvestables();
  // Kinematics are appended to the harvestables, so one loop, one icon folder and one progress
  // count serve both.
  for (const auto& pDesc : m_pKind->getKinematics())
    vecItems.push_back(pDesc);
  const Mat4 view = entityicons::itemView(true);
  for (size_t i = 0; i < vecItems.size(); ++i) {
    const plotsmith::HarvestableEntityType::HarvestableDesc& desc = *vecItems[i];
    if (desc.contentUuid != contentId) continue;
    if (desc.sRenderable.empty()) {
      // Nothing is drawn for it in the editor or the game either.
      RW_LOG(UTILS::LogFlag::Default, "Harvestable ", desc.sName, " {", desc.uuid.toString(),
             "} names no model: no icon");
      continue;
    }
    plotsmith::EntityCreateArgs args =
        plotsmith::EntityCreateArgs::makeHarvestable(desc.uuid, itemTransform(), 0, {}, {});
    // The id matches the destroy(0) at the end of the round. When create fails there is nothing to
    // destroy, so the loop may go straight on.
    args.id = 0;
    if (!m_pKind->create(args, {})) {
      RW_LOG_ERROR("Failed to create harvestable for uuid {", desc.uuid.toString(), "}");
      countFailure();
      continue;
    }
    // The call names no item, so it has to come after create and while this item is the only one
    // alive.
    const std::vector<float> vecPoints = m_pKind->getHarvestablePoints();
    const std::string sFolder = m_pKind->getIconDirectory(desc.uuid);
    makeFolder(sFolder);
    const Mat4 projection = entityicons::framingProjection(
        vecPoints, rotationMatrix(), view, entityicons::kNearPlane, entityicons::kFarPlaneFar);
    const std::string sPath = sFolder + desc.uuid.toString() + ".png";
    report("Generating Harvestable Icons", sPath, i, vecItems.size());
    if (vecPoints.empty()) {
      RW_LOG_ERROR("The icon of harvestable {", desc.uuid.toString(), "} has no mesh to frame");
      countFailure();
    } else if (mayDraw(sPath, m_bDontOverwrite)) {
      drawIcon(sPath, view, projection, entityicons::kFarPlaneFar);
    }
    m_pKind->destroy(0, false);
  }
  waitForImpostors("Generating Harvestable/Kinematics Impostors");
}

// ---- nodes ----

NodeIconProcess::NodeIconProcess() = default;
NodeIconProcess::~NodeIconProcess() = default;
void NodeIconProcess::destroyKind() { m_pKind.reset(); }

// The first two arguments are opposites: the catalogue lists either the built-in definitions or
// those of the content, not both.
void NodeIconProcess::createKind() {
  m_pKind = std::make_unique<plotsmith::NodeEntityType>(
      plotsmith::NodeCatalogue::listPaths(!m_pContent, bool(m_pContent), m_pContent.get()));
}

void NodeIconProcess::process(const std::string& /*sArgument*/) {
  if (!m_pKind) return;
  clearOldIcons(m_pContent ? m_pContent->m_sDirectoryKey + "/Gui/NodeIcons/" : std::string(),
                "/Gui/NodeIcons/");
  const Uuid contentId = m_pContent ? m_pContent->getLocalId() : Uuid();
  const auto& vecDescs = m_pKind->getCatalogue().getDescs();
  const Mat4 view = entityicons::itemView(false);
  uint64_t uBegun = 0;
  for (const std::unique_ptr<plotsmith::NodeDesc>& pDesc : vecDescs) {
    if (pDesc->contentUuid != contentId) continue;
    // Built-in nodes come from lists under several data roots, so each icon goes below the root of
    // the list that defines its node. A content has a single root.
    const std::string sRoot =
        m_pContent ? m_pContent->m_sDirectoryKey : DirectoryManager::findKeyForPath(pDesc->sSourceList);
    const std::string sFolder = sRoot + "/Gui/NodeIcons/";
    makeFolder(sFolder);
    plotsmith::EntityCreateArgs args =
        plotsmith::EntityCreateArgs::makeNode(itemTransform(), pDesc->vecTags, {});
    args.id = 0;
    m_pKind->create(args, {});
    // An empty box to start from; framingProjection turns a box without extent into a unit square.
    Aabb box = Aabb::fromMinMax(Vec3(0.0f), Vec3(0.0f));
    if (!m_pKind->exists(0) || !m_pKind->getBounds(0, box)) RW_ASSERT_TEXT("pNodeInstance");
    m_pKind->refresh();
    // The node's model stands where the node is, in its colour; a definition without a colour of
    // its own shows its icon colour (the editor's billboards').
    const std::array<float, 4> colour =
        pDesc->color[3] > 0.0f ? pDesc->color
                               : std::array<float, 4>{pDesc->billboardColor.x, pDesc->billboardColor.y,
                                                      pDesc->billboardColor.z, 1.0f};
    // Lives until the end of the round, so the model is still shown while drawIcon renders and is
    // gone before the next node's model appears.
    const entityicons::ShownModel model(
        pDesc->sRenderable.empty() ? plotsmith::NodeCatalogue::kDefaultRenderable : pDesc->sRenderable,
        itemTransform(), entityicons::colourWord(colour));
    const Mat4 projection =
        entityicons::framingProjection(entityicons::boxCorners(box.m_min, box.m_max), rotationMatrix(), view,
                                       entityicons::kNearPlane, entityicons::kFarPlaneNear);
    // The file is named after the node and not by uuid, so names need to be unique under one root.
    const std::string sPath = sFolder + pDesc->sName + "Icon.png";
    report("Generating Node Icons", sPath, uBegun++, vecDescs.size());
    if (mayDraw(sPath, m_bDontOverwrite)) drawIcon(sPath, view, projection, entityicons::kFarPlaneNear);
    m_pKind->destroy(0, false);
  }
}

// ---- voxel meshes ----

VoxelMeshProcess::VoxelMeshProcess() = default;
VoxelMeshProcess::~VoxelMeshProcess() = default;

// The path is ignored, as only the built-in mesh list is drawn. A list that does not load is
// counted, but init still succeeds, so process runs over whatever the library holds.
bool VoxelMeshProcess::init(const std::string& /*sPath*/) {
  m_pIconGenerator = std::make_unique<IconGenerator>();
  m_pKind = std::make_unique<plotsmith::VoxelMeshEntityType>();
  if (!m_pKind->loadVoxelMeshList(plotsmith::VoxelMeshEntityType::kGameVoxelMeshes)) countFailure();
  return true;
}

void VoxelMeshProcess::finish() {
  m_pKind.reset();
  m_pIconGenerator.reset();
}

void VoxelMeshProcess::process(const std::string& /*sArgument*/) {
  if (!m_pKind || !m_pIconGenerator) return;
  // Cleared on every run, which is why no check for icons to keep comes before the rendering
  // below.
  for (const std::string& sFolder : entityicons::builtInFolders(kFolderName))
    entityicons::clearIconFolder(sFolder);
  std::vector<Uuid> vecItems;
  // Entries without a mesh asset are left out here, so the progress total covers only meshes that
  // can be looked up.
  for (const Uuid& uuid : m_pKind->getLibrary())
    if (m_pKind->findMeshAsset(uuid) != nullptr) vecItems.push_back(uuid);
  const Mat4 view = entityicons::itemView(false);
  for (size_t i = 0; i < vecItems.size(); ++i) {
    const Uuid& uuid = vecItems[i];
    // With the mesh's own settings, so that a mesh that cuts terrain away shows in its red.
    plotsmith::EntityCreateArgs args =
        plotsmith::EntityCreateArgs::makeVoxelMesh(uuid, itemTransform(), 0, 0, false, 0, true);
    args.id = 0;
    if (!m_pKind->create(args, {})) {
      countFailure();
      continue;
    }
    const plotsmith::VoxelMeshEntityType::MeshAsset* pAsset = m_pKind->findMeshAsset(m_pKind->getMeshUuid(0));
    // Without an asset the box stays empty and the framing falls back to a unit square, so the
    // projection remains finite.
    Aabb box = Aabb::fromMinMax(Vec3(0.0f), Vec3(0.0f));
    if (pAsset != nullptr)
      box = pAsset->localBounds;
    else
      RW_LOG_ERROR("Failed to find bounding box for Voxel Mesh {", uuid.toString(), "}");
    const Mat4 projection =
        entityicons::framingProjection(entityicons::boxCorners(box.m_min, box.m_max), rotationMatrix(), view,
                                       entityicons::kNearPlane, entityicons::kFarPlaneNear);
    const std::string sFolder = m_pKind->getIconDirectory(uuid);
    // The directory comes without a closing slash here, unlike the asset and harvestable ones, so
    // it is added for the folder and again for the file.
    makeFolder(sFolder + "/");
    const std::string sPath = sFolder + "/" + uuid.toString() + ".png";
    report("Generating Voxel Mesh Icons", sPath, i, vecItems.size());
    const plotsmith::VoxelMeshEntityType::VoxelMeshInstance* pInstance = m_pKind->findVoxelMesh(0);
    // Takes the colour of the created instance, so the icon follows the mesh's own settings; the
    // additive colour stands in when there is no instance.
    const entityicons::ShownModel model(
        pAsset != nullptr ? pAsset->sRenderable : std::string(), itemTransform(),
        pInstance != nullptr ? pInstance->uColour : plotsmith::VoxelMeshEntityType::kAdditiveColour);
    // Tested before rendering, because without the model the render could still succeed and leave
    // a picture of the background.
    if (!model.isShown()) {
      RW_LOG_ERROR("The model of voxel mesh {", uuid.toString(), "} does not load: its icon is not drawn");
      countFailure();
    } else if (!entityicons::renderSettledIcon(*m_pIconGenerator, sPath, view, projection,
                                               entityicons::kNearPlane, entityicons::kFarPlaneNear)) {
      RW_LOG_ERROR("The icon '", sPath, "' could not be drawn");
      countFailure();
    }
    // Reached after a failed draw as well, so that id 0 is free for the next mesh.
    m_pKind->destroy(0, false);
  }
}

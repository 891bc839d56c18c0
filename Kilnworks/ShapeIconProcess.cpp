/*
 * Renders one picture per item of a data root or user content and packs the pictures into an icon
 * atlas. init chooses the icon set, collects the shapes and tools and builds the canvas and the
 * shape group, so it must succeed before process is called. process sets up one subject at a time
 * in the preview scene, queues its capture and lets the next progress frame carry it out. In
 * high-res mode the single pictures are the result and no atlas is built. finish releases it all
 * in dependency order.
 */
#include "Kilnworks/ShapeIconProcess.h"

#include "Kilnworks/IconCaptureCanvas.h"
#include "Kilnworks/IconFraming.h"
#include "Kilnworks/IconFramingPoints.h"
#include "Kilnworks/IconTextures.h"
#include "Kilnworks/ItemIconUtil.h"
#include "Kilnworks/Kilnworks.h"
#include "Kilnworks/KilnworksToolManager.h"

#include "Resources/ResourceManager.h"
#include "Resources/TextureResource.h"
#include "character/AnimatedMesh.h"
#include "core/Log.h"
#include "core/ShapeGridData.h"
#include "core/Util.h"
#include "core/UuidConstants.h"
#include "core/io/DirectoryManager.h"
#include "renderer/DynamicShapeGroup.h"
#include "renderer/DynamicShapeRenderSystem.h"
#include "renderer/RenderScene.h"
#include "renderer/RenderStateManager.h"
#include "renderer/Renderable.h"
#include "renderer/ShapeGroup.h"
#include "renderer/ShapeRendering.h"
#include "renderer/SlantRendering.h"
#include "renderer/TransformManager.h"
#include "request/BlueprintVisuals.h"
#include "shape/ShapeDataFiles.h"
#include "shape/ShapeDefinition.h"
#include "shape/ShapeManager.h"
#include "ugc/UgcBase.h"
#include "ugc/UgcManager.h"
#include "visualization/SkinnedModel.h"

#include <MyGUI.h>
#include <glm/gtc/matrix_transform.hpp>

#include <cstdio>
#include <filesystem>

namespace {

// The transform id of the icons' bodies (an id of our own).
constexpr uint32_t kIconTransformId = 0x4B494300u;
// The square root of 0.22: a block of 2 x 2 x 2 cells fills the picture.
constexpr float kBlockFrame = 0.4690416f;

// The preview rotation of a shape, or the icons' default turn for an item that is no shape.
Mat4 itemRotation(const ShapeDefinition* pShape) {
  const Quat rotation =
      pShape != nullptr ? pShape->m_previewRotation : KilnworksToolManager::defaultIconRotation();
  return Mat4(glm::mat4_cast(glm::quat(rotation)));
}

} // namespace

// Copied once, so run must have stored its options before this object is created.
ShapeIconProcess::ShapeIconProcess() {
  if (g_rigworkKilnworks != nullptr) {
    m_bHighRes = g_rigworkKilnworks->isHighRes();
    m_bDontOverwrite = g_rigworkKilnworks->dontOverwriteIcons();
  }
}

ShapeIconProcess::~ShapeIconProcess() { finish(); }

// Looks at the text before the first slash, or at the whole string without one:
// "$SURVIVAL_DATA/Objects" gives 4, and a root starting with "$CONTENT_" gives 32. Anything else
// unknown gives 0, for which iconSetOf has no name, so selectTarget refuses it.
uint32_t ShapeIconProcess::rootFlagOf(const std::string& sKey) {
  const std::string sRoot = sKey.substr(0, sKey.find('/'));
  if (sRoot == "$GAME_DATA") return 1;
  if (sRoot == "$CHALLENGE_DATA") return 2;
  if (sRoot == "$SURVIVAL_DATA") return 4;
  if (sRoot.rfind("$CONTENT_", 0) == 0) return 32;
  return 0;
}

std::string ShapeIconProcess::iconSetOf(uint32_t uRootFlag) {
  switch (uRootFlag) {
  case 1:
  case 32:
    return "ItemIconsSet0";
  case 2:
    return "ItemIconsSetChallenge0";
  case 4:
    return "ItemIconsSetSurvival0";
  case 8:
    return "ItemIconsSetFuture0";
  case 16:
    return "ItemIconsSetTest0";
  default:
    return {};
  }
}

// The camera stands about 76 units from its target, off a corner in negative x and y, and looks
// down at just under 45 degrees with z up. Under the orthographic blockProjection that distance
// does not change the size of the subject.
Mat4 ShapeIconProcess::iconView() {
  return Mat4(glm::lookAtRH(glm::vec3(-37.688915f, -37.688915f, 52.764484f), glm::vec3(0.5f, 0.5f, -0.7f),
                            glm::vec3(0.0f, 0.0f, 1.0f)));
}

// A fixed square from -0.469 to 0.469 on both axes, so that blocks and slants all come out at one
// scale. It is also the fallback frame for subjects that yield no points to fit.
Mat4 ShapeIconProcess::blockProjection() {
  return Mat4::orthographic(-kBlockFrame, kBlockFrame, -kBlockFrame, kBlockFrame,
                            ItemIconUtil::kIconNearPlane, ItemIconUtil::kIconFarPlane);
}

bool ShapeIconProcess::init(const std::string& sTargetDirectory) {
  m_sTargetDirectory = sTargetDirectory;
  // Each manager is created only where the engine has none, and is then owned here until finish.
  // The member is tested as well, so a repeated init does not make a second one. A shape manager
  // made here loads all three built-in shape sets, whatever the target is.
  if (!m_pTransforms && g_rigworkTransformManager == nullptr)
    m_pTransforms = std::make_unique<TransformManager>();
  if (!m_pShapes && g_rigworkShapeManager == nullptr) {
    m_pShapes = std::make_shared<ShapeManager>();
    m_pShapes->loadGameShapeSets();
    m_pShapes->loadSurvivalShapeSets();
    m_pShapes->loadChallengeShapeSets();
  }
  if (!m_pTools && g_rigworkToolManager == nullptr) m_pTools = std::make_shared<KilnworksToolManager>();
  m_view = iconView();
  RW_LOG(UTILS::LogFlag::Default, "Looking for: '", sTargetDirectory, "'");
  // The null test has to come first, since selectTarget uses the shape manager unchecked.
  // selectTarget also makes sure shape rendering is initialized before the shape group is built.
  if (g_rigworkShapeManager == nullptr || !selectTarget(sTargetDirectory)) return false;
  createCanvas();
  createShapeGroup();
  return true;
}

void ShapeIconProcess::createShapeGroup() {
  destroyShapeGroup();
  m_pShapeGroup = std::make_unique<rend::DynamicShapeGroup>();
  m_pShapeRenderSystem = std::make_unique<rend::DynamicShapeRenderSystem>(*m_pShapeGroup, ~0ull);
  m_pShapeRenderSystem->setEnabled(true);
  // Remembers whether the scene took the system, so that destroyShapeGroup removes it only if it
  // was listed.
  if (g_rigworkRenderStateManager != nullptr)
    m_bRenderSystemListed =
        g_rigworkRenderStateManager->getPreviewScene().addRenderSystem(m_pShapeRenderSystem.get());
}

void ShapeIconProcess::destroyShapeGroup() {
  // The scene lets go of the render system before it is destroyed, the bodies leave while their
  // group still exists, and the system goes before the group it was constructed on.
  if (m_pShapeRenderSystem && m_bRenderSystemListed && g_rigworkRenderStateManager != nullptr)
    g_rigworkRenderStateManager->getPreviewScene().removeRenderSystem(m_pShapeRenderSystem.get());
  m_bRenderSystemListed = false;
  if (m_pShapeGroup)
    for (uint32_t uBody : m_vecBodies)
      m_pShapeGroup->removeBody(uBody);
  m_vecBodies.clear();
  m_pShapeRenderSystem.reset();
  m_pShapeGroup.reset();
}

bool ShapeIconProcess::selectTarget(const std::string& sTargetDirectory) {
  // A leading '$' marks a text that is a key already; a plain path is turned into its key first.
  std::string sKey = sTargetDirectory.rfind('$', 0) == 0
                         ? sTargetDirectory
                         : DirectoryManager::replacePathWithKey(sTargetDirectory, false);
  const uint32_t uFlag = rootFlagOf(sKey);
  m_sIconSet = iconSetOf(uFlag);
  if (m_sIconSet.empty()) {
    RW_LOG_ERROR("Icon set not implemented");
    return false;
  }
  Uuid contentUuid;
  // For a built-in root contentUuid keeps its default value, and collectItems then takes only
  // shapes whose content uuid is the default too. A user content has to be known to the manager
  // before its shape sets are loaded.
  if (uFlag == 32) {
    contentUuid = DirectoryManager::getContentUuidFromPath(sKey);
    if (sTargetDirectory.empty() || !installContent(contentUuid)) return false;
    g_rigworkShapeManager->loadContentShapeSetsOnce();
  }
  // Null when another kind of tool manager is installed: the icon queries exist only on this
  // class, and the target then gets shape icons without tools.
  KilnworksToolManager* pTools = dynamic_cast<KilnworksToolManager*>(g_rigworkToolManager);
  if (pTools != nullptr && uFlag != 32) pTools->loadToolSets(uFlag == 1, uFlag == 2, uFlag == 4);
  g_rigworkShapeManager->registerNewShapeRenderables(true);
  if (!g_rigworkShapeManager->isShapeRenderingInitialized()) g_rigworkShapeManager->initShapeRendering();
  // Shapes are matched by the flag getPathRootFlag returns, tools by the one from rootFlagOf. The
  // tools are appended after the shapes, which fixes their order in the atlas.
  collectItems(shapefiles::getPathRootFlag(sKey), contentUuid);
  if (pTools != nullptr && uFlag != 32)
    for (const Uuid& tool : pTools->getIconToolUuids(uFlag))
      m_vecItems.push_back(tool);
  return true;
}

// False means that no content with this id is known. A content that is not yet among the installed
// ones is installed here, so that its shape sets can be loaded next.
bool ShapeIconProcess::installContent(const Uuid& contentUuid) {
  UgcManager* pUgc = g_rigworkUgcManager;
  const std::shared_ptr<UgcBase> pContent =
      pUgc != nullptr ? pUgc->getContentByLocalId(contentUuid) : nullptr;
  if (!pContent) return false;
  const std::vector<std::shared_ptr<UgcBase>>& vecInstalled = pUgc->getInstalledContents();
  if (std::find(vecInstalled.begin(), vecInstalled.end(), pContent) == vecInstalled.end()) {
    if (pUgc->installContents({pContent->m_idPair}) != 0) return true; // reported by the manager
    const Json::Value type = pContent->getDescriptionValue("type");
    UTILS::logText(UTILS::concat("Installed ", pContent->m_sName,
                                 ", type: ", type.isNull() ? "" : type.asString(),
                                 ", file id: ", pContent->m_idPair.m_uFileId,
                                 ", local id: ", pContent->getLocalId().toString()),
                   UTILS::LogColour::Progress, UTILS::LogFlag::Default);
  }
  // The atlas goes to the "Gui" folder below this directory, so the content's real folder replaces
  // the text given to init.
  m_sTargetDirectory = pContent->m_sFolderPath;
  return true;
}

void ShapeIconProcess::collectItems(uint32_t uShapeRootFlag, const Uuid& contentUuid) {
  m_vecItems.clear();
  // The order of the render entries becomes the order of the icons. An entry without a definition,
  // from another root or of another content is passed over.
  for (const ShapeRenderEntry& entry : g_rigworkShapeManager->m_vecRenderEntries) {
    const ShapeDefinition* pShape = g_rigworkShapeManager->findDefinition(entry.m_uuid);
    if (pShape == nullptr || (pShape->m_uDataRootFlags & uShapeRootFlag) == 0) continue;
    if (pShape->m_contentUuid != contentUuid) continue;
    m_vecItems.push_back(entry.m_uuid);
  }
}

void ShapeIconProcess::createCanvas() {
  m_pCaptureCanvas = std::make_unique<IconCaptureCanvas>(false, "preview");
  MyGUI::Gui* pGui = MyGUI::Gui::getInstancePtr();
  // Without a GUI the capture canvas exists but has no widget attached to it.
  if (pGui == nullptr) return;
  const int iSize = m_bHighRes ? kHighResCanvasSize : kCanvasSize;
  m_pCanvas = pGui->createWidget<MyGUI::Canvas>("Canvas", 0, 0, iSize, iSize, MyGUI::Align::Default,
                                                "Overlapped", kCanvasName);
  m_pCaptureCanvas->attach(m_pCanvas);
}

void ShapeIconProcess::process(const std::string& sName) {
  if (m_vecItems.empty()) return;
  const std::vector<std::string> vecPaths = renderIcons(sName);
  // The exported pictures are the result here, so the deletion at the end must not be reached.
  if (m_bHighRes) return;
  std::vector<std::string> vecNames;
  // Names and paths are matched by index. That holds because renderIcons skips items only in
  // high-res mode, which has returned by now: here it gives exactly one path per item, in item
  // order.
  for (const Uuid& item : m_vecItems)
    vecNames.push_back(item.toString());
  const std::string sFolder = m_sTargetDirectory + "/Gui";
  const std::string sPicture = ItemIconUtil::joinPath(sFolder, sName) + ".png";
  if (!(m_bDontOverwrite && DirectoryManager::pathExists(sPicture))) {
    int32_t iWidth = 0, iHeight = 0;
    // Asks for room for one cell more than there are items: 40 items ask for 41 cells.
    ItemIconUtil::computeAtlasSize(uint32_t(vecNames.size()) + 1, iWidth, iHeight);
    const ItemIconUtil::AtlasBuildResult result = ItemIconUtil::buildIconAtlas(
        sFolder, sName, iWidth, iHeight, vecNames, vecPaths, m_sIconSet, "ItemIcons");
    for (size_t i = 0; i < result.uFailures; ++i)
      countFailure();
  }
  // The temporary pictures go even when an existing atlas was kept. With an error_code, remove
  // does not throw, so a picture that was never written does not stop the loop.
  for (const std::string& sPath : vecPaths) {
    std::error_code error;
    std::filesystem::remove(DirectoryManager::resolvePath(sPath), error);
  }
}

std::string ShapeIconProcess::iconPathOf(const Uuid& item) const {
  // The temporary pictures carry the uuid, which keeps them apart and free of path characters. An
  // exported picture carries the shape's name: "Barrel" becomes "Barrel.png", while "a/b" falls
  // back to the uuid.
  if (!m_bHighRes) return "$TEMP_DATA/" + item.toString() + ".png";
  const ShapeDefinition* pShape = g_rigworkShapeManager->findDefinition(item);
  std::string sName = pShape != nullptr ? pShape->m_name : std::string();
  // Names come from mod data: one that would step out of the export folder (or name none) gives
  // way to the uuid text.
  const bool bPlain =
      !sName.empty() && sName.find_first_of("/\\:") == std::string::npos && sName != "." && sName != "..";
  if (!bPlain) sName = item.toString();
  return std::string(kExportFolder) + "/" + sName + ".png";
}

std::vector<std::string> ShapeIconProcess::renderIcons(const std::string& sName) {
  std::vector<std::string> vecPaths;
  const uint64_t uCount = m_vecItems.size();
  if (m_bHighRes) DirectoryManager::createDirectories(kExportFolder);
  const int32_t iIcon = m_bHighRes ? kHighResIconSize : kIconSize;
  const int32_t iCanvas = m_bHighRes ? kHighResCanvasSize : kCanvasSize;
  for (uint64_t i = 0; i < uCount; ++i) {
    const Uuid& item = m_vecItems[i];
    const std::string sPath = iconPathOf(item);
    // A picture already in the export folder is kept, with or without the dont-overwrite option.
    if (m_bHighRes && DirectoryManager::pathExists(sPath)) continue;
    // This frame also serves the capture queued for the previous item.
    if (g_rigworkKilnworks != nullptr) g_rigworkKilnworks->frame("Generating " + sName, sPath, i, uCount);
    vecPaths.push_back(sPath);
    // The scene may change only after frame has run, because the previous item's capture is still
    // drawn from it. The matrices are handed over after the setup, which chooses m_projection.
    setupIconScene(item);
    loadSubjectTextures(item);
    if (m_pCaptureCanvas) {
      m_pCaptureCanvas->setMatrices(m_projection, m_view);
      m_pCaptureCanvas->queueCapture(iIcon, iIcon, iCanvas, iCanvas, sPath);
    }
  }
  // Serves the capture of the last item. Three items take four frames: the first has nothing
  // queued yet, and the other three each follow one item's setup.
  if (g_rigworkKilnworks != nullptr) g_rigworkKilnworks->frame("Generating " + sName, "", uCount, uCount);
  if (m_pCaptureCanvas) {
    // A capture still queued after the closing frame will not be written any more, so it counts
    // like a failed one: two failed and one queued give three failures.
    const uint32_t uUnwritten =
        m_pCaptureCanvas->getFailedCount() + uint32_t(m_pCaptureCanvas->getQueuedCount());
    for (uint32_t u = 0; u < uUnwritten; ++u)
      countFailure();
  }
  return vecPaths;
}

// All bodies of a subject share the one icon transform, so a single setTransform turns the whole
// of it. The recorded ids serve the removal in destroyShapeGroup and tell clearScene that the
// group has been used. An invalid id is returned without being recorded.
uint32_t ShapeIconProcess::addBody() {
  const uint32_t uBody = m_pShapeGroup->addBody(rend::BodyKind_Moving);
  if (uBody == rend::kInvalidRenderId) return uBody;
  m_pShapeGroup->setTransformIndex(uBody, m_uTransformIndex);
  m_vecBodies.push_back(uBody);
  return uBody;
}

// Gathers the textures of whatever the setup recorded, so it must run after setupIconScene and
// before the capture. The sources are loaded first and settled together at the end.
void ShapeIconProcess::loadSubjectTextures(const Uuid& item) {
  if (g_rigworkResourceManager == nullptr) return;
  std::vector<TextureResource*> vecTextures;
  if (g_rigworkShapeRendering != nullptr)
    for (const Uuid& part : m_vecSubjectParts)
      if (const PartRenderable* pPart = g_rigworkShapeRendering->getPartRenderable(part))
        if (pPart->m_pRenderable) icontextures::startRenderableTextures(*pPart->m_pRenderable, vecTextures);
  if (m_pBlockGrid) {
    // The block arrays of the block's tiling hold its faces.
    const ShapeDefinition* pShape = g_rigworkShapeManager->findDefinition(item);
    icontextures::startBlockTextures(pShape != nullptr ? pShape->m_blockTextures.m_uTiling : 2, vecTextures);
  }
  // A slant draws with textures of its own: drawn before they stream in, its icon would differ
  // from run to run.
  if (!m_subjectSlant.isNil() && g_rigworkShapeRendering != nullptr)
    if (rend::SlantRenderable* pSlant = g_rigworkShapeRendering->getSlantRenderable(m_subjectSlant))
      for (const rend::SlantDrawRecord& record : pSlant->m_arrRecords)
        for (TextureResource* pTexture : record.vecTextures)
          if (pTexture != nullptr) {
            g_rigworkResourceManager->loadStreamedTextureNow(pTexture);
            vecTextures.push_back(pTexture);
          }
  if (m_pToolMesh)
    for (uint32_t uSlot = 0; const AnimatedMesh::Part* pPart = m_pToolMesh->getPart(uSlot); ++uSlot)
      if (pPart->source.pRenderable)
        icontextures::startRenderableTextures(*pPart->source.pRenderable, vecTextures);
  // Names one failed texture at most, so an item with several missing textures counts one failure
  // here.
  if (const TextureResource* pFailed = icontextures::settleTextures(vecTextures))
    reportPlaceholder(item, "its texture '" + icontextures::textureName(*pFailed) + "' did not load");
}

void ShapeIconProcess::clearScene() {
  m_vecSubjectParts.clear();
  m_subjectSlant = Uuid();
  // The model is released and dropped before this object's reference to the mesh it was given.
  if (m_pToolModel) m_pToolModel->release();
  m_pToolModel.reset();
  m_pToolMesh.reset();
  // A group of the subject's own each time: a body slot the group hands out again keeps the
  // collections of the shapes it held, and the new subject's would not be drawn.
  if (m_pShapeGroup && !m_vecBodies.empty()) createShapeGroup();
  m_pBlockGrid.reset();
}

void ShapeIconProcess::reportPlaceholder(const Uuid& item, const std::string& sWhat) {
  const std::string& sName = g_rigworkShapeManager->getShapeName(item);
  RW_LOG_ERROR("The icon of ", sName.empty() ? std::string("item") : "'" + sName + "'", " {", item.toString(),
               "} shows a placeholder: ", sWhat);
  countFailure();
}

// Replaces the subject and chooses its projection by the first flag that matches: block, slant,
// tool, kit, then ordinary part. The tool test means "neither collision nor joint flag", so it has
// to come after blocks and slants and before the kit test. A tool returns early because its model
// is placed with its own rotation, and the shared shape transform is not needed.
void ShapeIconProcess::setupIconScene(const Uuid& item) {
  const ShapeDefinition* pShape = g_rigworkShapeManager->findDefinition(item);
  Mat4 model = itemRotation(pShape);
  clearScene();
  // The preview scene takes the previous subject's leaving in a collect of its own: within one
  // collect a removal and an addition of the same kind of shape (or model) cancel out.
  if (g_rigworkRenderStateManager != nullptr) g_rigworkRenderStateManager->getPreviewScene().collect();
  if (g_rigworkTransformManager == nullptr || !m_pShapeGroup) return;
  // Index 0 means that no transform exists yet. It is made for the first item and reused, with
  // later items only rewriting its matrix.
  if (m_uTransformIndex == 0)
    m_uTransformIndex =
        g_rigworkTransformManager->createTransform(kIconTransformId, TransformKind_Custom, model);
  const uint32_t uFlags = g_rigworkShapeManager->getShapeFlags(item);
  if (pShape != nullptr && (uFlags & ShapeFlag::Block) != 0) {
    setupBlock(item);
    m_projection = blockProjection();
  } else if (pShape != nullptr && (uFlags & ShapeFlag::Slant) != 0) {
    setupPart(item, true);
    m_projection = blockProjection();
  } else if ((uFlags & ShapeFlag::CollisionOrJointMask) == 0) {
    // Tools, and anything else that has no shape to draw.
    setupTool(item, model);
    return;
  } else if ((uFlags & ShapeFlag::Blueprint) != 0) {
    setupKit(item);
  } else {
    setupPart(item, false);
  }
  // The matrix must be set before the upload, or the capture would show the subject with the
  // previous item's turn.
  g_rigworkTransformManager->setTransform(m_uTransformIndex, model);
  g_rigworkTransformManager->uploadBuffers();
}

void ShapeIconProcess::setupBlock(const Uuid& item) {
  // The member keeps the grid for as long as it is the subject and also tells loadSubjectTextures
  // that block textures are needed.
  m_pBlockGrid = ShapeGridData::create(__FILE__, __LINE__);
  if (!m_pBlockGrid) return;
  m_pBlockGrid->addBlock(g_rigworkShapeManager->getBlockRenderIndex(item), kBlockCell, Vec3i(2, 2, 2),
                         g_rigworkShapeManager->getDefaultColor(item));
  const uint32_t uBody = addBody();
  if (uBody != rend::kInvalidRenderId) m_pShapeGroup->setShapeGrid(uBody, m_pBlockGrid);
}

void ShapeIconProcess::setupPart(const Uuid& item, bool bSlant) {
  const uint32_t uBody = addBody();
  if (uBody == rend::kInvalidRenderId) return;
  const uint32_t uColor = g_rigworkShapeManager->getDefaultColor(item);
  if (bSlant) {
    // Recorded apart from m_vecSubjectParts, because loadSubjectTextures finds a slant's textures
    // by another route. The caller sets the projection for slants.
    m_subjectSlant = item;
    // Where a block's icon stands it: 2 x 2 x 2 cells about the origin.
    rend::addPart(*m_pShapeGroup, uBody, item, Vec3(0.0f), Quat(1.0f, 0.0f, 0.0f, 0.0f), Vec3(2.0f), uColor,
                  rend::PartDesc::kFlagSlant);
    return;
  }
  m_vecSubjectParts.push_back(item);
  const bool bJoint = g_rigworkShapeManager->isJoint(item);
  const uint64_t uShape = rend::addPart(*m_pShapeGroup, uBody, item, Vec3(0.0f), Quat(1.0f, 0.0f, 0.0f, 0.0f),
                                        Vec3(1.0f), uColor, rend::partKindFlags(bJoint, false));
  if (uShape != rend::kInvalidShapeRenderId) m_pShapeGroup->bindShapeAnimation(uShape, false);
  // The points are turned by the same rotation as the model, so the frame fits what is drawn.
  // Without points the item is reported and gets the fixed block frame.
  const std::vector<float> vecPoints = g_rigworkShapeManager->getShapePreviewPoints(item);
  if (vecPoints.empty()) reportPlaceholder(item, "its mesh did not load");
  m_projection = vecPoints.empty()
                     ? blockProjection()
                     : ItemIconUtil::fitIconProjection(
                           vecPoints, itemRotation(g_rigworkShapeManager->findDefinition(item)), m_view);
}

void ShapeIconProcess::setupKit(const Uuid& item) {
  BlueprintVisuals visuals;
  bool bRead = false;
  // A kit's path comes from content files: it is checked to stay inside the data roots.
  const KitBlueprint kit = g_rigworkShapeManager->getKitBlueprint(item);
  Json::Value root;
  try {
    // Each step runs only if the one before it succeeded, so a path not marked valid is never
    // opened. A creation without bodies counts as unread too. An exception from reading ends in
    // the same fallback, so one broken file does not stop the other icons.
    bRead = kit.bValid && loadJsonFile(kit.sPath, root) && readBlueprintVisuals(root, visuals) &&
            !visuals.vecBodies.empty();
  } catch (const std::exception& e) {
    RW_LOG_ERROR("The creation of item ", item.toString(), " does not read: ", e.what());
  }
  if (!bRead) {
    // The kit's own model stands in for the creation it could not read.
    reportPlaceholder(item, "its creation '" + kit.sPath + "' did not read");
    setupPart(item, false);
    return;
  }
  for (const BlueprintBodyVisual& body : visuals.vecBodies) {
    const uint32_t uBody = addBody();
    // Only this body is left out; the rest of the creation is still drawn.
    if (uBody == rend::kInvalidRenderId) continue;
    if (body.pGrid) m_pShapeGroup->setShapeGrid(uBody, body.pGrid);
    for (const BlueprintPartVisual& part : body.vecParts) {
      if ((part.uFlags & BlueprintPartVisual::kSlant) == 0) m_vecSubjectParts.push_back(part.uuid);
      const uint64_t uShape = rend::addPart(
          *m_pShapeGroup, uBody, part.uuid, part.position, part.rotation, Vec3(part.size), part.uColor,
          rend::partKindFlags((part.uFlags & BlueprintPartVisual::kJoint) != 0,
                              (part.uFlags & BlueprintPartVisual::kSlant) != 0));
      if (uShape != rend::kInvalidShapeRenderId) m_pShapeGroup->bindShapeAnimation(uShape, false);
    }
  }
  // When the creation gives no points, the eight corners of its cell range are used, chosen by the
  // bits of i: i = 5 takes the largest x, the smallest y and the largest z. Equal x limits mean
  // there is no range, and the block frame remains.
  std::vector<float> vecPoints = collectCreationPoints(visuals);
  // A creation of blocks alone gives no points: its cells frame it then.
  if (vecPoints.empty() && visuals.minCell.x < visuals.maxCell.x)
    for (int i = 0; i < 8; ++i)
      vecPoints.insert(vecPoints.end(), {float((i & 1) ? visuals.maxCell.x : visuals.minCell.x),
                                         float((i & 2) ? visuals.maxCell.y : visuals.minCell.y),
                                         float((i & 4) ? visuals.maxCell.z : visuals.minCell.z)});
  m_projection = vecPoints.empty()
                     ? blockProjection()
                     : ItemIconUtil::fitIconProjection(
                           vecPoints, itemRotation(g_rigworkShapeManager->findDefinition(item)), m_view);
}

void ShapeIconProcess::setupTool(const Uuid& item, Mat4& model) {
  KilnworksToolManager* pTools = dynamic_cast<KilnworksToolManager*>(g_rigworkToolManager);
  if (pTools == nullptr || !pTools->isTool(item)) return; // nothing to draw; the last frame stays
  m_pToolMesh = pTools->createPreviewRenderable(item);
  if (!m_pToolMesh) {
    reportPlaceholder(item, "its model did not load");
    return;
  }
  // One rotation serves both the placed model and the fitting of its points; with two different
  // ones the icon could be cut off or off centre. It also replaces the shape rotation the caller
  // passed in through model.
  const Quat rotation = pTools->getIconPreviewRotation(item);
  model = Mat4(glm::mat4_cast(glm::quat(rotation)));
  m_pToolModel = std::make_unique<SkinnedModel>();
  m_pToolModel->setMesh(m_pToolMesh, 2, 0);
  m_pToolModel->place(Vec3(0.0f), rotation, true);
  const std::vector<float> vecPoints = pTools->getPreviewPoints(item);
  m_projection =
      vecPoints.empty() ? blockProjection() : ItemIconUtil::fitIconProjection(vecPoints, model, m_view);
}

// Can run twice, as the destructor calls it again: each step checks for or accepts what is already
// gone. clearScene may build a fresh shape group, so destroyShapeGroup follows it. The transform
// goes after the bodies that refer to it, and the capture texture before the widget. The managers
// owned here come last, because the steps above still use them; where the engine supplied its own,
// these resets do nothing.
void ShapeIconProcess::finish() {
  clearScene();
  destroyShapeGroup();
  if (m_uTransformIndex != 0 && g_rigworkTransformManager != nullptr)
    g_rigworkTransformManager->destroyTransform(kIconTransformId, TransformKind_Custom);
  m_uTransformIndex = 0;
  if (m_pCaptureCanvas) m_pCaptureCanvas->releaseTexture();
  m_pCaptureCanvas.reset();
  if (m_pCanvas != nullptr && MyGUI::Gui::getInstancePtr() != nullptr)
    MyGUI::Gui::getInstance().destroyWidget(m_pCanvas);
  m_pCanvas = nullptr;
  m_pShapeRenderSystem.reset();
  m_pShapeGroup.reset();
  m_pTools.reset();
  m_pShapes.reset();
  m_pTransforms.reset();
}

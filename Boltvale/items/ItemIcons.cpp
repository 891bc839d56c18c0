#include "Boltvale/items/ItemIcons.h"

#include "Boltvale/visual/ItemPreview.h"

#include "Resources/ResourceManager.h"
#include "Resources/TextureResource.h"
#include "character/AnimatedMesh.h"
#include "core/Log.h"
#include "core/ShapeGridData.h"
#include "gameplay/ToolManagerBase.h"
#include "gui/CanvasHandler.h"
#include "gui/GuiSystemManager.h"
#include "gui/render/GuiRenderManager.h"
#include "renderer/DynamicShapeGroup.h"
#include "renderer/DynamicShapeRenderSystem.h"
#include "renderer/RenderScene.h"
#include "renderer/RenderStateManager.h"
#include "renderer/Renderable.h"
#include "renderer/ShapeGroup.h"
#include "renderer/TransformManager.h"
#include "shape/ShapeDefinition.h"
#include "shape/ShapeManager.h"
#include "visualization/SkinnedModel.h"

#include <MyGUI.h>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <new>

namespace {

struct Point {
  float x, y;
};

// Whether p is inside the convex quad a, b, c, d (either winding).
bool insideQuad(const Point& p, const std::array<Point, 4>& q) {
  int iSign = 0;
  for (size_t i = 0; i < 4; ++i) {
    const Point& a = q[i];
    const Point& b = q[(i + 1) % 4];
    const float fCross = (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x);
    if (std::fabs(fCross) < 1e-6f) continue;
    const int s = fCross > 0.0f ? 1 : -1;
    if (iSign != 0 && s != iSign) return false;
    iSign = s;
  }
  return true;
}

// Loads the previewed tool model's streamed textures that are not in memory yet: a streamed
// texture is otherwise loaded only after something has drawn with it, and a picture drawn once
// before then would keep the model without its colours. True when one was started.
bool loadToolTextures(const ItemPreview& preview) {
  const SkinnedModel* pModel = preview.getToolModel();
  const AnimatedMesh* pMesh = pModel != nullptr ? pModel->getMesh().get() : nullptr;
  if (pMesh == nullptr || g_rigworkResourceManager == nullptr) return false;
  bool bStarted = false;
  for (uint32_t uSlot = 0; const AnimatedMesh::Part* pPart = pMesh->getPart(uSlot); ++uSlot) {
    if (!pPart->source.pRenderable) continue;
    for (const rend::RenderableLod& lod : pPart->source.pRenderable->m_vecLods)
      for (const rend::RenderableSubMesh& subMesh : lod.m_vecSubMeshes)
        for (TextureResource* pTexture : subMesh.m_vecTextures)
          bStarted = g_rigworkResourceManager->loadStreamedTextureNow(pTexture) || bStarted;
  }
  return bStarted;
}

// The transform id of the icons' one body (an id of our own).
constexpr uint32_t kIconTransformId = 0x49434F00u;
constexpr float kPi = 3.14159265f;

} // namespace

ItemIcons::ItemIcons() = default;

ItemIcons::~ItemIcons() {
  clear();
  m_pRenderSystem.reset();
  m_pGroup.reset();
}

ItemIcons::Camera ItemIcons::cameraFor(const Vec3& extentMetres) {
  Camera camera;
  const glm::vec3 extent = glm::max(glm::vec3(extentMetres), glm::vec3(0.05f));
  const float fRadius = glm::length(extent) * 0.5f;
  // A turn of an eighth shows two sides; the tilt shows the top.
  glm::mat4 model(1.0f);
  model = glm::rotate(model, 0.55f, glm::vec3(1.0f, 0.0f, 0.0f));
  model = glm::rotate(model, kPi / 4.0f, glm::vec3(0.0f, 1.0f, 0.0f));
  model = glm::rotate(model, -kPi / 2.0f, glm::vec3(1.0f, 0.0f, 0.0f));
  model = glm::translate(model, -extent * 0.5f);
  camera.model = Mat4(model);
  // The nearest stand-off at which every corner of the extent is inside the field of view, with a
  // small margin: the shape fills its picture.
  const float fFocal = 1.0f / std::tan(glm::radians(kFieldOfView) * 0.5f) * 0.92f;
  float fDistance = 0.0f;
  for (int i = 0; i < 8; ++i) {
    const glm::vec3 corner((i & 1) ? extent.x : 0.0f, (i & 2) ? extent.y : 0.0f, (i & 4) ? extent.z : 0.0f);
    const glm::vec3 p = glm::vec3(model * glm::vec4(corner, 1.0f));
    fDistance = std::max(fDistance, p.z + std::max(std::fabs(p.x), std::fabs(p.y)) * fFocal);
  }
  fDistance = std::max(fDistance, fRadius + 0.2f);
  camera.view = Mat4(glm::translate(glm::mat4(1.0f), glm::vec3(0.0f, 0.0f, -fDistance)));
  camera.projection = CanvasHandler::makeProjection(kFieldOfView, 1.0f, 1.0f);
  camera.fNear = 0.1f;
  camera.fFar = fDistance + fRadius + 100.0f;
  return camera;
}

std::vector<uint8_t> ItemIcons::drawBox(uint32_t uColor, int32_t iX, int32_t iY, int32_t iZ) {
  const float fX = float(std::clamp(iX, 1, 64)), fY = float(std::clamp(iY, 1, 64)),
              fZ = float(std::clamp(iZ, 1, 64));
  // An isometric view: x goes down-right, y down-left, z up.
  const float c = 0.8660254f, s = 0.5f;
  auto project = [&](float x, float y, float z) { return Point{(x - y) * c, (x + y) * s - z}; };
  const std::array<Point, 8> corners = {project(0, 0, 0),   project(fX, 0, 0),  project(0, fY, 0),
                                        project(fX, fY, 0), project(0, 0, fZ),  project(fX, 0, fZ),
                                        project(0, fY, fZ), project(fX, fY, fZ)};
  float fMinX = corners[0].x, fMaxX = corners[0].x, fMinY = corners[0].y, fMaxY = corners[0].y;
  for (const Point& p : corners) {
    fMinX = std::min(fMinX, p.x);
    fMaxX = std::max(fMaxX, p.x);
    fMinY = std::min(fMinY, p.y);
    fMaxY = std::max(fMaxY, p.y);
  }
  const float fMargin = 4.0f;
  const float fScale = (float(kSize) - 2.0f * fMargin) / std::max(fMaxX - fMinX, fMaxY - fMinY);
  const float fOffsetX = (float(kSize) - (fMaxX - fMinX) * fScale) / 2.0f - fMinX * fScale;
  const float fOffsetY = (float(kSize) - (fMaxY - fMinY) * fScale) / 2.0f - fMinY * fScale;
  auto screen = [&](size_t i) {
    return Point{corners[i].x * fScale + fOffsetX, corners[i].y * fScale + fOffsetY};
  };
  // The three faces the view sees: the top (z = fZ) and the two fronts (x = fX and y = fY).
  const std::array<std::array<Point, 4>, 3> faces = {{{screen(4), screen(5), screen(7), screen(6)},
                                                      {screen(1), screen(3), screen(7), screen(5)},
                                                      {screen(2), screen(3), screen(7), screen(6)}}};
  const std::array<float, 3> shades = {1.0f, 0.78f, 0.6f};
  const float r = float(uColor & 0xFF), g = float((uColor >> 8) & 0xFF), b = float((uColor >> 16) & 0xFF);
  std::vector<uint8_t> vecTexels(size_t(kSize) * kSize * 4, 0);
  for (uint32_t y = 0; y < kSize; ++y)
    for (uint32_t x = 0; x < kSize; ++x) {
      const Point p{float(x) + 0.5f, float(y) + 0.5f};
      for (size_t f = 0; f < faces.size(); ++f) {
        if (!insideQuad(p, faces[f])) continue;
        uint8_t* pTexel = &vecTexels[(size_t(y) * kSize + x) * 4];
        pTexel[0] = uint8_t(std::lround(b * shades[f]));
        pTexel[1] = uint8_t(std::lround(g * shades[f]));
        pTexel[2] = uint8_t(std::lround(r * shades[f]));
        pTexel[3] = 255;
        break;
      }
    }
  return vecTexels;
}

bool ItemIcons::canRender() const {
  return g_rigworkRenderStateManager != nullptr && g_rigworkTransformManager != nullptr &&
         g_rigworkShapeManager != nullptr &&
         dynamic_cast<GuiRenderManager*>(MyGUI::RenderManager::getInstancePtr());
}

std::string ItemIcons::textureFor(const Uuid& item) {
  if (item.isNil()) return std::string();
  if (const auto it = m_mapTextures.find(item); it != m_mapTextures.end()) return it->second;
  const ShapeDefinition* pShape =
      g_rigworkShapeManager != nullptr ? g_rigworkShapeManager->findDefinition(item) : nullptr;
  MyGUI::RenderManager* pRender = MyGUI::RenderManager::getInstancePtr();
  if (pRender == nullptr) return m_mapTextures[item] = std::string();
  const bool bToolModel = pShape == nullptr && drawsToolModel(item);
  if (pShape == nullptr && (!bToolModel || !canRender())) {
    // A tool that cannot be drawn: its picture, when the data holds one (MyGUI loads the file at
    // the first cell that shows it).
    const std::string sFile = pictureFileName(item);
    MyGUI::DataManager* pData = MyGUI::DataManager::getInstancePtr();
    return m_mapTextures[item] = pData != nullptr && pData->isDataExist(sFile) ? sFile : std::string();
  }
  const std::string sName = "ItemIcon_" + item.toString();
  if (pRender->getTexture(sName) != nullptr) return m_mapTextures[item] = sName;
  if (!canRender()) return m_mapTextures[item] = makeBoxTexture(item, sName);
  MyGUI::ITexture* pTexture = pRender->createTexture(sName);
  pTexture->createManual(int(kRenderSize), int(kRenderSize), MyGUI::TextureUsage::RenderTarget,
                         MyGUI::PixelFormat::R8G8B8A8);
  if (pTexture->getRenderTarget() == nullptr) {
    pRender->destroyTexture(pTexture);
    if (bToolModel) {
      const std::string sFile = pictureFileName(item);
      MyGUI::DataManager* pData = MyGUI::DataManager::getInstancePtr();
      return m_mapTextures[item] = pData != nullptr && pData->isDataExist(sFile) ? sFile : std::string();
    }
    return m_mapTextures[item] = makeBoxTexture(item, sName);
  }
  // Transparent until its picture is drawn at the next frame start.
  pTexture->getRenderTarget()->begin();
  pTexture->getRenderTarget()->end();
  m_deqPending.push_back(item);
  listenToFrames(true);
  return m_mapTextures[item] = sName;
}

std::string ItemIcons::makeBoxTexture(const Uuid& item, const std::string& sName) {
  const ShapeDefinition* pShape =
      g_rigworkShapeManager != nullptr ? g_rigworkShapeManager->findDefinition(item) : nullptr;
  MyGUI::RenderManager* pRender = MyGUI::RenderManager::getInstancePtr();
  if (pShape == nullptr || pRender == nullptr) return std::string();
  MyGUI::ITexture* pTexture = pRender->createTexture(sName);
  pTexture->createManual(int(kSize), int(kSize), MyGUI::TextureUsage::Static | MyGUI::TextureUsage::Write,
                         MyGUI::PixelFormat::R8G8B8A8);
  void* pTexels = pTexture->lock(MyGUI::TextureUsage::Write);
  if (pTexels == nullptr) {
    RW_LOG_ERROR("The icon of item ", item.toString(), " could not be written");
    pRender->destroyTexture(pTexture);
    return std::string();
  }
  // Blocks show one cell; parts their own extent.
  const bool bBlock = (pShape->m_uFlags & ShapeFlag::BlockLikeMask) != 0;
  const Vec3i size = bBlock ? Vec3i(1, 1, 1) : pShape->m_size;
  const std::vector<uint8_t> vecTexels = drawBox(pShape->m_uColor, size.x, size.y, size.z);
  std::memcpy(pTexels, vecTexels.data(), vecTexels.size());
  pTexture->unlock();
  return sName;
}

void ItemIcons::ensureGroup() {
  if (m_pGroup && m_pRenderSystem) return;
  try {
    if (!m_pGroup) m_pGroup = std::make_unique<rend::DynamicShapeGroup>();
    if (!m_pRenderSystem) {
      m_pRenderSystem = std::make_unique<rend::DynamicShapeRenderSystem>(*m_pGroup, ~0ull);
      m_pRenderSystem->setEnabled(true);
    }
  } catch (const std::bad_alloc&) {
    RW_LOG_ERROR("Single memory allocation failed (", sizeof(rend::DynamicShapeRenderSystem),
                 " bytes) - ItemIcons:", __LINE__);
  }
}

void ItemIcons::renderPending() {
  if (m_deqPending.empty()) return;
  if (!canRender()) return;
  // Meshes and textures the pictures use are loaded first, as a picture is drawn once.
  if (g_rigworkResourceManager != nullptr) g_rigworkResourceManager->finishLoadTasks();
  while (!m_deqPending.empty()) {
    const Uuid item = m_deqPending.front();
    m_deqPending.pop_front();
    const auto it = m_mapTextures.find(item);
    if (it == m_mapTextures.end() || it->second.empty()) continue;
    if (!renderIcon(item, it->second))
      RW_LOG_ERROR("The icon of item ", item.toString(), " could not be drawn");
  }
  listenToFrames(false);
}

bool ItemIcons::drawsToolModel(const Uuid& item) {
  return g_rigworkToolManager != nullptr && g_rigworkToolManager->isTool(item) &&
         !g_rigworkToolManager->getPreviewRenderable(item).empty();
}

bool ItemIcons::renderIcon(const Uuid& item, const std::string& sName) {
  return drawInto(item, MyGUI::RenderManager::getInstance().getTexture(sName));
}

bool ItemIcons::drawInto(const Uuid& item, MyGUI::ITexture* pTexture) {
  if (pTexture == nullptr || pTexture->getRenderTarget() == nullptr || !canRender()) return false;
  if (g_rigworkShapeManager->findDefinition(item) != nullptr) return drawShape(item, pTexture);
  return drawsToolModel(item) && drawTool(item, pTexture);
}

bool ItemIcons::drawTool(const Uuid& item, MyGUI::ITexture* pTexture) {
  // Only the tool is drawn: the preview scene's shape systems and the models other previews
  // list there (a window's turning item) sit this picture out and come back after it.
  rend::RenderScene& scene = g_rigworkRenderStateManager->getPreviewScene();
  std::vector<std::pair<rend::ShapeRenderSystem*, bool>> vecSystems;
  for (rend::ShapeRenderSystem* pSystem : scene.getRenderSystems()) {
    vecSystems.emplace_back(pSystem, pSystem->isEnabled());
    pSystem->setEnabled(false);
  }
  const std::vector<rend::Renderable*> vecOthers = scene.getRenderables();
  for (rend::Renderable* pRenderable : vecOthers)
    scene.removeRenderable(pRenderable);
  bool bDrawn = false;
  {
    // The model as the item preview frames it in a square canvas, turned an eighth from its first
    // angle: a long tool shows its length and a side, not only its end.
    ItemPreview preview;
    preview.setItem(item);
    preview.applyTransform(kPi / 4.0f);
    if (preview.getToolModel() != nullptr && preview.getToolModel()->getListedCount() > 0) {
      if (g_rigworkResourceManager != nullptr) g_rigworkResourceManager->finishLoadTasks();
      if (loadToolTextures(preview)) g_rigworkResourceManager->finishLoadTasks();
      PreviewRequest request;
      request.view = preview.getView();
      request.projection = CanvasHandler::makeProjection(ItemPreview::kFieldOfView, 1.0f, 1.0f);
      request.uWidth = uint32_t(pTexture->getWidth());
      request.uHeight = uint32_t(pTexture->getHeight());
      request.fTargetHeight = float(pTexture->getHeight());
      // Z is up and the view looks along +Y: the light comes from above, over the viewer's shoulder.
      request.lightDirection = Vec3(0.35f, 0.5f, -0.8f);
      pTexture->getRenderTarget()->begin();
      g_rigworkRenderStateManager->renderPreview(request);
      pTexture->getRenderTarget()->end();
      bDrawn = true;
    }
  }
  for (rend::Renderable* pRenderable : vecOthers)
    scene.addRenderable(pRenderable);
  for (const auto& [pSystem, bEnabled] : vecSystems)
    pSystem->setEnabled(bEnabled);
  if (bDrawn) ++m_uRenders;
  return bDrawn;
}

bool ItemIcons::drawShape(const Uuid& item, MyGUI::ITexture* pTexture) {
  ensureGroup();
  const ShapeManager* pShapes = g_rigworkShapeManager;
  if (!m_pGroup || !m_pRenderSystem) return false;
  const uint32_t uFlags = pShapes->getShapeFlags(item);
  const ShapeDefinition* pShape = pShapes->findDefinition(item);
  if (pShape == nullptr) return false;
  Vec3i cells(1, 1, 1);
  if (!(uFlags & ShapeFlag::Block)) {
    cells = pShapes->getShapeCellSize(item);
    for (int i = 0; i < 3; ++i)
      cells[i] = std::max(cells[i], 1);
  }
  // The body's transform comes first: its shapes take their transform index when added.
  const Camera camera = cameraFor(Vec3(cells) * 0.25f);
  const uint32_t uBody = m_pGroup->addBody(rend::BodyKind_Moving);
  const uint32_t uTransform =
      g_rigworkTransformManager->createTransform(kIconTransformId, TransformKind_Custom, camera.model);
  m_pGroup->setTransformIndex(uBody, uTransform);
  auto release = [&] {
    m_pGroup->removeBody(uBody);
    g_rigworkTransformManager->destroyTransform(kIconTransformId, TransformKind_Custom);
  };
  if (uFlags & ShapeFlag::Block) {
    std::shared_ptr<ShapeGridData> pGrid = ShapeGridData::create(__FILE__, __LINE__);
    if (!pGrid) {
      release();
      return false;
    }
    pGrid->addBlock(pShapes->getBlockRenderIndex(item), Vec3i(0, 0, 0), cells, pShape->m_uColor);
    m_pGroup->setShapeGrid(uBody, pGrid);
  } else {
    rend::PartDesc desc;
    desc.uuid = item;
    desc.uColor = pShape->m_uColor;
    if (uFlags & ShapeFlag::Slant) {
      desc.uKindFlags = rend::PartDesc::kFlagSlant;
      desc.size = Vec3(cells);
      desc.position = Vec3(cells) * 0.125f;
    } else if (pShapes->isJoint(item)) {
      desc.uKindFlags = rend::PartDesc::kFlagJoint;
      desc.position = Vec3(0.125f);
    } else {
      const auto [offsetRotation, offsetPosition] = pShapes->getCollisionOffsetTransform(item);
      desc.rotation = glm::quat_cast(glm::mat3(offsetRotation));
      desc.position = offsetPosition;
    }
    const uint64_t uShape = m_pGroup->addShape(desc, uBody);
    if (uShape == rend::kInvalidShapeRenderId) {
      release();
      return false;
    }
    m_pGroup->setPartDesc(uShape, desc);
  }
  // The shaders read the matrix from the transforms' buffers, written once a frame: this one is
  // new, so they are written again.
  g_rigworkTransformManager->uploadBuffers();
  // Only the icon's group is drawn: the preview scene's other systems (a window's turning
  // creation) sit this picture out.
  rend::RenderScene& scene = g_rigworkRenderStateManager->getPreviewScene();
  std::vector<std::pair<rend::ShapeRenderSystem*, bool>> vecOthers;
  for (rend::ShapeRenderSystem* pSystem : scene.getRenderSystems()) {
    vecOthers.emplace_back(pSystem, pSystem->isEnabled());
    pSystem->setEnabled(false);
  }
  scene.addRenderSystem(m_pRenderSystem.get());
  PreviewRequest request;
  request.view = camera.view;
  request.projection = camera.projection;
  request.fNearPlane = camera.fNear;
  request.fFarPlane = camera.fFar;
  request.uWidth = uint32_t(pTexture->getWidth());
  request.uHeight = uint32_t(pTexture->getHeight());
  request.fTargetHeight = float(pTexture->getHeight());
  // From above and in front: the top brightest, both sides the view shows lit.
  request.lightDirection = Vec3(-0.25f, -0.7f, -0.65f);
  pTexture->getRenderTarget()->begin();
  g_rigworkRenderStateManager->renderPreview(request);
  pTexture->getRenderTarget()->end();
  scene.removeRenderSystem(m_pRenderSystem.get());
  for (const auto& [pSystem, bEnabled] : vecOthers)
    pSystem->setEnabled(bEnabled);
  release();
  ++m_uRenders;
  return true;
}

void ItemIcons::onFrameStart(float) { renderPending(); }

void ItemIcons::listenToFrames(bool bListen) {
  if (bListen == m_bListening) return;
  MyGUI::Gui* pGui = MyGUI::Gui::getInstancePtr();
  if (pGui == nullptr) {
    m_bListening = false;
    return;
  }
  if (bListen)
    pGui->eventFrameStart += MyGUI::newDelegate(this, &ItemIcons::onFrameStart);
  else
    pGui->eventFrameStart -= MyGUI::newDelegate(this, &ItemIcons::onFrameStart);
  m_bListening = bListen;
}

void ItemIcons::clear() {
  listenToFrames(false);
  m_deqPending.clear();
  MyGUI::RenderManager* pRender = MyGUI::RenderManager::getInstancePtr();
  for (const auto& [item, sName] : m_mapTextures)
    if (!sName.empty() && pRender != nullptr)
      if (MyGUI::ITexture* pTexture = pRender->getTexture(sName)) pRender->destroyTexture(pTexture);
  m_mapTextures.clear();
}

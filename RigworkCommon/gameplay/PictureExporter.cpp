/*
 * Frames a world's creations and renders them offscreen as pictures. frameWorld feeds points to a
 * PictureCamera, which keeps their bounds along its own axes; matrices turns those bounds into a
 * view and projection for one picture's proportions. exportPictures frames once per job and lends
 * the camera and an icon generator to renderPicture through two member pointers, so the pictures
 * of a job share one framing.
 */
#include "gameplay/PictureExporter.h"

#include "body/RigidBody.h"
#include "core/Assert.h"
#include "core/Log.h"
#include "creation/ChildShape.h"
#include "creation/CreationManager.h"
#include "effect/EffectHooks.h"
#include "effect/EffectManager.h"
#include "renderer/IconGenerator.h"

#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>

PictureExporter* g_rigworkPictureExporter = nullptr;

PictureCamera::PictureCamera(float fHeading) {
  // The horizontal part and the drop both have length 1, which gives the 45 degrees. The drop also
  // keeps forward from being parallel to Z, where the cross product below would be zero. Heading 0
  // gives forward (-0.71, 0, -0.71), right (0, 1, 0) and up (-0.71, 0, 0.71).
  forward = glm::normalize(Vec3(-std::cos(fHeading), -std::sin(fHeading), -1.0f));
  right = glm::normalize(glm::cross(forward, Vec3(0.0f, 0.0f, 1.0f)));
  up = glm::cross(right, forward);
}

void PictureCamera::include(const Vec3& p) {
  const Vec3 c(glm::dot(right, p), glm::dot(forward, p), glm::dot(up, p));
  // The first point replaces both bounds; otherwise the zero defaults would count as a point at
  // the origin.
  boundsMin = bHasBounds ? glm::min(boundsMin, c) : c;
  boundsMax = bHasBounds ? glm::max(boundsMax, c) : c;
  bHasBounds = true;
}

void PictureCamera::matrices(int32_t iWidth, int32_t iHeight, Mat4& view, Mat4& projection,
                             float& fFar) const {
  const float d = boundsMax.x - boundsMin.x, f = boundsMax.z - boundsMin.z;
  const float h = boundsMax.y - boundsMin.y + 300.0f;
  // The eye lies on the line through the world's origin along forward, so it has no share in right
  // or up, and the X and Z bounds can serve unchanged as the projection's limits.
  const Vec3 eye = -(h * 0.5f) * forward;
  view = Mat4(glm::lookAtRH(eye, forward, Vec3(0.0f, 0.0f, 1.0f)));
  const float w = float(iWidth) / float(iHeight);
  const float fPad = 0.025f * d;
  float hx = 0.0f, hz = 0.0f;
  // Margins so that the content fills the picture's wider side with a little room.
  if (f <= 0.0f || d / f > w) {
    // Flat content (f of 0) comes here too, before d / f could divide by zero. Example: a 200 x
    // 100 picture (w = 2) of content 8 wide and 2 high has fPad 0.2, hx 0.1 and hz (4 - 2 + 0.1 +
    // 0.1) / 2 = 1.1, so the view spans 8.2 by 4.2.
    hx = fPad / 2.0f;
    hz = (d / w - f + fPad / w + 0.05f * f) / 2.0f;
  } else {
    hx = (f * w - d + 0.025f * d * w) / 2.0f;
    hz = (fPad + 0.05f * f) / 2.0f;
  }
  projection =
      Mat4::orthographic(boundsMin.x - hx, boundsMax.x + hx, boundsMin.z - hz, boundsMax.z + hz, 0.01f, h);
  fFar = h;
}

PictureExporter::PictureExporter(std::shared_ptr<PictureExportQueue> pQueue) : m_pQueue(std::move(pQueue)) {
  RW_ASSERT(g_rigworkPictureExporter == nullptr);
  g_rigworkPictureExporter = this;
}

PictureExporter::~PictureExporter() {
  RW_ASSERT(g_rigworkPictureExporter);
  if (g_rigworkPictureExporter == this) g_rigworkPictureExporter = nullptr;
}

void PictureExporter::requestPictures(uint16_t uWorldId, float fHeading,
                                      const std::vector<PictureRequest>& vecRequests) {
  if (m_pQueue) m_pQueue->push(PictureJob{uWorldId, fHeading, vecRequests});
}

PictureCamera PictureExporter::frameWorld(uint16_t uWorldId, float fHeading) {
  PictureCamera camera(fHeading);
  if (g_rigworkCreationManager != nullptr) {
    for (int32_t iBodyId : g_rigworkCreationManager->getBodyIds()) {
      const std::shared_ptr<RigidBody> pBody = g_rigworkCreationManager->getBody(iBodyId);
      if (!pBody || pBody->getWorldId() != uWorldId) continue;
      const btTransform transform = pBody->getPhysicsTransform();
      for (const std::shared_ptr<ChildShape>& pShape : pBody->getChildShapes()) {
        Vec3i min, max;
        pShape->getCellBounds(min, max);
        // The bits of i pick the corner: 5 takes max x, min y, max z. A rotated body can put any
        // of the eight outermost.
        for (int i = 0; i < 8; ++i) {
          const btVector3 corner(float((i & 1) ? max.x : min.x) * 0.25f,
                                 float((i & 2) ? max.y : min.y) * 0.25f,
                                 float((i & 4) ? max.z : min.z) * 0.25f);
          const btVector3 p = transform * corner;
          camera.include(Vec3(p.x(), p.y(), p.z()));
        }
      }
    }
  }
  const std::shared_ptr<EffectPartSink>& pSink = getEffectHooks().pPartSink;
  if (g_rigworkEffectManager != nullptr && pSink) {
    std::vector<Aabb> vecBoxes;
    for (void* pRenderable : g_rigworkEffectManager->findTaggedRenderables(effectTagHash(kExpandTag)))
      pSink->appendRenderableWorldBoxes(pRenderable, vecBoxes);
    for (const Aabb& box : vecBoxes) {
      if (box.m_uState != Aabb::Finite) continue;
      for (int i = 0; i < 8; ++i)
        camera.include(Vec3((i & 1) ? box.m_max.x : box.m_min.x, (i & 2) ? box.m_max.y : box.m_min.y,
                            (i & 4) ? box.m_max.z : box.m_min.z));
    }
  }
  // Nothing to frame: the pictures look at a metre around the world's origin.
  if (!camera.bHasBounds)
    for (int i = 0; i < 8; ++i)
      camera.include(Vec3((i & 1) ? 0.5f : -0.5f, (i & 2) ? 0.5f : -0.5f, (i & 4) ? 0.5f : -0.5f));
  return camera;
}

void PictureExporter::exportPictures(uint16_t uWorldId, float fHeading,
                                     const std::vector<PictureRequest>& vecRequests) {
  ++m_uJobs;
  PictureCamera camera = frameWorld(uWorldId, fHeading);
  IconGenerator generator;
  // Both point at locals of this call. renderPicture uses them without a test, so it may run only
  // inside this loop, and they are cleared before the locals go.
  m_pCamera = &camera;
  m_pGenerator = &generator;
  for (const PictureRequest& request : vecRequests)
    renderPicture(request);
  m_pCamera = nullptr;
  m_pGenerator = nullptr;
}

void PictureExporter::renderPicture(const PictureRequest& request) {
  if (request.iWidth <= 0 || request.iHeight <= 0 || request.iScale <= 0) {
    RW_LOG_ERROR("A picture of ", request.iWidth, " x ", request.iHeight, " at scale ", request.iScale,
                 " cannot be made: ", request.sPath);
    return;
  }
  Mat4 view, projection;
  float fFar = 0.0f;
  m_pCamera->matrices(request.iWidth, request.iHeight, view, projection, fFar);
  // What the picture leaves out is hidden while it renders and shown again after it.
  const std::shared_ptr<EffectPartSink> pSink = getEffectHooks().pPartSink;
  // Stays empty without a manager or a sink, so the two loops over it never reach a null pSink.
  std::vector<void*> vecHidden;
  if (g_rigworkEffectManager != nullptr && pSink)
    vecHidden = g_rigworkEffectManager->findTaggedRenderables(effectTagHash(kExcludeTag));
  for (void* pRenderable : vecHidden)
    pSink->setRenderableVisible(pRenderable, false);
  // The 0.01 repeats the near plane that matrices put into the projection; the two must change
  // together.
  if (m_pGenerator->renderIcon(request.sPath, view, projection, 0.01f, fFar, float(request.iWidth),
                               float(request.iHeight), uint32_t(request.iScale), kRenderFlags,
                               {0.23137255f, 0.23921569f, 0.27058825f, 1.0f}))
    ++m_uPictures;
  for (void* pRenderable : vecHidden)
    pSink->setRenderableVisible(pRenderable, true);
}

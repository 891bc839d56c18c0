/*
 * Gives a body the transform index it is drawn by: its own when the manager has one under its body
 * id, else a custom transform made from its tick transform and kept until clear.
 */
#include "visualization/StandInTransforms.h"

#include "body/RigidBody.h"
#include "renderer/TransformManager.h"

#include <glm/gtc/type_ptr.hpp>

uint32_t StandInTransforms::indexFor(const RigidBody& body) {
  TransformManager& transforms = *g_rigworkTransformManager;
  const uint32_t uBodyId = uint32_t(body.getBodyId());
  if (transforms.hasTransform(uBodyId)) return transforms.getTransformIndex(uBodyId, TransformKind_Body);
  btScalar arrMatrix[16];
  body.getTickTransform().getOpenGLMatrix(arrMatrix);
  float arrFloats[16];
  for (int i = 0; i < 16; ++i)
    arrFloats[i] = float(arrMatrix[i]);
  const uint32_t uId = m_uIdBase + uint32_t(m_vecIds.size());
  m_vecIds.push_back(uId);
  return transforms.createTransform(uId, TransformKind_Custom, Mat4(glm::make_mat4(arrFloats)));
}

void StandInTransforms::clear() {
  if (g_rigworkTransformManager != nullptr)
    for (uint32_t uId : m_vecIds)
      g_rigworkTransformManager->destroyTransform(uId, TransformKind_Custom);
  m_vecIds.clear();
}

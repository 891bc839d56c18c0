#include "renderer/ShapeRendering.h"

#include "core/Assert.h"

ShapeRendering* g_rigworkShapeRendering = nullptr;

ShapeRendering::ShapeRendering() {
  RW_ASSERT(g_rigworkShapeRendering == nullptr);
  g_rigworkShapeRendering = this;
}

ShapeRendering::~ShapeRendering() {
  RW_ASSERT(g_rigworkShapeRendering == this);
  g_rigworkShapeRendering = nullptr;
}

int32_t ShapeRendering::registerBlock(const Uuid& uuid, const BlockTextureSet& textures) {
  // A uuid registered again (the error block on every forced registration) keeps its index, so
  // that repeated registrations cannot push later blocks past the 256 indices a grid cell holds.
  for (size_t i = 0; i < m_vecBlocks.size(); ++i) {
    if (m_vecBlocks[i].m_uuid == uuid) {
      m_vecBlocks[i].m_textures = textures;
      return int32_t(i);
    }
  }
  m_vecBlocks.push_back({uuid, textures});
  return int32_t(m_vecBlocks.size() - 1);
}

#pragma once
// A shape rendering manager for tests of shape groups and creation rendering that run without the
// shape database: every uuid has a part renderable of one level with one sub-mesh and a box of
// half a metre, and every slant the default look. Made only when none exists; the previous state
// comes back at the end.
#include "renderer/Renderable.h"
#include "renderer/ShapeRendering.h"

#include <memory>

class TestShapeRendering {
public:
  TestShapeRendering() {
    if (g_rigworkShapeRendering) return;
    m_pOwned = std::make_unique<ShapeRendering>();
    ShapeRenderingSource source;
    source.fnLoadPartRenderable = [](const Uuid&, int32_t) { return makeRenderable(); };
    m_pOwned->setSource(std::move(source));
  }
  ~TestShapeRendering() { m_pOwned.reset(); }
  TestShapeRendering(const TestShapeRendering&) = delete;
  TestShapeRendering& operator=(const TestShapeRendering&) = delete;

  static std::shared_ptr<Renderable> makeRenderable() {
    auto pRenderable = std::make_shared<Renderable>();
    Renderable::Lod& lod = pRenderable->m_vecLods.emplace_back();
    lod.m_vecSubMeshes.emplace_back().m_bounds = Aabb::fromMinMax(Vec3(-0.25f), Vec3(0.25f));
    return pRenderable;
  }

private:
  std::unique_ptr<ShapeRendering> m_pOwned;
};

#pragma once
// The render systems' side of mesh particles, handed to the effect layer as its mesh sink: each
// drawable is a full-transform renderable listed in its scene for as long as the particle scene
// keeps it (a renderable file, a mesh with its textures, or a shape of the shape database, which
// the program hands in), and the frame's particle instances become its instances. Main thread.
#include "effect/EffectHooks.h"

#include <functional>
#include <memory>

struct Aabb;

namespace rend {

class Renderable;

// A shape's renderable as something the scene can draw: a one-cube description of kind 7 (a mesh
// path and textures, nothing loaded) becomes a full-transform part cube with its colour and asg
// textures; any other renderable (the shape database's lone blocks and slants among them,
// FullTransformShapes.h) is returned unchanged. Without a graphics device the result is a
// description too.
std::shared_ptr<Renderable> drawableShapeRenderable(std::shared_ptr<Renderable> pShape);
// The frame grid (rows, columns) of the last part whose material animates its texture frames
// ("uv0" of its custom values, 0.5 each when missing); false when none does.
bool readRenderableUvFrames(const Renderable& renderable, int32_t& iRows, int32_t& iColumns);

class ParticleMeshRendering final : public ParticleMeshSink {
public:
  // The renderable of a shape and its bounds; empty when the shape has none.
  using ShapeRenderables = std::function<std::shared_ptr<Renderable>(const Uuid& shapeUuid, Aabb& bounds)>;
  explicit ParticleMeshRendering(ShapeRenderables fnShapes = {}) : m_fnShapes(std::move(fnShapes)) {}

  bool createRenderableFile(const std::string& sPath, uint8_t uScene, ParticleRenderable& out) override;
  bool createMesh(const ParticleMeshDesc& desc, uint8_t uScene, ParticleRenderable& out) override;
  bool createShape(const Uuid& shapeUuid, uint8_t uScene, ParticleRenderable& out) override;
  bool readUvFrames(const ParticleRenderable& renderable, int32_t& iRows, int32_t& iColumns) override;
  void setInstances(ParticleRenderable& renderable) override;
  void release(ParticleRenderable& renderable) override;

  // The renderable a drawable shows (tests read it); null when none.
  static Renderable* renderableOf(const ParticleRenderable& renderable);

private:
  bool adopt(std::shared_ptr<Renderable> pRenderable, uint8_t uScene, ParticleRenderable& out);

  ShapeRenderables m_fnShapes;
};

} // namespace rend

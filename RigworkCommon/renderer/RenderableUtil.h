#pragma once
// The renderable reader: a renderable description (JSON, usually a ".rend" file under a data
// root) made into a rend::Renderable. Each level of detail loads its mesh through the resource
// manager, each mesh part gets a material of the renderable's category, its textures, the
// parameter constant buffers its material's features ask for and the engine's shared buffers; a
// lod's animation list is read by the same pass. Nothing is cached: every call builds a new
// renderable (meshes, textures and materials are shared through their managers). A partly broken
// file still gives a drawable renderable (broken lods are skipped or get the default sub-mesh);
// every problem is logged as a located line naming the file and the key.
//
// Threads: the render thread or any loading thread; parameter buffers made off the render thread
// go through the resource manager's deferred creation.
#include "renderer/Renderable.h"

#include <json/value.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace rend {

struct RenderableLoadOptions {
  // Asset (0), Characters (1), Parts (3) or PartsFulltransform (4).
  uint8_t eCategory = MaterialCategory_PartsFulltransform;
  // Check that meshes and animation files can be loaded instead of loading them.
  bool bValidateOnly = false;
  // Read the file's "streaming" key (else streaming is on).
  bool bReadStreaming = false;
};

} // namespace rend

namespace RenderableUtil {

// A renderable from a data path ("$..."); empty (logged) for another path, a file that is missing
// or not JSON, or a root that is not an object.
std::shared_ptr<rend::Renderable> loadRenderable(const std::string& sPath,
                                                 const rend::RenderableLoadOptions& options);
// The JSON loadRenderable reads from the path (checked, its size capped, its content paths
// resolved) for a caller that parses it more than once; false (logged) when it cannot be read.
bool readRenderableFile(const std::string& sPath, Json::Value& root);
// The materials the lods' sub-mesh entries name that the category has none of, each once in the
// order met: a load of the renderable for that category draws stand-ins for them. Empty without a
// material manager or lods.
std::vector<std::string> materialsMissingIn(const Json::Value& root, uint8_t eCategory);
// The same from JSON the caller holds, with a name for the messages.
std::shared_ptr<rend::Renderable> parseRenderable(const Json::Value& root,
                                                  const rend::RenderableLoadOptions& options,
                                                  const std::string& sName);
// The meshes (load flag word, path) that parseRenderable of the same JSON and options would load
// for its lods' geometry and poses, found without loading anything or logging: what a loader may
// start ahead.
std::vector<std::pair<uint64_t, std::string>> meshLoadsOf(const Json::Value& root,
                                                          const rend::RenderableLoadOptions& options);
// The box of lod 0 (the union of its sub-meshes' boxes); empty without lods.
Aabb getBounds(const rend::Renderable& renderable);
// The box getBounds gives for the renderable parseRenderable makes of the same JSON (or path to
// it), read on the CPU from lod 0's mesh file, so without a device: the union of the boxes of the
// mesh parts its sub-mesh entries draw (hidden ones left out). Pose meshes, which only posed
// materials read, are not measured. Empty (logged) when the renderable, its first lod or its mesh
// cannot be read.
Aabb readBounds(const Json::Value& value);
// The CPU positions (x, y, z per vertex) of every part of the first lod's mesh, in part order,
// from renderable JSON or a path to it; empty (logged) on failure.
std::vector<float> getPositions(const Json::Value& value);
// The stand-in used whenever a sub-mesh cannot be built: the category's "Dif" material on the
// default cube mesh.
rend::RenderableSubMesh CreateDefaultSubmesh(uint8_t eCategory);

// The byte size of a renderable file the reader takes; larger files are refused.
inline constexpr uint64_t kMaxFileBytes = 16u << 20;

} // namespace RenderableUtil

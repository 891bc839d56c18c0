#pragma once
// The textures an icon's subject is drawn with, in memory before it is drawn: a streamed texture
// loads only after something has drawn with it, and an icon is drawn once. Main thread.
#include <cstdint>
#include <string>
#include <vector>

class TextureResource;
namespace rend {
class Renderable;
}

namespace icontextures {

// Starts loading every texture of the renderable, adding each to vecStarted.
void startRenderableTextures(const rend::Renderable& renderable, std::vector<TextureResource*>& vecStarted);
// The same for the block texture arrays of a tiling.
void startBlockTextures(uint8_t uTiling, std::vector<TextureResource*>& vecStarted);
// Runs the resource manager's steps until every texture is in memory or has failed (bounded, for
// a texture that never settles); the first that failed, or null.
const TextureResource* settleTextures(const std::vector<TextureResource*>& vecTextures);
// The texture's file, for messages.
std::string textureName(const TextureResource& texture);

} // namespace icontextures

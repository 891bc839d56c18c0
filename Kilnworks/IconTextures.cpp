/*
 * Gets the textures of an icon's subject loaded ahead of its draw. The two start functions request
 * the loads and append the textures to a list that may be shared between them; settleTextures then
 * takes that list and drives the resource manager until nothing in it is pending. The list only
 * borrows its pointers and must hold no null, which the start functions see to.
 */
#include "Kilnworks/IconTextures.h"

#include "Resources/ResourceManager.h"
#include "Resources/TextureResource.h"
#include "renderer/Renderable.h"
#include "renderer/ShapeRendering.h"

#include <chrono>
#include <thread>

namespace icontextures {

namespace {

// The manager steps an icon waits at most for its textures.
constexpr int kTextureSettleSteps = 500;

} // namespace

void startRenderableTextures(const rend::Renderable& renderable, std::vector<TextureResource*>& vecStarted) {
  if (g_rigworkResourceManager == nullptr) return;
  // A texture shared by several submeshes is listed once for each use; settleTextures merely
  // checks it again.
  for (const rend::RenderableLod& lod : renderable.m_vecLods)
    for (const rend::RenderableSubMesh& subMesh : lod.m_vecSubMeshes)
      for (TextureResource* pTexture : subMesh.m_vecTextures)
        if (pTexture != nullptr) {
          g_rigworkResourceManager->loadStreamedTextureNow(pTexture);
          vecStarted.push_back(pTexture);
        }
}

void startBlockTextures(uint8_t uTiling, std::vector<TextureResource*>& vecStarted) {
  if (g_rigworkResourceManager == nullptr || g_rigworkShapeRendering == nullptr) return;
  const BlockTextures& arrays = g_rigworkShapeRendering->getBlockTextures();
  for (TextureResource* pArray : {arrays.getDifTextureArray(uTiling), arrays.getAsgTextureArray(uTiling),
                                  arrays.getNorTextureArray(uTiling)})
    if (pArray != nullptr) {
      g_rigworkResourceManager->loadStreamedTextureNow(pArray);
      vecStarted.push_back(pArray);
    }
}

const TextureResource* settleTextures(const std::vector<TextureResource*>& vecTextures) {
  if (g_rigworkResourceManager == nullptr) return nullptr;
  // A failed texture counts as settled, so it does not hold up the wait. An empty list is settled
  // after the first round.
  auto settled = [&] {
    for (const TextureResource* pTexture : vecTextures)
      if (pTexture->getLoadState() != TextureLoadState_Loaded &&
          pTexture->getLoadState() != TextureLoadState_Failed)
        return false;
    return true;
  };
  // A texture the streaming pass had queued finishes through the manager's own steps; its frame
  // step also makes the buffers created off the main thread.
  for (int i = 0; i < kTextureSettleSteps; ++i) {
    g_rigworkResourceManager->finishLoadTasks();
    g_rigworkResourceManager->update();
    if (settled()) break;
    for (TextureResource* pTexture : vecTextures)
      g_rigworkResourceManager->loadStreamedTextureNow(pTexture);
    // The pause leaves time for loads on other threads; over 500 rounds it makes the longest wait
    // at least half a second.
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // Null means that no texture has failed, which includes one still loading when the rounds run
  // out.
  for (const TextureResource* pTexture : vecTextures)
    if (pTexture->getLoadState() == TextureLoadState_Failed) return pTexture;
  return nullptr;
}

std::string textureName(const TextureResource& texture) {
  return texture.m_vecUtf8Filenames.empty() ? texture.m_sDebugName : texture.m_vecUtf8Filenames.front();
}

} // namespace icontextures

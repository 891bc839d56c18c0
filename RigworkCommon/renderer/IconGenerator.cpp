#include "renderer/IconGenerator.h"

#include "Resources/RenderTargetResource.h"
#include "Resources/ResourceManager.h"
#include "Resources/TextureResource.h"
#include "Resources/TextureUtil.h"
#include "core/Log.h"
#include "renderer/FrameSettings.h"
#include "renderer/RenderStateManager.h"

namespace {

// The fixed quality a picture renders at, whatever the player's options say.
RenderQualitySettings iconQuality() {
  RenderQualitySettings settings;
  settings.iFov = 45;
  settings.iShadowResolution = 3;
  settings.iShadowQuality = 3;
  settings.iShaderQuality = 3;
  settings.iReflectionQuality = 3;
  settings.iDrawDistance = 4;
  settings.iSsao = 3;
  settings.iTextureFiltering = 1;
  settings.iParticleQuality = 3;
  settings.bVerticalSync = 0;
  settings.bFxaa = 1;
  settings.bDof = 0;
  settings.bBloom = 1;
  settings.bGodrays = 1;
  settings.bDynamicLights = 1;
  settings.fBrightness = 0.0f;
  return settings;
}

} // namespace

IconGenerator::IconGenerator() = default;

IconGenerator::~IconGenerator() = default;

bool IconGenerator::renderIcon(const std::string& sPath, const Mat4& view, const Mat4& projection,
                               float fNear, float fFar, float fWidth, float fHeight, uint32_t uSupersampling,
                               uint64_t uRenderFlags, const std::array<float, 4>& clearColour) {
  RenderStateManager* pRenderer = g_rigworkRenderStateManager;
  const uint32_t uWidth = uint32_t(fWidth), uHeight = uint32_t(fHeight);
  if (pRenderer == nullptr || uWidth == 0 || uHeight == 0 || uSupersampling == 0) return false;
  const uint32_t uTargetWidth = uSupersampling * uWidth, uTargetHeight = uSupersampling * uHeight;

  const uint64_t uKey = uint64_t(uSupersampling) * (uint64_t(uWidth) * 8192u + uHeight);
  std::unique_ptr<RenderTargetResource>& pTarget = m_mapTargets[uKey];
  if (!pTarget) {
    pTarget = std::make_unique<RenderTargetResource>();
    pTarget->create(uTargetWidth, uTargetHeight, 7, "Icon");
  }

  FrameSettings settings;
  settings.m_pOutputTarget = pTarget.get();
  settings.m_bColorOverride = true;
  settings.m_arrOverrideColor = clearColour;
  settings.m_environment.m_bNoFog = true;
  settings.m_fNearPlane = fNear;
  settings.m_fFarPlane = fFar;
  settings.m_arrValues2 = {uTargetWidth, uTargetHeight};
  settings.m_uRenderFeatureMask = uRenderFlags;
  // The alternative cascade culling of a distant camera; the first-person scene stays out, as the
  // player's own hands are no part of a picture of the world.
  settings.m_arrFlags[0] = true;

  const RenderQualitySettings saved = pRenderer->getQualitySettings();
  pRenderer->setQualitySettings(iconQuality());
  if (g_rigworkResourceManager != nullptr) g_rigworkResourceManager->finishLoadTasks();
  pRenderer->render(0.0f, view, projection, settings);
  pRenderer->setQualitySettings(saved);

  RW_LOG(UTILS::LogFlag::Default, "Saving texture icon to: ", sPath);
  TextureResource* pTexture = pTarget->getTextureResource();
  if (pTexture == nullptr || pTexture->getTexture() == nullptr) {
    RW_LOG_ERROR("No picture was drawn for ", sPath);
    return false;
  }
  return TextureUtil::saveTextureToImageFile(*pTexture->getTexture(), sPath, uWidth, uHeight, false);
}

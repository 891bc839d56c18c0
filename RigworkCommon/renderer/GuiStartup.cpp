/*
 * Prepares the GUI manager in a fixed order: device, texture source, resolution list, layout and
 * offsets, and finally the platform. The caller holds the texture source, and the manager receives
 * a plain pointer to it.
 */
#include "renderer/GuiStartup.h"

#include "core/Log.h"
#include "gui/GuiSystemManager.h"
#include "renderer/CreateTextureCallback.h"

bool startGuiPlatform(GuiSystemManager& gui, gpu::Device* pDevice,
                      std::unique_ptr<CreateTextureCallback>& pTextureSource, uint32_t uViewWidth,
                      uint32_t uViewHeight, uint32_t uPickWidth, uint32_t uPickHeight) {
  gui.setGraphicsDevice(pDevice);
  // GUI images load as FILE textures through the resource manager; one still loading is swapped
  // in by the GUI once it is there.
  if (pDevice != nullptr && !pTextureSource) {
    // A source left by an earlier call is kept. The callback only logs the file name.
    pTextureSource = std::make_unique<CreateTextureCallback>(
        [](TextureResource*, const std::string& sFileName, const std::string&) {
          RW_LOG(UTILS::LogFlag::Resource, "GUI texture still loading: '", sFileName, "'");
        });
    pTextureSource->createFallbackTexture();
  }
  gui.setTextureSource(pTextureSource.get());
  gui.loadResolutionList("$GAME_DATA/Gui/guiResolutions.json");
  const GuiSystemManager::Resolution resolution = gui.getGuiResolution(uPickWidth, uPickHeight);
  gui.m_layoutResolution = resolution;
  // Signed arithmetic lets a layout larger than the view give a negative offset: (1280 - 1920) / 2
  // = -320.
  gui.m_iOffsetX = (int32_t(uViewWidth) - int32_t(resolution.uWidth)) / 2;
  gui.m_iOffsetY = (int32_t(uViewHeight) - int32_t(resolution.uHeight)) / 2;
  if (!gui.createPlatform(uViewWidth, uViewHeight)) {
    RW_LOG_ERROR("Failed to create the GUI");
    return false;
  }
  return true;
}

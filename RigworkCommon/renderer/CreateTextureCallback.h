#pragma once
// The GUI's image files as FILE textures of the resource manager (flipped to the GUI's row order,
// loaded at once), so they share the texture cache and its placeholders; a white 128 x 128 texture
// stands in while there is no resource manager or when an image cannot be loaded. The program
// creates it before the GUI and hands it to the GUI system. Main thread.
#include "gui/GuiTextureSource.h"

#include <functional>
#include <memory>
#include <string>

class TextureResource;

class CreateTextureCallback final : public GuiTextureSource {
public:
  using TextureCreated = std::function<void(TextureResource* pTexture, const std::string& sFileName,
                                            const std::string& sTextureName)>;

  explicit CreateTextureCallback(TextureCreated fnTextureCreated);
  ~CreateTextureCallback() override;

  // The white fallback, made on the device; call once after construction.
  void createFallbackTexture();
  Result createTexture(const std::string& sFileName, const std::string& sTextureName) override;
  // The resource manager reads the file again for every texture made from it.
  bool reloadFile(const std::string& sFileName) override;
  const std::shared_ptr<gpu::Texture2D>& getFallbackTexture() const { return m_pFallBackTextureResource; }

private:
  TextureCreated m_fnTextureCreated;
  int32_t m_iFallbackWidth = 128;
  int32_t m_iFallbackHeight = 128;
  std::shared_ptr<gpu::Texture2D> m_pFallBackTextureResource;
};

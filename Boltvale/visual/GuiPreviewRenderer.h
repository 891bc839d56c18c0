#pragma once
// The GUI's preview renderer: draws the preview scene of the render state manager into the canvas
// target the GUI has begun, with the canvas's camera and projection. The program registers it at
// start-up (setPreviewRenderer). Main thread only.
#include "gui/CanvasHandler.h"

class GuiPreviewRenderer : public PreviewRendererInterface {
public:
  void renderPreview(const PreviewDescription& description, MyGUI::IRenderTarget* pTarget) override;
  // Writes the GUI render target of that name to the image file (its extension chooses the format).
  bool saveTextureToImageFile(const std::string& sTextureName, const std::string& sPath) override;
  uint32_t getRenderCount() const { return m_uRenders; }

private:
  uint32_t m_uRenders = 0;
};

// The one renderer the program registers.
GuiPreviewRenderer& guiPreviewRenderer();

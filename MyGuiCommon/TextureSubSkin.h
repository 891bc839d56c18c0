#pragma once
// A sub-skin that draws an engine texture in place of the GUI's own: the texture's current image
// (nothing while it loads), one layer of a layered texture (the last one for a layer past the
// end), blended as GUI quads are or, with the alternate blend, copied opaquely (pictures whose
// alpha is no coverage, such as rendered previews). Skins name it as a basis skin of type
// "TextureSubSkin"; setWidgetTexture fills it. Its quad is drawn on its own, in the GUI render
// pass on the main thread.
#include <MyGUI_SubSkin.h>

#include <cstdint>

class TextureResource;

class TextureSubSkin : public MyGUI::SubSkin {
  MYGUI_RTTI_DERIVED(TextureSubSkin)

public:
  TextureSubSkin();
  ~TextureSubSkin() override = default;

  void createDrawItem(MyGUI::ITexture* pTexture, MyGUI::ILayerNode* pNode) override;
  void doManualRender(MyGUI::IVertexBuffer* pBuffer, MyGUI::ITexture* pTexture, size_t uCount) override;
  // The texture coordinates of the drawn region (left, top, right, bottom).
  void setUVSet(const MyGUI::FloatRect& rect) { _setUVSet(rect); }

  TextureResource* mTexture = nullptr;
  int32_t mSlice = 0;
  bool mAlternateBlend = false;

  // How many quads drew a texture (for the program's checks).
  static size_t getDrawnCount() { return s_uDrawn; }

private:
  static size_t s_uDrawn;
};

// Registers the sub-skin with the toolkit's factory (once the GUI exists).
void registerTextureSubSkin();
void unregisterTextureSubSkin();

#pragma once
// Text renderables: strings laid out with a GUI font and drawn in the 3D world as one renderable
// each, a textured quad per glyph (8-byte vertices of four half floats: x, y in the text's plane in
// world units, x to the right from 0 and y down from 0 at the top of the first line, then u, v in
// the font's glyph texture), every text sharing one 16-bit index buffer that only grows. The render
// state manager owns the one manager; owners create, mark dirty, update and destroy their texts on
// the main thread.
#include "core/math/Transform.h"

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace MyGUI {
class IFont;
}
class IndexBufferResource;
class TextureResource;
namespace rend {
class Renderable;
}

enum TextRenderableFlag : uint8_t {
  TextRenderableFlag_Dirty = 0x01,
  TextRenderableFlag_Built = 0x02,
  TextRenderableFlag_Visible = 0x04,
  TextRenderableFlag_InScene = 0x08,
};

struct TextVertex {
  uint16_t x, y, u, v; // half floats
};

struct TextRenderable {
  std::string m_strText;     // UTF-8
  std::string m_strFontName; // a font of the GUI
  std::string m_strMaterial; // of the text material category
  int32_t m_iFontSize = 20;  // hundredths of a world unit per line
  uint16_t m_uScene = 0;
  uint8_t m_uFlags = 0;
  rend::Renderable* m_pRenderable = nullptr;
};

class TextRenderableManager {
public:
  static constexpr uint32_t kMaxIndices = 0x8000000;

  TextRenderableManager();
  ~TextRenderableManager();
  TextRenderableManager(const TextRenderableManager&) = delete;
  TextRenderableManager& operator=(const TextRenderableManager&) = delete;

  TextRenderable* createTextRenderable();
  // The caller has erased it from m_vecActiveTexts.
  void destroyTextRenderable(TextRenderable* pText);
  // Rebuilds a dirty text, shows or hides it by its flags and places instance 0; the colour words
  // are written with the first instance only.
  void update(TextRenderable* pText, const Transform& transform, const std::array<uint32_t, 2>& arrColours);
  // After the GUI rebuilt its fonts: every text is laid out again at its next update.
  void onFontsReloaded();

  bool buildText(TextRenderable* pText);
  // The glyph quads of a text in a font (four vertices each), its largest right edge and lowest
  // bottom edge.
  static void layoutText(const TextRenderable& text, MyGUI::IFont& font, std::vector<TextVertex>& vecVertices,
                         float& fMaxRight, float& fMinBottom);
  static void addGlyphQuad(float fLeft, float fTop, float fRight, float fBottom,
                           const std::array<float, 4>& uv, std::vector<TextVertex>& vecVertices);
  bool updateRenderable(TextRenderable* pText, TextureResource* pFontTexture,
                        const std::vector<TextVertex>& vecVertices, const std::string& sMaterial,
                        float fMaxRight, float fMinBottom);
  void expandIndexBuffer(uint32_t uIndexCount);
  rend::Renderable* initializeRenderable(const std::vector<TextVertex>& vecVertices,
                                         const std::string& sMaterial, uint16_t uScene);

  std::vector<TextRenderable*> m_vecActiveTexts;
  std::vector<uint16_t> m_vecIndices;
  IndexBufferResource* m_pIndexBuffer = nullptr;

private:
  // The renderer's copy of a GUI font's glyph texture, made on first use.
  TextureResource* fontTexture(const std::string& sFontName);
  void releaseFontTextures();
  std::map<std::string, TextureResource*> m_mapFontTextures;
};

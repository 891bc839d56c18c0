/*
 * Turns text objects into drawable geometry and keeps them in or out of their scene's renderable
 * list. The flags on each text drive this: a dirty text is rebuilt in update, which lays its
 * glyphs out as quads, fills a vertex buffer and records whether the build gave anything to draw.
 * Each text owns its renderable and vertex buffer, while all share one index buffer, since the
 * quad pattern is the same, and one glyph texture per font name. When fonts are reloaded the
 * textures go and the active texts are marked dirty, so the next update of each builds it anew.
 */
#include "renderer/TextRenderableManager.h"

#include "Resources/BufferResource.h"
#include "Resources/MaterialManager.h"
#include "Resources/ResourceManager.h"
#include "Resources/TextureResource.h"
#include "core/Log.h"
#include "renderer/RenderStateManager.h"
#include "renderer/Renderable.h"
#include "renderer/RenderableList.h"
#include "renderer/dx11/d3d11_texture.h"

#include <MyGUI.h>
#include <glm/gtc/packing.hpp>

#include <algorithm>
#include <cctype>
#include <cfloat>
#include <cmath>

namespace {

RenderableList* sceneList(uint16_t uScene) {
  if (!g_rigworkRenderStateManager || uScene >= RenderStateManager::Scene_COUNT) return nullptr;
  return g_rigworkRenderStateManager->getRenderableList(uScene);
}

// The lead byte gives the length and the first bits, the following bytes six bits each: C3 A9
// becomes (3 << 6) | 0x29 = 0xE9. A byte that cannot start a sequence is skipped alone.
std::u16string toUtf16(const std::string& s) {
  std::u16string out;
  for (size_t i = 0; i < s.size();) {
    const uint8_t c = uint8_t(s[i]);
    uint32_t cp = 0;
    size_t n = 0;
    if (c < 0x80)
      cp = c, n = 1;
    else if ((c >> 5) == 0x6)
      cp = c & 0x1F, n = 2;
    else if ((c >> 4) == 0xE)
      cp = c & 0x0F, n = 3;
    else if ((c >> 3) == 0x1E)
      cp = c & 0x07, n = 4;
    else {
      ++i;
      continue;
    }
    if (i + n > s.size()) break;
    for (size_t k = 1; k < n; ++k)
      cp = (cp << 6) | (uint8_t(s[i + k]) & 0x3F);
    i += n;
    if (cp >= 0x10000) {
      // Above 0xFFFF one code point takes two units: 0x1F600 leaves 0xF600, giving 0xD83D and
      // 0xDE00.
      cp -= 0x10000;
      out.push_back(char16_t(0xD800 + (cp >> 10)));
      out.push_back(char16_t(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(char16_t(cp));
    }
  }
  return out;
}

std::string unitAsUtf8(char16_t c) {
  std::string s;
  const uint32_t cp = c;
  if (cp < 0x80) {
    s.push_back(char(cp));
  } else if (cp < 0x800) {
    s.push_back(char(0xC0 | (cp >> 6)));
    s.push_back(char(0x80 | (cp & 0x3F)));
  } else {
    s.push_back(char(0xE0 | (cp >> 12)));
    s.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
    s.push_back(char(0x80 | (cp & 0x3F)));
  }
  return s;
}

uint16_t half(float f) { return glm::packHalf1x16(f); }

// Null is a valid texture and unbinds the font's, as onFontsReloaded does. Slot 0 is created if
// the submesh has no textures yet.
void setTexture(rend::Renderable* pRenderable, TextureResource* pTexture) {
  if (!pRenderable || pRenderable->m_vecLods.empty() || pRenderable->m_vecLods[0].m_vecSubMeshes.empty()) {
    RW_LOG_ERROR_ONCE("pTextRenderable is not properly set up");
    return;
  }
  std::vector<TextureResource*>& vec = pRenderable->m_vecLods[0].m_vecSubMeshes[0].m_vecTextures;
  if (vec.empty()) vec.push_back(nullptr);
  vec[0] = pTexture;
}

} // namespace

TextRenderableManager::TextRenderableManager() { expandIndexBuffer(1536); }

TextRenderableManager::~TextRenderableManager() {
  for (TextRenderable* pText : m_vecActiveTexts)
    destroyTextRenderable(pText);
  m_vecActiveTexts.clear();
  if (m_pIndexBuffer && g_rigworkResourceManager)
    g_rigworkResourceManager->destroyIndexBuffer(m_pIndexBuffer);
  m_pIndexBuffer = nullptr;
  releaseFontTextures();
}

TextRenderable* TextRenderableManager::createTextRenderable() { return new TextRenderable(); }

// Does not remove the pointer from m_vecActiveTexts: a text listed there has to be taken out by
// the caller, or onFontsReloaded would touch a deleted text.
void TextRenderableManager::destroyTextRenderable(TextRenderable* pText) {
  if (!pText) return;
  if (rend::Renderable* pRenderable = pText->m_pRenderable) {
    if (!pRenderable->m_vecLods.empty() && !pRenderable->m_vecLods[0].m_vecSubMeshes.empty()) {
      // Only the vertex buffer belongs to this text; the index buffer is shared and must survive.
      // The pointer is cleared so that destroy() below finds no freed buffer.
      BufferResource*& pVertices = pRenderable->m_vecLods[0].m_vecSubMeshes[0].m_pVertexBuffer;
      if (pVertices && g_rigworkResourceManager) g_rigworkResourceManager->destroyBuffer(pVertices);
      pVertices = nullptr;
    }
    // The list was given the renderable by pointer, so it has to let go of it before the delete.
    if (pText->m_uFlags & TextRenderableFlag_InScene)
      if (RenderableList* pList = sceneList(pText->m_uScene)) pList->removeRenderable(pRenderable);
    pRenderable->destroy();
    delete pRenderable;
  }
  delete pText;
}

void TextRenderableManager::update(TextRenderable* pText, const Transform& transform,
                                   const std::array<uint32_t, 2>& arrColours) {
  if (!pText) return;
  // Dirty is cleared whether or not the build worked, so a text that failed is not tried again
  // until something marks it dirty.
  if (pText->m_uFlags & TextRenderableFlag_Dirty) {
    if (buildText(pText))
      pText->m_uFlags |= TextRenderableFlag_Built;
    else
      pText->m_uFlags &= uint8_t(~TextRenderableFlag_Built);
    pText->m_uFlags &= uint8_t(~TextRenderableFlag_Dirty);
  }
  const bool bShown =
      (pText->m_uFlags & TextRenderableFlag_Visible) && (pText->m_uFlags & TextRenderableFlag_Built);
  // The InScene flag keeps list changes to one per transition. A first build has already added the
  // renderable itself, so a text that is not visible is taken out again in the same call.
  if (bShown && !(pText->m_uFlags & TextRenderableFlag_InScene)) {
    if (RenderableList* pList = sceneList(pText->m_uScene)) pList->addRenderable(pText->m_pRenderable);
    pText->m_uFlags |= TextRenderableFlag_InScene;
  } else if (!bShown && (pText->m_uFlags & TextRenderableFlag_InScene)) {
    if (RenderableList* pList = sceneList(pText->m_uScene)) pList->removeRenderable(pText->m_pRenderable);
    pText->m_uFlags &= uint8_t(~TextRenderableFlag_InScene);
  }
  rend::Renderable* pRenderable = pText->m_pRenderable;
  if (!pRenderable) return;
  // One instance per text: the first call adds it with the two packed colours in its first 8
  // bytes, later calls replace its transform.
  if (!pRenderable->m_vecInstances.empty()) {
    pRenderable->setInstanceData(0, transform);
    return;
  }
  rend::InstanceDataText data;
  std::memcpy(data.arrBytes.data(), arrColours.data(), 8);
  pRenderable->addInstance(transform, data);
}

// The corners run bottom left, bottom right, top right, top left. expandIndexBuffer counts on this
// order: its 0, 1, 2 and 0, 2, 3 split the quad along the diagonal from corner 0 to corner 2.
void TextRenderableManager::addGlyphQuad(float fLeft, float fTop, float fRight, float fBottom,
                                         const std::array<float, 4>& uv,
                                         std::vector<TextVertex>& vecVertices) {
  // uv: left, top, right, bottom of the glyph in the font texture.
  vecVertices.push_back({half(fLeft), half(fBottom), half(uv[0]), half(uv[3])});
  vecVertices.push_back({half(fRight), half(fBottom), half(uv[2]), half(uv[3])});
  vecVertices.push_back({half(fRight), half(fTop), half(uv[2]), half(uv[1])});
  vecVertices.push_back({half(fLeft), half(fTop), half(uv[0]), half(uv[1])});
}

TextureResource* TextRenderableManager::fontTexture(const std::string& sFontName) {
  if (auto it = m_mapFontTextures.find(sFontName); it != m_mapFontTextures.end()) return it->second;
  MyGUI::FontManager* pFonts = MyGUI::FontManager::getInstancePtr();
  MyGUI::IFont* pFont = pFonts ? pFonts->getByName(sFontName) : nullptr;
  MyGUI::ITexture* pGlyphs = pFont ? pFont->getTextureFont() : nullptr;
  if (!pGlyphs || !g_rigworkResourceManager || pGlyphs->getWidth() <= 0 || pGlyphs->getHeight() <= 0)
    return nullptr;
  // The GUI keeps its glyph sheets' texels: the renderer takes a copy of the one-channel sheet.
  const size_t uTexels = size_t(pGlyphs->getWidth()) * size_t(pGlyphs->getHeight());
  std::vector<uint8_t> vecCoverage(uTexels, 0);
  const auto* pTexels = static_cast<const uint8_t*>(pGlyphs->lock(MyGUI::TextureUsage::Read));
  if (pTexels) {
    // With four bytes per texel the fourth is taken as coverage, so texel 10 comes from byte 43;
    // other formats give their first byte.
    const size_t uStride = pGlyphs->getNumElemBytes();
    for (size_t i = 0; i < uTexels; ++i)
      vecCoverage[i] = uStride == 4 ? pTexels[i * 4 + 3] : pTexels[i * uStride];
  }
  pGlyphs->unlock();
  if (!pTexels) return nullptr;
  TextureResource* pTexture = g_rigworkResourceManager->createDataTextureArray(
      vecCoverage.data(), pGlyphs->getWidth(), pGlyphs->getHeight(), 1, resource::TextureResourceLayout_R8, 0,
      0, "TextGlyphs: " + sFontName);
  m_mapFontTextures[sFontName] = pTexture;
  return pTexture;
}

void TextRenderableManager::releaseFontTextures() {
  if (g_rigworkResourceManager)
    for (auto& [sName, pTexture] : m_mapFontTextures)
      if (pTexture) g_rigworkResourceManager->destroyDataTexture(pTexture);
  m_mapFontTextures.clear();
}

void TextRenderableManager::layoutText(const TextRenderable& text, MyGUI::IFont& font,
                                       std::vector<TextVertex>& vecVertices, float& fMaxRight,
                                       float& fMinBottom) {
  // y counts downwards here and is negated for the vertices, so the text hangs below its origin:
  // fMaxRight grows from 0 and fMinBottom falls from 0.
  float x = 0.0f, y = 0.0f;
  fMaxRight = fMinBottom = 0.0f;
  const std::u16string sText = toUtf16(text.m_strText);
  for (const char16_t c : sText) {
    const float fDefault = float(font.getDefaultHeight());
    // Size 50 in a font of height 25 gives 50 / 25 x 0.01 = 0.02, so a line is 0.02 x 25 = 0.5
    // high: the size over 100, whatever the font's own height.
    const float fScale = float(text.m_iFontSize) / fDefault * 0.01f;
    if (c == 10 || c == 13) {
      x = 0.0f;
      y += fScale * fDefault;
      continue;
    }
    const MyGUI::GlyphInfo* pGlyph = font.getGlyphInfo(MyGUI::Char(c));
    if (!pGlyph) {
      RW_LOG_ERROR_ONCE(text.m_strFontName,
                        ": there is no glyph or substitute glyph for the character: ", unitAsUtf8(c));
      continue;
    }
    // The test for c < 128 comes first because std::isspace is undefined for values that do not
    // fit an unsigned char.
    if (c < 128 && std::isspace(int(c))) {
      x += fScale * pGlyph->advance;
    } else if (std::abs(pGlyph->width) >= FLT_EPSILON) {
      // At scale 0.02 and the origin, bearings (1, 5) and a 10 x 15 glyph give left 0.02, top
      // -0.1, right 0.22 and bottom -0.4.
      const float fLeft = x + fScale * pGlyph->bearingX;
      const float fTop = -(y + fScale * pGlyph->bearingY);
      const float fRight = fLeft + fScale * pGlyph->width;
      const float fBottom = fTop - fScale * pGlyph->height;
      const MyGUI::FloatRect& r = pGlyph->uvRect;
      addGlyphQuad(fLeft, fTop, fRight, fBottom, {r.left, r.top, r.right, r.bottom}, vecVertices);
      x = fLeft + fScale * pGlyph->advance;
      fMaxRight = std::max(fMaxRight, fRight);
      fMinBottom = std::min(fMinBottom, fBottom);
    } else {
      x += fScale * pGlyph->advance;
    }
  }
}

// False means there is nothing to draw, and update then takes the text out of the scene: for
// example no characters, no font or glyph texture, or a text of blanks only.
bool TextRenderableManager::buildText(TextRenderable* pText) {
  const std::u16string sText = toUtf16(pText->m_strText);
  if (sText.empty()) return false;
  MyGUI::FontManager* pFonts = MyGUI::FontManager::getInstancePtr();
  MyGUI::IFont* pFont = pFonts ? pFonts->getByName(pText->m_strFontName) : nullptr;
  TextureResource* pTexture = pFont ? fontTexture(pText->m_strFontName) : nullptr;
  if (!pFont || !pTexture) {
    rend::Renderable* pRenderable = pText->m_pRenderable;
    // The old glyph texture may have been released, so an existing renderable must not keep
    // pointing at it.
    if (pRenderable && !pRenderable->m_vecLods.empty() && !pRenderable->m_vecLods[0].m_vecSubMeshes.empty() &&
        !pRenderable->m_vecLods[0].m_vecSubMeshes[0].m_vecTextures.empty())
      pRenderable->m_vecLods[0].m_vecSubMeshes[0].m_vecTextures[0] = nullptr;
    else
      RW_LOG_ERROR_ONCE("pTextRenderable is not properly set up");
    return false;
  }
  std::vector<TextVertex> vecVertices;
  float fMaxRight = 0.0f, fMinBottom = 0.0f;
  layoutText(*pText, *pFont, vecVertices, fMaxRight, fMinBottom);
  if (vecVertices.empty()) return false;
  return updateRenderable(pText, pTexture, vecVertices, pText->m_strMaterial, fMaxRight, fMinBottom);
}

bool TextRenderableManager::updateRenderable(TextRenderable* pText, TextureResource* pFontTexture,
                                             const std::vector<TextVertex>& vecVertices,
                                             const std::string& sMaterial, float fMaxRight,
                                             float fMinBottom) {
  if (!g_rigworkResourceManager) {
    RW_LOG_ERROR_ONCE("updateRenderable failed because there is no resource manager");
    return false;
  }
  // The shared indices are 16 bits wide, so vertex numbers have to stay below 65,536.
  if (vecVertices.size() >= 65535) {
    RW_LOG_ERROR_ONCE("Text Renderable has too many vertices");
    return false;
  }
  if (vecVertices.empty()) RW_LOG_ERROR_ONCE("Text renderable has no vertices!");
  // Ten glyphs make 40 vertices and 60 indices. The shared buffer is grown before its pointer is
  // stored in the submesh below, as growing can be what creates it.
  const uint32_t uIndexCount = uint32_t(vecVertices.size() / 4) * 6;
  if (m_vecIndices.size() < uIndexCount) expandIndexBuffer(uIndexCount);
  rend::Renderable* pRenderable = pText->m_pRenderable;
  const uint64_t uBytes = vecVertices.size() * sizeof(TextVertex);
  if (pRenderable) {
    BufferResource* pVertices = pRenderable->m_vecLods[0].m_vecSubMeshes[0].m_pVertexBuffer;
    if (!pVertices ||
        !g_rigworkResourceManager->recreateBuffer(pVertices, vecVertices.data(), uBytes, sizeof(TextVertex),
                                                  0, resource::BufferUsage_Immutable)) {
      RW_LOG_ERROR_ONCE("TextRenderable: Failed to recreate buffer resource!");
      return false;
    }
  } else {
    pRenderable = initializeRenderable(vecVertices, sMaterial, pText->m_uScene);
    if (!pRenderable) {
      RW_LOG_ERROR_ONCE("TextRenderable: Failed to initialize renderable");
      return false;
    }
    pText->m_pRenderable = pRenderable;
    if (RenderableList* pList = sceneList(pText->m_uScene)) pList->addRenderable(pRenderable);
    pText->m_uFlags |= TextRenderableFlag_InScene;
  }
  rend::RenderableSubMesh& subMesh = pRenderable->m_vecLods[0].m_vecSubMeshes[0];
  subMesh.m_uVertexCount = uint32_t(vecVertices.size());
  subMesh.m_pIndexBuffer = m_pIndexBuffer;
  subMesh.m_uIndexStart = 0;
  subMesh.m_uIndexCount = uIndexCount;
  // The text lies in the x-z plane, its lines going down in z, with 0.1 of depth in y. A right
  // edge of 4 and a bottom of -3 give a diagonal of about 5 and a radius of about 2.5.
  subMesh.m_bounds =
      Aabb::fromMinMax(Vec3(0.0f, 0.0f, std::min(fMinBottom, 0.0f)), Vec3(fMaxRight, 0.1f, 0.0f));
  subMesh.m_fRadius = 0.5f * glm::length(subMesh.m_bounds.m_max - subMesh.m_bounds.m_min);
  setTexture(pRenderable, pFontTexture);
  return true;
}

void TextRenderableManager::expandIndexBuffer(uint32_t uIndexCount) {
  if (m_vecIndices.size() >= uIndexCount) return;
  if (uIndexCount >= kMaxIndices) {
    RW_LOG_ERROR_ONCE("Tried to expand text renderable global index buffer over", kMaxIndices);
    return;
  }
  const size_t uOld = m_vecIndices.size();
  m_vecIndices.resize(uIndexCount);
  // Entries depend on their position alone, so the old ones stay valid and just the new tail is
  // filled. Index 7 is corner 1 of quad 1: 4 x 1 + 1 = 5; quad 1 reads 4, 5, 6, 4, 6, 7.
  for (size_t i = uOld; i < m_vecIndices.size(); ++i) {
    const uint32_t q = uint32_t(i / 6);
    static constexpr uint32_t kCorners[6] = {0, 1, 2, 0, 2, 3};
    m_vecIndices[i] = uint16_t(4 * q + kCorners[i % 6]);
  }
  if (!g_rigworkResourceManager) return;
  const uint64_t uBytes = m_vecIndices.size() * sizeof(uint16_t);
  if (m_pIndexBuffer) {
    if (!g_rigworkResourceManager->recreateIndexBuffer(m_pIndexBuffer, m_vecIndices.data(), uBytes, 0,
                                                       resource::BufferUsage_Immutable))
      RW_LOG_ERROR_ONCE("failed to recreate text renderable global index buffer");
  } else {
    m_pIndexBuffer = g_rigworkResourceManager->createIndexBuffer(m_vecIndices.data(), uBytes, false,
                                                                 "Global Text Renderable Index Buffer",
                                                                 resource::BufferUsage_Immutable);
  }
  if (!m_pIndexBuffer) RW_LOG_ERROR_ONCE("failed to create text renderable global index buffer");
}

rend::Renderable* TextRenderableManager::initializeRenderable(const std::vector<TextVertex>& vecVertices,
                                                              const std::string& sMaterial, uint16_t uScene) {
  const Material* pMaterial = g_rigworkMaterialManager
                                  ? g_rigworkMaterialManager->getMaterial(MaterialCategory_Text, sMaterial)
                                  : nullptr;
  // Checked before the vertex buffer is created, so a missing material leaves nothing to free.
  if (!pMaterial) {
    RW_LOG_ERROR_ONCE("TextRenderable: Requested material: ", sMaterial, "... did not exist");
    return nullptr;
  }
  const std::string sCount = std::to_string(m_vecActiveTexts.size());
  BufferResource* pVertices = g_rigworkResourceManager->createBuffer(
      vecVertices.data(), vecVertices.size() * sizeof(TextVertex), sizeof(TextVertex),
      resource::BufferType_Vertex, "TextVertexBuffer: " + sCount, resource::BufferUsage_Immutable);
  if (!pVertices) {
    RW_LOG_ERROR_ONCE("TextRenderable: initialize failed to create vertex buffer");
    return nullptr;
  }
  auto* pRenderable = new rend::Renderable(MaterialCategory_Text, 1, 1);
  pRenderable->m_sName = "TextRenderable" + sMaterial + sCount;
  rend::RenderableSubMesh& subMesh = pRenderable->m_vecLods[0].m_vecSubMeshes[0];
  subMesh.setMaterial(pMaterial);
  subMesh.m_pVertexBuffer = pVertices;
  subMesh.m_uVertexCount = uint32_t(vecVertices.size());
  // Taken after setMaterial, so a pass mask set there reaches the renderable too.
  pRenderable->m_uPassMask = subMesh.m_uPassMask;
  pRenderable->m_eScene = uint8_t(uScene);
  return pRenderable;
}

void TextRenderableManager::onFontsReloaded() {
  // Textures are freed first and then unbound, so both steps must finish before the next draw. The
  // new glyph sheets are fetched by the rebuild that Dirty triggers in each text's next update.
  releaseFontTextures();
  for (TextRenderable* pText : m_vecActiveTexts) {
    if (!pText) {
      RW_LOG_ERROR_ONCE("Null text renderable exists in m_vecActiveTexts");
      continue;
    }
    if (pText->m_pRenderable) setTexture(pText->m_pRenderable, nullptr);
    pText->m_uFlags |= TextRenderableFlag_Dirty;
  }
}

// Text renderables through the whole frame with the shipped GUI fonts, read back: the glyphs of a
// string cover pixels inside the quads of its layout and nothing outside them; line breaks, blank
// texts and a missing material.
#include "gui/FontLoader.h"
#include "gui/GuiSystemManager.h"
#include "renderer/TextRenderableManager.h"
#include "support/FrameReadBack.h"

#include <MyGUI.h>
#include <glm/gtc/packing.hpp>

namespace text_draw_test {

namespace {

// Gives the GUI manager the shipped Gui folders and configuration, so the tests run with the real
// fonts. The locations are appended to what the list already holds, while the configuration list
// is replaced outright.
class ShippedAdditions : public GuiAdditionsInterface {
public:
  void getResourceLocations(std::vector<ResourceLocation>& vecOut) override {
    vecOut.push_back({"$GAME_DATA/Gui", true});
    vecOut.push_back({"$GAME_DATA/Textures/Gui", true});
  }
  void getConfigFiles(std::vector<std::string>& vecOut) override {
    vecOut = {"$GAME_DATA/Gui/GuiConfig.xml"};
  }
};

// Adds the GUI and its fonts to the frame fixture. Tests make texts with text(), pass them to the
// manager's update() themselves and then read the frame back; the manager's active list is what
// TearDown frees them from.
class TextDrawTest : public FrameReadBackFixture {
protected:
  TextDrawTest() : FrameReadBackFixture(160, 120) {}
  void SetUp() override {
    FrameReadBackFixture::SetUp();
    // A fatal assertion in the base SetUp returns from that function only, so without this check
    // the setup would carry on with no working device.
    if (HasFatalFailure()) return;
    FontLoader::setFontsFolder(m_fonts.str());
    m_gui.setGraphicsDevice(rend::D3D11Device::getInstance()->getGpuDevice());
    m_gui.m_layoutResolution = m_gui.getGuiResolution(1280, 720);
    ASSERT_TRUE(m_gui.createPlatform(1280, 720));
    m_gui.setLanguage("English");
    // The tests dereference this font without a check of their own, so its absence has to stop
    // them here.
    ASSERT_NE(MyGUI::FontManager::getInstance().getByName("Title"), nullptr);
  }
  // Runs in reverse of SetUp: the texts go first, while the GUI and the base fixture's manager
  // still exist, and the base is torn down last. The list is cleared after the loop because its
  // pointers are dead by then.
  void TearDown() override {
    TextRenderableManager& texts = manager();
    for (TextRenderable* pText : texts.m_vecActiveTexts)
      texts.destroyTextRenderable(pText);
    texts.m_vecActiveTexts.clear();
    m_gui.shutdown();
    FontLoader::setFontsFolder({});
    FrameReadBackFixture::TearDown();
  }
  TextRenderableManager& manager() { return *m_pStates->getTextRenderableManager(); }
  // Makes a listed text that is visible and dirty but not yet laid out; a test must call update()
  // before expecting it to be built. The manager keeps ownership, so callers must not delete the
  // pointer.
  TextRenderable* text(const std::string& sText, const std::string& sMaterial = "Default") {
    TextRenderable* pText = manager().createTextRenderable();
    pText->m_strText = sText;
    pText->m_strFontName = "Title";
    pText->m_strMaterial = sMaterial;
    pText->m_iFontSize = 60;
    pText->m_uFlags = TextRenderableFlag_Dirty | TextRenderableFlag_Visible;
    manager().m_vecActiveTexts.push_back(pText);
    return pText;
  }
  // Text vertices store their coordinates as 16-bit half floats.
  static float unpack(uint16_t u) { return glm::unpackHalf1x16(u); }

  TempDir m_fonts;
  ShippedAdditions m_additions;
  // Holds the address of m_additions, so it must stay declared after it: members are built in
  // order and destroyed in reverse.
  GuiSystemManager m_gui{&m_additions, true};
};

TEST_F(TextDrawTest, TheGlyphsCoverPixelsOfTheirLayoutAndNothingElse) {
  TextRenderable* pText = text("HI");
  const Vec3 origin(-0.6f, 0.0f, 0.4f);
  manager().update(pText, Transform(origin, Quat(1.0f, 0.0f, 0.0f, 0.0f), Vec3(1.0f)), {0xFFFFFFFFu, 0u});
  ASSERT_TRUE(pText->m_uFlags & TextRenderableFlag_Built) << m_log.all();
  ASSERT_TRUE(pText->m_uFlags & TextRenderableFlag_InScene);
  std::vector<TextVertex> vecVertices;
  float fRight = 0.0f, fBottom = 0.0f;
  // Lays the same string out a second time, only to learn where its quads should be; what is drawn
  // comes from update() above.
  TextRenderableManager::layoutText(*pText, *MyGUI::FontManager::getInstance().getByName("Title"),
                                    vecVertices, fRight, fBottom);
  ASSERT_EQ(vecVertices.size(), 8u) << "two glyphs";
  look(Vec3(0.0f, -3.0f, 0.0f), Vec3(0.0f));
  renderFrame();
  const std::vector<Rgba> vecPixels = backBuffer();
  std::vector<std::array<Vec3, 4>> vecQuads;
  for (size_t q = 0; q < vecVertices.size() / 4; ++q) {
    std::array<Vec3, 4> quad;
    for (size_t k = 0; k < 4; ++k) {
      const TextVertex& v = vecVertices[q * 4 + k];
      // Layout x runs along world x and layout y along world z, so the text stands upright facing
      // the camera at y = -3. With no rotation and unit scale, adding the origin is the whole
      // transform.
      quad[k] = project(origin + Vec3(unpack(v.x), 0.0f, unpack(v.y)));
    }
    vecQuads.push_back(quad);
  }
  std::vector<uint32_t> vecInked(vecQuads.size(), 0), vecArea(vecQuads.size(), 0);
  uint32_t uStray = 0, uDrawn = 0;
  for (uint32_t y = 0; y < m_uHeight; ++y)
    for (uint32_t x = 0; x < m_uWidth; ++x) {
      // The text is the only thing in the scene, so a pixel that is not sky belongs to it.
      const bool bDrawn = !isSky(pixel(vecPixels, x, y));
      uDrawn += bDrawn;
      bool bNear = false;
      for (size_t q = 0; q < vecQuads.size(); ++q) {
        if (insidePolygon(vecQuads[q], float(x) + 0.5f, float(y) + 0.5f, 0.0f)) {
          ++vecArea[q];
          vecInked[q] += bDrawn;
        }
        // Inked area is counted against the exact quad, but strays are judged with a margin of -1,
        // which forgives pixels on the quad's edge.
        bNear = bNear || insidePolygon(vecQuads[q], float(x) + 0.5f, float(y) + 0.5f, -1.0f);
      }
      if (bDrawn && !bNear) ++uStray;
    }
  EXPECT_EQ(uStray, 0u) << "no pixel outside the glyph quads";
  for (size_t q = 0; q < vecQuads.size(); ++q) {
    EXPECT_GT(vecArea[q], 12u) << "glyph " << q;
    // Strokes fill only part of a quad, so a fifth is enough: an area of 52 pixels needs at least
    // 11 inked.
    EXPECT_GT(vecInked[q], vecArea[q] / 5) << "glyph " << q << " is inked";
  }
  EXPECT_GT(uDrawn, 40u);
  // Hidden, the text leaves the scene; shown again it comes back.
  pText->m_uFlags &= uint8_t(~TextRenderableFlag_Visible);
  manager().update(pText, Transform(origin, Quat(1.0f, 0.0f, 0.0f, 0.0f), Vec3(1.0f)), {0xFFFFFFFFu, 0u});
  renderFrame();
  for (const Rgba& p : backBuffer())
    ASSERT_TRUE(isSky(p));
}

TEST_F(TextDrawTest, LineBreaksBlankTextsAndAMissingMaterial) {
  MyGUI::IFont& font = *MyGUI::FontManager::getInstance().getByName("Title");
  TextRenderable* pBroken = text("A\r\nB");
  std::vector<TextVertex> vecVertices;
  float fRight = 0.0f, fBottom = 0.0f;
  TextRenderableManager::layoutText(*pBroken, font, vecVertices, fRight, fBottom);
  // Four vertices for each letter; the carriage return and the line feed add no quads, though each
  // moves down a line.
  ASSERT_EQ(vecVertices.size(), 8u);
  const float fLine = 0.6f;
  // Vertex 2 of a quad is its top right: B's top lies two lines below A's.
  const float fTopA = unpack(vecVertices[2].y), fTopB = unpack(vecVertices[6].y);
  const MyGUI::GlyphInfo* pA = font.getGlyphInfo('A');
  const MyGUI::GlyphInfo* pB = font.getGlyphInfo('B');
  const float fScale = 0.6f / float(font.getDefaultHeight());
  // Each glyph's top hangs below its line's top by its scaled bearing, so adding that back
  // compares the lines themselves: 2 * 0.6 = 1.2 units apart. The tolerance absorbs half-float
  // rounding.
  EXPECT_NEAR((fTopA + fScale * pA->bearingY) - (fTopB + fScale * pB->bearingY), 2.0f * fLine, 2e-3f);
  // Layout y grows upwards, so the bottom bound is the smaller value.
  EXPECT_LE(fBottom, fTopB);
  EXPECT_GE(fRight, unpack(vecVertices[1].x));
  // Blanks only: nothing is built and nothing is listed.
  TextRenderable* pBlank = text("   ");
  manager().update(pBlank, Transform(), {0u, 0u});
  EXPECT_FALSE(pBlank->m_uFlags & TextRenderableFlag_Built);
  EXPECT_FALSE(pBlank->m_uFlags & TextRenderableFlag_InScene);
  EXPECT_EQ(pBlank->m_pRenderable, nullptr);
  // A missing material is named; marking the text dirty again retries.
  TextRenderable* pMissing = text("M", "NoSuchMaterial");
  manager().update(pMissing, Transform(), {0u, 0u});
  EXPECT_FALSE(pMissing->m_uFlags & TextRenderableFlag_Built);
  EXPECT_TRUE(m_log.contains("TextRenderable: Requested material: NoSuchMaterial... did not exist"))
      << m_log.all();
  pMissing->m_strMaterial = "Default";
  pMissing->m_uFlags |= TextRenderableFlag_Dirty;
  manager().update(pMissing, Transform(), {0u, 0u});
  EXPECT_TRUE(pMissing->m_uFlags & TextRenderableFlag_Built);
  // The shared index buffer grows to exactly the quads it must serve.
  const size_t uBefore = manager().m_vecIndices.size();
  // Room for 256 quads of six indices, which the short texts above have not outgrown.
  EXPECT_EQ(uBefore, 1536u);
  manager().expandIndexBuffer(3000 * 6);
  EXPECT_EQ(manager().m_vecIndices.size(), 18000u);
  // The last of 3000 quads starts at index 2999 * 6 = 17994 and refers to vertex 4 * 2999 = 11996.
  EXPECT_EQ(manager().m_vecIndices[17994], uint16_t(4 * 2999));
  // Asking for the limit itself is already refused: the buffer keeps its size and the refusal is
  // logged.
  manager().expandIndexBuffer(TextRenderableManager::kMaxIndices);
  EXPECT_EQ(manager().m_vecIndices.size(), 18000u);
  EXPECT_TRUE(m_log.contains("Tried to expand text renderable global index buffer over134217728"));
}

// New fonts (a language change makes them again): the loader's hook, filled as the program fills
// it, has the world's texts laid out again, and the next frame draws them with the new glyphs.
TEST_F(TextDrawTest, ReplacedFontsHaveTheWorldsTextsLaidOutAgainAndDrawnWithTheNewGlyphs) {
  size_t uReplaced = 0;
  FontLoader::setFontsReplacedHook([&] {
    ++uReplaced;
    manager().onFontsReloaded();
  });
  TextRenderable* pText = text("HI");
  const Vec3 origin(-0.6f, 0.0f, 0.4f);
  const Transform place(origin, Quat(1.0f, 0.0f, 0.0f, 0.0f), Vec3(1.0f));
  manager().update(pText, place, {0xFFFFFFFFu, 0u});
  ASSERT_TRUE(pText->m_uFlags & TextRenderableFlag_Built) << m_log.all();
  look(Vec3(0.0f, -3.0f, 0.0f), Vec3(0.0f));
  renderFrame();
  uint32_t uBefore = 0;
  for (const Rgba& p : backBuffer())
    uBefore += !isSky(p);
  // Also keeps the comparison at the end from passing on two empty frames.
  ASSERT_GT(uBefore, 40u);

  // Choosing the same language still remakes the fonts, so the glyphs keep their shapes and the
  // two frames can be compared. The hook was set after SetUp's own call, hence a count of one.
  m_gui.setLanguage("English");
  EXPECT_EQ(uReplaced, 1u) << "the fonts were replaced once";
  EXPECT_TRUE(pText->m_uFlags & TextRenderableFlag_Dirty) << "the text waits to be laid out again";
  manager().update(pText, place, {0xFFFFFFFFu, 0u});
  EXPECT_FALSE(pText->m_uFlags & TextRenderableFlag_Dirty);
  EXPECT_TRUE(pText->m_uFlags & TextRenderableFlag_Built) << m_log.all();
  renderFrame();
  uint32_t uAfter = 0;
  for (const Rgba& p : backBuffer())
    uAfter += !isSky(p);
  // Compares the amount of ink, not its position: 200 pixels before allow 180 to 220 after.
  EXPECT_NEAR(double(uAfter), double(uBefore), double(uBefore) * 0.1)
      << "drawn as before, with the new sheets";
  // The hook refers to the local counter and to this fixture, so it is removed before they go.
  FontLoader::setFontsReplacedHook({});
}

} // namespace

} // namespace text_draw_test

/*
 * Draws box-shaped item icons in software and keeps them as GUI textures. textureFor looks the
 * item up in a map of texture names; on a miss it finds the item's shape, lets drawBox fill a
 * texel buffer and copies that into a locked texture. An empty name in the map records that no
 * icon could be made, and that answer stays until clear empties the map. clear destroys the
 * textures by name, and the destructor goes through it too.
 */
#include "Boltvale/ItemIcons.h"

#include "core/Log.h"
#include "shape/ShapeDefinition.h"
#include "shape/ShapeManager.h"

#include <MyGUI.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace {

struct Point {
  float x, y;
};

// Whether p is inside the convex quad a, b, c, d (either winding).
bool insideQuad(const Point& p, const std::array<Point, 4>& q) {
  // The side of the edges on which p was found so far, 0 until an edge gives a clear answer.
  int iSign = 0;
  for (size_t i = 0; i < 4; ++i) {
    const Point& a = q[i];
    const Point& b = q[(i + 1) % 4];
    // The sign tells on which side of the edge a-b the point lies; inside a convex quad it is the
    // same for all four edges. With a = (0, 0), b = (10, 0) and p = (5, 5) it is 10 * 5 - 0 * 5 =
    // 50, so the side is 1.
    const float fCross = (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x);
    // A point on the line of an edge has no side, so that edge has no vote and the border counts
    // as inside.
    if (std::fabs(fCross) < 1e-6f) continue;
    const int s = fCross > 0.0f ? 1 : -1;
    if (iSign != 0 && s != iSign) return false;
    iSign = s;
  }
  return true;
}

} // namespace

ItemIcons::~ItemIcons() { clear(); }

std::vector<uint8_t> ItemIcons::drawBox(uint32_t uColor, int32_t iX, int32_t iY, int32_t iZ) {
  // At least one cell each way keeps the projected spans above zero, which the division for fScale
  // needs.
  const float fX = float(std::clamp(iX, 1, 64)), fY = float(std::clamp(iY, 1, 64)),
              fZ = float(std::clamp(iZ, 1, 64));
  // An isometric view: x goes down-right, y down-left, z up.
  const float c = 0.8660254f, s = 0.5f;
  // Screen y grows downwards, so height is subtracted. The corner (1, 1, 1) lands on (0, 0), the
  // same place as (0, 0, 0): the far bottom corner is hidden behind the near top one.
  auto project = [&](float x, float y, float z) { return Point{(x - y) * c, (x + y) * s - z}; };
  // Bit 0 of the index stands for x, bit 1 for y and bit 2 for z; the face lists below depend on
  // this order.
  const std::array<Point, 8> corners = {project(0, 0, 0),   project(fX, 0, 0),  project(0, fY, 0),
                                        project(fX, fY, 0), project(0, 0, fZ),  project(fX, 0, fZ),
                                        project(0, fY, fZ), project(fX, fY, fZ)};
  float fMinX = corners[0].x, fMaxX = corners[0].x, fMinY = corners[0].y, fMaxY = corners[0].y;
  for (const Point& p : corners) {
    fMinX = std::min(fMinX, p.x);
    fMaxX = std::max(fMaxX, p.x);
    fMinY = std::min(fMinY, p.y);
    fMaxY = std::max(fMaxY, p.y);
  }
  const float fMargin = 4.0f;
  // One scale for both axes keeps the proportions, and the larger span fills 64 - 8 = 56 texels. A
  // 1 x 1 x 1 box spans 1.73 by 2, so the scale is 56 / 2 = 28.
  const float fScale = (float(kSize) - 2.0f * fMargin) / std::max(fMaxX - fMinX, fMaxY - fMinY);
  // Centres the box: half of the unused width, less the scaled minimum, which is negative whenever
  // the box has a y extent.
  const float fOffsetX = (float(kSize) - (fMaxX - fMinX) * fScale) / 2.0f - fMinX * fScale;
  const float fOffsetY = (float(kSize) - (fMaxY - fMinY) * fScale) / 2.0f - fMinY * fScale;
  auto screen = [&](size_t i) {
    return Point{corners[i].x * fScale + fOffsetX, corners[i].y * fScale + fOffsetY};
  };
  // The three faces the view sees: the top (z = fZ) and the two fronts (x = fX and y = fY).
  const std::array<std::array<Point, 4>, 3> faces = {{{screen(4), screen(5), screen(7), screen(6)},
                                                      {screen(1), screen(3), screen(7), screen(5)},
                                                      {screen(2), screen(3), screen(7), screen(6)}}};
  const std::array<float, 3> shades = {1.0f, 0.78f, 0.6f};
  // The top byte of uColor is not used; a texel is either fully opaque or left clear.
  const float r = float(uColor & 0xFF), g = float((uColor >> 8) & 0xFF), b = float((uColor >> 16) & 0xFF);
  std::vector<uint8_t> vecTexels(size_t(kSize) * kSize * 4, 0);
  for (uint32_t y = 0; y < kSize; ++y)
    for (uint32_t x = 0; x < kSize; ++x) {
      // Tests the middle of the texel rather than its corner.
      const Point p{float(x) + 0.5f, float(y) + 0.5f};
      for (size_t f = 0; f < faces.size(); ++f) {
        if (!insideQuad(p, faces[f])) continue;
        uint8_t* pTexel = &vecTexels[(size_t(y) * kSize + x) * 4];
        pTexel[0] = uint8_t(std::lround(b * shades[f]));
        pTexel[1] = uint8_t(std::lround(g * shades[f]));
        pTexel[2] = uint8_t(std::lround(r * shades[f]));
        pTexel[3] = 255;
        // Neighbouring faces share their edges, so a texel on one could match twice; the first
        // face in the list wins, which is the brighter one.
        break;
      }
    }
  return vecTexels;
}

std::string ItemIcons::textureFor(const Uuid& item) {
  if (item.isNil()) return std::string();
  if (const auto it = m_mapTextures.find(item); it != m_mapTextures.end()) return it->second;
  const ShapeDefinition* pShape =
      g_rigworkShapeManager != nullptr ? g_rigworkShapeManager->findDefinition(item) : nullptr;
  MyGUI::RenderManager* pRender = MyGUI::RenderManager::getInstancePtr();
  if (pShape == nullptr || pRender == nullptr) return m_mapTextures[item] = std::string();
  const std::string sName = "ItemIcon_" + item.toString();
  // The render manager may already hold a texture of this name, for instance from another
  // ItemIcons; it is then used as it is, without drawing.
  MyGUI::ITexture* pTexture = pRender->getTexture(sName);
  if (pTexture == nullptr) {
    pTexture = pRender->createTexture(sName);
    pTexture->createManual(int(kSize), int(kSize), MyGUI::TextureUsage::Static | MyGUI::TextureUsage::Write,
                           MyGUI::PixelFormat::R8G8B8A8);
    void* pTexels = pTexture->lock(MyGUI::TextureUsage::Write);
    if (pTexels == nullptr) {
      RW_LOG_ERROR("The icon of item ", item.toString(), " could not be written");
      // Left in place, the unwritten texture would be found by name at a later ask and taken for a
      // finished icon.
      pRender->destroyTexture(pTexture);
      return m_mapTextures[item] = std::string();
    }
    // Blocks show one cell; parts their own extent.
    const bool bBlock = (pShape->m_uFlags & ShapeFlag::BlockLikeMask) != 0;
    const Vec3i size = bBlock ? Vec3i(1, 1, 1) : pShape->m_size;
    const std::vector<uint8_t> vecTexels = drawBox(pShape->m_uColor, size.x, size.y, size.z);
    // Copies 64 * 64 * 4 = 16384 bytes in one go, which relies on locked rows of 256 bytes with no
    // padding between them.
    std::memcpy(pTexels, vecTexels.data(), vecTexels.size());
    pTexture->unlock();
  }
  return m_mapTextures[item] = sName;
}

void ItemIcons::clear() {
  MyGUI::RenderManager* pRender = MyGUI::RenderManager::getInstancePtr();
  // Entries with an empty name own no texture. When the render manager is gone, only the names are
  // dropped.
  for (const auto& [item, sName] : m_mapTextures)
    if (!sName.empty() && pRender != nullptr)
      if (MyGUI::ITexture* pTexture = pRender->getTexture(sName)) pRender->destroyTexture(pTexture);
  m_mapTextures.clear();
}

#pragma once
// Item icons for the item grids and the HUD hotbar. Each shape's icon is a picture of the shape
// itself: its block, part mesh, slant or joint is put on a body of the icons' own shape group and
// drawn once through the render state manager's preview pass into a GUI render target named after
// the item, seen from above a front corner and lit by the preview's light over a clear ground.
// Pictures are drawn at the GUI's frame start, where preview canvases draw (an icon asked for
// during a frame shows from the next one); every cell that shows the item reuses the texture.
// Without a GPU (the GUI's textures cannot be drawn into) the icon is the shape's box of its cell
// extent shaded from its colour, drawn in memory. A tool's icon is its preview model (the one its
// tool set names for previews, framed, tinted and lit as the item preview shows it) drawn the same
// way, alone in the preview scene, once the model's streamed textures are in memory (loaded for it
// at once when nothing has drawn with them yet, as at a start straight into a save); a tool
// without a preview model, or any tool without a GPU, shows its picture file from the GUI's data,
// "ToolIcon_<uuid>.png"; an item without either has no icon and its cells show the name. Main
// thread (the GUI's textures).
#include "core/Uuid.h"
#include "core/math/MathTypes.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace MyGUI {
class ITexture;
} // namespace MyGUI
namespace rend {
class DynamicShapeGroup;
class DynamicShapeRenderSystem;
} // namespace rend

class ItemIcons {
public:
  static constexpr uint32_t kSize = 64;
  // The size of a picture drawn through the GPU: twice the cell, so that it keeps its detail when
  // the GUI scales it into a cell.
  static constexpr uint32_t kRenderSize = 128;

  ItemIcons();
  ~ItemIcons();
  ItemIcons(const ItemIcons&) = delete;
  ItemIcons& operator=(const ItemIcons&) = delete;

  // The GUI texture of the item's icon, made at the first ask; the picture file of a tool whose
  // model cannot be drawn; empty for an item with neither, or without a GUI.
  std::string textureFor(const Uuid& item);
  // Draws the pictures asked for since the last call (the GUI's frame start calls it).
  void renderPending();
  // Draws the item's picture (a shape or a tool model) into a render-target texture of the
  // caller's, at once; false when the item has nothing to draw or nothing can be drawn.
  bool drawInto(const Uuid& item, MyGUI::ITexture* pTexture);
  // Whether the item is a tool whose icon is drawn from its model (it names a preview model).
  static bool drawsToolModel(const Uuid& item);
  // Destroys the textures made (the GUI goes, or a game ends).
  void clear();
  size_t size() const { return m_mapTextures.size(); }
  size_t getPendingCount() const { return m_deqPending.size(); }
  uint32_t getRenderCount() const { return m_uRenders; }

  // The icon's texels, kSize x kSize, four bytes each in blue, green, red, alpha order: a box of
  // the extent (cells along x, y, z) whose top face shows the colour (red in the low byte, as the
  // shape database keeps it) and whose two front faces are darker shades of it.
  static std::vector<uint8_t> drawBox(uint32_t uColor, int32_t iX, int32_t iY, int32_t iZ);
  // The name of the picture file of an item that is no shape (the GUI's data finds it by name).
  static std::string pictureFileName(const Uuid& item) { return "ToolIcon_" + item.toString() + ".png"; }

  // The preview camera of a picture of a shape whose cells span [0, extent) (in cells of 0.25 m):
  // the model turns the shape's up (z) into the view's up (y) about its centre, a turn of an eighth
  // about the vertical and a tilt towards the viewer; the view stands back on +z far enough for
  // the whole extent to fit the field of view.
  struct Camera {
    Mat4 model = Mat4::identity;
    Mat4 view = Mat4::identity;
    Mat4 projection = Mat4::identity;
    float fNear = 0.1f;
    float fFar = 100.0f;
  };
  static Camera cameraFor(const Vec3& extentMetres);
  static constexpr float kFieldOfView = 30.0f;

private:
  bool canRender() const;
  std::string makeBoxTexture(const Uuid& item, const std::string& sName);
  // Draws one item's picture into its texture; false when its shape cannot be put in the group.
  bool renderIcon(const Uuid& item, const std::string& sName);
  bool drawShape(const Uuid& item, MyGUI::ITexture* pTexture);
  bool drawTool(const Uuid& item, MyGUI::ITexture* pTexture);
  void ensureGroup();
  void onFrameStart(float fDt);
  void listenToFrames(bool bListen);

  std::unordered_map<Uuid, std::string> m_mapTextures;
  std::deque<Uuid> m_deqPending;
  std::unique_ptr<rend::DynamicShapeGroup> m_pGroup;
  std::unique_ptr<rend::DynamicShapeRenderSystem> m_pRenderSystem;
  bool m_bListening = false;
  uint32_t m_uRenders = 0;
};

// Fills the GUI layer's item icon source (content flags, icon sets, titles, the item windows'
// pictures) and the content name lookup of the "INVALID_SHAPE_ID" message. Start-up.
void registerItemIconServices();
// The name of the content that defines the shape of that uuid text; empty when the text is no
// uuid, the shape is unknown or its content is not installed.
std::string shapeContentName(const std::string& sShapeUuid);

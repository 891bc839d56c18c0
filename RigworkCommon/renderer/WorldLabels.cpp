/*
 * Turns world points into GUI text boxes for one frame. addWorldLabel rejects points behind the
 * camera, projects the others to pixels, sizes and fades the text by distance and records the
 * widget in m_vecWidgets, from which destroyAll later takes it down through the widget manager.
 */
#include "renderer/WorldLabels.h"

#include <MyGUI.h>

#include <algorithm>
#include <cmath>

Vec2 projectToScreen(const Vec3& point, const Mat4& view, const Mat4& projection, int32_t iWidth,
                     int32_t iHeight) {
  const Vec4 c = projection * (view * Vec4(point, 1.0f));
  // Clip space has y up while pixels run down, hence the flipped sign: in an 800 x 600 view a
  // point with c.x and c.y of 0 lands at (400, 300).
  return Vec2((c.x / c.w + 1.0f) * 0.5f * float(iWidth), (1.0f - c.y / c.w) * 0.5f * float(iHeight));
}

int32_t WidgetList::fontHeightAt(float fDistance) {
  // At 24 m: 1 / 6 + 0.5 is 0.667, times 30 gives 20.
  const float fHeight = std::min(1.0f / std::max(fDistance * 0.25f, 1.0f) + 0.5f, 1.0f) * 30.0f;
  return int32_t(fHeight >= 0.0f ? fHeight + 0.5f : fHeight - 0.5f);
}

float WidgetList::fadeAlphaAt(float fDistance) {
  if (fDistance <= 30.0f) return 1.0f;
  const float d = fDistance - 30.0f;
  // The fade is cubic, 1 - d^3 / 100: at 32 m d is 2 and the alpha 0.92.
  return std::clamp(1.0f - d * d * (d * 0.01f), 0.0f, 1.0f);
}

void WidgetList::addWorldLabel(const Vec3& point, const std::string& sText, const Vec3& cameraPosition,
                               const Mat4& view, const Mat4& projection, const MyGUI::Colour& colour,
                               bool bFade) {
  // The camera's z axis in world space (view space looks down -z): points behind it get no label.
  const Mat4 inverseView = glm::inverse(glm::mat4(view));
  const Vec3 cameraZ(inverseView[2]);
  if (glm::dot(cameraPosition - point, cameraZ) < 0.0f) return;
  MyGUI::Gui* pGui = MyGUI::Gui::getInstancePtr();
  MyGUI::RenderManager* pRender = MyGUI::RenderManager::getInstancePtr();
  if (!pGui || !pRender) return;
  auto* pText = pGui->createWidget<MyGUI::TextBox>("BVTextBox_NoBackground", MyGUI::IntCoord(0, 0, 150, 15),
                                                   MyGUI::Align(), "Wallpaper");
  if (!pText) return;
  pText->setFontName("BV_Text");
  pText->setTextColour(colour);
  pText->setTextShadow(true);
  pText->setVisible(false);
  pText->setAlpha(1.0f);
  const MyGUI::IntSize view2d = pRender->getViewSize();
  const Vec2 s = projectToScreen(point, view, projection, view2d.width, view2d.height);
  const float fDistance = glm::length(cameraPosition - point);
  pText->setCaption(MyGUI::UString(sText));
  pText->setFontHeight(fontHeightAt(fDistance));
  if (bFade && fDistance > 30.0f) pText->setAlpha(fadeAlphaAt(fDistance));
  // Measured only now, as the size depends on the caption and font height set above.
  const MyGUI::IntSize size = pText->getTextSize();
  pText->setCoord(int(s.x - float(size.width) * 0.5f), int(s.y - float(size.height) * 0.5f), size.width,
                  size.height);
  pText->setVisible(true);
  m_vecWidgets.push_back(pText);
}

void WidgetList::destroyAll() {
  MyGUI::WidgetManager* pManager = MyGUI::WidgetManager::getInstancePtr();
  if (pManager)
    for (MyGUI::Widget* pWidget : m_vecWidgets)
      pManager->destroyWidget(pWidget);
  // Without a widget manager the pointers are just dropped.
  m_vecWidgets.clear();
}

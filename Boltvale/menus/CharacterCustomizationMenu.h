#pragma once
// The main menu's character screen: the customisation window over the menu scene, whose
// customisation character shows every change and turns when the mouse drags over the area right of
// the screen's centre. Closing saves the customisation for the user. Main thread only.
#include "Boltvale/hud/CharacterCustomizationGui.h"

#include <memory>

class MenuScene;
class MenuState;
namespace MyGUI {
struct MouseButton;
}

class CharacterCustomizationMenu : public CharacterCustomizationGui {
public:
  explicit CharacterCustomizationMenu(MenuState* pOwner);
  ~CharacterCustomizationMenu() override;

  void initialize() override;
  void shutdown() override;
  bool open() override;
  bool close() override;
  void onBack() override;
  void onCustomizationChanged(const CharacterCustomization& customization) override;

  void setScene(MenuScene* pScene) { m_pScene = pScene; }
  void onDragAreaPressed(MyGUI::Widget* pSender, int iX, int iY, MyGUI::MouseButton eButton);
  void onDragAreaDragged(MyGUI::Widget* pSender, int iX, int iY, MyGUI::MouseButton eButton);
  // The drag area in relative window coordinates for a window of that aspect.
  static void dragAreaFor(float fAspect, float& fLeft, float& fTop, float& fWidth, float& fHeight);
  MyGUI::Widget* getDragArea() const { return m_pDragArea; }
  float getViewWidth() const { return m_fViewWidth; }

private:
  MenuState* m_pOwner;
  MenuScene* m_pScene = nullptr;
  MyGUI::Widget* m_pDragArea = nullptr;
  int32_t m_iPressX = 0;
  float m_fViewWidth = 1920.0f;
};

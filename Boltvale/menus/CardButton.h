#pragma once
// One card of a menu: hovering its "ClickArea" shows "ButtonBackgroundHover" in place of
// "ButtonBackground". Owners bind the click area's click themselves. Main thread only.
namespace MyGUI {
class Widget;
}

class CardButton {
public:
  void bind(MyGUI::Widget* pCard);
  void unbind();
  MyGUI::Widget* getClickArea() const { return m_pClickArea; }
  bool isHovered() const { return m_bHovered; }

private:
  void onSetFocus(MyGUI::Widget* pSender, MyGUI::Widget* pOld);
  void onLostFocus(MyGUI::Widget* pSender, MyGUI::Widget* pNew);

  MyGUI::Widget* m_pBackground = nullptr;
  MyGUI::Widget* m_pHover = nullptr;
  MyGUI::Widget* m_pClickArea = nullptr;
  bool m_bHovered = false;
};

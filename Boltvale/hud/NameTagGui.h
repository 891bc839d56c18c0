#pragma once
// A one-line text that hangs in the world over its host (the name over a character): a panel
// "NameTag" with one read-only text box "Text", sized to its text and kept with its bottom centre
// on the anchor, as opaque as the placement says. Hidden while off screen, while the interface is
// hidden, or while closed; a tag whose host is gone closes itself. Main thread.
#include "Boltvale/hud/InWorldGuiBase.h"

#include <string>

namespace MyGUI {
class EditBox;
class Widget;
} // namespace MyGUI

class NameTagGui : public InWorldGuiBase {
public:
  static constexpr const char* kTextWidget = "Text";

  ~NameTagGui() override;
  void initialize() override;
  void shutdown() override;
  bool open() override;
  bool close() override;
  void update(float fDt) override;
  void setHidden(bool bHidden) override;
  void setText(const std::string& sName, const std::string& sText) override;
  void setTextColor(const std::string& sName, const Color& colour) override;
  void setFont(const std::string& sName, const std::string& sFont) override;

  const std::string& getText() const { return m_sText; }
  const std::string& getFontName() const { return m_sFont; }
  MyGUI::Widget* getPanel() const { return m_pMainPanel; }
  MyGUI::EditBox* getTextBox() const { return m_pTextBox; }

private:
  void showPanel();
  void fitToText();

  MyGUI::EditBox* m_pTextBox = nullptr;
  std::string m_sText;
  std::string m_sFont = "Default";
  Color m_textColour{1.0f, 1.0f, 1.0f, 1.0f};
};

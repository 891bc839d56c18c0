#pragma once
// The tile editor's help: a rich-text box (skin "PlotsmithHyperTextBox") in the top left corner of
// the view showing the document "$GAME_DATA/Plotsmith/help.txt", shown when the editor opens and
// switched with F1. Its widget lives with the GUI: the editor state destroys it before the GUI is
// rebuilt and makes it again after. Main thread only.
#include <string>

namespace MyGUI {
class HyperTextBox;
}

namespace plotsmith {

class PlotsmithHelp {
public:
  static constexpr const char* kDocumentPath = "$GAME_DATA/Plotsmith/help.txt";
  static constexpr const char* kSkin = "PlotsmithHyperTextBox";

  PlotsmithHelp() = default;
  ~PlotsmithHelp() { destroy(); }
  PlotsmithHelp(const PlotsmithHelp&) = delete;
  PlotsmithHelp& operator=(const PlotsmithHelp&) = delete;

  // Makes the box (nothing without a GUI; a missing skin or document is logged) and shows it if
  // the help is on.
  void create();
  void destroy();
  void toggle();
  bool isOn() const { return m_bOn; }
  MyGUI::HyperTextBox* getBox() const { return m_pBox; }

private:
  MyGUI::HyperTextBox* m_pBox = nullptr;
  bool m_bOn = true;
};

} // namespace plotsmith

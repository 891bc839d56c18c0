#pragma once
// The upgrade section shared by the windows that offer one: the "Upgrade" record (what the next
// level costs and how much of the upgrade material the player has) as the cost text and the
// button's state, the "UpgradeInfo" record (the next level's gains) as the improvement text, and
// the one-shot GUI effects that celebrate a bought upgrade. Main thread.
#include <cstdint>
#include <string>

namespace Json {
class Value;
}
namespace MyGUI {
class Widget;
}

namespace UpgradePanel {

struct Figures {
  int32_t iCost = 0;
  int32_t iAvailable = 0;
  // The button is enabled exactly then.
  bool affordable() const { return iAvailable >= iCost; }
};

// "cost" and "available" as whole numbers (a missing one, or one that is no number, counts as 0).
Figures readFigures(const Json::Value& record);
// Red "#f42b2b" when short, else green "#cff42b"; the amount held ("*" from 1000 on), then
// "#9f9e9e/" and the cost.
std::string costText(const Figures& figures);
// One line a member, in the members' byte order: "#9f9e9e#{CONTROLLER_UPGRADE_<name>} ", then
// "#c4f42b+" and a number's whole value, or a text (after "#c4f42b" when bColourTexts); a member of
// another kind keeps only its label. Empty for a record that is no object.
std::string infoText(const Json::Value& record, bool bColourTexts);
// Plays a one-shot GUI effect at a widget's place on the screen (nothing without the widget).
void playEffect(MyGUI::Widget* pAt, const char* szEffect);

} // namespace UpgradePanel

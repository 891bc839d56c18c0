/*
 * Turns an upgrade's JSON records into coloured caption texts, with costText() working on the
 * figures that readFigures() has read.
 */
#include "Boltvale/items/UpgradePanel.h"

#include "Boltvale/game/TimeTexts.h"
#include "Boltvale/items/CraftingCells.h"

#include "core/Util.h"

#include <MyGUI.h>
#include <json/value.h>

namespace UpgradePanel {

namespace {
// True counts as 1, and a text counts as 0 even if it holds digits.
int32_t wholeNumber(const Json::Value& value) {
  return value.isNumeric() || value.isBool() ? jsonAsIntClamped(value) : 0;
}
} // namespace

Figures readFigures(const Json::Value& record) {
  Figures figures;
  // Both figures stay 0 here, which affordable() takes as enough, since 0 >= 0.
  if (!record.isObject()) return figures;
  figures.iCost = wholeNumber(record.get("cost", 0));
  figures.iAvailable = wholeNumber(record.get("available", 0));
  return figures;
}

std::string costText(const Figures& figures) {
  // The shared formatter takes unsigned amounts, so negative figures must not reach it.
  if (figures.iAvailable >= 0 && figures.iCost >= 0)
    return formatItemCountText(uint64_t(figures.iAvailable), uint64_t(figures.iCost));
  // A script may send negative figures; they keep their sign and the button's signed comparison.
  std::string s = figures.affordable() ? "#cff42b" : "#f42b2b";
  // With -2 held and a cost of 5 the result is "#f42b2b-2#9f9e9e/5".
  s += figures.iAvailable >= 1000 ? std::string("*") : std::to_string(figures.iAvailable);
  return s + "#9f9e9e/" + std::to_string(figures.iCost);
}

std::string infoText(const Json::Value& record, bool bColourTexts) {
  if (!record.isObject()) return {};
  std::string sText;
  bool bFirst = true;
  // The JSON library lists an object's members in the byte order of their names.
  for (const std::string& sName : record.getMemberNames()) {
    if (!bFirst) sText += "\n";
    bFirst = false;
    // A member Speed of 2 gives "#9f9e9e#{CONTROLLER_UPGRADE_Speed} #c4f42b+2". The #{...} part is
    // a language tag that MyGUI replaces when the caption is set with replacing.
    sText += "#9f9e9e#{CONTROLLER_UPGRADE_" + sName + "} ";
    const Json::Value& value = record[sName];
    if (value.isNumeric() || value.isBool())
      sText += "#c4f42b+" + std::to_string(jsonAsIntClamped(value));
    else if (value.isString())
      sText += (bColourTexts ? "#c4f42b" : "") + value.asString();
  }
  return sText;
}

void playEffect(MyGUI::Widget* pAt, const char* szEffect) { crafting::playScreenEffect(pAt, szEffect); }

} // namespace UpgradePanel

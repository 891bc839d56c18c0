/*
 * Ties the layout object of the settings to the live screen in both directions. saveLayout and
 * applyLayout walk the same two tables, the window list that windowsOf builds afresh and the fixed
 * fold keys, so a key is written and read under one name. Windows that can be resized travel as
 * four numbers, the others as two, and the fold flags are read and written directly in the
 * interface's own array. Malformed input ends in a default or in an untouched window.
 */
#include "Sparkbench/SparkbenchLayout.h"

#include "MyGuiCommon/EditorWindow.h"
#include "Sparkbench/GradientEditor.h"
#include "Sparkbench/GraphEditor.h"
#include "Sparkbench/ParticleEffectEditor.h"
#include "Sparkbench/SparkbenchInterface.h"
#include "core/Util.h"

#include <array>
#include <utility>

namespace {

// The stored sections by their index in the interface's fold flags; ENGINE PARAMETERS is not kept.
constexpr std::array<std::pair<const char*, size_t>, 10> kFoldKeys{{
    {"system_toggle", Fold_System},
    {"emitter_toggle", Fold_Emitter},
    {"editor_toggle", Fold_Editor},
    {"particle_toggle", Fold_Particle},
    {"material_toggle", Fold_Material},
    {"emission_toggle", Fold_Emission},
    {"shape_toggle", Fold_Shape},
    {"collsion_toggle", Fold_Collision},
    {"velocity_toggle", Fold_Velocity},
    {"variation_toggle", Fold_Variation},
}};

// Anything that is not an array, or is too short, reads as 0, so callers may ask for an index
// without checking the length: [10, 20] read as a rectangle gives 10, 20, 0, 0.
int element(const Json::Value& value, Json::ArrayIndex i) {
  return value.isArray() && i < value.size() ? jsonAsIntClamped(value[i], 0) : 0;
}

struct WindowEntries {
  std::array<std::pair<const char*, EditorWindow*>, 4> rects;
  std::array<std::pair<const char*, EditorWindow*>, 2> points;
};

// The interface may not have its picker or editors, so each is tested before its window is asked
// for. A missing one stays in the table as a null pointer, which the save and apply loops have to
// expect.
WindowEntries windowsOf(SparkbenchInterface& interface) {
  EditorWindow* pPicker = interface.getColorPicker() ? interface.getColorPicker()->getWindow() : nullptr;
  EditorWindow* pGradient =
      interface.getGradientEditor() ? interface.getGradientEditor()->getWindow() : nullptr;
  EditorWindow* pGraph = interface.getGraphEditor() ? interface.getGraphEditor()->getWindow() : nullptr;
  EditorWindow* pEffects = interface.getEffectEditor() ? interface.getEffectEditor()->getWindow() : nullptr;
  return {{{{"system_editor", interface.getSystemWindow()},
            {"emitter_editor", interface.getEmitterWindow()},
            {"effect_editor", pEffects},
            {"graph_editor", pGraph}}},
          {{{"color_picker", pPicker}, {"gradient_editor", pGradient}}}};
}

} // namespace

Json::Value writePointArray(int iX, int iY) {
  Json::Value out(Json::arrayValue);
  out.append(iX);
  out.append(iY);
  return out;
}

Json::Value writeRectArray(int iLeft, int iTop, int iWidth, int iHeight) {
  Json::Value out = writePointArray(iLeft, iTop);
  out.append(iWidth);
  out.append(iHeight);
  return out;
}

void applyWindowPosition(const Json::Value& value, EditorWindow* pWindow) {
  // A layout without the window's place leaves it where the screen's layout file put it (moving it
  // to the corner would stack the picker and the gradient editor over the system panel).
  if (pWindow == nullptr || !value.isArray()) return;
  pWindow->setPosition(MyGUI::IntPoint(element(value, 0), element(value, 1)));
}

void applyWindowRect(const Json::Value& value, EditorWindow* pWindow) {
  // Null passes this test and reads as four zeros, which the size check below turns down for a
  // window with a positive minimum width or height.
  if (pWindow == nullptr || !(value.isNull() || value.isArray())) return;
  const MyGUI::IntCoord coord(element(value, 0), element(value, 1), element(value, 2), element(value, 3));
  const MyGUI::IntSize minimum = pWindow->getMinSize();
  // Position and size stand or fall together: with a minimum of 200 x 100, [50, 60, 300, 80] is
  // dropped whole and the window does not move either.
  if (coord.width >= minimum.width && coord.height >= minimum.height) pWindow->setCoord(coord);
}

void saveLayout(Json::Value& layout, SparkbenchInterface& interface) {
  // Members can be set by name only on an object or null, so any other value is replaced first. An
  // existing object is kept, and with it the keys not written here, including the entry of a
  // window that is null now.
  if (!layout.isObject()) layout = Json::Value(Json::objectValue);
  const WindowEntries windows = windowsOf(interface);
  for (const auto& [szKey, pWindow] : windows.rects)
    if (pWindow != nullptr) {
      const MyGUI::IntCoord c = pWindow->getCoord();
      layout[szKey] = writeRectArray(c.left, c.top, c.width, c.height);
    }
  for (const auto& [szKey, pWindow] : windows.points)
    if (pWindow != nullptr) layout[szKey] = writePointArray(pWindow->getLeft(), pWindow->getTop());
  for (const auto& [szKey, uFold] : kFoldKeys)
    layout[szKey] = interface.getFoldStates()[uFold];
}

void applyLayout(Json::Value& layout, SparkbenchInterface& interface) {
  if (!layout.isObject()) layout = Json::Value(Json::objectValue);
  const WindowEntries windows = windowsOf(interface);
  for (const auto& [szKey, pWindow] : windows.rects)
    applyWindowRect(layout[szKey], pWindow);
  for (const auto& [szKey, pWindow] : windows.points)
    applyWindowPosition(layout[szKey], pWindow);
  for (const auto& [szKey, uFold] : kFoldKeys) {
    // find does not insert, so a missing flag stays missing, unlike the window keys above. A value
    // that cannot become a bool counts as open: 0 closes a section, while a string leaves it open.
    const Json::Value* pFlag = layout.find(szKey, szKey + std::char_traits<char>::length(szKey));
    interface.getFoldStates()[uFold] =
        pFlag == nullptr || !pFlag->isConvertibleTo(Json::booleanValue) || pFlag->asBool();
  }
}

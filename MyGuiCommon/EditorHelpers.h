#pragma once
// Small helpers the editor windows share: one editor hotkey as a value, labels made from
// identifiers, widget sizes from their children, decimal truncation for stepped values, engine
// textures shown in texture boxes and member lookups in dynamic data values. Main thread only
// (the dynamic data lookups on any thread that owns the value).
#include <cstdint>
#include <string>

class TextureResource;
class Uuid;
namespace MyGUI {
class TextBox;
class Widget;
} // namespace MyGUI
namespace DynamicData {
class Container;
class Value;
} // namespace DynamicData

// The editor's table of hotkeys: which are triggered this frame and how each binding is spelt in
// menu captions. The editor application implements it; hotkeys only ask.
class HotkeyManager {
public:
  virtual ~HotkeyManager() = default;
  virtual bool isTriggered(uint32_t uHotkey) const = 0;
  // The binding's display text (a grey colour code, then "(", the held modifiers and the key
  // name); empty when the id has no binding.
  virtual std::string getBindingText(uint32_t uHotkey) const = 0;
};

// One hotkey of a manager that outlives it; copied by value.
struct Hotkey {
  uint32_t m_uId = 0;
  const HotkeyManager* m_pManager = nullptr;

  // False without a manager.
  bool isPressed() const { return m_pManager != nullptr && m_pManager->isTriggered(m_uId); }
  // Empty without a manager.
  std::string toString() const {
    return m_pManager != nullptr ? m_pManager->getBindingText(m_uId) : std::string();
  }
};

// An identifier as a label: "_" becomes a blank, the first letter and every letter after a
// blank are capitals, and a blank goes between a small letter and a capital after it, so
// max_speed and maxSpeed both read "Max Speed"; runs of capitals stay together.
std::string toDisplayName(const std::string& sIdentifier);

// A data path inside the folder of the content being edited ("$CONTENT_" and its uuid) in its
// "$CONTENT_DATA/..." form, which the content resolves wherever it is installed; any other path,
// and every path while no content is edited (the nil uuid), unchanged.
std::string toEditedContentPath(const std::string& sDataPath, const Uuid& editedContent);

// Resizes the widget to the largest right and bottom edges of its children (0 x 0 without any).
void fitWidgetToChildren(MyGUI::Widget* pWidget);

// The value cut (towards negative infinity) to the given decimal places: (2.345, 2) is 2.34 and
// (-2.345, 2) is -2.35. A product outside the signed 64-bit range is divided back unchanged.
double roundToDecimals(double fValue, uint32_t uPlaces);

// Shows an engine texture (one layer of a layered one) in a widget whose main sub-skin is a
// TextureSubSkin; any other widget is left as it is. The rectangle is left, top, right, bottom in
// texture coordinates.
void setWidgetTexture(MyGUI::Widget* pWidget, TextureResource* pTexture, int32_t iSlice, bool bAlternateBlend,
                      float fLeft, float fTop, float fRight, float fBottom);

// A caption wider than its box is drawn smaller until it fits, down to two thirds of its full
// height, so the box keeps its width and the whole word shows. The full height is the given one,
// or the font's own height for 0. Each call starts again from the full height, as the caption or
// the box may have changed. True when the caption now fits (also for a hidden one, left alone).
bool fitCaptionToBox(MyGUI::TextBox* pText, int iFullHeight = 0);

namespace DynamicData {
// The member of an object stored under the key hash (the first one when keys repeat); the shared
// null value (never to be written) for another kind of value or a missing key.
const Value& findMemberByHash(const Value& value, uint64_t uKeyHash);
// The place hash a member of the value's container would have: the name's hash chained with the
// container's own place hash. All bits set when the value is no object.
uint64_t memberPathKey(const Value& value, const char* szName);
uint64_t memberPathKey(const Container& container, const char* szName);
} // namespace DynamicData

#pragma once
// A widget that shows an item with the effect its skin names: the skin's effect sub-skin
// ("EffectSkin") plays the effect of the widget's state ("normal", "active", "floating") at the
// widget, clipped to it, while the widget is shown and, for effects that show an item, once the
// widget's uuid names one. Skins without an effect sub-skin play nothing. The item's picture, from
// the picture source the program registers at start (none: no picture), fills the widget under the
// effect. Main thread only.
#include "core/Uuid.h"

#include <MyGUI_Widget.h>

#include <functional>
#include <string>

namespace MyGUI {
class ImageBox;
}

class EffectWidget : public MyGUI::Widget {
  MYGUI_RTTI_DERIVED(EffectWidget)

public:
  // Also updates the effect's clipping and play state.
  void setVisible(bool bValue) override;
  // Nothing for the nil uuid; otherwise the effect is given the item (setEffectWidgetUuid).
  void setUuid(const Uuid& uuid);
  const Uuid& getUuid() const { return m_uuid; }
  // Places and clips the effect again and draws the item's picture again (it may have been made
  // since).
  void updateEffect();
  // A state of the skin; the last one set is kept for the program's checks and survives a re-applied
  // skin.
  void setEffectState(const std::string& sState);
  const std::string& getEffectState() const { return m_sState; }
  MyGUI::ImageBox* getPicture() const { return m_pPicture; }

  // The GUI texture of an item's picture, empty without one.
  static std::function<std::string(const Uuid&)>& pictureSource();

protected:
  void initialiseOverride() override;

private:
  Uuid m_uuid;
  std::string m_sState = "normal";
  MyGUI::ImageBox* m_pPicture = nullptr;
};

// Gives the widget's effect an item: nothing for the nil uuid or a widget whose main sub-skin is
// not an effect skin with a live effect. An effect that already shows another item starts again
// from a freshly applied skin (in the widget's state), so nothing of the old item lingers.
void setEffectWidgetUuid(MyGUI::Widget* pWidget, const Uuid& uuid);
// The widget's effect placed, clipped and started or stopped again, when it has one.
void refreshEffectWidget(MyGUI::Widget* pWidget);

// The widget type, made known to the toolkit's factory once (the GUI additions call it).
void registerEffectWidget();

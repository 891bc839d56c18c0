#pragma once
// A widget that shows an item the way a GUI effect would: its skin names the look and carries the
// states ("normal", "active", "floating"), its uuid names the item. The item is drawn as its
// picture in an image that fills the widget, from the picture source the program registers at
// start (none: the widget shows nothing). Main thread only.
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
  void setVisible(bool bValue) override;
  // Nothing for the nil uuid; another item restarts the look (the skin is applied again).
  void setUuid(const Uuid& uuid);
  const Uuid& getUuid() const { return m_uuid; }
  // Draws the item's picture again (it may have been made since).
  void updateEffect();
  // A state of the skin; the last one set is kept for the program's checks.
  void setEffectState(const std::string& sState);
  const std::string& getEffectState() const { return m_sState; }
  MyGUI::ImageBox* getPicture() const { return m_pPicture; }

  // The GUI texture of an item's picture, empty without one.
  static std::function<std::string(const Uuid&)>& pictureSource();

protected:
  void initialiseOverride() override;
  void shutdownOverride() override;

private:
  Uuid m_uuid;
  std::string m_sState = "normal";
  MyGUI::ImageBox* m_pPicture = nullptr;
};

// The widget type, made known to the toolkit's factory once (the GUI additions call it).
void registerEffectWidget();

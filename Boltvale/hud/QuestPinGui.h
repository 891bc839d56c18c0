#pragma once
// World icons: a small window from a layout that hangs over a point in the world (a body's point,
// a character, a position) and follows it on the screen, shrinking and fading with distance. An
// icon whose host is gone stays where it was until its script closes or re-hosts it. The quest pin
// is the builder guide's: a pin-shaped icon whose bottom tip stands on its point. Main thread.
#include "Boltvale/hud/InWorldGuiBase.h"

#include <cstdint>
#include <string>

class WorldIconGui : public InWorldGuiBase {
public:
  static constexpr const char* kLayout = "$GAME_DATA/Gui/Layouts/Hud/Hud_WorldIcon.layout";
  static constexpr int32_t kIconSize = 32;

  WorldIconGui() = default;
  // An icon of that layout, the size given in pixels of a 720-line-high GUI.
  WorldIconGui(std::string sLayout, int32_t iWidth, int32_t iHeight);

  // The layout in a "WorldIcon" panel of the icon's size scaled by the GUI height / 720 (rounded),
  // hidden until opened; a layout whose own top widget "Icon" gives the size wins over it. A layout
  // that does not load leaves the panel empty.
  void initialize() override;
  bool open() override;
  bool close() override;
  // Placed each frame on its anchor's projection: centred on it, or with the bottom edge's middle
  // on it when bottom anchored; as large and as opaque as the distance gives; hidden while off
  // screen or faded out. Nothing changes while the host is gone.
  void update(float fDt) override;
  void setHidden(bool bHidden) override;
  // An item's icon as the hotbar shows it (the icon pictures of the shape grid).
  void setIconImage(const std::string& sName, const Uuid& uuid) override;

  // The icon's size in pixels at scale 1, and as drawn at the last update.
  int32_t getBaseWidth() const { return m_iBaseWidth; }
  int32_t getBaseHeight() const { return m_iBaseHeight; }
  int32_t getIconWidth() const { return m_iIconWidth; }
  int32_t getIconHeight() const { return m_iIconHeight; }
  // A size given for a 720-line GUI in pixels of a GUI of that height, each side rounded (halves
  // away from zero).
  static void designPixels(int32_t iWidth, int32_t iHeight, float fAreaHeight, int32_t& iOutWidth,
                           int32_t& iOutHeight);
  bool isBottomAnchored() const { return m_bBottomAnchored; }

protected:
  void showPanel();

  std::string m_sLayout = kLayout;
  int32_t m_iDesignWidth = kIconSize, m_iDesignHeight = kIconSize; // at a GUI height of 720
  int32_t m_iBaseWidth = kIconSize, m_iBaseHeight = kIconSize;     // at scale 1, in pixels
  int32_t m_iIconWidth = kIconSize, m_iIconHeight = kIconSize;     // the icon's current size in pixels
  bool m_bBottomAnchored = false;
};

class QuestPinGui : public WorldIconGui {
public:
  static constexpr const char* kPinLayout = "$GAME_DATA/Gui/Layouts/Quest/Quest_Partpin.layout";
  static constexpr int32_t kPinWidth = 50, kPinHeight = 68; // units of a 720-pixel-high screen

  // A pin of another layout and size (before it is built).
  void setPin(const std::string& sLayout, int32_t iWidth, int32_t iHeight);
  // The pin layout in a "QuestPinIcon" panel of the pin's size scaled by the screen height / 720,
  // hidden until opened.
  void initialize() override;

  const std::string& getPinLayout() const { return m_sPinLayout; }
  // Starts loading the pins' pictures, so that a pin made in play shows them at once (a picture
  // first asked for in play can take long to arrive).
  static void preloadTextures();
  // The pin's size in pixels at a layout area of that height.
  static void pinPixels(int32_t iWidth, int32_t iHeight, float fAreaHeight, int32_t& iOutWidth,
                        int32_t& iOutHeight);

private:
  std::string m_sPinLayout = kPinLayout;
  int32_t m_iPinWidth = kPinWidth, m_iPinHeight = kPinHeight;
};

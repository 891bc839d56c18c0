#pragma once
// One effect played over the interface: an effect handle of the effect manager on the 2D layer
// (no world, no host), placed at the centre of a widget's rectangle on the screen. Windows keep one
// per flash or loop they show and start, stop and move it as their widgets change; its particles
// are drawn by the frame's GUI scene over every window. Main thread only.
#include <cstdint>
#include <memory>
#include <string>

class Effect;
namespace MyGUI {
class Widget;
}

class GuiEffect {
public:
  // The 2D effect layer of the effect manager.
  static constexpr uint8_t kLayer = 3;

  // Null without an effect manager; an unknown name still makes a handle (the manager warns), which
  // then plays nothing.
  static std::shared_ptr<GuiEffect> create(const std::string& sEffectName);
  explicit GuiEffect(std::shared_ptr<Effect> pEffect);
  ~GuiEffect();
  GuiEffect(const GuiEffect&) = delete;
  GuiEffect& operator=(const GuiEffect&) = delete;

  // The centre of the widget as it stands on the screen; nothing for null.
  void moveTo(const MyGUI::Widget* pWidget);
  void moveTo(int32_t iLeft, int32_t iTop, int32_t iWidth, int32_t iHeight);
  // Starts it again (a new instance), also while one plays.
  void start();
  // Asks the running instances to end (they may fade); stopImmediate ends them now.
  void stop();
  void stopImmediate();
  // An instance that has neither ended nor been asked to stop.
  bool isPlaying() const;
  // Ends it for good; the handle leaves the manager at its next update.
  void destroy();

  const std::string& getName() const;
  Effect* getEffect() const { return m_pEffect.get(); }

private:
  std::shared_ptr<Effect> m_pEffect;
};

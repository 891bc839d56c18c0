#pragma once
// A sub-skin that plays an engine effect at its widget: skins name it as a basis skin of type
// "EffectSkin" whose states carry the effect ("effect"), its offset on the screen ("offset", two
// integers), "scale", "depth", rotation ("eulerXYZ", degrees), and "requiresUuid" or "uuid" for
// effects that show one item. The effect sits at the widget's effect position, clipped to the
// widget (its "scissor" parameter), and plays while the widget is shown, not cropped away
// entirely and, when it needs an item, given one. Its particles are drawn by the frame's GUI
// scene, so the sub-skin draws nothing itself. Main thread.
#include "core/Uuid.h"
#include "core/math/MathTypes.h"

#include <MyGUI_ICroppedRectangle.h>
#include <MyGUI_IStateInfo.h>
#include <MyGUI_ISubWidgetRect.h>

#include <memory>
#include <string>

class Effect;

class EffectSkinStateInfo : public MyGUI::IStateInfo {
  MYGUI_RTTI_DERIVED(EffectSkinStateInfo)

public:
  ~EffectSkinStateInfo() override = default;
  void deserialization(MyGUI::xml::ElementPtr pNode, MyGUI::Version version) override;

  std::string mSkinName;
  std::string mEffectName;
  int32_t mOffsetX = 0;
  int32_t mOffsetY = 0;
  float mScale = 1.0f;
  float mDepth = 0.0f;
  Quat mRotation{1.0f, 0.0f, 0.0f, 0.0f};
  bool mRequiresUuid = false;
  Uuid mUuid;
};

class EffectSkin : public MyGUI::ISubWidgetRect {
  MYGUI_RTTI_DERIVED(EffectSkin)

public:
  EffectSkin() = default;
  ~EffectSkin() override;

  void setStateData(MyGUI::IStateInfo* pData) override;
  void setVisible(bool bVisible) override;
  void _updateView() override;
  void _correctView() override { _updateView(); }
  void _setAlign(const MyGUI::IntSize& oldSize) override;
  void createDrawItem(MyGUI::ITexture* /*pTexture*/, MyGUI::ILayerNode* /*pNode*/) override {}
  void destroyDrawItem() override {}
  void doRender() override {}

  // The item the effect shows ("uuid" parameter); it may then play.
  void setUuid(const Uuid& uuid);
  void applyState();
  void placeEffect();
  void updatePlayState();

  Effect* getEffect() const { return mEffect.get(); }
  const EffectSkinStateInfo* getState() const { return mState; }
  bool isOutside() const { return mOutside; }

private:
  bool mMargin = false;
  bool mVisible = true;
  bool mHasUuid = false;
  EffectSkinStateInfo* mState = nullptr;
  std::shared_ptr<Effect> mEffect;
  bool mOutside = false;
};

// The widget's main effect skin, null when it has none.
EffectSkin* findEffectSkin(MyGUI::Widget* pWidget);
// Registers the sub-skin and its state type with the toolkit's factories (once the GUI exists).
void registerEffectSkin();

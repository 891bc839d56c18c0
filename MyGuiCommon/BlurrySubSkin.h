#pragma once
// A panel background that shows a blurred copy of the 3D frame behind the GUI, tinted by the skin's
// own texture and colour. Skins name it as a basis skin of type "BlurrySubSkin" whose states carry
// an "offset" (the texture region) and an optional "blurThreshold" (how much of the tint shows over
// the blurred frame, 0.5 when absent). Its quad is drawn on its own through the renderer's GUI blur
// program: the toolkit texture at slot 0, the renderer's blurred frame at slot 1 and the block
// {view width, view height, blur threshold, global blur fade} at constant slot 0. Without a
// renderer or a blurred frame the quad is drawn as a plain sub-skin. GUI render pass, main thread.
#include <MyGUI_IStateInfo.h>
#include <MyGUI_SubSkin.h>

#include <string>

// The share of the blurred frame the panels show, written by the main loop before it draws the
// frame: 1 without a loading screen, else 1 minus the loading screen's fade alpha (0..1).
extern float g_rigworkGuiBlurFade;

class BlurrySubSkinStateInfo : public MyGUI::IStateInfo {
  MYGUI_RTTI_DERIVED(BlurrySubSkinStateInfo)

public:
  ~BlurrySubSkinStateInfo() override = default;

  // The state's region of the skin's texture in texture coordinates (all zero for a malformed
  // offset), the holding skin's name and the threshold given to the blur program.
  MyGUI::FloatRect mRect;
  std::string mSkinName;
  float mBlurThreshold = 0.5f;

  void deserialization(MyGUI::xml::ElementPtr pNode, MyGUI::Version version) override;
};

class BlurrySubSkin : public MyGUI::SubSkin {
  MYGUI_RTTI_DERIVED(BlurrySubSkin)

public:
  BlurrySubSkin();
  ~BlurrySubSkin() override = default;

  // Only a BlurrySubSkinStateInfo is taken; another type is logged and thrown as a toolkit error.
  void setStateData(MyGUI::IStateInfo* pData) override;
  void createDrawItem(MyGUI::ITexture* pTexture, MyGUI::ILayerNode* pNode) override;
  void doManualRender(MyGUI::IVertexBuffer* pBuffer, MyGUI::ITexture* pTexture, size_t uCount) override;

  const BlurrySubSkinStateInfo* getState() const { return mState; }
  // How many quads went through the blur program (the rest were drawn plainly).
  static size_t getBlurredDrawCount() { return s_uBlurredDraws; }

private:
  BlurrySubSkinStateInfo* mState = nullptr;
  static size_t s_uBlurredDraws;
};

// "Blanks and tabs may follow the number; any other trailing text, or no number, gives 0."
float parseBlurThreshold(const std::string& sValue);
// Registers the sub-skin and its state type with the toolkit's factories (once the GUI exists).
void registerBlurrySubSkin();
void unregisterBlurrySubSkin();

/*
 * Turns the attributes of a skin state into a live engine effect and keeps that effect in step
 * with its widget. A state arrives through setStateData, applyState makes or reuses the effect,
 * and changes of geometry go through _updateView, which works out the cropping, places the effect
 * and then decides whether it plays. The flags mVisible, mOutside and mHasUuid are shared by these
 * paths, and updatePlayState turns them into a start or a stop.
 */
#include "MyGuiCommon/EffectSkin.h"

#include "effect/Effect.h"
#include "effect/EffectManager.h"
#include "effect/ParamValue.h"
#include "gui/GuiEffect.h"
#include "gui/GuiHelpersCommon.h"
#include "gui/GuiSystemManager.h"

#include <MyGUI.h>

#include <glm/gtc/quaternion.hpp>

#include <sstream>

namespace {

// Accepts one number with nothing but blanks around it: " 1.5 " gives 1.5, while "1.5x", "1 2" and
// an empty string give 0.
float parseNumber(const std::string& sText) {
  std::istringstream stream(sText);
  float f = 0.0f;
  if (!(stream >> f)) return 0.0f;
  std::string sRest;
  stream >> sRest;
  return sRest.empty() ? f : 0.0f;
}

} // namespace

void EffectSkinStateInfo::deserialization(MyGUI::xml::ElementPtr pNode, MyGUI::Version /*version*/) {
  // The skin's name is two levels up, on the element around the basis skin that holds this state;
  // setEffectWidgetUuid needs it to apply the same skin again.
  MyGUI::xml::ElementPtr pSkin = pNode->getParent() != nullptr ? pNode->getParent()->getParent() : nullptr;
  mSkinName = pSkin != nullptr ? pSkin->findAttribute("name") : std::string();
  mEffectName = pNode->findAttribute("effect");
  {
    std::istringstream stream(pNode->findAttribute("offset"));
    int32_t iX = 0, iY = 0;
    if (stream >> iX >> iY) {
      mOffsetX = iX;
      mOffsetY = iY;
    }
  }
  std::string sValue;
  // A missing scale keeps the default of 1, but a malformed one becomes 0.
  if (pNode->findAttribute("scale", sValue)) mScale = parseNumber(sValue);
  mDepth = parseNumber(pNode->findAttribute("depth"));
  {
    std::istringstream stream(pNode->findAttribute("eulerXYZ"));
    float fX = 0.0f, fY = 0.0f, fZ = 0.0f;
    if (stream >> fX >> fY >> fZ) mRotation = Quat(glm::radians(Vec3(fX, fY, fZ)));
  }
  const std::string sRequires = pNode->findAttribute("requiresUuid");
  mRequiresUuid = sRequires == "True" || sRequires == "true";
  if (pNode->findAttribute("uuid", sValue)) mUuid = Uuid::fromString(sValue);
}

EffectSkin::~EffectSkin() {
  if (mEffect) mEffect->destroy();
}

void EffectSkin::setStateData(MyGUI::IStateInfo* pData) {
  mState = pData->castType<EffectSkinStateInfo>();
  applyState();
}

void EffectSkin::applyState() {
  if (g_rigworkEffectManager == nullptr || mState == nullptr) return;
  if (mState->mEffectName.empty()) {
    if (mEffect) mEffect->destroy();
    mEffect.reset();
    mHasUuid = false;
    return;
  }
  // An effect of the same name is kept, so a state that differs only in scale, rotation or offset
  // adjusts the running effect without a restart.
  if (mEffect &&
      EffectManager::hashName(mEffect->getName()) != EffectManager::hashName(mState->mEffectName)) {
    mEffect->destroy();
    mEffect.reset();
  }
  if (!mEffect)
    mEffect = g_rigworkEffectManager->createEffect(mState->mEffectName, EffectManager::kNoWorld,
                                                   GuiEffect::kLayer, EffectHost::None, -1);
  if (!mEffect) return;
  // A state that needs no item counts as having one, which leaves updatePlayState a single flag to
  // test.
  mHasUuid = mHasUuid || !mState->mRequiresUuid;
  mEffect->setScale(Vec3(mState->mScale));
  mEffect->setRotation(mState->mRotation);
  if (!mState->mUuid.isNil()) {
    mEffect->setParameter(nameHash("uuid"), ParamValue::makeUuid(mState->mUuid));
    mHasUuid = true;
  }
  _updateView();
}

void EffectSkin::setUuid(const Uuid& uuid) {
  if (!mEffect) return;
  mEffect->setParameter(nameHash("uuid"), ParamValue::makeUuid(uuid));
  mHasUuid = true;
  updatePlayState();
}

void EffectSkin::_setAlign(const MyGUI::IntSize& oldSize) {
  // The rectangle follows the widget's size by the skin's alignment, as the toolkit's sub-skins do.
  if (mCroppedParent != nullptr) {
    // If the parent grows from 100 to 130 wide, iDx is 30: a stretched rectangle gets 30 wider and
    // a right-aligned one moves 30 right. Centring starts from the sizes instead, so rounding does
    // not add up over many resizes.
    const int iDx = mCroppedParent->getWidth() - oldSize.width,
              iDy = mCroppedParent->getHeight() - oldSize.height;
    if (mAlign.isHStretch())
      mCoord.width += iDx;
    else if (mAlign.isRight())
      mCoord.left += iDx;
    else if (mAlign.isHCenter())
      mCoord.left = (mCroppedParent->getWidth() - mCoord.width) / 2;
    if (mAlign.isVStretch())
      mCoord.height += iDy;
    else if (mAlign.isBottom())
      mCoord.top += iDy;
    else if (mAlign.isVCenter())
      mCoord.top = (mCroppedParent->getHeight() - mCoord.height) / 2;
  }
  _updateView();
}

void EffectSkin::_updateView() {
  // _checkMargin must run first, because the view width and height are worked out from the margins
  // it updates.
  mMargin = _checkMargin();
  mOutside = _getViewWidth() < 0 || _getViewHeight() < 0 || _checkOutside();
  // Placing comes before the play decision, so an effect that starts now has its position and
  // scissor already.
  placeEffect();
  updatePlayState();
}

void EffectSkin::setVisible(bool bVisible) {
  mVisible = bVisible;
  updatePlayState();
}

void EffectSkin::placeEffect() {
  if (!mEffect || mCroppedParent == nullptr || mState == nullptr) return;
  const int iLeft = mCroppedParent->getAbsoluteLeft(), iTop = mCroppedParent->getAbsoluteTop();
  const int iWidth = mCroppedParent->getWidth(), iHeight = mCroppedParent->getHeight();
  const Vec3 p = GuiHelpersCommon::getWidgetEffectPosition(iLeft, iTop, iWidth, iHeight);
  const float fScreenHeight =
      g_rigworkGuiSystemManager != nullptr && g_rigworkGuiSystemManager->getGuiHeight() > 0
          ? float(g_rigworkGuiSystemManager->getGuiHeight())
          : float(MyGUI::RenderManager::getInstance().getViewSize().height);
  // The screen's height spans 9 units of effect space. At 1080 pixels an offset of 12, 24 becomes
  // +0.1 in x and -0.2 in z, as pixels count downwards. A height of 0 drops the offset instead of
  // dividing by zero.
  const float s = fScreenHeight > 0.0f ? 9.0f / fScreenHeight : 0.0f;
  mEffect->setPosition(
      Vec3(p.x + float(mState->mOffsetX) * s, p.y + mState->mDepth, p.z - float(mState->mOffsetY) * s));
  // The edges are left, top, right and bottom in pixels, clamped before the cast because a
  // negative value would wrap to a huge one: a widget at -20 that is 100 wide gives 0 to 80.
  mEffect->setParameter(nameHash("scissor"),
                        ParamValue::makeUVec4(uint32_t(std::max(iLeft, 0)), uint32_t(std::max(iTop, 0)),
                                              uint32_t(std::max(iLeft + iWidth, 0)),
                                              uint32_t(std::max(iTop + iHeight, 0))));
}

// Asks isPlaying before acting, so repeated refreshes do not restart a running effect.
void EffectSkin::updatePlayState() {
  if (!mEffect) return;
  if (!mVisible || mOutside || !mHasUuid) {
    if (mEffect->isPlaying()) mEffect->stop();
    return;
  }
  if (!mEffect->isPlaying()) mEffect->start(0.0f);
}

EffectSkin* findEffectSkin(MyGUI::Widget* pWidget) {
  return pWidget != nullptr ? dynamic_cast<EffectSkin*>(pWidget->getSubWidgetMain()) : nullptr;
}

void registerEffectSkin() {
  MyGUI::FactoryManager& factories = MyGUI::FactoryManager::getInstance();
  const std::string& sSubSkins = MyGUI::SubWidgetManager::getInstance().getCategoryName();
  const std::string& sStates = MyGUI::SubWidgetManager::getInstance().getStateCategoryName();
  if (!factories.isFactoryExist(sSubSkins, EffectSkin::getClassTypeName()))
    factories.registerFactory<EffectSkin>(sSubSkins);
  // The state type is registered under the sub-skin's name, because the toolkit looks a state up
  // by the type of its basis skin.
  if (!factories.isFactoryExist(sStates, EffectSkin::getClassTypeName()))
    factories.registerFactory<EffectSkinStateInfo>(sStates, EffectSkin::getClassTypeName());
}

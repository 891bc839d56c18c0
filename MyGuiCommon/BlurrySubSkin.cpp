/*
 * Draws a panel's quad through the renderer's blur program, or as an ordinary textured quad when a
 * piece of the renderer is missing. Loading a skin fills a state object from the XML; the sub-skin
 * keeps a pointer to that state for its texture region and blur threshold. Its render item is
 * flagged for manual drawing, which brings the toolkit back here with the vertex buffer at draw
 * time. That draw changes shaders and texture slots behind the GUI renderer's back, so the GUI's
 * own state must be bound again before the next batch. Both factories have to be registered before
 * a skin naming this type is loaded.
 */
#include "MyGuiCommon/BlurrySubSkin.h"

#include "Resources/BufferResource.h"
#include "Resources/MaterialManager.h"
#include "Resources/ResourceManager.h"
#include "Resources/TextureResource.h"
#include "gui/render/GuiRenderManager.h"
#include "renderer/RenderStateManager.h"
#include "renderer/Renderer.h"

#include <MyGUI.h>
#include <MyGUI_RenderItem.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

float g_rigworkGuiBlurFade = 1.0f;
size_t BlurrySubSkin::s_uBlurredDraws = 0;

// strtof reports a range error through errno without ever clearing it, hence the reset beforehand.
// "0.7 " gives 0.7, while "0.7x", "abc" and an empty text give 0.
float parseBlurThreshold(const std::string& sValue) {
  const char* szBegin = sValue.c_str();
  char* pEnd = nullptr;
  errno = 0;
  const float f = std::strtof(szBegin, &pEnd);
  if (pEnd == szBegin || errno == ERANGE) return 0.0f;
  for (const char* p = pEnd; *p != '\0'; ++p)
    if (*p != ' ' && *p != '\t') return 0.0f;
  return f;
}

// The skin's name and texture sit two levels above the state node, so the walk goes state, basis
// skin, skin. If either parent is missing, both texts stay empty.
void BlurrySubSkinStateInfo::deserialization(MyGUI::xml::ElementPtr pNode, MyGUI::Version version) {
  MyGUI::xml::ElementPtr pSkin = pNode->getParent() != nullptr ? pNode->getParent()->getParent() : nullptr;
  std::string sTexture = pSkin != nullptr ? pSkin->findAttribute("texture") : std::string();
  if (version.getMajor() >= 1 && version.getMinor() >= 1)
    sTexture = MyGUI::LanguageManager::getInstance().replaceTags(sTexture);
  // The offset is in pixels and needs the texture's size to become texture coordinates: "0 0 64
  // 32" on a 128 by 128 texture gives a rectangle from (0, 0) to (0.5, 0.25).
  const MyGUI::IntSize& size = MyGUI::texture_utility::getTextureSize(sTexture);
  // A malformed offset parses as all zero: an empty region rather than an error.
  const MyGUI::IntCoord offset = MyGUI::IntCoord::parse(pNode->findAttribute("offset"));
  mRect = MyGUI::CoordConverter::convertTextureCoord(offset, size);
  mSkinName = pSkin != nullptr ? pSkin->findAttribute("name") : std::string();
  const std::string sThreshold = pNode->findAttribute("blurThreshold");
  // An absent attribute keeps the default of 0.5; one that is present but unreadable gives 0.
  if (!sThreshold.empty()) mBlurThreshold = parseBlurThreshold(sThreshold);
}

BlurrySubSkin::BlurrySubSkin() {
  // A render item of its own, so that the manual draw below is the only one it holds.
  mSeparate = true;
}

// The state is kept by pointer and read again at each draw, so it must outlive its use by this
// sub-skin.
void BlurrySubSkin::setStateData(MyGUI::IStateInfo* pData) {
  mState = pData->castType<BlurrySubSkinStateInfo>();
  _setUVSet(mState->mRect);
}

// The base class makes the render item, so the manual flag can only be set after its call. Without
// the flag the toolkit would draw the quad itself and never reach doManualRender.
void BlurrySubSkin::createDrawItem(MyGUI::ITexture* pTexture, MyGUI::ILayerNode* pNode) {
  MyGUI::SubSkin::createDrawItem(pTexture, pNode);
  if (mRenderItem != nullptr) mRenderItem->setManualRender(true);
}

void BlurrySubSkin::doManualRender(MyGUI::IVertexBuffer* pBuffer, MyGUI::ITexture* pTexture, size_t uCount) {
  auto* pGui = dynamic_cast<GuiRenderManager*>(MyGUI::RenderManager::getInstancePtr());
  RenderStateManager* pState = RenderStateManager::s_pInstance;
  rend::Renderer* pRenderer = pState != nullptr ? pState->getRenderer() : nullptr;
  // The first panel of a frame to ask has the renderer make the blurred copy, with passes of its own.
  const uint64_t uCopiesBefore = pState != nullptr ? pState->getGuiBlurCopyCount() : 0;
  TextureResource* pBlurred = pState != nullptr ? pState->getGuiBlurTexture() : nullptr;
  // A changed copy count means that the call above ran the blur passes, which replaced the GUI's
  // bindings. Later panels of the frame find the count unchanged and skip this.
  if (pGui != nullptr && pState != nullptr && pState->getGuiBlurCopyCount() != uCopiesBefore)
    pGui->rebindOwnState();
  const Pipeline* pPipeline = g_rigworkMaterialManager != nullptr
                                  ? g_rigworkMaterialManager->m_pGuiBlurryBackgroundPipeline
                                  : nullptr;
  if (pGui == nullptr || pRenderer == nullptr || pBlurred == nullptr || pPipeline == nullptr ||
      g_rigworkResourceManager == nullptr) {
    // No frame to blur (a GUI without the renderer, or before the first frame): a plain panel.
    if (mRenderItem != nullptr && mRenderItem->getRenderTarget() != nullptr)
      mRenderItem->getRenderTarget()->doRender(pBuffer, pTexture, uCount);
    return;
  }
  if (!pGui->bindBatch(pBuffer, pTexture)) return;
  pRenderer->bindShaders(pPipeline, true);
  const MyGUI::IntSize& view = pGui->getViewSize();
  // The block is four floats, 16 bytes, in the order the blur program reads them; the fade is held
  // to 0..1.
  const float arrBlock[4] = {float(view.width), float(view.height),
                             mState != nullptr ? mState->mBlurThreshold : 0.5f,
                             std::clamp(g_rigworkGuiBlurFade, 0.0f, 1.0f)};
  BufferResource* pBlock = g_rigworkResourceManager->borrowBuffer(sizeof(arrBlock), sizeof(arrBlock),
                                                                  resource::BufferType_Constant);
  if (pBlock != nullptr) {
    pBlock->writeData(arrBlock, sizeof(arrBlock));
    pBlock->bind(0);
  }
  pRenderer->setPixelTexture(pBlurred, 1);
  pGui->drawBound(uCount);
  ++s_uBlurredDraws;
  // The blurred copy is a render target of the next frame: it is not left bound as a texture.
  pRenderer->clearPixelTexture(1);
  // The next batch expects the GUI's own shaders and state, so they are restored after the blur
  // draw. The constant buffer is handed back only once the draw that uses it has been issued.
  pGui->rebindOwnState();
  if (pBlock != nullptr) g_rigworkResourceManager->returnBorrowedBuffer(pBlock);
}

void registerBlurrySubSkin() {
  MyGUI::FactoryManager& factories = MyGUI::FactoryManager::getInstance();
  const std::string& sSubSkins = MyGUI::SubWidgetManager::getInstance().getCategoryName();
  const std::string& sStates = MyGUI::SubWidgetManager::getInstance().getStateCategoryName();
  if (!factories.isFactoryExist(sSubSkins, BlurrySubSkin::getClassTypeName()))
    factories.registerFactory<BlurrySubSkin>(sSubSkins);
  // The state type is registered under the sub-skin's type name, not its own, because the toolkit
  // looks up a state's factory by the type of the basis skin that holds it.
  if (!factories.isFactoryExist(sStates, BlurrySubSkin::getClassTypeName()))
    factories.registerFactory<BlurrySubSkinStateInfo>(sStates, BlurrySubSkin::getClassTypeName());
}

// Does nothing once either toolkit manager is gone, so it may run after the GUI has shut down.
void unregisterBlurrySubSkin() {
  if (MyGUI::FactoryManager::getInstancePtr() == nullptr ||
      MyGUI::SubWidgetManager::getInstancePtr() == nullptr)
    return;
  MyGUI::FactoryManager& factories = MyGUI::FactoryManager::getInstance();
  factories.unregisterFactory<BlurrySubSkin>(MyGUI::SubWidgetManager::getInstance().getCategoryName());
  factories.unregisterFactory(MyGUI::SubWidgetManager::getInstance().getStateCategoryName(),
                              BlurrySubSkin::getClassTypeName());
}

/*
 * Turns a tree of menu entries into buttons, separators and floating lists, and runs the entries'
 * callbacks. A content hash decides whether a described tree needs new widgets; building walks the
 * tree recursively and keeps a copy of an entry in its button's user data, which the event
 * handlers and keyed setters work on afterwards. Hover, release and key focus changes meet in
 * updateSubMenus(), which works out what stays open. A lock held during callbacks keeps the
 * widgets from being rebuilt under the running handler. The factories must be registered before
 * the shared context menu is first requested, as it is created by type name.
 */
#include "MyGuiCommon/EditorMenu.h"

#include "MyGuiCommon/EditorStyle.h"
#include "MyGuiCommon/EditorToolTip.h"
#include "MyGuiCommon/EditorWidgets.h"
#include "gui/GuiHelpersCommon.h"
#include "gui/GuiSystemManager.h"

#include <MyGUI.h>
#include <xxhash.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// A caption's tabs pad it as the menus are laid out; the fonts have no glyph for a tab, so each
// shows as a space.
std::string shownCaption(std::string sCaption) {
  std::replace(sCaption.begin(), sCaption.end(), '\t', ' ');
  return sCaption;
}
const char* const kBoxCheckedIcon = "$GAME_DATA/Gui/Editor/ed_icon_boxchecked.png";
const char* const kBoxIcon = "$GAME_DATA/Gui/Editor/ed_icon_box.png";
const char* const kArrowRightIcon = "$GAME_DATA/Gui/Editor/ed_icon_arrowright.png";

// Set by getInstance() and reset when that widget shuts down, so a later call makes a new menu.
EditorContextMenu* s_pContextMenu = nullptr;

// Rounds towards negative infinity; a value outside the 32-bit range gives the smallest one.
int32_t floorToInt(float fValue) {
  const float fFloor = std::floor(fValue);
  // The range test is negated so that NaN, which fails both comparisons, takes this branch too.
  // The upper bound is 2^31 because the largest 32-bit integer has no exact float; converting
  // anything outside the range would be undefined.
  if (!(fFloor >= float(std::numeric_limits<int32_t>::min()) && fFloor < 2147483648.0f))
    return std::numeric_limits<int32_t>::min();
  return int32_t(fFloor);
}

uint64_t hashBytes(const void* pData, size_t uSize, uint64_t uSeed) {
  return XXH3_64bits_withSeed(pData, uSize, uSeed);
}

// The hash helpers chain: the result for one field is the seed for the next. Empty text passes the
// seed on unchanged.
uint64_t hashText(const std::string& sText, uint64_t uSeed) {
  return sText.empty() ? uSeed : hashBytes(sText.data(), sText.size(), uSeed);
}

uint64_t hashColour(const MyGUI::Colour& colour, uint64_t uSeed) {
  // Copying the channels into an array hashes exactly their 16 bytes, whatever else the colour
  // type may hold.
  const float arrValues[4] = {colour.red, colour.green, colour.blue, colour.alpha};
  return hashBytes(arrValues, sizeof(arrValues), uSeed);
}

uint64_t hashFlag(bool bFlag, uint64_t uSeed) {
  const uint8_t uByte = bFlag ? 1 : 0;
  return hashBytes(&uByte, 1, uSeed);
}

void destroyWidget(MyGUI::Widget* pWidget) {
  // Focus is released while the widget still exists.
  GuiHelpersCommon::releaseFocusInside(pWidget);
  MyGUI::WidgetManager::getInstance().destroyWidget(pWidget);
}

EditorMenu::ButtonUserData* buttonData(MyGUI::Widget* pWidget) {
  // With false, a user data type mismatch gives null instead of an exception. This is how buttons
  // are told from separators and foreign widgets.
  return pWidget != nullptr ? pWidget->getUserData<EditorMenu::ButtonUserData>(false) : nullptr;
}
} // namespace

// --- entries ---------------------------------------------------------------------------------

EditorMenu::Item::Item(std::string sCaption, std::function<void()> fnClick, bool bEnabled)
    : caption(std::move(sCaption)), onClick(std::move(fnClick)), enabled(bEnabled) {}

// Being noexcept, this lets a growing children vector move its entries instead of copying whole
// subtrees. The moved-from strings are cleared explicitly because the standard leaves their
// content unspecified.
EditorMenu::Item::Item(Item&& other) noexcept
    : caption(std::move(other.caption)), id(std::move(other.id)), icon(std::move(other.icon)),
      toolTip(std::move(other.toolTip)), iconColour(other.iconColour),
      uncheckedIcon(std::move(other.uncheckedIcon)), uncheckedIconColour(other.uncheckedIconColour),
      onClick(std::move(other.onClick)), onToggle(std::move(other.onToggle)),
      children(std::move(other.children)), horizontal(other.horizontal), enabled(other.enabled),
      separator(other.separator), checkable(other.checkable), checked(other.checked),
      listWidth(other.listWidth) {
  other.caption.clear();
  other.id.clear();
  other.icon.clear();
  other.toolTip.clear();
  other.uncheckedIcon.clear();
}

EditorMenu::Item& EditorMenu::Item::operator=(Item&& other) noexcept {
  // Without this check a self-assignment would end with the clear() calls below wiping the entry's
  // own strings.
  if (this == &other) return *this;
  caption = std::move(other.caption);
  id = std::move(other.id);
  icon = std::move(other.icon);
  toolTip = std::move(other.toolTip);
  iconColour = other.iconColour;
  uncheckedIcon = std::move(other.uncheckedIcon);
  uncheckedIconColour = other.uncheckedIconColour;
  onClick = std::move(other.onClick);
  onToggle = std::move(other.onToggle);
  children = std::move(other.children);
  horizontal = other.horizontal;
  enabled = other.enabled;
  separator = other.separator;
  checkable = other.checkable;
  checked = other.checked;
  listWidth = other.listWidth;
  other.caption.clear();
  other.id.clear();
  other.icon.clear();
  other.toolTip.clear();
  other.uncheckedIcon.clear();
  return *this;
}

EditorMenu::Item& EditorMenu::Item::addChild(const Item& child) {
  children.push_back(child);
  return children.back();
}

void EditorMenu::Item::addSeparator() {
  Item item;
  item.separator = true;
  children.push_back(std::move(item));
}

EditorMenu::Item& EditorMenu::Item::addCheckItem(const std::string& sCaption,
                                                 std::function<void(bool)> fnToggle, bool bChecked) {
  Item item(sCaption);
  item.checkable = true;
  item.checked = bChecked;
  item.onToggle = std::move(fnToggle);
  children.push_back(std::move(item));
  return children.back();
}

EditorMenu::Item& EditorMenu::Item::addIconItem(const std::string& sCaption, const std::string& sIcon,
                                                std::function<void()> fnClick) {
  Item item(sCaption, std::move(fnClick));
  item.icon = sIcon;
  children.push_back(std::move(item));
  return children.back();
}

void EditorMenu::Item::initBar(Item& root) {
  // Drops everything the root held, children and callbacks included, so one root object can be
  // refilled for each description.
  root = Item();
  root.horizontal = true;
}

uint64_t EditorMenu::Item::hash(uint64_t uSeed) const {
  uint64_t uHash = uSeed;
  uHash = hashText(caption, uHash);
  uHash = hashText(id, uHash);
  uHash = hashText(icon, uHash);
  uHash = hashText(uncheckedIcon, uHash);
  uHash = hashColour(iconColour, uHash);
  uHash = hashColour(uncheckedIconColour, uHash);
  uHash = hashFlag(horizontal, uHash);
  uHash = hashFlag(enabled, uHash);
  uHash = hashFlag(separator, uHash);
  uHash = hashFlag(checkable, uHash);
  uHash = hashFlag(checked, uHash);
  uHash = hashBytes(&listWidth, sizeof(listWidth), uHash);
  // The child count marks where a subtree ends. A root with A (holding B) and C hashes the counts
  // 2, 1, 0, 0, while a root with A holding B and C hashes 1, 2, 0, 0. Callbacks are not hashed,
  // so a tree that differs only in them counts as unchanged.
  const uint64_t uCount = children.size();
  uHash = hashBytes(&uCount, sizeof(uCount), uHash);
  for (const Item& child : children)
    uHash = child.hash(uHash);
  return uHash;
}

MyGUI::IntCoord EditorMenu::LayoutRect::place(const MyGUI::IntSize& parent) const {
  // Each edge is a fraction of the parent plus an offset, rounded on its own; the size is the
  // difference. With left 4, right -4 and relRight 1 in a parent 100 wide, the edges are 4 and 96
  // and the width is 92.
  const int32_t iLeft = floorToInt(relLeft * float(parent.width) + float(left));
  const int32_t iTop = floorToInt(relTop * float(parent.height) + float(top));
  const int32_t iRight = floorToInt(relRight * float(parent.width) + float(right));
  const int32_t iBottom = floorToInt(relBottom * float(parent.height) + float(bottom));
  return {iLeft, iTop, iRight - iLeft, iBottom - iTop};
}

// --- menu widget -----------------------------------------------------------------------------

EditorMenu::EditorMenu() : mStyle(EditorStyle::getDefault()) {}

void EditorMenu::initialiseOverride() {
  MyGUI::Widget::initialiseOverride();
  // The event reports focus changes of the whole GUI, which lets the menu notice the focus going
  // to widgets outside it.
  MyGUI::InputManager::getInstance().eventChangeKeyFocus +=
      MyGUI::newDelegate(this, &EditorMenu::onKeyFocusChanged);
}

void EditorMenu::shutdownOverride() {
  // The input manager may already be gone. If it is there, the delegate must be removed, or the
  // event would call into a destroyed menu.
  if (MyGUI::InputManager* pInput = MyGUI::InputManager::getInstancePtr())
    pInput->eventChangeKeyFocus -= MyGUI::newDelegate(this, &EditorMenu::onKeyFocusChanged);
  // clear() returns at once while locked, so the lock is lifted before it.
  mLocked = false;
  clear();
  MyGUI::Widget::shutdownOverride();
}

bool EditorMenu::setItems(const Item& root, bool bForce) {
  if (mLocked) return false;
  const uint64_t uHash = root.hash(0);
  // An unchanged tree counts as success and leaves the widgets alone, along with any changes made
  // through the keyed setters since the build.
  if (!bForce && uHash == mLastHash) return true;
  // The old widgets go first: createItems() appends to the container, and its last pass places the
  // children it finds there.
  clear();
  if (root.children.empty()) return false;
  build(root, uHash);
  return true;
}

void EditorMenu::build(const Item& root, uint64_t uHash) {
  createItems(this, root, 0);
  mIsBar = root.horizontal;
  mLastHash = uHash;
  ++mBuilds;
}

void EditorMenu::clear() {
  if (mLocked) return;
  if (mHovered != nullptr) {
    // A focus request still waiting for the remembered widget is withdrawn, so that the manager is
    // not left with a pointer to a destroyed button.
    if (g_rigworkGuiSystemManager != nullptr && g_rigworkGuiSystemManager->m_pPendingKeyFocus == mHovered) {
      g_rigworkGuiSystemManager->m_pPendingKeyFocus = nullptr;
      g_rigworkGuiSystemManager->m_bPendingKeyFocusRelease = false;
    }
    mHovered = nullptr;
  }
  GuiHelpersCommon::releaseFocusInside(this);
  // The count is read again on every round, since each destruction shortens the child list.
  while (getChildCount() > 0)
    destroyWidget(getChildAt(getChildCount() - 1));
  // Lists are root widgets of the GUI, not children of the menu, so the loop above does not reach
  // them. While the system shuts down they are not destroyed here; just the pointers are dropped.
  const bool bShuttingDown =
      g_rigworkGuiSystemManager != nullptr && g_rigworkGuiSystemManager->isShuttingDown();
  if (!bShuttingDown)
    for (MyGUI::Widget* pSubMenu : mSubMenus)
      destroyWidget(pSubMenu);
  mSubMenus.clear();
  mButtons.clear();
}

std::string EditorMenu::iconPathFor(const Item& item) {
  // A check entry has an icon in both states: its own for that state, or else the matching box.
  if (item.checkable) {
    if (item.checked) return item.icon.empty() ? kBoxCheckedIcon : item.icon;
    return item.uncheckedIcon.empty() ? kBoxIcon : item.uncheckedIcon;
  }
  // Only an entry with children inside a vertical list gets the arrow by default. An empty result
  // means no icon, and createItems() then reserves no space for one.
  if (!item.icon.empty() || item.horizontal || item.children.empty()) return item.icon;
  return kArrowRightIcon;
}

void EditorMenu::applyIcon(ButtonUserData& data) const {
  if (data.iconBox == nullptr) return;
  const Item& item = data.item;
  const std::string sPath = iconPathFor(item);
  // An empty path leaves the texture already shown in place.
  if (!sPath.empty()) data.iconBox->setImageTexture(sPath);
  // Check entries are coloured by their state alone; plain ones take the disabled colour when they
  // are disabled.
  if (item.checkable)
    data.iconBox->setColour(item.checked ? item.iconColour : item.uncheckedIconColour);
  else
    data.iconBox->setColour(item.enabled ? item.iconColour : mStyle->menuTextDisabledColour);
}

void EditorMenu::createItems(MyGUI::Widget* pContainer, const Item& entry, int iDepth) {
  pContainer->setColour(mStyle->menuBackgroundColour);
  const MyGUI::IntSize size = pContainer->getSize();
  const int iH = size.height;
  int iX = 0;
  int iY = 0;
  // In a list, iY is the top of the last placed element and iPrevious its height. In a bar, iY
  // stays 0 and iPrevious is the bar's height, so buttons fill it.
  int iPrevious = entry.horizontal ? iH : 0;
  int iRequired = entry.listWidth;
  const int iMargin = mStyle->menuSeparatorMargin;
  const int iThickness = mStyle->menuSeparatorThickness;

  for (const Item& child : entry.children) {
    if (child.separator) {
      LayoutRect rect;
      if (!entry.horizontal) {
        // With entries 20 high, a margin of 4 and a thickness of 1, a first button spans 0 to 20,
        // the separator 24 to 25, and the next button starts at 28 + 1 = 29.
        iY += iMargin + iPrevious;
        rect.left = iMargin;
        rect.top = iY;
        rect.right = -iMargin;
        rect.bottom = iY + iThickness;
        rect.relRight = 1.0f;
        iY += iMargin;
        iPrevious = iThickness;
      } else {
        rect.left = iX + iMargin;
        rect.right = rect.left + iThickness;
        rect.top = iY;
        rect.bottom = iY + (iH != 0 ? iH : iPrevious);
        iX = rect.right + iMargin;
      }
      MyGUI::Widget* pSeparator = pContainer->createWidget<MyGUI::Widget>(
          "WhiteSkin", rect.place(size), MyGUI::Align::Left | MyGUI::Align::Top);
      pSeparator->setNeedKeyFocus(false);
      pSeparator->setNeedMouseFocus(false);
      pSeparator->setColour(mStyle->menuSeparatorColour);
      pSeparator->setAlpha(mStyle->menuSeparatorAlpha);
      // The rectangle is kept because a list's width is known only after its last entry; the
      // closing pass places the separator again from it.
      pSeparator->setUserData(MyGUI::Any(SeparatorUserData{rect}));
      continue;
    }

    ButtonUserData data;
    data.item = child;
    // The copy's flag now tells how the containing menu is laid out, which the handlers and
    // iconPathFor() rely on. The child itself keeps its own flag for its sub-menu.
    data.item.horizontal = entry.horizontal;
    data.container = pContainer;
    const std::string sName = child.key();
    // The size is provisional. Font and caption must be set before the text is measured, and the
    // measured width then gives the real rectangle.
    MyGUI::Button* pButton = pContainer->createWidget<MyGUI::Button>(
        "WhiteButton", MyGUI::IntCoord(0, 0, 10, 10), MyGUI::Align::Left | MyGUI::Align::Top, sName);
    pButton->setFontName(mStyle->buttonFont);
    pButton->setTextColour(child.enabled ? mStyle->menuTextColour : mStyle->menuTextDisabledColour);
    pButton->setColour(mStyle->menuButtonColour);
    pButton->setCaption(shownCaption(child.caption));
    const int iTextWidth = child.caption.empty() ? 0 : pButton->getTextSize().width;

    const int iIconSize = !entry.caption.empty() ? mStyle->menuIconSize : mStyle->menuLargeIconSize;
    // For an item height of 24 and an icon of 16 this gives 24 / 2 - 16 / 2 - 1 = 3, so the icon
    // takes up 19 of the entry's width.
    const int iIconMargin = std::max(0, (mStyle->menuItemHeight - iIconSize) / 2 - 1);
    const std::string sIcon = iconPathFor(data.item);
    const int iIconSpace = sIcon.empty() ? 0 : iIconSize + iIconMargin;

    LayoutRect& rect = data.rect;
    if (!entry.horizontal) {
      pButton->setTextAlign(MyGUI::Align::Left | MyGUI::Align::VCenter);
      iY += iPrevious;
      rect.top = iY;
      rect.bottom = iY + mStyle->menuItemHeight;
      rect.relRight = 1.0f;
      iPrevious = mStyle->menuItemHeight;
      // The list grows to its widest entry but never gets narrower than the entry's listWidth,
      // which iRequired starts from.
      iRequired =
          std::max(iRequired, iIconSpace + iTextWidth + mStyle->menuTextInset + mStyle->menuTextEndSpace);
    } else {
      pButton->setTextAlign(sIcon.empty() ? MyGUI::Align::Center
                                          : MyGUI::Align::Left | MyGUI::Align::VCenter);
      const int iWidth = iIconSpace + 2 * mStyle->menuBarPadding + iTextWidth;
      rect.left = iX;
      rect.top = iY;
      rect.right = iX + iWidth;
      rect.bottom = iY + iPrevious;
      iX += mStyle->menuBarSpacing + iWidth;
    }
    pButton->setCoord(rect.place(size));

    if (!sIcon.empty()) {
      const MyGUI::IntSize button = pButton->getSize();
      MyGUI::IntCoord iconCoord;
      if (!child.caption.empty()) {
        const int iSide = mStyle->menuIconSize;
        iconCoord = MyGUI::IntCoord(button.width - iSide - iIconMargin,
                                    (button.height - iSide - iIconMargin) / 2, iSide, iSide);
      } else {
        const int iSide = mStyle->menuLargeIconSize;
        iconCoord = MyGUI::IntCoord((button.width - iSide) / 2, (button.height - iSide) / 2, iSide, iSide);
      }
      // Aligned right, the icon follows the button's right edge when the closing pass widens the
      // list.
      data.iconBox = pButton->createWidget<MyGUI::ImageBox>("WhiteSkin", iconCoord, MyGUI::Align::Right);
      data.iconBox->setNeedKeyFocus(false);
      // The icon must not take the mouse, or hovering and clicking on it would miss the button
      // below.
      data.iconBox->setNeedMouseFocus(false);
      applyIcon(data);
    }

    if (!child.children.empty()) {
      // Created as a root widget on its own layer, so the parent list does not clip it. The size
      // is a placeholder that the recursive call replaces for a vertical list.
      MyGUI::Widget* pSubMenu = MyGUI::Gui::getInstance().createWidget<MyGUI::Widget>(
          "WhiteSkin", MyGUI::IntCoord(0, 0, 100, 100), MyGUI::Align::Left | MyGUI::Align::Top, "ContextMenu",
          sName + "SubMenu");
      createItems(pSubMenu, child, iDepth + 1);
      pSubMenu->setNeedKeyFocus(false);
      pSubMenu->setVisible(false);
      pSubMenu->eventMouseWheel += MyGUI::newDelegate(this, &EditorMenu::onWheel);
      mSubMenus.push_back(pSubMenu);
      data.subMenu = pSubMenu;
    }

    const bool bToolTip = !child.toolTip.empty();
    // The data must be complete here, icon box and sub-menu included, since the handlers read the
    // widget's user data and the local is given away.
    pButton->setUserData(MyGUI::Any(std::move(data)));
    pButton->setNeedKeyFocus(true);
    pButton->eventMouseSetFocus += MyGUI::newDelegate(this, &EditorMenu::onButtonHover);
    pButton->eventMouseLostFocus += MyGUI::newDelegate(this, &EditorMenu::onButtonLeave);
    pButton->eventMouseWheel += MyGUI::newDelegate(this, &EditorMenu::onWheel);
    pButton->eventMouseButtonReleased += MyGUI::newDelegate(this, &EditorMenu::onButtonReleased);
    if (bToolTip) {
      pButton->setNeedToolTip(true);
      pButton->eventToolTip += MyGUI::newDelegate(this, &EditorMenu::onToolTip);
    }
    // One map serves all levels. If a key occurs twice, it finds the button registered last; a
    // parent is registered after the entries of its sub-menu.
    mButtons[sName] = pButton;
  }

  // Only now is the final width known. Everything is placed again so that right edges given as a
  // fraction reach it; a bar keeps the size it was given.
  if (!entry.horizontal) {
    const MyGUI::IntSize listSize(iRequired, iY + iPrevious);
    pContainer->setSize(listSize);
    for (size_t i = 0; i < pContainer->getChildCount(); ++i) {
      MyGUI::Widget* pChild = pContainer->getChildAt(i);
      if (ButtonUserData* pData = buttonData(pChild))
        pChild->setCoord(pData->rect.place(listSize));
      else if (SeparatorUserData* pSeparator = pChild->getUserData<SeparatorUserData>(false))
        pChild->setCoord(pSeparator->rect.place(listSize));
    }
  }
}

MyGUI::Widget* EditorMenu::findButton(const std::string& sKey) const {
  auto it = mButtons.find(sKey);
  return it != mButtons.end() ? it->second : nullptr;
}

EditorMenu::ButtonUserData* EditorMenu::userDataOf(const std::string& sKey) const {
  return buttonData(findButton(sKey));
}

void EditorMenu::setEnabled(const std::string& sKey, bool bEnabled) {
  ButtonUserData* pData = userDataOf(sKey);
  if (pData == nullptr) return;
  pData->item.enabled = bEnabled;
  // The hover and release handlers check the flag stored above; the colour is just its visible
  // side.
  findButton(sKey)->castType<MyGUI::TextBox>()->setTextColour(bEnabled ? mStyle->menuTextColour
                                                                       : mStyle->menuTextDisabledColour);
}

void EditorMenu::setCaption(const std::string& sKey, const std::string& sText) {
  ButtonUserData* pData = userDataOf(sKey);
  if (pData == nullptr) return;
  // The map is not touched: an entry keyed by its caption is still found under the caption it was
  // built with. The button keeps its size as well.
  pData->item.caption = sText;
  findButton(sKey)->castType<MyGUI::TextBox>()->setCaption(shownCaption(sText));
}

void EditorMenu::setChecked(const std::string& sKey, bool bChecked) {
  ButtonUserData* pData = userDataOf(sKey);
  if (pData == nullptr) return;
  // Changes the state and the picture without running onToggle.
  pData->item.checked = bChecked;
  applyIcon(*pData);
}

void EditorMenu::setIconColour(const std::string& sKey, const MyGUI::Colour& colour) {
  ButtonUserData* pData = userDataOf(sKey);
  if (pData == nullptr) return;
  pData->item.iconColour = colour;
  applyIcon(*pData);
}

void EditorMenu::setIcon(const std::string& sKey, const std::string& sPath) {
  ButtonUserData* pData = userDataOf(sKey);
  if (pData == nullptr) return;
  pData->item.icon = sPath;
  // An entry built without an icon has no box to draw in, so a new path is stored but shows
  // nothing until the next build. An unchecked entry goes on showing its unchecked icon.
  if (pData->iconBox != nullptr) {
    const std::string sChosen = iconPathFor(pData->item);
    if (!sChosen.empty()) pData->iconBox->setImageTexture(sChosen);
  }
}

void EditorMenu::hoverFirstItem() {
  for (size_t i = 0; i < getChildCount(); ++i) {
    MyGUI::Widget* pChild = getChildAt(i);
    if (buttonData(pChild) == nullptr) continue;
    // Remembered so that clear() can withdraw the request if the button goes before the focus
    // arrives.
    mHovered = pChild;
    if (g_rigworkGuiSystemManager != nullptr) {
      g_rigworkGuiSystemManager->m_pPendingKeyFocus = pChild;
      g_rigworkGuiSystemManager->m_bPendingKeyFocusRelease = false;
    }
    return;
  }
}

void EditorMenu::onButtonHover(MyGUI::Widget* pSender, MyGUI::Widget* /*pOld*/) {
  ButtonUserData* pData = buttonData(pSender);
  if (pData == nullptr || !pData->item.enabled) return;
  pSender->setColour(mStyle->menuButtonHoverColour);
  // List entries open their sub-menu on hover, bar entries on release. An entry without a sub-menu
  // still gets here, which closes lists opened by its siblings.
  if (!pData->item.horizontal) updateSubMenus(pSender);
}

void EditorMenu::onButtonLeave(MyGUI::Widget* pSender, MyGUI::Widget* /*pNew*/) {
  pSender->setColour(mStyle->menuButtonColour);
}

void EditorMenu::onWheel(MyGUI::Widget* /*pSender*/, int iRel) {
  const int iStep = iRel > 0 ? mStyle->menuItemHeight : -mStyle->menuItemHeight;
  // A bar stays put while its lists scroll. Hidden lists move too, which does no harm because
  // updateSubMenus() positions a list when it opens.
  if (!mIsBar) setPosition(getLeft(), getTop() + iStep);
  for (MyGUI::Widget* pSubMenu : mSubMenus)
    pSubMenu->setPosition(pSubMenu->getLeft(), pSubMenu->getTop() + iStep);
}

void EditorMenu::onButtonReleased(MyGUI::Widget* pSender, int /*iX*/, int /*iY*/, MyGUI::MouseButton button) {
  if (button != MyGUI::MouseButton::Left) return;
  ButtonUserData* pData = buttonData(pSender);
  if (pData == nullptr || !pData->item.enabled) return;
  if (pData->subMenu != nullptr && pData->item.horizontal) updateSubMenus(pSender);
  const bool bToggle = pData->item.checkable && pData->item.onToggle;
  if (!bToggle && !pData->item.onClick) return;

  // While this is set, setItems(), clear() and show() leave the widgets alone, so pSender and
  // pData survive a callback that describes the menu again.
  mLocked = true;
  if (bToggle) {
    // The state flips first, so the callback receives the new value. Toggling requests no focus
    // change, so the menu stays open for further toggles.
    pData->item.checked = !pData->item.checked;
    applyIcon(*pData);
    // A copy: the callback may replace the user data (it cannot rebuild the menu while locked).
    const std::function<void(bool)> fnToggle = pData->item.onToggle;
    fnToggle(pData->item.checked);
  } else {
    const std::function<void()> fnClick = pData->item.onClick;
    fnClick();
    // A focus request made by the callback itself takes precedence and is not overwritten.
    if (g_rigworkGuiSystemManager != nullptr && g_rigworkGuiSystemManager->m_pPendingKeyFocus == nullptr) {
      // The key focus goes at the end of the frame: that closes an auto-hide menu and its lists.
      mHovered = MyGUI::InputManager::getInstance().getKeyFocusWidget();
      g_rigworkGuiSystemManager->m_pPendingKeyFocus = mHovered;
      g_rigworkGuiSystemManager->m_bPendingKeyFocusRelease = mHovered != nullptr;
    }
  }
  mLocked = false;
}

void EditorMenu::onToolTip(MyGUI::Widget* pSender, const MyGUI::ToolTipInfo& info) {
  ButtonUserData* pData = buttonData(pSender);
  if (pData == nullptr) return;
  EditorToolTip* pToolTip = EditorToolTip::get();
  if (pToolTip == nullptr) return;
  if (info.type == MyGUI::ToolTipInfo::Hide) {
    pToolTip->mTextBox->setVisible(false);
    pToolTip->mTextureBox->setVisible(false);
  } else {
    pToolTip->show(info.point.left, info.point.top, pData->item.toolTip);
  }
}

// A null focus, or one outside the menu, closes all lists; focus on a button opens the lists
// leading to it.
void EditorMenu::onKeyFocusChanged(MyGUI::Widget* pFocus) { updateSubMenus(pFocus); }

namespace {
// The containers from the menu down to the one holding the widget (the menu included); false
// when the widget is not one of this menu's buttons.
bool findContainerPath(MyGUI::Widget* pContainer, const MyGUI::Widget* pWidget,
                       std::vector<MyGUI::Widget*>& vecPath) {
  // Depth-first search: a container is added on the way in and removed again if its branch fails,
  // so a failed search leaves the path as it was. For a button in a list opened from another list,
  // the path is menu, first list, second list. The widget must not be null.
  vecPath.push_back(pContainer);
  if (pWidget->getParent() == pContainer) return true;
  for (size_t i = 0; i < pContainer->getChildCount(); ++i) {
    EditorMenu::ButtonUserData* pData = buttonData(pContainer->getChildAt(i));
    if (pData != nullptr && pData->subMenu != nullptr && findContainerPath(pData->subMenu, pWidget, vecPath))
      return true;
  }
  vecPath.pop_back();
  return false;
}
} // namespace

void EditorMenu::updateSubMenus(MyGUI::Widget* pWidget) {
  std::vector<MyGUI::Widget*> vecOpen;
  ButtonUserData* pData = buttonData(pWidget);
  // The path is searched before the enabled check, so a disabled button still keeps the lists
  // leading to it open and merely opens no further one.
  if (pData != nullptr && findContainerPath(this, pWidget, vecOpen) && pData->item.enabled &&
      pData->subMenu != nullptr) {
    MyGUI::Widget* pSubMenu = pData->subMenu;
    vecOpen.push_back(pSubMenu);
    if (pData->item.horizontal) {
      const int iViewWidth = MyGUI::RenderManager::getInstance().getViewSize().width;
      // Keeps a drop-down inside the right edge: in a view 1280 wide, a list 200 wide under a
      // button at 1150 opens at 1080.
      pSubMenu->setPosition(std::min(pWidget->getAbsoluteLeft(), iViewWidth - pSubMenu->getWidth()),
                            pWidget->getAbsoluteTop() + pWidget->getHeight());
    } else {
      pSubMenu->setPosition(pWidget->getAbsoluteLeft() + pWidget->getWidth(), pWidget->getAbsoluteTop());
    }
  }
  auto isOpen = [&vecOpen](const MyGUI::Widget* p) {
    return std::find(vecOpen.begin(), vecOpen.end(), p) != vecOpen.end();
  };
  // The null test matters because the owner may be null as well; without it, losing the focus
  // would show an ownerless menu.
  if (mAutoHide) setVisible((pWidget != nullptr && pWidget == mOwner) || isOpen(this));
  for (MyGUI::Widget* pSubMenu : mSubMenus)
    pSubMenu->setVisible(isOpen(pSubMenu));
}

void EditorMenu::registerFactories() {
  MyGUI::FactoryManager& factories = MyGUI::FactoryManager::getInstance();
  const std::string& sWidgets = MyGUI::WidgetManager::getInstance().getCategoryName();
  // Checking first lets this be called repeatedly without registering a type twice.
  if (!factories.isFactoryExist(sWidgets, EditorMenu::getClassTypeName()))
    factories.registerFactory<EditorMenu>(sWidgets);
  if (!factories.isFactoryExist(sWidgets, EditorContextMenu::getClassTypeName()))
    factories.registerFactory<EditorContextMenu>(sWidgets);
}

// --- the shared context menu -----------------------------------------------------------------

EditorContextMenu::EditorContextMenu() { mAutoHide = true; }

EditorContextMenu* EditorContextMenu::getInstance() {
  if (s_pContextMenu == nullptr) {
    s_pContextMenu =
        MyGUI::Gui::getInstance()
            .createWidgetT(getClassTypeName(), "WhiteSkin", MyGUI::IntCoord(0, 0, 200, 200),
                           MyGUI::Align::Left | MyGUI::Align::Top, "ContextMenu", "EditorContextMenu")
            ->castType<EditorContextMenu>();
    s_pContextMenu->setVisible(false);
  }
  return s_pContextMenu;
}

void EditorContextMenu::shutdownOverride() {
  // Forgotten before the teardown, so getInstance() cannot hand out a menu that is shutting down.
  if (s_pContextMenu == this) s_pContextMenu = nullptr;
  EditorMenu::shutdownOverride();
}

void EditorContextMenu::show(int iX, int iY, const Item& root, MyGUI::Widget* pOwner) {
  mOwner = pOwner;
  if (mLocked) return;
  const uint64_t uHash = root.hash(0);
  clear();
  if (root.children.empty()) return;
  build(root, uHash);
  setPosition(iX, iY);
  if (pOwner != nullptr)
    updateSubMenus(pOwner);
  else
    hoverFirstItem();
}

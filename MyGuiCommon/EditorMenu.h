#pragma once
// The editors' menus: menu bars, tool bars, drop-down lists and the shared right-click menu are
// all described by a plain tree of entries (EditorMenu::Item) and built into toolkit widgets by
// EditorMenu. Editors describe their menus anew every frame; the widgets are rebuilt only when the
// tree's content hash changes, and single entries are updated in place by key. EditorContextMenu
// hides itself when the keyboard focus leaves it; one shared instance serves every right-click
// menu. Main thread only.
#include <MyGUI_Colour.h>
#include <MyGUI_Types.h>
#include <MyGUI_Widget.h>

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

struct EditorStyle;

namespace MyGUI {
class ImageBox;
struct ToolTipInfo;
} // namespace MyGUI

class EditorMenu : public MyGUI::Widget {
  MYGUI_RTTI_DERIVED(EditorMenu)

public:
  struct Item {
    Item(std::string sCaption = {}, std::function<void()> fnClick = {}, bool bEnabled = true);
    Item(const Item&) = default;
    Item& operator=(const Item&) = default;
    Item(Item&& other) noexcept;
    Item& operator=(Item&& other) noexcept;

    // Appends a copy; the reference stays valid until the children grow again.
    Item& addChild(const Item& child);
    void addSeparator();
    Item& addCheckItem(const std::string& sCaption, std::function<void(bool)> fnToggle, bool bChecked);
    Item& addIconItem(const std::string& sCaption, const std::string& sIcon, std::function<void()> fnClick);
    // An empty root laid out as a horizontal bar.
    static void initBar(Item& root);
    // The content hash of the entry and its children (the tool tip is left out).
    uint64_t hash(uint64_t uSeed) const;
    // The key the entry's button is found by.
    const std::string& key() const { return id.empty() ? caption : id; }

    std::string caption;
    std::string id;
    std::string icon;
    std::string toolTip;
    MyGUI::Colour iconColour = MyGUI::Colour::White;
    std::string uncheckedIcon;
    MyGUI::Colour uncheckedIconColour = MyGUI::Colour::White;
    std::function<void()> onClick;
    std::function<void(bool)> onToggle;
    std::vector<Item> children;
    bool horizontal = false;
    bool enabled = true;
    bool separator = false;
    bool checkable = false;
    bool checked = false;
    int32_t listWidth = 100;
  };

  // Where a built button or separator sits in its container: offsets plus fractions of the size.
  struct LayoutRect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
    float relLeft = 0.0f;
    float relTop = 0.0f;
    float relRight = 0.0f;
    float relBottom = 0.0f;
    MyGUI::IntCoord place(const MyGUI::IntSize& parent) const;
  };

  struct ButtonUserData {
    MyGUI::Widget* subMenu = nullptr;
    MyGUI::Widget* container = nullptr;
    MyGUI::ImageBox* iconBox = nullptr;
    LayoutRect rect;
    // The built entry; horizontal holds whether the container is a bar.
    Item item;
  };

  struct SeparatorUserData {
    LayoutRect rect;
  };

  EditorMenu();

  // Builds the widgets from the root's children when the tree changed (or always with bForce).
  // False while locked or for a root without children (which clears the menu).
  bool setItems(const Item& root, bool bForce = false);
  // Destroys every built widget (not while an entry's callback runs).
  void clear();
  void setEnabled(const std::string& sKey, bool bEnabled);
  void setCaption(const std::string& sKey, const std::string& sText);
  void setChecked(const std::string& sKey, bool bChecked);
  void setIconColour(const std::string& sKey, const MyGUI::Colour& colour);
  void setIcon(const std::string& sKey, const std::string& sPath);
  // Asks for the keyboard focus on the first button (keyboard navigation starts there).
  void hoverFirstItem();

  // The built button of a key (null when there is none).
  MyGUI::Widget* findButton(const std::string& sKey) const;
  const std::vector<MyGUI::Widget*>& getSubMenus() const { return mSubMenus; }
  uint64_t getLastHash() const { return mLastHash; }
  uint32_t getBuildCount() const { return mBuilds; }
  bool isBar() const { return mIsBar; }

  static void registerFactories();

  MyGUI::Widget* mOwner = nullptr;

protected:
  void initialiseOverride() override;
  void shutdownOverride() override;

  void build(const Item& root, uint64_t uHash);
  void createItems(MyGUI::Widget* pContainer, const Item& entry, int iDepth);
  void updateSubMenus(MyGUI::Widget* pWidget);
  static std::string iconPathFor(const Item& item);
  void applyIcon(ButtonUserData& data) const;
  ButtonUserData* userDataOf(const std::string& sKey) const;

  void onButtonHover(MyGUI::Widget* pSender, MyGUI::Widget* pOld);
  void onButtonLeave(MyGUI::Widget* pSender, MyGUI::Widget* pNew);
  void onWheel(MyGUI::Widget* pSender, int iRel);
  void onButtonReleased(MyGUI::Widget* pSender, int iX, int iY, MyGUI::MouseButton button);
  void onToolTip(MyGUI::Widget* pSender, const MyGUI::ToolTipInfo& info);
  void onKeyFocusChanged(MyGUI::Widget* pFocus);

  const EditorStyle* mStyle;
  bool mAutoHide = false;
  bool mLocked = false;
  std::vector<MyGUI::Widget*> mSubMenus;
  std::unordered_map<std::string, MyGUI::Widget*> mButtons;
  uint64_t mLastHash = 0;
  bool mIsBar = false;
  MyGUI::Widget* mHovered = nullptr;
  uint32_t mBuilds = 0;
};

class EditorContextMenu : public EditorMenu {
  MYGUI_RTTI_DERIVED(EditorContextMenu)

public:
  EditorContextMenu();

  // The shared menu, made hidden on the first call; it lives until the GUI goes.
  static EditorContextMenu* getInstance();
  // Fills the shared menu from the root (always rebuilt), moves it to (x, y) and shows it for the
  // owner (may be null).
  void show(int iX, int iY, const Item& root, MyGUI::Widget* pOwner);

protected:
  void shutdownOverride() override;
};

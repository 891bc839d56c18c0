#pragma once
// The look of every editor widget: one plain record of colours, alphas, fonts and pixel sizes.
// The default record is built before main runs and never written afterwards; widgets keep a
// pointer to it (never a copy) and read it whenever they colour or lay out their children, so
// every widget sees the same values. Read on the GUI thread.
#include <MyGUI_Colour.h>

#include <cstdint>
#include <string>
#include <vector>

struct EditorStyle {
  // A "#RRGGBB" code as a colour, each channel n/255 (the toolkit's own parser divides by 256);
  // opaque black for anything else.
  static MyGUI::Colour colourFromCode(const std::string& sCode);

  // Divider lines of the data views; the normal edit-box colour of property rows.
  MyGUI::Colour baseColour{133.0f / 255.0f, 133.0f / 255.0f, 133.0f / 255.0f, 1.0f};
  float lineAlpha = 0.65f;
  // The data view background is the first entry.
  std::vector<MyGUI::Colour> backgroundColours{{34.0f / 255.0f, 34.0f / 255.0f, 37.0f / 255.0f, 1.0f},
                                               {43.0f / 255.0f, 48.0f / 255.0f, 51.0f / 255.0f, 1.0f}};

  // Data view rows.
  int32_t rowHeight = 24;
  int32_t fileRowHeight = 32;
  int32_t valueLeftInset = 4;
  int32_t indent = 18;
  int32_t extraIndent = 10;
  int32_t nodeIconGap = 4;
  int32_t headerTopPadding = 6;
  int32_t headerBottomPadding = 6;
  int32_t nodeIconSize = 18;
  int32_t childrenTopPadding = 2;
  int32_t childrenBottomPadding = 6;
  // Also the spacing between rows (top) and the gap after a value row (bottom).
  int32_t scrollMarginTop = 2;
  int32_t scrollMarginBottom = 2;
  int32_t valueRightInset = 4;
  float nameColumnFraction = 0.36f;
  float wheelLines = 2.0f;

  // Labels and editor button captions.
  std::string labelFont = "BV_LabelTiny";
  // Menu buttons and property-row buttons.
  std::string buttonFont = "BV_LabelTiny";
  // A text colour in MyGUI's "#RRGGBB" notation.
  std::string textColourCode = "#B3B4B3";

  // Data view member names and values.
  MyGUI::Colour nameColour{0.99f, 0.99f, 0.99f, 1.0f};
  MyGUI::Colour unknownMemberNameColour{1.0f, 0.9788235f, 0.32f, 1.0f};
  MyGUI::Colour deprecatedNameColour{0.99f, 0.12f, 0.12f, 1.0f};
  MyGUI::Colour editableNameColour{0.52f, 0.99f, 0.52f, 1.0f};
  MyGUI::Colour nullTextColour{133.0f / 255.0f, 133.0f / 255.0f, 133.0f / 255.0f, 1.0f};

  // Edit boxes and check boxes of property rows and data views.
  MyGUI::Colour editTextColour{0.99f, 0.99f, 0.99f, 1.0f};
  MyGUI::Colour editBoxColour{0.373f, 0.408f, 0.424f, 1.0f};
  MyGUI::Colour editBoxEditingColour{colourFromCode("#737391")};
  MyGUI::Colour editBoxBarColour{0.4849f, 0.5304f, 0.5512f, 1.0f};
  MyGUI::Colour editBoxHoveredColour{0.5595f, 0.612f, 0.636f, 1.0f};
  MyGUI::Colour checkFillColour{0.6714f, 0.7344f, 0.7632f, 1.0f};

  // Row highlights; the hovered-and-selected pair also marks pressed editor buttons.
  MyGUI::Colour selectedColour{1.0f, 208.0f / 255.0f, 68.0f / 255.0f, 1.0f};
  float selectedAlpha = 0.2f;
  MyGUI::Colour hoveredColour{1.0f, 1.0f, 1.0f, 1.0f};
  float hoveredAlpha = 0.3f;
  MyGUI::Colour hoveredSelectedColour{1.0f, 208.0f / 255.0f, 68.0f / 255.0f, 1.0f};
  float hoveredSelectedAlpha = 0.35f;

  // The editor window's caption while the window has the focus.
  float captionHighlightAlpha = 0.1f;
  MyGUI::Colour captionHighlightColour{1.0f, 1.0f, 1.0f, 1.0f};
  // Editor window panels.
  MyGUI::Colour windowColour{43.0f / 255.0f, 48.0f / 255.0f, 51.0f / 255.0f, 1.0f};

  // Menus.
  MyGUI::Colour menuTextColour{0.99f, 0.99f, 0.99f, 1.0f};
  // Also tints the icons of disabled entries.
  MyGUI::Colour menuTextDisabledColour{165.0f / 255.0f, 165.0f / 255.0f, 165.0f / 255.0f, 1.0f};
  MyGUI::Colour menuButtonColour{43.0f / 255.0f, 48.0f / 255.0f, 51.0f / 255.0f, 1.0f};
  MyGUI::Colour menuButtonHoverColour{0.2529412f, 0.2823529f, 0.3f, 1.0f};
  MyGUI::Colour menuBackgroundColour{43.0f / 255.0f, 48.0f / 255.0f, 51.0f / 255.0f, 1.0f};

  // Data view difference markers: a value the reference lacks, one that differs from it.
  MyGUI::Colour diffAddedColour{0.13f, 0.45f, 0.64f, 1.0f};
  MyGUI::Colour diffChangedColour{0.69f, 0.67f, 0.36f, 1.0f};

  MyGUI::Colour menuSeparatorColour{133.0f / 255.0f, 133.0f / 255.0f, 133.0f / 255.0f, 1.0f};
  // The client area of editor windows.
  MyGUI::Colour clientColour{43.0f / 255.0f, 48.0f / 255.0f, 51.0f / 255.0f, 1.0f};
  float menuSeparatorAlpha = 0.65f;

  // The data view scroll thumb.
  float thumbAlpha = 0.14f;
  float thumbHoverAlpha = 0.38f;
  int32_t thumbWidth = 16;
  int32_t thumbMinHeight = 40;
  int32_t thumbRightMargin = 4;
  // Above and below the thumb.
  int32_t thumbEndMargin = 4;

  // Menu sizes: the height of vertical menu buttons (and the menu wheel step), the space on each
  // side of a bar button's caption, the space between bar buttons, the two widths added to
  // vertical menus, the space around separators.
  int32_t menuItemHeight = 30;
  int32_t menuBarPadding = 4;
  int32_t menuBarSpacing = 0;
  int32_t menuTextInset = 2;
  int32_t menuTextEndSpace = 24;
  int32_t menuSeparatorMargin = 4;
  int32_t menuSpareMargin = 2;
  int32_t menuSeparatorThickness = 1;

  // The editor window's menu bar (also the top inset of embedded data views) and close button.
  int32_t menuBarHeight = 28;
  int32_t closeButtonSize = 24;
  int32_t closeButtonMargin = 4;

  // Data view file-path rows: the icon cell (derived: the file row height plus 4) and the gap
  // after it.
  int32_t fileIconWidth = 36;
  int32_t fileIconGap = 2;
  int32_t spareSize = 12;
  int32_t diffMarkerWidth = 16;

  // Icons of menu entries whose parent has a caption, and of the others.
  int32_t menuIconSize = 20;
  int32_t menuLargeIconSize = 26;

  // Tool-bar toggle icons of the editors; each off colour is derived from its on colour.
  MyGUI::Colour toggleOnColourA{0.55f, 1.0f, 0.55f, 1.0f};
  MyGUI::Colour toggleOffColourA;
  MyGUI::Colour toggleOnColourB{0.55f, 0.55f, 1.0f, 1.0f};
  MyGUI::Colour toggleOffColourB;
  MyGUI::Colour toggleOnColourC{1.0f, 1.0f, 0.55f, 1.0f};
  MyGUI::Colour toggleOffColourC;
  MyGUI::Colour activeToolColour{1.0f, 208.0f / 255.0f, 68.0f / 255.0f, 1.0f};
  MyGUI::Colour inactiveToolColour{0.6f, 0.6f, 0.6f, 1.0f};

  // The defaults, with the derived fields worked out.
  EditorStyle();

  // The program's one record, built before main.
  static const EditorStyle* getDefault();
};

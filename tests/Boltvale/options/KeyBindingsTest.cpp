#include "Boltvale/options/KeyBindings.h"

#include "support/LogCapture.h"
#include "support/TempDir.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>
#include <json/json.h>

namespace key_bindings_test {

namespace {

enum : int { Attack = 1, Create = 2, Use = 3, Cancel = 5, Forward = 6, Jump = 10, Sprint = 12 };
enum : int { NextCreateRotation = 13, PreviousCreateRotation = 14, MenuItem0 = 15 };
enum : int { PreviousMenuItem = 26, ZoomIn = 28, HideGui = 37, Reload = 45 };
enum : int { R_Item0 = 5, R_Use = 15, R_Jump = 16, R_Exit = 17, R_ZoomIn = 20 };
constexpr int kShift = 1, kCtrl = 2, kAlt = 4;

void expectSameBindings(const KeyBindings& a, const KeyBindings& b) {
  EXPECT_EQ(a.m_mapKeyBinds, b.m_mapKeyBinds);
  EXPECT_EQ(a.m_mapMouseButtonBinds, b.m_mapMouseButtonBinds);
  EXPECT_EQ(a.m_mapScrollUpBinds, b.m_mapScrollUpBinds);
  EXPECT_EQ(a.m_mapScrollDownBinds, b.m_mapScrollDownBinds);
  EXPECT_EQ(a.m_mapSeatedKeyBinds, b.m_mapSeatedKeyBinds);
  EXPECT_EQ(a.m_mapSeatedMouseButtonBinds, b.m_mapSeatedMouseButtonBinds);
  EXPECT_EQ(a.m_mapSeatedScrollUpBinds, b.m_mapSeatedScrollUpBinds);
  EXPECT_EQ(a.m_mapSeatedScrollDownBinds, b.m_mapSeatedScrollDownBinds);
}

class KeyBindingsTest : public ::testing::Test {
protected:
  std::string path() const { return (m_dir / "keybinds.json").string(); }
  // Loads a file of the given text into a fresh object and returns whether it loaded.
  bool loadText(KeyBindings& bindings, const std::string& sText) {
    writeAll(m_dir / "keybinds.json", sText);
    return bindings.load(path());
  }

  TempDir m_dir;
  LogCapture m_log;
};

TEST_F(KeyBindingsTest, DefaultLookupsAndTheModifierFallback) {
  KeyBindings bindings;
  bindings.setDefaults();
  struct Case {
    int iKey, iModifiers;
    bool bExact;
    int iAction;
  };
  const Case cases[] = {
      {'W', kShift | kCtrl, false, Forward}, // no own binding: plain W
      {16, kShift, false, Sprint},           // the Shift key itself arrives with Shift held
      {'Q', kShift, false, PreviousCreateRotation},
      {'Q', kCtrl, false, NextCreateRotation},
      {'Q', kCtrl, true, 0},
      {'Q', kShift | kAlt, false, 43}, // PreviousHotbar
      {'Z', 0, false, 0},              // only Alt+Z is bound
      {'Z', kAlt | kShift, false, 0},  // never a partial combination
      {'Z', kAlt, false, HideGui},
      {'1', 0, false, MenuItem0},
      {27, 0, false, Cancel},
  };
  for (const Case& c : cases)
    EXPECT_EQ(bindings.getKeyAction(c.iKey, c.iModifiers, c.bExact), c.iAction)
        << c.iKey << " " << c.iModifiers;

  EXPECT_EQ(bindings.getMouseButtonAction(0, kCtrl), Create);
  EXPECT_EQ(bindings.getMouseButtonAction(0, kCtrl, true), 0);
  EXPECT_EQ(bindings.getMouseButtonAction(1, 0), Attack);
  for (int iModifiers = 0; iModifiers < 8; ++iModifiers)
    EXPECT_EQ(bindings.getScrollAction(0, iModifiers), 0);
  EXPECT_EQ(bindings.getScrollAction(120, 0), PreviousMenuItem);
  EXPECT_EQ(bindings.getScrollAction(120, kAlt), ZoomIn);
  EXPECT_EQ(bindings.getScrollAction(-120, kShift), NextCreateRotation);
  EXPECT_EQ(bindings.getSeatedScrollAction(1, kCtrl), R_ZoomIn);
  EXPECT_EQ(bindings.getSeatedKeyAction('1', kAlt), R_Item0);
  EXPECT_EQ(bindings.getSeatedKeyAction(27, 0), R_Exit);
}

TEST_F(KeyBindingsTest, SavedDefaultsLoadBackUnchanged) {
  KeyBindings saved(path());
  saved.setDefaults();
  saved.bindKey(0, 0, 'K'); // unbound entries never reach the file
  ASSERT_TRUE(saved.save());
  const std::string sFile = readAll(m_dir / "keybinds.json");
  EXPECT_EQ(sFile.find("\"Stuck\""), std::string::npos);
  Json::Value root;
  ASSERT_TRUE(Json::Reader().parse(sFile, root));
  EXPECT_EQ(root["Version"].asInt(), 7);
  EXPECT_EQ(root["KeyBinds"]["ZoomIn"].size(), 2u); // Alt+wheel up and X

  KeyBindings* pSaved = &saved;
  g_rigworkKeyBindings = nullptr;
  {
    KeyBindings loaded(path());
    ASSERT_TRUE(loaded.load());
    expectSameBindings(loaded, *pSaved);
    EXPECT_EQ(m_log.errorCount(), 0u);
  }
  g_rigworkKeyBindings = pSaved;
}

TEST_F(KeyBindingsTest, LoadRulesForOldAndOddFiles) {
  KeyBindings bindings;
  // Version 6: the Reload step runs, but R is taken, so Reload stays unbound.
  ASSERT_TRUE(loadText(bindings, R"({"Version": 6, "KeyBinds": {"Jump": [{"K": 82}], "Use": [{"K": 69}]}})"));
  EXPECT_EQ(bindings.getKeyAction('R', 0), Jump);
  EXPECT_EQ(bindings.getSeatedKeyAction('R', 0), R_Jump);
  for (const auto& [iModifiers, inputs] : bindings.m_mapKeyBinds)
    for (const auto& [iKey, iAction] : inputs)
      EXPECT_NE(iAction, Reload);
  EXPECT_EQ(bindings.getKeyAction(116, 0), 0); // step 1 ran before this version: no Reset

  // Esc always cancels.
  ASSERT_TRUE(loadText(bindings, R"({"Version": 7, "KeyBinds": {"Jump": [{"K": 27}]}})"));
  EXPECT_EQ(bindings.getKeyAction(27, 0), Cancel);
  EXPECT_EQ(bindings.getSeatedKeyAction(27, 0), R_Exit);

  // A seated action listed with an empty array ends up unbound.
  ASSERT_TRUE(loadText(bindings, R"({"Version": 7, "KeyBinds": {"Use": [{"K": 69}], "R_Use": []}})"));
  EXPECT_EQ(bindings.getKeyAction('E', 0), Use);
  EXPECT_EQ(bindings.getSeatedKeyAction('E', 0), 0);

  // The later input member wins, so "MB" beats "K"; modifiers OR together.
  ASSERT_TRUE(loadText(
      bindings,
      R"({"Version": 7, "KeyBinds": {"Attack": [{"K": 87, "MB": 0}], "Use": [{"K": 70, "Shift": true, "Alt": true, "Ctrl": false}]}})"));
  EXPECT_EQ(bindings.getMouseButtonAction(0, 0), Attack);
  EXPECT_EQ(bindings.getKeyAction(87, 0), 0);
  EXPECT_EQ(bindings.getKeyAction('F', kShift | kAlt, true), Use);

  // No version: every upgrade step runs.
  ASSERT_TRUE(loadText(bindings, R"({"KeyBinds": {}})"));
  EXPECT_EQ(bindings.getKeyAction('R', 0), Reload);
  EXPECT_EQ(bindings.getSeatedScrollAction(1, kShift), R_ZoomIn);
}

TEST_F(KeyBindingsTest, BadEntriesAreReportedAndSkipped) {
  KeyBindings bindings;
  ASSERT_TRUE(loadText(
      bindings,
      R"({"Version": 7, "KeyBinds": {"ZoomIn": [{"MS": 0}, {"MS": 1, "Shift": 1}, {"K": "x"}], "NoSuchAction": [{"K": 1}], "Jump": 5}})"));
  EXPECT_TRUE(m_log.contains("Wierd mouse scroll bind:ZoomIn"));
  EXPECT_EQ(m_log.count("Unknown input type in key binding configuration:"), 2u);
  // "Shift": 1 is not a boolean: the binding keeps no modifier.
  EXPECT_EQ(bindings.getScrollAction(1, 0), ZoomIn);
  EXPECT_EQ(bindings.getScrollAction(1, kShift, true), 0);
  EXPECT_EQ(bindings.getScrollAction(-1, 0), 0);
  EXPECT_EQ(bindings.getKeyAction(1, 0), 0);
}

TEST_F(KeyBindingsTest, FailedLoads) {
  KeyBindings bindings;
  EXPECT_FALSE(bindings.load()); // no path
  bindings.setDefaults();
  EXPECT_FALSE(bindings.load((m_dir / "absent.json").string()));
  EXPECT_EQ(bindings.getKeyAction('W', 0), Forward); // untouched
  EXPECT_EQ(m_log.lines().size(), 0u);

  EXPECT_FALSE(loadText(bindings, "{\"KeyBinds\": {"));
  EXPECT_TRUE(m_log.contains("Failed to parse " + path() + ":\n"));
  EXPECT_TRUE(bindings.m_mapKeyBinds.empty());

  const char* structural[] = {R"({"KeyBinds": 5})", R"({"KeyBinds": {"Use": [5]}})",
                              R"({"KeyBinds": {}, "Version": "7"})", "[1, 2]"};
  for (const char* szText : structural) {
    bindings.setDefaults();
    EXPECT_FALSE(loadText(bindings, szText)) << szText;
    EXPECT_TRUE(bindings.m_mapKeyBinds.empty()) << szText;
  }
}

TEST_F(KeyBindingsTest, BindingCharacterActionsDrivesTheirSeatedCounterparts) {
  KeyBindings bindings;
  bindings.bindKey(Use, kCtrl, 'G');
  EXPECT_EQ(bindings.getKeyAction('G', kCtrl), Use);
  EXPECT_EQ(bindings.getSeatedKeyAction('G', kCtrl), R_Use);
  bindings.bindKey(Sprint, kCtrl, 'G'); // no counterpart: the seated binding stays
  EXPECT_EQ(bindings.getSeatedKeyAction('G', kCtrl), R_Use);
  bindings.bindKey(0, kCtrl, 'G');
  EXPECT_EQ(bindings.getKeyAction('G', kCtrl), 0);
  EXPECT_EQ(bindings.getSeatedKeyAction('G', kCtrl), 0);

  bindings.bindScroll(ZoomIn, kShift, 0); // 0 or less is the down slot
  EXPECT_EQ(bindings.getScrollAction(-1, kShift, true), ZoomIn);
  EXPECT_EQ(bindings.getSeatedScrollAction(-1, kShift), R_ZoomIn);
  bindings.bindMouseButton(Jump, 0, 4);
  EXPECT_EQ(bindings.getSeatedMouseButtonAction(4, kAlt), R_Jump);
}

TEST_F(KeyBindingsTest, ScrollBindingsAreFoundByIndexAfterTheCallersCount) {
  KeyBindings bindings;
  bindings.setDefaults();
  bindings.bindScroll(ZoomIn, kCtrl, -1);
  // ZoomIn: up under Alt, then down under Ctrl; the caller already counted its key X as index 0.
  int iModifiers = -1, iDirection = 0, iCounter = 1;
  ASSERT_TRUE(bindings.findScrollBinding(ZoomIn, iModifiers, iDirection, iCounter, 1));
  EXPECT_EQ(iModifiers, kAlt);
  EXPECT_EQ(iDirection, 1);
  iCounter = 1;
  ASSERT_TRUE(bindings.findScrollBinding(ZoomIn, iModifiers, iDirection, iCounter, 2));
  EXPECT_EQ(iModifiers, kCtrl);
  EXPECT_EQ(iDirection, -1);
  iCounter = 1;
  EXPECT_FALSE(bindings.findScrollBinding(ZoomIn, iModifiers, iDirection, iCounter, 3));
  EXPECT_EQ(iCounter, 3);
}

TEST_F(KeyBindingsTest, SaveFailuresAreReportedAndUnreadableFilesKept) {
  KeyBindings unwritable((m_dir / "no-folder" / "keybinds.json").string());
  unwritable.setDefaults();
  EXPECT_FALSE(unwritable.save());
  EXPECT_GE(m_log.errorCount(), 1u);

  KeyBindings* pFirst = g_rigworkKeyBindings;
  g_rigworkKeyBindings = nullptr;
  {
    KeyBindings bindings;
    EXPECT_FALSE(loadText(bindings, "{broken"));
    bindings.setDefaults();
    ASSERT_TRUE(bindings.save());
    EXPECT_EQ(readAll(m_dir / "keybinds.json.bak"), "{broken");
    EXPECT_TRUE(bindings.load());
  }
  g_rigworkKeyBindings = pFirst;
}

} // namespace

namespace {

// The rich glyph text of hint lines: modifier badges in the order Ctrl, Alt, Shift, pictures for
// Space, the arrows, the mouse buttons and the wheel, orange caps for other keys and for mouse
// buttons without a picture, the not-bound cap past the last binding.
TEST(KeyBindingGlyphs, RichTextShowsModifiersAsBadgesAndWellKnownInputsAsPictures) {
  const std::string kBadgeOpen =
      "<p textShadow='false' bg='gui_keybinds_bg_orange' color='#66440C' spacing='7'>";
  auto picture = [](const char* szFile) {
    return std::string("<img bg='gui_keybinds_bg' spacing='0'>") + szFile + "</img>";
  };
  KeyBindings bindings;
  bindings.bindKey(Use, kCtrl | kShift, 'E');
  bindings.bindKey(Jump, 0, 0x20);
  bindings.bindKey(Forward, 0, 0x26);
  bindings.bindMouseButton(Attack, 0, 1);
  bindings.bindMouseButton(Create, 0, 0);
  bindings.bindMouseButton(Sprint, 0, 6);
  bindings.bindScroll(ZoomIn, 0, -1);
  struct Case {
    const char* szName;
    int iAction, iIndex;
    std::string sRich;
  };
  const Case cases[] = {
      {"Ctrl first, Shift last, the key in a cap", Use, 0,
       kBadgeOpen + "CTRL</p><p>#FFFFFF+</p>" + kBadgeOpen +
           "SHIFT</p><p>#FFFFFF+</p><p textShadow='false' bg='gui_keybinds_bg_orange' color='#66440C' "
           "spacing='9'>" +
           KeyBindings::getKeyName('E') + "</p>"},
      {"space", Jump, 0, picture("icon_keybinds_space.png")},
      {"an arrow", Forward, 0, picture("icon_keybinds_arrow_up.png")},
      {"the left button", Create, 0, picture("icon_keybinds_leftmouse_button.png")},
      {"the right button, two blanks before its spacing", Attack, 0,
       "<img bg='gui_keybinds_bg'  spacing='0'>icon_keybinds_rightmouse_button.png</img>"},
      {"button 6 is the seventh", Sprint, 0,
       "<p textShadow='false' spacing='9' color='#66440C' bg='gui_keybinds_bg_orange'>"
       "#{MENU_OPTOINS_CONTROLS_BINDING_MOUSE_BUTTON} 7</p>"},
      {"the wheel down", ZoomIn, 0, picture("icon_keybinds_scroll_down.png")},
      {"past the last binding", Use, 1,
       "<p textShadow='false' spacing='9' color='#66440C' bg='gui_keybinds_bg_orange'>"
       "#{MENU_OPTIONS_CONTROLS_BINDING_NOT_SET}</p>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.szName);
    EXPECT_EQ(bindings.makeBindingGlyphText(c.iAction, c.iIndex, true), c.sRich);
  }
  EXPECT_EQ(bindings.makeBindingGlyphText(Use, 0, false), "Ctrl + Shift + " + KeyBindings::getKeyName('E'))
      << "the plain form is unchanged";
}

} // namespace

namespace {

// The hotbar's slots are labelled with what the player pressed to select them: the key bound to
// the slot's menu item, the player's own choice as much as the default, and the slot's digit only
// while no bindings are loaded.
TEST(KeyBindingGlyphs, HotbarSlotsAreLabelledWithTheKeysBoundToThem) {
  KeyBindings bindings;
  bindings.setDefaults();
  bindings.bindKey(0, 0, '3');             // slot 2's default key taken away ...
  bindings.bindKey(MenuItem0 + 2, 0, 'Q'); // ... and Q given to it
  bindings.bindKey(0, 0, '5');             // slot 4 left without a key
  KeyBindings* pSaved = g_rigworkKeyBindings;
  g_rigworkKeyBindings = &bindings;
  struct Case {
    uint32_t uSlot;
    std::string sText;
  };
  const Case arrCases[] = {{0, KeyBindings::getKeyName('1')},
                           {2, KeyBindings::getKeyName('Q')},
                           {4, "#{MENU_OPTIONS_CONTROLS_NOT_BOUND}"},
                           {9, KeyBindings::getKeyName('0')}};
  for (const Case& c : arrCases)
    EXPECT_EQ(hotbarSlotKeyText(c.uSlot), c.sText) << c.uSlot;
  g_rigworkKeyBindings = nullptr;
  EXPECT_EQ(hotbarSlotKeyText(2), "3");
  EXPECT_EQ(hotbarSlotKeyText(9), "0");
  g_rigworkKeyBindings = pSaved;
}

} // namespace

} // namespace key_bindings_test

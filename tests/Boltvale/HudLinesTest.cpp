// The HUD's hint lines: two at most a frame, a key shown already skips its line, a line of one part
// stays as it is, texts go between paragraph marks, a bare key name becomes a key cap while a glyph
// text stays as it is, and nothing shows while the interaction is suppressed; the lines last one
// frame.
#include "Boltvale/HudGui2.h"
#include "Boltvale/KeyBindings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(HudLines, TwoLinesAFrameAKeyOnceAndNoneWhileSuppressed) {
  const auto cap = [](const char* szKey) { return KeyBindings::keyCapText(szKey); };
  using Lines = std::vector<std::vector<std::string>>;
  struct Row {
    const char* szName;
    Lines lines;
    bool bSuppressed;
    std::string sFirst, sSecond;
  };
  const Row arrRows[] = {
      {"three keys: the first two",
       {{"", "E", "#{INTERACTION_USE}"}, {"", "U", "#{INTERACTION_TINKER}"}, {"", "Q", "third"}},
       false,
       "<p></p>" + cap("E") + "<p>#{INTERACTION_USE}</p>",
       "<p></p>" + cap("U") + "<p>#{INTERACTION_TINKER}</p>"},
      {"a key shown already skips its line; the next takes the second place",
       {{"", "E", "a"}, {"", "E", "b"}, {"", "U", "c"}},
       false,
       "<p></p>" + cap("E") + "<p>a</p>",
       "<p></p>" + cap("U") + "<p>c</p>"},
      {"one part unwrapped, four parts end with the fourth bare",
       {{"only"}, {"", "R", "#{INTERACTION_UP}", "F"}},
       false,
       "only",
       "<p></p>" + cap("R") + "<p>#{INTERACTION_UP}</p>" + cap("F")},
      {"a four-part line whose second key was shown is skipped",
       {{"", "R", "up"}, {"", "X", "down", "R"}},
       false,
       "<p></p>" + cap("R") + "<p>up</p>",
       ""},
      {"suppressed: none, not even a script's", {{"script line"}, {"", "E", "use"}}, true, "", ""},
      {"nothing queued", {}, false, "", ""},
  };
  HudGui2 hud;
  for (const Row& row : arrRows) {
    hud.setInteractionSuppressed(row.bSuppressed);
    for (const auto& vecParts : row.lines)
      hud.addInteractionText(vecParts);
    hud.update(0.016f);
    EXPECT_EQ(hud.getShownLines()[0], row.sFirst) << row.szName;
    EXPECT_EQ(hud.getShownLines()[1], row.sSecond) << row.szName;
  }
  // The lines were this frame's: the next frame shows none.
  hud.setInteractionSuppressed(false);
  hud.addInteractionText({"", "E", "use"});
  hud.update(0.016f);
  hud.update(0.016f);
  EXPECT_EQ(hud.getShownLines()[0], "");
}

TEST(HudLines, ALineKeepsAtMostFiveParts) {
  HudGui2 hud;
  hud.addInteractionText({"a", "1", "b", "2", "c", "3", "d"});
  hud.update(0.0f);
  EXPECT_EQ(hud.getShownLines()[0], "<p>a</p>" + KeyBindings::keyCapText("1") + "<p>b</p>" +
                                        KeyBindings::keyCapText("2") + "<p>c</p>");
}

// A glyph text of the bindings (a picture or a cap already) and an empty key go in as they are; a
// bare name takes the cap a bound key of that name shows.
TEST(HudLines, AKeyPartIsDrawnAsAGlyph) {
  KeyBindings bindings;
  bindings.setDefaults();
  bindings.bindKey(KeyBindings::kActionUse, 0, 'E');
  const std::string sBound = bindings.makeBindingGlyphText(KeyBindings::kActionUse, 0, true);
  const std::string sMouse = bindings.makeBindingGlyphText(KeyBindings::kActionCreate, 0, true);
  EXPECT_EQ(HudGui2::keyGlyph("E"), sBound) << "a bare name looks like the bound key";
  EXPECT_EQ(HudGui2::keyGlyph(sBound), sBound);
  EXPECT_EQ(HudGui2::keyGlyph(sMouse), sMouse);
  EXPECT_EQ(HudGui2::keyGlyph(""), "");
}

} // namespace

// The HUD's hint lines: two at most a frame, a key shown already skips its line, a line of one part
// stays as it is, texts go between paragraph marks and keys stay bare, and nothing shows while the
// interaction is suppressed; the lines last one frame.
#include "Boltvale/hud/HudGui2.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace hud_lines_test {

namespace {

TEST(HudLines, TwoLinesAFrameAKeyOnceAndNoneWhileSuppressed) {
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
       "<p></p>E<p>#{INTERACTION_USE}</p>",
       "<p></p>U<p>#{INTERACTION_TINKER}</p>"},
      {"a key shown already skips its line; the next takes the second place",
       {{"", "E", "a"}, {"", "E", "b"}, {"", "U", "c"}},
       false,
       "<p></p>E<p>a</p>",
       "<p></p>U<p>c</p>"},
      {"one part unwrapped, four parts end with the fourth bare",
       {{"only"}, {"", "R", "#{INTERACTION_UP}", "F"}},
       false,
       "only",
       "<p></p>R<p>#{INTERACTION_UP}</p>F"},
      {"a four-part line whose second key was shown is skipped",
       {{"", "R", "up"}, {"", "X", "down", "R"}},
       false,
       "<p></p>R<p>up</p>",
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
  EXPECT_EQ(hud.getShownLines()[0], "<p>a</p>1<p>b</p>2<p>c</p>");
}

} // namespace

} // namespace hud_lines_test

// One line of hypertext laid out by its pen: gaps scaled by the layout height, pictures centred in
// the line, background boxes spanning their group, a text that does not begin with a tag shown as
// it is, the image mode a closing tag ends, the properties and the owner's fill.
#include "MyGuiCommon/HyperTextLine.h"

#include "EditorGuiFixture.h"

#include <MyGUI.h>

#include <string>
#include <vector>

namespace hyper_text_line_test {

namespace {

class HyperTextLineTest : public EditorGuiFixture {
protected:
  void SetUp() override {
    EditorGuiFixture::SetUp();
    m_pPreviousGui = g_rigworkGuiSystemManager;
    g_rigworkGuiSystemManager = &m_gui;
  }
  void TearDown() override {
    g_rigworkGuiSystemManager = m_pPreviousGui;
    EditorGuiFixture::TearDown();
  }
  MyGUI::HyperTextLine* line(int iHeight) {
    return MyGUI::Gui::getInstance()
        .createWidgetT(MyGUI::HyperTextLine::getClassTypeName(), "PanelEmpty",
                       MyGUI::IntCoord(100, 100, 0, iHeight), MyGUI::Align::Default, "Overlapped")
        ->castType<MyGUI::HyperTextLine>();
  }
  static std::vector<MyGUI::Widget*> children(MyGUI::Widget* pWidget) {
    std::vector<MyGUI::Widget*> vec;
    for (size_t u = 0; u < pWidget->getChildCount(); ++u)
      vec.push_back(pWidget->getChildAt(u));
    return vec;
  }
  void setLayoutHeight(uint32_t uHeight) { m_gui.m_layoutResolution = {uint32_t(uHeight * 16 / 9), uHeight}; }

public:
  void onProperty(MyGUI::Widget*, const std::string& sKey, const std::string&) {
    m_vecChanged.push_back(sKey);
  }

protected:
  GuiSystemManager* m_pPreviousGui = nullptr;
  std::vector<std::string> m_vecChanged;
};

TEST_F(HyperTextLineTest, GapsScaleWithTheLayoutHeight) {
  MyGUI::HyperTextLine* pLine = line(32);
  struct Case {
    uint32_t uLayoutHeight;
    int iUnits, iPixels;
  };
  for (const Case& c :
       {Case{720, 2, 2}, Case{1080, 2, 3}, Case{1080, 9, 13}, Case{1440, 2, 4}, Case{720, 0, 0}}) {
    setLayoutHeight(c.uLayoutHeight);
    EXPECT_EQ(pLine->scaledSpacing(c.iUnits), c.iPixels) << c.uLayoutHeight << " " << c.iUnits;
  }
  // At 1080 each element has 3 pixels on either side.
  setLayoutHeight(1080);
  pLine->setLineText("<p>word</p>");
  const std::vector<MyGUI::Widget*> vec = children(pLine);
  ASSERT_EQ(vec.size(), 1u);
  const int iWidth = vec[0]->castType<MyGUI::TextBox>()->getTextSize().width;
  ASSERT_GT(iWidth, 0);
  EXPECT_EQ(vec[0]->getLeft(), 3);
  EXPECT_EQ(pLine->getWidth(), 3 + iWidth + 3) << "the line is as wide as its content";
  EXPECT_EQ(pLine->getHeight(), 32);
}

TEST_F(HyperTextLineTest, PicturesSitCentredOrAtTheTop) {
  struct Case {
    const char* szText;
    int iTop, iWidth, iHeight;
  };
  const Case arrCases[] = {
      {"<img width='20' height='20'>ed_gizmo_ring.png</img>", 6, 20, 20},
      {"<img width='30' height='40'>ed_gizmo_ring.png</img>", 0, 30, 40},
      {"<img width='8' height='31'>ed_gizmo_ring.png</img>", 1, 8, 31},
      {"<img width='8' height='32'>ed_gizmo_ring.png</img>", 0, 8, 32},
  };
  for (const Case& c : arrCases) {
    MyGUI::HyperTextLine* pLine = line(32);
    pLine->setLineText(c.szText);
    const std::vector<MyGUI::Widget*> vec = children(pLine);
    ASSERT_EQ(vec.size(), 1u) << c.szText;
    ASSERT_NE(vec[0]->castType<MyGUI::ImageBox>(false), nullptr) << c.szText;
    EXPECT_EQ(vec[0]->getCoord(), MyGUI::IntCoord(2, c.iTop, c.iWidth, c.iHeight)) << c.szText;
    EXPECT_EQ(pLine->getPenX(), 2 + c.iWidth + 2) << c.szText;
  }
}

TEST_F(HyperTextLineTest, ABackgroundSpansItsGroupAndTheLineHeight) {
  MyGUI::HyperTextLine* pLine = line(28);
  pLine->setLineText("<p>#FFFFFF+</p><p bg='PanelEmpty' spacing='9' color='#66440C'>E</p>");
  const std::vector<MyGUI::Widget*> vec = children(pLine);
  ASSERT_EQ(vec.size(), 2u) << "the bare run, then the box";
  auto* pPlus = vec[0]->castType<MyGUI::TextBox>();
  const int iPlus = pPlus->getTextSize().width;
  const int iBoxLeft = 2 + iPlus + 2;
  EXPECT_EQ(vec[1]->getLeft(), iBoxLeft);
  ASSERT_EQ(vec[1]->getChildCount(), 1u);
  auto* pLetter = vec[1]->getChildAt(0)->castType<MyGUI::TextBox>();
  const int iLetter = pLetter->getTextSize().width;
  // The box opens with the line's gap, the run inside takes the box's own gap on each side, and
  // the close adds the line's gap again.
  EXPECT_EQ(pLetter->getLeft(), 2 + 9);
  EXPECT_EQ(vec[1]->getWidth(), 2 + 9 + iLetter + 9 + 2);
  EXPECT_EQ(vec[1]->getHeight(), 28);
  EXPECT_EQ(pLetter->getTextColour(), MyGUI::Colour::parse("#66440C"));
  EXPECT_EQ(pLine->getWidth(), iBoxLeft + vec[1]->getWidth());
}

TEST_F(HyperTextLineTest, TagsOnlyCountAtTheStartAndAClosedImageEndsTheImageMode) {
  MyGUI::HyperTextLine* pLine = line(28);
  // Not beginning with "<": one run, the tags shown as they are.
  pLine->setLineText("Press <img>ed_gizmo_ring.png</img> now");
  std::vector<MyGUI::Widget*> vec = children(pLine);
  ASSERT_EQ(vec.size(), 1u);
  EXPECT_EQ(vec[0]->castType<MyGUI::TextBox>()->getCaption().asUTF8(),
            "Press <img>ed_gizmo_ring.png</img> now");

  // "</img>" with no box open still ends the image mode: the next run is text.
  pLine->setLineText("<img width='4' height='4'></img>word</p>trailing");
  vec = children(pLine);
  ASSERT_EQ(vec.size(), 1u) << "characters after the last tag are not shown";
  ASSERT_NE(vec[0]->castType<MyGUI::TextBox>(false), nullptr);
  EXPECT_EQ(vec[0]->castType<MyGUI::TextBox>()->getCaption().asUTF8(), "word");

  // Unknown tags are passed over; a box left open is closed at the end.
  pLine->setLineText("<b><p bg='PanelEmpty'>open");
  vec = children(pLine);
  ASSERT_EQ(vec.size(), 1u);
  EXPECT_EQ(vec[0]->getChildCount(), 0u) << "the run after the last tag is not shown";
  EXPECT_EQ(vec[0]->getWidth(), 2 + 2);
}

TEST_F(HyperTextLineTest, PropertiesAndTheOwnersFill) {
  MyGUI::HyperTextLine* pLine = line(28);
  pLine->eventChangeProperty +=
      MyGUI::newDelegate(static_cast<HyperTextLineTest*>(this), &HyperTextLineTest::onProperty);
  pLine->setProperty("TextShadow", "1");
  pLine->setProperty("TextColour", "1 0 0 1");
  pLine->setProperty("FontHeight", "12");
  pLine->setProperty("TextShadowColour", "not a colour");
  EXPECT_EQ(m_vecChanged,
            (std::vector<std::string>{"TextShadow", "TextColour", "FontHeight", "TextShadowColour"}));
  pLine->setLineText("<p>red</p>");
  auto* pText = pLine->getChildAt(0)->castType<MyGUI::TextBox>();
  EXPECT_EQ(pText->getTextColour(), MyGUI::Colour(1, 0, 0, 1));
  EXPECT_TRUE(pText->getTextShadow());
  EXPECT_EQ(pText->getTextShadowColour(), MyGUI::Colour()) << "a value that does not read";

  // The same text again keeps the widgets; another one lays the line out anew.
  pLine->setLineText("<p>red</p>");
  EXPECT_EQ(pLine->getChildAt(0), pText);
  EXPECT_EQ(pLine->getShownText(), "<p>red</p>");
  pLine->setLineText("");
  EXPECT_EQ(pLine->getChildCount(), 0u);
  EXPECT_EQ(pLine->getWidth(), 0);
}

} // namespace

} // namespace hyper_text_line_test

// The rich-text box on the GUI over a headless device, with the tile editor's help skin: paragraphs
// of word boxes spaced by the skin's gaps, the font each style picks, links as one box that
// underlines on hover and reports its target when clicked, text outside paragraphs dropped, blank
// lines, alignment, and what the drawn document looks like.
#include "MyGuiCommon/HyperTextBox.h"
#include "MyGuiCommon/CommonGuiAdditions.h"
#include "MyGuiCommon/LayoutPanels.h"
#include "core/io/DirectoryManager.h"
#include "gui/FontLoader.h"
#include "gui/GuiSystemManager.h"
#include "renderer/dx11/d3d11_device.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

#include <MyGUI.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace hyper_text_box_test {

namespace {

// Starts a GUI on a headless device for each test, makes one rich-text box in it, feeds that box
// markup and reads the result back from the widget tree. The box's stack panel gets a child for
// each paragraph or blank line, and a paragraph's children are its words, so the helpers walk
// those two levels to get captions and font names. The data key, fonts folder, device and layout
// resolution are set before createPlatform runs, and the fonts folder is shared by the whole
// suite.
class HyperTextBoxTest : public ::testing::Test {
protected:
  // The font cache is built once for the suite: building it is most of a test's time.
  static void SetUpTestSuite() { s_pFonts = new TempDir(); }
  // The pointer goes back to null so that a repeated run of the suite starts without a dangling
  // one.
  static void TearDownTestSuite() {
    delete s_pFonts;
    s_pFonts = nullptr;
  }

  void SetUp() override {
    // A missing variable stops SetUp at the assertion, before std::string is built from a null
    // pointer, which would be undefined.
    const char* szData = std::getenv("RIGWORK_TEST_DATA");
    ASSERT_NE(szData, nullptr);
    ASSERT_TRUE(DirectoryManager::addKey("$GAME_DATA", std::string(szData) + "/Data"));
    FontLoader::setFontsFolder(s_pFonts->str());
    ASSERT_EQ(m_device.createHeadless(1280, 720), rend::DeviceResult::Ok);
    m_gui.setGraphicsDevice(m_device.getGpuDevice());
    m_gui.m_layoutResolution = m_gui.getGuiResolution(1280, 720);
    ASSERT_TRUE(m_gui.createPlatform(1280, 720)) << m_log.all();
    m_gui.setLanguage("English");
    m_pBox = MyGUI::Gui::getInstance()
                 .createWidgetT("HyperTextBox", "PlotsmithHyperTextBox", MyGUI::IntCoord(10, 10, 400, 300),
                                MyGUI::Align::Default, "Main")
                 ->castType<MyGUI::HyperTextBox>();
    // Each style gets a font name of its own, so a wrongly picked style shows up as a wrong name.
    m_pBox->setDefaultFont("Default");
    m_pBox->mBoldFont = "Button";
    m_pBox->mItalicFont = "Small";
    m_pBox->mBoldItalicFont = "Heading";
    m_pBox->mHeader1Font = "Title";
    m_pBox->mHeader3Font = "Logo";
  }
  void TearDown() override {
    // Errors are collected before the box and the GUI go, so messages logged by the teardown
    // itself are not counted; each one fails the test with its own text.
    for (const std::string& sError : m_log.errors())
      ADD_FAILURE() << sError;
    // The box must go first, while the GUI that owns it is still running.
    MyGUI::Gui::getInstance().destroyWidget(m_pBox);
    m_gui.shutdown();
    FontLoader::setFontsFolder({});
  }

  MyGUI::Widget* paragraph(size_t u) const { return m_pBox->getStackPanel()->getChildAt(u); }
  // Children that are not text boxes are skipped (castType given false returns null instead of
  // throwing), so the list can be shorter than the child count.
  static std::vector<std::string> captions(MyGUI::Widget* pParagraph) {
    std::vector<std::string> vecWords;
    for (size_t u = 0; u < pParagraph->getChildCount(); ++u)
      if (auto* pText = pParagraph->getChildAt(u)->castType<MyGUI::TextBox>(false))
        vecWords.push_back(pText->getCaption());
    return vecWords;
  }
  static std::string fontOf(MyGUI::Widget* pWidget) {
    return pWidget->castType<MyGUI::TextBox>()->getFontName();
  }

  static inline TempDir* s_pFonts = nullptr;
  // Members are destroyed in reverse order: m_gui goes before the additions it points to and
  // before the device, and the log outlives them.
  LogCapture m_log{LogCapture::Asserts::Apart};
  DirectoryManager m_directories;
  rend::D3D11Device m_device;
  CommonGuiAdditions m_additions;
  GuiSystemManager m_gui{&m_additions, true};
  MyGUI::HyperTextBox* m_pBox = nullptr;
};

TEST_F(HyperTextBoxTest, TheSkinGivesTheDocumentItsPanelsAndGaps) {
  ASSERT_NE(m_pBox->getScrollViewPanel(), nullptr);
  ASSERT_NE(m_pBox->getStackPanel(), nullptr);
  EXPECT_EQ(m_pBox->getSpacer(), MyGUI::IntSize(4, 2));
  EXPECT_GT(m_pBox->getDefaultFontHeight(), 0u);
}

TEST_F(HyperTextBoxTest, WordsOfAParagraphAreBoxesSpacedByTheGap) {
  m_pBox->setDocument("<p>Hello brave world</p>");
  ASSERT_EQ(m_pBox->getStackPanel()->getChildCount(), 1u);
  MyGUI::Widget* pParagraph = paragraph(0);
  ASSERT_NE(pParagraph->castType<MyGUI::WrapPanel>(false), nullptr);
  EXPECT_EQ(captions(pParagraph), (std::vector<std::string>{"Hello", "brave", "world"}));
  for (size_t u = 1; u < 3; ++u) {
    // A word that ends at x = 30 must be followed by one that starts at 34, the gap being the
    // width of the skin's spacer.
    const MyGUI::IntCoord before = pParagraph->getChildAt(u - 1)->getCoord();
    EXPECT_EQ(pParagraph->getChildAt(u)->getLeft(), before.right() + 4) << u;
  }
}

TEST_F(HyperTextBoxTest, EachStyleChoosesItsFont) {
  m_pBox->setDocument(
      "<p><b>bold <i>both</i> more</b> plain <h1>head <b>boldhead</b></h1> <h3>third</h3></p>");
  // After the inner italic closes, "more" falls back from the bold italic font to the bold one.
  // Bold inside the first header takes the bold font rather than the header's, hence Button after
  // Title.
  const std::vector<std::string> vecExpected = {"Button", "Heading", "Button", "Default",
                                                "Title",  "Button",  "Logo"};
  MyGUI::Widget* pParagraph = paragraph(0);
  ASSERT_EQ(pParagraph->getChildCount(), vecExpected.size());
  for (size_t u = 0; u < vecExpected.size(); ++u)
    EXPECT_EQ(fontOf(pParagraph->getChildAt(u)), vecExpected[u]) << u;
}

TEST_F(HyperTextBoxTest, ALinkIsOneBoxThatUnderlinesOnHoverAndReportsItsTarget) {
  struct Listener {
    std::string sClicked;
    void onUrl(MyGUI::HyperTextBox*, const std::string& sUrl) { sClicked = sUrl; }
  } listener;
  m_pBox->eventUrlClick += MyGUI::newDelegate(&listener, &Listener::onUrl);
  const std::string& sClicked = listener.sClicked;
  m_pBox->setDocument("<p>see <url value=\"help/keys\">click here</url> now</p>");
  MyGUI::Widget* pParagraph = paragraph(0);
  EXPECT_EQ(captions(pParagraph), (std::vector<std::string>{"see", "click here", "now"}));
  MyGUI::Widget* pLink = pParagraph->getChildAt(1);
  ASSERT_EQ(pLink->getChildCount(), 1u);
  MyGUI::Widget* pUnderline = pLink->getChildAt(0);
  EXPECT_FALSE(pUnderline->getVisible());
  // The events are raised by hand, as the input manager would on a real pointer move; null stands
  // for no other widget.
  pLink->eventMouseSetFocus(pLink, nullptr);
  EXPECT_TRUE(pUnderline->getVisible());
  pLink->eventMouseLostFocus(pLink, nullptr);
  EXPECT_FALSE(pUnderline->getVisible());
  pLink->eventMouseButtonClick(pLink);
  EXPECT_EQ(sClicked, "help/keys");
  EXPECT_EQ(pLink->getPointer(), "link");
}

TEST_F(HyperTextBoxTest, OnlyTextInsideAParagraphIsShown) {
  m_pBox->setDocument("before<p>shown</p>between<p>after the last tag");
  ASSERT_EQ(m_pBox->getStackPanel()->getChildCount(), 2u);
  EXPECT_EQ(captions(paragraph(0)), std::vector<std::string>{"shown"});
  // The paragraph itself exists, but its text has no tag after it and is dropped.
  EXPECT_EQ(paragraph(1)->getChildCount(), 0u);
  // A "<" without its ">" ends what is read.
  m_pBox->setDocument("<p>kept <b unclosed words");
  EXPECT_EQ(captions(paragraph(0)), std::vector<std::string>{"kept"});
}

TEST_F(HyperTextBoxTest, ABlankLineSitsBetweenParagraphsOnly) {
  m_pBox->setDocument("<p>one</p><br/><p>two<br/></p>");
  ASSERT_EQ(m_pBox->getStackPanel()->getChildCount(), 3u);
  MyGUI::Widget* pBlank = paragraph(1);
  ASSERT_EQ(pBlank->getChildCount(), 1u);
  EXPECT_EQ(pBlank->getHeight(), int(m_pBox->getDefaultFontHeight()));
  EXPECT_EQ(captions(paragraph(2)), std::vector<std::string>{"two"});
  // Counted as well because captions() would not list a child that is not text.
  EXPECT_EQ(paragraph(2)->getChildCount(), 1u) << "no blank line inside a paragraph";
}

TEST_F(HyperTextBoxTest, ParagraphsAlignByTheirAttribute) {
  m_pBox->setDocument("<p align=\"right\">r</p><p>l</p><p align=\"center\">c</p>");
  auto alignOf = [this](size_t u) { return paragraph(u)->castType<MyGUI::WrapPanel>()->getContentAlign(); };
  // The right and center attributes put words at the top of their line; without an attribute they
  // go to the left and share a bottom edge.
  EXPECT_EQ(alignOf(0), MyGUI::Align::Right | MyGUI::Align::Top);
  EXPECT_EQ(alignOf(1), MyGUI::Align::Left | MyGUI::Align::Bottom);
  EXPECT_EQ(alignOf(2), MyGUI::Align::HCenter | MyGUI::Align::Top);
  // The right-aligned word ends at the paragraph's right edge.
  MyGUI::Widget* pWord = paragraph(0)->getChildAt(0);
  EXPECT_EQ(pWord->getRight(), paragraph(0)->getWidth());
  EXPECT_EQ(paragraph(1)->getChildAt(0)->getLeft(), 0);
}

TEST_F(HyperTextBoxTest, ColourStrikeAndUnderlineMarkTheWords) {
  m_pBox->setDocument("<p><color value=\"#ff0000\"><s>gone</s></color> <u>under</u></p>");
  MyGUI::Widget* pGone = paragraph(0)->getChildAt(0);
  const MyGUI::Colour red = pGone->castType<MyGUI::TextBox>()->getTextColour();
  EXPECT_GT(red.red, 0.99f);
  EXPECT_EQ(red.green, 0.0f);
  EXPECT_EQ(red.blue, 0.0f);
  ASSERT_EQ(pGone->getChildCount(), 1u);
  // Strike and underline are child widgets of the word. One pixel of tolerance covers the rounding
  // when an odd height is halved.
  EXPECT_NEAR(pGone->getChildAt(0)->getTop(), pGone->getHeight() / 2, 1) << "struck through the middle";
  MyGUI::Widget* pUnder = paragraph(0)->getChildAt(1);
  ASSERT_EQ(pUnder->getChildCount(), 1u);
  EXPECT_EQ(pUnder->getChildAt(0)->getBottom(), pUnder->getHeight());
}

} // namespace

} // namespace hyper_text_box_test

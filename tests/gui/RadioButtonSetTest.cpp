// A group of buttons of which exactly one is selected: made or settled, the first selected button
// stays (the first button is clicked when none is), a click selects its button alone and the
// callback hears of each change once; a compound button's children follow their host's state.
#include "gui/RadioButtonSet.h"
#include "core/io/DirectoryManager.h"
#include "gui/CompoundButton.h"
#include "gui/GuiSystemManager.h"
#include "renderer/dx11/d3d11_device.h"
#include "support/LogCapture.h"

#include <MyGUI.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace radio_button_set_test {

namespace {

class NoAdditions : public GuiAdditionsInterface {
public:
  void getResourceLocations(std::vector<ResourceLocation>& vecOut) override {
    vecOut.push_back({"$GAME_DATA/Gui", true});
  }
  void getConfigFiles(std::vector<std::string>& vecOut) override {
    // Assigning replaces whatever the list held, while the resource location above is appended.
    vecOut = {"$GAME_DATA/Gui/GuiConfig.xml"};
  }
};

class RadioButtonSetTest : public ::testing::Test {
protected:
  // The order matters: "$GAME_DATA" must be known before the platform is made, as the paths given
  // by NoAdditions start with it, and the GUI gets its device first. A failed ASSERT leaves SetUp
  // and skips the test body, but TearDown still runs.
  void SetUp() override {
    const char* szData = std::getenv("RIGWORK_TEST_DATA");
    ASSERT_NE(szData, nullptr);
    ASSERT_TRUE(DirectoryManager::addKey("$GAME_DATA", std::string(szData) + "/Data"));
    ASSERT_EQ(m_device.createHeadless(640, 360), rend::DeviceResult::Ok);
    m_gui.setGraphicsDevice(m_device.getGpuDevice());
    ASSERT_TRUE(m_gui.createPlatform(640, 360));
    makeButtons();
  }
  // Three new buttons (a set stays subscribed to its buttons' clicks).
  void makeButtons() {
    // Only the pointers are dropped. The earlier widgets are not destroyed here, so several
    // buttons named "B0" can exist at once.
    m_vecButtons.clear();
    for (int i = 0; i < 3; ++i)
      m_vecButtons.push_back(MyGUI::Gui::getInstance().createWidget<MyGUI::Button>(
          "Button", MyGUI::IntCoord(i * 100, 0, 90, 30), MyGUI::Align::Default, "Main",
          "B" + std::to_string(i)));
  }
  // The sets and the compound button are locals of the test bodies, so they are already gone when
  // the GUI shuts down.
  void TearDown() override { m_gui.shutdown(); }
  std::vector<bool> states() const {
    std::vector<bool> vec;
    for (MyGUI::Button* pButton : m_vecButtons)
      vec.push_back(pButton->getStateSelected());
    return vec;
  }
  // Sets the states directly instead of through clicks. The index is not checked against
  // m_vecButtons, so at most three states may be given.
  void set(std::vector<bool> vecStates) {
    for (size_t u = 0; u < vecStates.size(); ++u)
      m_vecButtons[u]->setStateSelected(vecStates[u]);
  }

  LogCapture m_log{LogCapture::Asserts::Apart};
  DirectoryManager m_directories;
  rend::D3D11Device m_device;
  NoAdditions m_additions;
  // Declared after the device and the additions it points to, so it is destroyed before them.
  GuiSystemManager m_gui{&m_additions, true};
  std::vector<MyGUI::Button*> m_vecButtons;
};

} // namespace

TEST_F(RadioButtonSetTest, MadeOrSettledExactlyOneIsSelectedAndTheCallbackHearsOfAChange) {
  struct Row {
    const char* szWhat;
    std::vector<bool> vecBefore;
    std::vector<bool> vecAfter;
    // The names heard while the set is being made. Each row needs at least one, because the test
    // calls back() on it.
    std::vector<std::string> vecHeard;
  } const rows[] = {
      {"none selected: the first is clicked", {false, false, false}, {true, false, false}, {"B0"}},
      {"the second and third: the second stays", {false, true, true}, {false, true, false}, {"B1"}},
      {"the third alone", {false, false, true}, {false, false, true}, {"B2"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.szWhat);
    // New buttons for each row, so that a click in this row cannot reach the set made in the row
    // before.
    makeButtons();
    set(row.vecBefore);
    std::vector<std::string> vecHeard;
    // The callback already runs inside the constructor and writes to vecHeard by reference, so
    // vecHeard has to be declared before the set. The third row shows that a button which was
    // selected beforehand is reported too, although no state changes.
    RadioButtonSet buttons(m_vecButtons, [&](MyGUI::Button* p) { vecHeard.push_back(p->getName()); });
    EXPECT_EQ(states(), row.vecAfter);
    EXPECT_EQ(vecHeard, row.vecHeard);
    ASSERT_NE(buttons.getSelected(), nullptr);
    EXPECT_EQ(buttons.getSelected()->getName(), row.vecHeard.back());
    // Settled again without a change: nothing heard.
    vecHeard.clear();
    buttons.update();
    EXPECT_TRUE(vecHeard.empty());
    // States set from outside and settled: the first selected one is taken and heard of.
    set({true, false, true});
    // B0 and B2 are on, and the first one wins. In the first row B0 was the selection already, so
    // B2 is cleared and nothing is heard; in the other rows the selection moves from B1 or B2 to
    // B0, which is heard once.
    buttons.update();
    EXPECT_EQ(states(), (std::vector<bool>{true, false, false}));
    EXPECT_EQ(vecHeard,
              row.vecHeard.back() == "B0" ? std::vector<std::string>{} : std::vector<std::string>{"B0"});
  }
}

TEST_F(RadioButtonSetTest, AClickSelectsItsButtonAloneAndTheSelectedOneIsIgnored) {
  // The child is created after the compound button, so the checks below cover a child that did not
  // exist when its host was wrapped. The set itself is given the plain host button.
  CompoundButton compound(m_vecButtons[2]);
  MyGUI::Button* pChild = m_vecButtons[2]->createWidget<MyGUI::Button>(
      "Button", MyGUI::IntCoord(0, 0, 10, 10), MyGUI::Align::Default, "Button");
  set({true, false, false});
  std::vector<std::string> vecHeard;
  RadioButtonSet buttons(m_vecButtons, [&](MyGUI::Button* p) { vecHeard.push_back(p->getName()); });
  // Making the set has reported B0; this is dropped so that the list holds clicks only.
  vecHeard.clear();
  // Raises the button's click event directly, without any mouse input.
  m_vecButtons[0]->_riseMouseButtonClick();
  EXPECT_TRUE(vecHeard.empty()) << "the selected one clicked: nothing";
  EXPECT_EQ(states(), (std::vector<bool>{true, false, false}));
  m_vecButtons[2]->_riseMouseButtonClick();
  EXPECT_EQ(vecHeard, std::vector<std::string>{"B2"});
  EXPECT_EQ(states(), (std::vector<bool>{false, false, true}));
  EXPECT_TRUE(pChild->getStateSelected()) << "the compound button's child follows its host";
  m_vecButtons[1]->_riseMouseButtonClick();
  // The list is not cleared between the two clicks: each adds one name, and the button that loses
  // its selection is not reported.
  EXPECT_EQ(vecHeard, (std::vector<std::string>{"B2", "B1"}));
  EXPECT_EQ(states(), (std::vector<bool>{false, true, false}));
  EXPECT_FALSE(pChild->getStateSelected()) << "and is cleared with it";
}

TEST_F(RadioButtonSetTest, ALayoutsWidgetsMakeASetOfItsButtonsAlone) {
  MyGUI::Widget* pText = MyGUI::Gui::getInstance().createWidget<MyGUI::TextBox>(
      "TextBox", MyGUI::IntCoord(0, 40, 90, 30), MyGUI::Align::Default, "Main", "Caption");
  std::vector<std::string> vecHeard;
  // The text box is left out with a log line and the null entry is skipped; the remaining buttons
  // keep their order. B2 is not passed in at all.
  RadioButtonSet buttons(std::vector<MyGUI::Widget*>{pText, m_vecButtons[0], nullptr, m_vecButtons[1]},
                         [&](MyGUI::Button* p) { vecHeard.push_back(p->getName()); });
  EXPECT_EQ(buttons.getButtons(), (std::vector<MyGUI::Button*>{m_vecButtons[0], m_vecButtons[1]}));
  EXPECT_EQ(vecHeard, std::vector<std::string>{"B0"}) << "none was selected: the first button is clicked";
  EXPECT_TRUE(m_log.contains("RadioButtonSet: widget 'Caption' is not a button; left out of the set"))
      << m_log.all();
  m_vecButtons[1]->_riseMouseButtonClick();
  // states() reads all three buttons, including B2, which is outside this set and stays off.
  EXPECT_EQ(states(), (std::vector<bool>{false, true, false}));

  // Without a callback the buttons still follow their clicks.
  makeButtons();
  // The first set is still alive here, which is why new buttons were made. None of them is
  // selected, so the missing callback is met as early as the constructor, when B0 is clicked, and
  // again at the click on B1.
  RadioButtonSet quiet(std::vector<MyGUI::Widget*>{m_vecButtons[0], m_vecButtons[1]}, nullptr);
  m_vecButtons[1]->_riseMouseButtonClick();
  EXPECT_EQ(states(), (std::vector<bool>{false, true, false}));
  EXPECT_EQ(quiet.getSelected(), m_vecButtons[1]);
}

} // namespace radio_button_set_test

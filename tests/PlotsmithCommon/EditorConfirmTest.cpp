// The synchronous question as the program asks it: a yes/no pop-up answered while the program's
// frames run; No once the window goes, from another thread, or inside another such question.
#include "PlotsmithCommon/EditorConfirm.h"
#include "gui/PopUpManager.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>

namespace editor_confirm_test {

namespace {

// The pop-ups as the program shows them, answered by the test.
class AnsweredPopUps : public PopUpManager {
public:
  void postYesNo(const std::string& sTitle, const std::string& sMessage, Action onYes, Action onNo) override {
    vecAsked.push_back(sTitle + "|" + sMessage);
    m_onYes = std::move(onYes);
    m_onNo = std::move(onNo);
  }
  void answer(bool bYes) {
    Action fnAnswer = bYes ? m_onYes : m_onNo;
    m_onYes = m_onNo = nullptr;
    if (fnAnswer) fnAnswer();
  }
  std::vector<std::string> vecAsked;

private:
  Action m_onYes, m_onNo;
};

TEST(EditorConfirm, AModalQuestionWaitsOverTheProgramsFramesForItsAnswer) {
  AnsweredPopUps popUps;
  LogCapture log;
  struct Case {
    const char* szWhat;
    int iAnswerAt;   // the frame the user answers in (0: never)
    bool bYes;       // the answer given
    int iWindowGoes; // the frame the window goes in (0: never)
    bool bExpected;
    int iFrames; // frames run while it waited
  };
  const Case arrCases[] = {
      {"Yes in the third frame", 3, true, 0, true, 3},
      {"No in the first frame", 1, false, 0, false, 1},
      {"the window goes first", 0, true, 2, false, 2},
  };
  for (const Case& test : arrCases) {
    SCOPED_TRACE(test.szWhat);
    int iFrames = 0;
    bool bShownInFrames = true;
    plotsmith::installModalConfirm([&] {
      ++iFrames;
      bShownInFrames = bShownInFrames && plotsmith::isModalQuestionShown();
      if (test.iWindowGoes == iFrames) return false;
      if (test.iAnswerAt == iFrames) popUps.answer(test.bYes);
      return true;
    });
    popUps.vecAsked.clear();
    EXPECT_EQ(plotsmith::confirm("Prefab not found in tile!", "Would you like to replace"), test.bExpected);
    EXPECT_EQ(iFrames, test.iFrames);
    EXPECT_TRUE(bShownInFrames) << "the editor would take input during the question";
    EXPECT_FALSE(plotsmith::isModalQuestionShown());
    ASSERT_EQ(popUps.vecAsked.size(), 1u);
    EXPECT_EQ(popUps.vecAsked[0], "Prefab not found in tile!|Would you like to replace");
  }
  // Asked inside a shown question, or off the window's thread: No at once, nothing shown.
  bool bInner = true;
  plotsmith::installModalConfirm([&] {
    bInner = plotsmith::confirm("inner", "question");
    popUps.answer(true);
    return true;
  });
  popUps.vecAsked.clear();
  EXPECT_TRUE(plotsmith::confirm("outer", "question"));
  EXPECT_FALSE(bInner);
  EXPECT_EQ(popUps.vecAsked.size(), 1u);
  bool bOther = true;
  std::thread([&] { bOther = plotsmith::confirm("other", "thread"); }).join();
  EXPECT_FALSE(bOther);
  EXPECT_EQ(popUps.vecAsked.size(), 1u);
  EXPECT_TRUE(log.contains("(not asked here; the answer is No)"));
  plotsmith::removePopUpQuestions();
  EXPECT_FALSE(plotsmith::confirm("fixed", "answer")) << "back to the fixed answer";
}

} // namespace

} // namespace editor_confirm_test

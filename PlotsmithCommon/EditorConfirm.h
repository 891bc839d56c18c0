#pragma once
// The editor's yes/no questions ("Are you sure?" before a file is replaced, a missing file's
// proposed replacement). One synchronous hook: the program shows a pop-up and returns the answer;
// batch runs and tests get a fixed answer. Safe from any thread (calls are serialised).
#include <functional>
#include <string>

namespace plotsmith {

// (title, text) to the user's answer: true for Yes.
using ConfirmFunction = std::function<bool(const std::string&, const std::string&)>;

// Installs the question (empty: back to the fixed answer).
void setConfirmFunction(ConfirmFunction fnConfirm);
// The answer given while no question is installed (false unless set).
void setFixedConfirmAnswer(bool bAnswer);
bool confirm(const std::string& sTitle, const std::string& sText);

} // namespace plotsmith

namespace plotsmith {

// The editor's questions that wait for the user (the program shows a pop-up and answers later
// through the callbacks): (title, text, on yes, on no).
using AskFunction =
    std::function<void(const std::string&, const std::string&, std::function<void()>, std::function<void()>)>;
// The editor's messages with an OK button (title, text).
using MessageFunction = std::function<void(const std::string&, const std::string&)>;

void setAskFunction(AskFunction fnAsk);
void setMessageFunction(MessageFunction fnMessage);
// Asks; without an installed question the synchronous confirm answers at once.
void askYesNo(const std::string& sTitle, const std::string& sText, std::function<void()> fnYes,
              std::function<void()> fnNo);
// Shows the message; without an installed one it is logged as a warning. The last message stays
// readable (for tests and batch runs).
void showEditorMessage(const std::string& sTitle, const std::string& sText);
std::string lastEditorMessage();
// Before a file is replaced: asks "Are you sure?" with the question and writes on Yes, at once (a
// fixed or synchronous answer) or when the pop-up is answered, after the caller has returned. True
// when written now.
bool askBeforeReplacing(const std::string& sQuestion, std::function<bool()> fnWrite);

// The questions and messages as the program's pop-ups (the pop-up manager's yes/no and message
// pop-ups; without a pop-up manager the synchronous confirm answers and the message is logged), as
// both editor hosts show them; removePopUpQuestions goes back to the fixed answer.
void installPopUpQuestions();
void removePopUpQuestions();
// The synchronous confirm as the program's yes/no pop-up: it is shown and fnFrame runs the
// program's frames (window messages, input to the pop-ups, drawing; never the editor's own update)
// until the user answers. fnFrame returns false once the window goes: the answer is then No. Asked
// from another thread, or while another such question is shown, the answer is No (logged).
// removePopUpQuestions takes it away with the others.
void installModalConfirm(std::function<bool()> fnFrame);
// A modal question is shown: the program's frames give input only to the pop-ups.
bool isModalQuestionShown();

} // namespace plotsmith

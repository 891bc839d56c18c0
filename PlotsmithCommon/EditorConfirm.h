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

// The questions and messages as the program's pop-ups (the pop-up manager's yes/no and message
// pop-ups; without a pop-up manager the synchronous confirm answers and the message is logged), as
// both editor hosts show them; removePopUpQuestions goes back to the fixed answer.
void installPopUpQuestions();
void removePopUpQuestions();

} // namespace plotsmith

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

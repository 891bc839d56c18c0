// The message pop-up ids and what the pop-up manager shows for each: the ten ids in their order,
// each with its title and text, matched by exact text (a different letter case is just a title).
#include "gui/PopUpIds.h"
#include "gui/PopUpManager.h"

#include <gtest/gtest.h>

#include <string>

namespace pop_up_ids_test {

namespace {

// Order is part of the check: each id is compared with the text at the same index, so moving an id
// in PopUpId::kAll needs the same move in this list.
TEST(PopUpIds, TheTenIdsAreDefinedInOrder) {
  const char* arrTexts[] = {"VERSION_MISMATCH",  "CONNECTION_TIMEOUT",     "CONNECTION_LOST",
                            "CONNECTION_FAILED", "SERVER_SHUTDOWN",        "KICKED_FROM_SERVER",
                            "INVALID_SHAPE_ID",  "DATABASE_ERROR_MESSAGE", "ERROR_MESSAGE",
                            "UNLOAD_MOD"};
  // The loop below indexes arrTexts by the size of kAll, so a mismatch must end the test here; a
  // longer kAll would read past the array.
  ASSERT_EQ(PopUpId::kAll.size(), std::size(arrTexts));
  for (size_t u = 0; u < PopUpId::kAll.size(); ++u)
    EXPECT_STREQ(PopUpId::kAll[u], arrTexts[u]);
}

TEST(PopUpIds, EachIdShowsItsTitleAndText) {
  struct Case {
    const char* szId;
    // Where the text is fixed, "x" is a filler that must not show up in it: kConnectionFailed gets
    // "x" and still expects an empty text. kErrorMessage passes its message through unchanged, and
    // kDatabaseErrorMessage puts it on a new line after its tag, so "locked" becomes
    // "#{ERRMSG_DATABASE_ISSUE}: \nlocked".
    const char* szMessage;
    const char* szTitle;
    // Title and text are compared with their "#{...}" tags still in place, so no language file is
    // needed.
    const char* szText;
  } arrCases[] = {
      {"WARNING_TUNNELING", "x", "#{WARNING_TUNNELING_TITLE}",
       "#{WARNING_TUNNELING_LINE1}\n#{WARNING_TUNNELING_LINE2}"},
      {PopUpId::kVersionMismatch, "x", "#{ERRMSG_TITLE_FAILED_TO_LOAD_WORLD}",
       "#{ERRMSG_VERSION_MISMATCH_LINE1}\n#{ERRMSG_VERSION_MISMATCH_LINE2}"},
      {PopUpId::kConnectionFailed, "x", "#{ERRMSG_TITLE_CONNECTION_FAILED}", ""},
      {PopUpId::kConnectionTimeout, "x", "#{ERRMSG_TITLE_CONNECTION_FAILED}",
       "#{ERRMSG_CONNECTION_TIMEOUT_LINE1}\n#{ERRMSG_CONNECTION_TIMEOUT_LINE2}"},
      {PopUpId::kConnectionLost, "x", "#{ERRMSG_TITLE_CONNECTION_LOST}",
       "#{ERRMSG_CONNECTION_LOST_LINE1}\n#{ERRMSG_CONNECTION_LOST_LINE2}"},
      {PopUpId::kServerShutdown, "x", "#{ERRMSG_TITLE_CONNECTION_LOST}", "#{ERRMSG_SERVER_SHUTDOWN_LINE1}"},
      {PopUpId::kKickedFromServer, "x", "#{ERRMSG_TITLE_CONNECTION_LOST}",
       "#{ERRMSG_KICKED_FROM_SERVER_LINE1}\n#{ERRMSG_KICKED_FROM_SERVER_LINE2}"},
      {PopUpId::kUnloadMod, "x", "#{ERRMSG_TITLE_WARNING}",
       "#{ERRMSG_UNLOAD_MOD_LINE1}\n#{ERRMSG_UNLOAD_MOD_LINE2}\n#{ERRMSG_UNLOAD_MOD_LINE3}"},
      {PopUpId::kInvalidShapeId, "x", "#{ERRMSG_TITLE_ERROR}",
       "#{ERRMSG_INVALID_SHAPE_ID}\n#{ERRMSG_REQUIRED_MOD}: #{UNKNOWN_MOD}"},
      {PopUpId::kErrorMessage, "what went wrong", "#{ERRMSG_TITLE_ERROR}", "what went wrong"},
      {PopUpId::kDatabaseErrorMessage, "locked", "#{ERRMSG_TITLE_ERROR}",
       "#{ERRMSG_DATABASE_ISSUE}: \nlocked"},
      {"connection_lost", "as it is", "connection_lost", "as it is"},
      {"SOMETHING_ELSE", "", "SOMETHING_ELSE", ""},
  };
  for (const Case& c : arrCases) {
    // New strings for each case, so a title or text left unset cannot pass with the value of the
    // case before.
    std::string sTitle, sText;
    PopUpManager::resolveTitleKey(c.szId, c.szMessage, sTitle, sText);
    EXPECT_EQ(sTitle, c.szTitle) << c.szId;
    EXPECT_EQ(sText, c.szText) << c.szId;
  }
}

} // namespace

} // namespace pop_up_ids_test

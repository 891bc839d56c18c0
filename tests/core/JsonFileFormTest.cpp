// The form a JSON text gives a writer: member order as first written, numbers as typed, names as the
// reader decodes them; a text it cannot follow whole (broken, too deep, too many values) gives none,
// so that a writer falls back to its own order rather than to part of the file's.
#include "core/dd/JsonFileForm.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace json_file_form_test {

using DynamicData::JsonFileForm;

namespace {

TEST(JsonFileForm, KeepsTheOrderOfMembersAndTheTextOfNumbers) {
  const auto pForm = JsonFileForm::read(
      "// a comment first\n{ \"z\" : 8, /* between */ \"a\\u00e9\" : [ 1e-3, { \"q\" : -0.50 } ],"
      " \"m\" : { \"y\" : true, \"b\" : null }, \"z\" : 0.9 }\n");
  ASSERT_NE(pForm, nullptr);
  EXPECT_EQ(pForm->vecOrder, (std::vector<std::string>{"z", "a\xC3\xA9", "m"}));
  ASSERT_NE(pForm->member("z"), nullptr);
  EXPECT_EQ(pForm->member("z")->sNumber, "0.9")
      << "a repeated name holds its last value, as the reader reads it";
  const JsonFileForm* pList = pForm->member("a\xC3\xA9");
  ASSERT_NE(pList, nullptr);
  ASSERT_EQ(pList->vecElements.size(), 2u);
  EXPECT_EQ(pList->element(0)->sNumber, "1e-3");
  EXPECT_EQ(pList->element(1)->member("q")->sNumber, "-0.50");
  EXPECT_EQ(pList->element(2), nullptr);
  EXPECT_EQ(pForm->member("m")->vecOrder, (std::vector<std::string>{"y", "b"}));
  EXPECT_EQ(pForm->member("absent"), nullptr);
}

TEST(JsonFileForm, GivesNoFormForATextItCannotFollowWhole) {
  const std::string sDeep =
      std::string(JsonFileForm::kMaxDepth + 2, '[') + std::string(JsonFileForm::kMaxDepth + 2, ']');
  std::string sMany = "[";
  for (size_t i = 0; i <= JsonFileForm::kMaxValues; ++i)
    sMany += i == 0 ? "0" : ",0";
  sMany += "]";
  const struct {
    const char* szName;
    std::string sText;
  } arrCases[] = {
      {"cut in a string", "{ \"a\" : \"text"},     {"cut after an escape", "{ \"a\\"},
      {"a missing colon", "{ \"a\" 1 }"},          {"a word that is not a value", "{ \"a\" : maybe }"},
      {"text after the value", "{ \"a\" : 1 } x"}, {"nested past the reader's depth", sDeep},
      {"more values than the form holds", sMany},
  };
  for (const auto& test : arrCases)
    EXPECT_EQ(JsonFileForm::read(test.sText), nullptr) << test.szName;
  EXPECT_NE(JsonFileForm::read(sDeep.substr(1, sDeep.size() - 2)), nullptr) << "at the depth limit";
}

} // namespace

} // namespace json_file_form_test

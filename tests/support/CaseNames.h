#pragma once
// Names for the cases of a parameterised suite, given as INSTANTIATE_TEST_SUITE_P's last argument:
// a name a person reads in the test list and in a failure report, and the same from build to build
// (without one a case is known by its index, and CTest's discovery would show the case's raw bytes,
// pointers included). Every case of a suite needs a name of its own: GoogleTest refuses a suite
// with two cases of one name, or with a name that is not letters, digits and underscores.
//
//   INSTANTIATE_TEST_SUITE_P(Cases, Refusals, testing::ValuesIn(kRefusals), NameField<&Refusal::szName>());
//   INSTANTIATE_TEST_SUITE_P(Sizes, Atlas, testing::Values(...),
//                            namedBy([](const SizeCase& c) { return numberName(c.iCount) + "Icons"; }));
//   INSTANTIATE_TEST_SUITE_P(Cases, WrongOption, testing::Values("--help", "-x"), PrintedName());
#include <gtest/gtest.h>

#include <cmath>
#include <concepts>
#include <cstddef>
#include <sstream>
#include <string>
#include <string_view>

// The text as a test name: letters and digits stay, every run of anything else becomes one
// underscore, and none is left at either end ("flat plate" is flat_plate, "--asset --output" is
// asset_output).
inline std::string caseIdentifier(std::string_view text) {
  std::string sName;
  bool bGap = false;
  for (char c : text) {
    const bool bWord = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (!bWord) {
      bGap = true;
      continue;
    }
    if (bGap && !sName.empty()) sName += '_';
    bGap = false;
    sName += c;
  }
  return sName;
}

// A number as a part of a test name: a leading minus sign is "Minus" (-3 is Minus3, so that it
// differs from 3), and a fraction's point an underscore (0.25 is 0_25).
template <class T>
requires std::integral<T> || std::floating_point<T> std::string numberName(T value) {
  if constexpr (std::floating_point<T>) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value < 0 ? "MinusInfinity" : "Infinity";
  }
  std::ostringstream text;
  if constexpr (std::same_as<T, bool>)
    text << (value ? "true" : "false");
  else if constexpr (sizeof(T) == 1)
    text << static_cast<int>(value);
  else
    text << value;
  std::string sText = text.str();
  std::string sName;
  if (!sText.empty() && sText[0] == '-') {
    sName = "Minus";
    sText.erase(0, 1);
  }
  for (char c : sText)
    sName += c == '.' ? '_' : c;
  return caseIdentifier(sName);
}

// The case's own name field: NameField<&Case::szName>().
template <auto pField> struct NameField {
  template <class T> std::string operator()(const testing::TestParamInfo<T>& info) const {
    return caseIdentifier(std::string_view(info.param.*pField));
  }
};

// A name made from the case's values by describe (the case to any text; the text is made a test
// name by caseIdentifier).
template <class Describe> struct NamedBy {
  Describe describe;
  template <class T> std::string operator()(const testing::TestParamInfo<T>& info) const {
    return caseIdentifier(std::string(describe(info.param)));
  }
};
template <class Describe> NamedBy<Describe> namedBy(Describe describe) { return NamedBy<Describe>{describe}; }

// The value as GoogleTest prints it, for a table of plain values (a string's quotes drop out:
// "--help" is help).
struct PrintedName {
  template <class T> std::string operator()(const testing::TestParamInfo<T>& info) const {
    return caseIdentifier(testing::PrintToString(info.param));
  }
};

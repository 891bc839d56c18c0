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
//   INSTANTIATE_TEST_SUITE_P(Cases, WrongOption, testing::Values("--help", "-x"), CommandLineName());
#include <gtest/gtest.h>

#include <cmath>
#include <concepts>
#include <cstddef>
#include <sstream>
#include <string>
#include <string_view>
#include <type_traits>

// The text as a test name: letters and digits stay, every run of anything else becomes one
// underscore, and none is left at either end ("flat plate" is flat_plate). A sign that starts a
// number or a word is a word of its own, so that the name differs from the unsigned one: "x": -3
// is x_Minus3 and "axis": "+Z" is axis_PlusZ; a hyphen inside a word ("4e-1b") or a run of them
// ("--help") is a gap like any other.
inline std::string caseIdentifier(std::string_view text) {
  const auto isWord = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
  };
  const auto isSign = [](char c) { return c == '-' || c == '+'; };
  std::string sName;
  bool bGap = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const bool bSign = isSign(c) && i + 1 < text.size() && isWord(text[i + 1]) &&
                       (i == 0 || (!isWord(text[i - 1]) && !isSign(text[i - 1])));
    if (!isWord(c) && !bSign) {
      bGap = true;
      continue;
    }
    if (bGap && !sName.empty()) sName += '_';
    bGap = false;
    if (bSign)
      sName += c == '-' ? "Minus" : "Plus";
    else
      sName += c;
  }
  return sName;
}

// A command line as a test name: its words without the dashes in front of them ("--asset
// --output" is asset_output, "-x" is x).
inline std::string commandLineName(std::string_view line) {
  std::string sWords;
  bool bWordStart = true;
  for (char c : line) {
    if (bWordStart && c == '-') continue;
    bWordStart = c == ' ';
    sWords += c;
  }
  return caseIdentifier(sWords);
}

// A number as a part of a test name: -3 is Minus3, 0.25 is 0p25 (the point a letter, so that a
// name of several numbers, "X_0p5_Y_Minus2", still shows where each starts).
template <class T> std::string numberName(T value) {
  static_assert(std::is_arithmetic_v<T>, "numberName takes a number");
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
  for (char& c : sText)
    if (c == '.') c = 'p';
  return caseIdentifier(sText);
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

// The value as GoogleTest prints it, for a table of plain values (true, 42).
struct PrintedName {
  template <class T> std::string operator()(const testing::TestParamInfo<T>& info) const {
    return caseIdentifier(testing::PrintToString(info.param));
  }
};

// For a table of command lines: each named by commandLineName.
struct CommandLineName {
  template <class T> std::string operator()(const testing::TestParamInfo<T>& info) const {
    return commandLineName(info.param);
  }
};

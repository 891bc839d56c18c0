#pragma once
// Keeps the expression of every failed assertion while alive, from any thread. Captures nest: the
// newest one hears the reports, and the handler before it comes back when it ends.
#include "core/Assert.h"

#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

class AssertCapture {
public:
  // bForward also hands each report on to the handler that was set before, such as the console's,
  // which logs it as an error line.
  explicit AssertCapture(bool bForward = false);
  ~AssertCapture();
  AssertCapture(const AssertCapture&) = delete;
  AssertCapture& operator=(const AssertCapture&) = delete;

  std::vector<std::string> texts() const;
  // Reports that contain the fragment.
  size_t count(const std::string& sPart) const;
  // Reports that are exactly the expression.
  size_t exactCount(const std::string& sExpression) const;
  bool saw(const std::string& sExpression) const { return exactCount(sExpression) != 0; }
  bool empty() const;
  void clear();

private:
  static void onAssert(const char* szExpression, const char* szFile, int iLine);

  static inline AssertCapture* s_pActive = nullptr;
  AssertCapture* m_pOuter;
  UTILS::AssertHandler m_previous;
  const bool m_bForward;
  mutable std::mutex m_mutex;
  std::vector<std::string> m_vecTexts;
};

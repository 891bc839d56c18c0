// Web pages for the player: only http:// and https:// links of printable characters are handed on,
// to the replaceable opener; the desktop opener starts xdg-open with the link as its one argument
// (never through a shell), only with a display, and reaps it once it has ended. The opener tested
// here is a stand-in script named xdg-open on the PATH, never a browser.
#include "platform/steam/SteamFriends.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace steam_web_page_test {

namespace {

// Sets an environment variable for the scope (unset when the value is empty), then restores it.
class ScopedEnv {
public:
  ScopedEnv(const char* szName, const std::string& sValue) : m_sName(szName) {
    if (const char* szOld = std::getenv(szName)) m_old = szOld;
    if (sValue.empty())
      unsetenv(szName);
    else
      setenv(szName, sValue.c_str(), 1);
  }
  ~ScopedEnv() {
    if (m_old)
      setenv(m_sName.c_str(), m_old->c_str(), 1);
    else
      unsetenv(m_sName.c_str());
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
  std::string m_sName;
  std::optional<std::string> m_old;
};

class SteamWebPage : public testing::Test {
protected:
  void SetUp() override {
    SteamFriends::setWebPageOpener([this](const std::string& sUrl) {
      m_vecOpened.push_back(sUrl);
      return true;
    });
  }
  void TearDown() override { SteamFriends::setWebPageOpener({}); }

  // A stand-in named xdg-open: writes its argument count, its first argument and its input.
  void writeOpener() {
    const std::filesystem::path script = m_dir.path() / "xdg-open";
    std::ofstream(script) << "#!/bin/sh\n"
                             "{ printf '%s\\n' \"$#\" \"$1\"; printf 'stdin:'; cat; printf '\\n'; } "
                             "> \"$RIGWORK_TEST_OPENER_OUT.part\" && mv \"$RIGWORK_TEST_OPENER_OUT.part\" "
                             "\"$RIGWORK_TEST_OPENER_OUT\"\n";
    ::chmod(script.c_str(), 0700);
  }

  TempDir m_dir;
  LogCapture m_log;
  std::vector<std::string> m_vecOpened;
};

TEST_F(SteamWebPage, OnlyHttpAndHttpsLinksOfPrintableCharactersReachTheOpener) {
  struct Case {
    const char* szName;
    std::string sLink;
    bool bOpened;
  };
  const std::vector<Case> vecCases = {
      {"https", "https://example.org/videos/connect-tool", true},
      {"http with a port, query and fragment", "http://example.org:8080/a?b=1&c=2#t=30", true},
      {"a scheme in capitals", "HTTPS://example.org/", true},
      {"shell characters, which are only text to the opener", "https://example.org/$(touch${IFS}x);`id`|&",
       true},
      {"the longest link", "https://example.org/" + std::string(SteamFriends::kMaxWebLinkSize - 20, 'a'),
       true},
      {"one byte too long", "https://example.org/" + std::string(SteamFriends::kMaxWebLinkSize - 19, 'a'),
       false},
      {"empty", "", false},
      {"no host", "https://", false},
      {"a path for a host", "https:///etc/passwd", false},
      {"a file", "file:///etc/passwd", false},
      {"javascript", "javascript:alert(1)", false},
      {"no scheme", "example.org", false},
      {"an option for the opener", "--help https://example.org", false},
      {"a scheme that only begins alike", "httpx://example.org", false},
      {"a space", "https://example.org/a b", false},
      {"a new line", "https://example.org/\nhttps://evil.example", false},
      {"a tab", "https://example.org/\t", false},
      {"an escape", "https://example.org/\x1b[2J", false},
      {"a delete", "https://example.org/\x7f", false},
      {"a zero byte", std::string("https://example.org/\0x", 22), false},
      {"a byte past ASCII", "https://exampl\xc3\xa9.org/", false},
      {"a C1 control in UTF-8", "https://example.org/\xc2\x9b", false},
  };
  SteamFriends friends(m_dir.str());
  for (const Case& c : vecCases) {
    SCOPED_TRACE(c.szName);
    m_vecOpened.clear();
    m_log.clear();
    EXPECT_EQ(SteamFriends::isWebPageLink(c.sLink), c.bOpened);
    EXPECT_EQ(friends.activateGameOverlayToWebPage(c.sLink), c.bOpened);
    EXPECT_EQ(m_vecOpened, c.bOpened ? std::vector<std::string>{c.sLink} : std::vector<std::string>{});
    EXPECT_EQ(m_log.contains("A web page link is refused"), !c.bOpened) << m_log.all();
  }
}

TEST_F(SteamWebPage, WithoutADisplayNothingIsStarted) {
  SteamFriends::setWebPageOpener({});
  // An opener on the PATH that would leave a mark; it must not run.
  writeOpener();
  ScopedEnv path("PATH", m_dir.str() + ":/usr/bin:/bin");
  ScopedEnv display("DISPLAY", "");
  ScopedEnv wayland("WAYLAND_DISPLAY", "");
  ScopedEnv out("RIGWORK_TEST_OPENER_OUT", (m_dir.path() / "args").string());
  SteamFriends friends(m_dir.str());
  EXPECT_FALSE(friends.activateGameOverlayToWebPage("https://example.org/"));
  EXPECT_TRUE(m_log.contains("No display to open a web page on")) << m_log.all();
  EXPECT_EQ(SteamFriends::reapWebPageOpeners(), 0u);
  EXPECT_FALSE(std::filesystem::exists(m_dir.path() / "args"));
}

TEST_F(SteamWebPage, TheDesktopOpenerGetsTheLinkAsItsOneArgumentAndIsReaped) {
  SteamFriends::setWebPageOpener({});
  writeOpener();
  ScopedEnv path("PATH", m_dir.str() + ":/usr/bin:/bin");
  ScopedEnv display("DISPLAY", ":7");
  ScopedEnv out("RIGWORK_TEST_OPENER_OUT", (m_dir.path() / "args").string());
  const std::string sLink = "https://example.org/watch?v=1&t=$(touch${IFS}pwned);`touch${IFS}pwned`";
  SteamFriends friends(m_dir.str());
  ASSERT_TRUE(friends.activateGameOverlayToWebPage(sLink)) << m_log.all();
  // The stand-in ends at once; reaping takes it off the list (bounded generously for a loaded machine).
  size_t uRunning = 1;
  for (int i = 0; i < 6000 && uRunning != 0; ++i) {
    uRunning = SteamFriends::reapWebPageOpeners();
    if (uRunning != 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(uRunning, 0u) << "the opener was reaped";
  std::ifstream file(m_dir.path() / "args");
  std::stringstream text;
  text << file.rdbuf();
  EXPECT_EQ(text.str(), "1\n" + sLink + "\nstdin:\n") << "one argument, the link as it is, no input";
  EXPECT_FALSE(std::filesystem::exists(m_dir.path() / "pwned")) << "no shell read the link";
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::current_path() / "pwned"));
}

} // namespace

} // namespace steam_web_page_test

// The whole-program tests drive the real game, which opens web pages (the handbook's video links)
// in the desktop's browser: here such a page is only noted, never opened.
#include "platform/steam/SteamFriends.h"

#include <iostream>
#include <string>

namespace no_browser_test {

namespace {

const bool g_bBrowserReplaced = [] {
  SteamFriends::setWebPageOpener([](const std::string& sUrl) {
    std::cerr << "A web page the test program does not open: " << sUrl << "\n";
    return false;
  });
  return true;
}();

} // namespace

} // namespace no_browser_test

#pragma once
// The friends overlay, drawn in-app over the game: this layer owns what it shows and does (the
// invitation of a host, accepting one) and the join request it raises; the game registers the
// drawing (SteamApi::setOverlayView) at start-up.
#include <cstdint>
#include <string>

// Raised (callback 337) when the player accepts a join in the overlay: the friend whose presence
// holds the passphrase, and the connect text naming the host ("-connect_steam_id <id>
// -friend_steam_id <id>").
struct GameRichPresenceJoinRequested {
  static constexpr int k_iCallback = 337;
  uint64_t m_steamIDFriend = 0;
  char m_rgchConnect[256] = {};
};

class SteamOverlayView {
public:
  virtual ~SteamOverlayView() = default;
  // Shows the dialog ("Friends"); false when the view has no such dialog.
  virtual bool show(const std::string& sDialog) = 0;
  virtual void hide() = 0;
  virtual bool isShown() const = 0;
};

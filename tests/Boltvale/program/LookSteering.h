#pragma once
// Turns the local player's look ray toward a world point as a player's mouse would: synthesised
// relative mouse moves in the real window's event queue, sized from where the real camera starts
// the ray and the player's look speed. Aiming by geometry keeps a test true when the eye's height
// or the look speed changes.
#include "Boltvale/player/MyPlayer.h"

#include <SDL2/SDL.h>

#include <cmath>
#include <gtest/gtest.h>

namespace look_steering {

// A relative mouse move of the pointer held in the middle of the view.
inline void lookMove(int iDx, int iDy) {
  SDL_Event event{};
  event.type = SDL_MOUSEMOTION;
  event.motion.windowID = SDL_GetWindowID(SDL_GL_GetCurrentWindow());
  event.motion.x = 640;
  event.motion.y = 360;
  event.motion.xrel = iDx;
  event.motion.yrel = iDy;
  ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
}

// The view the last move sent is to give (NaN before any), and the frames waited for it.
inline float g_fSteerYaw = NAN, g_fSteerPitch = NAN;
inline int g_iSteerWaited = 0;

// Whether the last move sent has reached the view (or none was sent): until then the view may
// still turn, and what the ray sees now is not where it comes to rest.
inline bool settled(const MyPlayer& player) {
  return std::isnan(g_fSteerYaw) ||
         (std::fabs(std::remainder(player.getYaw() - g_fSteerYaw, 6.2831853f)) < 1e-4f &&
          std::fabs(player.getPitch() - g_fSteerPitch) < 1e-4f);
}

// One step of turning the look ray toward a point; call it every frame until it answers true. The
// ray's start moves as the view turns, so each call measures again; a move is sent only once the
// last one has reached the view (or after a few frames without it). True once the ray points at
// the point within a mouse count.
inline bool steer(MyPlayer& player, const Vec3& point) {
  if (std::isnan(point.x)) return false;
  const float fScale = player.getLookRadiansPerCount();
  const Vec3 d = point - player.getEyePosition();
  const float fYaw = std::atan2(-d.x, d.y), fPitch = std::atan2(d.z, std::hypot(d.x, d.y));
  const int iDx = int(std::lround(std::remainder(player.getYaw() - fYaw, 6.2831853f) / fScale));
  const int iDy = int(std::lround((player.getPitch() - fPitch) / fScale));
  if (iDx == 0 && iDy == 0) return true;
  // The view's yaw goes round in a full turn: the move has arrived at the same direction.
  if (!settled(player) && ++g_iSteerWaited < 4) return false;
  g_iSteerWaited = 0;
  g_fSteerYaw = player.getYaw() - float(iDx) * fScale;
  g_fSteerPitch = player.getPitch() - float(iDy) * fScale;
  lookMove(iDx, iDy);
  return false;
}

// The middle of the ground's building cell (a quarter metre square) that holds a point, at the
// ground's height: aimed there, the ray's hit is well inside the cell.
inline Vec3 groundCell(const Vec3& point) {
  return Vec3((std::floor(point.x * 4.0f) + 0.5f) * 0.25f, (std::floor(point.y * 4.0f) + 0.5f) * 0.25f,
              point.z);
}

} // namespace look_steering

#pragma once
// How the physics layer reaches the holders of proxies that live above it (creations, characters,
// harvestables, the worlds' terrain surfaces): one row per proxy kind, which the kind's holder fills while it
// lives (setProxyResolver in its constructor, an empty row in its destructor). Every entry may be empty, and
// each use says what happens then. Rows are set on the logic side while no physics pass runs; the physics
// tasks and queries read them.
#include "body/PhysicsProxy.h"

#include <cstdint>

// The frame the interpolation pass draws: its length, the tick counter after its ticks, how many
// ticks it ran and the time left over after the last one.
struct ProxyFrame {
  double dFrameSeconds = 0.0;
  uint32_t uTickCounter = 0;
  uint32_t uTicks = 0;
  float fLeftover = 0.0f;
};

struct ProxyResolver {
  // The proxy of the object with that id now; null when the object is gone or has none.
  PhysicsProxy* (*fnFind)(uint32_t uObjectId) = nullptr;
  // For pieces of a world named by two numbers (a terrain surface: its cell's x and y): the proxy
  // of that piece of that world now; null when the world or the piece is gone.
  PhysicsProxy* (*fnFindInWorld)(uint16_t uWorldId, uint32_t uFirst, uint32_t uSecond) = nullptr;
  // Places the ray-cast copies of the object's proxy for the drawn frame (the interpolation pass);
  // without it the copies stay where they are.
  void (*fnInterpolate)(int32_t iObjectId, const ProxyFrame& frame) = nullptr;
};

void setProxyResolver(PhysicsProxyType eType, const ProxyResolver& resolver);
// The row of a kind; an empty row for a kind nobody registered.
const ProxyResolver& getProxyResolver(PhysicsProxyType eType);

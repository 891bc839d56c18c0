#pragma once
// Tick and frame counters shared by the play state, the game instance and the main loop.
// The console prints them in every line prefix, so they live with the core services.
#include <cstdint>

extern uint32_t g_uSyncedTicks;
extern float g_fTickRemainder;
// The tick remainder (at most 0.05 s) the worlds' last interpolation pass drew their moving bodies
// at. The next frame's update, which sets g_fTickRemainder anew before its steps, draws what
// follows those bodies with this one so that it stays where they are drawn.
extern float g_fInterpolatedTickRemainder;
extern uint32_t g_uPrevTickCount;
extern uint32_t g_uTickCount;
extern uint32_t g_uCurrentTick;

// The number of the tick being run: the frame's last tick less the frame's ticks, plus the ticks
// of the frame already synchronised, plus one.
inline uint32_t getRunningTick() { return g_uCurrentTick - g_uTickCount + g_uSyncedTicks + 1; }

extern uint32_t g_rigworkFrameCounter;
extern double g_rigworkFrameTime; // seconds, the clamped time of the current frame

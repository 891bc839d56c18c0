/*
 * Defines the shared tick and frame counters, which start at zero.
 */
#include "core/FrameGlobals.h"

uint32_t g_uSyncedTicks = 0;
float g_fTickRemainder = 0.0f;
float g_fInterpolatedTickRemainder = 0.0f;
uint32_t g_uPrevTickCount = 0;
uint32_t g_uTickCount = 0;
uint32_t g_uCurrentTick = 0;

uint32_t g_rigworkFrameCounter = 0;
double g_rigworkFrameTime = 0.0;

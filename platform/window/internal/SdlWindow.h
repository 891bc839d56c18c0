#pragma once
// The window library's handle of a platform::Window, for the graphics layer only.
#include "platform/window/Window.h"

struct SDL_Window;

namespace platform {
SDL_Window* sdlWindowOf(Window& window);
} // namespace platform

#pragma once
// The window library's handle of a platform::Window, for the graphics layer only.
#include "platform/window/Window.h"

struct SDL_Window;

namespace platform {
SDL_Window* sdlWindowOf(Window& window);
// Whether the video driver puts windows on a screen (false for SDL's offscreen and dummy drivers,
// whose windows nobody sees).
bool windowsShowPicture();
} // namespace platform

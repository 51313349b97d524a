#include "platform/sdl/sdl_x11.h"

#include <SDL_syswm.h>

namespace halvek {

#if defined(SDL_VIDEO_DRIVER_X11)

namespace {

bool X11Of(SDL_Window* window, Display*& display, Window& xwindow) {
  if (window == nullptr) return false;
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
  display = info.info.x11.display;
  xwindow = info.info.x11.window;
  return display != nullptr && xwindow != 0;
}

}  // namespace

bool IsUnmanagedX11Window(SDL_Window* window) {
  Display* display = nullptr;
  Window xwindow = 0;
  if (!X11Of(window, display, xwindow)) return false;
  XWindowAttributes attributes;
  if (XGetWindowAttributes(display, xwindow, &attributes) == 0) return false;
  XWindowAttributes root;
  if (XGetWindowAttributes(display, attributes.root, &root) == 0) return false;
  // Managing windows means redirecting the root's substructure requests, which
  // one client at a time can do: whether any does is the test for a manager.
  return (root.all_event_masks & SubstructureRedirectMask) == 0;
}

bool PlaceX11Window(SDL_Window* window, const SDL_Rect& where) {
  Display* display = nullptr;
  Window xwindow = 0;
  if (!X11Of(window, display, xwindow) || where.w <= 0 || where.h <= 0) return false;
  XMoveResizeWindow(display, xwindow, where.x, where.y, static_cast<unsigned>(where.w),
                    static_cast<unsigned>(where.h));
  XRaiseWindow(display, xwindow);
  XSync(display, False);
  return true;
}

#else

bool IsUnmanagedX11Window(SDL_Window*) {
  return false;
}

bool PlaceX11Window(SDL_Window*, const SDL_Rect&) {
  return false;
}

#endif

}  // namespace halvek

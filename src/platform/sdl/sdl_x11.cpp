#include "platform/sdl/sdl_x11.h"

#include <SDL_syswm.h>

#include <cstdio>
#if defined(SDL_VIDEO_DRIVER_X11)
#include <X11/keysym.h>
#endif

#include "platform/host.h"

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

namespace {

// Runs with the display locked: no Xlib calls.
Bool IsFloodEvent(Display*, XEvent* event, XPointer arg) {
  if (event->xany.window != *reinterpret_cast<const Window*>(arg)) return False;
  switch (event->type) {
    case ConfigureNotify:
    case Expose:
    case EnterNotify:
    case LeaveNotify:
    case MotionNotify:
      return True;
    default:
      return False;
  }
}

}  // namespace

void DrainX11WindowFlood(SDL_Window* window) {
  Display* display = nullptr;
  Window xwindow = 0;
  if (!X11Of(window, display, xwindow)) return;
  // What the server has sent so far, read without waiting.
  if (XEventsQueued(display, QueuedAfterReading) < 2) return;
  XEvent event, configure, expose, crossing;
  bool haveConfigure = false, haveExpose = false, haveCrossing = false;
  while (XCheckIfEvent(display, &event, &IsFloodEvent, reinterpret_cast<XPointer>(&xwindow))) {
    if (event.type == ConfigureNotify) {
      configure = event;
      haveConfigure = true;
    } else if (event.type == Expose) {
      expose = event;
      haveExpose = true;
    } else if (event.type != MotionNotify) {
      crossing = event;
      haveCrossing = true;
    }
  }
  // Put back at the head, newest last: the configure comes first.
  if (haveCrossing) XPutBackEvent(display, &crossing);
  if (haveExpose) {
    expose.xexpose.count = 0;
    XPutBackEvent(display, &expose);
  }
  if (haveConfigure) XPutBackEvent(display, &configure);
}

bool X11KeysHeld(SDL_Window* window, bool (&held)[256]) {
  Display* display = nullptr;
  Window xwindow = 0;
  if (!X11Of(window, display, xwindow)) return false;
  char keymap[32] = {};
  XQueryKeymap(display, keymap);
  struct TKeySyms {
    int VirtualKey;
    KeySym Syms[2];
  };
  // Letters by their symbol, so the layout decides which key carries them.
  static const TKeySyms kKeys[] = {
      {vk::Left, {XK_Left, XK_Left}},
      {vk::Right, {XK_Right, XK_Right}},
      {vk::Up, {XK_Up, XK_Up}},
      {vk::Down, {XK_Down, XK_Down}},
      {vk::Space, {XK_space, XK_space}},
      {vk::Return, {XK_Return, XK_KP_Enter}},
      {vk::Control, {XK_Control_L, XK_Control_R}},
      {vk::Escape, {XK_Escape, XK_Escape}},
      {vk::F11, {XK_F11, XK_F11}},
      {vk::A, {XK_a, XK_a}},
      {vk::D, {XK_d, XK_d}},
      {vk::W, {XK_w, XK_w}},
      {vk::S, {XK_s, XK_s}},
  };
  for (const TKeySyms& k : kKeys) {
    bool down = false;
    for (const KeySym sym : k.Syms) {
      const KeyCode code = XKeysymToKeycode(display, sym);
      if (code != 0 && (keymap[code / 8] & (1 << (code % 8))) != 0) down = true;
    }
    held[k.VirtualKey] = down;
  }
  return true;
}

namespace {

int ReportX11Error(Display* display, XErrorEvent* error) {
  static bool reported = false;
  if (!reported) {
    reported = true;
    char text[128] = {};
    XGetErrorText(display, error->error_code, text, sizeof text);
    std::fprintf(stderr, "halvek: X error ignored: %s (request %d)\n", text,
                 static_cast<int>(error->request_code));
  }
  return 0;
}

}  // namespace

void ReportX11ErrorsWithoutExiting() {
  XSetErrorHandler(&ReportX11Error);
}

#else

void ReportX11ErrorsWithoutExiting() {}

void DrainX11WindowFlood(SDL_Window*) {}

bool X11KeysHeld(SDL_Window*, bool (&)[256]) {
  return false;
}

bool IsUnmanagedX11Window(SDL_Window*) {
  return false;
}

bool PlaceX11Window(SDL_Window*, const SDL_Rect&) {
  return false;
}

#endif

}  // namespace halvek

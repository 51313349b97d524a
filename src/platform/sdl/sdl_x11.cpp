/*
 * Asks the X server directly about SDL's window and screen: where it is, which keys are down,
 * whether a window manager runs, and when the screen changes size. The window functions reach Xlib
 * through X11Of, which refuses a null window or another video driver, so callers get false or no
 * effect there. The display connection is borrowed from SDL and is never closed here. Builds
 * without SDL's X11 driver get stubs that give the same negative answers.
 */
#include "platform/sdl/sdl_x11.h"

#include <SDL_syswm.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#if defined(SDL_VIDEO_DRIVER_X11)
#include <X11/extensions/Xrandr.h>
#include <X11/keysym.h>
#endif

#include "platform/host.h"

namespace halvek {

// ":0.1" gives 1, while ":0" and ":0.1x" give 0. The dot is looked for after the last colon, so
// dots in a host name do not count. Zero stands both for screen 0 and for a name without a usable
// screen.
int X11ScreenOfDisplayName(const char* name) {
  if (name == nullptr) return 0;
  const char* colon = std::strrchr(name, ':');
  if (colon == nullptr) return 0;
  const char* dot = std::strchr(colon, '.');
  // strtol would accept blanks and a sign, so the first character must be a digit.
  if (dot == nullptr || dot[1] < '0' || dot[1] > '9') return 0;
  char* end = nullptr;
  const long screen = std::strtol(dot + 1, &end, 10);
  return *end == '\0' && screen > 0 && screen < 256 ? static_cast<int>(screen) : 0;
}

// Has to run before SDL's video starts, as that is when the hint is read. Without a screen number
// above 0, SDL's default stands.
void PreferNamedX11Screen() {
  if (X11ScreenOfDisplayName(std::getenv("DISPLAY")) > 0)
    SDL_SetHint(SDL_HINT_VIDEO_X11_XRANDR, "0");
}

#if defined(SDL_VIDEO_DRIVER_X11)

namespace {

bool X11Of(SDL_Window* window, Display*& display, Window& xwindow) {
  if (window == nullptr) return false;
  SDL_SysWMinfo info;
  // SDL needs the caller's version filled in before it will write the struct.
  SDL_VERSION(&info.version);
  // The info union holds X11 handles only for this subsystem; under another driver those fields
  // mean something else.
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
  display = info.info.x11.display;
  xwindow = info.info.x11.window;
  return display != nullptr && xwindow != 0;
}

// The root window of the window's screen, and what it is: two round trips.
bool RootOf(SDL_Window* window, Display*& display, Window& rootWindow, XWindowAttributes& root) {
  Window xwindow = 0;
  if (!X11Of(window, display, xwindow)) return false;
  XWindowAttributes attributes;
  if (XGetWindowAttributes(display, xwindow, &attributes) == 0) return false;
  rootWindow = attributes.root;
  return XGetWindowAttributes(display, rootWindow, &root) != 0;
}

}  // namespace

// False also covers a window that is not X11 or a root that cannot be read, so it does not prove
// that a manager is running.
bool IsUnmanagedX11Window(SDL_Window* window) {
  Display* display = nullptr;
  Window rootWindow = 0;
  XWindowAttributes root;
  if (!RootOf(window, display, rootWindow, root)) return false;
  // Managing windows means redirecting the root's substructure requests, which
  // one client at a time can do: whether any does is the test for a manager.
  return (root.all_event_masks & SubstructureRedirectMask) == 0;
}

bool PlaceX11Window(SDL_Window* window, const SDL_Rect& where) {
  Display* display = nullptr;
  Window xwindow = 0;
  // X rejects a window of zero width or height as a protocol error, so such sizes stop here.
  if (!X11Of(window, display, xwindow) || where.w <= 0 || where.h <= 0) return false;
  XMoveResizeWindow(display, xwindow, where.x, where.y, static_cast<unsigned>(where.w),
                    static_cast<unsigned>(where.h));
  XRaiseWindow(display, xwindow);
  // Waits until the server has processed the requests. Under a window manager they may be
  // redirected to it, so true means sent, not obeyed.
  XSync(display, False);
  return true;
}

namespace {

// The right and bottom edges are excluded: with two 1920-wide monitors side by side, x = 1920
// belongs to the second only.
bool Contains(const XRRMonitorInfo& m, int x, int y) {
  return x >= m.x && x < m.x + m.width && y >= m.y && y < m.y + m.height;
}

// RandR 1.5 lists the monitors as they are now; an older server gets the
// whole screen.
bool MonitorAt(Display* display, Window root, int x, int y, SDL_Rect& bounds) {
  int eventBase = 0, errorBase = 0, major = 0, minor = 0;
  // Version 1.5 becomes 105 and passes; 1.4 becomes 104 and fails.
  if (!XRRQueryExtension(display, &eventBase, &errorBase) ||
      !XRRQueryVersion(display, &major, &minor) || major * 100 + minor < 105)
    return false;
  int count = 0;
  XRRMonitorInfo* monitors = XRRGetMonitors(display, root, True, &count);
  if (monitors == nullptr) return false;
  const XRRMonitorInfo* chosen = nullptr;
  // The monitor under the point wins, then the primary, then the first listed, so a point in a gap
  // between monitors still gets an answer.
  for (int i = 0; i < count && chosen == nullptr; ++i)
    if (Contains(monitors[i], x, y)) chosen = &monitors[i];
  for (int i = 0; i < count && chosen == nullptr; ++i)
    if (monitors[i].primary) chosen = &monitors[i];
  if (chosen == nullptr && count > 0) chosen = &monitors[0];
  // chosen points into the list, so its numbers are copied before the list is freed.
  if (chosen != nullptr) bounds = {chosen->x, chosen->y, chosen->width, chosen->height};
  XRRFreeMonitors(monitors);
  return chosen != nullptr && bounds.w > 0 && bounds.h > 0;
}

}  // namespace

bool X11CurrentScreenBounds(SDL_Window* window, SDL_Rect& bounds) {
  Display* display = nullptr;
  Window xwindow = 0;
  if (!X11Of(window, display, xwindow)) return false;
  XWindowAttributes attributes;
  if (XGetWindowAttributes(display, xwindow, &attributes) == 0) return false;
  int x = 0, y = 0;
  Window child = 0;
  // The window's centre decides. With 1920-wide monitors, a window 800 wide at x = 1900 has its
  // centre at 2300 and counts as on the second, though its left edge is on the first.
  XTranslateCoordinates(display, xwindow, attributes.root, attributes.width / 2,
                        attributes.height / 2, &x, &y, &child);
  if (MonitorAt(display, attributes.root, x, y, bounds)) return true;
  XWindowAttributes root;
  if (XGetWindowAttributes(display, attributes.root, &root) == 0) return false;
  bounds = {0, 0, root.width, root.height};
  return true;
}

// Once this succeeds, a size change of the root arrives as a ConfigureNotify, which
// IsX11ScreenResize recognises.
bool WatchX11ScreenSize(SDL_Window* window) {
  Display* display = nullptr;
  Window rootWindow = 0;
  XWindowAttributes root;
  if (!RootOf(window, display, rootWindow, root)) return false;
  // Added to what SDL may already ask of the root, not instead of it.
  XSelectInput(display, rootWindow, root.your_event_mask | StructureNotifyMask);
  return true;
}

bool IsX11ScreenResize(const SDL_SysWMmsg& message) {
  if (message.subsystem != SDL_SYSWM_X11) return false;
  const XEvent& event = message.msg.x11.event;
  // The two fields differ when a parent is told about a child's change; a root reporting on itself
  // has them equal.
  if (event.type != ConfigureNotify || event.xconfigure.window != event.xconfigure.event)
    return false;
  Display* display = event.xany.display;
  for (int screen = 0; screen < ScreenCount(display); ++screen)
    if (RootWindow(display, screen) == event.xconfigure.window) return true;
  return false;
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

// Keeps only the newest configure, expose and crossing event and drops all motion: 40 motions, 3
// configures and 2 exposes shrink to one configure and one expose. Keys, buttons and other
// windows' events stay queued, as IsFloodEvent does not match them.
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
      // Enter and leave share one slot, because only the last tells where the pointer ended up.
      crossing = event;
      haveCrossing = true;
    }
  }
  // Put back at the head, newest last: the configure comes first.
  if (haveCrossing) XPutBackEvent(display, &crossing);
  if (haveExpose) {
    // Count says how many exposes follow; none do now, and a reader that waits for 0 would
    // otherwise not repaint.
    expose.xexpose.count = 0;
    XPutBackEvent(display, &expose);
  }
  if (haveConfigure) XPutBackEvent(display, &configure);
}

// Writes only the entries listed in kKeys; the rest of held keeps its values, and on false nothing
// is written.
bool X11KeysHeld(SDL_Window* window, bool (&held)[256]) {
  Display* display = nullptr;
  Window xwindow = 0;
  if (!X11Of(window, display, xwindow)) return false;
  // One bit for each of the 256 possible key codes.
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
      // Code 38 is bit 6 of byte 4. Code 0 means no key carries the symbol. Either of the two
      // symbols is enough, so left or right Control both count.
      if (code != 0 && (keymap[code / 8] & (1 << (code % 8))) != 0) down = true;
    }
    held[k.VirtualKey] = down;
  }
  return true;
}

namespace {

// Xlib's default handler would end the process. Only the first error is printed, so a repeating
// one cannot flood stderr.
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

// The handler applies to the whole process and every display. It covers protocol errors only;
// losing the connection goes to a separate Xlib handler.
void ReportX11ErrorsWithoutExiting() {
  XSetErrorHandler(&ReportX11Error);
}

#else

// These stubs let callers build and run unchanged without X11; the output arguments are left as
// they were.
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

bool X11CurrentScreenBounds(SDL_Window*, SDL_Rect&) {
  return false;
}

bool WatchX11ScreenSize(SDL_Window*) {
  return false;
}

bool IsX11ScreenResize(const SDL_SysWMmsg&) {
  return false;
}

#endif

}  // namespace halvek

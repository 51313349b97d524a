#pragma once
// What SDL leaves out on X11: whether a window manager runs, and placing a
// window ourselves when none does. Elsewhere these report false and do
// nothing. No X11 header comes through here: its macros (None, Bool, ...)
// would clash with ordinary names.
#include <SDL.h>

namespace halvek {

// True when the window is on an X server without a window manager, where
// nobody acts on a fullscreen request.
bool IsUnmanagedX11Window(SDL_Window* window);

// Moves and sizes the X window at once (raised on top), and waits until the
// server has done it, so the next event pump sees the new geometry.
bool PlaceX11Window(SDL_Window* window, const SDL_Rect& where);

// The monitor under the window's centre as the X server has it now (the
// primary one, or the first, when the centre is on none), or the whole X
// screen where the server lists no monitors. SDL learns the screens' sizes
// only when it starts: after a RandR change its display bounds are stale.
bool X11CurrentScreenBounds(SDL_Window* window, SDL_Rect& bounds);

// Asks the X server to say when the window's screen changes size. SDL reads
// that notice and drops it; it reaches us only as a system event, so those
// have to be on. False off X.
bool WatchX11ScreenSize(SDL_Window* window);

// Whether a system event is the X server's notice that a screen changed
// size. Reads the event only: no call to the server.
bool IsX11ScreenResize(const SDL_SysWMmsg& message);

// The screen a DISPLAY name asks for: S in "host:N.S", 0 when it names none.
int X11ScreenOfDisplayName(const char* name);

// SDL's RandR path lists the monitors of every X screen from screen 0 on,
// and puts a new window on the screen of the display under it, all of them
// starting at 0,0: DISPLAY=:N.1 opened the game on screen 0. Where DISPLAY
// names another screen, SDL is told to list only that one (the plain Xlib
// path: one display per screen, the default screen's). Call before SDL
// video starts; SDL_VIDEO_X11_XRANDR in the environment still decides.
void PreferNamedX11Screen();

// Takes a flood of notices of the window's size, place and exposure out of
// Xlib's queue in one pass, leaving the newest of each kind: SDL makes round
// trips to the server for each notice it reads, and in a flood of resizes
// the queue grew faster than it could read them. Pointer notices for the
// window go as well (the game has no use for the pointer). Does nothing
// off X.
void DrainX11WindowFlood(SDL_Window* window);

// Which of the game's keys (by virtual key) are physically down, asked of
// the X server itself: SDL knows only once the window has had the focus a
// while. False, and nothing written, when the window is not on X.
bool X11KeysHeld(SDL_Window* window, bool (&held)[256]);

// Xlib's own handler ends the program on any protocol error, such as a
// request SDL makes for a window the server has just destroyed (its wake-up
// for a closing window, sent on a second connection). Ours reports the first
// one on stderr and carries on. Call before SDL video starts: SDL chains to
// the handler it finds and puts that one back when it quits, which is when
// such a late error is often read.
void ReportX11ErrorsWithoutExiting();

}  // namespace halvek

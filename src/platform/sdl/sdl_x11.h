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

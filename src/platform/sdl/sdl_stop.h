#pragma once
// SIGTERM and SIGINT as a request to end the program the way Escape does,
// whatever it is doing when one arrives: the splash, setting up the window,
// playing. SDL's own handlers turn them into a quit event, which any event
// queue flush on the way loses; a flag cannot be lost.

namespace halvek {

// Call first thing, before SDL starts (SDL then leaves both signals to us).
// A signal the parent ignores stays ignored, as for any program started in
// the background. A second signal ends the program at once.
void CatchStopSignals();

// True once either signal has arrived.
bool StopRequested();

// Descriptors 0, 1 and 2 that are closed are opened on /dev/null, so that
// the next file or connection opened cannot become one of them: the X
// connection on descriptor 2 would take every stderr line into its protocol.
void OpenClosedStandardStreams();

}  // namespace halvek

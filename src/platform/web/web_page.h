#pragma once
// The page's side of the web backend, in web_library.js: the canvases, the
// splash drawing, the touch controls and game pads, Web Audio and the test
// tap.
#include <cstddef>
#include <cstdint>

extern "C" {

void halvek_page_set_title(const char* title);
// 1 while the page is visible and has the focus.
int halvek_page_focused();
// Puts width x height R, G, B, A pixels on the game canvas: all of them
// when count < 0, else the count rectangles at rects (left, top, width,
// height each), one putImageData each.
void halvek_page_present(const std::uint32_t* pixels, int width, int height, const int* rects,
                         int count);
// The splash is gone: the game canvas shows from now on.
void halvek_page_show_game();
// The page's splash.png as the loader fetched it: its size (0 when there is
// none), then its bytes copied into a buffer of that size.
std::size_t halvek_page_splash_size();
void halvek_page_splash_copy(std::uint8_t* buffer);

// The game pads with the standard mapping, at most maxPads of them: for
// each, kPadWords ints (the kPad* button bits, the left stick's x and y from
// -32768 to 32767, y growing downwards). Returns how many were written.
int halvek_page_read_pads(int* words, int maxPads);

// Whether a game is being played in the page, which then asks the browser
// to keep the screen on while touch or a pad plays.
void halvek_page_keep_awake(int awake);

// 1 when the page was opened to measure frames (?stats=1).
int halvek_page_measuring();
// The time one frame took, for the measurements.
void halvek_page_frame_time(double ms);

// The splash canvas: the form's background, the PNG bytes decoded by the
// browser into (left, top, right, bottom), the title over them.
// source names the picture in a report; "splash.png" is the page's own,
// which the loader may already have decoded.
void halvek_splash_show(int clientWidth, int clientHeight, std::uint32_t background,
                        const std::uint8_t* png, std::size_t pngSize, const char* source, int left,
                        int top, int right, int bottom, const char* title, const char* fontName,
                        int fontPixels, int bold, std::uint32_t color, int labelLeft, int labelTop,
                        int labelWidth, int labelHeight);
void halvek_splash_close();

// 1 when the page has Web Audio; the stream then runs at rate samples a
// second, silent until the first key or click.
int halvek_audio_open(int rate);
// Queues one buffer of 16-bit samples; the page calls halvek_audio_done
// with the same generation once it has played.
void halvek_audio_write(int generation, const std::int16_t* samples, int count);
// Drops every queued buffer; nothing of that generation comes back.
void halvek_audio_reset(int generation);
void halvek_audio_close();

// Called by the page when the oldest queued buffer has played.
void halvek_audio_done(int generation);

// Called by the page when one of its touch controls (a THalvekControl) is
// pressed or let go.
void halvek_page_control(int control, int down);
}

// The touch controls, numbered as the page's data-control attributes.
enum THalvekControl : int {
  kControlLeft,
  kControlRight,
  kControlUp,
  kControlDown,
  kControlFire,
  // A touch on the game's picture, which confirms where the game asks for it.
  kControlPicture,
  kControlCount
};

// Bits of a pad's first word from halvek_page_read_pads.
constexpr int kPadUp = 1, kPadDown = 2, kPadLeft = 4, kPadRight = 8, kPadA = 16, kPadStart = 32,
              kPadBack = 64;
constexpr int kPadWords = 3;

#pragma once
// The page's side of the web backend, in web_library.js: the canvases, the
// splash drawing, Web Audio and the test tap.
#include <cstddef>
#include <cstdint>

extern "C" {

void halvek_page_set_title(const char* title);
// 1 while the page is visible and has the focus.
int halvek_page_focused();
// Puts width x height R, G, B, A pixels on the game canvas in one
// putImageData.
void halvek_page_present(const std::uint32_t* pixels, int width, int height);
// The splash is gone: the game canvas shows from now on.
void halvek_page_show_game();
// 1 when the page was opened to measure frames (?stats=1).
int halvek_page_measuring();
// The time one frame took, for the measurements.
void halvek_page_frame_time(double ms);

// The splash canvas: the form's background, the PNG bytes decoded by the
// browser into (left, top, right, bottom), the title over them.
void halvek_splash_show(int clientWidth, int clientHeight, std::uint32_t background,
                        const std::uint8_t* png, std::size_t pngSize, int left, int top, int right,
                        int bottom, const char* title, const char* fontName, int fontPixels,
                        int bold, std::uint32_t color, int labelLeft, int labelTop, int labelWidth,
                        int labelHeight);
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
}

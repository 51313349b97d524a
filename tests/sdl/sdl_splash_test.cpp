/*
 * Tests the splash screen on the X server, then the helpers under it: PNG decoding, the font
 * search, the executable's path and file reading. In the window tests RunSplash sets the OnShown
 * callback and calls ShowSplash, which blocks until the splash closes. The callback gets the
 * window while it is up and either queues input or reads pixels. The time ShowSplash took then
 * tells whether the input or the timer closed it. TTestSplashHost supplies the picture, so nothing
 * depends on resources in the program.
 */
#include "platform/sdl/sdl_splash.h"

#include <SDL_image.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <string>
#include <vector>

#include "halvek_version.h"
#include "lib/png_write.h"
#include "sdl/desktop_fixture.h"
#include "splash/splash.h"

namespace halvek {
namespace {

using desktop_test::TDesktopTest;

// A file that cannot be opened gives an empty vector, the same as an empty file.
std::vector<std::uint8_t> ReadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Goes through a temporary file because WritePng writes to a path. The process ID keeps test runs
// side by side apart, and an empty result means that writing failed.
std::vector<std::uint8_t> PngBytes(const TBitmap& b) {
  const std::string path = "/tmp/halvek-sdl-splash-" + std::to_string(getpid()) + ".png";
  std::vector<std::uint8_t> bytes;
  if (WritePng(path, b)) bytes = ReadBytes(path);
  std::remove(path.c_str());
  return bytes;
}

// A splash host whose picture comes from the test, not from the program.
class TTestSplashHost : public TSdlSplashHost {
 public:
  std::vector<std::uint8_t> Picture;
  bool FindResource(const char* name, const std::uint8_t*& data, std::size_t& size) override {
    // An empty Picture counts as no resource, which is what the tests that set none get.
    if (Picture.empty() || std::string(name) != "SPLASH_IMG") return false;
    // Points into Picture without copying, so Picture must stay unchanged while the splash uses
    // the data.
    data = Picture.data();
    size = Picture.size();
    return true;
  }
  // Nothing beside the test binary either.
  std::string ExecutablePath() override { return {}; }
};

// The window's pixels as 0x00RRGGBB, copied once.
struct TShot {
  explicit TShot(SDL_Surface* s) {
    SDL_Surface* rgb =
        s != nullptr ? SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_RGB888, 0) : nullptr;
    // With no surface or a failed conversion the size stays 0 x 0 and there are no pixels, so
    // callers check W and H before they call At.
    if (rgb == nullptr) return;
    W = rgb->w;
    H = rgb->h;
    Pixels.resize(static_cast<std::size_t>(W) * H);
    for (int y = 0; y < H; ++y) {
      // Rows are found by the pitch in bytes, which may be larger than four times the width.
      const auto* row = reinterpret_cast<const std::uint32_t*>(
          static_cast<const std::uint8_t*>(rgb->pixels) + std::ptrdiff_t{y} * rgb->pitch);
      for (int x = 0; x < W; ++x) Pixels[static_cast<std::size_t>(y) * W + x] = row[x] & 0xFFFFFF;
    }
    SDL_FreeSurface(rgb);
  }
  std::uint32_t At(int x, int y) const { return Pixels[static_cast<std::size_t>(y) * W + x]; }
  int W = 0, H = 0;
  std::vector<std::uint32_t> Pixels;
};

// Fills in both the key code and the scancode, so the event is complete whichever the receiver
// reads. Only the press is sent, no release.
void PushKey(SDL_Keycode key) {
  SDL_Event e{};
  e.type = SDL_KEYDOWN;
  e.key.state = SDL_PRESSED;
  e.key.keysym.sym = key;
  e.key.keysym.scancode = SDL_GetScancodeFromKey(key);
  SDL_PushEvent(&e);
}

void PushClick(SDL_Window* w, int x, int y) {
  SDL_Event e{};
  e.button.windowID = SDL_GetWindowID(w);
  e.button.button = SDL_BUTTON_LEFT;
  e.button.x = x;
  e.button.y = y;
  // The type is shared by all members of the event union, so setting it leaves the button fields
  // above as they are. SDL_PushEvent copies the event, so the same one can be changed and sent
  // again as the release.
  e.type = SDL_MOUSEBUTTONDOWN;
  e.button.state = SDL_PRESSED;
  SDL_PushEvent(&e);
  e.type = SDL_MOUSEBUTTONUP;
  e.button.state = SDL_RELEASED;
  SDL_PushEvent(&e);
}

// Shows the splash through the desktop host; returns how long it stayed.
template <typename OnShown>
Uint64 RunSplash(TTestSplashHost& host, std::uint32_t ms, OnShown onShown) {
  host.OnShown = onShown;
  const Uint64 start = SDL_GetTicks64();
  ShowSplash(host, "Halvek", kVersion, ms);
  return SDL_GetTicks64() - start;
}

using SdlSplashWindow = TDesktopTest;

TEST_F(SdlSplashWindow, BorderlessOnTopCentredAndClosedBySpace) {
  TTestSplashHost host;
  int x = -1, y = -1, w = 0, h = 0;
  Uint32 flags = 0;
  // The timer is set to 10 s, so a stay of less than 2 s can only come from the key.
  const Uint64 stayed = RunSplash(host, 10000, [&](SDL_Window* window) {
    // No window manager: the position is the one asked for, at once.
    SDL_GetWindowPosition(window, &x, &y);
    SDL_GetWindowSize(window, &w, &h);
    flags = SDL_GetWindowFlags(window);
    // Queued while the splash is being shown, so it is waiting when its loop reads events.
    PushKey(SDLK_SPACE);
  });
  EXPECT_EQ(w, 960);
  EXPECT_EQ(h, 540);
  EXPECT_TRUE(flags & SDL_WINDOW_BORDERLESS);
  EXPECT_TRUE(flags & SDL_WINDOW_ALWAYS_ON_TOP);
  EXPECT_TRUE(flags & SDL_WINDOW_SHOWN);
  SDL_DisplayMode mode;
  ASSERT_EQ(SDL_GetDesktopDisplayMode(0, &mode), 0);
  // On a desktop of 1920 x 1200 this is x = 480 and y = 330.
  EXPECT_EQ(x, (mode.w - 960) / 2);
  EXPECT_EQ(y, (mode.h - 540) / 2);
  EXPECT_LT(stayed, 2000u) << "Space should close it at once";
}

TEST_F(SdlSplashWindow, TimerClosesItAndOtherKeysDoNot) {
  TTestSplashHost host;
  const Uint64 stayed = RunSplash(host, 400, [](SDL_Window*) {
    PushKey(SDLK_a);
    PushKey(SDLK_LEFT);
    PushKey(SDLK_TAB);
  });
  // The lower bound shows that none of the three keys closed the splash early, the upper one that
  // the timer did close it.
  EXPECT_GE(stayed, 400u);
  EXPECT_LT(stayed, 2500u);
}

TEST_F(SdlSplashWindow, EnterEscapeAndClicksClose) {
  struct TCase {
    const char* What;
    SDL_Keycode Key;  // 0: click instead
    int X, Y;
  };
  // The first click falls inside the title's label, the second well above it, so the whole window
  // has to react.
  const TCase cases[] = {{"Enter", SDLK_RETURN, 0, 0},
                         {"keypad Enter", SDLK_KP_ENTER, 0, 0},
                         {"Escape", SDLK_ESCAPE, 0, 0},
                         {"click on the title", 0, 480, 500},
                         {"click on the picture", 0, 100, 100}};
  for (const TCase& c : cases) {
    TTestSplashHost host;
    const Uint64 stayed = RunSplash(host, 10000, [&](SDL_Window* window) {
      if (c.Key != 0)
        PushKey(c.Key);
      else
        PushClick(window, c.X, c.Y);
    });
    EXPECT_LT(stayed, 2000u) << c.What;
  }
}

TEST_F(SdlSplashWindow, RealMouseClickThroughTheServerCloses) {
  if (std::system("command -v xdotool >/dev/null 2>&1") != 0) GTEST_SKIP() << "no xdotool";
  TTestSplashHost host;
  Uint64 shownAt = 0;
  const Uint64 start = SDL_GetTicks64();
  const Uint64 stayed = RunSplash(host, 10000, [&](SDL_Window* window) {
    shownAt = SDL_GetTicks64();
    int x = 0, y = 0;
    SDL_GetWindowPosition(window, &x, &y);
    // From outside, while the loop runs; the server drops clicks that come
    // the instant a window is mapped, so give it a moment.
    const std::string cmd = "(sleep 0.3; xdotool mousemove --sync " + std::to_string(x + 300) +
                            " " + std::to_string(y + 200) + " click 1) >/dev/null 2>&1 &";
    // The trailing & lets the shell return at once; a call that waited would hold up the very loop
    // that has to receive the click.
    ASSERT_EQ(std::system(cmd.c_str()), 0);
  });
  // Takes off the time before the window appeared, so the limit covers only the 0.3 s pause and
  // the click.
  EXPECT_LT(stayed - (shownAt - start), 3000u);
}

TEST_F(SdlSplashWindow, ShowsThePictureTopLeftAndTheTitleInItsColour) {
  TTestSplashHost host;
  // Wide, so there is black below it: a grey 2:1 picture.
  TBitmap picture(200, 100);
  picture.Canvas().BrushColor = 0x404040;
  picture.Canvas().FillRect(0, 0, 200, 100);
  host.Picture = PngBytes(picture);
  ASSERT_FALSE(host.Picture.empty());
  // Each starts at a value its check refuses, so the test fails if the callback never gets as far
  // as reading the pixels.
  std::uint32_t topLeft = 0, belowPicture = 1, rightOfTitle = 1;
  int titleInk = 0, titleOutside = 0;
  const bool haveFont = !FindTitleFont().File.empty();
  RunSplash(host, 10000, [&](SDL_Window* window) {
    const TShot shot(SDL_GetWindowSurface(window));
    ASSERT_EQ(shot.W, 960);
    ASSERT_EQ(shot.H, 540);
    topLeft = shot.At(5, 5);
    // The 200 x 100 picture scaled to the full width of 960 is 480 rows high, so row 485 lies just
    // below it.
    belowPicture = shot.At(5, 485);
    rightOfTitle = shot.At(955, 500);
    // The title's own colour shows only inside the label.
    for (int y = 0; y < 540; ++y)
      for (int x = 0; x < 960; ++x) {
        // Only the exact colour counts, so the blended pixels at the edges of letters are left out
        // of both totals.
        if (shot.At(x, y) != 0x5AF5FF) continue;
        if (y >= 489 && y < 525 && x >= 20 && x < 940)
          ++titleInk;
        else
          ++titleOutside;
      }
    PushKey(SDLK_SPACE);
  });
  EXPECT_EQ(topLeft, 0x404040u);
  EXPECT_EQ(belowPicture, 0u);
  EXPECT_EQ(rightOfTitle, 0u);
  EXPECT_EQ(titleOutside, 0);
  if (haveFont)
    EXPECT_GT(titleInk, 100);
  else
    EXPECT_EQ(titleInk, 0);
}

// ---- decoding, fonts, the executable's place ----

TEST(SdlSplashDecode, PngRoundTripsThroughSdlImage) {
  TBitmap b(7, 3);
  // Red and blue run in opposite directions along x and green follows y, so swapped channels or
  // axes show up: pixel (1, 2) is 30, 160, 225. The width of 7 also gives rows of 21 bytes at 3
  // bytes per pixel, which catches a mix-up of pitch and width.
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 7; ++x) b.Canvas().SetPixel(x, y, Rgb(30 * x, 80 * y, 255 - 30 * x));
  const auto bytes = PngBytes(b);
  TBitmap out;
  std::string error;
  ASSERT_TRUE(DecodePngWithSdl(bytes.data(), bytes.size(), out, error)) << error;
  ASSERT_EQ(out.Width(), 7);
  ASSERT_EQ(out.Height(), 3);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 7; ++x) EXPECT_EQ(out.Pixel(x, y), b.Pixel(x, y)) << x << "," << y;
}

TEST(SdlSplashDecode, TransparencyShowsTheBlackBehind) {
  // 2 x 1 RGBA: opaque white, then white at about half alpha.
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 2, 1, 32, SDL_PIXELFORMAT_ARGB8888);
  ASSERT_NE(s, nullptr);
  auto* px = static_cast<std::uint32_t*>(s->pixels);
  px[0] = 0xFFFFFFFF;
  px[1] = 0x80FFFFFF;
  const std::string path = "/tmp/halvek-sdl-alpha-" + std::to_string(getpid()) + ".png";
  ASSERT_EQ(IMG_SavePNG(s, path.c_str()), 0);
  SDL_FreeSurface(s);
  const auto bytes = ReadBytes(path);
  std::remove(path.c_str());
  TBitmap out;
  std::string error;
  ASSERT_TRUE(DecodePngWithSdl(bytes.data(), bytes.size(), out, error)) << error;
  EXPECT_EQ(out.Pixel(0, 0), 0xFFFFFFu);
  // Alpha 0x80 is 128 of 255, so white over black gives 255 * 128 / 255 = 128, which is 0x80 in
  // each channel.
  EXPECT_EQ(out.Pixel(1, 0), 0x808080u);
}

TEST(SdlSplashDecode, GarbageIsRefusedWithAReason) {
  // Starts with the real PNG signature, so a check of the first bytes alone would let it through.
  const std::uint8_t garbage[] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 1, 2, 3, 4};
  TBitmap out;
  std::string error;
  EXPECT_FALSE(DecodePngWithSdl(garbage, sizeof garbage, out, error));
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(out.Width(), 0);
  // No data at all must also be refused.
  EXPECT_FALSE(DecodePngWithSdl(nullptr, 0, out, error));
}

TEST(SdlSplashFont, TitleFontIsABoldFaceThatExists) {
  const TTitleFont font = FindTitleFont();
  if (font.File.empty()) GTEST_SKIP() << "no font on this system";
  EXPECT_TRUE(std::filesystem::exists(font.File)) << font.File;
}

TEST(SdlSplashHost, ExecutablePathIsTheBinaryWhereverWeRunFrom) {
  const std::filesystem::path before = std::filesystem::current_path();
  // From another directory, a path that was relative to the starting one would no longer lead to
  // the binary.
  std::filesystem::current_path("/");
  TSdlSplashHost host;
  const std::string path = host.ExecutablePath();
  // Restored before the assertions, because a failing ASSERT returns at once and would leave later
  // tests in the wrong directory.
  std::filesystem::current_path(before);
  ASSERT_FALSE(path.empty());
  EXPECT_EQ(path.front(), '/');
  EXPECT_EQ(std::filesystem::path(path).filename(), "halvek_sdl_tests");
  EXPECT_TRUE(std::filesystem::equivalent(path, "/proc/self/exe"));
}

TEST(SdlSplashHost, FilesAreReadWholeAndFoldersDoNotCount) {
  TSdlSplashHost host;
  const std::string dir = "/tmp/halvek-sdl-files-" + std::to_string(getpid());
  // Makes the folder and, inside it, another folder that carries a picture's name.
  std::filesystem::create_directories(dir + "/splash.png");
  const std::string file = dir + "/data.bin";
  std::vector<std::uint8_t> data(200000);
  // The multiplier is odd, so the pattern runs through all 256 byte values, zero included, before
  // it repeats.
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 7);
  // The stream is a temporary and closes at the end of this statement, so the file is complete
  // before it is read back.
  std::ofstream(file, std::ios::binary)
      .write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
  EXPECT_FALSE(host.FileExists(dir + "/splash.png"));
  EXPECT_FALSE(host.FileExists(dir + "/nothing.png"));
  EXPECT_TRUE(host.FileExists(file));
  std::vector<std::uint8_t> read;
  std::string error;
  EXPECT_TRUE(host.ReadFile(file, read, error)) << error;
  // Compared inside EXPECT_TRUE so that a failure does not print the vectors.
  EXPECT_TRUE(read == data);
  EXPECT_FALSE(host.ReadFile(dir + "/nothing.png", read, error));
  EXPECT_FALSE(error.empty());
  std::filesystem::remove_all(dir);
}

// What a user may leave as splash.png: none of these is read, and none may
// hold start-up (a FIFO without a writer blocked it; /dev/zero never ends).
TEST(SdlSplashHost, PipesDevicesFoldersAndHugeFilesAreRefusedAtOnce) {
  const std::string dir = "/tmp/halvek-sdl-odd-" + std::to_string(getpid());
  // Clears what an earlier run with the same process ID may have left, since mkfifo fails on a
  // name that exists.
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir + "/folder");
  ASSERT_EQ(mkfifo((dir + "/fifo").c_str(), 0600), 0);
  // Reached through a link, so it is the target that has to be judged and not the link.
  std::filesystem::create_symlink("/dev/zero", dir + "/zero");
  std::ofstream(dir + "/huge").close();
  // Sparse: the size is there, the blocks are not.
  std::filesystem::resize_file(dir + "/huge", 100u << 20);
  struct TCase {
    const char* Name;
    const char* Reason;
  };
  const TCase cases[] = {{"fifo", "not a regular file"},
                         {"zero", "not a regular file"},
                         {"folder", "not a regular file"},
                         {"huge", "file of 104857600 bytes is too large"}};
  for (const TCase& c : cases) {
    const std::string path = dir + "/" + c.Name;
    // Starts out filled, so the check for empty below shows that a refusal clears the buffer.
    std::vector<std::uint8_t> bytes{1, 2, 3};
    std::string error;
    // Runs on a thread of its own so that a read that hangs can be timed out and reported instead
    // of stopping the whole test run.
    auto read = std::async(std::launch::async, [&] {
      TSdlSplashHost host;
      return host.ReadFile(path, bytes, error);
    });
    if (read.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
      ADD_FAILURE() << c.Name << ": still reading after 20 s";
      // A writer that comes and goes lets a blocked FIFO reader go.
      const int writer = open(path.c_str(), O_WRONLY | O_NONBLOCK);
      // With O_NONBLOCK the open fails at once when nobody is reading the FIFO, so there may be
      // nothing to close.
      if (writer >= 0) close(writer);
    }
    // get also waits for the thread to finish, so error and bytes can be read after it without a
    // race.
    EXPECT_FALSE(read.get()) << c.Name;
    EXPECT_NE(error.find(c.Reason), std::string::npos) << c.Name << ": " << error;
    EXPECT_TRUE(bytes.empty()) << c.Name;
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace halvek

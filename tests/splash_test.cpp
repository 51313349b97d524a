/*
 * Checks a start-up splash end to end without a real window: how the form is built, where its
 * picture is fitted and painted, what closes it, and where the picture comes from. Most tests
 * create the form through a scripted host, then send it keys, clicks or clock times and read back
 * ModalResult, the timer, the painted bitmap or stderr. The host's maps must be filled before the
 * form is created, because the picture is looked up and decoded during creation. Tests that need
 * PNG data make it with a real encoder and then damage chosen bytes, so they are built only when a
 * PNG library is there.
 */
#include "splash/splash.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "halvek_version.h"
#include "platform/host.h"
#include "platform/splash_host.h"
#include "splash/resources.h"

#if HALVEK_HAVE_PNG
#include <png.h>

#include "lib/png_write.h"
#endif

namespace halvek {

// Googletest finds this by argument-dependent lookup, so it has to stand in the type's own
// namespace and not in the unnamed one below. The brackets show a half-open range: Right and
// Bottom lie one past the last pixel.
void PrintTo(const TSplashRect& r, std::ostream* os) {
  *os << "[" << r.Left << "," << r.Top << " .. " << r.Right << "," << r.Bottom << ")";
}

namespace {

// The splash's view of the system, scripted: resources and files by name,
// a clock that only moves when told, and a modal display that runs a script.
class TFakeSplashHost : public TSplashHost {
 public:
  // FindResource hands out a pointer into these vectors, so an entry must not be changed or
  // removed while a caller still uses its bytes.
  std::map<std::string, std::vector<std::uint8_t>> Resources;
  // Keys are compared as plain strings with no path clean-up, so "splash.png" and "./splash.png"
  // are two different files here.
  std::map<std::string, std::vector<std::uint8_t>> Files;
  std::string ExePath = "/opt/halvek/bin/halvek";
  // Starts away from zero so that a start time taken from this clock differs from a field left at
  // zero. With the usual 3000 ms the timer is due at 10000.
  std::uint64_t Now = 7000;
  // Holds each attempted read, failed ones too. FileExists leaves no trace here, so an empty list
  // means no read was tried, not that nobody looked.
  std::vector<std::string> ReadPaths;
  // Counted on entry, before the outcome is known, so tests can tell a picture refused beforehand
  // from one the decoder rejected.
  int Decodes = 0;
  int Shows = 0;
  // Runs in place of the modal loop. Left empty, ShowModal returns at once with the form still
  // open.
  std::function<void(TSplashForm&)> Modal;

  bool FindResource(const char* name, const std::uint8_t*& data, std::size_t& size) override {
    const auto it = Resources.find(name);
    if (it == Resources.end()) return false;
    data = it->second.data();
    size = it->second.size();
    return true;
  }
  std::string ExecutablePath() override { return ExePath; }
  bool FileExists(const std::string& path) override { return Files.count(path) != 0; }
  bool ReadFile(const std::string& path, std::vector<std::uint8_t>& bytes,
                std::string& error) override {
    ReadPaths.push_back(path);
    const auto it = Files.find(path);
    if (it == Files.end()) {
      error = "No such file or directory";
      return false;
    }
    bytes = it->second;
    return true;
  }
  std::uint64_t TickMs() override { return Now; }
  // Decodes in two steps: the header gives the size, then the pixels go straight into the bitmap.
  // If the second step fails the bitmap has already been sized, yet the corrupt-data test expects
  // a width of 0, so clearing it is left to the calling code.
  bool DecodePng(const std::uint8_t* data, std::size_t size, TBitmap& picture,
                 std::string& error) override {
    ++Decodes;
#if HALVEK_HAVE_PNG
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, data, size)) {
      error = image.message;
      return false;
    }
    image.format = PNG_FORMAT_BGR;
    // Must come before the finishing call, which writes into this memory. The row stride of 0
    // passed there means tightly packed rows, 3 bytes per pixel in blue, green, red order.
    picture.SetSize(static_cast<int>(image.width), static_cast<int>(image.height));
    if (!png_image_finish_read(&image, nullptr, picture.Data(), 0, nullptr)) {
      error = image.message;
      png_image_free(&image);
      return false;
    }
    return true;
#else
    (void)data;
    (void)size;
    (void)picture;
    // The picture stays untouched here, and the tests that need decoded pixels are compiled out
    // under the same condition.
    error = "no PNG decoder in this build";
    return false;
#endif
  }
  void ShowModal(TSplashForm& form) override {
    ++Shows;
    if (Modal) Modal(form);
  }
};

// The returned pointer owns the form. The host is passed by reference and should be declared
// first, so that it outlives the form.
std::unique_ptr<TSplashForm> Create(TFakeSplashHost& host, std::uint32_t ms = 3000) {
  return TSplashForm::CreateSplash(host, "HALVEK", kVersion, ms);
}

// ---- the window as built ----

TEST(SplashForm, WindowPictureLabelAndTimerAsBuilt) {
  TFakeSplashHost host;
  const auto form = Create(host);
  EXPECT_EQ(form->BorderStyle, bsNone);
  EXPECT_EQ(form->Position, poScreenCenter);
  EXPECT_EQ(form->Color, 0x000000u);
  EXPECT_EQ(form->FormStyle, fsStayOnTop);
  EXPECT_EQ(form->ClientWidth, 960);
  EXPECT_EQ(form->ClientHeight, 540);
  EXPECT_EQ(form->ModalResult, mrNone);

  const TSplashImage& image = form->FImage;
  EXPECT_EQ(image.Align, alClient);
  EXPECT_EQ(image.Left, 0);
  EXPECT_EQ(image.Top, 0);
  EXPECT_EQ(image.Width, 960);
  EXPECT_EQ(image.Height, 540);
  EXPECT_TRUE(image.Stretch);
  EXPECT_TRUE(image.Proportional);
  EXPECT_FALSE(image.Center);

  const TSplashLabel& title = form->FLblTitle;
  EXPECT_TRUE(title.Transparent);
  EXPECT_EQ(title.Alignment, taCenter);
  EXPECT_EQ(title.Left, 20);
  EXPECT_EQ(title.Width, 920);
  EXPECT_EQ(title.Top, 489);  // 540 x 0.905 = 488.7
  EXPECT_EQ(title.Height, 36);
  EXPECT_EQ(title.Caption, std::string("HALVEK  -  v") + kVersion);
  EXPECT_EQ(title.Font.Name, "Segoe UI");
  EXPECT_EQ(title.Font.Size, 15);
  EXPECT_TRUE(title.Font.Bold);
  EXPECT_EQ(title.Font.Color, 0x5AF5FFu);

  EXPECT_EQ(form->FTimer.Interval, 3000u);
  EXPECT_TRUE(form->FTimer.Enabled);
  EXPECT_EQ(form->FTimer.StartedMs, 7000u) << "the display time starts at construction";
}

// Upper-casing applies to the title alone: "1.0-beta" keeps its small letters. An empty title
// still gets the separator, which leaves two leading spaces.
TEST(SplashForm, TitleIsUpperCasedAndFormatted) {
  struct TCase {
    const char* Title;
    const char* Version;
    std::string Shown;
  };
  const TCase cases[] = {
      {"Halvek", kVersion, std::string("HALVEK  -  v") + kVersion},
      {"halvek", kVersion, std::string("HALVEK  -  v") + kVersion},
      {"HALVEK", kVersion, std::string("HALVEK  -  v") + kVersion},
      {"Grid 2", "1.0-beta", "GRID 2  -  v1.0-beta"},
      {"", "7", "  -  v7"},
  };
  for (const TCase& c : cases) {
    TFakeSplashHost host;
    const auto form = TSplashForm::CreateSplash(host, c.Title, c.Version, 3000);
    EXPECT_EQ(form->FLblTitle.Caption, c.Shown) << c.Title;
  }
}

// ---- fit and anchor ----

TEST(SplashFit, LargestUndistortedSizeAnchoredTopLeft) {
  struct TCase {
    const char* What;
    int W, H;
    int FitW, FitH;
  };
  // The side that would overflow first sets the scale and the other is cut down to whole pixels:
  // 1600 x 901 gives 540 x 1600 / 901 = 958.9, so 958 and not 959. It never drops below one pixel:
  // 8000 x 1 would be 0.12 high and becomes 1.
  const TCase cases[] = {
      // 959.49 wide at full height: a whole pixel less, never stretched.
      {"1672x941, a hair taller than 16:9", 1672, 941, 959, 540},
      {"exactly 16:9, smaller", 640, 360, 960, 540},
      {"exactly 16:9, larger", 3840, 2160, 960, 540},
      {"wide", 1920, 540, 960, 270},
      {"wide and small", 100, 10, 960, 96},
      {"tall", 540, 1080, 270, 540},
      {"tall and small", 9, 27, 180, 540},
      {"square", 100, 100, 540, 540},
      {"a little taller than 16:9", 1600, 901, 958, 540},
      {"one pixel", 1, 1, 540, 540},
      {"a line across", 8000, 1, 960, 1},
      {"a line down", 1, 8000, 1, 540},
  };
  for (const TCase& c : cases) {
    const TSplashRect r = FitPicture(c.W, c.H, 960, 540);
    // Left and Top are part of the comparison, so a centred picture would fail even with the right
    // size.
    EXPECT_EQ(r, (TSplashRect{0, 0, c.FitW, c.FitH})) << c.What;
    // Nothing spills over and one side always touches the window's edge.
    EXPECT_LE(r.Right, 960) << c.What;
    EXPECT_LE(r.Bottom, 540) << c.What;
    EXPECT_TRUE(r.Right == 960 || r.Bottom == 540) << c.What;
  }
  // With no size there is no ratio to divide by, so the answer is the empty rectangle. A single
  // zero side is enough, as the next line shows.
  EXPECT_EQ(FitPicture(0, 0, 960, 540), TSplashRect{});
  EXPECT_EQ(FitPicture(0, 50, 960, 540), TSplashRect{});
}

// A picture set straight into the form (the host's decoding is tested apart).
void SetPicture(TSplashForm& form, int w, int h, const std::function<TColor(int, int)>& pixel) {
  // The form already exists at this point. The tests still get the right rectangle, because
  // PictureRect goes by the picture's present size and not by one stored at creation.
  form.FImage.Picture.SetSize(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) form.FImage.Picture.Canvas().SetPixel(x, y, pixel(x, y));
}

TEST(SplashPaint, WidePictureFillsTheTopAndLeavesBlackBelow) {
  TFakeSplashHost host;
  const auto form = Create(host);
  // 2:1, red on the left, blue on the right: 960 x 480 at the top.
  SetPicture(*form, 4, 2, [](int x, int) { return x < 2 ? 0xFF0000u : 0x0000FFu; });
  // 960 / 4 = 240 window pixels for each picture pixel, so the height is 2 x 240 = 480 and the
  // colours meet at x = 480. Columns 479 and 480 are both expected pure, so enlarging must not
  // blend neighbours.
  ASSERT_EQ(form->PictureRect(), (TSplashRect{0, 0, 960, 480}));
  // Handed over without a size: PaintSplash has to give it the client area's dimensions, which the
  // two assertions below confirm.
  TBitmap window;
  PaintSplash(*form, window);
  ASSERT_EQ(window.Width(), 960);
  ASSERT_EQ(window.Height(), 540);
  EXPECT_EQ(window.Pixel(0, 0), 0xFF0000u);
  EXPECT_EQ(window.Pixel(479, 479), 0xFF0000u);
  EXPECT_EQ(window.Pixel(480, 0), 0x0000FFu);
  EXPECT_EQ(window.Pixel(959, 479), 0x0000FFu);
  for (int x : {0, 480, 959}) {
    EXPECT_EQ(window.Pixel(x, 480), 0u) << x;
    EXPECT_EQ(window.Pixel(x, 539), 0u) << x;
  }
}

TEST(SplashPaint, TallPictureSitsLeftWithBlackToTheRight) {
  TFakeSplashHost host;
  const auto form = Create(host);
  SetPicture(*form, 1, 2, [](int, int) { return 0x00FF00u; });
  // Height is the limit here: 540 / 2 = 270 for each picture pixel, so column 269 is the last
  // green one and 270 the first black one.
  ASSERT_EQ(form->PictureRect(), (TSplashRect{0, 0, 270, 540}));
  TBitmap window;
  PaintSplash(*form, window);
  EXPECT_EQ(window.Pixel(0, 0), 0x00FF00u);
  EXPECT_EQ(window.Pixel(269, 539), 0x00FF00u);
  EXPECT_EQ(window.Pixel(270, 0), 0u);
  EXPECT_EQ(window.Pixel(959, 270), 0u);
}

TEST(SplashPaint, ShrinkingAveragesInsteadOfPickingPixels) {
  TFakeSplashHost host;
  const auto form = Create(host);
  // One-pixel stripes at twice the window size: picking would show only one
  // of the two colours.
  SetPicture(*form, 1920, 1080, [](int x, int) { return (x & 1) ? 0xFFFFFFu : 0x000000u; });
  TBitmap window;
  PaintSplash(*form, window);
  for (int x : {0, 1, 300, 959}) {
    const TColor c = window.Pixel(x, 200);
    // Each window pixel covers two columns, one black and one white: (0 + 255) / 2 = 127.5. The
    // tolerance of 1 accepts rounding either way, while picking a single column would give 0 or
    // 255.
    EXPECT_NEAR(RedOf(c), 128, 1) << x;
    EXPECT_EQ(RedOf(c), GreenOf(c));
    EXPECT_EQ(GreenOf(c), BlueOf(c));
  }
}

TEST(SplashPaint, NoPictureIsAllBackground) {
  TFakeSplashHost host;
  const auto form = Create(host);
  EXPECT_EQ(form->PictureRect(), TSplashRect{});
  TBitmap window(960, 540);
  // Filled with a colour the splash does not use, so any spot that PaintSplash leaves alone shows
  // up. A fresh bitmap could be black already and prove nothing.
  window.Canvas().BrushColor = 0x123456;
  window.Canvas().FillRect(0, 0, 960, 540);
  PaintSplash(*form, window);
  // A step of 7 keeps the check quick and still meets the far edges: 7 x 77 = 539 is the last row
  // and 7 x 137 = 959 the last column.
  for (int y = 0; y < 540; y += 7)
    for (int x = 0; x < 960; x += 7) ASSERT_EQ(window.Pixel(x, y), 0u) << x << "," << y;
}

// ---- closing ----

TEST(SplashClose, EnterEscapeAndSpaceCloseOtherKeysDoNot) {
  for (const int key : {vk::Return, vk::Escape, vk::Space}) {
    TFakeSplashHost host;
    const auto form = Create(host);
    form->KeyDown(key, 0);
    EXPECT_EQ(form->ModalResult, mrOk) << key;
    // Closing also has to stop the timer, otherwise a later tick would act on a form that is
    // already closed.
    EXPECT_FALSE(form->FTimer.Enabled) << key;
  }
  const int ignored[] = {vk::A, vk::Left, vk::Up, vk::Control, vk::F11, 0x10 /* Shift */,
                         0x0A,  0x0C,     0x0E,   0x1A,        0x1C,    0x1F,
                         0x21,  'Q',      0xFF};
  for (const int key : ignored) {
    TFakeSplashHost host;
    const auto form = Create(host);
    // Shift and Ctrl are held as well, so a modifier must not turn an ignored key into a closing
    // one.
    form->KeyDown(key, ssShift | ssCtrl);
    EXPECT_EQ(form->ModalResult, mrNone) << key;
    EXPECT_TRUE(form->FTimer.Enabled) << key;
    // ... and the time still ends it.
    form->TimerTick(host.Now + 3000);
    EXPECT_EQ(form->ModalResult, mrOk) << key;
  }
}

TEST(SplashClose, ClickOnTitlePictureOrFormCloses) {
  struct TCase {
    const char* Where;
    int X, Y;
  };
  // The title covers x 20 to 939 and y 489 to 524. So y = 530 falls below it and x = 5 to its
  // left, both on the picture, while (960, 540) is one past the last pixel and still has to close
  // the splash.
  const TCase cases[] = {
      {"title text", 480, 500},     {"title's left edge", 20, 489},
      {"picture", 10, 10},          {"picture below the title", 480, 530},
      {"beside the title", 5, 500}, {"outside the client area", 960, 540},
  };
  for (const TCase& c : cases) {
    TFakeSplashHost host;
    const auto form = Create(host);
    form->Click(c.X, c.Y);
    EXPECT_EQ(form->ModalResult, mrOk) << c.Where;
    EXPECT_FALSE(form->FTimer.Enabled) << c.Where;
  }
}

TEST(SplashClose, ClickReachesTheControlUnderThePointer) {
  // Only the title and the picture are bound: which one hears the click?
  TFakeSplashHost host;
  const auto form = Create(host);
  form->FImage.OnClick = nullptr;
  // The form's own handler goes too. If it stayed, a click passed on from the unbound picture
  // could close the splash and hide which control was hit.
  form->OnClick = nullptr;
  form->Click(10, 10);
  EXPECT_EQ(form->ModalResult, mrNone) << "the picture is not bound any more";
  // The picture fills the whole window, so this point lies inside both controls and the title has
  // to win.
  form->Click(480, 500);
  EXPECT_EQ(form->ModalResult, mrOk) << "the title lies over the picture";
}

TEST(SplashClose, TimerFiresOnceItsIntervalHasPassed) {
  TFakeSplashHost host;
  const auto form = Create(host);
  EXPECT_EQ(form->MsUntilTimer(7000), 3000u);
  // Started at 7000 with an interval of 3000, the timer is due at 10000. One millisecond earlier a
  // tick does nothing; at exactly 10000 it fires.
  EXPECT_EQ(form->MsUntilTimer(9999), 1u);
  form->TimerTick(9999);
  EXPECT_EQ(form->ModalResult, mrNone);
  EXPECT_EQ(form->MsUntilTimer(10000), 0u);
  form->TimerTick(10000);
  EXPECT_EQ(form->ModalResult, mrOk);
  EXPECT_FALSE(form->FTimer.Enabled);
  // A stopped timer answers with the largest value, not 0, since 0 means "due now" and would keep
  // a waiting loop spinning.
  EXPECT_EQ(form->MsUntilTimer(20000), UINT32_MAX);
}

TEST(SplashClose, ZeroDurationWaitsForTheUser) {
  TFakeSplashHost host;
  const auto form = Create(host, 0);
  // Taken as an ordinary interval, 0 would be due at once. Here it means no time limit, so even a
  // tick 1000 seconds later leaves the form open.
  form->TimerTick(host.Now + 1'000'000);
  EXPECT_EQ(form->ModalResult, mrNone);
  form->KeyDown(vk::Space, 0);
  EXPECT_EQ(form->ModalResult, mrOk);
}

TEST(SplashShow, ShowsModallyOnceAndReturns) {
  TFakeSplashHost host;
  const TSplashForm* seen = nullptr;
  host.Modal = [&](TSplashForm& form) {
    seen = &form;
    form.TimerTick(host.Now + 3000);
    EXPECT_EQ(form.ModalResult, mrOk);
  };
  ShowSplash(host, "Halvek", kVersion, 3000);
  EXPECT_EQ(host.Shows, 1);
  // Compared with null and nothing more: ShowSplash gives no form back, so the pointer must not be
  // followed once it has returned.
  EXPECT_NE(seen, nullptr);
}

// ---- built-in resources ----

TEST(SplashResources, RegisteredBytesAreFoundByName) {
  // Static because the registry keeps the pointer and does not copy, as the comparison with
  // r->Data shows. The bytes must outlive every later lookup.
  static const std::uint8_t kBytes[] = {1, 2, 3};
  static const std::uint8_t kOther[] = {9};
  EXPECT_TRUE(RegisterEmbeddedResource("SPLASH_TEST_RES", kBytes, sizeof kBytes));
  EXPECT_FALSE(RegisterEmbeddedResource("SPLASH_TEST_RES", kOther, sizeof kOther));
  const TEmbeddedResource* r = FindEmbeddedResource("SPLASH_TEST_RES");
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->Data, kBytes) << "the first registration stays";
  EXPECT_EQ(r->Size, 3u);
  // One letter short of a registered name: the lookup needs the whole name, not a prefix. A null
  // name is answered with null as well.
  EXPECT_EQ(FindEmbeddedResource("SPLASH_TEST_RE"), nullptr);
  EXPECT_EQ(FindEmbeddedResource(nullptr), nullptr);
  // The test program has no picture built in; only the game has.
  EXPECT_EQ(FindEmbeddedResource("SPLASH_IMG"), nullptr);
}

// ---- which files are read at all ----

TEST(SplashFile, OnlyRegularFilesUpTo32MiBAreRead) {
  struct TCase {
    bool Regular;
    std::uint64_t Size;
    const char* Refusal;  // in the reason; null: read
  };
  // The limit itself, 32 x 1048576 = 33554432 bytes, is still allowed and one byte more is not. An
  // empty regular file passes here too; it is turned away later, when its contents are checked as
  // a PNG.
  const TCase cases[] = {
      {true, 0, nullptr},
      {true, 32u << 20, nullptr},
      {true, (32u << 20) + 1, "file of 33554433 bytes is too large (at most 33554432)"},
      {true, ~std::uint64_t{0}, "too large"},
      {false, 0, "not a regular file"},
      {false, 100, "not a regular file"},
  };
  for (const TCase& c : cases) {
    std::string error;
    const bool read = SplashFileReadable(c.Regular, c.Size, error);
    const std::string tag =
        std::string(c.Regular ? "regular, " : "not regular, ") + std::to_string(c.Size) + " bytes";
    EXPECT_EQ(read, c.Refusal == nullptr) << tag << ": " << error;
    if (c.Refusal != nullptr) {
      EXPECT_NE(error.find(c.Refusal), std::string::npos) << tag << ": " << error;
    }
  }
}

#if HALVEK_HAVE_PNG

// A file that cannot be opened gives an empty vector and no error, so callers have to test for
// emptiness where a missing file matters.
std::vector<std::uint8_t> ReadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Owns a fresh directory and deletes it with its contents at the end of the scope. If it could not
// be created, Path() is empty and nothing is deleted.
class TTempDir {
 public:
  TTempDir() {
    // A writable array, not a pointer to a literal, because mkdtemp replaces the X's in place.
    char pattern[] = "/tmp/halvek-splash-XXXXXX";
    const char* made = mkdtemp(pattern);
    if (made != nullptr) FPath = made;
  }
  ~TTempDir() {
    std::error_code ec;
    // The error_code overload reports failure without throwing, which matters inside a destructor.
    if (!FPath.empty()) std::filesystem::remove_all(FPath, ec);
  }
  const std::filesystem::path& Path() const { return FPath; }

 private:
  std::filesystem::path FPath;
};

// A real PNG of one colour (or two halves, left and right).
std::vector<std::uint8_t> Png(int w, int h, TColor left, TColor right) {
  TBitmap b(w, h);
  b.Canvas().BrushColor = left;
  // Integer halving: with an odd width the extra column goes to the right half.
  b.Canvas().FillRect(0, 0, w / 2, h);
  b.Canvas().BrushColor = right;
  b.Canvas().FillRect(w / 2, 0, w, h);
  TTempDir dir;
  const auto path = dir.Path() / "p.png";
  if (!WritePng(path.string(), b)) return {};
  // The bytes are in the returned vector before dir is destroyed and takes the file with it.
  return ReadBytes(path);
}

std::vector<std::uint8_t> Png(int w, int h, TColor c) {
  return Png(w, h, c, c);
}

// The default ExePath with its last part replaced by splash.png. Change one and the other must
// follow.
constexpr const char* kBeside = "/opt/halvek/bin/splash.png";

TEST(SplashSource, ResourceComesFirstAndTheFileIsNotEvenRead) {
  TFakeSplashHost host;
  // Same size but another colour than the file, so the pixel alone tells which source was used.
  host.Resources["SPLASH_IMG"] = Png(32, 18, 0x00FF00);
  host.Files[kBeside] = Png(32, 18, 0xFF0000);
  const auto form = Create(host);
  ASSERT_EQ(form->FImage.Picture.Width(), 32);
  EXPECT_EQ(form->FImage.Picture.Pixel(5, 5), 0x00FF00u);
  EXPECT_TRUE(host.ReadPaths.empty());
}

TEST(SplashSource, FileBesideTheExecutableWhenNothingIsBuiltIn) {
  TFakeSplashHost host;
  host.Files[kBeside] = Png(40, 30, 0xFF0000, 0x0000FF);
  // Neither the working directory's file nor one beside a link counts.
  host.Files["splash.png"] = Png(40, 30, 0x00FF00);
  host.Files["./splash.png"] = Png(40, 30, 0x00FF00);
  const auto form = Create(host);
  EXPECT_EQ(host.ReadPaths, std::vector<std::string>{kBeside});
  ASSERT_EQ(form->FImage.Picture.Width(), 40);
  EXPECT_EQ(form->FImage.Picture.Pixel(0, 0), 0xFF0000u);
  EXPECT_EQ(form->FImage.Picture.Pixel(39, 29), 0x0000FFu);
  // Height limits a 4:3 picture: 540 x 40 / 30 = 720 wide.
  EXPECT_EQ(form->PictureRect(), (TSplashRect{0, 0, 720, 540}));
}

TEST(SplashSource, NoResourceNoFileNoPictureNoComplaint) {
  struct TCase {
    const char* What;
    std::string Exe;
  };
  const TCase cases[] = {{"nothing beside the executable", "/opt/halvek/bin/halvek"},
                         {"executable path unknown", ""},
                         {"bare executable name", "halvek"}};
  for (const TCase& c : cases) {
    TFakeSplashHost host;
    host.ExePath = c.Exe;
    // A decoy: with an empty path or a bare name there is no directory to look in, and the search
    // must not fall back to the working directory.
    host.Files["splash.png"] = Png(8, 8, 0x00FF00);  // in the working directory
    testing::internal::CaptureStderr();
    const auto form = Create(host);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << c.What;
    EXPECT_EQ(form->FImage.Picture.Width(), 0) << c.What;
    EXPECT_TRUE(host.ReadPaths.empty()) << c.What;
    EXPECT_EQ(form->FLblTitle.Caption, std::string("HALVEK  -  v") + kVersion) << c.What;
  }
}

// Broken pictures: the splash comes up black with its title, one line on
// stderr names the source and the cause, and start-up goes on.
TEST(SplashSource, BrokenPictureGivesBlackSplashAndOneLine) {
  const std::vector<std::uint8_t> good = Png(64, 36, 0xFFFFFF);
  std::vector<std::uint8_t> badCrc = good;
  // The closing chunk takes the last 12 bytes and the checksum before it 4 more, so 20 from the
  // end still hits data. Chunk lengths stay right, which is why this case alone gets as far as the
  // decoder.
  badCrc[good.size() - 20] ^= 0x55;  // inside the image data
  // A header claiming 100000 x 100000 pixels: refused before decoding.
  std::vector<std::uint8_t> huge(good.begin(), good.begin() + 33);
  // The 8-byte signature and the 25-byte header chunk make up the 33 bytes kept, with width at
  // offset 16 and height at 20, high byte first: 00 01 86 A0 is 100000.
  for (int i : {16, 20}) {
    huge[i] = 0x00;
    huge[i + 1] = 0x01;
    huge[i + 2] = 0x86;
    huge[i + 3] = 0xA0;
  }
  // The first chunk after the header promises nearly 2 GB: a decoder that
  // reads past the end would spin through them.
  std::vector<std::uint8_t> longChunk = good;
  // Offset 33 is the high byte of the next chunk's length, directly after signature and header.
  longChunk[33] = 0x7F;
  struct TCase {
    const char* What;
    std::vector<std::uint8_t> Bytes;
    bool Decoded;  // reaches the decoder
  };
  // The cuts fall at different depths: 20 bytes end right after the width, and 40 end inside the
  // length and type of the second chunk. Taking off 12 bytes removes exactly the end chunk and
  // leaves the image data whole.
  const TCase cases[] = {
      {"zero bytes", {}, false},
      {"not a PNG", {'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0, 0, 0}, false},
      {"signature only", std::vector<std::uint8_t>(good.begin(), good.begin() + 8), false},
      {"cut in the header", std::vector<std::uint8_t>(good.begin(), good.begin() + 20), false},
      {"cut after the header", std::vector<std::uint8_t>(good.begin(), good.begin() + 40), false},
      {"cut in half", std::vector<std::uint8_t>(good.begin(), good.begin() + good.size() / 2),
       false},
      {"end chunk missing", std::vector<std::uint8_t>(good.begin(), good.end() - 12), false},
      {"chunk longer than the file", longChunk, false},
      {"corrupt image data", badCrc, true},
      {"too large", huge, false},
  };
  for (const bool builtIn : {false, true}) {
    for (const TCase& c : cases) {
      TFakeSplashHost host;
      if (builtIn)
        host.Resources["SPLASH_IMG"] = c.Bytes;
      else
        host.Files[kBeside] = c.Bytes;
      testing::internal::CaptureStderr();
      // No modal script is set, so this returns straight away; that it was shown at all is read
      // from Shows.
      ShowSplash(host, "HALVEK", kVersion, 3000);
      const std::string err = testing::internal::GetCapturedStderr();
      const std::string tag = std::string(c.What) + (builtIn ? " (built in)" : " (file)");
      EXPECT_EQ(host.Shows, 1) << tag << ": start-up must go on";
      // Has to be checked before the second form is created below, which sends the same bytes
      // through the host again and raises the count.
      EXPECT_EQ(host.Decodes, c.Decoded ? 1 : 0) << tag;
      ASSERT_FALSE(err.empty()) << tag;
      // The first line break must also be the last character, which rules out both a second line
      // and a missing end of line.
      EXPECT_EQ(err.find('\n'), err.size() - 1) << tag << ": one line, got: " << err;
      EXPECT_NE(err.find(builtIn ? "built-in SPLASH_IMG" : kBeside), std::string::npos)
          << tag << ": " << err;
      // The cause follows the source.
      EXPECT_GT(err.size(), err.find(": ", err.find(builtIn ? "SPLASH_IMG" : "splash.png")) + 3)
          << tag << ": " << err;

      // ShowSplash does not hand out its form, so another is built to look at. Capturing again
      // keeps its repeated message out of the test output.
      testing::internal::CaptureStderr();
      const auto form = TSplashForm::CreateSplash(host, "HALVEK", kVersion, 3000);
      testing::internal::GetCapturedStderr();
      EXPECT_EQ(form->FImage.Picture.Width(), 0) << tag;
      EXPECT_EQ(form->PictureRect(), TSplashRect{}) << tag;
      EXPECT_EQ(form->FLblTitle.Caption, std::string("HALVEK  -  v") + kVersion) << tag;
      TBitmap window;
      PaintSplash(*form, window);
      EXPECT_EQ(window.Pixel(0, 0), 0u) << tag;
      EXPECT_EQ(window.Pixel(480, 270), 0u) << tag;
    }
  }
}

TEST(SplashSource, UnreadableFileIsReportedLikeABrokenOne) {
  // Exists but cannot be read (say, no permission).
  class TUnreadable : public TFakeSplashHost {
    bool ReadFile(const std::string& path, std::vector<std::uint8_t>&,
                  std::string& error) override {
      ReadPaths.push_back(path);
      error = "Permission denied";
      return false;
    }
  } host;
  // The entry makes FileExists say yes; its good bytes are never delivered, because the override
  // fails first.
  host.Files[kBeside] = Png(8, 8, 0xFFFFFF);
  testing::internal::CaptureStderr();
  const auto form = Create(host);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find(kBeside), std::string::npos) << err;
  EXPECT_NE(err.find("Permission denied"), std::string::npos) << err;
  EXPECT_EQ(form->FImage.Picture.Width(), 0);
}

TEST(SplashSource, LoadRefusesOversizedHeadersBeforeDecoding) {
  struct TCase {
    std::uint32_t W, H;
    bool Accepted;
  };
  // 8192 x 2048 and 4096 x 4096 both come to 16777216 pixels and pass. 4097 x 4096 is over that
  // although each side is allowed, and 8193 x 1 is tiny in area but too long. 0x80000000 would
  // turn negative in a signed 32-bit integer.
  const TCase cases[] = {{8192, 2048, true},     {4096, 4096, true},  {8193, 1, false},
                         {1, 8193, false},       {4097, 4096, false}, {0, 10, false},
                         {0x80000000u, 1, false}};
  for (const TCase& c : cases) {
    std::vector<std::uint8_t> bytes = Png(2, 2, 0x808080);
    // PNG stores numbers high byte first, so the shift runs 24, 16, 8, 0: 8192 is written as 00 00
    // 20 00.
    for (int i = 0; i < 4; ++i) {
      bytes[16 + i] = static_cast<std::uint8_t>(c.W >> (24 - 8 * i));
      bytes[20 + i] = static_cast<std::uint8_t>(c.H >> (24 - 8 * i));
    }
    TFakeSplashHost host;
    TBitmap picture;
    std::string error;
    // The bytes no longer match their size, so the decoder fails either way;
    // what matters is whether it was asked.
    LoadSplashPng(host, bytes.data(), bytes.size(), picture, error);
    EXPECT_EQ(host.Decodes, c.Accepted ? 1 : 0) << c.W << " x " << c.H << ": " << error;
    EXPECT_EQ(picture.Width(), 0);
  }
}

// ---- the artwork ----

TEST(SplashArtwork, CommittedFilesAreTheGeneratorsOutput) {
  const std::filesystem::path source = HALVEK_SOURCE_DIR;
  TTempDir dir;
  ASSERT_FALSE(dir.Path().empty());
  // The quotes keep paths with spaces together when the shell splits the command.
  const std::string command =
      std::string("\"") + HALVEK_MAKE_ARTWORK + "\" \"" + dir.Path().string() + "\"";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  std::vector<std::string> files = {"splash.png"};
  for (int size : {16, 32, 48, 64, 128, 256})
    files.push_back("icons/halvek-" + std::to_string(size) + ".png");
  for (const std::string& f : files) {
    const auto committed = ReadBytes(source / "assets" / f);
    ASSERT_FALSE(committed.empty()) << f << " is missing from assets/";
    // Compared byte for byte, so the generator must give identical files on each run, compression
    // included. Comparing inside EXPECT_TRUE prints the advice below on failure and not the file
    // contents.
    EXPECT_TRUE(committed == ReadBytes(dir.Path() / f))
        << "assets/" << f << " differs from what make_artwork draws now; "
        << "rebuild it with the 'artwork' target";
  }
}

TEST(SplashArtwork, BuiltInPictureIsTheWindowsSizeTwentyFourBit) {
  const auto bytes = ReadBytes(std::filesystem::path(HALVEK_SOURCE_DIR) / "assets/splash.png");
  // Signature and header together take 33 bytes; this makes the reads at offsets 24 and 25 valid.
  ASSERT_GE(bytes.size(), 33u);
  TFakeSplashHost host;
  // The test program has no picture linked in, so the committed file is offered under the resource
  // name to take the same path.
  host.Resources["SPLASH_IMG"] = bytes;
  const auto form = Create(host);
  // Stored as large as it is shown, and no larger.
  EXPECT_EQ(form->FImage.Picture.Width(), 960);
  EXPECT_EQ(form->FImage.Picture.Height(), 540);
  EXPECT_EQ(bytes[24], 8) << "bit depth";
  EXPECT_EQ(bytes[25], 2) << "colour type: RGB, no alpha";
  EXPECT_EQ(form->PictureRect(), (TSplashRect{0, 0, 960, 540}));
  // The browser places it from the header alone; it must land as here.
  int w = 0, h = 0;
  std::string error;
  // Reads the size from the header without decoding. The rectangle worked out from those two
  // numbers must equal the one from the decoded picture.
  ASSERT_TRUE(CheckSplashPng(bytes.data(), bytes.size(), w, h, error)) << error;
  EXPECT_EQ(form->PictureRect(w, h), form->PictureRect());
}

#endif  // HALVEK_HAVE_PNG

}  // namespace
}  // namespace halvek

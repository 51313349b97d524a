/*
 * Shows a start-up window with a scaled picture and a title line until a timer, click or key
 * closes it. ShowSplash drives the sequence: CreateSplash builds the form, loads the picture and
 * starts the clock, then the host runs it modally and the form's ModalResult is the answer.
 * Picture bytes come from a built-in resource or a file beside the executable and pass
 * CheckSplashPng before the host decodes them. The host feeds clicks, keys and ticks to the form,
 * whose bound handlers all end in Close. PaintSplash draws the background and the picture through
 * PictureRect and StretchArea.
 */
#include "splash/splash.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <vector>

#include "platform/splash_host.h"

namespace halvek {

namespace {

constexpr const char* kFileName = "splash.png";

constexpr int kClientWidth = 960;
constexpr int kClientHeight = 540;
constexpr TColor kTitleColor = 0x5AF5FF;

constexpr std::uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
// Signature, chunk length and type, the 13 header bytes and their CRC.
constexpr std::size_t kPngHeaderBytes = 8 + 8 + 13 + 4;

// Needs four readable bytes at p. Each byte is widened before its shift, because a plain uint8_t
// promotes to signed int and a top byte of 0x80 or more would not fit after shifting by 24. Bytes
// 00 00 03 C0 give 3 * 256 + 192 = 960.
std::uint32_t BigEndian32(const std::uint8_t* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
         std::uint32_t{p[3]};
}

// A chunk type for messages: four letters, anything else escaped.
std::string ChunkName(const std::uint8_t* type) {
  std::string name;
  for (int i = 0; i < 4; ++i) {
    // The type comes straight from the picture's bytes, so a control character could otherwise end
    // up in the report line. A byte of 7 becomes the four characters \x07, which with the
    // terminator fit in hex.
    const std::uint8_t ch = type[i];
    if ((ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z')) {
      name += static_cast<char>(ch);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", ch);
      name += hex;
    }
  }
  return name;
}

// The folder part of a path, separator included; empty when it has none.
std::string FolderOf(const std::string& path) {
  // Both separators count and the last one wins: "/opt/game/halvek" gives "/opt/game/", while a
  // bare "halvek" gives an empty string, which LoadPicture takes as having no folder to look in.
  const std::size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The report is one line whatever the decoder said.
std::string OneLine(std::string s) {
  // Line breaks become spaces first, so the trimming below also removes a trailing newline: "bad
  // data\r\n" ends up as "bad data". Text made only of breaks and spaces becomes empty and gets
  // the fallback wording.
  for (char& ch : s)
    if (ch == '\n' || ch == '\r') ch = ' ';
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s.empty() ? std::string("unknown failure") : s;
}

// A picture that cannot be had leaves the window black; start-up goes on.
void LoadPicture(TSplashHost& host, TBitmap& picture) {
  std::string source, error;
  bool ok = true;
  try {
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
    // A built-in picture settles the matter: if its bytes turn out bad, the failure is reported
    // and the file is not tried instead.
    if (host.FindResource(kSplashResourceName, data, size)) {
      source = std::string("built-in ") + kSplashResourceName;
      ok = LoadSplashPng(host, data, size, picture, error);
    } else {
      // Only beside the executable: never a file from the working directory.
      const std::string exe = host.ExecutablePath();
      const std::string folder = FolderOf(exe);
      // No folder or no file is not treated as a problem: both returns leave silently, with the
      // picture still empty as the new form made it. Only a picture that was found but could not
      // be used gets a report.
      if (folder.empty()) return;
      source = folder + kFileName;
      if (!host.FileExists(source)) return;
      std::vector<std::uint8_t> bytes;
      ok = host.ReadFile(source, bytes, error) &&
           LoadSplashPng(host, bytes.data(), bytes.size(), picture, error);
    }
  } catch (const std::exception& e) {
    // An exception from the host or from an allocation is turned into an ordinary failure here, so
    // it shares the clean-up and the report below.
    ok = false;
    error = e.what();
  }
  if (ok) return;
  // An exception can leave a half-filled bitmap behind; emptying it makes PictureRect return an
  // empty rectangle, so nothing of it is painted.
  picture.SetSize(0, 0);
  host.ReportProblem("halvek: cannot show splash picture " + source + ": " + OneLine(error));
}

// Box-filter weights of one axis: destination cell k covers source cells
// First[k] .. First[k] + Count[k] - 1, with weights from Offset[k] on that
// add up to the source length.
struct TAxis {
  std::vector<int> First, Count;
  std::vector<std::uint32_t> Weights;
  std::vector<std::size_t> Offset;
};

// Both lengths must be positive, since dst divides. For src 3 and dst 2, cell 0 spans [0, 3) and
// takes source cells 0 and 1 with weights 2 and 1; cell 1 spans [3, 6) and takes cells 1 and 2
// with weights 1 and 2. Each set adds up to 3, the source length.
TAxis AreaAxis(int src, int dst) {
  TAxis a;
  a.First.resize(dst);
  a.Count.resize(dst);
  a.Offset.resize(dst);
  // Measured in 1/dst of a source cell: source cell i spans
  // [i*dst, (i+1)*dst), destination cell k spans [k*src, (k+1)*src).
  const std::int64_t s = src, d = dst;
  for (int k = 0; k < dst; ++k) {
    const std::int64_t lo = k * s, hi = (k + 1) * s;
    const int first = static_cast<int>(lo / d);
    // The span's end is exclusive, hence hi - 1: with src 4 and dst 2, cell 0 ends at 4, and 4 / 2
    // would wrongly pull in source cell 2 with a weight of zero.
    const int last = static_cast<int>((hi - 1) / d);
    a.First[k] = first;
    a.Count[k] = last - first + 1;
    a.Offset[k] = a.Weights.size();
    for (int i = first; i <= last; ++i) {
      // The weight is the overlap of the two spans: the smaller end minus the larger start. It is
      // at least 1, because first and last were chosen to touch the destination span.
      const std::int64_t w =
          std::min<std::int64_t>((i + 1) * d, hi) - std::max<std::int64_t>(i * d, lo);
      a.Weights.push_back(static_cast<std::uint32_t>(w));
    }
  }
  return a;
}

}  // namespace

// Scales in two passes, across and then down, so a pixel costs the sum of its two cell counts
// rather than their product. Pixels hold three bytes, and the three channels are treated alike.
void StretchArea(const TBitmap& src, TBitmap& dst, const TSplashRect& rect) {
  const int sw = src.Width(), sh = src.Height();
  const int dw = rect.Width(), dh = rect.Height();
  if (sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0) return;
  // Clipping limits only which pixels are written. The weights are still built for the whole rect
  // and indexed from its own Left and Top, so a partly hidden picture keeps its scale and
  // position.
  const int x0 = std::max(rect.Left, 0), x1 = std::min(rect.Right, dst.Width());
  const int y0 = std::max(rect.Top, 0), y1 = std::min(rect.Bottom, dst.Height());
  if (x0 >= x1 || y0 >= y1) return;

  const TAxis ax = AreaAxis(sw, dw);
  const TAxis ay = AreaAxis(sh, dh);
  // Only the source rows the visible destination rows need.
  const int rowFirst = ay.First[y0 - rect.Top];
  // First never decreases along the axis, so the last visible row also needs the last source row.
  // The row range kept in mid therefore covers every index the vertical pass computes.
  const int rowLast = ay.First[y1 - 1 - rect.Top] + ay.Count[y1 - 1 - rect.Top] - 1;
  const int cols = x1 - x0;

  // Horizontal pass: averages times 256, kept in 16 bits for precision.
  std::vector<std::uint16_t> mid(static_cast<std::size_t>(rowLast - rowFirst + 1) * cols * 3);
  for (int sy = rowFirst; sy <= rowLast; ++sy) {
    const std::uint8_t* in = src.Row(sy);
    std::uint16_t* out = mid.data() + static_cast<std::size_t>(sy - rowFirst) * cols * 3;
    for (int x = x0; x < x1; ++x) {
      const int k = x - rect.Left;
      const std::uint32_t* w = ax.Weights.data() + ax.Offset[k];
      std::uint64_t acc[3] = {0, 0, 0};
      for (int j = 0; j < ax.Count[k]; ++j) {
        const std::uint8_t* p = in + static_cast<std::size_t>(ax.First[k] + j) * 3;
        acc[0] += std::uint64_t{p[0]} * w[j];
        acc[1] += std::uint64_t{p[1]} * w[j];
        acc[2] += std::uint64_t{p[2]} * w[j];
      }
      // The weights add up to sw, so dividing by it gives the average, and adding sw / 2 rounds to
      // nearest. A fully bright row gives 255 * 256 = 65280, which still fits in 16 bits.
      for (int c = 0; c < 3; ++c)
        *out++ = static_cast<std::uint16_t>((acc[c] * 256 + sw / 2) / static_cast<unsigned>(sw));
    }
  }
  // Vertical pass into the window.
  for (int y = y0; y < y1; ++y) {
    const int k = y - rect.Top;
    const std::uint32_t* w = ay.Weights.data() + ay.Offset[k];
    std::uint8_t* out = dst.Row(y) + static_cast<std::size_t>(x0) * 3;
    for (int i = 0; i < cols * 3; ++i) {
      std::uint64_t acc = 0;
      for (int j = 0; j < ay.Count[k]; ++j)
        acc +=
            std::uint64_t{
                mid[static_cast<std::size_t>(ay.First[k] + j - rowFirst) * cols * 3 + i]} *
            w[j];
      // Removes both the factor 256 from the first pass and the weight total sh in a single
      // rounded division, so the final value is rounded once here: 65280 * sh comes back as 255.
      const std::uint64_t denom = std::uint64_t{256} * static_cast<unsigned>(sh);
      out[i] = static_cast<std::uint8_t>(std::min<std::uint64_t>((acc + denom / 2) / denom, 255));
    }
  }
}

void TSplashHost::ReportProblem(const std::string& line) {
  std::fprintf(stderr, "%s\n", line.c_str());
  std::fflush(stderr);
}

std::string SplashTitleText(const std::string& title, const std::string& version) {
  std::string upper = title;
  // Only ASCII letters change, independent of the locale, and the bytes of multi-byte characters
  // pass through untouched. "halvek" and "1.2" give "HALVEK  -  v1.2".
  for (char& ch : upper)
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
  return upper + "  -  v" + version;
}

TSplashRect FitPicture(int pictureWidth, int pictureHeight, int clientWidth, int clientHeight) {
  if (pictureWidth <= 0 || pictureHeight <= 0 || clientWidth <= 0 || clientHeight <= 0) return {};
  // The products below can exceed an int, so they are formed in 64 bits.
  const std::int64_t pw = pictureWidth, ph = pictureHeight;
  const std::int64_t cw = clientWidth, ch = clientHeight;
  std::int64_t w, h;
  // Whole pixels, rounded down, so the size never spills over the window.
  if (pw * ch >= ph * cw) {
    // The picture is relatively at least as wide as the window, so the width fills it and the
    // height follows. In the other case a 1920 x 1200 picture in 960 x 540 has 1036800 < 1152000,
    // so the height is 540 and the width 1920 * 540 / 1200 = 864. The floor of 1 keeps a very thin
    // picture from vanishing.
    w = cw;
    h = std::max<std::int64_t>(1, ph * cw / pw);
  } else {
    h = ch;
    w = std::max<std::int64_t>(1, pw * ch / ph);
  }
  return {0, 0, static_cast<int>(w), static_cast<int>(h)};
}

bool CheckSplashPng(const std::uint8_t* data, std::size_t size, int& width, int& height,
                    std::string& error) {
  if (data == nullptr || size == 0) {
    error = "no data (0 bytes)";
    return false;
  }
  if (size < sizeof kPngSignature || !std::equal(kPngSignature, kPngSignature + 8, data)) {
    error = "not a PNG picture";
    return false;
  }
  // Must come before the fixed-offset reads below, which reach up to byte 23.
  if (size < kPngHeaderBytes) {
    error = "PNG cut short in its header";
    return false;
  }
  if (!std::equal(data + 12, data + 16, "IHDR")) {
    error = "PNG without its header chunk";
    return false;
  }
  const std::uint32_t w = BigEndian32(data + 16), h = BigEndian32(data + 20);
  if (w == 0 || h == 0 || w > 0x7FFFFFFFu || h > 0x7FFFFFFFu) {
    error = "PNG of " + std::to_string(w) + " x " + std::to_string(h) + " pixels";
    return false;
  }
  // Both limits matter: 8192 x 2048 is exactly the pixel limit and passes, while 8192 x 8192
  // respects the side limit but has four times too many pixels.
  if (w > static_cast<std::uint32_t>(kSplashMaxSide) ||
      h > static_cast<std::uint32_t>(kSplashMaxSide) ||
      std::int64_t{w} * std::int64_t{h} > kSplashMaxPixels) {
    error = "picture of " + std::to_string(w) + " x " + std::to_string(h) + " pixels is too large";
    return false;
  }
  // Every chunk must lie within the bytes and the end chunk must be there:
  // some decoders read on past the end of a cut file, inflating whatever a
  // bogus length promises.
  bool ended = false;
  for (std::size_t pos = 8; !ended;) {
    // A chunk takes 12 bytes besides its data: length, type and CRC. pos never passes size,
    // because the length check below bounds each step, so the unsigned subtraction cannot wrap.
    if (size - pos < 12) {
      error = "PNG cut short (no end chunk)";
      return false;
    }
    const std::uint32_t length = BigEndian32(data + pos);
    if (length > 0x7FFFFFFFu || length > size - pos - 12) {
      error = "PNG cut short in its " + ChunkName(data + pos + 4) + " chunk";
      return false;
    }
    ended = std::equal(data + pos + 4, data + pos + 8, "IEND");
    // A 13-byte header chunk at 8 moves pos by 25 to 33. Every step is at least 12, so the loop
    // ends at the end chunk or at the end of the bytes; whatever follows the end chunk is not
    // looked at.
    pos += 12 + std::size_t{length};
  }
  width = static_cast<int>(w);
  height = static_cast<int>(h);
  return true;
}

bool LoadSplashPng(TSplashHost& host, const std::uint8_t* data, std::size_t size, TBitmap& picture,
                   std::string& error) {
  // Emptied up front, and again after a failed decode, so that a false return leaves no old or
  // partial picture behind.
  picture.SetSize(0, 0);
  int width = 0, height = 0;
  if (!CheckSplashPng(data, size, width, height, error)) return false;
  if (!host.DecodePng(data, size, picture, error)) {
    picture.SetSize(0, 0);
    if (error.empty()) error = "PNG could not be decoded";
    return false;
  }
  if (picture.Width() <= 0 || picture.Height() <= 0) {
    picture.SetSize(0, 0);
    error = "PNG decoded to nothing";
    return false;
  }
  return true;
}

bool SplashFileReadable(bool regularFile, std::uint64_t size, std::string& error) {
  if (!regularFile) {
    error = "not a regular file";
    return false;
  }
  // The limit itself is allowed: 33554432 bytes pass and one more is refused.
  if (size > kSplashMaxFileBytes) {
    error = "file of " + std::to_string(size) + " bytes is too large (at most " +
            std::to_string(kSplashMaxFileBytes) + ")";
    return false;
  }
  return true;
}

std::unique_ptr<TSplashForm> TSplashForm::CreateSplash(TSplashHost& host,
                                                       const std::string& AGameTitle,
                                                       const std::string& AVersion,
                                                       std::uint32_t ADurationMs) {
  // The constructor is private, so std::make_unique cannot reach it.
  std::unique_ptr<TSplashForm> form(new TSplashForm());
  TSplashForm& f = *form;
  f.Color = 0x000000;
  f.OnKeyDown = &TSplashForm::SplashKeyDown;
  f.OnClick = &TSplashForm::SplashClick;
  // Set before the controls, because the image and title take their sizes from these two fields.
  f.ClientWidth = kClientWidth;
  f.ClientHeight = kClientHeight;

  TSplashImage& image = f.FImage;
  image.Align = alClient;
  image.Left = 0;
  image.Top = 0;
  image.Width = f.ClientWidth;
  image.Height = f.ClientHeight;
  image.Stretch = true;
  image.Proportional = true;
  image.Center = false;
  image.OnClick = &TSplashForm::SplashClick;
  LoadPicture(host, image.Picture);

  TSplashLabel& title = f.FLblTitle;
  title.Transparent = true;
  title.Alignment = taCenter;
  title.Left = 20;
  title.Width = f.ClientWidth - 40;
  // 540 * 0.905 is 488.7, rounded to 489; with a height of 36 the title ends at 525, inside the
  // window.
  title.Top = static_cast<int>(std::nearbyint(f.ClientHeight * 0.905));
  title.Height = 36;
  title.Caption = SplashTitleText(AGameTitle, AVersion);
  title.Font.Name = "Segoe UI";
  title.Font.Size = 15;
  title.Font.Bold = true;
  title.Font.Color = kTitleColor;
  title.OnClick = &TSplashForm::SplashClick;

  f.FTimer.Interval = ADurationMs;
  f.FTimer.OnTimer = &TSplashForm::SplashTimer;
  f.FTimer.Enabled = true;
  // Read last, after the picture has been loaded and decoded, so that slow loading does not
  // shorten the time on screen.
  f.FTimer.StartedMs = host.TickMs();
  return form;
}

void TSplashForm::Close() {
  // Stops the timer so that later ticks do nothing. The form is not destroyed here; ShowSplash
  // still owns it and reads ModalResult once the host's modal call returns.
  FTimer.Enabled = false;
  ModalResult = mrOk;
}

void TSplashForm::SplashTimer(const void*) {
  Close();
}

void TSplashForm::SplashClick(const void*) {
  Close();
}

void TSplashForm::SplashKeyDown(const void*, int& Key, TShiftState) {
  if (Key == 13 || Key == 27 || Key == 32) Close();
}

void TSplashForm::Click(int x, int y) {
  // The title lies over the image, so it is tested first. With no handler bound, the control still
  // swallows the click and nothing beneath it is asked.
  if (FLblTitle.Bounds().Contains(x, y)) {
    if (FLblTitle.OnClick != nullptr) (this->*FLblTitle.OnClick)(&FLblTitle);
    return;
  }
  const TSplashRect imageRect{FImage.Left, FImage.Top, FImage.Left + FImage.Width,
                              FImage.Top + FImage.Height};
  if (imageRect.Contains(x, y)) {
    if (FImage.OnClick != nullptr) (this->*FImage.OnClick)(&FImage);
    return;
  }
  if (OnClick != nullptr) (this->*OnClick)(this);
}

void TSplashForm::KeyDown(int key, TShiftState shift) {
  // The handler gets a reference to this function's own copy of key, so a change it makes does not
  // reach the caller.
  if (OnKeyDown != nullptr) (this->*OnKeyDown)(this, key, shift);
}

std::uint32_t TSplashForm::MsUntilTimer(std::uint64_t nowMs) const {
  // A timer without an interval never fires.
  if (!FTimer.Enabled || FTimer.Interval == 0 || FTimer.OnTimer == nullptr) return UINT32_MAX;
  // The sum is formed in 64 bits, so a long interval does not wrap. Started at 1000 with an
  // interval of 3000, it is due at 4000: a call at 3500 returns 500, and one at 4000 or later
  // returns 0.
  const std::uint64_t due = FTimer.StartedMs + FTimer.Interval;
  return nowMs >= due ? 0 : static_cast<std::uint32_t>(due - nowMs);
}

void TSplashForm::TimerTick(std::uint64_t nowMs) {
  if (MsUntilTimer(nowMs) != 0) return;
  // The next interval begins before the handler runs and counts from now, so a late tick fires
  // once instead of catching up. A zero from MsUntilTimer also guarantees that OnTimer is bound.
  FTimer.StartedMs = nowMs;
  (this->*FTimer.OnTimer)(&FTimer);
}

TSplashRect TSplashForm::PictureRect() const {
  return PictureRect(FImage.Picture.Width(), FImage.Picture.Height());
}

TSplashRect TSplashForm::PictureRect(int pw, int ph) const {
  const int cw = FImage.Width, ch = FImage.Height;
  if (pw <= 0 || ph <= 0 || cw <= 0 || ch <= 0) return {};
  TSplashRect r{0, 0, pw, ph};
  // Stretch scales up or down, while Proportional alone only shrinks a picture that is too big.
  // With neither set, the picture keeps its own size and may overhang the image.
  if (FImage.Stretch || (FImage.Proportional && (pw > cw || ph > ch)))
    r = FImage.Proportional ? FitPicture(pw, ph, cw, ch) : TSplashRect{0, 0, cw, ch};
  if (FImage.Center) {
    // With Center set, a 540 x 540 result in 960 x 540 moves right by 210. CreateSplash leaves it
    // off, so there the picture stays at the top left.
    const int dx = (cw - r.Width()) / 2, dy = (ch - r.Height()) / 2;
    r = {r.Left + dx, r.Top + dy, r.Right + dx, r.Bottom + dy};
  }
  return {r.Left + FImage.Left, r.Top + FImage.Top, r.Right + FImage.Left, r.Bottom + FImage.Top};
}

void PaintSplash(const TSplashForm& form, TBitmap& window) {
  if (window.Width() != form.ClientWidth || window.Height() != form.ClientHeight)
    window.SetSize(form.ClientWidth, form.ClientHeight);
  TCanvas& c = window.Canvas();
  c.BrushColor = form.Color;
  // The whole window is cleared first, since StretchArea writes only inside the picture's
  // rectangle and does nothing for an empty picture; old pixels would otherwise remain around it.
  c.FillRect(0, 0, window.Width(), window.Height());
  StretchArea(form.FImage.Picture, window, form.PictureRect());
}

TModalResult ShowSplash(TSplashHost& host, const std::string& AGameTitle,
                        const std::string& AVersion, std::uint32_t ADurationMs) {
  // Freed on the way out, whether the display returns or throws.
  const std::unique_ptr<TSplashForm> form =
      TSplashForm::CreateSplash(host, AGameTitle, AVersion, ADurationMs);
  host.ShowModal(*form);
  // The result is copied out before the form is destroyed. It is still mrNone if nothing set it
  // during the modal call.
  return form->ModalResult;
}

}  // namespace halvek

#include <array>
#include <climits>
#include <cmath>
#include <cstdint>

#include "app/form.h"
#include "game/rounding.h"
#include "render/layout.h"

namespace halvek {

namespace {

struct TSegment {
  double X1, Y1, X2, Y2;
};

// The 13 strokes, in glyph units: x 0..1, y 0 (top) .. 2 (bottom).
constexpr TSegment kFontSegments[13] = {
    {0, 0, 1, 0},      // top bar
    {1, 0, 1, 1},      // upper right
    {1, 1, 1, 2},      // lower right
    {0, 2, 1, 2},      // bottom bar
    {0, 1, 0, 2},      // lower left
    {0, 0, 0, 1},      // upper left
    {0, 1, 1, 1},      // middle bar
    {0.5, 0, 0.5, 2},  // centre stroke
    {0, 0, 1, 2},      // diagonal from top left
    {1, 0, 0, 2},      // diagonal from top right
    {0.5, 1, 1, 2},    // half diagonal to bottom right
    {0, 1, 1, 0},      // middle left up to top right
    {0, 1, 1, 2},      // middle left down to bottom right
};

constexpr int kMaskedChars = 'Z' + 1;

// Bit i set: segment i is stroked. Characters left at 0 draw nothing.
constexpr std::array<std::uint16_t, kMaskedChars> kGlyphMask = [] {
  std::array<std::uint16_t, kMaskedChars> t{};
  t['!'] = 0x0080;
  t['-'] = 0x0040;
  t['/'] = 0x0200;
  t['0'] = 0x003F;
  t['1'] = 0x0006;
  t['2'] = 0x005B;
  t['3'] = 0x004F;
  t['4'] = 0x0066;
  t['5'] = 0x006D;
  t['6'] = 0x007D;
  t['7'] = 0x0007;
  t['8'] = 0x007F;
  t['9'] = 0x006F;
  t['A'] = 0x0077;
  t['B'] = 0x007F;
  t['C'] = 0x0039;
  t['D'] = 0x003F;
  t['E'] = 0x0079;
  t['F'] = 0x0071;
  t['G'] = 0x007D;
  t['H'] = 0x0076;
  t['I'] = 0x0080;
  t['K'] = 0x1830;
  t['L'] = 0x0038;
  t['M'] = 0x00B7;
  t['N'] = 0x0136;
  t['O'] = 0x003F;
  t['P'] = 0x0073;
  t['R'] = 0x0473;
  t['S'] = 0x006D;
  t['T'] = 0x0081;
  t['U'] = 0x003E;
  t['V'] = 0x0222;
  t['W'] = 0x00BE;
  t['Y'] = 0x006E;
  t['Z'] = 0x0209;
  return t;
}();

constexpr char16_t kFullStop = u'.';
constexpr char16_t kCopyright = u'\u00A9';

struct TPoint {
  double X, Y;
};
// The full stop: one short bar near the bottom of the cell.
constexpr TPoint kFullStopStroke[2] = {{0.4, 1.8}, {0.6, 1.8}};
// The copyright sign: an octagonal ring, then a bracket-shaped C inside it.
constexpr TPoint kCopyrightRing[9] = {{0.2, 0}, {0.8, 0},    {1.1, 0.5},  {1.1, 1.5}, {0.8, 2},
                                      {0.2, 2}, {-0.1, 1.5}, {-0.1, 0.5}, {0.2, 0}};
constexpr TPoint kCopyrightC[4] = {{0.75, 0.55}, {0.3, 0.55}, {0.3, 1.45}, {0.75, 1.45}};

constexpr double kCopyrightAdvance = 1.55;

void Polyline(TCanvas& c, const TPoint* pts, int count, double x, double y, double size) {
  c.MoveTo(ToPixel(x + pts[0].X * size), ToPixel(y + pts[0].Y * size));
  for (int i = 1; i < count; ++i)
    c.LineTo(ToPixel(x + pts[i].X * size), ToPixel(y + pts[i].Y * size));
}

// Each segment is its own move-and-line pair.
void DrawSegment(TCanvas& c, int index, double curX, double y, double size) {
  const TSegment& s = kFontSegments[index];
  c.MoveTo(ToPixel(curX + s.X1 * size), ToPixel(y + s.Y1 * size));
  c.LineTo(ToPixel(curX + s.X2 * size), ToPixel(y + s.Y2 * size));
}

char16_t FoldCase(char16_t ch) {
  return (ch >= u'a' && ch <= u'z') ? static_cast<char16_t>(ch & ~0x20) : ch;
}

}  // namespace

void TForm1::GlowLine(TCanvas& c, double X1, double Y1, double X2, double Y2, TColor GlowColor,
                      TColor CoreColor, int Width) {
  const int x1 = ToPixel(X1), y1 = ToPixel(Y1), x2 = ToPixel(X2), y2 = ToPixel(Y2);
  c.PenColor = GlowColor;
  c.PenWidth = Width > INT_MAX - 3 ? INT_MAX : Width + 3;
  c.MoveTo(x1, y1);
  c.LineTo(x2, y2);
  c.PenColor = CoreColor;
  c.PenWidth = Width;
  c.MoveTo(x1, y1);
  c.LineTo(x2, y2);
}

// Each side is finished before the next, so a later side's glow covers the
// end of the earlier side's core at the shared corner.
void TForm1::GlowRect(TCanvas& c, double X1, double Y1, double X2, double Y2, TColor GlowColor,
                      TColor CoreColor, int Width) {
  GlowLine(c, X1, Y1, X2, Y1, GlowColor, CoreColor, Width);
  GlowLine(c, X2, Y1, X2, Y2, GlowColor, CoreColor, Width);
  GlowLine(c, X2, Y2, X1, Y2, GlowColor, CoreColor, Width);
  GlowLine(c, X1, Y2, X1, Y1, GlowColor, CoreColor, Width);
}

double TForm1::VecTextWidth(const char16_t* Text, double Size) {
  if (Text == nullptr || *Text == 0) return 0;
  double width = 0;
  for (const char16_t* p = Text; *p; ++p)
    width += (*p == kCopyright ? kCopyrightAdvance : kFontAdvance) * Size;
  return width - kFontGap * Size;
}

void TForm1::DrawVecText(TCanvas& c, const char16_t* Text, double X, double Y, double Size,
                         TColor Color) {
  c.PenColor = Color;
  c.PenWidth = 2;
  if (Text == nullptr) return;
  double curX = X;
  for (const char16_t* p = Text; *p; ++p) {
    const char16_t ch = FoldCase(*p);
    if (ch == kCopyright) {
      Polyline(c, kCopyrightRing, 9, curX, Y, Size);
      Polyline(c, kCopyrightC, 4, curX, Y, Size);
      curX += kCopyrightAdvance * Size;
      continue;
    }
    if (ch == kFullStop) {
      Polyline(c, kFullStopStroke, 2, curX, Y, Size);
    } else if (ch < kMaskedChars) {
      const unsigned mask = kGlyphMask[ch];
      for (int i = 0; i < 13; ++i)
        if (mask & (1u << i)) DrawSegment(c, i, curX, Y, Size);
    }
    curX += kFontAdvance * Size;
  }
}

void TForm1::DrawVecTextGlow(TCanvas& c, const char16_t* Text, double X, double Y, double Size,
                             TColor GlowColor, TColor Color) {
  DrawVecText(c, Text, X - 1, Y, Size, GlowColor);
  DrawVecText(c, Text, X + 1, Y, Size, GlowColor);
  DrawVecText(c, Text, X, Y, Size, Color);
}

void TForm1::DrawVecTextCenteredAt(TCanvas& c, const char16_t* Text, double CX, double Y,
                                   double Size, TColor Color) {
  DrawVecText(c, Text, CX - VecTextWidth(Text, Size) / 2, Y, Size, Color);
}

void TForm1::DrawVecTextGlowCenteredAt(TCanvas& c, const char16_t* Text, double CX, double Y,
                                       double Size, TColor GlowColor, TColor Color) {
  DrawVecTextGlow(c, Text, CX - VecTextWidth(Text, Size) / 2, Y, Size, GlowColor, Color);
}

// Halving is exact in binary, so 512 - w / 2 lands where (1024 - w) / 2 did.
void TForm1::DrawVecTextCentered(TCanvas& c, const char16_t* Text, double Y, double Size,
                                 TColor Color) {
  DrawVecTextCenteredAt(c, Text, kPlayfieldWidth / 2.0, Y, Size, Color);
}

void TForm1::DrawVecTextGlowCentered(TCanvas& c, const char16_t* Text, double Y, double Size,
                                     TColor GlowColor, TColor Color) {
  DrawVecTextGlowCenteredAt(c, Text, kPlayfieldWidth / 2.0, Y, Size, GlowColor, Color);
}

}  // namespace halvek

// Draws the game's artwork with its own canvas and segment font: the splash
// picture and the window icon in the usual icon sizes. Everything is computed, nothing random or
// timed, so the same program always writes the same bytes.
//
//   make_artwork <folder>   writes <folder>/splash.png and
//                           <folder>/icons/halvek-<size>.png
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "app/form.h"
#include "game/random.h"
#include "lib/png_write.h"
#include "render/palette.h"
#include "splash/splash.h"

namespace halvek {
namespace {

// The splash is laid out on a larger canvas than it is stored at: the
// stored picture is the size the splash window shows it (any more is bytes
// every download carries for nothing), averaged down from the layout.
constexpr int kSplashWidth = 1672;
constexpr int kSplashHeight = 941;
constexpr int kStoredWidth = 960;
constexpr int kStoredHeight = 540;
constexpr int kIconSizes[] = {16, 32, 48, 64, 128, 256};

constexpr double kPi = 3.14159265358979323846;

using F = TForm1;

// Multiplying before the integer division keeps the fraction: 2/5 of 255 gives 102. Results round
// down, and num must not exceed den or a channel could pass 255.
TColor Scale(TColor c, int num, int den) {
  return Rgb(RedOf(c) * num / den, GreenOf(c) * num / den, BlueOf(c) * num / den);
}

// Thick glowing text from the thin segment font: the glyphs drawn again and
// again around their place, a wide dim pass under a narrow bright one.
void BoldText(TCanvas& c, const char16_t* text, double x, double y, double size, double glowR,
              double coreR, TColor glow, TColor core) {
  // Draws the text once for each whole-pixel offset within r. For r = 2.5 the offset (2, 1)
  // counts, as 5 <= 6.25, and (3, 0) does not, which makes 21 draws.
  auto disc = [&](double r, TColor color) {
    const int n = static_cast<int>(std::ceil(r));
    for (int dy = -n; dy <= n; ++dy)
      for (int dx = -n; dx <= n; ++dx)
        if (dx * dx + dy * dy <= r * r) F::DrawVecText(c, text, x + dx, y + dy, size, color);
  };
  disc(glowR, glow);
  disc(coreR, core);
}

// A soft halo around everything bright: two blurred copies added back on.
void BoxBlur(std::vector<int>& v, int w, int h, int r) {
  // Rows are averaged into tmp, then columns of tmp back into v, which together average over a
  // square. The second pass must read tmp, since v is being overwritten.
  std::vector<int> tmp(v.size());
  const int span = 2 * r + 1;
  for (int y = 0; y < h; ++y) {
    const int* in = v.data() + static_cast<std::size_t>(y) * w;
    int* out = tmp.data() + static_cast<std::size_t>(y) * w;
    int sum = 0;
    // Places beyond an edge repeat the edge pixel, so the sum holds span values from the start and
    // an even area keeps its brightness up to the border.
    for (int i = -r; i <= r; ++i) sum += in[std::clamp(i, 0, w - 1)];
    for (int x = 0; x < w; ++x) {
      out[x] = sum / span;
      // Moves the window one pixel right, so the cost does not grow with r. For r = 1 and a row of
      // 10, 40, 70 the sum starts at 10 + 10 + 40 = 60 and gives 20; then 70 enters, 10 leaves,
      // and 120 gives 40.
      sum += in[std::min(x + r + 1, w - 1)] - in[std::max(x - r, 0)];
    }
  }
  for (int x = 0; x < w; ++x) {
    int sum = 0;
    for (int i = -r; i <= r; ++i)
      sum += tmp[static_cast<std::size_t>(std::clamp(i, 0, h - 1)) * w + x];
    for (int y = 0; y < h; ++y) {
      v[static_cast<std::size_t>(y) * w + x] = sum / span;
      sum += tmp[static_cast<std::size_t>(std::min(y + r + 1, h - 1)) * w + x] -
             tmp[static_cast<std::size_t>(std::max(y - r, 0)) * w + x];
    }
  }
}

// Handles one colour channel at a time, in ints so that sums may pass 255 before the clamp. The
// index i * 3 + ch relies on three bytes per pixel and on rows without padding.
void Bloom(TBitmap& b, int nearRadius, int nearGain, int farRadius, int farGain) {
  const int w = b.Width(), h = b.Height();
  for (int ch = 0; ch < 3; ++ch) {
    std::vector<int> src(static_cast<std::size_t>(w) * h);
    for (std::size_t i = 0; i < src.size(); ++i) src[i] = b.Data()[i * 3 + ch];
    std::vector<int> nearBlur = src, farBlur = src;
    // Repeating a box blur three times comes close to a Gaussian, so the halo fades smoothly
    // instead of showing square edges.
    for (int pass = 0; pass < 3; ++pass) {
      BoxBlur(nearBlur, w, h, nearRadius);
      BoxBlur(farBlur, w, h, farRadius);
    }
    for (std::size_t i = 0; i < src.size(); ++i) {
      // Gains are in 256ths. With gains 150 and 110, a source of 100, a near blur of 60 and a far
      // blur of 20 give 100 + 11200 / 256 = 143. The halo is added to the source, so no pixel gets
      // darker.
      const int v = src[i] + (nearBlur[i] * nearGain + farBlur[i] * farGain) / 256;
      b.Data()[i * 3 + ch] = static_cast<std::uint8_t>(std::min(v, 255));
    }
  }
}

// Leaves the canvas pen at this colour and width, so later pen drawing has to set its own.
void Line(TCanvas& c, double x1, double y1, double x2, double y2, TColor color, int width) {
  c.PenColor = color;
  c.PenWidth = width;
  c.MoveTo(static_cast<int>(std::nearbyint(x1)), static_cast<int>(std::nearbyint(y1)));
  c.LineTo(static_cast<int>(std::nearbyint(x2)), static_cast<int>(std::nearbyint(y2)));
}

// Takes three random numbers per spark, in a fixed order. For a reach of 40 and random values from
// 0 to 1, a spark starts 10 to 22 px out and is 8 to 20 px long.
void Sparks(TCanvas& c, TRandom& rnd, double x, double y, int count, double reach, TColor color) {
  for (int i = 0; i < count; ++i) {
    const double a = 2 * kPi * rnd.Real();
    const double r0 = reach * (0.25 + 0.3 * rnd.Real()), r1 = r0 + reach * (0.2 + 0.3 * rnd.Real());
    F::GlowLine(c, x + r0 * std::cos(a), y + r0 * std::sin(a), x + r1 * std::cos(a),
                y + r1 * std::sin(a), Scale(color, 2, 5), color, 1);
  }
}

struct TPanel {
  double L, T, R, B;
  double Cx() const { return (L + R) / 2; }
};

// 1. Trail racing on a grid of cells: our bike's cyan trail, two rivals.
void DrawVoltbikes(TCanvas& c, const TPanel& p, TRandom& rnd) {
  // A splash panel is 370 wide and 478 high, which gives 342 / 18 = 19 columns and 400 / 18 = 22
  // rows. Trail points must stay within 0 to 18 and 0 to 21.
  const double cell = 18, gx = p.L + 14, gy = p.T + 64;
  const int cols = static_cast<int>((p.R - p.L - 28) / cell),
            rows = static_cast<int>((p.B - gy - 14) / cell);
  for (int i = 0; i <= cols; ++i)
    Line(c, gx + i * cell, gy, gx + i * cell, gy + rows * cell, kArtPanelGrid, 1);
  for (int j = 0; j <= rows; ++j)
    Line(c, gx, gy + j * cell, gx + cols * cell, gy + j * cell, kArtPanelGrid, 1);
  // Turns a cell into the pixel position of its centre, so trails run through cells and not along
  // the grid lines.
  auto at = [&](int i, int j, double& x, double& y) {
    x = gx + (i + 0.5) * cell;
    y = gy + (j + 0.5) * cell;
  };
  struct TTrail {
    int Points[7][2];
    int Count;
    TColor Glow, Core;
  };
  // Points are column and row of each corner. Shorter trails repeat their last point to fill the
  // array, and Count tells how many to use; the last counted point carries the bike.
  const TTrail trails[3] = {
      {{{2, 20}, {2, 13}, {7, 13}, {7, 6}, {13, 6}, {13, 10}, {15, 10}},
       7,
       kPlayerGlow,
       kPlayerTrail},
      {{{18, 2}, {18, 9}, {11, 9}, {11, 16}, {14, 16}, {14, 18}, {14, 18}},
       6,
       kRivalGlow,
       kRivalTrail},
      {{{1, 3}, {5, 3}, {5, 1}, {9, 1}, {9, 3}, {9, 3}, {9, 3}},
       5,
       kArtSecondRivalGlow,
       kArtSecondRivalTrail},
  };
  for (const TTrail& t : trails) {
    for (int k = 1; k < t.Count; ++k) {
      double x1, y1, x2, y2;
      at(t.Points[k - 1][0], t.Points[k - 1][1], x1, y1);
      at(t.Points[k][0], t.Points[k][1], x2, y2);
      F::GlowLine(c, x1, y1, x2, y2, t.Glow, t.Core, 3);
    }
    double hx, hy;
    at(t.Points[t.Count - 1][0], t.Points[t.Count - 1][1], hx, hy);
    F::GlowRect(c, hx - 7, hy - 7, hx + 7, hy + 7, t.Glow, t.Core, 2);
    c.BrushColor = kBikeHeadCore;
    c.FillRect(static_cast<int>(hx) - 3, static_cast<int>(hy) - 3, static_cast<int>(hx) + 4,
               static_cast<int>(hy) + 4);
  }
  // A rival that met a wall.
  double bx, by;
  at(4, 17, bx, by);
  Sparks(c, rnd, bx, by, 14, 40, kRivalSparks);
}

// 2. Five rings of segments, gaps shot into them, around the red core.
void DrawZelCone(TCanvas& c, const TPanel& p) {
  // The radii run from 34 to 138 in steps of 26 and the segment counts from 10 to 18, so outer
  // segments do not grow as fast as their rings.
  const double cx = p.Cx(), cy = p.T + 250;
  for (int r = 0; r < 5; ++r) {
    const double radius = 34 + 26 * r;
    const int segments = 10 + 2 * r;
    const double spin = 0.37 * r;
    for (int s = 0; s < segments; ++s) {
      // Plain arithmetic picks the gaps, so they are the same on each run. The innermost ring
      // loses segments 0, 5 and 9 of its 10.
      if ((s * 7 + r * 3) % 9 == 0 || (s + 2 * r) % 11 == 5) continue;
      // Trimming 0.06 rad at both ends parts neighbouring segments. On the innermost ring that
      // leaves about 0.51 of 0.63 rad, drawn as a straight chord.
      const double a0 = spin + 2 * kPi * s / segments + 0.06,
                   a1 = spin + 2 * kPi * (s + 1) / segments - 0.06;
      F::GlowLine(c, cx + radius * std::cos(a0), cy + radius * std::sin(a0),
                  cx + radius * std::cos(a1), cy + radius * std::sin(a1), kZelRingGlow[r],
                  kZelRingCore[r], 3);
    }
  }
  F::GlowRect(c, cx - 12, cy - 12, cx + 12, cy + 12, kZelCoreBoxGlow, kZelCoreBoxCore, 3);
  // The player below the rings, a shot on its way in.
  const double py = cy + 172;
  F::GlowLine(c, cx - 13, py + 10, cx, py - 12, kPlayerGlow, kPlayerCore, 2);
  F::GlowLine(c, cx, py - 12, cx + 13, py + 10, kPlayerGlow, kPlayerCore, 2);
  F::GlowLine(c, cx + 13, py + 10, cx - 13, py + 10, kPlayerGlow, kPlayerCore, 2);
  // The shot spans 142 down to 128 px below the centre, so it is just crossing the outer ring at
  // 138.
  F::GlowLine(c, cx, py - 30, cx, py - 44, kPlayerGlow, kPlayerShotCore, 2);
}

// 3. The maze with its teleporter pad, our tank and two enemies, a shell
// bouncing off a wall.
void DrawTanks(TCanvas& c, const TPanel& p) {
  // '#' is a wall, '*' the pad and '.' open floor. The loops below read six characters from each
  // of the seven rows, so a changed row must keep that length.
  static const char* const kMaze[7] = {
      "##.#.#", "......", "#.##.#", "#..*..", "#.#..#", "......", "#.#.##",
  };
  const double cw = 54, ch = 52, ox = p.L + (p.R - p.L - 6 * cw) / 2, oy = p.T + 62;
  for (int j = 0; j < 7; ++j)
    for (int i = 0; i < 6; ++i) {
      const double x = ox + i * cw, y = oy + j * ch;
      if (kMaze[j][i] == '#')
        F::GlowRect(c, x + 6, y + 6, x + cw - 6, y + ch - 6, kMazeWallGlow, kMazeWallCore, 2);
      if (kMaze[j][i] == '*')
        F::GlowRect(c, x + 12, y + 11, x + cw - 12, y + ch - 11, kPadGlow, kPadCore, 2);
    }
  // The barrel reaches 9 px beyond the body. Since y grows downward, an angle of -kPi / 2 points
  // up.
  auto tank = [&](double x, double y, double angle, double half, TColor glow, TColor core) {
    F::GlowRect(c, x - half, y - half, x + half, y + half, glow, core, 2);
    F::GlowLine(c, x, y, x + (half + 9) * std::cos(angle), y + (half + 9) * std::sin(angle), glow,
                kBarrelCore, 2);
  };
  // The .5 puts a tank in the middle of its cell; the three cells used here are open floor in
  // kMaze and must remain so if the maze changes.
  tank(ox + 1.5 * cw, oy + 5.5 * ch, -kPi / 2, 12, kPlayerGlow, kPlayerCore);
  tank(ox + 4.5 * cw, oy + 1.5 * ch, kPi, 15, kHeavyTankGlow, kHeavyTankCore);
  tank(ox + 5.5 * cw, oy + 5.5 * ch, -kPi * 0.75, 12, kLightTankGlow, kLightTankCore);
  // Shell path: up, off the wall, away to the right.
  const double sx = ox + 1.5 * cw, sy = oy + 5.5 * ch - 34;
  // Column 1 is open from row 5 up to row 1 and has a wall in row 0. That wall is drawn to 6 px
  // above the row border, so the shell turns 8 px below it.
  const double hx = sx, hy = oy + 1.0 * ch + 2;
  for (int k = 0; k < 9; ++k) {
    const double t = k / 8.0;
    const double x = sx + (hx - sx) * t, y = sy + (hy - sy) * t;
    F::GlowRect(c, x - 2, y - 2, x + 2, y + 2, kPlayerShotGlow, kPlayerShotCore, 1);
  }
  // Starts at 1 because the loop above, with k / 8.0 reaching 1, has already drawn the turning
  // point.
  for (int k = 1; k < 6; ++k) {
    const double x = hx + k * 19, y = hy + k * 6;
    F::GlowRect(c, x - 2, y - 2, x + 2, y + 2, kPlayerShotGlow, kPlayerShotCore, 1);
  }
}

// 4. The tower, open and pulsing, with the bug swarm round it.
void DrawVyrTower(TCanvas& c, const TPanel& p, TRandom& rnd) {
  const double cx = p.Cx(), top = p.T + 80, bottom = p.B - 130;
  for (int band = 0; band < 4; ++band) {
    // Bands shrink by 8 px at each side and 12 px at top and bottom, from 92 to 44 px wide. The
    // inner ones get dimmer: their cores have 3/4, 3/5 and 3/6 of the full colour.
    const double inset = 8 * band;
    F::GlowRect(c, cx - 46 + inset, top + inset * 1.5, cx + 46 - inset, bottom - inset * 1.5,
                band == 0 ? kTowerOpenGlow : Scale(kTowerOpenGlow, 3, 4 + band),
                band == 0 ? kTowerOpenCore : Scale(kTowerOpenCore, 3, 3 + band), band == 0 ? 3 : 1);
  }
  F::DrawVecTextCenteredAt(c, u"VYR", cx, (top + bottom) / 2 - 12, 11, kTowerLabel);
  for (int i = 0; i < 11; ++i) {
    const double y = p.T + 90 + (p.B - p.T - 170) * rnd.Real();
    // Round the tower, never on it.
    double x = p.L + 40 + (p.R - p.L - 80) * rnd.Real();
    // A bug 5 px right of the middle moves to 85 px. After the shift it is at least 80 px away,
    // and with its 10 px half-width it clears the tower's 46.
    if (std::fabs(x - cx) < 72) x += x < cx ? -80 : 80;
    F::GlowLine(c, x - 10, y - 6, x + 10, y + 6, kBugGlow, kBugCore, 2);
    F::GlowLine(c, x - 10, y + 6, x + 10, y - 6, kBugGlow, kBugCore, 2);
  }
  const double px = cx - 70, py = p.B - 44;
  F::GlowRect(c, px - 9, py - 12, px + 9, py + 12, kPlayerGlow, kPlayerCore, 2);
  F::GlowLine(c, px, py - 34, px, py - 52, kPlayerGlow, kPlayerShotCore, 2);
  F::GlowLine(c, px, py - 76, px, py - 94, kPlayerGlow, kPlayerShotCore, 2);
}

void DrawSplash(TBitmap& b) {
  TCanvas& c = b.Canvas();
  c.BrushColor = kBackground;
  c.FillRect(0, 0, b.Width(), b.Height());
  // The faint grid, one line every 44 pixels, centred.
  const int step = 44, ox = (kSplashWidth % step) / 2, oy = (kSplashHeight % step) / 2;
  for (int x = ox; x < kSplashWidth; x += step) Line(c, x, 0, x, kSplashHeight - 1, kMenuGrid, 1);
  for (int y = oy; y < kSplashHeight; y += step) Line(c, 0, y, kSplashWidth - 1, y, kMenuGrid, 1);

  // The title.
  const double size = 84, width = F::VecTextWidth(u"HALVEK", size);
  BoldText(c, u"HALVEK", (kSplashWidth - width) / 2, 44, size, 6, 2.5, kTitleGlow, kTitleText);
  F::GlowLine(c, 330, 246, kSplashWidth - 330, 246, kArenaFrameGlow, kArenaFrameCore, 2);
  F::DrawVecTextCenteredAt(c, u"FOUR SECTORS  -  ONE GRID", kSplashWidth / 2.0, 264, 15,
                           kTitleTagline);

  // The sectors, one panel each, in their hub order.
  static_assert(kSectorCount == 4, "four panels fill the picture's width");
  const double pw = 370, gap = 36, left = (kSplashWidth - 4 * pw - 3 * gap) / 2;
  TRandom rnd;
  rnd.Seed(1672941);
  for (int i = 0; i < kSectorCount; ++i) {
    const TPanel p{left + i * (pw + gap), 322, left + i * (pw + gap) + pw, 800};
    F::GlowRect(c, p.L, p.T, p.R, p.B, kArenaFrameGlow, kArenaFrameCore, 2);
    F::DrawVecTextCenteredAt(c, kSectors[i].Name, p.Cx(), p.T + 20, 13, kSectors[i].ArtColor);
    switch (kSectors[i].Stage) {
      case stVoltbikes:
        DrawVoltbikes(c, p, rnd);
        break;
      case stZelCone:
        DrawZelCone(c, p);
        break;
      case stTanks:
        DrawTanks(c, p);
        break;
      case stVyrTower:
        DrawVyrTower(c, p, rnd);
        break;
      case stAttract:
      case stHub:
      case stStageClear:
      case stGameOver:
        break;
    }
  }
  // The floor line; below it the splash sets its title line.
  F::GlowLine(c, left, 828, kSplashWidth - left, 828, kArtFloorGlow, kArtFloorCore, 1);
  Bloom(b, 3, 150, 14, 110);
}

// 64 levels a channel, the top bits repeated into the bottom ones so black
// stays black and full stays full: the glow's faint tails are most of a
// lossless file's bytes, and nobody sees their last two bits.
void KeepSixBits(TBitmap& b) {
  const std::size_t n = static_cast<std::size_t>(b.Width()) * b.Height() * 3;
  for (std::size_t i = 0; i < n; ++i) {
    const int v = b.Data()[i] >> 2;
    b.Data()[i] = static_cast<std::uint8_t>(v << 2 | v >> 4);
  }
}

// The icon: the H of the title in a glowing frame, over a racing trail.
void DrawIcon(TBitmap& b) {
  const int n = b.Width();
  // Positions are given on a 64-unit square and scaled by u, so one layout serves all icon sizes.
  const double u = n / 64.0;
  TCanvas& c = b.Canvas();
  c.BrushColor = kBackground;
  c.FillRect(0, 0, n, n);
  if (n < 48) {
    // Too small for glow: single bright strokes.
    const int w = n < 32 ? 1 : 2;
    c.PenColor = kArenaFrameCore;
    c.PenWidth = 1;
    c.MoveTo(0, 0);
    c.LineTo(n - 1, 0);
    c.LineTo(n - 1, n - 1);
    c.LineTo(0, n - 1);
    c.LineTo(0, 0);
    // Line rounds these to whole pixels. At 32 px u is 0.5, so the left stroke at 9.5 lands on 10
    // and the bar at 14.5 on 14, as halves go to the even number.
    const double l = 19 * u, r = 44 * u, t = 14 * u, bot = 44 * u, mid = 29 * u;
    Line(c, l, t, l, bot, kTitleText, w + 1);
    Line(c, r, t, r, bot, kTitleText, w + 1);
    Line(c, l, mid, r, mid, kTitleText, w);
    Line(c, 12 * u, 53 * u, 52 * u, 53 * u, kRivalTrail, w);
    // Returning here also skips Bloom, which would blur strokes this thin into each other.
    return;
  }
  // Gives 2 px at sizes 48 and 64, 4 at 128 and 9 at 256.
  const int w = static_cast<int>(std::nearbyint(2.2 * u));
  F::GlowRect(c, 3 * u, 3 * u, n - 1 - 3 * u, n - 1 - 3 * u, kArenaFrameGlow, kArenaFrameCore,
              std::max(1, w - 1));
  F::GlowLine(c, 19 * u, 13 * u, 19 * u, 43 * u, kTitleGlow, kTitleText, w + 1);
  F::GlowLine(c, 45 * u, 13 * u, 45 * u, 43 * u, kTitleGlow, kTitleText, w + 1);
  F::GlowLine(c, 19 * u, 28 * u, 45 * u, 28 * u, kTitleGlow, kTitleText, w);
  F::GlowLine(c, 11 * u, 52 * u, 44 * u, 52 * u, kRivalGlow, kRivalTrail, w);
  // Continues the trail over its last 8 units in the bike head's colour, so the trail seems to end
  // in a bike.
  F::GlowLine(c, 44 * u, 52 * u, 52 * u, 52 * u, kRivalGlow, kBikeHeadCore, w);
  // The radii grow with the icon: 1 and 3 at 48 px, 5 and 16 at 256. The lower limits keep a blur
  // in place for smaller sizes.
  Bloom(b, std::max(1, n / 48), 140, std::max(2, n / 16), 90);
}

}  // namespace
}  // namespace halvek

int main(int argc, char** argv) {
  using namespace halvek;
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
    return 2;
  }
  const std::filesystem::path folder = argv[1];
  std::error_code ec;
  std::filesystem::create_directories(folder / "icons", ec);
  if (ec) {
    std::fprintf(stderr, "%s: %s\n", (folder / "icons").c_str(), ec.message().c_str());
    return 1;
  }
  TBitmap layout(kSplashWidth, kSplashHeight);
  DrawSplash(layout);
  TBitmap splash(kStoredWidth, kStoredHeight);
  StretchArea(layout, splash, {0, 0, kStoredWidth, kStoredHeight});
  KeepSixBits(splash);
  if (!WritePng((folder / "splash.png").string(), splash)) return 1;
  for (const int size : kIconSizes) {
    TBitmap icon(size, size);
    DrawIcon(icon);
    if (!WritePng((folder / "icons" / ("halvek-" + std::to_string(size) + ".png")).string(), icon))
      return 1;
  }
  return 0;
}

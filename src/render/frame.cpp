/*
 * Paints a whole frame into the back buffer, later layers covering earlier ones: background, menu
 * grid, score line, the stage's scene, shots, then particles. RenderFrame picks the scene from
 * FStage. The menu animations are computed afresh from FGameTime, so blinking and pulsing need no
 * state of their own and the drawing methods can stay const.
 */
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>

#include "app/form.h"
#include "game/rounding.h"
#include "render/layout.h"
#include "render/palette.h"

namespace halvek {

namespace {

// Our own credit; it opens with the copyright sign the font draws.
constexpr const char16_t* kCreditLine = u"\u00A9 2026 HALVEK GRID WORKS";

constexpr int kGridStep = 64;
constexpr int kGridTop = 90;  // the score line's band stays clear

constexpr double kShotHalf = 3;

// The hint line under the playfield sits in the same place in every arena.
constexpr double kHintY = 725;
constexpr double kHintSize = 10;

// Fixed text buffer for numbers and narrow literals, so nothing is allocated.
constexpr std::size_t kTextMax = 96;
// Returned by value, so the pointer from Str() on a temporary lasts only to the end of the full
// expression, long enough for one drawing call.
struct TText16 {
  char16_t Chars[kTextMax];
  const char16_t* Str() const { return Chars; }
};

// Null gives an empty text, and anything past 95 characters is cut to leave room for the
// terminator. Going through unsigned char keeps bytes above 0x7F from being sign-extended: 0xA9
// becomes U+00A9.
TText16 Widen(const char* s) {
  TText16 t;
  std::size_t n = 0;
  if (s != nullptr) {
    for (; s[n] != 0 && n + 1 < kTextMax; ++n)
      t.Chars[n] = static_cast<char16_t>(static_cast<unsigned char>(s[n]));
  }
  t.Chars[n] = 0;
  return t;
}

// The format must take exactly one int. With "%.2d" a value of 5 reads "05" and 120 stays "120".
TText16 Format(const char* format, int value) {
  char narrow[kTextMax];
  std::snprintf(narrow, sizeof narrow, format, value);
  return Widen(narrow);
}

// Floor rather than truncation keeps the result from going negative: -0.25 gives 0.75.
double Frac(double v) {
  return v - std::floor(v);
}

void DrawGrid(TCanvas& c) {
  c.PenColor = kMenuGrid;
  c.PenWidth = 1;
  for (int x = 0; x <= kPlayfieldWidth; x += kGridStep) {
    c.MoveTo(x, kGridTop);
    c.LineTo(x, kPlayfieldHeight);
  }
  // Rows start at 128, the first multiple of 64 below kGridTop; one at 64 would cross the score
  // line's band.
  for (int y = 2 * kGridStep; y <= kPlayfieldHeight; y += kGridStep) {
    c.MoveTo(0, y);
    c.LineTo(kPlayfieldWidth, y);
  }
}

}  // namespace

void TForm1::DrawArenaHint(TCanvas& c, const char16_t* Text) {
  DrawVecTextCentered(c, Text, kHintY, kHintSize, kHintColor);
}

void TForm1::DrawAttractScene(TCanvas& c) const {
  const double t = FGameTime;
  if (t < 1.5) {
    // The opening: a sweep that widens to full width while it thins and
    // darkens, and the credit sinking and shrinking towards the bottom.
    const double e = 1 - t / 1.5;
    // Here e falls from 1 to 0 over the opening. Only green is blended, as the two sweep colours
    // differ in nothing else: at t = 0.75 it is 0.5 * 75 + 180 = 217.5 before rounding.
    c.PenColor =
        Rgb(RedOf(kSweepDark),
            ToPixel(e * (GreenOf(kSweepBright) - GreenOf(kSweepDark)) + GreenOf(kSweepDark)),
            BlueOf(kSweepDark));
    // The width falls from 4, and the floor of 1 keeps the line from vanishing as e nears 0.
    c.PenWidth = std::max(ToPixel(e * 4), 1);
    const double inset = e * (kPlayfieldWidth / 10.0);
    c.MoveTo(ToPixel(inset), kPlayfieldHeight / 2);
    c.LineTo(ToPixel(kPlayfieldWidth - inset), kPlayfieldHeight / 2);
    // The square makes the credit start slowly and speed up: at half time it has sunk only from
    // 370 to 450, on its way to 690, while its size is already halfway, at 17.5.
    DrawVecTextGlowCentered(c, kCreditLine, 370 + 320 * (1 - e) * (1 - e), 11.5 + 12 * e,
                            kCreditGlow, kCreditText);
  } else {
    GlowRect(c, 255, 210, 769, 330, kTitleBoxGlow, kTitleBoxCore, 2);
    DrawVecTextGlowCentered(c, u"HALVEK", 238, 36, kTitleGlow, kTitleText);
    // The prompt blinks 1.6 times per unit of game time and is visible for 70% of each cycle.
    if (Frac(1.6 * t) > 0.3) DrawVecTextCentered(c, u"PRESS ENTER OR SPACE", 420, 14, kPromptText);
    DrawVecTextCentered(c, u"4 DISCS - VOLTBIKES  ZEL  TANKS  VYR", 645, 11, kTitleTagline);
    // p swings between 0.5 and 1, so the credit's red runs from 70 to 140 while blue stays at 255.
    const double p = 0.75 + 0.25 * std::sin(3 * t);
    DrawVecTextGlowCentered(c, kCreditLine, 712, 11.5, kCreditGlow,
                            Rgb(ToPixel(140 * p), ToPixel(235 * p), 255));
  }
}

void TForm1::DrawHubScene(TCanvas& c) const {
  const double t = FGameTime;
  DrawVecTextGlowCentered(c, u"SELECT GAME GRID SECTOR", 115, 14, kHubHeadingGlow, kHubHeadingText);
  static_assert(std::size(kHubColumnX) * std::size(kHubRowY) == kSectorCount,
                "a box on the hub for every sector");
  for (int i = 0; i < kSectorCount; ++i) {
    // Bit 0 of the sector is its column, bit 1 its row.
    const double cx = kHubColumnX[i % 2];
    // Sector 2 lands in column 0, row 1: centre (285, 510), box from (100, 435) to (470, 585).
    const double cy = kHubRowY[i / 2];
    const bool selected = i == FSelectedQuad;
    TColor glow = kHubBoxGlow, core = kHubBoxCore;
    // Cleared outranks selected, so a selected box that is cleared keeps its cleared colours
    // without blinking; only the larger last argument to GlowRect marks it.
    if (FQuadCleared[i]) {
      glow = kHubClearedGlow;
      core = kHubClearedCore;
    } else if (selected && Frac(3 * t) > 0.25) {
      glow = kHubSelectedGlow;
      core = kHubSelectedCore;
    }
    GlowRect(c, cx - kHubBoxHalfW, cy - kHubBoxHalfH, cx + kHubBoxHalfW, cy + kHubBoxHalfH, glow,
             core, selected ? 2 : 1);
    DrawVecTextGlowCenteredAt(c, kSectors[i].Name, cx, cy - 24, 12, glow, core);
    if (FQuadCleared[i]) DrawVecTextCenteredAt(c, u"CLEARED", cx, cy + 22, 10, kHubClearedCore);
  }
  DrawVecTextCentered(c, u"ARROWS TO SELECT  -  SPACE TO ENTER", 675, 11, kHubHelpText);
}

void TForm1::RenderFrame() const {
  if (FBackBuffer == nullptr) return;
  TCanvas& c = FBackBuffer->Canvas();
  const THalvekStage stage = FStage;
  const double t = FGameTime;

  c.BrushColor = kBackground;
  c.FillRect(0, 0, kPlayfieldWidth, kPlayfieldHeight);

  if (stage == stAttract || stage == stHub) DrawGrid(c);

  DrawVecTextGlow(c, Format("%.2d", FScore).Str(), 36, 18, 15, kScoreGlow, kScoreText);
  DrawVecTextCentered(c, Format("HIGH %.2d", FHighScore).Str(), 18, 12, kHighScoreText);
  DrawVecText(c, Format("LEVEL %d", FLevel).Str(), 869, 18, 12, kLevelText);
  // A negative FLives is shown as 0.
  if (stage != stAttract && stage != stGameOver)
    DrawVecText(c, Format("DISCS %d", std::max(FLives, 0)).Str(), 36, 56, 11, kScoreText);

  switch (stage) {
    case stAttract:
      DrawAttractScene(c);
      break;
    case stHub:
      DrawHubScene(c);
      break;

    case stVoltbikes:
      DrawVoltbikeScene(c);
      break;
    case stZelCone:
      DrawZelConeScene(c);
      break;
    case stTanks:
      DrawTanksScene(c);
      break;
    case stVyrTower:
      DrawVyrTowerScene(c);
      break;

    case stStageClear:
      DrawVecTextGlowCentered(c, Widen(FStageClearText).Str(), 350, 16, kStageClearGlow,
                              kStageClearText);
      break;

    case stGameOver:
      DrawVecTextGlowCentered(c, u"END OF LINE", 310, 22, kGameOverGlow, kGameOverText);
      if (Frac(1.6 * t) > 0.3)
        DrawVecTextCentered(c, u"PRESS ENTER TO RE-ENTER THE GRID", 390, 13, kPromptText);
      break;
  }

  // Shots are drawn over the scene, and only in these three stages; entries still active in FProjs
  // stay invisible in any other.
  if (stage == stZelCone || stage == stTanks || stage == stVyrTower) {
    for (const TProj& p : FProjs) {
      if (!p.Active) continue;
      const double h = kShotHalf;
      if (p.Friendly)
        GlowRect(c, p.X - h, p.Y - h, p.X + h, p.Y + h, kPlayerShotGlow, kPlayerShotCore, 2);
      else
        GlowRect(c, p.X - h, p.Y - h, p.X + h, p.Y + h, kEnemyShotGlow, kEnemyShotCore, 2);
    }
  }

  // Particles are drawn in every stage, on top of everything else, each as two pixels side by
  // side: one at (100, 50) also fills (101, 50).
  for (const TParticle& s : FParticles) {
    if (!s.Active) continue;
    const int x = ToPixel(s.X), y = ToPixel(s.Y);
    c.SetPixel(x, y, s.Color);
    c.SetPixel(x + 1, y, s.Color);
  }
}

}  // namespace halvek

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "app/form.h"
#include "game/rounding.h"

namespace halvek {

namespace {

// Our own credit; it opens with the copyright sign the font draws.
constexpr const char16_t* kCreditLine = u"\u00A9 2026 HALVEK GRID WORKS";

constexpr const char16_t* SectorNames[4] = {u"1. VOLTBIKES", u"2. ZEL CONE", u"3. BATTLE TANKS",
                                            u"4. VYR TOWER"};

constexpr TColor kGridColor = 0x0A2034;

// Fixed text buffer for numbers and narrow literals, so nothing is allocated.
constexpr std::size_t kTextMax = 96;
struct TText16 {
  char16_t Chars[kTextMax];
  const char16_t* Str() const { return Chars; }
};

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

TText16 Format(const char* format, int value) {
  char narrow[kTextMax];
  std::snprintf(narrow, sizeof narrow, format, value);
  return Widen(narrow);
}

double Frac(double v) {
  return v - std::floor(v);
}

int Px(double v) {
  return ToPixel(v);
}

void DrawGrid(TCanvas& c) {
  c.PenColor = kGridColor;
  c.PenWidth = 1;
  for (int i = 0; i <= 16; ++i) {
    c.MoveTo(64 * i, 90);
    c.LineTo(64 * i, kPlayfieldHeight);
  }
  for (int j = 2; j <= 12; ++j) {
    c.MoveTo(0, 64 * j);
    c.LineTo(kPlayfieldWidth, 64 * j);
  }
}

}  // namespace

void TForm1::RenderFrame() const {
  if (FBackBuffer == nullptr) return;
  TCanvas& c = FBackBuffer->Canvas();
  const THalvekStage stage = FStage;
  const double t = FGameTime;

  c.BrushColor = 0x000000;
  c.FillRect(0, 0, kPlayfieldWidth, kPlayfieldHeight);

  if (stage == stAttract || stage == stHub) DrawGrid(c);

  DrawVecTextGlow(c, Format("%.2d", FScore).Str(), 36, 18, 15, 0x0F5A8C, 0x5FEBFF);
  DrawVecTextCentered(c, Format("HIGH %.2d", FHighScore).Str(), 18, 12, 0x96C8F0);
  DrawVecText(c, Format("LEVEL %d", FLevel).Str(), 869, 18, 12, 0xFFDC4B);
  if (stage != stAttract && stage != stGameOver)
    DrawVecText(c, Format("DISCS %d", std::max(FLives, 0)).Str(), 36, 56, 11, 0x5FEBFF);

  switch (stage) {
    case stAttract:
      if (t < 1.5) {
        // The opening: a sweep that widens to full width while it thins and
        // darkens, and the credit sinking and shrinking towards the bottom.
        const double e = 1 - t / 1.5;
        c.PenColor = Rgb(0x14, Px(e * 75 + 180), 0xFF);
        c.PenWidth = std::max(Px(e * 4), 1);
        c.MoveTo(Px(e * 102.4), 384);
        c.LineTo(Px(1024 - e * 102.4), 384);
        DrawVecTextGlowCentered(c, kCreditLine, 370 + 320 * (1 - e) * (1 - e), 11.5 + 12 * e,
                                0x0F5F96, 0x78F5FF);
      } else {
        GlowRect(c, 255, 210, 769, 330, 0x0F55A0, 0x50DCFF, 2);
        DrawVecTextGlowCentered(c, u"HALVEK", 238, 36, 0x0F6EB4, 0x8CF5FF);
        if (Frac(1.6 * t) > 0.3) DrawVecTextCentered(c, u"PRESS ENTER OR SPACE", 420, 14, 0xFFFFFF);
        DrawVecTextCentered(c, u"4 DISCS - VOLTBIKES  ZEL  TANKS  VYR", 645, 11, 0x82C3F5);
        const double p = 0.75 + 0.25 * std::sin(3 * t);
        DrawVecTextGlowCentered(c, kCreditLine, 712, 11.5, 0x0F5F96,
                                Rgb(Px(140 * p), Px(235 * p), 255));
      }
      break;

    case stHub:
      DrawVecTextGlowCentered(c, u"SELECT GAME GRID SECTOR", 115, 14, 0x0F5A96, 0x6EEBFF);
      for (int i = 0; i < 4; ++i) {
        const double cx = (i % 2 == 0) ? 285 : 739;
        const double cy = (i < 2) ? 295 : 510;
        const bool selected = i == FSelectedQuad;
        TColor glow = 0x0F4682, core = 0x46B4F5;
        if (FQuadCleared[i]) {
          glow = 0x0F6423;
          core = 0x50FF78;
        } else if (selected && Frac(3 * t) > 0.25) {
          glow = 0xA0780F;
          core = 0xFFF050;
        }
        GlowRect(c, cx - 185, cy - 75, cx + 185, cy + 75, glow, core, selected ? 2 : 1);
        DrawVecTextGlow(c, SectorNames[i], cx - VecTextWidth(SectorNames[i], 12) / 2, cy - 24, 12,
                        glow, core);
        if (FQuadCleared[i])
          DrawVecText(c, u"CLEARED", cx - VecTextWidth(u"CLEARED", 10) / 2, cy + 22, 10, 0x50FF78);
      }
      DrawVecTextCentered(c, u"ARROWS TO SELECT  -  SPACE TO ENTER", 675, 11, 0x96C8F0);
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
      DrawVecTextGlowCentered(c, Widen(FStageClearText).Str(), 350, 16, 0x0F64A0, 0x6EF5FF);
      break;

    case stGameOver:
      DrawVecTextGlowCentered(c, u"END OF LINE", 310, 22, 0x961414, 0xFF5555);
      if (Frac(1.6 * t) > 0.3)
        DrawVecTextCentered(c, u"PRESS ENTER TO RE-ENTER THE GRID", 390, 13, 0xFFFFFF);
      break;
  }

  if (stage == stZelCone || stage == stTanks || stage == stVyrTower) {
    for (const TProj& p : FProjs) {
      if (!p.Active) continue;
      if (p.Friendly)
        GlowRect(c, p.X - 3, p.Y - 3, p.X + 3, p.Y + 3, 0x0F78A0, 0xFFFFFF, 2);
      else
        GlowRect(c, p.X - 3, p.Y - 3, p.X + 3, p.Y + 3, 0x961414, 0xFF5A5A, 2);
    }
  }

  for (const TParticle& s : FParticles) {
    if (!s.Active) continue;
    const int x = Px(s.X), y = Px(s.Y);
    c.SetPixel(x, y, s.Color);
    c.SetPixel(x + 1, y, s.Color);
  }
}

}  // namespace halvek

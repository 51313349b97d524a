#include "app/form.h"

namespace halvek {

void TForm1::GlowLine(TCanvas&, double, double, double, double, TColor, TColor, int) {}
void TForm1::GlowRect(TCanvas&, double, double, double, double, TColor, TColor, int) {}
double TForm1::VecTextWidth(const char16_t*, double) { return 0; }
void TForm1::DrawVecText(TCanvas&, const char16_t*, double, double, double, TColor) {}
void TForm1::DrawVecTextGlow(TCanvas&, const char16_t*, double, double, double, TColor, TColor) {}
void TForm1::DrawVecTextCentered(TCanvas&, const char16_t*, double, double, TColor) {}
void TForm1::DrawVecTextGlowCentered(TCanvas&, const char16_t*, double, double, TColor, TColor) {}

}  // namespace halvek

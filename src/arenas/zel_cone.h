#pragma once
// The zel cone's rings, held in TForm1.
#include "platform/color.h"

namespace halvek {

struct TZelRing {
  double Radius;
  double Angle;
  double Spin;
  bool Segments[16];
  TColor GlowColor;
  TColor CoreColor;
};

}  // namespace halvek

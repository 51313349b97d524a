#pragma once
// Where the frame draws what tools outside the game look for in a picture:
// the hub's boxes and the segment font's spacing.

namespace halvek {

// The hub's four boxes, sector 0 top left to sector 3 bottom right: the
// centres of its columns and rows, and each box's half size.
constexpr double kHubColumnX[2] = {285, 739};
constexpr double kHubRowY[2] = {295, 510};
constexpr double kHubBoxHalfW = 185, kHubBoxHalfH = 75;

// In text sizes: a character's advance, and the gap a text's width leaves
// off after its last character.
constexpr double kFontAdvance = 1.45;
constexpr double kFontGap = 0.45;

}  // namespace halvek

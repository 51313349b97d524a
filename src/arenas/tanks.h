#pragma once
// The tank maze's size in cells.

namespace halvek {

constexpr int kMazeCols = 15;
constexpr int kMazeRows = 11;

}  // namespace halvek

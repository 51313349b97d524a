#pragma once
// Every colour the game draws with, in one place: the arenas, the frame's
// screens and the artwork tool all take theirs from here. A colour with a
// glow and a core is a pair: the wide dim pass and the narrow bright one.
#include "platform/color.h"

namespace halvek {

// ---- the player, the same in every arena ----

constexpr TColor kPlayerGlow = 0x0F6EA0;    // its box, tank barrel, bike head
constexpr TColor kPlayerCore = 0x5FF5FF;    // its box
constexpr TColor kPlayerSparks = 0x5AF5FF;  // its wreck, the teleporter's flash
constexpr TColor kHintColor = 0x78BEF0;     // the hint line under the playfield
// The frame round the voltbike grid and the tower arena.
constexpr TColor kArenaFrameGlow = 0x0F5096, kArenaFrameCore = 0x46C3FF;

// ---- voltbikes ----

constexpr TColor kPlayerTrail = 0x50F5FF;
constexpr TColor kRivalGlow = 0xA05F0A;  // a rival's head
constexpr TColor kRivalSparks = 0xFFD73C;
constexpr TColor kRivalTrail = 0xFFCD32;
constexpr TColor kBikeHeadCore = 0xFFFFFF;  // every bike's

// ---- zel cone ----

// Ring i takes entry i; one hue per ring so neighbouring rings never blend:
// magenta, amber, green, violet, blue.
constexpr TColor kZelRingGlow[5] = {0x8C147D, 0x965A0A, 0x0F7832, 0x4B1E96, 0x143C96};
constexpr TColor kZelRingCore[5] = {0xFF5AEB, 0xFFB43C, 0x5AFF82, 0xAA78FF, 0x5A96FF};
constexpr TColor kZelCoreBoxGlow = 0x961414, kZelCoreBoxCore = 0xFF5A5A;
constexpr TColor kZelLabel = 0xFFDC50;
constexpr TColor kZelOverrunSparks = 0xFF5050;

// ---- battle tanks ----

constexpr TColor kMazeWallGlow = 0x0F4B91, kMazeWallCore = 0x41B4FF;
constexpr TColor kPadGlow = 0x82148C, kPadCore = 0xF064FF;
constexpr TColor kBarrelCore = 0xFFFFFF;
constexpr TColor kLightTankGlow = 0x961414, kLightTankCore = 0xFF4B4B;
constexpr TColor kHeavyTankGlow = 0xA0500A, kHeavyTankCore = 0xFFC33C;
constexpr TColor kTankSparks = 0xFF5050;

// ---- vyr tower ----

// Blue while the tower can be entered, red while it refuses.
constexpr TColor kTowerOpenGlow = 0x0F7DA5, kTowerOpenCore = 0x6EFAFF;
constexpr TColor kTowerClosedGlow = 0x8C1414, kTowerClosedCore = 0xFF4646;
constexpr TColor kTowerLabel = 0xFFFFFF;
constexpr TColor kBugGlow = 0x82148C, kBugCore = 0xF55FFF;
constexpr TColor kBugSparks = 0xFF6EFF;

// ---- the frame: background, score line, menu screens, shots ----

constexpr TColor kBackground = 0x000000;
constexpr TColor kMenuGrid = 0x0A2034;  // behind the attract screen and the hub

// The score; its text colour is the disc counter's too.
constexpr TColor kScoreGlow = 0x0F5A8C, kScoreText = 0x5FEBFF;
constexpr TColor kHighScoreText = 0x96C8F0;
constexpr TColor kLevelText = 0xFFDC4B;

// The credit line's text has this colour while it sinks in the opening; on
// the title screen it pulses.
constexpr TColor kCreditGlow = 0x0F5F96, kCreditText = 0x78F5FF;
// The opening's sweep line, bright at first, darkening evenly as it widens.
constexpr TColor kSweepBright = 0x14FFFF, kSweepDark = 0x14B4FF;
constexpr TColor kTitleBoxGlow = 0x0F55A0, kTitleBoxCore = 0x50DCFF;
constexpr TColor kTitleGlow = 0x0F6EB4, kTitleText = 0x8CF5FF;
constexpr TColor kTitleTagline = 0x82C3F5;
constexpr TColor kPromptText = 0xFFFFFF;  // the blinking "press" lines

constexpr TColor kHubHeadingGlow = 0x0F5A96, kHubHeadingText = 0x6EEBFF;
constexpr TColor kHubBoxGlow = 0x0F4682, kHubBoxCore = 0x46B4F5;
constexpr TColor kHubSelectedGlow = 0xA0780F, kHubSelectedCore = 0xFFF050;
// A cleared sector's box; its "CLEARED" label takes the core colour.
constexpr TColor kHubClearedGlow = 0x0F6423, kHubClearedCore = 0x50FF78;
constexpr TColor kHubHelpText = 0x96C8F0;

constexpr TColor kStageClearGlow = 0x0F64A0, kStageClearText = 0x6EF5FF;
constexpr TColor kGameOverGlow = 0x961414, kGameOverText = 0xFF5555;

constexpr TColor kPlayerShotGlow = 0x0F78A0, kPlayerShotCore = 0xFFFFFF;
constexpr TColor kEnemyShotGlow = 0x961414, kEnemyShotCore = 0xFF5A5A;

// ---- only the splash picture and the icons (tools/make_artwork) ----

constexpr TColor kArtPanelGrid = 0x0C2A48;  // the voltbike panel's cells
constexpr TColor kArtSecondRivalGlow = 0x963C0A, kArtSecondRivalTrail = 0xFF9632;
// The line under the four panels.
constexpr TColor kArtFloorGlow = 0x0A3050, kArtFloorCore = 0x1E78B4;

}  // namespace halvek

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "app/form.h"
#include "platform/surface_bound.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define HALVEK_X86_PRESENT 1
#include <emmintrin.h>
#include <immintrin.h>
#include <tmmintrin.h>
#endif

namespace halvek {

namespace {

// Surfaces wider than this are composed in vertical strips, so every buffer
// below stays a small stack array.
constexpr int kStrip = 4096;
constexpr int kGroups = kStrip / 4;

// Source column (or row) for destination offset d of a span of dn pixels
// showing sn source pixels: the source pixel under the centre of the
// destination pixel. Pixels are repeated or dropped, never blended, and both
// edge pixels of the playfield stay visible at any scale above one half.
inline int SourceIndex(int d, int sn, int dn) {
  return static_cast<int>((2 * static_cast<std::int64_t>(d) + 1) * sn / (2 * dn));
}

// One B,G,R pixel as 0x00RRGGBB. Load4 reads a fourth byte, so it must not be
// used on the last pixel of a row.
inline std::uint32_t Load4(const std::uint8_t* p) {
  std::uint32_t v;
  std::memcpy(&v, p, 4);
  return v & 0x00FFFFFFu;
}

inline std::uint32_t Load3(const std::uint8_t* p) {
  return (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[1]) << 8) | p[0];
}

// Which source bytes make each destination column of one strip; the same for
// every row of a present.
struct TColumnPlan {
  int P0 = 0, P1 = 0;  // the playfield's columns within the strip
  int Fast = 0;        // first column showing the last source column
  std::int32_t Map[kStrip];
#if HALVEK_X86_PRESENT
  // Groups of four columns from P0: GroupBase[g] is where one 16-byte load
  // covers all four pixels (-1 where they lie further apart), GroupMask[g]
  // the byte shuffle that spreads them. A load may run into the next source
  // row, so the last row only uses the leading LastRowGroups.
  int GroupCount = 0;
  int LastRowGroups = 0;
  bool AllFit = false;
  std::int32_t GroupBase[kGroups];
  alignas(32) std::uint8_t GroupMask[kGroups][16];
#endif
};

void PlanColumns(TColumnPlan& plan, int srcWidth, int x0, int n, int left, int right) {
  const int dw = right - left;
  plan.P0 = std::clamp(left, x0, x0 + n) - x0;
  plan.P1 = std::clamp(right, x0, x0 + n) - x0;
  plan.Fast = plan.P1;
  for (int i = plan.P0; i < plan.P1; ++i) {
    const int sx = SourceIndex(x0 + i - left, srcWidth, dw);
    plan.Map[i] = sx * 3;
    if (sx == srcWidth - 1 && plan.Fast == plan.P1) plan.Fast = i;
  }
#if HALVEK_X86_PRESENT
  plan.GroupCount = (plan.P1 - plan.P0) / 4;
  plan.LastRowGroups = 0;
  plan.AllFit = true;
  for (int g = 0; g < plan.GroupCount; ++g) {
    const std::int32_t* m = plan.Map + plan.P0 + 4 * g;
    const int base = m[0];
    const bool fits = m[3] - base + 3 <= 16;
    plan.GroupBase[g] = fits ? base : -1;
    plan.AllFit = plan.AllFit && fits;
    if (base + 16 <= srcWidth * 3) plan.LastRowGroups = g + 1;
    for (int k = 0; k < 4; ++k) {
      std::uint8_t* mask = plan.GroupMask[g] + 4 * k;
      for (int b = 0; b < 3; ++b) mask[b] = static_cast<std::uint8_t>(m[k] - base + b);
      mask[3] = 0x80;  // zero
    }
  }
#endif
}

void GatherScalar(const TColumnPlan& plan, const std::uint8_t* in, std::uint32_t* row, int from,
                  int to) {
  const int fast = std::min(plan.Fast, to);
  int i = from;
  for (; i + 4 <= fast; i += 4) {
    const std::uint32_t a = Load4(in + plan.Map[i]);
    const std::uint32_t b = Load4(in + plan.Map[i + 1]);
    const std::uint32_t c = Load4(in + plan.Map[i + 2]);
    const std::uint32_t d = Load4(in + plan.Map[i + 3]);
    row[i] = a;
    row[i + 1] = b;
    row[i + 2] = c;
    row[i + 3] = d;
  }
  for (; i < fast; ++i) row[i] = Load4(in + plan.Map[i]);
  for (; i < to; ++i) row[i] = Load3(in + plan.Map[i]);
}

#if HALVEK_X86_PRESENT
__attribute__((target("ssse3"))) inline __m128i Shuffle4(const TColumnPlan& plan,
                                                         const std::uint8_t* in, int g) {
  return _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + plan.GroupBase[g])),
                          _mm_load_si128(reinterpret_cast<const __m128i*>(plan.GroupMask[g])));
}

// Groups g0 to g1 - 1.
__attribute__((target("ssse3"))) void GatherSsse3(const TColumnPlan& plan, const std::uint8_t* in,
                                                  std::uint32_t* row, int g0, int g1) {
  std::uint32_t* out = row + plan.P0 + 4 * g0;
  int g = g0;
  if (plan.AllFit) {
    for (; g + 2 <= g1; g += 2, out += 8) {
      const __m128i a = Shuffle4(plan, in, g);
      const __m128i b = Shuffle4(plan, in, g + 1);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out), a);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4), b);
    }
  }
  for (; g < g1; ++g, out += 4) {
    if (plan.GroupBase[g] < 0)
      GatherScalar(plan, in, row, plan.P0 + 4 * g, plan.P0 + 4 * g + 4);
    else
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out), Shuffle4(plan, in, g));
  }
}

// Two groups in one register: each 128-bit lane shuffles its own load.
__attribute__((target("avx2"))) inline __m256i Shuffle8(const TColumnPlan& plan,
                                                        const std::uint8_t* in, int g) {
  const __m256i bytes = _mm256_inserti128_si256(
      _mm256_castsi128_si256(
          _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + plan.GroupBase[g]))),
      _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + plan.GroupBase[g + 1])), 1);
  return _mm256_shuffle_epi8(
      bytes, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(plan.GroupMask[g])));
}

__attribute__((target("avx2"))) void GatherAvx2(const TColumnPlan& plan, const std::uint8_t* in,
                                                std::uint32_t* row, int g0, int g1) {
  std::uint32_t* out = row + plan.P0 + 4 * g0;
  int g = g0;
  if (plan.AllFit) {
    for (; g + 4 <= g1; g += 4, out += 16) {
      const __m256i a = Shuffle8(plan, in, g);
      const __m256i b = Shuffle8(plan, in, g + 2);
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), a);
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 8), b);
    }
  }
  for (; g + 2 <= g1; g += 2, out += 8) {
    if ((plan.GroupBase[g] | plan.GroupBase[g + 1]) < 0)
      GatherScalar(plan, in, row, plan.P0 + 4 * g, plan.P0 + 4 * g + 8);
    else
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), Shuffle8(plan, in, g));
  }
  if (g < g1) GatherScalar(plan, in, row, plan.P0 + 4 * g, plan.P0 + 4 * g1);
}

enum class TGather { Scalar, Ssse3, Avx2 };

TGather BestGather() {
  static const TGather best = __builtin_cpu_supports("avx2")    ? TGather::Avx2
                              : __builtin_cpu_supports("ssse3") ? TGather::Ssse3
                                                                : TGather::Scalar;
  return best;
}
#endif

// Main thread only, like every present.
TForm1::TPresentPath gPinnedPath = TForm1::TPresentPath::Best;

// Columns from to to - 1 of one row, all inside the playfield.
void GatherRow(const TColumnPlan& plan, const std::uint8_t* in, std::uint32_t* row,
               bool lastSourceRow, int from, int to) {
#if HALVEK_X86_PRESENT
  TGather use = BestGather();
  if (gPinnedPath == TForm1::TPresentPath::Ssse3 && use == TGather::Avx2) use = TGather::Ssse3;
  if (gPinnedPath == TForm1::TPresentPath::Scalar) use = TGather::Scalar;
  // Whole groups of four only, counted from the playfield's first column.
  const int g0 = (from - plan.P0 + 3) / 4;
  const int g1 = std::min((to - plan.P0) / 4, lastSourceRow ? plan.LastRowGroups : plan.GroupCount);
  if (use != TGather::Scalar && g0 < g1) {
    GatherScalar(plan, in, row, from, plan.P0 + 4 * g0);
    if (use == TGather::Avx2)
      GatherAvx2(plan, in, row, g0, g1);
    else
      GatherSsse3(plan, in, row, g0, g1);
    GatherScalar(plan, in, row, plan.P0 + 4 * g1, to);
    return;
  }
#else
  static_cast<void>(lastSourceRow);
#endif
  GatherScalar(plan, in, row, from, to);
}

// Where the playfield lands on the surface.
struct TPlacement {
  int Left = 0, Top = 0, Right = 0, Bottom = 0;
};

// Columns from to to - 1 (within the strip at x0) of rows y0 to y1 - 1: the
// back buffer stretched into the placement, black around it. A row showing
// the same source row as the one above is a copy of it.
void ComposeBlock(const TColumnPlan& plan, const TBitmap& src, TSurface32& dst,
                  const TPlacement& at, int x0, int from, int to, int y0, int y1) {
  const int dh = at.Bottom - at.Top;
  const int inFrom = std::clamp(from, plan.P0, plan.P1), inTo = std::clamp(to, plan.P0, plan.P1);
  const std::size_t bytes = static_cast<std::size_t>(to - from) * 4;
  int lastSy = -1;
  const std::uint32_t* lastOut = nullptr;
  for (int y = y0; y < y1; ++y) {
    std::uint32_t* out = dst.Pixels + std::ptrdiff_t{y} * dst.Pitch + x0;
    if (y < at.Top || y >= at.Bottom || inFrom == inTo) {
      std::memset(out + from, 0, bytes);
      continue;
    }
    const int sy = SourceIndex(y - at.Top, src.Height(), dh);
    if (sy == lastSy) {
      std::memcpy(out + from, lastOut + from, bytes);
      continue;
    }
    std::memset(out + from, 0, static_cast<std::size_t>(inFrom - from) * 4);
    std::memset(out + inTo, 0, static_cast<std::size_t>(to - inTo) * 4);
    GatherRow(plan, src.Row(sy), out, sy == src.Height() - 1, inFrom, inTo);
    lastSy = sy;
    lastOut = out;
  }
}

constexpr int kTileColumns = kPlayfieldWidth / TBitmap::kTileSize;
constexpr int kTileRows = kPlayfieldHeight / TBitmap::kTileSize;
constexpr int kTiles = kTileColumns * kTileRows;
// Plans kept for surfaces up to this many strips wide; wider ones plan the
// strips past them anew for each block.
constexpr int kKeptStrips = 4;
// More rectangles than this reach the window as the one box around them.
constexpr int kMaxWindowRects = 64;

}  // namespace

struct TForm1::TPresentCache {
  // Shown describes the surface: the tile hashes it was last composed from,
  // with the size, placement and back buffer they hold for.
  bool Valid = false;
  int Width = 0, Height = 0;
  TPlacement At;
  std::uint64_t Serial = 0;
  std::uint64_t Shown[kTiles] = {};
  // Surface columns and rows where each tile column and row begins; the
  // last entry is where the playfield ends.
  int ColumnEdge[kTileColumns + 1] = {};
  int RowEdge[kTileRows + 1] = {};
  // The plan of each strip, good for Width and At.
  int PlannedStrips = 0;
  TColumnPlan Plans[kKeptStrips];
  TColumnPlan Spare;
  TScreenRect Rects[kTiles];
  // The whole frame, for the check.
  std::vector<std::uint32_t> Check;
};

TForm1::TScreenBuffer::TScreenBuffer() : Cache(new TPresentCache()) {}
TForm1::TScreenBuffer::~TScreenBuffer() {
  delete Cache;
}

namespace {

// Surface columns (or rows) where each tile of n source pixels begins, for
// a span of dn pixels from d0 showing sn source pixels.
void TileEdges(int* edge, int tiles, int d0, int dn, int sn) {
  int k = 0;
  for (int d = 0; d < dn && k <= tiles; ++d) {
    const int s = SourceIndex(d, sn, dn);
    while (k <= tiles && k * TBitmap::kTileSize <= s) edge[k++] = d0 + d;
  }
  while (k <= tiles) edge[k++] = d0 + dn;
}

const TColumnPlan& StripPlan(TForm1::TPresentCache& cache, int strip, const TBitmap& src) {
  if (strip < kKeptStrips) return cache.Plans[strip];
  const int x0 = strip * kStrip;
  PlanColumns(cache.Spare, src.Width(), x0, std::min(kStrip, cache.Width - x0), cache.At.Left,
              cache.At.Right);
  return cache.Spare;
}

// One rectangle of the surface, strip by strip.
void ComposeRect(TForm1::TPresentCache& cache, const TBitmap& src, TSurface32& dst,
                 const TScreenRect& r) {
  for (int strip = r.Left / kStrip; strip * kStrip < r.Right; ++strip) {
    const int x0 = strip * kStrip;
    const TColumnPlan& plan = StripPlan(cache, strip, src);
    ComposeBlock(plan, src, dst, cache.At, x0, std::max(r.Left, x0) - x0,
                 std::min(r.Right, x0 + kStrip) - x0, r.Top, r.Bottom);
  }
}

// The tiles whose hashes differ from those shown, as rectangles of the
// surface: runs along each tile row, joined with the run above when they
// span the same columns. Shown takes the new hashes. Returns the count.
int DamagedRects(TForm1::TPresentCache& cache, const std::uint64_t* hashes) {
  int count = 0;
  int open[kTileColumns], openCount = 0;  // rectangles ending on the row above
  for (int ty = 0; ty < kTileRows; ++ty) {
    const int top = cache.RowEdge[ty], bottom = cache.RowEdge[ty + 1];
    const std::uint64_t* now = hashes + ty * kTileColumns;
    std::uint64_t* shown = cache.Shown + ty * kTileColumns;
    int next[kTileColumns], nextCount = 0;
    for (int tx = 0; tx < kTileColumns;) {
      if (now[tx] == shown[tx]) {
        ++tx;
        continue;
      }
      const int from = tx;
      for (; tx < kTileColumns && now[tx] != shown[tx]; ++tx) shown[tx] = now[tx];
      const int left = cache.ColumnEdge[from], right = cache.ColumnEdge[tx];
      if (left == right || top == bottom) continue;
      int joined = -1;
      for (int i = 0; i < openCount && joined < 0; ++i) {
        const TScreenRect& r = cache.Rects[open[i]];
        if (r.Left == left && r.Right == right) joined = open[i];
      }
      if (joined >= 0) {
        cache.Rects[joined].Bottom = bottom;
      } else {
        joined = count++;
        cache.Rects[joined] = TScreenRect{left, top, right, bottom};
      }
      next[nextCount++] = joined;
    }
    if (top == bottom) continue;  // a row too thin to show keeps the rectangles above open
    std::copy(next, next + nextCount, open);
    openCount = nextCount;
  }
  return count;
}

// Pixels of a that differ from b.
std::int64_t Differences(const TSurface32& a, const TSurface32& b) {
  std::int64_t n = 0;
  for (int y = 0; y < a.Height; ++y) {
    const std::uint32_t* p = a.Pixels + std::ptrdiff_t{y} * a.Pitch;
    const std::uint32_t* q = b.Pixels + std::ptrdiff_t{y} * b.Pitch;
    if (std::memcmp(p, q, static_cast<std::size_t>(a.Width) * 4) == 0) continue;
    for (int x = 0; x < a.Width; ++x) n += p[x] != q[x];
  }
  return n;
}

}  // namespace

void TForm1::PinPresentPath(TPresentPath path) {
  gPinnedPath = path;
}

void TForm1::PresentFrame() {
  if (FScreenBuffer == nullptr || FBackBuffer == nullptr) return;
  int cw = 0, ch = 0;
  FHost->GetClientSize(cw, ch);
  if (cw <= 0 || ch <= 0 || !SurfaceSizeSane(cw, ch)) return;
  TSurface32 surface;
  if (!FHost->LockScreen(cw, ch, surface)) return;
  FScreenBuffer->Width = cw;
  FScreenBuffer->Height = ch;

  const long double sx = static_cast<long double>(cw) / kPlayfieldWidth;
  const long double sy = static_cast<long double>(ch) / kPlayfieldHeight;
  const double s = static_cast<double>((sy <= sx) ? sy : sx);
  const double dw = kPlayfieldWidth * s;
  const double dh = kPlayfieldHeight * s;
  const double ox = (cw - dw) / 2;
  const double oy = (ch - dh) / 2;
  // Kept inside the client area whatever the rounding does.
  TPlacement at;
  at.Left = std::clamp(static_cast<int>(std::nearbyint(ox)), 0, cw);
  at.Top = std::clamp(static_cast<int>(std::nearbyint(oy)), 0, ch);
  at.Right = std::clamp(static_cast<int>(std::nearbyint(ox + dw)), at.Left, cw);
  at.Bottom = std::clamp(static_cast<int>(std::nearbyint(oy + dh)), at.Top, ch);

  const TBitmap& back = *FBackBuffer;
  TPresentCache& cache = *FScreenBuffer->Cache;
  const bool moved = cw != cache.Width || ch != cache.Height || at.Left != cache.At.Left ||
                     at.Top != cache.At.Top || at.Right != cache.At.Right ||
                     at.Bottom != cache.At.Bottom;
  if (moved || cache.PlannedStrips == 0) {
    cache.Width = cw;
    cache.Height = ch;
    cache.At = at;
    cache.PlannedStrips = std::min((cw + kStrip - 1) / kStrip, kKeptStrips);
    for (int i = 0; i < cache.PlannedStrips; ++i)
      PlanColumns(cache.Plans[i], back.Width(), i * kStrip, std::min(kStrip, cw - i * kStrip),
                  at.Left, at.Right);
    TileEdges(cache.ColumnEdge, kTileColumns, at.Left, at.Right - at.Left, back.Width());
    TileEdges(cache.RowEdge, kTileRows, at.Top, at.Bottom - at.Top, back.Height());
  }
  const bool tiled = back.TileColumns() == kTileColumns && back.TileRows() == kTileRows &&
                     back.Width() == kPlayfieldWidth && back.Height() == kPlayfieldHeight;
  const bool whole = FPresentWhole || !surface.Kept || moved || !cache.Valid || !tiled ||
                     back.Untracked() || back.Serial() != cache.Serial;
  FPresentWhole = false;

  TScreenDamage damage;
  if (whole) {
    ComposeRect(cache, back, surface, TScreenRect{0, 0, cw, ch});
    cache.Valid = tiled && !back.Untracked();
    cache.Serial = back.Serial();
    if (cache.Valid) std::copy(back.TileHashes(), back.TileHashes() + kTiles, cache.Shown);
  } else {
    const int count = DamagedRects(cache, back.TileHashes());
    for (int i = 0; i < count; ++i) ComposeRect(cache, back, surface, cache.Rects[i]);
    damage.Whole = false;
    damage.Rects = cache.Rects;
    damage.Count = count;
    if (count > kMaxWindowRects) {
      TScreenRect box = cache.Rects[0];
      for (int i = 1; i < count; ++i) {
        const TScreenRect& r = cache.Rects[i];
        box = TScreenRect{std::min(box.Left, r.Left), std::min(box.Top, r.Top),
                          std::max(box.Right, r.Right), std::max(box.Bottom, r.Bottom)};
      }
      cache.Rects[0] = box;
      damage.Count = 1;
    }
  }

  if (FPresentCheck) {
    cache.Check.resize(static_cast<std::size_t>(cw) * ch);
    TSurface32 reference;
    reference.Pixels = cache.Check.data();
    reference.Width = cw;
    reference.Height = ch;
    reference.Pitch = cw;
    ComposeRect(cache, back, reference, TScreenRect{0, 0, cw, ch});
    if (Differences(surface, reference) != 0) ++FPresentMismatches;
  }
  FHost->PresentScreen(damage);
}

}  // namespace halvek

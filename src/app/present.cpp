#include <algorithm>
#include <cmath>
#include <cstring>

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

__attribute__((target("ssse3"))) void GatherSsse3(const TColumnPlan& plan, const std::uint8_t* in,
                                                  std::uint32_t* row, int groups) {
  std::uint32_t* out = row + plan.P0;
  int g = 0;
  if (plan.AllFit) {
    for (; g + 2 <= groups; g += 2, out += 8) {
      const __m128i a = Shuffle4(plan, in, g);
      const __m128i b = Shuffle4(plan, in, g + 1);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out), a);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4), b);
    }
  }
  for (; g < groups; ++g, out += 4) {
    if (plan.GroupBase[g] < 0)
      GatherScalar(plan, in, row, plan.P0 + 4 * g, plan.P0 + 4 * g + 4);
    else
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out), Shuffle4(plan, in, g));
  }
  GatherScalar(plan, in, row, plan.P0 + 4 * groups, plan.P1);
}

// Two groups in one register: each 128-bit lane shuffles its own load.
__attribute__((target("avx2"))) inline __m256i Shuffle8(const TColumnPlan& plan,
                                                        const std::uint8_t* in, int g) {
  const __m256i bytes = _mm256_inserti128_si256(
      _mm256_castsi128_si256(
          _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + plan.GroupBase[g]))),
      _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + plan.GroupBase[g + 1])), 1);
  return _mm256_shuffle_epi8(
      bytes, _mm256_load_si256(reinterpret_cast<const __m256i*>(plan.GroupMask[g])));
}

__attribute__((target("avx2"))) void GatherAvx2(const TColumnPlan& plan, const std::uint8_t* in,
                                                std::uint32_t* row, int groups) {
  std::uint32_t* out = row + plan.P0;
  int g = 0;
  if (plan.AllFit) {
    for (; g + 4 <= groups; g += 4, out += 16) {
      const __m256i a = Shuffle8(plan, in, g);
      const __m256i b = Shuffle8(plan, in, g + 2);
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), a);
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 8), b);
    }
  }
  for (; g + 2 <= groups; g += 2, out += 8) {
    if ((plan.GroupBase[g] | plan.GroupBase[g + 1]) < 0)
      GatherScalar(plan, in, row, plan.P0 + 4 * g, plan.P0 + 4 * g + 8);
    else
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), Shuffle8(plan, in, g));
  }
  GatherScalar(plan, in, row, plan.P0 + 4 * g, plan.P1);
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

void GatherRow(const TColumnPlan& plan, const std::uint8_t* in, std::uint32_t* row,
               bool lastSourceRow) {
#if HALVEK_X86_PRESENT
  TGather use = BestGather();
  if (gPinnedPath == TForm1::TPresentPath::Ssse3 && use == TGather::Avx2) use = TGather::Ssse3;
  if (gPinnedPath == TForm1::TPresentPath::Scalar) use = TGather::Scalar;
  const int groups = lastSourceRow ? plan.LastRowGroups : plan.GroupCount;
  switch (use) {
    case TGather::Avx2:
      GatherAvx2(plan, in, row, groups);
      return;
    case TGather::Ssse3:
      GatherSsse3(plan, in, row, groups);
      return;
    case TGather::Scalar:
      break;
  }
#else
  static_cast<void>(lastSourceRow);
#endif
  GatherScalar(plan, in, row, plan.P0, plan.P1);
}

// The whole surface: the back buffer stretched into (left, top, right,
// bottom), black around it. A row showing the same source row as the one
// above is a copy of it.
void Compose(const TBitmap& src, TSurface32& dst, int left, int top, int right, int bottom) {
  const int dh = bottom - top;
  TColumnPlan plan;
  for (int x0 = 0; x0 < dst.Width; x0 += kStrip) {
    const int n = std::min(kStrip, dst.Width - x0);
    PlanColumns(plan, src.Width(), x0, n, left, right);
    int lastSy = -1;
    const std::uint32_t* lastOut = nullptr;
    for (int y = 0; y < dst.Height; ++y) {
      std::uint32_t* out = dst.Pixels + std::ptrdiff_t{y} * dst.Pitch + x0;
      if (y < top || y >= bottom || plan.P0 == plan.P1) {
        std::memset(out, 0, static_cast<std::size_t>(n) * 4);
        continue;
      }
      const int sy = SourceIndex(y - top, src.Height(), dh);
      if (sy == lastSy) {
        std::memcpy(out, lastOut, static_cast<std::size_t>(n) * 4);
        continue;
      }
      std::memset(out, 0, static_cast<std::size_t>(plan.P0) * 4);
      std::memset(out + plan.P1, 0, static_cast<std::size_t>(n - plan.P1) * 4);
      GatherRow(plan, src.Row(sy), out, sy == src.Height() - 1);
      lastSy = sy;
      lastOut = out;
    }
  }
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
  const int left = std::clamp(static_cast<int>(std::nearbyint(ox)), 0, cw);
  const int top = std::clamp(static_cast<int>(std::nearbyint(oy)), 0, ch);
  const int right = std::clamp(static_cast<int>(std::nearbyint(ox + dw)), left, cw);
  const int bottom = std::clamp(static_cast<int>(std::nearbyint(oy + dh)), top, ch);

  Compose(*FBackBuffer, surface, left, top, right, bottom);
  FHost->PresentScreen();
}

}  // namespace halvek

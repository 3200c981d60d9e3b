#include "images/png_checksums.h"

#include <array>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define HEATLOG_PNG_X86 1
#endif

namespace {

// ---------------------------------------------------------------- CRC-32 --
//
// The checksum is the plain reflected CRC-32; only the way of computing it
// differs from the textbook bit loop. Short inputs and tails go through
// eight 256-entry tables (eight bytes per step). Long inputs on x86 CPUs with
// carry-less multiplication are folded sixteen bytes at a time: the running
// 128-bit remainder is multiplied forward by x^512 (or x^128) modulo the
// polynomial and added to the next block, which keeps its CRC unchanged; the
// last 128 bits are then run through the tables.

constexpr std::uint32_t kCrcPolynomial = 0xEDB88320u;

using CrcTables = std::array<std::array<std::uint32_t, 256>, 8>;

constexpr CrcTables make_crc_tables() {
  CrcTables tables{};
  for (std::uint32_t n = 0; n < 256; ++n) {
    std::uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ kCrcPolynomial : c >> 1;
    tables[0][n] = c;
  }
  for (std::uint32_t n = 0; n < 256; ++n) {
    for (int t = 1; t < 8; ++t) {
      const std::uint32_t previous = tables[t - 1][n];
      tables[t][n] = (previous >> 8) ^ tables[0][previous & 0xFF];
    }
  }
  return tables;
}

constexpr CrcTables kCrcTables = make_crc_tables();

std::uint32_t load_le32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// `state` is the register itself (not inverted).
std::uint32_t crc_tables_raw(std::uint32_t state, const std::uint8_t* p, std::size_t n) {
  const auto& t = kCrcTables;
  while (n >= 8) {
    const std::uint32_t low = load_le32(p) ^ state;
    const std::uint32_t high = load_le32(p + 4);
    state = t[7][low & 0xFF] ^ t[6][(low >> 8) & 0xFF] ^ t[5][(low >> 16) & 0xFF] ^
            t[4][low >> 24] ^ t[3][high & 0xFF] ^ t[2][(high >> 8) & 0xFF] ^
            t[1][(high >> 16) & 0xFF] ^ t[0][high >> 24];
    p += 8;
    n -= 8;
  }
  while (n-- > 0) state = (state >> 8) ^ t[0][(state ^ *p++) & 0xFF];
  return state;
}

#if defined(HEATLOG_PNG_X86)

__attribute__((target("pclmul,sse2"))) inline __m128i fold_128(__m128i x, __m128i constants) {
  const __m128i low = _mm_clmulepi64_si128(x, constants, 0x00);
  const __m128i high = _mm_clmulepi64_si128(x, constants, 0x11);
  return _mm_xor_si128(low, high);
}

// Folds a whole number of 16-byte blocks (at least four) into `state`.
__attribute__((target("pclmul,sse2"))) std::uint32_t crc_fold_raw(std::uint32_t state,
                                                                  const std::uint8_t* p,
                                                                  std::size_t n) {
  // x^(512+32) and x^(512-32) modulo the polynomial, then the same for 128,
  // bit-reflected and shifted by one as the reflected multiplication needs.
  const __m128i by_four = _mm_set_epi64x(0x1c6e41596LL, 0x154442bd4LL);
  const __m128i by_one = _mm_set_epi64x(0x0ccaa009eLL, 0x1751997d0LL);
  auto load = [](const std::uint8_t* q) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
  };
  __m128i x0 = _mm_xor_si128(load(p), _mm_cvtsi32_si128(static_cast<int>(state)));
  __m128i x1 = load(p + 16);
  __m128i x2 = load(p + 32);
  __m128i x3 = load(p + 48);
  p += 64;
  n -= 64;
  while (n >= 64) {
    x0 = _mm_xor_si128(fold_128(x0, by_four), load(p));
    x1 = _mm_xor_si128(fold_128(x1, by_four), load(p + 16));
    x2 = _mm_xor_si128(fold_128(x2, by_four), load(p + 32));
    x3 = _mm_xor_si128(fold_128(x3, by_four), load(p + 48));
    p += 64;
    n -= 64;
  }
  __m128i x = _mm_xor_si128(fold_128(x0, by_one), x1);
  x = _mm_xor_si128(fold_128(x, by_one), x2);
  x = _mm_xor_si128(fold_128(x, by_one), x3);
  while (n >= 16) {
    x = _mm_xor_si128(fold_128(x, by_one), load(p));
    p += 16;
    n -= 16;
  }
  alignas(16) std::uint8_t rest[16];
  _mm_store_si128(reinterpret_cast<__m128i*>(rest), x);
  return crc_tables_raw(0, rest, sizeof rest);
}

bool cpu_has_clmul() {
  static const bool has = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse2");
  return has;
}

#endif

// --------------------------------------------------------------- Adler-32 --
//
// Same value as the per-byte "a = (a + byte) % 65521, b = (b + a) % 65521",
// with the modulo taken only every 5552 bytes (the most that cannot overflow
// 32 bits), and on x86 sixteen bytes summed per step with SSE2.

constexpr std::size_t kAdlerMaxRun = 5552;

void adler_scalar(std::uint32_t& a, std::uint32_t& b, const std::uint8_t* p, std::size_t n) {
  while (n > 0) {
    std::size_t run = n < kAdlerMaxRun ? n : kAdlerMaxRun;
    n -= run;
    while (run >= 8) {
      a += p[0];
      b += a;
      a += p[1];
      b += a;
      a += p[2];
      b += a;
      a += p[3];
      b += a;
      a += p[4];
      b += a;
      a += p[5];
      b += a;
      a += p[6];
      b += a;
      a += p[7];
      b += a;
      p += 8;
      run -= 8;
    }
    while (run-- > 0) {
      a += *p++;
      b += a;
    }
    a %= kAdlerBase;
    b %= kAdlerBase;
  }
}

#if defined(__SSE2__)

// Runs of at most kAdlerMaxRun bytes, a multiple of 16. In a run of m blocks
// the b sum gains 16 * m * a, each byte times its distance to the run's end,
// which is 16 * (blocks after its own) + (16 - its place in the block).
void adler_sse2(std::uint32_t& a, std::uint32_t& b, const std::uint8_t*& p, std::size_t& n) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i weights_low = _mm_set_epi16(9, 10, 11, 12, 13, 14, 15, 16);
  const __m128i weights_high = _mm_set_epi16(1, 2, 3, 4, 5, 6, 7, 8);
  while (n >= 16) {
    std::size_t blocks = (n < kAdlerMaxRun ? n : kAdlerMaxRun) / 16;
    n -= blocks * 16;
    __m128i sum = zero;       // bytes of the run so far
    __m128i earlier = zero;   // sum, added up once per block
    __m128i weighted = zero;  // each byte times (16 - its place in the block)
    const std::size_t run_blocks = blocks;
    while (blocks-- > 0) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      p += 16;
      earlier = _mm_add_epi32(earlier, sum);
      sum = _mm_add_epi32(sum, _mm_sad_epu8(v, zero));
      weighted = _mm_add_epi32(weighted, _mm_madd_epi16(_mm_unpacklo_epi8(v, zero), weights_low));
      weighted = _mm_add_epi32(weighted, _mm_madd_epi16(_mm_unpackhi_epi8(v, zero), weights_high));
    }
    auto horizontal = [](__m128i v) {
      alignas(16) std::uint32_t lanes[4];
      _mm_store_si128(reinterpret_cast<__m128i*>(lanes), v);
      return static_cast<std::uint64_t>(lanes[0]) + lanes[1] + lanes[2] + lanes[3];
    };
    const std::uint64_t run_sum = horizontal(sum);
    const std::uint64_t run_b = static_cast<std::uint64_t>(b) +
                                16 * static_cast<std::uint64_t>(run_blocks) * a +
                                16 * horizontal(earlier) + horizontal(weighted);
    a = static_cast<std::uint32_t>((a + run_sum) % kAdlerBase);
    b = static_cast<std::uint32_t>(run_b % kAdlerBase);
  }
}

#endif

}  // namespace

std::uint32_t crc32_update(std::uint32_t crc, const std::uint8_t* data, std::size_t size) {
  std::uint32_t state = ~crc;
#if defined(HEATLOG_PNG_X86)
  if (size >= 256 && cpu_has_clmul()) {
    const std::size_t folded = size & ~static_cast<std::size_t>(15);
    state = crc_fold_raw(state, data, folded);
    data += folded;
    size -= folded;
  }
#endif
  return ~crc_tables_raw(state, data, size);
}

std::uint32_t adler32_update(std::uint32_t adler, const std::uint8_t* data, std::size_t size) {
  std::uint32_t a = adler & 0xFFFF;
  std::uint32_t b = adler >> 16;
#if defined(__SSE2__)
  adler_sse2(a, b, data, size);
#endif
  adler_scalar(a, b, data, size);
  return b << 16 | a;
}

#include "images/png_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <vector>

#include "files/file_replacement.h"
#include "files/parent_directories.h"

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

constexpr std::uint32_t kAdlerBase = 65521;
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

// ------------------------------------------------------------ the file --

void put_be32(std::uint8_t* out, std::uint32_t value) {
  out[0] = static_cast<std::uint8_t>(value >> 24);
  out[1] = static_cast<std::uint8_t>(value >> 16);
  out[2] = static_cast<std::uint8_t>(value >> 8);
  out[3] = static_cast<std::uint8_t>(value);
}

// The IDAT payload is produced piece by piece into a buffer small enough to
// stay in cache; each full buffer has its CRC taken and is written. So the
// pixels are read once and no whole-image copy is made.
struct IdatStream {
  std::FILE* file;
  std::vector<std::uint8_t> buffer;
  std::size_t used = 0;
  std::uint32_t crc = 0;
  bool ok = true;

  void flush() {
    crc = crc32_update(crc, buffer.data(), used);
    if (used > 0 && std::fwrite(buffer.data(), 1, used, file) != used) ok = false;
    used = 0;
  }
  void put(const std::uint8_t* data, std::size_t size) {
    while (size > 0) {
      if (used == buffer.size()) flush();
      std::size_t take = buffer.size() - used;
      if (take > size) take = size;
      std::memcpy(buffer.data() + used, data, take);
      used += take;
      data += take;
      size -= take;
    }
  }
  void put_byte(std::uint8_t byte) {
    if (used == buffer.size()) flush();
    buffer[used++] = byte;
  }
};

constexpr std::size_t kIdatBufferSize = 256 * 1024;
constexpr std::uint64_t kMaxChunkLength = 0x7FFFFFFFu;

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

std::uint64_t png_filtered_size(std::uint32_t width, std::uint32_t height) {
  return static_cast<std::uint64_t>(height) * (1 + 3 * static_cast<std::uint64_t>(width));
}

std::uint64_t png_zlib_stream_size(std::uint64_t filtered_size) {
  const std::uint64_t blocks = (filtered_size + kStoredBlockMax - 1) / kStoredBlockMax;
  return 2 + 5 * blocks + filtered_size + 4;
}

bool write_png_chunk(std::FILE* file, const char type[4], const std::uint8_t* data,
                     std::size_t size) {
  std::uint8_t head[8];
  put_be32(head, static_cast<std::uint32_t>(size));
  std::memcpy(head + 4, type, 4);
  std::uint32_t crc = crc32_update(0, head + 4, 4);
  crc = crc32_update(crc, data, size);
  std::uint8_t tail[4];
  put_be32(tail, crc);
  bool ok = std::fwrite(head, 1, sizeof head, file) == sizeof head;
  if (size > 0) ok = std::fwrite(data, 1, size, file) == size && ok;
  return std::fwrite(tail, 1, sizeof tail, file) == sizeof tail && ok;
}

namespace {

// The sizes of one image's file: the filtered image data and the zlib stream
// that holds it, which is the IDAT payload.
struct PngSizes {
  std::uint64_t row_bytes;      // 3 * width
  std::uint64_t filtered_size;  // height * (1 + row_bytes)
  std::uint64_t stream_size;
};

// False when the image cannot be written as one IDAT chunk: no pixels, or
// image data beyond what a chunk length can give.
bool png_sizes(int width, int height, PngSizes& sizes) {
  if (width <= 0 || height <= 0) return false;
  sizes.row_bytes = 3 * static_cast<std::uint64_t>(width);
  sizes.filtered_size =
      png_filtered_size(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height));
  sizes.stream_size = png_zlib_stream_size(sizes.filtered_size);
  return sizes.stream_size <= kMaxChunkLength;
}

// The signature and the IHDR chunk: 8-bit truecolour RGB, deflate, no
// interlacing.
bool write_png_header(std::FILE* file, int width, int height) {
  static const std::uint8_t kSignature[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
  bool ok = std::fwrite(kSignature, 1, sizeof kSignature, file) == sizeof kSignature;
  std::uint8_t header[13];
  put_be32(header, static_cast<std::uint32_t>(width));
  put_be32(header + 4, static_cast<std::uint32_t>(height));
  header[8] = 8;   // bit depth
  header[9] = 2;   // truecolour RGB
  header[10] = 0;  // deflate
  header[11] = 0;  // adaptive filtering (every row uses None)
  header[12] = 0;  // not interlaced
  return write_png_chunk(file, "IHDR", header, sizeof header) && ok;
}

// The filtered image data in order, each row a filter byte (None) and then
// its pixels, with the running Adler-32 of everything handed out.
struct FilteredRows {
  const std::uint8_t* rgb;
  std::uint64_t row_bytes;
  std::uint64_t row = 0;
  std::uint64_t column = 0;  // place in the filtered row; 0 is the filter byte
  std::uint32_t adler_a = 1;
  std::uint32_t adler_b = 0;

  // Puts the next `count` filtered bytes into `stream`.
  void put(IdatStream& stream, std::size_t count) {
    while (count > 0) {
      if (column == 0) {
        stream.put_byte(0);  // filter type None
        adler_b = (adler_b + adler_a) % kAdlerBase;
        column = 1;
        --count;
        continue;
      }
      std::uint64_t take = row_bytes + 1 - column;
      if (take > count) take = count;
      const std::uint8_t* source = rgb + row * row_bytes + (column - 1);
      const std::uint32_t adler = adler32_update(adler_b << 16 | adler_a, source, take);
      adler_a = adler & 0xFFFF;
      adler_b = adler >> 16;
      stream.put(source, take);
      column += take;
      count -= take;
      if (column == row_bytes + 1) {
        ++row;
        column = 0;
      }
    }
  }
  std::uint32_t adler() const { return adler_b << 16 | adler_a; }
};

// The five-byte head of a stored deflate block of `length` bytes.
void put_stored_block_head(IdatStream& stream, std::size_t length, bool final_block) {
  const std::uint8_t head[5] = {
      static_cast<std::uint8_t>(final_block ? 1 : 0),   static_cast<std::uint8_t>(length & 0xFF),
      static_cast<std::uint8_t>(length >> 8),           static_cast<std::uint8_t>(~length & 0xFF),
      static_cast<std::uint8_t>((~length >> 8) & 0xFF),
  };
  stream.put(head, sizeof head);
}

// The IDAT chunk. Its length is known in advance, so the zlib stream (header,
// stored blocks over the filtered rows, Adler-32) is written as it is made.
bool write_png_image_data(std::FILE* file, const std::uint8_t* rgb, const PngSizes& sizes) {
  std::uint8_t idat_head[8];
  put_be32(idat_head, static_cast<std::uint32_t>(sizes.stream_size));
  // A chunk type is four bytes with no terminator.
  // NOLINTNEXTLINE(bugprone-not-null-terminated-result)
  std::memcpy(idat_head + 4, "IDAT", 4);
  bool ok = std::fwrite(idat_head, 1, sizeof idat_head, file) == sizeof idat_head;

  const std::size_t buffer_size = sizes.stream_size < kIdatBufferSize
                                      ? static_cast<std::size_t>(sizes.stream_size)
                                      : kIdatBufferSize;
  IdatStream stream{file, std::vector<std::uint8_t>(buffer_size)};
  stream.crc = crc32_update(0, idat_head + 4, 4);
  stream.put_byte(0x78);
  stream.put_byte(0x01);

  FilteredRows rows{rgb, sizes.row_bytes};
  for (std::uint64_t position = 0; position < sizes.filtered_size;) {
    const std::uint64_t left = sizes.filtered_size - position;
    const std::size_t length = left >= kStoredBlockMax ? kStoredBlockMax : left;
    put_stored_block_head(stream, length, position + length == sizes.filtered_size);
    rows.put(stream, length);
    position += length;
  }
  std::uint8_t adler_bytes[4];
  put_be32(adler_bytes, rows.adler());
  stream.put(adler_bytes, sizeof adler_bytes);
  stream.flush();
  std::uint8_t idat_crc[4];
  put_be32(idat_crc, stream.crc);
  return stream.ok && std::fwrite(idat_crc, 1, sizeof idat_crc, file) == sizeof idat_crc && ok;
}

}  // namespace

namespace {

// What a message says for a write of `path` that failed with `error`: the
// replacement follows no link and replaces only a regular file, and says so
// with ELOOP and EINVAL; the messages name the thing in the way instead.
std::string failure_reason(const std::string& path, int error) {
  struct stat info {};
  const bool there = lstat(path.c_str(), &info) == 0;
  if (error == ELOOP && there && S_ISLNK(info.st_mode)) return "is a symbolic link";
  if (error == EINVAL && there && !S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode)) {
    return "not a regular file";
  }
  return std::strerror(error != 0 ? error : EIO);
}

}  // namespace

bool write_png_rgb(const std::string& path, int width, int height, const std::uint8_t* rgb,
                   std::string& error_out) {
  PngSizes sizes{};
  if (!png_sizes(width, height, sizes)) {
    // Nothing to write, or more than one chunk can hold.
    const int reason = width <= 0 || height <= 0 ? EINVAL : EFBIG;
    error_out = "cannot write screenshot " + path + ": " + std::strerror(reason);
    return false;
  }
  const MadeDirectories made = make_parent_directories(path);
  FileReplacement replacement;
  int error = 0;
  bool ok = begin_file_replacement(path, replacement, error);
  if (ok) {
    // The stream gets a descriptor of its own, so that the replacement's
    // stays open for the sync after the stream is closed.
    const int stream_fd = fcntl(replacement.fd, F_DUPFD_CLOEXEC, 0);
    std::FILE* file = stream_fd >= 0 ? fdopen(stream_fd, "wb") : nullptr;
    if (file == nullptr) error = errno;
    if (file == nullptr && stream_fd >= 0) close(stream_fd);
    ok = file != nullptr;
    // The first failure's errno is the reason: what the streams do after it
    // (a flush on close) may set another.
    const auto step = [&](bool done) {
      if (!done && ok) error = errno != 0 ? errno : EIO;
      ok = ok && done;
    };
    if (ok) {
      errno = 0;
      step(write_png_header(file, width, height));
      if (ok) step(write_png_image_data(file, rgb, sizes));
      if (ok) step(write_png_chunk(file, "IEND", nullptr, 0));
      errno = 0;
      step(std::fclose(file) == 0);
    }
    errno = 0;
    const bool kept = finish_file_replacement(replacement, ok);
    if (ok && !kept) error = errno != 0 ? errno : EIO;
    ok = kept;
  }
  if (!ok) {
    remove_made_directories(made);
    error_out = "cannot write screenshot " + path + ": " + failure_reason(path, error);
  }
  return ok;
}

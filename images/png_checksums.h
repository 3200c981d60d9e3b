// The two checksums of a PNG file: CRC-32 over every chunk, Adler-32 over
// the zlib stream of the image data. Plain functions over bytes, no X, no
// compression library.
#pragma once

#include <cstddef>
#include <cstdint>

// CRC-32 as PNG and zlib use it (reflected polynomial 0xEDB88320). Running
// form: start with 0, feed the bytes in any number of pieces, the result is the
// finished checksum of everything fed so far.
std::uint32_t crc32_update(std::uint32_t crc, const std::uint8_t* data, std::size_t size);
inline std::uint32_t crc32(const std::uint8_t* data, std::size_t size) {
  return crc32_update(0, data, size);
}

// Adler-32 as zlib uses it. Running form: start with 1.
std::uint32_t adler32_update(std::uint32_t adler, const std::uint8_t* data, std::size_t size);
inline std::uint32_t adler32(const std::uint8_t* data, std::size_t size) {
  return adler32_update(1, data, size);
}

// The modulus of Adler-32's two sums.
inline constexpr std::uint32_t kAdlerBase = 65521;

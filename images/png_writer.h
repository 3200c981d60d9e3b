// PNG bytes for screenshots: 8-bit RGB, no filtering, the image data in one
// IDAT chunk holding a zlib stream of stored (uncompressed) deflate blocks.
// No image or compression library, and no X: the caller hands over plain
// pixel rows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "images/png_checksums.h"

// Largest payload of one stored deflate block.
inline constexpr std::size_t kStoredBlockMax = 65535;

// Size of the unfiltered-but-framed image data: one filter byte per row, then
// the row's 3 * width bytes.
std::uint64_t png_filtered_size(std::uint32_t width, std::uint32_t height);

// Size of the zlib stream (= the IDAT payload) for that much filtered data:
// 2 header bytes, 5 bytes per stored block, the data, 4 bytes of Adler-32.
std::uint64_t png_zlib_stream_size(std::uint64_t filtered_size);

// Writes one chunk: length, type, data, CRC-32 of type and data. False when
// any write fails.
bool write_png_chunk(std::FILE* file, const char type[4], const std::uint8_t* data,
                     std::size_t size);

// Writes `rgb` (height rows of 3 * width bytes, red, green, blue, top to
// bottom, no padding) as a PNG file at `path`, creating missing parent
// directories. The file is written under a temporary name in its directory
// and renamed over `path` once complete (see file_replacement.h), so an
// existing file is replaced whole or not at all. On failure `error_out` is
// "cannot write screenshot <path>: <the system's reason>", the old file (if
// any) is unchanged, and no temporary file is left nor any directory this
// call made: a symbolic link, FIFO, device or directory is at
// the path (none is followed, opened or replaced), the temporary file cannot
// be created, a write, the sync or the rename fails (for example on a full
// disk), or the size is not representable in PNG (zero, or image data beyond
// the 2^31 - 1 bytes one chunk can hold).
bool write_png_rgb(const std::string& path, int width, int height, const std::uint8_t* rgb,
                   std::string& error_out);

// An independent reader for the PNG files the screenshot writer makes: 8-bit
// RGB, one IDAT chunk, a zlib stream of stored deflate blocks. It checks
// every length, CRC, block header and the Adler-32 with its own slow code, and
// gives the pixels back. Header-only and free of test frameworks so the fuzz
// targets can use it too.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// One stored deflate block: the number of data bytes it carries, without its 5-byte header, and
// whether its last-block bit is set.
struct StoredPngBlock {
  std::size_t length = 0;
  bool final_block = false;
};

// What the reader found. On failure the fields filled before the fault keep their values, so only
// `ok` tells whether the pixels can be used.
struct StoredPng {
  bool ok = false;
  std::string error;  // what was wrong, when !ok
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::string> chunk_types;  // in file order
  std::uint32_t idat_length = 0;
  std::vector<StoredPngBlock> blocks;
  std::vector<std::uint8_t> rgb;  // height rows of 3 * width bytes
};

namespace png_inspect_detail {

// The textbook byte-at-a-time CRC with one table built from the bit loop.
inline std::uint32_t slow_crc32(const std::uint8_t* p, std::size_t n, std::uint32_t crc = 0) {
  static const auto table = [] {
    std::vector<std::uint32_t> t(256);
    for (std::uint32_t v = 0; v < 256; ++v) {
      std::uint32_t c = v;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
      t[v] = c;
    }
    return t;
  }();
  // The inversion here and on return lets a caller pass an earlier result as `crc` to go on with
  // the next piece; the default 0 starts afresh.
  crc = ~crc;
  for (std::size_t i = 0; i < n; ++i) crc = (crc >> 8) ^ table[(crc ^ p[i]) & 0xFF];
  return ~crc;
}

// Reducing after every byte keeps both sums below 65521, so nothing overflows. The single byte
// 0x61 gives a = 98 and b = 98, hence 0x00620062.
inline std::uint32_t slow_adler32(const std::uint8_t* p, std::size_t n) {
  std::uint32_t a = 1, b = 0;
  for (std::size_t i = 0; i < n; ++i) {
    a = (a + p[i]) % 65521;
    b = (b + a) % 65521;
  }
  return b << 16 | a;
}

// Reads a big-endian number: 00 00 01 00 is 256. The casts come before the shifts because a
// promoted byte of 0x80 or more would not fit a signed int when moved up by 24. The caller makes
// sure that four bytes are there.
inline std::uint32_t be32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 |
         static_cast<std::uint32_t>(p[2]) << 8 | p[3];
}

}  // namespace png_inspect_detail

// Works in three passes: walk the chunks and collect the IDAT data, unwrap the stored blocks into
// filtered rows, then strip the filter byte from each row. Each pass relies on the lengths checked
// before it.
inline StoredPng inspect_stored_png(const std::string& file) {
  using namespace png_inspect_detail;
  StoredPng png;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(file.data());
  const std::size_t size = file.size();
  auto fail = [&png](std::string why) {
    png.ok = false;
    png.error = std::move(why);
    return png;
  };
  static const std::uint8_t kSignature[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
  if (size < 8 || !std::equal(kSignature, kSignature + 8, bytes)) return fail("bad signature");

  std::vector<std::uint8_t> stream;
  std::size_t at = 8;
  bool seen_end = false;
  while (at < size) {
    if (seen_end) return fail("bytes after IEND");
    // A chunk has 12 bytes besides its data: length, type and CRC, four each.
    if (size - at < 12) return fail("truncated chunk at " + std::to_string(at));
    const std::uint32_t length = be32(bytes + at);
    // Subtracting on this side avoids an overflow from a huge length. With 20 bytes left, at most
    // 8 can be data.
    if (length > size - at - 12) return fail("chunk length past the end");
    const std::string type(reinterpret_cast<const char*>(bytes + at + 4), 4);
    const std::uint8_t* data = bytes + at + 8;
    // The CRC covers the type and the data but not the length field, hence the start at 4 and the
    // 4 extra bytes.
    if (slow_crc32(bytes + at + 4, 4 + static_cast<std::size_t>(length)) != be32(data + length))
      return fail("bad CRC in " + type);
    // Other chunk types are recorded here too and not refused, so a caller who expects an exact
    // set must look at this list.
    png.chunk_types.push_back(type);
    if (type == "IHDR") {
      if (length != 13) return fail("IHDR length");
      png.width = be32(data);
      png.height = be32(data + 4);
      if (data[8] != 8 || data[9] != 2 || data[10] != 0 || data[11] != 0 || data[12] != 0)
        return fail("IHDR is not 8-bit RGB, deflate, no interlace");
    } else if (type == "IDAT") {
      png.idat_length = length;
      stream.insert(stream.end(), data, data + length);
    } else if (type == "IEND") {
      if (length != 0) return fail("IEND length");
      seen_end = true;
    }
    at += 12 + static_cast<std::size_t>(length);
  }
  if (!seen_end) return fail("no IEND");
  if (png.chunk_types.empty() || png.chunk_types.front() != "IHDR") return fail("IHDR not first");
  if (png.width == 0 || png.height == 0) return fail("zero size");

  // Two header bytes and four of Adler-32. This also keeps the subtraction in the loop below from
  // wrapping on its first round.
  if (stream.size() < 6) return fail("zlib stream too short");
  if (stream[0] != 0x78 || stream[1] != 0x01) return fail("zlib header is not 78 01");
  std::vector<std::uint8_t> filtered;
  std::size_t pos = 2;
  bool final_seen = false;
  while (!final_seen) {
    // Asks for the 5-byte block header and the 4 checksum bytes behind the data. As each block
    // leaves at least those 4, `size - pos` cannot wrap in the next round.
    if (stream.size() - pos < 5 + 4) return fail("truncated stored block header");
    const std::uint8_t head = stream[pos];
    // Bit 0 marks the last block. The two type bits must be 0 for a stored block, and the padding
    // bits above them must be 0 as well.
    if ((head & ~1u) != 0) return fail("not a stored block header");
    // Unlike the chunk fields, these are little-endian: a block of 100 bytes has 64 00 and then
    // the complement 9B FF.
    const std::size_t length = stream[pos + 1] | stream[pos + 2] << 8;
    const std::size_t inverse = stream[pos + 3] | stream[pos + 4] << 8;
    if ((length ^ 0xFFFF) != inverse) return fail("NLEN is not the complement of LEN");
    pos += 5;
    if (stream.size() - pos < length + 4) return fail("stored block past the end");
    filtered.insert(filtered.end(), stream.begin() + static_cast<long>(pos),
                    stream.begin() + static_cast<long>(pos + length));
    pos += length;
    final_seen = (head & 1) != 0;
    png.blocks.push_back({length, final_seen});
  }
  if (stream.size() - pos != 4) return fail("bytes after the Adler-32");
  if (slow_adler32(filtered.data(), filtered.size()) != be32(stream.data() + pos))
    return fail("bad Adler-32");

  // Each row begins with a filter byte, so an image 2 wide and 3 high needs 7 * 3 = 21 bytes. The
  // exact match is what keeps the row indexing below within bounds.
  const std::size_t row = 1 + 3 * static_cast<std::size_t>(png.width);
  if (filtered.size() != row * png.height) return fail("image data has the wrong size");
  png.rgb.reserve(3 * static_cast<std::size_t>(png.width) * png.height);
  for (std::size_t y = 0; y < png.height; ++y) {
    if (filtered[y * row] != 0) return fail("row filter is not None");
    png.rgb.insert(png.rgb.end(), filtered.begin() + static_cast<long>(y * row + 1),
                   filtered.begin() + static_cast<long>((y + 1) * row));
  }
  png.ok = true;
  return png;
}

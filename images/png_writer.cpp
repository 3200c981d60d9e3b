#include "images/png_writer.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "files/file_replacement.h"
#include "files/parent_directories.h"

namespace {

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

// Writes the PNG through a stream on a copy of `fd`, so that `fd` stays open
// for the sync after the stream is closed. 0, or the errno of the first
// failure: what the stream does after it (a flush on close) may set another.
int write_png_stream(int fd, int width, int height, const std::uint8_t* rgb,
                     const PngSizes& sizes) {
  const int stream_fd = fcntl(fd, F_DUPFD_CLOEXEC, 0);
  std::FILE* file = stream_fd >= 0 ? fdopen(stream_fd, "wb") : nullptr;
  if (file == nullptr) {
    const int error = errno;
    if (stream_fd >= 0) close(stream_fd);
    return error != 0 ? error : EIO;
  }
  errno = 0;
  const bool written = write_png_header(file, width, height) &&
                       write_png_image_data(file, rgb, sizes) &&
                       write_png_chunk(file, "IEND", nullptr, 0);
  int error = written ? 0 : errno != 0 ? errno : EIO;
  errno = 0;
  if (std::fclose(file) != 0 && error == 0) error = errno != 0 ? errno : EIO;
  return error;
}

}  // namespace

bool write_png_rgb(const std::string& path, int width, int height, const std::uint8_t* rgb,
                   std::string& error_out) {
  PngSizes sizes{};
  // Nothing to write, or more than one chunk can hold.
  int error = png_sizes(width, height, sizes) ? 0 : width <= 0 || height <= 0 ? EINVAL : EFBIG;
  const MadeDirectories made = error == 0 ? make_parent_directories(path) : MadeDirectories{};
  FileReplacement replacement;
  bool ok = error == 0 && begin_file_replacement(path, replacement, error);
  if (ok) {
    error = write_png_stream(replacement.fd, width, height, rgb, sizes);
    errno = 0;
    ok = finish_file_replacement(replacement, error == 0);
    if (!ok && error == 0) error = errno != 0 ? errno : EIO;
  }
  if (ok) return true;
  remove_made_directories(made);
  error_out = "cannot write screenshot " + path + ": " + replacement_failure_reason(path, error);
  return false;
}

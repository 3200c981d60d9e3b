// Random small images through the PNG writer and back through an independent
// reader (its own CRC, Adler-32 and stored-block inflate): the pixels must come
// back unchanged and every structural rule must hold. The checksums of the raw
// input are compared with slow reference versions as well.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "images/png_writer.h"
#include "tests/support/png_inspect.h"

namespace {

std::string scratch_path() {
  const char* base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
  return std::string(base) + "/heatlog-png-fuzz-" + std::to_string(getpid()) + ".png";
}

void check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "png round trip: %s\n", what);
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string path = scratch_path();

  check(crc32(data, size) == png_inspect_detail::slow_crc32(data, size), "CRC-32 of the input");
  check(adler32(data, size) == png_inspect_detail::slow_adler32(data, size),
        "Adler-32 of the input");
  if (size < 3) return 0;

  // Mostly up to 32 x 32; a marker byte allows up to 160 x 160, so some
  // images need more than one stored block without slowing every run.
  const int limit = data[2] == 0xA5 ? 160 : 32;
  const int width = 1 + ((data[0] | data[2] << 8) % limit);
  const int height = 1 + ((data[1] | data[2] << 8) % limit);
  const std::uint8_t* pixels = data + 3;
  const std::size_t pixel_bytes = size - 3;
  std::vector<std::uint8_t> rgb(3 * static_cast<std::size_t>(width) * height);
  std::uint32_t noise = 0x9E3779B9u ^ static_cast<std::uint32_t>(size);
  for (std::size_t i = 0; i < rgb.size(); ++i) {
    noise = noise * 1664525u + 1013904223u;
    rgb[i] = pixel_bytes > 0 ? static_cast<std::uint8_t>(pixels[i % pixel_bytes] ^
                                                         (i / pixel_bytes ? noise >> 24 : 0))
                             : static_cast<std::uint8_t>(noise >> 24);
  }

  std::string error;
  check(write_png_rgb(path, width, height, rgb.data(), error), "write failed");
  std::ifstream in(path, std::ios::binary);
  std::stringstream contents;
  contents << in.rdbuf();
  const std::string file = contents.str();
  const StoredPng png = inspect_stored_png(file);
  if (!png.ok) std::fprintf(stderr, "%dx%d: %s\n", width, height, png.error.c_str());
  check(png.ok, "the reader rejects the file");
  check(png.width == static_cast<std::uint32_t>(width) &&
            png.height == static_cast<std::uint32_t>(height),
        "size");
  check(png.rgb == rgb, "pixels differ");
  check(png.chunk_types.size() == 3, "chunk count");
  for (std::size_t i = 0; i < png.blocks.size(); ++i) {
    const bool last = i + 1 == png.blocks.size();
    check(png.blocks[i].final_block == last, "final flag");
    check(png.blocks[i].length > 0 && (last || png.blocks[i].length == kStoredBlockMax),
          "block length");
  }
  check(file.size() == rgb.size() + static_cast<std::size_t>(height) + 5 * png.blocks.size() + 63,
        "file size");
  return 0;
}

#include "images/png_writer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/support/png_inspect.h"
#include "tests/support/test_util.h"

#if defined(HEATLOG_HAVE_LIBPNG)
#include <png.h>
#include <zlib.h>
#endif

namespace {

std::vector<std::uint8_t> random_bytes(std::size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::vector<std::uint8_t> bytes(size);
  for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
  return bytes;
}

// The writer as first described, taken literally: bit-by-bit CRC, the modulo
// after every byte, and the whole filtered data, the whole zlib stream and
// the chunk built as copies in memory. The real writer must produce the same
// bytes.
namespace literal {

std::uint32_t crc(const std::vector<std::uint8_t>& bytes) {
  std::uint32_t c = 0xFFFFFFFFu;
  for (std::uint8_t byte : bytes) {
    c ^= byte;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
  }
  return ~c;
}

void be32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

void chunk(std::vector<std::uint8_t>& out, const char* type,
           const std::vector<std::uint8_t>& data) {
  be32(out, static_cast<std::uint32_t>(data.size()));
  std::vector<std::uint8_t> covered(type, type + 4);
  covered.insert(covered.end(), data.begin(), data.end());
  out.insert(out.end(), covered.begin(), covered.end());
  be32(out, crc(covered));
}

std::string png(int width, int height, const std::vector<std::uint8_t>& rgb) {
  std::vector<std::uint8_t> out = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
  std::vector<std::uint8_t> ihdr;
  be32(ihdr, static_cast<std::uint32_t>(width));
  be32(ihdr, static_cast<std::uint32_t>(height));
  ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0});
  chunk(out, "IHDR", ihdr);
  std::vector<std::uint8_t> filtered;
  for (int y = 0; y < height; ++y) {
    filtered.push_back(0);
    for (int x = 0; x < 3 * width; ++x)
      filtered.push_back(rgb[static_cast<std::size_t>(y * 3 * width + x)]);
  }
  std::vector<std::uint8_t> zlib = {0x78, 0x01};
  std::size_t pos = 0;
  const std::size_t total = filtered.size();
  while (pos < total) {
    const std::size_t len = total - pos >= 65535 ? 65535 : total - pos;
    zlib.push_back(pos + len == total ? 1 : 0);
    zlib.push_back(static_cast<std::uint8_t>(len & 0xFF));
    zlib.push_back(static_cast<std::uint8_t>(len >> 8));
    zlib.push_back(static_cast<std::uint8_t>(~len & 0xFF));
    zlib.push_back(static_cast<std::uint8_t>((~len >> 8) & 0xFF));
    zlib.insert(zlib.end(), filtered.begin() + static_cast<long>(pos),
                filtered.begin() + static_cast<long>(pos + len));
    pos += len;
  }
  std::uint32_t a = 1, b = 0;
  for (std::uint8_t byte : filtered) {
    a = (a + byte) % 65521;
    b = (b + a) % 65521;
  }
  be32(zlib, b * 65536 + a);
  chunk(out, "IDAT", zlib);
  chunk(out, "IEND", {});
  return std::string(out.begin(), out.end());
}

}  // namespace literal

TEST(Checksums, StandardCheckValues) {
  const std::string digits = "123456789";
  const std::string word = "Wikipedia";
  EXPECT_EQ(crc32(reinterpret_cast<const std::uint8_t*>(digits.data()), digits.size()),
            0xCBF43926u);
  EXPECT_EQ(adler32(reinterpret_cast<const std::uint8_t*>(word.data()), word.size()), 0x11E60398u);
  EXPECT_EQ(crc32(nullptr, 0), 0u);
  EXPECT_EQ(adler32(nullptr, 0), 1u);
}

// Lengths around the places where the fast paths change: the 16-byte steps,
// the folding threshold, Adler-32's 5552-byte runs and the stored-block size;
// every one from an odd start so nothing depends on alignment; and the same
// bytes fed in uneven pieces through the running form.
TEST(Checksums, AgreeWithSlowReferenceAtEveryBoundary) {
  const std::vector<std::uint8_t> data = random_bytes(140000, 7);
  const std::size_t lengths[] = {0,     1,     15,    16,    17,    63,     64,
                                 255,   256,   257,   1023,  5551,  5552,   5553,
                                 11104, 11105, 65534, 65535, 65536, 131071, 139990};
  for (std::size_t length : lengths) {
    const std::uint8_t* start = data.data() + 3;
    const std::uint32_t crc_want = png_inspect_detail::slow_crc32(start, length);
    const std::uint32_t adler_want = png_inspect_detail::slow_adler32(start, length);
    EXPECT_EQ(crc32(start, length), crc_want) << "length " << length;
    EXPECT_EQ(adler32(start, length), adler_want) << "length " << length;

    std::uint32_t crc = 0, adler = 1;
    std::size_t fed = 0, piece = 1;
    while (fed < length) {
      const std::size_t take = std::min(piece, length - fed);
      crc = crc32_update(crc, start + fed, take);
      adler = adler32_update(adler, start + fed, take);
      fed += take;
      piece = piece * 3 + 1;
    }
    EXPECT_EQ(crc, crc_want) << "pieces, length " << length;
    EXPECT_EQ(adler, adler_want) << "pieces, length " << length;
  }
}

TEST(Checksums, AdlerOfAllOnesStaysReduced) {
  // 0xFF bytes drive both sums to their largest values between reductions.
  const std::vector<std::uint8_t> ones(200000, 0xFF);
  for (std::size_t length : {5552u, 5553u, 65536u, 200000u}) {
    EXPECT_EQ(adler32(ones.data(), length), png_inspect_detail::slow_adler32(ones.data(), length))
        << length;
  }
}

#if defined(HEATLOG_HAVE_LIBPNG)
TEST(Checksums, AgreeWithZlibOnRandomBuffers) {
  std::mt19937 random(11);
  const std::vector<std::uint8_t> data = random_bytes(300000, 5);
  for (int i = 0; i < 200; ++i) {
    // Straddle 5552 and 65535 (and their small multiples) from random offsets.
    const std::size_t centres[] = {5552, 2 * 5552, 65535, 2 * 65535};
    const std::size_t length = centres[i % 4] - 40 + random() % 81;
    const std::size_t offset = random() % 64;
    const std::uint8_t* p = data.data() + offset;
    EXPECT_EQ(crc32(p, length), ::crc32(0, p, static_cast<uInt>(length))) << length;
    EXPECT_EQ(adler32(p, length), ::adler32(1, p, static_cast<uInt>(length))) << length;
  }
}
#endif

TEST(PngSizes, StreamSizeCountsBlocksAndFraming) {
  EXPECT_EQ(png_filtered_size(200, 150), 90150u);
  EXPECT_EQ(png_zlib_stream_size(90150), 2u + 10 + 90150 + 4);
  EXPECT_EQ(png_zlib_stream_size(65535), 2u + 5 + 65535 + 4);
  EXPECT_EQ(png_zlib_stream_size(65536), 2u + 10 + 65536 + 4);
  EXPECT_EQ(png_zlib_stream_size(1), 2u + 5 + 1 + 4);
}

struct SizeCase {
  const char* name;
  int width;
  int height;
  std::vector<std::size_t> blocks;  // expected stored block lengths; empty: not checked
};

class PngWriterSizes : public ::testing::TestWithParam<SizeCase> {};

TEST_P(PngWriterSizes, DecodesToTheSamePixelsWithTheExpectedBlocks) {
  const SizeCase& c = GetParam();
  const std::vector<std::uint8_t> rgb =
      random_bytes(3 * static_cast<std::size_t>(c.width) * c.height, 99);
  TempDir dir;
  const std::string path = dir.file("shot.png");
  std::string error;
  ASSERT_TRUE(write_png_rgb(path, c.width, c.height, rgb.data(), error)) << error;
  const std::string file = read_file(path);

  const StoredPng png = inspect_stored_png(file);
  ASSERT_TRUE(png.ok) << png.error;
  EXPECT_EQ(png.width, static_cast<std::uint32_t>(c.width));
  EXPECT_EQ(png.height, static_cast<std::uint32_t>(c.height));
  EXPECT_EQ(png.chunk_types, (std::vector<std::string>{"IHDR", "IDAT", "IEND"}));
  EXPECT_TRUE(png.rgb == rgb);
  const std::uint64_t filtered = png_filtered_size(png.width, png.height);
  EXPECT_EQ(png.idat_length, png_zlib_stream_size(filtered));
  // Image data plus one filter byte per row, 5 bytes per block, 63 bytes fixed.
  EXPECT_EQ(file.size(), 3u * c.width * c.height + c.height + 5 * png.blocks.size() + 63);
  for (std::size_t i = 0; i < png.blocks.size(); ++i) {
    EXPECT_EQ(png.blocks[i].final_block, i + 1 == png.blocks.size()) << "block " << i;
    EXPECT_GT(png.blocks[i].length, 0u) << "block " << i;
    if (i + 1 < png.blocks.size()) {
      EXPECT_EQ(png.blocks[i].length, 65535u) << "block " << i;
    }
  }
  if (!c.blocks.empty()) {
    std::vector<std::size_t> lengths;
    for (const auto& block : png.blocks) lengths.push_back(block.length);
    EXPECT_EQ(lengths, c.blocks);
  }

#if defined(HEATLOG_HAVE_LIBPNG)
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_memory(&image, file.data(), file.size())) << image.message;
  image.format = PNG_FORMAT_RGB;
  std::vector<std::uint8_t> decoded(PNG_IMAGE_SIZE(image));
  ASSERT_TRUE(png_image_finish_read(&image, nullptr, decoded.data(), 0, nullptr)) << image.message;
  EXPECT_EQ(image.width, static_cast<png_uint_32>(c.width));
  EXPECT_EQ(image.height, static_cast<png_uint_32>(c.height));
  EXPECT_TRUE(decoded == rgb) << "libpng decodes other pixels";
#endif
}

INSTANTIATE_TEST_SUITE_P(
    Table, PngWriterSizes,
    ::testing::Values(SizeCase{"OnePixel", 1, 1, {4}}, SizeCase{"OneColumn", 1, 700, {2800}},
                      SizeCase{"OneRow", 4000, 1, {12001}},
                      // 771 rows of 1 + 3 * 28 bytes: exactly one full block.
                      SizeCase{"Exactly65535", 28, 771, {65535}},
                      // 256 rows of 1 + 3 * 85 bytes: one full block and one byte.
                      SizeCase{"Exactly65536", 85, 256, {65535, 1}},
                      SizeCase{"SmallestWindow", 200, 150, {65535, 24615}},
                      // Rows that cross block boundaries at every offset.
                      SizeCase{"OddWidth", 331, 257, {}}, SizeCase{"Large", 1920, 1200, {}}),
    [](const ::testing::TestParamInfo<SizeCase>& tested) {
      return std::string(tested.param.name);
    });

TEST(PngWriter, SameBytesAsTheLiteralAlgorithm) {
  const std::pair<int, int> sizes[] = {{1, 1}, {28, 771}, {85, 256}, {200, 150}, {97, 433}};
  TempDir dir;
  unsigned seed = 1;
  for (const auto& [width, height] : sizes) {
    const std::vector<std::uint8_t> rgb =
        random_bytes(3 * static_cast<std::size_t>(width) * height, seed++);
    const std::string path = dir.file("literal.png");
    std::string error;
    ASSERT_TRUE(write_png_rgb(path, width, height, rgb.data(), error)) << error;
    EXPECT_TRUE(read_file(path) == literal::png(width, height, rgb))
        << width << "x" << height << " differs from the literal algorithm";
  }
}

TEST(PngWriter, ReplacesAnExistingFileAndCreatesMissingDirectories) {
  TempDir dir;
  const std::string path = dir.file("a/b/c/shot.png");
  const std::vector<std::uint8_t> rgb = random_bytes(3 * 10 * 10, 3);
  std::string error;
  ASSERT_TRUE(write_png_rgb(path, 10, 10, rgb.data(), error)) << error;
  write_file(path, std::string(100000, 'x'));
  ASSERT_TRUE(write_png_rgb(path, 10, 10, rgb.data(), error)) << error;
  EXPECT_TRUE(read_file(path) == literal::png(10, 10, rgb));
}

TEST(PngWriter, FailuresNameThePathAndLeaveNoFile) {
  TempDir dir;
  write_file(dir.file("plain"), "not a directory");
  const std::vector<std::uint8_t> rgb(3 * 4 * 4, 200);
  struct Case {
    std::string path;
    int width, height;
    const char* reason;
  };
  const Case cases[] = {
      // the parent is a regular file
      {dir.file("plain/shot.png"), 4, 4, "Not a directory"},
      {dir.file("plain/sub/shot.png"), 4, 4, "Not a directory"},
      {dir.file("zero-width.png"), 0, 4, "Invalid argument"},
      {dir.file("zero-height.png"), 4, 0, "Invalid argument"},
      // More image data than one chunk can hold.
      {dir.file("huge.png"), 30000, 30000, "File too large"},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(write_png_rgb(c.path, c.width, c.height, rgb.data(), error)) << c.path;
    EXPECT_EQ(error, "cannot write screenshot " + c.path + ": " + c.reason);
    EXPECT_FALSE(file_exists(c.path)) << c.path;
  }
}

// Names in `directory` other than `keep`: a temporary file left behind shows
// up here.
std::vector<std::string> other_entries(const std::string& directory,
                                       const std::vector<std::string>& keep) {
  std::vector<std::string> others;
  for (const auto& entry : std::filesystem::directory_iterator(directory)) {
    const std::string name = entry.path().filename();
    if (std::find(keep.begin(), keep.end(), name) == keep.end()) others.push_back(name);
  }
  return others;
}

// Only a regular file is replaced: nothing at the path is followed, opened,
// blocked on or removed, and no temporary file stays behind.
TEST(PngWriter, OnlyARegularFileIsReplaced) {
  TempDir dir;
  write_file(dir.file("target.png"), "precious");
  ASSERT_EQ(symlink(dir.file("target.png").c_str(), dir.file("link.png").c_str()), 0);
  ASSERT_EQ(symlink(dir.file("nowhere.png").c_str(), dir.file("dangling.png").c_str()), 0);
  ASSERT_EQ(mkfifo(dir.file("fifo.png").c_str(), 0600), 0);
  ASSERT_EQ(mkfifo(dir.file("read-fifo.png").c_str(), 0600), 0);
  const int reader = open(dir.file("read-fifo.png").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  ASSERT_EQ(mkdir(dir.file("directory.png").c_str(), 0700), 0);
  const std::vector<std::string> present = {"target.png", "link.png",      "dangling.png",
                                            "fifo.png",   "read-fifo.png", "directory.png"};
  const std::vector<std::uint8_t> rgb = random_bytes(3 * 300 * 300, 4);
  // Longer than PATH_MAX, although its directory part and its name are each
  // short enough to be opened on their own.
  std::string beyond_path_max = dir.file("sub");
  for (int i = 0; i < 19; ++i) beyond_path_max += "/" + std::string(210, 'd');
  beyond_path_max += "/" + std::string(200, 'q');
  const std::string links = "is a symbolic link";
  const std::string not_regular = "not a regular file";
  const std::string directory = std::strerror(EISDIR);
  const std::string too_long = std::strerror(ENAMETOOLONG);
  const std::pair<std::string, std::string> paths[] = {
      {dir.file("link.png"), links},
      {dir.file("dangling.png"), links},
      {dir.file("fifo.png"), not_regular},
      {dir.file("read-fifo.png"), not_regular},
      {dir.file("directory.png"), directory},
      {dir.file("directory.png/"), directory},
      {"/dev/full", not_regular},
      {"/dev/null", not_regular},
      {dir.file(std::string(300, 'n') + ".png"), too_long},  // a name beyond NAME_MAX
      {beyond_path_max, too_long},
  };
  for (const auto& [path, reason] : paths) {
    SCOPED_TRACE(path.substr(0, 200));
    std::string error;
    EXPECT_FALSE(write_png_rgb(path, 300, 300, rgb.data(), error));
    EXPECT_EQ(error, "cannot write screenshot " + path + ": " + reason);
  }
  EXPECT_EQ(read_file(dir.file("target.png")), "precious");
  char link_target[256] = "";
  ASSERT_GT(readlink(dir.file("link.png").c_str(), link_target, sizeof link_target - 1), 0);
  EXPECT_EQ(std::string(link_target), dir.file("target.png")) << "the link itself was replaced";
  EXPECT_FALSE(file_exists(dir.file("nowhere.png")));
  char byte;
  EXPECT_LE(read(reader, &byte, 1), 0) << "something was written into the FIFO";
  close(reader);
  struct stat device {};
  ASSERT_EQ(stat("/dev/full", &device), 0) << "the device node was removed";
  EXPECT_TRUE(S_ISCHR(device.st_mode));
  // Nor the directories made for the long path.
  EXPECT_EQ(other_entries(dir.path(), present), std::vector<std::string>{});
}

// The new file takes the old one's place by a rename: whoever has the old
// file open keeps reading it whole, the path gives the new file whole, and
// the directory holds nothing else.
TEST(PngWriter, AnExistingFileIsReplacedByARename) {
  TempDir dir;
  const std::string path = dir.file("shot.png");
  write_file(path, "the old picture");
  const int old_reader = open(path.c_str(), O_RDONLY);
  ASSERT_GE(old_reader, 0);
  const std::vector<std::uint8_t> rgb = random_bytes(3 * 64 * 48, 5);
  std::string error;
  ASSERT_TRUE(write_png_rgb(path, 64, 48, rgb.data(), error)) << error;
  char old_contents[64] = "";
  EXPECT_EQ(pread(old_reader, old_contents, sizeof old_contents, 0), 15);
  EXPECT_STREQ(old_contents, "the old picture");
  close(old_reader);
  EXPECT_TRUE(read_file(path) == literal::png(64, 48, rgb));
  EXPECT_EQ(other_entries(dir.path(), {"shot.png"}), std::vector<std::string>{});
}

// A write that fails halfway (a file size limit the image crosses, which the
// kernel answers with a short write and then EFBIG, as a full disk would with
// ENOSPC) keeps the old file and leaves no temporary one. In a child: the
// limit holds for the whole process.
TEST(PngWriter, AFailedWriteKeepsTheOldFileAndLeavesNoTemporary) {
  TempDir dir;
  const std::string path = dir.file("shot.png");
  write_file(path, "the old picture");
  const std::vector<std::uint8_t> rgb = random_bytes(3 * 200 * 200, 6);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{50000, 50000};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(90);
    std::string error;
    if (write_png_rgb(path, 200, 200, rgb.data(), error)) _exit(91);
    if (error != "cannot write screenshot " + path + ": File too large") _exit(92);
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(read_file(path), "the old picture");
  EXPECT_EQ(other_entries(dir.path(), {"shot.png"}), std::vector<std::string>{});
}

// Writers racing on one path (two runs taking screenshots into the same
// file): every one succeeds, the file is one complete picture of theirs, and
// no temporary file is left.
TEST(PngWriter, WritersRacingOnOnePathLeaveOneWholePicture) {
  TempDir dir;
  const std::string path = dir.file("shot.png");
  constexpr int kWriters = 6;
  std::vector<std::vector<std::uint8_t>> images;
  for (int i = 0; i < kWriters; ++i) images.push_back(random_bytes(3 * 120 * 90, 10 + i));
  std::vector<std::string> errors(kWriters);
  std::vector<int> results(kWriters, 0);
  std::vector<std::thread> writers;
  for (int i = 0; i < kWriters; ++i) {
    writers.emplace_back(
        [&, i] { results[i] = write_png_rgb(path, 120, 90, images[i].data(), errors[i]); });
  }
  for (auto& writer : writers) writer.join();
  for (int i = 0; i < kWriters; ++i) EXPECT_EQ(results[i], 1) << errors[i];
  const std::string written = read_file(path);
  bool one_of_them = false;
  for (const auto& image : images)
    one_of_them = one_of_them || written == literal::png(120, 90, image);
  EXPECT_TRUE(one_of_them);
  EXPECT_EQ(other_entries(dir.path(), {"shot.png"}), std::vector<std::string>{});
}

}  // namespace

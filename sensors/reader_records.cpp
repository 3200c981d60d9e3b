/*
 * Writes sensor operations and their answers as untagged byte records, and reads such records back
 * into maps keyed by path or pattern. take_answers reads the type byte and leaves the rest to the
 * taker for that type, so a taker must read fields in the order and width in which the matching
 * record function put them. The maps then serve answered_reader, which answers from memory alone;
 * record_as enters operations that have no answer of their own.
 */
#include "sensors/reader_records.h"

#include <cstring>
#include <utility>

#include "process/child_records.h"

namespace {

// 'B' kind path (an operation begins), 'F' kind path status whole text (a
// file read or a link resolved), 'L' pattern status count {path device
// inode}... (a listing).
constexpr char kBegin = 'B', kFile = 'F', kListing = 'L';

// Each false when the record is not whole.
bool take_file(RecordCursor& cursor, SysfsAnswers& answers) {
  const auto kind = static_cast<SysfsOperation>(cursor.get<std::uint8_t>());
  std::string path = cursor.text();
  SysfsFile file;
  file.status = static_cast<SysfsStatus>(cursor.get<std::uint8_t>());
  file.whole = cursor.get<std::uint8_t>() != 0;
  file.text = cursor.text();
  // One check after the last field covers them all, and nothing is stored before it, so a record
  // cut short leaves the maps as they were.
  if (!cursor.ok) return false;
  (kind == SysfsOperation::Resolve ? answers.links : answers.files)[std::move(path)] =
      std::move(file);
  return true;
}

bool take_listing(RecordCursor& cursor, SysfsAnswers& answers) {
  std::string pattern = cursor.text();
  SysfsListing listing;
  listing.status = static_cast<SysfsStatus>(cursor.get<std::uint8_t>());
  const auto count = cursor.get<std::uint32_t>();
  // The count is the record's own word, so cursor.ok also bounds the loop: with a count of 3 and
  // bytes for two entries, the third turn fails, the loop ends and the whole listing is dropped
  // below.
  for (std::uint32_t i = 0; cursor.ok && i < count; ++i) {
    SysfsEntry entry;
    entry.path = cursor.text();
    entry.device = static_cast<dev_t>(cursor.get<std::uint64_t>());
    entry.inode = static_cast<ino_t>(cursor.get<std::uint64_t>());
    listing.entries.push_back(std::move(entry));
  }
  if (!cursor.ok) return false;
  answers.listings[std::move(pattern)] = std::move(listing);
  return true;
}

}  // namespace

std::string begin_record(SysfsOperation kind, const std::string& path) {
  std::string record(1, kBegin);
  // The kind takes exactly one byte, which take_answers gets back as a std::uint8_t.
  record.push_back(static_cast<char>(kind));
  put_record_text(record, path);
  return record;
}

std::string file_record(SysfsOperation kind, const std::string& path, const SysfsFile& file) {
  std::string record(1, kFile);
  record.push_back(static_cast<char>(kind));
  put_record_text(record, path);
  put_record_value(record, static_cast<std::uint8_t>(file.status));
  put_record_value(record, static_cast<std::uint8_t>(file.whole));
  put_record_text(record, file.text);
  return record;
}

std::string listing_record(const std::string& pattern, const SysfsListing& listing) {
  std::string record(1, kListing);
  put_record_text(record, pattern);
  put_record_value(record, static_cast<std::uint8_t>(listing.status));
  put_record_value(record, static_cast<std::uint32_t>(listing.entries.size()));
  for (const SysfsEntry& entry : listing.entries) {
    put_record_text(record, entry.path);
    // Device and inode are widened to 64 bits because take_listing gets them at that width,
    // whatever the size of dev_t and ino_t.
    put_record_value(record, static_cast<std::uint64_t>(entry.device));
    put_record_value(record, static_cast<std::uint64_t>(entry.inode));
  }
  return record;
}

// Remembers the last operation begun and forgets it at the next whole answer: begin a, answer a,
// begin b returns b, and so does the same run followed by half an answer for b. With nothing used
// the result is empty.
std::optional<OpenOperation> take_answers(const unsigned char* records, std::size_t used,
                                          SysfsAnswers& answers) {
  RecordCursor cursor{reinterpret_cast<const char*>(records),
                      reinterpret_cast<const char*>(records) + used};
  std::optional<OpenOperation> open;
  while (cursor.ok && cursor.at < cursor.end) {
    const char type = static_cast<char>(cursor.get<std::uint8_t>());
    if (type == kBegin) {
      const auto kind = static_cast<SysfsOperation>(cursor.get<std::uint8_t>());
      std::string path = cursor.text();
      if (cursor.ok) open = OpenOperation{std::move(path), kind};
    } else if (type == kFile || type == kListing) {
      // An answer cut short leaves its operation open.
      if (!(type == kFile ? take_file(cursor, answers) : take_listing(cursor, answers))) break;
      // The answer's path is not compared with the open one, so this relies on the reader
      // finishing one operation before it begins the next.
      open.reset();
    } else {
      // Records carry no overall length, so after an unknown type the next one cannot be found;
      // what was taken before it stays.
      break;
    }
  }
  return open;
}

void record_as(SysfsAnswers& answers, const OpenOperation& operation, SysfsStatus status,
               std::int64_t since) {
  // Only the status and the time are set; text or entries already stored under that path stay. A
  // kind outside the three, possible since take_stuck casts it from a number in shared memory,
  // matches no case and changes nothing.
  switch (operation.kind) {
    case SysfsOperation::List: {
      SysfsListing& listing = answers.listings[operation.path];
      listing.status = status;
      listing.stuck_since = since;
      return;
    }
    case SysfsOperation::Read:
    case SysfsOperation::Resolve: {
      SysfsFile& file =
          (operation.kind == SysfsOperation::Read ? answers.files : answers.links)[operation.path];
      file.status = status;
      file.stuck_since = since;
      return;
    }
  }
}

SysfsReader answered_reader(const std::shared_ptr<const SysfsAnswers>& answers) {
  const auto file_in = [](const std::map<std::string, SysfsFile>& files, const std::string& path) {
    if (const auto it = files.find(path); it != files.end()) return it->second;
    SysfsFile file;
    file.status = SysfsStatus::Slow;
    return file;
  };
  SysfsReader answered;
  // Each function holds its own shared_ptr, so the answers live as long as the reader or a copy of
  // it does.
  answered.read = [answers, file_in](const std::string& path) {
    return file_in(answers->files, path);
  };
  answered.resolve = [answers, file_in](const std::string& path) {
    return file_in(answers->links, path);
  };
  // The flag is ignored: listings are stored by pattern alone.
  answered.list = [answers](const std::string& pattern, bool) {
    if (const auto it = answers->listings.find(pattern); it != answers->listings.end()) {
      return it->second;
    }
    SysfsListing listing;
    listing.status = SysfsStatus::Slow;
    return listing;
  };
  return answered;
}

// What a child process hands back to its parent (through a pipe or shared
// memory): numbers in the machine's own byte order, both ends being this
// program on this machine, and texts behind their length. The reading side
// cannot trust that a record is whole (the child may have been killed in the
// middle of one), so its cursor says when what it wanted was not all there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

template <typename T>
void put_record_value(std::string& out, T value) {
  out.append(reinterpret_cast<const char*>(&value), sizeof value);
}

inline void put_record_text(std::string& out, const std::string& text) {
  put_record_value(out, static_cast<std::uint32_t>(text.size()));
  out += text;
}

// Reads values and texts back in the order they were put; once something
// is cut short, `ok` stays false and what is read is zero or empty.
struct RecordCursor {
  const char* at;
  const char* end;
  bool ok = true;

  template <typename T>
  T get() {
    T value{};
    if (static_cast<std::size_t>(end - at) < sizeof value) {
      ok = false;
      return value;
    }
    std::memcpy(&value, at, sizeof value);
    at += sizeof value;
    return value;
  }

  std::string text() {
    const auto size = get<std::uint32_t>();
    if (!ok || static_cast<std::size_t>(end - at) < size) {
      ok = false;
      return {};
    }
    std::string value(at, size);
    at += size;
    return value;
  }
};

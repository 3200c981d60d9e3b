// Replacing a file as a whole: the new contents are written to a temporary
// file next to it and renamed over it only once complete, so a reader sees
// the old file or the new one, never half of one, and a failed write leaves
// the old file as it was.
#pragma once

#include <string>

struct FileReplacement {
  int directory_fd = -1;  // the directory of the file being replaced
  int fd = -1;            // the temporary file, open for writing
  std::string name;       // the file's name in that directory
  std::string temporary_name;
};

// Starts replacing `path`. Only a regular file is ever replaced: when a
// symbolic link (a dangling one included), a FIFO, a device, a directory or a
// socket is at the path, nothing is opened or created. The temporary file
// gets a fresh name in the same directory, created with O_EXCL (so never
// through a link someone planted) and O_NONBLOCK, mode 0666 before the umask.
// When it replaces a file, it takes that file's mode and, where this process
// may give them (as root, or for a file of its own), its owner and group,
// before anything is written to it.
// False with `error` (an errno value) when the path is refused or nothing can
// be created; `replacement` then holds nothing open.
bool begin_file_replacement(const std::string& path, FileReplacement& replacement, int& error);

// Ends a replacement begun with success. `keep` true: the temporary file's
// data is synced to the disk, the file closed and renamed over the target;
// false when any of that fails. `keep` false, or any failure: the temporary
// file is closed and removed, the target left alone. Either way nothing is
// left open. When the sync, the close or the rename failed, errno holds why.
bool finish_file_replacement(FileReplacement& replacement, bool keep);

// What a message says for a replacement of `path` that failed with `error`:
// "is a symbolic link" and "not a regular file" for the refusals, which
// begin_file_replacement gives as ELOOP and EINVAL, else the system's text
// for `error` (for 0, that of EIO).
std::string replacement_failure_reason(const std::string& path, int error);

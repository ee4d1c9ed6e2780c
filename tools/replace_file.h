// A file written in full beside its target and renamed over it only once
// complete: a failure at any point leaves the target as it was and no
// temporary file behind.
#ifndef VELTRANE_TOOLS_REPLACE_FILE_H
#define VELTRANE_TOOLS_REPLACE_FILE_H

#include <string>
#include <string_view>

class ReplacingFile {
 public:
  // Creates the temporary file beside `path`, so that a target that cannot
  // be written is known before any work; throws FileError.
  explicit ReplacingFile(std::string path);
  ~ReplacingFile();
  ReplacingFile(const ReplacingFile &) = delete;
  ReplacingFile &operator=(const ReplacingFile &) = delete;

  // Writes `contents` to the temporary file, flushes it to the disk and
  // renames it over the target; throws FileError.
  void commit(std::string_view contents);

 private:
  void discard();

  std::string path_;
  std::string temporary_;
  int descriptor_ = -1;
  unsigned mode_ = 0;  // of the file made
};

// Whether `a` and `b` name one existing file; "-" names standard input.
bool same_file(const std::string &a, const std::string &b);

// Whether `path` names the regular file standard output writes to; "-"
// names standard input.
bool is_standard_output(const std::string &path);

#endif

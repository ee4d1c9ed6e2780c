// A file that cannot be opened, read or written, with the reason.
#ifndef VELTRANE_TOOLS_FILE_ERROR_H
#define VELTRANE_TOOLS_FILE_ERROR_H

#include <stdexcept>

class FileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

#endif

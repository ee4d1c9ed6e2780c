#include "replace_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>

#include "file_error.h"

namespace {

// How many links the system follows in one path before it gives up with
// ELOOP (Linux's MAXSYMLINKS).
constexpr int kMostLinks = 40;

// The temporary file for the signal handler to remove: a signal that stops
// the program must not leave it behind either.
char pending[PATH_MAX];

extern "C" void remove_pending_and_stop(int signal) {
  if (pending[0] != '\0') unlink(pending);
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

void remove_on_signals(const std::string &temporary) {
  if (temporary.size() >= sizeof pending) return;  // no path the system takes is that long
  std::memcpy(pending, temporary.c_str(), temporary.size() + 1);
  // Every signal whose default action ends the process (signal(7)), the
  // real-time ones too; one that is ignored stays ignored.
  constexpr int kEnding[] = {SIGHUP,  SIGINT,  SIGQUIT,   SIGILL,  SIGTRAP, SIGABRT,
                             SIGBUS,  SIGFPE,  SIGUSR1,   SIGSEGV, SIGUSR2, SIGPIPE,
                             SIGALRM, SIGTERM, SIGSTKFLT, SIGXCPU, SIGXFSZ, SIGVTALRM,
                             SIGPROF, SIGPOLL, SIGPWR,    SIGSYS};
  const auto catch_signal = [](int signal) {
    if (std::signal(signal, remove_pending_and_stop) == SIG_IGN) std::signal(signal, SIG_IGN);
  };
  for (const int signal : kEnding) catch_signal(signal);
  for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) catch_signal(signal);
}

FileError system_error() { return FileError(std::strerror(errno)); }

// The path `link` names, which need not exist yet; one relative to the
// link's folder where the link holds a relative one.
std::string link_target(const std::string &link) {
  std::string named(PATH_MAX, '\0');  // no path the system takes is longer
  const ssize_t length = readlink(link.c_str(), named.data(), named.size());
  if (length < 0) throw system_error();
  if (static_cast<std::size_t>(length) == named.size())
    throw FileError(std::strerror(ENAMETOOLONG));
  named.resize(static_cast<std::size_t>(length));
  const std::size_t slash = link.rfind('/');
  if (named.starts_with('/') || slash == std::string::npos) return named;
  return link.substr(0, slash + 1) + named;
}

}  // namespace

ReplacingFile::ReplacingFile(std::string path) : path_(std::move(path)) {
  if (path_.empty() || path_.ends_with('/')) throw FileError("not the name of a file");
  // A link is followed, so that the file it names is replaced (or made,
  // when it is not there yet) and the link stays; a device or a pipe is no
  // file to replace.
  // A chain of links to no file yet is followed link by link, as far as the
  // system itself would follow one.
  struct stat info;
  for (int links = 0; lstat(path_.c_str(), &info) == 0 && S_ISLNK(info.st_mode); ++links) {
    if (links == kMostLinks) throw FileError(std::strerror(ELOOP));
    const std::unique_ptr<char, decltype(&std::free)> target(realpath(path_.c_str(), nullptr),
                                                             &std::free);
    path_ = target ? std::string(target.get()) : link_target(path_);
  }
  if (stat(path_.c_str(), &info) == 0) {
    if (!S_ISREG(info.st_mode)) throw FileError("not a regular file, which a chart would replace");
    // Renaming over a file needs no right to write it: asked here, as
    // writing it in place would.
    if (access(path_.c_str(), W_OK) != 0) throw system_error();
    mode_ = info.st_mode & 07777;  // a replaced file keeps its mode
  } else {
    // mkstemp makes the file readable by its owner only; a new chart is made
    // as any other new file is, by the umask.
    const mode_t mask = umask(0);
    umask(mask);
    mode_ = 0666 & ~mask;
  }
  const std::size_t slash = path_.rfind('/');
  const std::size_t name = slash == std::string::npos ? 0 : slash + 1;
  // The temporary's name is 8 bytes longer than the file's: cut where that
  // would pass the system's limit, so that any name it takes can be a chart.
  std::string_view base = std::string_view(path_).substr(name);
  constexpr std::size_t kAdded = 8;  // "." and ".XXXXXX"
  if (base.size() <= NAME_MAX && base.size() + kAdded > NAME_MAX) {
    std::size_t kept = NAME_MAX - kAdded;
    // Cut between characters: a byte 10xxxxxx continues one.
    while (kept > 0 && (static_cast<unsigned char>(base[kept]) & 0xC0) == 0x80) --kept;
    base = base.substr(0, kept);
  }
  temporary_ = path_.substr(0, name) + '.' + std::string(base) + ".XXXXXX";
  descriptor_ = mkstemp(temporary_.data());
  if (descriptor_ < 0) throw system_error();
  remove_on_signals(temporary_);
}

ReplacingFile::~ReplacingFile() { discard(); }

void ReplacingFile::discard() {
  if (descriptor_ >= 0) close(descriptor_);
  descriptor_ = -1;
  if (!temporary_.empty()) unlink(temporary_.c_str());
  temporary_.clear();
  pending[0] = '\0';
}

void ReplacingFile::commit(std::string_view contents) {
  int reason = 0;  // the first failure's
  const auto check = [&](bool ok) {
    if (!ok && reason == 0) reason = errno != 0 ? errno : EIO;
    return ok;
  };
  bool ok = check(fchmod(descriptor_, mode_) == 0);
  while (ok && !contents.empty()) {
    errno = 0;
    const ssize_t written = write(descriptor_, contents.data(), contents.size());
    if (written < 0 && errno == EINTR) continue;
    ok = check(written > 0);
    if (ok) contents.remove_prefix(static_cast<std::size_t>(written));
  }
  ok = ok && check(fsync(descriptor_) == 0);
  ok = check(close(std::exchange(descriptor_, -1)) == 0) && ok;
  ok = ok && check(rename(temporary_.c_str(), path_.c_str()) == 0);
  if (!ok) {
    discard();
    throw FileError(std::strerror(reason));
  }
  temporary_.clear();
  pending[0] = '\0';
}

namespace {

// The status of the file `path` names, "-" standard input.
bool status(const std::string &path, struct stat &info) {
  return (path == "-" ? fstat(STDIN_FILENO, &info) : stat(path.c_str(), &info)) == 0;
}

bool same_status(const struct stat &a, const struct stat &b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace

bool same_file(const std::string &a, const std::string &b) {
  struct stat first, second;
  return status(a, first) && status(b, second) && same_status(first, second);
}

bool is_standard_output(const std::string &path) {
  struct stat output, named;
  return fstat(STDOUT_FILENO, &output) == 0 && S_ISREG(output.st_mode) && status(path, named) &&
         same_status(output, named);
}

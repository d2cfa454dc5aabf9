// CFile over Linux files of the machine's drives; see file.h.
#include "platform/afx/application/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/win32/files/files.h"

namespace {

// Carries a file object's reads, writes and seeks to a Linux descriptor, and offers the same calls
// over a byte vector in memory. Open translates path and flags and stores the descriptor once it
// proves to be a regular file; the later calls work on it, with -1 meaning closed. Open reports
// failure by its result, while the later calls throw, with errno turned into a cause. The
// in-memory class keeps its own position and needs no Open.
int CauseOf(int error) {
  switch (error) {
    case ENOENT: return CFileException::fileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG: return CFileException::badPath;
    case EACCES:
    case EPERM:
    case EISDIR: return CFileException::accessDenied;
    case ENOSPC: return CFileException::diskFull;
    default: return CFileException::generic;
  }
}

bool NamesProgram(const std::string& path) {
  // Without this, size() - 4 would wrap for a shorter path and substr would throw.
  if (path.size() < 4) return false;
  std::string tail = path.substr(path.size() - 4);
  for (char& c : tail) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return tail == ".exe";
}

}  // namespace

CFile::~CFile() { Abort(); }

BOOL CFile::Open(const char* fileName, UINT openFlags, CFileException* error) {
  Abort();
  const std::string path = fileName != nullptr ? fileName : "";
  const std::string local = win32::LocalPath(path);
  int flags = O_CLOEXEC;
  // The low two bits hold the access mode: modeCreate | modeWrite is 0x1001, so 1 remains here and
  // the file opens write-only, created and emptied.
  switch (openFlags & 3) {
    case modeWrite: flags |= O_WRONLY; break;
    case modeReadWrite: flags |= O_RDWR; break;
    default: flags |= O_RDONLY; break;
  }
  if (openFlags & modeCreate) {
    flags |= O_CREAT;
    if (!(openFlags & modeNoTruncate)) flags |= O_TRUNC;
  }
  const int fd = local.empty() ? -1 : open(local.c_str(), flags, NamesProgram(path) ? 0700 : 0600);
  if (fd < 0) {
    const int osError = local.empty() ? ENOENT : errno;
    if (error != nullptr) *error = CFileException(CauseOf(osError), osError, path);
    return FALSE;
  }
  struct stat st {};
  // Linux opens a directory for reading without complaint, so the kind is checked on the open
  // descriptor.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    if (error != nullptr) *error = CFileException(CFileException::accessDenied, EISDIR, path);
    return FALSE;
  }
  fd_ = fd;
  path_ = path;
  return TRUE;
}

void CFile::Fail(int error) const { throw CFileException(CauseOf(error), error, path_); }

UINT CFile::Read(void* buffer, UINT count) {
  if (fd_ < 0) Fail(EBADF);
  UINT done = 0;
  while (done < count) {
    const ssize_t n = read(fd_, static_cast<char*>(buffer) + done, count - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) Fail(errno);
    if (n == 0) break;
    done += static_cast<UINT>(n);
  }
  return done;
}

void CFile::Write(const void* buffer, UINT count) {
  if (fd_ < 0) Fail(EBADF);
  UINT done = 0;
  // The system may take fewer bytes than asked, so the loop goes on with the rest. On a failure
  // midway, the bytes already taken stay in the file.
  while (done < count) {
    const ssize_t n = write(fd_, static_cast<const char*>(buffer) + done, count - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) Fail(errno);
    done += static_cast<UINT>(n);
  }
}

uint64_t CFile::Seek(int64_t offset, UINT from) {
  if (fd_ < 0) Fail(EBADF);
  const int whence = from == end ? SEEK_END : from == current ? SEEK_CUR : SEEK_SET;
  const off_t at = lseek(fd_, offset, whence);
  if (at < 0) Fail(errno);
  return static_cast<uint64_t>(at);
}

uint64_t CFile::GetPosition() const {
  if (fd_ < 0) Fail(EBADF);
  return static_cast<uint64_t>(lseek(fd_, 0, SEEK_CUR));
}

uint64_t CFile::GetLength() const {
  struct stat st {};
  if (fd_ < 0 || fstat(fd_, &st) != 0) Fail(fd_ < 0 ? EBADF : errno);
  return static_cast<uint64_t>(st.st_size);
}

void CFile::Flush() {
  if (fd_ >= 0 && fsync(fd_) != 0 && errno != EINVAL) Fail(errno);
}

void CFile::Close() {
  if (fd_ < 0) return;
  const int fd = fd_;
  // Cleared before close, so that a throwing Close still leaves the object closed and the
  // destructor does not close the number again.
  fd_ = -1;
  if (close(fd) != 0 && errno != EINTR) Fail(errno);
}

void CFile::Abort() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
}

UINT CMemFile::Read(void* buffer, UINT count) {
  // With 10 bytes and position 8, a request for 5 gets 2. The inner min keeps the subtraction from
  // wrapping when a Seek went past the end: position 12 gives 10 - 10 = 0.
  const size_t n = std::min<size_t>(count, bytes_.size() - std::min(position_, bytes_.size()));
  if (n > 0) std::memcpy(buffer, bytes_.data() + position_, n);
  position_ += n;
  return static_cast<UINT>(n);
}

void CMemFile::Write(const void* buffer, UINT count) {
  if (count == 0) return;
  // Writing past the end fills the gap with zeros: 10 bytes, position 15 and count 1 make 16
  // bytes.
  if (bytes_.size() < position_ + count) bytes_.resize(position_ + count);
  std::memcpy(bytes_.data() + position_, buffer, count);
  position_ += count;
}

uint64_t CMemFile::Seek(int64_t offset, UINT from) {
  const int64_t base = from == end ? static_cast<int64_t>(bytes_.size()) : from == current ? static_cast<int64_t>(position_) : 0;
  if (base + offset < 0) throw CFileException(CFileException::badPath, EINVAL, "");
  position_ = static_cast<size_t>(base + offset);
  return position_;
}

// CFile and CMemFile: binary files of the framework, and CFileException,
// which their operations throw on failure.
//
// A CFile opens a Win32 path (a drive path of the machine, files.h) as raw
// bytes with no sharing restriction. A file it creates is the owner's alone
// (0600); one named ".exe" is also the owner's to run (0700), as Windows
// starts a ".exe" by its name. Read answers fewer bytes than asked at the
// end of the file; Seek goes from the start, the position or the end.
// CMemFile holds its bytes in memory (the same reads, writes and seeks).
#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <vector>

#include "platform/afx/windows/afx_types.h"

class CFileException : public std::exception {
 public:
  enum Cause { none = 0, generic = 1, fileNotFound = 2, badPath = 3, accessDenied = 5, diskFull = 13, endOfFile = 14 };
  CFileException(int cause, long osError, std::string fileName)
      : m_cause(cause), m_lOsError(osError), m_strFileName(std::move(fileName)) {}
  const char* what() const noexcept override { return "file failure"; }

  int m_cause;
  long m_lOsError;  // errno of the failed call
  std::string m_strFileName;
};

class CFile {
 public:
  enum OpenFlags : UINT {
    modeRead = 0x0000,
    modeWrite = 0x0001,
    modeReadWrite = 0x0002,
    shareDenyNone = 0x0040,
    modeNoTruncate = 0x2000,
    modeCreate = 0x1000,
    typeBinary = 0x8000,
  };
  enum SeekPosition { begin = 0, current = 1, end = 2 };

  CFile() = default;
  virtual ~CFile();
  CFile(const CFile&) = delete;
  CFile& operator=(const CFile&) = delete;

  // FALSE on failure; the cause goes to `error` when one is given.
  virtual BOOL Open(const char* fileName, UINT openFlags, CFileException* error = nullptr);
  virtual UINT Read(void* buffer, UINT count);
  virtual void Write(const void* buffer, UINT count);
  virtual uint64_t Seek(int64_t offset, UINT from);
  virtual uint64_t GetPosition() const;
  virtual uint64_t GetLength() const;
  virtual void Flush();
  virtual void Close();
  // Closes without throwing.
  virtual void Abort();
  bool IsOpen() const { return fd_ >= 0; }
  const std::string& GetFilePath() const { return path_; }

 private:
  [[noreturn]] void Fail(int cause) const;
  int fd_ = -1;
  std::string path_;
};

class CMemFile : public CFile {
 public:
  CMemFile() = default;
  CMemFile(const BYTE* data, size_t size) : bytes_(data, data + size) {}
  BOOL Open(const char*, UINT, CFileException* = nullptr) override { return TRUE; }
  UINT Read(void* buffer, UINT count) override;
  void Write(const void* buffer, UINT count) override;
  uint64_t Seek(int64_t offset, UINT from) override;
  uint64_t GetPosition() const override { return position_; }
  uint64_t GetLength() const override { return bytes_.size(); }
  void Flush() override {}
  void Close() override {}
  void Abort() override {}
  const std::vector<BYTE>& Bytes() const { return bytes_; }

 private:
  std::vector<BYTE> bytes_;
  size_t position_ = 0;
};

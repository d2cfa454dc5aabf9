// FirmwarePackage: a container of PackageRecords with a file format of its
// own (big-endian): the header text "Orvane AutoUpdate Firmware Package",
// the format version, the product id, version and name, then one "SubD"
// record per sub-device with its payload. Written as format 1.2, read as
// 1.0, 1.1 and 1.2. No part of the program reads or writes package files;
// the format is kept as a facility of the update code.
#pragma once

#include <cstdint>
#include <exception>
#include <list>
#include <string>

#include "utility/support/updates/package_record.h"

class CFile;

class NotAPackageFile : public std::exception {
 public:
  const char* what() const noexcept override { return "not a firmware package file"; }
};
class FileVersionMismatch : public std::exception {
 public:
  const char* what() const noexcept override { return "firmware package format version not known"; }
};
class PackageFileFormat : public std::exception {
 public:
  const char* what() const noexcept override { return "firmware package record does not begin with SubD"; }
};

class FirmwarePackage {
 public:
  using RecordList = std::list<PackageRecord>;
  using Position = RecordList::iterator;

  FirmwarePackage() { Reset(); }
  virtual ~FirmwarePackage() = default;

  // Product id 0x00FF, version 0.0.0.0, no records.
  void Reset();

  uint16_t GetProductId() const { return productId_; }
  void SetProductId(uint16_t id) { productId_ = id; }
  const std::string& GetName() const { return name_; }
  void SetName(const std::string& name) { name_ = name; }
  const DottedQuad& GetVersion() const { return version_; }
  void SetVersion(uint32_t image) { version_.SetImage(image); }
  const DottedQuad& GetSecondVersion() const { return secondVersion_; }
  void SetSecondVersion(uint32_t image) { secondVersion_.SetImage(image); }

  void AddRecord(const PackageRecord& record) { records_.push_back(record); }
  void ReplaceRecord(const PackageRecord& record, Position position) { *position = record; }
  // The position of the record at an index (from 0); End() past the last.
  Position RecordPosition(size_t index);
  Position End() { return records_.end(); }
  PackageRecord RecordAt(Position position) const { return *position; }
  const RecordList& Records() const { return records_; }

  // Writes the file in format 1.2; true when written. A file that cannot
  // be opened or written raises the file layer's CFileException.
  bool Save(const char* path);
  // Reads the file into the package: NotAPackageFile, FileVersionMismatch,
  // PackageFileFormat, or the file layer's CFileException.
  void Load(const char* path);
  // The same from an open file, from its start.
  void Load(CFile& file);

 private:
  uint16_t productId_ = kProductIdNotGiven;
  std::string name_;
  DottedQuad version_;
  DottedQuad secondVersion_;
  RecordList records_;
};

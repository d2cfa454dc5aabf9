// PackageRecord: one sub-device of a device information record, and the
// record type of the firmware package file (its reading and writing are in
// firmware_package.cpp).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "utility/support/updates/dotted_quad.h"

class CFile;

inline constexpr uint16_t kProductIdNotGiven = 0x00FF;

struct PackageRecord {
  PackageRecord() = default;
  explicit PackageRecord(uint16_t productId) : ProductId(productId) {}

  DottedQuad HardwareVersion;
  DottedQuad FirmwareVersion;
  uint16_t ProductId = kProductIdNotGiven;
  uint16_t Word1 = 0;
  uint16_t Word2 = 0;
  uint16_t Word3 = 0;
  uint16_t Word4 = 0;
  std::string Name;
  std::string SourceFile;
  std::vector<uint8_t> Payload;

  // Writes the record in format 1.2 (the payload read from SourceFile first
  // when it is empty and SourceFile names a file).
  void Write(CFile& file);
  // Read one record of format 1.0, or of 1.1 and 1.2, into this one:
  // the bytes read after its "SubD" (the payload counted by its size), 0
  // when no "SubD" could be read. PackageFileFormat for another tag.
  uint32_t Read10(CFile& file);
  uint32_t Read11(CFile& file);
};

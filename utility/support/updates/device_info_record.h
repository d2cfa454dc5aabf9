// DeviceInfoRecord: the parsed device information record ("AHDR" with its
// "ASUB" sub-devices, big-endian) that describes the software an update
// check asks about, and ProtocolFailure, raised for bytes that are not one.
#pragma once

#include <cstdint>
#include <exception>
#include <list>
#include <string>
#include <vector>

#include "utility/support/updates/dotted_quad.h"
#include "utility/support/updates/package_record.h"

class ProtocolFailure : public std::exception {
 public:
  enum Code : uint32_t { kWrongMagic = 0, kWrongFormatVersion = 1, kBadSize = 2 };
  explicit ProtocolFailure(uint32_t code) : code_(code) {}
  uint32_t Code() const { return code_; }
  const char* what() const noexcept override { return "not a device information record"; }

 private:
  uint32_t code_;
};

class DeviceInfoRecord {
 public:
  DeviceInfoRecord() = default;

  // Copies the bytes, sets Value3 to 0 and parses them; ProtocolFailure at
  // the first fault, the record holding what was read before it.
  void Parse(const std::vector<uint8_t>& bytes);

  uint16_t ProductId() const { return productId_; }
  const std::string& Name() const { return name_; }
  const DottedQuad& HardwareVersion() const { return hardwareVersion_; }
  const DottedQuad& FirmwareVersion() const { return firmwareVersion_; }
  uint32_t Value1() const { return value1_; }
  uint32_t Value2() const { return value2_; }
  uint32_t Value3() const { return value3_; }
  const std::vector<uint8_t>& Bytes() const { return bytes_; }
  size_t SubDeviceCount() const { return subDevices_.size(); }
  // The sub-device at a list index (from 0); nullptr at or past the end.
  const PackageRecord* SubDevice(size_t index) const;

 private:
  std::vector<uint8_t> bytes_;
  uint16_t productId_ = kProductIdNotGiven;
  std::string name_;
  DottedQuad hardwareVersion_;
  DottedQuad firmwareVersion_;
  uint32_t value1_ = 0, value2_ = 0, value3_ = 0;
  std::list<PackageRecord> subDevices_;
};

// The adapters Tamsoguard serves: network-class devices of the brand card
// (or of the hardware ID the "DeviceID" setting names) with an Ethernet-style
// lower interface, one AdapterRecord each, and their count with the number
// of those that report a device problem.
#pragma once

#include <cstddef>
#include <string>

struct AdapterRecord {
  char description[200];
  char driverKey[300];
  char exportPath[300];
  char driverVersion[50];
  char netCfgInstanceId[50];
};

inline constexpr size_t kMaxAdapterRecords = 100;

// The record list the adapter selection dialog holds.
struct AdapterRecordList {
  AdapterRecord records[kMaxAdapterRecords] = {};
  size_t count = 0;
};

// The brand card's hardware-ID pattern ("VEN_7B5D&DEV_6A11"), unless an
// override of at least 2 characters is set.
void set_hardware_id_override(const std::string& pattern);
std::string hardware_id_pattern();

// Refills the list from the start; returns the number of records (0 to 100).
size_t enumerate_adapters(AdapterRecordList* list);
// Matching adapters (no limit), and how many of them have a problem.
size_t count_adapters(size_t* problems);

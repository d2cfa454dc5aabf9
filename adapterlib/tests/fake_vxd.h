// A test double of the 9x family's packet VxD "\\.\DERIRO9x.VXD": it binds
// the driver instances a test names, answers OID requests as the test
// scripts them, and records every device request the library made.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace fake_vxd {

struct Request {
  uint32_t code;
  uint32_t size;  // of the buffer in and out
  uint32_t oid;   // OID requests: the record's OID and data length
  uint32_t length;
  std::vector<uint8_t> data;  // an OID request's data as it came; a bind's name
};

struct Script {
  std::set<std::string> instances;  // the driver instances a bind accepts
  // What queries of an OID write into the data; an OID without an answer
  // is refused (ERROR_GEN_FAILURE), as is each request whose index (from
  // 0, over all OID requests) is in `refuse`.
  std::map<uint32_t, std::vector<uint8_t>> answers;
  std::set<size_t> refuse;
};

struct Record {
  std::vector<Request> requests;
  int opens = 0, closes = 0;
};

extern Script script;
extern Record record;
// Makes the file openable (on any system family) and clears script and record.
void Install();
void Remove();

}  // namespace fake_vxd

// One receive or send buffer of the packet driver: its data, its size and
// an OVERLAPPED whose event is the buffer's own (auto-reset, created
// non-signalled).
#pragma once

#include "platform/win32/devices/device_files.h"

struct PacketBuffer {
  DWORD word = 0;
  OVERLAPPED overlapped{};
  uint8_t* data = nullptr;
  DWORD size = 0;

  // Allocates size bytes of data and creates the event; false when either fails.
  bool Initialize(DWORD bytes);
  // Frees the data and closes the event.
  void Release();
};

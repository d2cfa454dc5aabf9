/*
 * Allocates and frees the zero-filled data and the event behind one overlapped transfer, releasing
 * the old pair first so that a buffer can be initialized again.
 */
#include "supplicant/packet_driver/packet_buffer.h"

#include <new>

bool PacketBuffer::Initialize(DWORD bytes) {
  Release();
  data = new (std::nothrow) uint8_t[bytes]();
  overlapped = OVERLAPPED{};
  overlapped.hEvent = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  if (!data || !overlapped.hEvent) {
    Release();
    return false;
  }
  size = bytes;
  return true;
}

void PacketBuffer::Release() {
  delete[] data;
  data = nullptr;
  size = 0;
  if (overlapped.hEvent) CloseHandle(overlapped.hEvent);
  overlapped.hEvent = nullptr;
}

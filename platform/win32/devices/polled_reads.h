// Overlapped reads of a device that cannot signal when data comes: the
// reads wait in order, and a reader thread of the device's own tries the
// oldest one again at a fixed interval until it is over, then completes
// its OVERLAPPED. Devices keep one of these as their last member, so that
// the reader stops before the rest of the device goes.
#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "platform/win32/devices/device_files.h"

namespace win32 {

class PolledReads {
 public:
  // One try at a read: true when it is over (*bytes and *error set), false
  // when there is nothing to read yet.
  using Attempt = std::function<bool(void* data, DWORD size, DWORD* bytes, DWORD* error)>;

  PolledReads(Attempt attempt, std::chrono::milliseconds interval);
  ~PolledReads();
  PolledReads(const PolledReads&) = delete;
  PolledReads& operator=(const PolledReads&) = delete;

  // Queues a read for the reader thread: ERROR_IO_PENDING, or
  // ERROR_INVALID_HANDLE once the reads are stopped.
  DWORD Queue(void* data, DWORD size, OVERLAPPED* overlapped);
  // Completes every queued read with ERROR_OPERATION_ABORTED.
  void CancelAll();
  // Ends the reader thread (the queued reads stay queued until CancelAll).
  void Stop();
  bool Stopped();

 private:
  struct PendingRead {
    void* data;
    DWORD size;
    OVERLAPPED* overlapped;
  };

  void ReadLoop();

  Attempt attempt_;
  std::chrono::milliseconds interval_;
  std::mutex lock_;
  std::deque<PendingRead> reads_;
  bool stopping_ = false;
  std::thread reader_;
};

}  // namespace win32

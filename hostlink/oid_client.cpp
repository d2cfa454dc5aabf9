// The request socket's client.
#include "hostlink/oid_client.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "hostlink/socket_io.h"

namespace hostlink {

namespace {

// A stream socket may hand over a record in pieces, so this loops until exactly `length` bytes
// have arrived. False means an error or a peer that closed early, and the bytes read so far are
// then already consumed. A zero length succeeds without touching the socket.
bool ReadAll(int fd, void* data, size_t length) {
  auto* bytes = static_cast<uint8_t*>(data);
  while (length > 0) {
    const ssize_t n = recv(fd, bytes, length, 0);
    // An interrupted call has taken no bytes, so it is repeated with the same pointer and
    // remaining length.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes += n;
    length -= static_cast<size_t>(n);
  }
  return true;
}

// `length` is the most reply data the caller accepts, and Send enforces it; `data` is the number
// of bytes that follow the record on the socket. The fields not set here go out as zero.
OidRequestRecord Request(uint32_t kind, uint32_t slot, uint32_t oid, uint32_t length, uint32_t data) {
  OidRequestRecord r{};
  r.Magic = kOidRequestMagic;
  r.Version = kOidRequestVersion;
  r.Kind = kind;
  r.Slot = slot;
  r.Oid = oid;
  r.BufferLength = length;
  r.DataLength = data;
  return r;
}

}  // namespace

OidClient::~OidClient() {
  if (fd_ >= 0) close(fd_);
}

bool OidClient::Connect(const std::filesystem::path& root, std::string& error) {
  const std::string path = (root / kRequestSocketFolder / kRequestSocketName).string();
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The comparison is >= because strcpy below also writes the terminating null: with a 108-byte
  // sun_path, 107 characters fit and 108 are refused.
  if (path.size() >= sizeof address.sun_path) {
    error = "the socket path is too long: " + path;
    return false;
  }
  std::strcpy(address.sun_path, path.c_str());
  fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd_ < 0 || connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    // The text is built before close, which could overwrite errno.
    error = "no machine serves " + path + ": " + std::strerror(errno);
    if (fd_ >= 0) close(fd_);
    // Marks the client as unconnected again, so that Send answers "not connected" and the
    // destructor does not close the same descriptor twice.
    fd_ = -1;
    return false;
  }
  return true;
}

// Sends no data; `length` only limits the reply, and a longer one makes Send fail.
OidReply OidClient::Query(uint32_t slot, uint32_t oid, uint32_t length) {
  return Send(Request(kOidRequestQuery, slot, oid, length, 0), {});
}

// The data size serves as both lengths, so a reply to a 4-byte set may carry at most 4 bytes back.
OidReply OidClient::Set(uint32_t slot, uint32_t oid, const std::vector<uint8_t>& data) {
  const auto n = static_cast<uint32_t>(data.size());
  return Send(Request(kOidRequestSet, slot, oid, n, n), data);
}

// The id travels as raw bytes without a terminating null; DataLength alone marks its end. The
// other requests that carry a name do the same.
OidReply OidClient::StopDevice(const std::string& instanceId) {
  const auto n = static_cast<uint32_t>(instanceId.size());
  return Send(Request(kDeviceRequestStop, 0, 0, n, n), {instanceId.begin(), instanceId.end()});
}

OidReply OidClient::StartDevice(const std::string& instanceId) {
  const auto n = static_cast<uint32_t>(instanceId.size());
  return Send(Request(kDeviceRequestStart, 0, 0, n, n), {instanceId.begin(), instanceId.end()});
}

OidReply OidClient::Reenumerate() { return Send(Request(kDeviceRequestReenumerate, 0, 0, 0, 0), {}); }

OidReply OidClient::StartService(const std::string& name) {
  const auto n = static_cast<uint32_t>(name.size());
  return Send(Request(kServiceRequestStart, 0, 0, n, n), {name.begin(), name.end()});
}

OidReply OidClient::StopService(const std::string& name) {
  const auto n = static_cast<uint32_t>(name.size());
  return Send(Request(kServiceRequestStop, 0, 0, n, n), {name.begin(), name.end()});
}

OidReply OidClient::SendFrame(uint32_t slot, const std::vector<uint8_t>& frame) {
  const auto n = static_cast<uint32_t>(frame.size());
  return Send(Request(kPacketRequestSend, slot, 0, n, n), frame);
}

OidReply OidClient::ReceiveFrame(uint32_t slot, uint32_t length) {
  return Send(Request(kPacketRequestReceive, slot, 0, length, 0), {});
}

// Opens a connection for this one request, and the client's destructor closes it on return. When
// connecting fails, Connect has already put its message into the reply that is returned.
OidReply AskOnce(const std::filesystem::path& root, uint32_t kind, uint32_t slot, uint32_t oid, uint32_t bufferLength,
                 const std::vector<uint8_t>& data) {
  OidClient client;
  OidReply reply;
  if (!client.Connect(root, reply.error)) return reply;
  return client.Call(kind, slot, oid, bufferLength, data);
}

OidReply OidClient::PacketQuery(uint32_t slot, uint32_t oid, uint32_t length) {
  return Send(Request(kPacketRequestQuery, slot, oid, length, 0), {});
}

OidReply OidClient::PacketSet(uint32_t slot, uint32_t oid, const std::vector<uint8_t>& data) {
  const auto n = static_cast<uint32_t>(data.size());
  return Send(Request(kPacketRequestSet, slot, oid, n, n), data);
}

OidReply OidClient::PacketReset(uint32_t slot) { return Send(Request(kPacketRequestReset, slot, 0, 0, 0), {}); }

// The channel travels in the record's Oid field, and the slot is 0.
OidReply OidClient::PlayIntoAir(unsigned channel, const std::vector<uint8_t>& pcap) {
  const auto n = static_cast<uint32_t>(pcap.size());
  return Send(Request(kAirRequestPlay, 0, channel, n, n), pcap);
}

OidReply OidClient::SwitchOffAccessPoint(const std::string& name) {
  const auto n = static_cast<uint32_t>(name.size());
  return Send(Request(kAirRequestSwitchOff, 0, 0, n, n), {name.begin(), name.end()});
}

OidReply OidClient::SwitchOnAccessPoint(const std::string& name) {
  const auto n = static_cast<uint32_t>(name.size());
  return Send(Request(kAirRequestSwitchOn, 0, 0, n, n), {name.begin(), name.end()});
}

OidReply OidClient::PullCard(uint32_t slot) { return Send(Request(kDeviceRequestPull, slot, 0, 0, 0), {}); }

// The general form: unlike Set, it lets the caller choose the reply limit separately from the size
// of the data sent, so one request can send 4 bytes and accept 100.
OidReply OidClient::Call(uint32_t kind, uint32_t slot, uint32_t oid, uint32_t bufferLength,
                         const std::vector<uint8_t>& data) {
  return Send(Request(kind, slot, oid, bufferLength, static_cast<uint32_t>(data.size())), data);
}

// Runs one blocking exchange: record, data, answer record, answer data. Each early return leaves a
// message in `error`, and the result fields are filled only once the whole reply has arrived.
// `record.DataLength` must equal `data.size()`, since it announces the bytes that follow.
OidReply OidClient::Send(const OidRequestRecord& record, const std::vector<uint8_t>& data) {
  OidReply reply;
  if (fd_ < 0) {
    reply.error = "not connected";
    return reply;
  }
  if (!SendAll(fd_, &record, sizeof record)) {
    reply.error = "the machine closed the connection";
    return reply;
  }
  // The machine may refuse the record before it takes the data: its
  // answer is read all the same.
  (void)SendAll(fd_, data.data(), data.size());
  OidRequestRecord answer{};
  // The magic is checked before any other field of the answer is used, because DataLength decides
  // how much is allocated and read next.
  if (!ReadAll(fd_, &answer, sizeof answer) || answer.Magic != kOidRequestMagic) {
    reply.error = "no reply from the machine";
    return reply;
  }
  // Never more than the request's own buffer.
  if (answer.DataLength > record.BufferLength) {
    reply.error = "the reply is longer than the buffer";
    return reply;
  }
  // The check above bounds this allocation by the caller's own limit. A request with BufferLength
  // 0, such as PullCard, gets here only when the answer has no data, and ReadAll then returns true
  // at once.
  reply.data.resize(answer.DataLength);
  if (!ReadAll(fd_, reply.data.data(), reply.data.size())) {
    reply.error = "the reply was cut short";
    return reply;
  }
  // Says that the exchange completed, not that the request succeeded: Result and Status are passed
  // on unexamined, so callers must check them as well.
  reply.sent = true;
  reply.result = answer.Result;
  reply.status = answer.Status;
  reply.bytesDone = answer.BytesDone;
  reply.bytesNeeded = answer.BytesNeeded;
  return reply;
}

}  // namespace hostlink

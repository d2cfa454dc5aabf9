// The peer's side of MS-CHAP-V2 (RFC 2759) as EAP-MSCHAPv2 carries it
// inside a PEAP tunnel: the NT response to the authenticator's challenge
// and the check of the authenticator's response that proves it knew the
// password too. MD4 and DES come from OpenSSL's legacy provider, loaded
// into a library context of this file's own (the process's default
// context is left as it is).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace acsdk::mschapv2 {

using Challenge = std::array<uint8_t, 16>;
using NtResponse = std::array<uint8_t, 24>;

// NtPasswordHash: MD4 over the password in UTF-16LE (each byte of the
// library's password text one character).
std::optional<std::array<uint8_t, 16>> PasswordHash(std::span<const uint8_t> password);
// GenerateNTResponse.
std::optional<NtResponse> Response(const Challenge& authenticator, const Challenge& peer,
                                   std::span<const uint8_t> userName, std::span<const uint8_t> password);
// GenerateAuthenticatorResponse: "S=" and 40 upper-case hex digits.
std::optional<std::string> AuthenticatorResponse(std::span<const uint8_t> password, const NtResponse& response,
                                                 const Challenge& peer, const Challenge& authenticator,
                                                 std::span<const uint8_t> userName);

// One EAP-MSCHAPv2 packet of the authenticator (the EAP type's data, after
// the type byte): its op-code, MS-CHAPv2-ID and what the op-code carries.
// Null when the packet is malformed: MS-Length must agree with the data,
// a Challenge's Value-Size must be 16.
struct Request {
  uint8_t opCode = 0;  // 1 Challenge, 3 Success, 4 Failure
  uint8_t id = 0;
  Challenge challenge{};        // of a Challenge
  std::string message;          // of a Success or Failure
};
std::optional<Request> ParseRequest(std::span<const uint8_t> data);

// The Response to a Challenge (type data, without the type byte).
std::vector<uint8_t> BuildResponse(uint8_t id, const Challenge& peer, const NtResponse& response,
                                   std::span<const uint8_t> userName);

}  // namespace acsdk::mschapv2

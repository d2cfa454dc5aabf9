// CCM with M = 8, L = 2 (the portable core here, the AES-NI core in
// crypto_ccm_aes_ni.cpp), and the CCMP framing of IEEE 802.11 around it.
#include "driver/mac/crypto/crypto_ccmp.h"

#include <cstring>

#include "driver/mac/crypto/crypto_aes_engines.h"
#include "driver/mac/crypto/crypto_bytes.h"

namespace {

// Encrypts and authenticates data with AES in CCM mode, on plain buffers or on whole 802.11 MPDUs.
// The MPDU calls check the lengths into a work record, derive AAD and nonce from the MAC header
// and packet number, and hand them to one core that picks the AES-NI or the portable engine. The
// core yields the encrypted MIC in both directions: sealing stores it, opening compares it with
// the received one. The portable engine relies on the core for its length limits. Nothing is kept
// between calls, so the caller has to supply a fresh packet number for each MPDU under a key.
constexpr size_t kCcmMaxDataLength = 0xFFFF;
constexpr size_t kCcmMaxShortAadLength = 0xFF00;  // AAD lengths with a 2-byte encoding
// Flags of the first CBC-MAC block: Adata, (M - 2) / 2 in bits 3-5, L - 1.
constexpr uint8_t kCcmAdataFlag = 0x40;
// With M = 8 and L = 2 this is 3 << 3 | 1 = 0x19. The Adata flag stays separate because it is set
// only when there is AAD, which then gives 0x59.
constexpr uint8_t kCcmB0Flags = ((kCcmpMicLength - 2) / 2) << 3 | (kCcmLengthFieldSize - 1);
constexpr uint8_t kCcmCounterFlags = kCcmLengthFieldSize - 1;
static_assert((kCcmAdataFlag | kCcmB0Flags) == 0x59);

// Frame control bits the AAD masks (byte 0: data subtype bits 4-6; byte 1:
// Retry, Power Management, More Data cleared, Protected set).
constexpr uint8_t kFcTypeMask = 0x0C;
constexpr uint8_t kFcTypeData = 0x08;
constexpr uint8_t kFcQosSubtypeBit = 0x80;
// Clears bits 4-6 and keeps the QoS bit: a frame control byte of 0x98 enters the AAD as 0x88.
constexpr uint8_t kFcDataSubtypeAadMask = 0x8F;
constexpr uint8_t kFcDsBits = 0x03;
constexpr uint8_t kFcRetryPmMoreData = 0x08 | 0x10 | 0x20;
constexpr uint8_t kFcProtected = 0x40;
constexpr uint8_t kSequenceFragmentMask = 0x0F;
constexpr uint8_t kQosTidMask = 0x0F;
constexpr size_t kAddressesOffset = 4;
constexpr size_t kAddressesLength = 18;  // addresses 1 to 3
constexpr size_t kSequenceControlOffset = 22;
constexpr size_t kAddress4Length = 6;
constexpr size_t kQosControlLength = 2;

using Block = uint8_t[kAesBlockSize];

inline void XorBlock(uint8_t* x, const uint8_t* y, size_t length) {
  for (size_t i = 0; i < length; ++i) x[i] ^= y[i];
}

}  // namespace

// CBC-MAC and counter mode in one pass, a block of each at a time through
// the portable AES; `tag` receives the encrypted MIC.
void SecCcmProcessPortable(const AesContext* aes, const uint8_t* nonce, const uint8_t* aad,
                           size_t aadLength, const uint8_t* in, uint8_t* out, size_t length,
                           bool decrypt, uint8_t* tag) {
  Block mac;
  mac[0] = static_cast<uint8_t>((aadLength ? kCcmAdataFlag : 0) | kCcmB0Flags);
  std::memcpy(mac + 1, nonce, kCcmNonceLength);
  // The data length is part of the first MAC block, so it must be known before any data is
  // processed.
  mac[14] = static_cast<uint8_t>(length >> 8);
  mac[15] = static_cast<uint8_t>(length);
  SecAesPortableEncryptBlock(mac, mac, aes);

  if (aadLength) {
    // The AAD with its 2-byte length in front, in zero-padded blocks.
    size_t fill = 2, taken = 0;
    // Behind the length, the first block has room for 14 AAD bytes. A 22-byte AAD goes in as 14
    // and 8 bytes; the bytes of `mac` the second XOR leaves alone amount to the zero padding.
    mac[0] ^= static_cast<uint8_t>(aadLength >> 8);
    mac[1] ^= static_cast<uint8_t>(aadLength);
    while (taken < aadLength) {
      const size_t n = aadLength - taken < kAesBlockSize - fill ? aadLength - taken
                                                                : kAesBlockSize - fill;
      XorBlock(mac + fill, aad + taken, n);
      taken += n;
      fill = 0;
      SecAesPortableEncryptBlock(mac, mac, aes);
    }
  }

  Block counter, keystream;
  counter[0] = kCcmCounterFlags;
  std::memcpy(counter + 1, nonce, kCcmNonceLength);
  // Data counters start at 1 because counter 0 is kept for the MIC. The longest data, 65,535
  // bytes, takes 4,096 blocks, so the index does not wrap.
  uint16_t index = 1;
  for (size_t offset = 0; offset < length; offset += kAesBlockSize, ++index) {
    const size_t n = length - offset < kAesBlockSize ? length - offset : kAesBlockSize;
    counter[14] = static_cast<uint8_t>(index >> 8);
    counter[15] = static_cast<uint8_t>(index);
    SecAesPortableEncryptBlock(counter, keystream, aes);
    Block chunk;
    std::memcpy(chunk, in + offset, n);  // read before `out` (possibly `in`) is written
    // The MAC covers plaintext, which is the chunk before the keystream XOR when encrypting and
    // after it when decrypting.
    if (!decrypt) XorBlock(mac, chunk, n);
    XorBlock(chunk, keystream, n);
    std::memcpy(out + offset, chunk, n);
    if (decrypt) XorBlock(mac, chunk, n);
    SecAesPortableEncryptBlock(mac, mac, aes);
  }

  // Counter block 0 masks the MIC with keystream that no data block has used.
  counter[14] = counter[15] = 0;
  SecAesPortableEncryptBlock(counter, keystream, aes);
  for (size_t i = 0; i < kCcmpMicLength; ++i) tag[i] = mac[i] ^ keystream[i];
}

namespace {

// The CCM core on the engine this processor has; refuses lengths that the
// 2-byte length field and the short AAD length encoding cannot carry.
bool CcmProcess(const AesContext* aes, const uint8_t* nonce, const uint8_t* aad,
                size_t aadLength, const uint8_t* in, uint8_t* out, size_t length, bool decrypt,
                uint8_t* tag) {
  // 65,535 data bytes still fit the length field, but an AAD of exactly 0xFF00 bytes is refused,
  // since CCM encodes lengths from there on in a longer form.
  if (length > kCcmMaxDataLength || aadLength >= kCcmMaxShortAadLength) return false;
  if (SecAesNiAvailable())
    SecCcmProcessAesNi(aes, nonce, aad, aadLength, in, out, length, decrypt, tag);
  else
    SecCcmProcessPortable(aes, nonce, aad, aadLength, in, out, length, decrypt, tag);
  return true;
}

// The type test is needed because bit 7 is also set in other frame types, such as a beacon (0x80).
bool IsQosData(const uint8_t* header) {
  return (header[0] & kFcTypeMask) == kFcTypeData && (header[0] & kFcQosSubtypeBit);
}

bool HasAddress4(const uint8_t* header) {
  return (header[1] & kFcDsBits) == kFcDsBits;
}

// The header length the frame control asks for.
size_t RequiredHeaderLength(const uint8_t* header) {
  // From 24 bytes up to 32, when address 4 and QoS control are both present.
  return kMacHeaderLength + (HasAddress4(header) ? kAddress4Length : 0) +
         (IsQosData(header) ? kQosControlLength : 0);
}

// Checks the header and fills the work record; true when the MPDU holds the
// MAC header, the CCMP header and (for decrypt) the MIC.
bool FillWork(CcmpWork* work, uint32_t direction, const uint8_t* mpdu, size_t headerLength,
              size_t mpduLength, uint64_t pn) {
  const size_t trailer = direction == kCcmpDecrypt ? kCcmpMicLength : 0;
  // This runs before RequiredHeaderLength, which reads the frame control from the MPDU. When
  // encrypting, `mpduLength` does not count the MIC, so the trailer is 0.
  if (headerLength < kMacHeaderLength || mpduLength < headerLength + kCcmpHeaderLength + trailer)
    return false;
  if (headerLength < RequiredHeaderLength(mpdu)) return false;
  work->Direction = direction;
  work->MicLength = kCcmpMicLength;
  work->IvLength = kCcmpHeaderLength;
  work->HeaderLength = static_cast<uint32_t>(headerLength);
  work->Mpdu = mpdu;
  work->PacketNumberLow = static_cast<uint32_t>(pn);
  // The packet number has 48 bits; higher bits of `pn` are dropped here, and the nonce leaves them
  // out too.
  work->PacketNumberHigh = static_cast<uint32_t>(pn >> 32) & 0xFFFF;
  std::memcpy(work->Address2, mpdu + kMacAddress2Offset, sizeof work->Address2);
  // For a received MPDU of 140 bytes with a 24-byte header this is 140 - 24 - 8 - 8 = 100.
  work->DataLength = static_cast<uint32_t>(mpduLength - headerLength - kCcmpHeaderLength - trailer);
  return true;
}

bool CcmpProcess(const AesContext* aes, const CcmpWork& work, uint8_t* out, uint8_t* tag) {
  uint8_t aad[kCcmpMaxAadLength], nonce[kCcmNonceLength];
  size_t aadLength = 0;
  const uint64_t pn = static_cast<uint64_t>(work.PacketNumberHigh) << 32 | work.PacketNumberLow;
  // A refused header returns before `out` or `tag` is touched.
  if (!SecCcmpBuildAadNonce(work.Mpdu, work.HeaderLength, pn, aad, &aadLength, nonce)) return false;
  const uint8_t* data = work.Mpdu + work.HeaderLength + work.IvLength;
  return CcmProcess(aes, nonce, aad, aadLength, data, out, work.DataLength,
                    work.Direction == kCcmpDecrypt, tag);
}

}  // namespace

bool SecCcmSeal(const AesContext* aes, const uint8_t* nonce, const uint8_t* aad, size_t aadLength,
                const uint8_t* in, uint8_t* out, size_t length, uint8_t* mic) {
  return CcmProcess(aes, nonce, aad, aadLength, in, out, length, false, mic);
}

bool SecCcmOpen(const AesContext* aes, const uint8_t* nonce, const uint8_t* aad, size_t aadLength,
                const uint8_t* in, uint8_t* out, size_t length, const uint8_t* mic) {
  uint8_t expected[kCcmpMicLength];
  // The plaintext is already in `out` when the MICs are compared, so the caller must discard it if
  // the result is false.
  if (!CcmProcess(aes, nonce, aad, aadLength, in, out, length, true, expected)) return false;
  return SecBytesEqualConstantTime(expected, mic, kCcmpMicLength);
}

bool SecCcmpBuildAadNonce(const uint8_t* header, size_t headerLength, uint64_t pn, uint8_t* aad,
                          size_t* aadLength, uint8_t* nonce) {
  if (headerLength < kMacHeaderLength || headerLength < RequiredHeaderLength(header)) return false;
  const bool isData = (header[0] & kFcTypeMask) == kFcTypeData;
  aad[0] = isData ? header[0] & kFcDataSubtypeAadMask : header[0];
  // A retransmission may change the cleared bits, so they must not affect the MIC. Protected is
  // forced on, which gives the same AAD whether or not the sender has set it yet: 0x09 and 0x41
  // both become 0x41.
  aad[1] = static_cast<uint8_t>((header[1] & ~kFcRetryPmMoreData) | kFcProtected);
  std::memcpy(aad + 2, header + kAddressesOffset, kAddressesLength);
  // Keeps the fragment number and zeroes the sequence number, whose high byte is the zero in
  // aad[21].
  aad[20] = header[kSequenceControlOffset] & kSequenceFragmentMask;
  aad[21] = 0;
  size_t length = 22;
  // QoS control follows address 4 when there is one, so it sits at offset 24 or 30.
  size_t qosOffset = kMacHeaderLength;
  if (HasAddress4(header)) {
    std::memcpy(aad + length, header + kMacHeaderLength, kAddress4Length);
    length += kAddress4Length;
    qosOffset += kAddress4Length;
  }
  uint8_t priority = 0;
  if (IsQosData(header)) {
    priority = header[qosOffset] & kQosTidMask;
    aad[length] = priority;
    aad[length + 1] = 0;
    length += kQosControlLength;
  }
  *aadLength = length;
  nonce[0] = priority;
  std::memcpy(nonce + 1, header + kMacAddress2Offset, kMacAddressLength);
  // Most significant byte first, the reverse of the CCMP header: PN 0x010203040506 gives 01 02 03
  // 04 05 06 in nonce[7] to nonce[12].
  for (int i = 0; i < 6; ++i) nonce[7 + i] = static_cast<uint8_t>(pn >> (8 * (5 - i)));
  return true;
}

void SecCcmpWriteHeader(uint8_t* ccmpHeader, uint64_t pn, uint8_t keyIndex) {
  ccmpHeader[0] = static_cast<uint8_t>(pn);
  ccmpHeader[1] = static_cast<uint8_t>(pn >> 8);
  ccmpHeader[2] = 0;
  // The key index lands in bits 6-7, so only 0 to 3 survive the cast; index 1 gives 0x60.
  ccmpHeader[3] = static_cast<uint8_t>(keyIndex << 6 | kCcmpExtendedIvBit);
  SecStoreLe32(ccmpHeader + 4, static_cast<uint32_t>(pn >> 16));
}

uint64_t SecCcmpReadPn(const uint8_t* ccmpHeader) {
  return static_cast<uint64_t>(SecLoadLe32(ccmpHeader + 4)) << 16 |
         static_cast<uint64_t>(ccmpHeader[1]) << 8 | ccmpHeader[0];
}

bool SecCcmpEncrypt(const AesContext* aes, uint8_t* mpdu, size_t headerLength, size_t mpduLength,
                    uint64_t pn) {
  CcmpWork work;
  if (!FillWork(&work, kCcmpEncrypt, mpdu, headerLength, mpduLength, pn)) return false;
  uint8_t* data = mpdu + headerLength + kCcmpHeaderLength;
  // Input and output are the same bytes, and the MIC goes right behind them, at mpdu + mpduLength.
  return CcmpProcess(aes, work, data, data + work.DataLength);
}

bool SecCcmpDecrypt(const AesContext* aes, const uint8_t* mpdu, size_t headerLength,
                    size_t mpduLength, uint8_t* out) {
  CcmpWork work;
  if (mpduLength < headerLength + kCcmpHeaderLength) return false;  // before the PN is read
  const uint64_t pn = SecCcmpReadPn(mpdu + headerLength);
  // Checks the length again, now with room for the MIC, before any data is decrypted.
  if (!FillWork(&work, kCcmpDecrypt, mpdu, headerLength, mpduLength, pn)) return false;
  uint8_t expected[kCcmpMicLength];
  if (!CcmpProcess(aes, work, out, expected)) return false;
  // Still intact after decrypting in place, as the core writes just DataLength bytes to `out`.
  const uint8_t* mic = mpdu + headerLength + kCcmpHeaderLength + work.DataLength;
  return SecBytesEqualConstantTime(expected, mic, kCcmpMicLength);
}

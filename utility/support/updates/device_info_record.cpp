// The device information record's parser; see device_info_record.h.
#include "utility/support/updates/device_info_record.h"

#include <cstring>

namespace {

// Turns the big-endian bytes of a device information record into header fields and a list of
// sub-devices. Parse moves one Reader over its own copy of the bytes, first through the header and
// then through sub-devices up to the total length. The Reader checks what is left before it reads,
// so a short record ends in ProtocolFailure with the earlier fields already set.
constexpr char kHeaderMagic[] = "AHDR";
constexpr char kSubDeviceMagic[] = "ASUB";
constexpr uint8_t kFormatMajor = 1, kFormatMinor = 2;
// A sub-device's fixed fields, from its magic to its name.
constexpr size_t kSubDeviceFixedSize = 22;

// Big-endian reads that refuse to reach past the bytes given.
class Reader {
 public:
  explicit Reader(const std::vector<uint8_t>& bytes) : bytes_(bytes) {}
  size_t Position() const { return p_; }
  void Skip(size_t n) {
    Need(n);
    p_ += n;
  }
  void Need(size_t n) const {
    // p_ never passes the size, so this subtraction cannot wrap, whereas p_ + n could for a huge
    // n.
    if (n > bytes_.size() - p_) throw ProtocolFailure(ProtocolFailure::kBadSize);
  }
  // The first byte ends up most significant: 0x12 0x34 gives 0x1234. Widths above 4 would push the
  // leading bytes out of the result.
  uint32_t Number(size_t width) {
    Need(width);
    uint32_t value = 0;
    for (size_t i = 0; i < width; ++i) value = value << 8 | bytes_[p_ + i];
    p_ += width;
    return value;
  }
  uint16_t Word() { return static_cast<uint16_t>(Number(2)); }
  DottedQuad Quad() {
    Need(4);
    const DottedQuad quad = DottedQuad::FromBytes(bytes_.data() + p_);
    p_ += 4;
    return quad;
  }
  bool Magic(const char* magic) {
    Need(4);
    const bool same = std::memcmp(bytes_.data() + p_, magic, 4) == 0;
    p_ += 4;
    return same;
  }
  // n bytes as text; a zero byte among them ends the text early.
  std::string Text(size_t n) {
    Need(n);
    const char* start = reinterpret_cast<const char*>(bytes_.data() + p_);
    p_ += n;
    // The position has already moved by all n bytes, so a text cut short by a zero does not shift
    // the fields after it.
    return std::string(start, strnlen(start, n));
  }

 private:
  // Only a reference: the vector must outlive the Reader and keep its size, which is why Parse
  // reads from its member copy.
  const std::vector<uint8_t>& bytes_;
  size_t p_ = 0;
};

}  // namespace

void DeviceInfoRecord::Parse(const std::vector<uint8_t>& bytes) {
  bytes_ = bytes;
  value3_ = 0;
  subDevices_.clear();
  const size_t length = bytes_.size();
  Reader in(bytes_);
  if (!in.Magic(kHeaderMagic)) throw ProtocolFailure(ProtocolFailure::kWrongMagic);
  const uint16_t headerSize = in.Word();
  if (headerSize > length) throw ProtocolFailure(ProtocolFailure::kBadSize);
  in.Need(2);
  const uint8_t major = static_cast<uint8_t>(in.Number(1));
  const uint8_t minor = static_cast<uint8_t>(in.Number(1));
  if (major != kFormatMajor || minor != kFormatMinor) throw ProtocolFailure(ProtocolFailure::kWrongFormatVersion);
  const uint16_t total = in.Word();
  // An exact match, so trailing bytes are refused and the loop below can use total as the end of
  // the data.
  if (total != length) throw ProtocolFailure(ProtocolFailure::kBadSize);
  productId_ = in.Word();
  hardwareVersion_ = in.Quad();
  firmwareVersion_ = in.Quad();
  value1_ = in.Number(4);
  value2_ = in.Number(4);
  value3_ = in.Number(4);
  const uint16_t nameLength = in.Word();
  if (nameLength > 0) name_ = in.Text(nameLength);

  // One record is filled for every sub-device, so a sub-device without a
  // name carries the name of the one before it.
  PackageRecord record(productId_);
  while (in.Position() < total) {
    const size_t start = in.Position();
    if (!in.Magic(kSubDeviceMagic)) throw ProtocolFailure(ProtocolFailure::kWrongMagic);
    const uint16_t size = in.Word();
    if (start + size > length) throw ProtocolFailure(ProtocolFailure::kBadSize);
    record.Word1 = in.Word();
    record.HardwareVersion = in.Quad();
    record.FirmwareVersion = in.Quad();
    record.Word2 = in.Word();
    record.Word3 = in.Word();
    const uint16_t m = in.Word();
    if (m > 0) record.Name = in.Text(m);
    // The fixed part is 4+2+2+4+4+2+2+2 = 22 bytes, so a name of 5 needs a size of 27. Once this
    // holds, the reader stands exactly at start + size.
    if (kSubDeviceFixedSize + m != size) throw ProtocolFailure(ProtocolFailure::kBadSize);
    subDevices_.push_back(record);
    in.Skip(start + size - in.Position());
  }
}

const PackageRecord* DeviceInfoRecord::SubDevice(size_t index) const {
  // Advancing a list iterator past the end is undefined, so the index is checked first.
  if (index >= subDevices_.size()) return nullptr;
  auto it = subDevices_.begin();
  std::advance(it, static_cast<std::ptrdiff_t>(index));
  // List nodes do not move, so the pointer stays good until the next Parse clears the list or the
  // record is destroyed.
  return &*it;
}

// The firmware package file; see firmware_package.h.
#include "utility/support/updates/firmware_package.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/afx/application/file.h"

namespace {

constexpr char kHeaderText[] = "Orvane AutoUpdate Firmware Package";  // written with its NUL: 35 bytes
constexpr size_t kHeaderTextSize = sizeof kHeaderText;
constexpr uint8_t kEndOfText = 0x1A;
constexpr uint8_t kFormatMajor = 1, kWrittenMinor = 2;
constexpr char kRecordTag[4] = {'S', 'u', 'b', 'D'};
// The two bytes after the format version: reserved by the writer, skipped
// by the reader; written as zero.
constexpr uint64_t kReservedOffset = 38;

void PutNumber(CFile& file, uint32_t value, int width) {
  uint8_t bytes[4];
  for (int i = 0; i < width; ++i) bytes[i] = static_cast<uint8_t>(value >> (8 * (width - 1 - i)));
  file.Write(bytes, static_cast<UINT>(width));
}

void PutQuad(CFile& file, const DottedQuad& quad) {
  for (int i = 0; i < 4; ++i) {
    const uint8_t part = quad.Part(i);
    file.Write(&part, 1);
  }
}

void PutText(CFile& file, const std::string& text) {
  PutNumber(file, static_cast<uint32_t>(text.size()), 2);
  if (!text.empty()) file.Write(text.data(), static_cast<UINT>(text.size()));
}

// Reads of a file that may end early: a field that cannot be read whole
// keeps its value.
template <typename T>
void TakeNumber(CFile& file, T* value, int width) {
  uint8_t bytes[4];
  if (file.Read(bytes, static_cast<UINT>(width)) != static_cast<UINT>(width)) return;
  uint32_t number = 0;
  for (int i = 0; i < width; ++i) number = number << 8 | bytes[i];
  *value = static_cast<T>(number);
}

void TakeQuad(CFile& file, DottedQuad* quad) {
  for (int i = 0; i < 4; ++i) {
    uint8_t part;
    if (file.Read(&part, 1) == 1) quad->SetPart(i, part);
  }
}

// n bytes as text (a zero byte ends it early).
void TakeText(CFile& file, uint16_t n, std::string* text) {
  if (n == 0) {
    text->clear();
    return;
  }
  std::vector<char> bytes(n);
  if (file.Read(bytes.data(), n) != n) return;
  text->assign(bytes.data(), strnlen(bytes.data(), n));
}

uint64_t BytesLeft(CFile& file) {
  const uint64_t at = file.GetPosition(), length = file.GetLength();
  return length > at ? length - at : 0;
}

// The payload of length k (as a signed number: none when not above 0),
// never more than the file still holds, so a crafted length allocates
// nothing the file does not carry.
void TakePayload(CFile& file, uint32_t k, std::vector<uint8_t>* payload) {
  if (static_cast<int32_t>(k) <= 0) return;
  const uint64_t size = std::min<uint64_t>(k, BytesLeft(file));
  payload->assign(size, 0);
  if (size > 0) file.Read(payload->data(), static_cast<UINT>(size));
}

// The "SubD" tag: false at the end of the records.
bool TakeTag(CFile& file) {
  char tag[4];
  const UINT n = file.Read(tag, 4);
  if (n == 0) return false;
  if (n != 4 || std::memcmp(tag, kRecordTag, 4) != 0) throw PackageFileFormat();
  return true;
}

}  // namespace

void PackageRecord::Write(CFile& file) {
  if (Payload.empty() && !SourceFile.empty()) {
    CFile source;
    CFileException error(CFileException::none, 0, SourceFile);
    if (!source.Open(SourceFile.c_str(), CFile::modeRead | CFile::shareDenyNone | CFile::typeBinary, &error))
      throw error;
    Payload.assign(source.GetLength(), 0);
    Payload.resize(source.Read(Payload.data(), static_cast<UINT>(Payload.size())));
  }
  file.Write(kRecordTag, 4);
  PutQuad(file, HardwareVersion);
  PutQuad(file, FirmwareVersion);
  PutNumber(file, Word1, 2);
  PutNumber(file, Word2, 2);
  PutText(file, Name);
  PutNumber(file, Word4, 2);
  PutNumber(file, static_cast<uint32_t>(Payload.size()), 4);
  if (!Payload.empty()) file.Write(Payload.data(), static_cast<UINT>(Payload.size()));
}

uint32_t PackageRecord::Read11(CFile& file) {
  if (!TakeTag(file)) return 0;
  TakeQuad(file, &HardwareVersion);
  TakeQuad(file, &FirmwareVersion);
  TakeNumber(file, &Word1, 2);
  TakeNumber(file, &Word2, 2);
  uint16_t m = 0;
  TakeNumber(file, &m, 2);
  TakeText(file, m, &Name);
  TakeNumber(file, &Word4, 2);
  uint32_t k = 0;
  TakeNumber(file, &k, 4);
  TakePayload(file, k, &Payload);
  return 4 + 4 + 2 + 2 + 2 + m + 2 + 4 + (static_cast<int32_t>(k) > 0 ? k : 0);
}

uint32_t PackageRecord::Read10(CFile& file) {
  if (!TakeTag(file)) return 0;
  TakeQuad(file, &HardwareVersion);
  TakeQuad(file, &FirmwareVersion);
  TakeNumber(file, &Word1, 2);
  uint32_t second = Word2;
  TakeNumber(file, &second, 4);
  Word2 = static_cast<uint16_t>(second);
  uint16_t m = 0;
  TakeNumber(file, &m, 2);
  TakeText(file, m, &Name);
  uint32_t k = 0;
  TakeNumber(file, &k, 4);
  TakePayload(file, k, &Payload);
  return 4 + 4 + 2 + 4 + 2 + m + 4 + (static_cast<int32_t>(k) > 0 ? k : 0);
}

void FirmwarePackage::Reset() {
  productId_ = kProductIdNotGiven;
  version_ = DottedQuad();
  records_.clear();
}

FirmwarePackage::Position FirmwarePackage::RecordPosition(size_t index) {
  Position position = records_.begin();
  for (size_t i = 0; i < index && position != records_.end(); ++i) ++position;
  return position;
}

bool FirmwarePackage::Save(const char* path) {
  CFile file;
  CFileException error(CFileException::none, 0, path != nullptr ? path : "");
  if (!file.Open(path, CFile::modeCreate | CFile::modeReadWrite | CFile::shareDenyNone | CFile::typeBinary, &error))
    throw error;
  file.Write(kHeaderText, kHeaderTextSize);
  const uint8_t marks[3] = {kEndOfText, kFormatMajor, kWrittenMinor};
  file.Write(marks, 3);
  PutNumber(file, 0, 2);
  PutNumber(file, productId_, 2);
  PutQuad(file, version_);
  PutText(file, name_);
  for (PackageRecord& record : records_) record.Write(file);
  file.Flush();
  file.Seek(kReservedOffset, CFile::begin);
  PutNumber(file, 0, 2);
  file.Close();
  return true;
}

void FirmwarePackage::Load(const char* path) {
  CFile file;
  CFileException error(CFileException::none, 0, path != nullptr ? path : "");
  if (!file.Open(path, CFile::modeRead | CFile::typeBinary, &error)) throw error;
  Load(file);
  file.Close();
}

void FirmwarePackage::Load(CFile& file) {
  char text[kHeaderTextSize] = {};
  if (file.Read(text, kHeaderTextSize) != kHeaderTextSize || std::memcmp(text, kHeaderText, kHeaderTextSize) != 0) {
    throw NotAPackageFile();
  }
  uint8_t mark = 0;
  if (file.Read(&mark, 1) != 1 || mark != kEndOfText) throw NotAPackageFile();
  uint8_t major = 0, minor = 0;
  file.Read(&major, 1);
  file.Read(&minor, 1);
  if (major != 1 || minor > 2) throw FileVersionMismatch();
  uint16_t reserved = 0;
  TakeNumber(file, &reserved, 2);
  TakeNumber(file, &productId_, 2);
  if (minor == 2) TakeQuad(file, &version_);
  uint16_t n = 0;
  TakeNumber(file, &n, 2);
  if (n > 0) TakeText(file, n, &name_);

  records_.clear();
  // One record is filled for every record of the file, so a field that a
  // record does not carry keeps the value of the one before it.
  PackageRecord record(productId_);
  for (;;) {
    const uint32_t read = minor == 0 ? record.Read10(file) : record.Read11(file);
    if (read == 0) break;
    records_.push_back(record);
  }
}

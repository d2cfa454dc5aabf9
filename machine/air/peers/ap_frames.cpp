// Writing and reading the frames of the scripted peers (see ap_frames.h).
#include "machine/air/peers/ap_frames.h"

#include <algorithm>

namespace machine::air {

namespace {

// Reads the low byte first whatever the host's byte order; the caller must have checked that two
// bytes are there.
uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

MacAddress AddressAt(const uint8_t* p) {
  MacAddress a;
  std::copy(p, p + 6, a.begin());
  return a;
}

}  // namespace

FrameWriter::FrameWriter(uint8_t frameControl, uint8_t flags, uint16_t durationUs,
                         const MacAddress& a1, const MacAddress& a2, const MacAddress& a3,
                         uint16_t sequence) {
  bytes_.reserve(256);
  U8(frameControl).U8(flags).U16(durationUs);
  Raw(a1).Raw(a2).Raw(a3);
  // The low four bits hold the fragment number, here 0. The sequence number wraps at 4096: 0x1001
  // is written as 0x0010.
  U16(static_cast<uint16_t>((sequence & 0x0FFF) << 4));
}

FrameWriter& FrameWriter::U8(uint8_t v) {
  bytes_.push_back(v);
  return *this;
}

FrameWriter& FrameWriter::U16(uint16_t v) {
  bytes_.push_back(static_cast<uint8_t>(v));
  bytes_.push_back(static_cast<uint8_t>(v >> 8));
  return *this;
}

FrameWriter& FrameWriter::U64(uint64_t v) {
  for (int i = 0; i < 8; ++i) bytes_.push_back(static_cast<uint8_t>(v >> (8 * i)));
  return *this;
}

FrameWriter& FrameWriter::Raw(std::span<const uint8_t> bytes) {
  bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
  return *this;
}

FrameWriter& FrameWriter::Element(uint8_t id, std::span<const uint8_t> body) {
  // The length field is one byte, so a longer body is cut to 255 bytes to keep the elements after
  // it readable.
  const size_t n = std::min<size_t>(body.size(), 255);
  U8(id).U8(static_cast<uint8_t>(n));
  return Raw(body.first(n));
}

// Overwrites bytes already written, low byte first; it never grows the frame, and what would fall
// past the end is dropped.
void FrameWriter::Patch64(size_t offset, uint64_t v) {
  for (size_t i = 0; i < 8 && offset + i < bytes_.size(); ++i)
    bytes_[offset + i] = static_cast<uint8_t>(v >> (8 * i));
}

std::optional<FrameView> ReadFrame(std::span<const uint8_t> mpdu) {
  if (mpdu.size() < kHeaderBytes) return std::nullopt;
  FrameView f;
  f.frameControl = mpdu[0];
  f.flags = mpdu[1];
  // Accepts protocol version 0 only, and neither control frames (type 1), which lack this header
  // layout, nor type 3.
  if ((f.frameControl & 3) != 0 || f.Type() == 1 || f.Type() == 3) return std::nullopt;
  // With both bits set the header has a fourth address, so the body would not start at
  // kHeaderBytes.
  if ((f.flags & (fcflag::kToDs | fcflag::kFromDs)) == (fcflag::kToDs | fcflag::kFromDs))
    return std::nullopt;
  f.duration = Le16(&mpdu[2]);
  f.a1 = AddressAt(&mpdu[4]);
  f.a2 = AddressAt(&mpdu[10]);
  f.a3 = AddressAt(&mpdu[16]);
  const uint16_t control = Le16(&mpdu[22]);
  // Undoes the writer's shift: 0x0123 is sequence 0x12, fragment 3.
  f.sequence = control >> 4;
  f.fragment = control & 0xF;
  f.body = mpdu.subspan(kHeaderBytes);
  return f;
}

// One truncated element rejects the whole list, while an empty list gives an empty vector. The
// bytes {0, 3, 1, 2} fail because the length says 3 and only 2 follow.
std::optional<std::vector<ElementRef>> ReadElements(std::span<const uint8_t> list) {
  std::vector<ElementRef> elements;
  size_t at = 0;
  while (at < list.size()) {
    if (list.size() - at < 2) return std::nullopt;
    const size_t length = list[at + 1];
    // The check above leaves at least two bytes, so this unsigned subtraction cannot wrap.
    if (list.size() - at - 2 < length) return std::nullopt;
    elements.push_back({list[at], list.subspan(at + 2, length)});
    at += 2 + length;
  }
  return elements;
}

// The first of duplicate elements wins. An element with an empty body is still found, unlike an
// absent one, and the result is a view of the bytes, not a copy.
std::optional<std::span<const uint8_t>> FindElement(const std::vector<ElementRef>& elements,
                                                    uint8_t id) {
  for (const ElementRef& e : elements)
    if (e.id == id) return e.body;
  return std::nullopt;
}

std::optional<AuthBody> ReadAuthBody(std::span<const uint8_t> body) {
  // Algorithm, sequence and status take two bytes each. A missing challenge text is no failure,
  // but a malformed element list after them is.
  if (body.size() < 6) return std::nullopt;
  AuthBody a;
  a.algorithm = Le16(&body[0]);
  a.sequence = Le16(&body[2]);
  a.status = Le16(&body[4]);
  const auto elements = ReadElements(body.subspan(6));
  if (!elements) return std::nullopt;
  a.challenge = FindElement(*elements, eid::kChallengeText);
  return a;
}

std::optional<AssocRequestBody> ReadAssocRequest(std::span<const uint8_t> body,
                                                 bool reassociation) {
  // A reassociation request has the six-byte address of the current access point between the
  // listen interval and the elements.
  const size_t fixed = reassociation ? 10 : 4;
  if (body.size() < fixed) return std::nullopt;
  AssocRequestBody a;
  a.capability = Le16(&body[0]);
  a.listenInterval = Le16(&body[2]);
  if (reassociation) a.currentAp = AddressAt(&body[4]);
  auto elements = ReadElements(body.subspan(fixed));
  if (!elements) return std::nullopt;
  a.elements = std::move(*elements);
  return a;
}

RateElements SplitRates(const std::vector<uint8_t>& rates) {
  RateElements r;
  // The Supported Rates element holds at most eight rates. Twelve rates split into 8 and 4 in
  // their order; with eight or fewer, extended stays empty.
  const size_t first = std::min<size_t>(rates.size(), 8);
  r.supported.assign(rates.begin(), rates.begin() + static_cast<std::ptrdiff_t>(first));
  r.extended.assign(rates.begin() + static_cast<std::ptrdiff_t>(first), rates.end());
  return r;
}

}  // namespace machine::air

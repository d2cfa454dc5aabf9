#!/usr/bin/python3
"""Builds the beacon-parser table with scapy.

Usage: beacon_table.py OUT_FILE TUNED_CHANNEL [CARD_ADDRESS]

Every line of OUT_FILE is one case:

    <name> <frame in hex> <field>=<value> ...

The frame is an 802.11 beacon or probe response (no FCS) built by scapy;
the fields are what scapy's own dissection of the same bytes says the
descriptor holds: addresses, the fixed fields, and the first complete
element of each id (an element whose body runs past the frame end ends the
walk, as a receiver must treat it), each cut to the room the descriptor
has for it.

With CARD_ADDRESS the frames are for the air: every case has a BSSID and
transmitter of its own (the last two bytes are its number), the probe
responses are addressed to the card, the security element is the one a
card without an own RSN element keeps (WPA first), and two more cases are
frames a survey must not list (`refused=1`): fixed fields cut short, and
a DS Parameter Set naming a channel outside every plan.
"""
import logging
import sys

logging.getLogger("scapy.runtime").setLevel(logging.ERROR)

from scapy.all import Dot11, Raw
from scapy.layers.dot11 import Dot11Beacon, Dot11Elt, Dot11ProbeResp

out, tuned = sys.argv[1], int(sys.argv[2])
card = sys.argv[3] if len(sys.argv) > 3 else None
bssid = "02:11:22:33:44:55"
ta = "02:11:22:33:44:66"
# A rate (bit 7 masked) that marks a BSS as more than 802.11b: the OFDM
# rates 6 and 9 Mb/s, and every value above 11 Mb/s but the 22 Mb/s of PBCC.
def ofdm_value(r):
    return r in (12, 18) or 23 <= r <= 43 or r >= 45


WPA_OUI = bytes([0x00, 0x50, 0xF2, 0x01])
STORED_OUI = bytes([0x00, 0x50, 0xF2, 0x04])
RSN_OK = bytes.fromhex("0100000fac040100000fac040100000fac020000")
WPA_OK = WPA_OUI + bytes.fromhex("0100" "0050f202" "0100" "0050f202" "0100" "0050f202")
lines = []


def elt(i, info):
    return Dot11Elt(ID=i, info=info)


def raw_elt(i, declared, body):
    """An element whose length byte says `declared` whatever body follows."""
    return Raw(bytes([i, declared]) + body)


def elements(frame_bytes, offset=36):
    """The complete elements after the fixed fields, as (id, body), read
    through scapy's dissection; a truncated element ends the list."""
    pkt = Dot11(frame_bytes)
    found = []
    e = pkt.getlayer(Dot11Elt)
    while e is not None and isinstance(e, Dot11Elt):
        # The layer's own bytes as dissected (not rebuilt from its fields).
        own = e.raw_packet_cache
        if own is None:
            own = bytes(e)
            own = own[:len(own) - len(bytes(e.payload))]
        if len(own) < 2 or own[1] != len(own) - 2:
            break
        found.append((own[0], own[2:]))
        e = e.payload if isinstance(e.payload, Dot11Elt) else None
    return pkt, found


def first(found, i, prefix=None):
    for eid, body in found:
        if eid == i and (prefix is None or body[:4] == prefix):
            return body
    return None


def own_addresses(frame, number):
    """On the air each case is a BSS of its own."""
    frame = frame.copy()
    frame.addr3 = "02:11:22:33:%02x:%02x" % (number >> 8, number & 0xFF)
    frame.addr2 = "02:11:22:34:%02x:%02x" % (number >> 8, number & 0xFF)
    if frame.subtype == 5:
        frame.addr1 = card
    return frame


def add(name, frame, rsn_first=False):
    if card is not None:
        frame = own_addresses(frame, len(lines) + 1)
        rsn_first = False
    b = bytes(frame)
    pkt, found = elements(b)
    fixed = pkt.getlayer(Dot11Beacon) or pkt.getlayer(Dot11ProbeResp)
    f = {}
    f["bssid"] = pkt.addr3.replace(":", "")
    f["ta"] = pkt.addr2.replace(":", "")
    f["interval"] = fixed.beacon_interval
    # scapy packs the capability flags high byte first; the field is
    # little-endian on the air, as the frame bytes give it.
    f["cap"] = int.from_bytes(b[34:36], "little")
    f["ts"] = fixed.timestamp
    ssid = first(found, 0)
    f["ssid"] = (ssid[:32].hex() if ssid else "") if ssid is not None else "-"
    f["hidden"] = int(ssid is not None and (ssid == b" " or (len(ssid) > 0 and ssid[0] == 0)))
    ds = first(found, 3)
    f["channel"] = ds[0] if ds else tuned
    rates = first(found, 1) or b""
    ext = first(found, 50) or b""
    f["rates"] = rates[:40].hex() or "-"
    f["ext"] = ext[:43].hex() or "-"
    tim = first(found, 5)
    f["dtim"] = tim[1] if tim is not None and len(tim) >= 2 else 0
    ibss = first(found, 6)
    f["atim"] = int.from_bytes(ibss[:2], "little") if ibss is not None and len(ibss) >= 2 else 0
    f["e133"] = int(first(found, 133) is not None)
    vendor = first(found, 221, STORED_OUI)
    f["vendor"] = vendor[:255].hex() if vendor else "-"
    ofdm = any(ofdm_value(r & 0x7F) for r in rates[:40] + ext[:43])
    f["mode"] = 4 if ofdm or first(found, 42) is not None else 2
    f["body"] = min(len(b) - 24, 1024)
    rsn = first(found, 48)
    wpa = first(found, 221, WPA_OUI)
    order = [rsn, wpa] if rsn_first else [wpa, rsn]
    sec = next((s for s in order if s), None)
    f["sec"] = sec[:63].hex() if sec else "-"
    lines.append(name + " " + b.hex() + " " + " ".join("%s=%s" % kv for kv in f.items()) +
                 (" rsnfirst=1" if rsn_first else ""))


def beacon(*elts, cap=0x0431, interval=100, ts=0x0102030405060708):
    frame = Dot11(type=0, subtype=8, addr1="ff:ff:ff:ff:ff:ff", addr2=ta, addr3=bssid) / \
        Dot11Beacon(timestamp=ts, beacon_interval=interval, cap=cap)
    for e in elts:
        frame = frame / e
    return frame


def probe_response(*elts, cap=0x0011):
    frame = Dot11(type=0, subtype=5, addr1="02:00:00:00:00:01", addr2=ta, addr3=bssid) / \
        Dot11ProbeResp(timestamp=77, beacon_interval=200, cap=cap)
    for e in elts:
        frame = frame / e
    return frame


G_RATES = bytes([0x82, 0x84, 0x8B, 0x96, 0x0C, 0x12, 0x18, 0x24])
B_RATES = bytes([0x82, 0x84, 0x0B, 0x16])

add("every_element", beacon(
    elt(0, b"lab-net"), elt(1, G_RATES), elt(3, bytes([6])), elt(5, bytes([0, 3, 0, 0])),
    elt(7, b"DE \x01\x0d\x14"), elt(42, bytes([0])), elt(50, bytes([0x30, 0x48, 0x60, 0x6C])),
    elt(48, RSN_OK), elt(221, WPA_OK), elt(221, STORED_OUI + b"\x10\x4a\x00\x01\x10"),
    elt(133, bytes(16)), elt(221, bytes([0x00, 0x50, 0xF2, 0x02, 0x01, 0x01]))))
add("rsn_and_wpa_rsn_first", probe_response(elt(0, b"secure"), elt(1, G_RATES), elt(3, bytes([11])),
                                            elt(221, WPA_OK), elt(48, RSN_OK)), rsn_first=True)
add("rsn_and_wpa_wpa_first", probe_response(elt(0, b"secure"), elt(1, G_RATES), elt(3, bytes([11])),
                                            elt(48, RSN_OK), elt(221, WPA_OK)))
add("no_ds_takes_tuned_channel", beacon(elt(0, b"nods"), elt(1, B_RATES)))
add("empty_ds_takes_tuned_channel", beacon(elt(0, b"nods"), elt(1, B_RATES), elt(3, b"")))
add("overlong_ssid", beacon(elt(0, b"S" * 40), elt(1, B_RATES), elt(3, bytes([1]))))
add("blank_ssid_is_hidden", beacon(elt(0, b" "), elt(1, B_RATES), elt(3, bytes([1]))))
add("zero_ssid_is_hidden", beacon(elt(0, bytes(8)), elt(1, B_RATES), elt(3, bytes([1]))))
add("no_ssid_element", beacon(elt(1, B_RATES), elt(3, bytes([1]))))
add("b_rates_only", beacon(elt(0, b"old"), elt(1, B_RATES), elt(3, bytes([3]))))
add("pbcc_22_is_b", beacon(elt(0, b"pbcc"), elt(1, B_RATES + bytes([0x2C])), elt(3, bytes([3]))))
add("rate_above_11_is_g", beacon(elt(0, b"pbcc"), elt(1, B_RATES), elt(3, bytes([3])), elt(50, bytes([0x42]))))
add("b_rates_with_erp", beacon(elt(0, b"old"), elt(1, B_RATES), elt(3, bytes([3])), elt(42, bytes([4]))))
add("too_many_rates", beacon(elt(0, b"many"), elt(1, bytes(range(2, 52))), elt(3, bytes([2]))))
add("too_many_extended_rates", beacon(elt(0, b"many"), elt(1, B_RATES), elt(50, bytes(range(60, 120)))))
add("long_frame_body_cut", beacon(elt(0, b"big"), elt(1, G_RATES), elt(3, bytes([9])),
                                  *[elt(221, bytes([0x00, 0x10, 0x18, i]) + bytes(250)) for i in range(6)]))
add("truncated_tim_ends_walk", beacon(elt(0, b"cut"), elt(1, B_RATES), elt(3, bytes([4])),
                                      raw_elt(5, 10, bytes([0, 2, 0]))))
add("length_past_end_hides_later", beacon(elt(0, b"cut"), raw_elt(1, 200, B_RATES)))
add("repeated_ds_first_wins", beacon(elt(0, b"rep"), elt(1, B_RATES), elt(3, bytes([5])), elt(3, bytes([9]))))
add("repeated_ssid_first_wins", beacon(elt(0, b"first"), elt(0, b"second"), elt(1, B_RATES)))
add("stored_vendor_255", beacon(elt(0, b"v"), elt(1, B_RATES), elt(221, STORED_OUI + bytes(range(251)))))
# A well-formed RSN element of 68 bytes (13 pairwise suites) is cut to 63.
LONG_RSN = bytes.fromhex("0100000fac04" "0d00") + bytes.fromhex("000fac04") * 13 + bytes.fromhex("0100000fac020000")
add("long_rsn_cut", beacon(elt(0, b"r"), elt(1, G_RATES), elt(48, LONG_RSN)), rsn_first=True)
add("ibss_atim", beacon(elt(0, b"adhoc"), elt(1, B_RATES), elt(3, bytes([10])), elt(6, bytes([0x34, 0x12])), cap=0x0002))
add("short_tim_and_ibss", beacon(elt(0, b"odd"), elt(1, B_RATES), elt(5, bytes([1])), elt(6, bytes([7]))))
add("fixed_fields_only", beacon())
if card is not None:
    add("ds_outside_every_plan", beacon(elt(0, b"far"), elt(1, B_RATES), elt(3, bytes([200]))))
    cut = bytes(own_addresses(beacon(elt(0, b"cut"), elt(1, B_RATES)), len(lines) + 1))[:30]
    lines.append("fixed_fields_cut_short " + cut.hex() + " bssid=" + cut[16:22].hex() + " refused=1")

with open(out, "w") as f:
    f.write("\n".join(lines) + "\n")

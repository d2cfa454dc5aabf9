#!/usr/bin/python3
"""Builds the receive path's frame table with scapy.

Usage: rx_frame_table.py OWN BSSID OUT_DIR

For every case it writes OUT_DIR/<case>.pcap (802.11 frames without FCS,
link type 105; the timestamps give the air times) and one line of
OUT_DIR/cases.txt:

    <case> indicate <hex of the 802.3 frame scapy builds>
    <case> drop <counter>

The 802.3 frames are scapy's: Ether() for RFC 1042 and bridge-tunnel
frames (the LLC/SNAP header removed, its EtherType kept), Dot3() with the
payload for IPX under RFC 1042 and for frames without LLC/SNAP.
"""
import logging
import os
import sys

logging.getLogger("scapy.runtime").setLevel(logging.ERROR)

from scapy.all import (LLC, SNAP, Dot3, Dot11, Ether, Raw, RadioTap, wrpcap)
from scapy.layers.dot11 import Dot11Beacon, Dot11Elt

own, bssid, out = sys.argv[1], sys.argv[2], sys.argv[3]
src = "02:00:00:00:00:5a"       # the sender behind the access point
other = "02:00:00:00:00:77"     # some other station
cases = []


def data(payload, seq, addr1=own, fc="from-DS", frag=0, subtype=0, proto=0):
    return Dot11(type=2, subtype=subtype, FCfield=fc, addr1=addr1, addr2=bssid, addr3=src,
                 SC=(seq << 4) | frag, proto=proto) / payload


def snap(code, oui=0):
    return LLC(dsap=0xAA, ssap=0xAA, ctrl=3) / SNAP(OUI=oui, code=code)


def add(name, frames, expect, gap_us=1000):
    for i, f in enumerate(frames):
        f.time = 1.0 + i * gap_us / 1e6
    wrpcap(os.path.join(out, name + ".pcap"), frames, linktype=105)
    cases.append((name, expect))


def indicate(eth):
    return "indicate " + bytes(eth).hex()


body = Raw(bytes(range(64)))

# RFC 1042 IPv4: Ethernet II with the SNAP EtherType.
add("rfc1042_ipv4", [data(snap(0x0800) / body, 1)],
    indicate(Ether(dst=own, src=src, type=0x0800) / body))
# RFC 1042 IPX (0x8137): the one exception, 802.3 length form, SNAP kept.
add("rfc1042_ipx", [data(snap(0x8137) / body, 2)],
    indicate(Dot3(dst=own, src=src) / snap(0x8137) / body))
# Bridge tunnel (00-00-F8) with AppleTalk AARP 0x80F3: stripped like any SNAP.
add("bridge_tunnel_aarp", [data(snap(0x80F3, oui=0xF8) / body, 3)],
    indicate(Ether(dst=own, src=src, type=0x80F3) / body))
# No LLC/SNAP at the payload start: 802.3 length form.
add("no_snap", [data(Raw(b"\x42\x42\x03" + bytes(40)), 4)],
    indicate(Dot3(dst=own, src=src) / Raw(b"\x42\x42\x03" + bytes(40))))
# Broadcast from the own BSS.
add("broadcast", [data(snap(0x0806) / body, 5, addr1="ff:ff:ff:ff:ff:ff")],
    indicate(Ether(dst="ff:ff:ff:ff:ff:ff", src=src, type=0x0806) / body))
# A frame for another station: the chip takes every address (the driver
# asks it to), the driver's own filter drops it.
add("other_station", [data(snap(0x0800) / body, 6, addr1=other)], "drop pipeline")
# A retried copy of a frame already received is a duplicate; a retry of a
# new sequence number is not.
add("duplicate_retry", [data(snap(0x0800) / body, 7), data(snap(0x0800) / body, 7, fc="from-DS+retry")],
    indicate(Ether(dst=own, src=src, type=0x0800) / body) + " once")
add("retry_new_sequence", [data(snap(0x0800) / body, 8, fc="from-DS+retry")],
    indicate(Ether(dst=own, src=src, type=0x0800) / body))
# Fragments 0, 1, 2 in order within the lifetime: one frame.
whole = snap(0x0800) / Raw(bytes(range(256)) * 3)
raw = bytes(whole)
parts = [raw[0:300], raw[300:600], raw[600:]]
add("fragments_in_order",
    [data(Raw(parts[i]), 9, fc="from-DS" + ("+MF" if i < 2 else ""), frag=i) for i in range(3)],
    indicate(Ether(dst=own, src=src, type=0x0800) / Raw(bytes(range(256)) * 3)))
# Out of order (0, 2, 1): fragment 2 does not follow 0, and 1 leaves the
# frame incomplete: nothing.
add("fragments_out_of_order",
    [data(Raw(parts[i]), 10, fc="from-DS" + ("+MF" if i < 2 else ""), frag=i) for i in (0, 2, 1)],
    "drop pipeline")
# The last fragment after the 51.2 ms lifetime: nothing.
add("fragments_expired",
    [data(Raw(parts[i]), 11, fc="from-DS" + ("+MF" if i < 1 else ""), frag=i) for i in range(2)],
    "drop pipeline", gap_us=60000)
# A reassembled body beyond 2304 bytes is dropped whole.
big = bytes(1200)
add("fragments_too_long",
    [data(Raw(big), 12, fc="from-DS" + ("+MF" if i < 1 else ""), frag=i) for i in range(2)],
    "drop pipeline")
# Header and body of exactly 2304 bytes in two fragments are reassembled.
limit = snap(0x0800) / Raw(bytes(2304 - 24 - 8))
lraw = bytes(limit)
add("fragments_at_limit",
    [data(Raw(lraw[:1152]), 13, fc="from-DS+MF", frag=0), data(Raw(lraw[1152:]), 13, frag=1)],
    indicate(Ether(dst=own, src=src, type=0x0800) / Raw(bytes(2304 - 24 - 8))))
# A beacon goes to the management layer, never to the protocol.
add("beacon", [Dot11(type=0, subtype=8, addr1="ff:ff:ff:ff:ff:ff", addr2=bssid, addr3=bssid)
               / Dot11Beacon() / Dot11Elt(ID=0, info=b"net")], "drop pipeline")
# Protocol version 1.
add("protocol_version_1", [data(snap(0x0800) / body, 14, proto=1)], "drop pipeline")
# Null function (no data) from the access point.
add("null_function", [data(Raw(b""), 15, subtype=4)], "drop pipeline")
# Truncated: a data frame cut inside its header.
add("truncated_header", [Raw(bytes(data(snap(0x0800) / body, 16))[:20])], "drop too_short")
# A data frame of its header alone carries nothing to convert.
add("header_only", [Raw(bytes(data(snap(0x0800) / body, 18))[:24])], "drop pipeline")
# A ToDS frame in station mode: for the access point, not for us.
add("to_ds", [Dot11(type=2, FCfield="to-DS", addr1=own, addr2=other, addr3=src, SC=17 << 4)
              / snap(0x0800) / body], "drop pipeline")

with open(os.path.join(out, "cases.txt"), "w") as f:
    for name, expect in cases:
        f.write(f"{name} {expect}\n")

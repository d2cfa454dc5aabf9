#!/usr/bin/python3
"""Builds the frames of the receive-filter and statistics tests with scapy.

Usage: filter_frames.py OWN SENDER BSSID FROM_DS LISTED OUT_DIR

SENDER is the station that sends (the access point with FROM_DS 1, an
IBSS station with FROM_DS 0), BSSID the network's. LISTED is the group the
multicast list holds. For every case it writes OUT_DIR/<case>.pcap (one
802.11 data frame, link type 105) and one line of OUT_DIR/cases.txt:

    <case> <hex of the 802.3 frame scapy builds for it>

The cases: directed (to OWN), listed (to LISTED), unlisted (a group whose
hash bit differs from LISTED's and from 01:40:96:00:00:00's, so only an
all-multicast or promiscuous filter lets it in), broadcast, and other (an
individual address that is not OWN). The hash is the top six bits of the
Ethernet CRC register, taken from zlib's reflected CRC-32.
"""
import logging
import os
import sys
import zlib

logging.getLogger("scapy.runtime").setLevel(logging.ERROR)

from scapy.all import LLC, SNAP, Dot11, Ether, Raw, wrpcap

own, sender, bssid, from_ds, listed, out = sys.argv[1:7]
from_ds = from_ds == "1"
source = "02:00:00:00:00:5a" if from_ds else sender


def hash_value(address):
    data = bytes(int(b, 16) for b in address.split(":"))
    crc = ~zlib.crc32(data) & 0xFFFFFFFF
    register = int(f"{crc:032b}"[::-1], 2)
    return register >> 26


taken = {hash_value(listed), hash_value("01:40:96:00:00:00")}
unlisted = next(a for a in (f"01:00:5e:7f:00:{n:02x}" for n in range(256)) if hash_value(a) not in taken)

cases = [
    ("directed", own, 40),
    ("listed", listed, 120),
    ("unlisted", unlisted, 200),
    ("broadcast", "ff:ff:ff:ff:ff:ff", 333),
    ("other", "02:00:00:00:00:77", 64),
]
lines = []
for seq, (name, destination, size) in enumerate(cases, start=1):
    payload = Raw(bytes((seq * 7 + i) & 0xFF for i in range(size)))
    if from_ds:
        header = Dot11(type=2, subtype=0, FCfield="from-DS", addr1=destination, addr2=bssid, addr3=source)
    else:
        header = Dot11(type=2, subtype=0, addr1=destination, addr2=sender, addr3=bssid)
    header.SC = seq << 4
    frame = header / LLC(dsap=0xAA, ssap=0xAA, ctrl=3) / SNAP(OUI=0, code=0x88B5) / payload
    frame.time = 1.0
    wrpcap(os.path.join(out, name + ".pcap"), [frame], linktype=105)
    lines.append(f"{name} {bytes(Ether(dst=destination, src=source, type=0x88B5) / payload).hex()}")
with open(os.path.join(out, "cases.txt"), "w") as f:
    f.write("\n".join(lines) + "\n")

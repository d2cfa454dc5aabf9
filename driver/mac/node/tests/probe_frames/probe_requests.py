#!/usr/bin/python3
"""Builds the probe requests of the probe-answer test with scapy.

Usage: probe_requests.py SSID OUT_DIR

Writes OUT_DIR/<case>.pcap (one probe request, link type 105, no FCS) for
each case: wildcard (an empty SSID element, from 02:5a:00:00:00:0c), own
(the SSID given, from 02:5a:00:00:00:0d), other (another network's SSID,
from 02:5a:00:00:00:0e) and absent (no SSID element at all, from
02:5a:00:00:00:0f).
"""
import logging
import sys

logging.getLogger("scapy.runtime").setLevel(logging.ERROR)

from scapy.all import Dot11, Dot11Elt, Dot11ProbeReq, wrpcap

ssid, out = sys.argv[1], sys.argv[2]
rates = Dot11Elt(ID="Rates", info=bytes([0x82, 0x84, 0x8B, 0x96]))
cases = {
    "wildcard": ("02:5a:00:00:00:0c", Dot11Elt(ID="SSID", info=b"") / rates),
    "own": ("02:5a:00:00:00:0d", Dot11Elt(ID="SSID", info=ssid.encode()) / rates),
    "other": ("02:5a:00:00:00:0e", Dot11Elt(ID="SSID", info=b"someone-else") / rates),
    "absent": ("02:5a:00:00:00:0f", rates),
}
for name, (sender, elements) in cases.items():
    frame = Dot11(type=0, subtype=4, addr1="ff:ff:ff:ff:ff:ff", addr2=sender,
                  addr3="ff:ff:ff:ff:ff:ff") / Dot11ProbeReq() / elements
    wrpcap(f"{out}/{name}.pcap", [frame], linktype=105)

#!/usr/bin/python3
"""Builds the frames of the wake-up tests with scapy.

Usage: wake_frames.py OWN BSSID HOST_IP OUT_DIR

Every frame comes from the access point BSSID (from-DS, sent on behalf of
a wired host). For every case it writes OUT_DIR/<case>.pcap (one 802.11
data frame, link type 105):

    arp_host     an ARP request, broadcast, asking for HOST_IP
    arp_other    the same asking for another address
    magic_own    a magic packet for OWN (UDP to port 9, broadcast)
    magic_other  a magic packet for another station
    directed     a data frame to OWN (EtherType 0x88b5)
    directed_other  the same data frame to OWN from another wired host
    broadcast    a broadcast data frame that is neither ARP nor magic

and OUT_DIR/patterns.txt, one line per wake-up pattern a protocol would
register for them, the 802.3 frame scapy builds:

    arp_host <hex>   the ARP request asking for HOST_IP
    directed <hex>   the frame to OWN
    magic_own <hex>  the magic packet for OWN
"""
import logging
import os
import sys

logging.getLogger("scapy.runtime").setLevel(logging.ERROR)

from scapy.all import ARP, IP, LLC, SNAP, UDP, Dot11, Ether, Raw, wrpcap

own, bssid, host_ip, out = sys.argv[1:5]
wired = "02:00:00:00:00:5c"
other_wired = "02:00:00:00:00:5d"
other_station = "02:00:00:00:00:77"
broadcast = "ff:ff:ff:ff:ff:ff"


def mac_bytes(address):
    return bytes(int(b, 16) for b in address.split(":"))


def magic(address):
    return b"\xff" * 6 + mac_bytes(address) * 16


# The 802.3 frames the wired host sends; each goes on the air as the
# access point relays it.
frames = {
    "arp_host": Ether(dst=broadcast, src=wired) / ARP(op=1, hwsrc=wired, psrc="192.0.2.1", pdst=host_ip),
    "arp_other": Ether(dst=broadcast, src=wired) / ARP(op=1, hwsrc=wired, psrc="192.0.2.1", pdst="192.0.2.99"),
    "magic_own": Ether(dst=broadcast, src=wired) / IP(src="192.0.2.1", dst="255.255.255.255")
    / UDP(sport=40000, dport=9) / Raw(magic(own)),
    "magic_other": Ether(dst=broadcast, src=wired) / IP(src="192.0.2.1", dst="255.255.255.255")
    / UDP(sport=40000, dport=9) / Raw(magic(other_station)),
    "directed": Ether(dst=own, src=wired, type=0x88B5) / Raw(bytes(range(40))),
    "directed_other": Ether(dst=own, src=other_wired, type=0x88B5) / Raw(bytes(range(40))),
    "broadcast": Ether(dst=broadcast, src=wired, type=0x88B5) / Raw(bytes(range(40, 80))),
}

for seq, (name, ether) in enumerate(frames.items(), start=1):
    header = Dot11(type=2, subtype=0, FCfield="from-DS", addr1=ether.dst, addr2=bssid, addr3=ether.src)
    header.SC = seq << 4
    frame = header / LLC(dsap=0xAA, ssap=0xAA, ctrl=3) / SNAP(OUI=0, code=ether.type) / ether.payload
    frame.time = 1.0
    wrpcap(os.path.join(out, name + ".pcap"), [frame], linktype=105)

with open(os.path.join(out, "patterns.txt"), "w") as f:
    for name in ("arp_host", "directed", "magic_own"):
        f.write(f"{name} {bytes(frames[name]).hex()}\n")

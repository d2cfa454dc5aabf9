#!/usr/bin/python3
# Frames of a station towards an access point, built by scapy, for the
# access point tests. Each command writes one pcap (link type 105, no FCS)
# whose records the test puts on the air one by one. One run takes several
# commands separated by "--": station_frames.py <prefix> <command> ... -- ...
# writes <prefix>.0.pcap, <prefix>.1.pcap, ... in order; each command's
# <out> below is its file.
#
#   station_frames.py probes <out> <bssid> <ssid>
#       probe requests from 02:00:00:00:0b:0N, N = 1 ... 6: wildcard SSID to
#       broadcast; our SSID to broadcast; another SSID to broadcast; the
#       wildcard to our BSSID; the wildcard to another BSSID; our SSID with
#       another BSSID in address 3
#   station_frames.py join <out> <station> <bssid> <ssid> <algorithm> [reassoc <current-ap>]
#       authentication (sequence 1 of the algorithm: 0 open, 1 shared key)
#       and an association (or reassociation) request with the 802.11b/g rates
#   station_frames.py assoc <out> <station> <bssid> <ssid> [reassoc <current-ap>]
#       the association (reassociation) request alone
#   station_frames.py shared3 <out> <station> <bssid> <key> <iv-hex> <challenge-hex>
#       the third shared-key authentication frame: the challenge back,
#       WEP-encrypted by scapy with the key (5 or 13 characters)
#   station_frames.py data <out> <station> <bssid> <destination> <payload-hex>
#       a ToDS data frame carrying the payload with EtherType 0x88B5 (local experimental)
#   station_frames.py fragments <out> <station> <bssid> <destination> <payload-hex> <sequence> <piece> [<wep-key>]
#       the data frame's MSDU (LLC/SNAP, EtherType 0x88B5, the payload) cut
#       into fragments of <piece> bytes: one sequence number, fragment
#       numbers from 0, More Fragments on all but the last; with a key each
#       fragment WEP-encrypted on its own by scapy (IV 0x0A0B0C + fragment)
#   station_frames.py goodbye <out> <station> <bssid> <deauth|disassoc> <reason>
#   station_frames.py null <out> <station> <bssid> <doze|awake>
#       a ToDS null-function frame, the Power Management bit set for doze
#   station_frames.py pspoll <out> <station> <bssid> <aid>
#       a PS-Poll for the association id
import sys

from scapy.all import conf
from scapy.layers.dot11 import (Dot11, Dot11AssoReq, Dot11Auth, Dot11Deauth, Dot11Disas,
                                Dot11Elt, Dot11ProbeReq, Dot11ReassoReq, Dot11WEP)
from scapy.layers.l2 import LLC, SNAP
from scapy.utils import PcapWriter

RATES = bytes([0x82, 0x84, 0x8B, 0x96, 0x0C, 0x12, 0x18, 0x24])
EXT_RATES = bytes([0x30, 0x48, 0x60, 0x6C])


def write(out, frames):
    w = PcapWriter(out, linktype=105, sync=True)
    for f in frames:
        w.write(f)
    w.close()


def probe(station, a1, a3, ssid):
    return (Dot11(type=0, subtype=4, addr1=a1, addr2=station, addr3=a3) / Dot11ProbeReq() /
            Dot11Elt(ID=0, info=ssid.encode()) / Dot11Elt(ID=1, info=RATES) /
            Dot11Elt(ID=50, info=EXT_RATES))


def assoc(station, bssid, ssid, args):
    if len(args) >= 2 and args[0] == "reassoc":
        body = Dot11ReassoReq(cap=0x0421, listen_interval=10, current_AP=args[1])
        subtype = 2
    else:
        body = Dot11AssoReq(cap=0x0421, listen_interval=10)
        subtype = 0
    return (Dot11(type=0, subtype=subtype, addr1=bssid, addr2=station, addr3=bssid) / body /
            Dot11Elt(ID=0, info=ssid.encode()) / Dot11Elt(ID=1, info=RATES) /
            Dot11Elt(ID=50, info=EXT_RATES))


def build(argv):
    command, out = argv[1], argv[2]
    if command == "probes":
        bssid, ssid = argv[3], argv[4]
        other = "02:00:00:00:0f:0f"
        sta = ["02:00:00:00:0b:0%d" % n for n in range(1, 7)]
        bc = "ff:ff:ff:ff:ff:ff"
        write(out, [probe(sta[0], bc, bc, ""), probe(sta[1], bc, bc, ssid),
                    probe(sta[2], bc, bc, ssid + "-other"), probe(sta[3], bssid, bssid, ""),
                    probe(sta[4], other, other, ""), probe(sta[5], bc, other, ssid)])
    elif command == "join":
        station, bssid, ssid, algorithm = argv[3], argv[4], argv[5], int(argv[6])
        auth = (Dot11(type=0, subtype=11, addr1=bssid, addr2=station, addr3=bssid) /
                Dot11Auth(algo=algorithm, seqnum=1, status=0))
        write(out, [auth, assoc(station, bssid, ssid, argv[7:])])
    elif command == "assoc":
        station, bssid, ssid = argv[3], argv[4], argv[5]
        write(out, [assoc(station, bssid, ssid, argv[6:])])
    elif command == "shared3":
        station, bssid, key, iv, challenge = argv[3], argv[4], argv[5], argv[6], argv[7]
        conf.wepkey = key
        frame = (Dot11(type=0, subtype=11, FCfield="protected", addr1=bssid, addr2=station,
                       addr3=bssid) / Dot11WEP(iv=bytes.fromhex(iv), keyid=0) /
                 Dot11Auth(algo=1, seqnum=3, status=0) /
                 Dot11Elt(ID=16, info=bytes.fromhex(challenge)))
        write(out, [frame])
    elif command == "data":
        station, bssid, destination, payload = argv[3], argv[4], argv[5], argv[6]
        frame = (Dot11(type=2, subtype=0, FCfield="to-DS", addr1=bssid, addr2=station,
                       addr3=destination) / LLC(dsap=0xAA, ssap=0xAA, ctrl=3) /
                 SNAP(OUI=0, code=0x88B5) / bytes.fromhex(payload))
        write(out, [frame])
    elif command == "fragments":
        station, bssid, destination, payload = argv[3], argv[4], argv[5], argv[6]
        sequence, piece = int(argv[7]), int(argv[8])
        key = argv[9] if len(argv) > 9 else None
        msdu = bytes(LLC(dsap=0xAA, ssap=0xAA, ctrl=3) / SNAP(OUI=0, code=0x88B5)) + bytes.fromhex(payload)
        parts = [msdu[i:i + piece] for i in range(0, len(msdu), piece)]
        frames = []
        for n, part in enumerate(parts):
            flags = "to-DS" + ("+MF" if n + 1 < len(parts) else "") + ("+protected" if key else "")
            header = Dot11(type=2, subtype=0, FCfield=flags, addr1=bssid, addr2=station, addr3=destination,
                           SC=sequence << 4 | n)
            if key:
                conf.wepkey = key
                frames.append(header / Dot11WEP(iv=bytes([0x0A, 0x0B, 0x0C + n]), keyid=0) / part)
            else:
                frames.append(header / part)
        write(out, frames)
    elif command == "goodbye":
        station, bssid, kind, reason = argv[3], argv[4], argv[5], int(argv[6])
        body = Dot11Deauth(reason=reason) if kind == "deauth" else Dot11Disas(reason=reason)
        subtype = 12 if kind == "deauth" else 10
        write(out, [Dot11(type=0, subtype=subtype, addr1=bssid, addr2=station, addr3=bssid) / body])
    elif command == "null":
        station, bssid, mode = argv[3], argv[4], argv[5]
        flags = "to-DS+pw-mgt" if mode == "doze" else "to-DS"
        write(out, [Dot11(type=2, subtype=4, FCfield=flags, addr1=bssid, addr2=station, addr3=bssid)])
    elif command == "pspoll":
        station, bssid, aid = argv[3], argv[4], int(argv[5])
        # scapy writes the Duration/ID field big-endian; the frame carries it
        # little-endian like every 802.11 field.
        field = aid | 0xC000
        write(out, [Dot11(type=1, subtype=10, ID=((field & 0xFF) << 8) | (field >> 8), addr1=bssid,
                          addr2=station)])
    else:
        sys.exit("unknown command " + command)


def main(argv):
    prefix, commands, current = argv[1], [], []
    for word in argv[2:]:
        if word == "--":
            commands.append(current)
            current = []
        else:
            current.append(word)
    commands.append(current)
    for i, command in enumerate(commands):
        build([argv[0], command[0], "%s.%d.pcap" % (prefix, i)] + command[1:])


if __name__ == "__main__":
    main(sys.argv)

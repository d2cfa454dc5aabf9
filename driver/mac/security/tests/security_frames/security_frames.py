#!/usr/bin/python3
# Protected 802.11 frames built and judged outside the driver: scapy's WEP,
# scapy's TKIP (its krack module: key mixing, Michael, ICV) and CCMP from
# the cryptography package (OpenSSL's AES-CCM).
#
#   security_frames.py build <dir> <card address> <bssid>
#       writes one pcap per case into <dir> and <dir>/cases.txt, a line per
#       case: "<name> <cipher> indicate <payload hex>" or "<name> <cipher>
#       drop <counter>" (replays, MIC failures, ICV errors).
#   security_frames.py badmic <pcap> <card address> <bssid> <tsc>
#       one TKIP frame from the access point whose ICV is sound and whose
#       Michael MIC is not.
#   security_frames.py tkip <pcap> <temporal key hex, 32 bytes> <station address>
#       decrypts every TKIP data frame from the station, checks ICV and
#       Michael MIC and prints one line per frame: the MSDU body in hex, or
#       ICV-ERROR / MIC-ERROR. It first checks its Michael against the
#       published vectors (michael_vectors.txt) and fails on a mismatch.
#   security_frames.py tods <pcap> <cipher> <bssid> <source> <destination> <counter> <payload hex>
#       one protected data frame of a station (source) to the access point
#       (ToDS, the destination in address 3) under the cipher's key (wep40,
#       tkip: Michael under bytes 16-23, ccmp), the TSC, PN or WEP IV the
#       counter; the body the LLC/SNAP header with EtherType 88B5 and the
#       payload.
import binascii
import os
import sys

from cryptography.hazmat.primitives.ciphers.aead import AESCCM
from scapy.all import RadioTap, Dot11, Dot11WEP, LLC, SNAP, Raw, conf, wrpcap, rdpcap
from scapy.layers.dot11 import Dot11TKIP, Dot11CCMP
from scapy.modules.krack.crypto import (build_MIC_ICV, build_TKIP_payload,
                                        check_MIC_ICV, gen_TKIP_RC4_key,
                                        ARC4_decrypt, parse_TKIP_hdr, ICVError,
                                        MICError, michael)
from scapy.utils import mac2str

WEP40 = bytes.fromhex("0102030405")
WEP104 = bytes.fromhex("a1a2a3a4a5a6a7a8a9aaabacad")
# TKIP: temporal key, then the Michael keys authenticator-to-supplicant
# (bytes 16-23) and supplicant-to-authenticator (24-31).
TKIP = bytes.fromhex("00112233445566778899aabbccddeeff"
                     "0123456789abcdef" "fedcba9876543210")
CCMP = bytes.fromhex("c0c1c2c3c4c5c6c7c8c9cacbcccdcecf")


def radiotap():
    # The Flags field says no FCS follows the frame, so that a reader of the
    # file takes the frame's last four bytes for what they are.
    return RadioTap(present="Flags", Flags=0)


def msdu(payload):
    return bytes(LLC(dsap=0xAA, ssap=0xAA, ctrl=3) / SNAP(OUI=0, code=0x88B5)) + payload


def header(card, bssid, seq, protected=True):
    # From the access point to the station: FromDS, address 3 the source.
    fc = "from-DS+protected" if protected else "from-DS"
    return Dot11(type=2, subtype=0, FCfield=fc, addr1=card, addr2=bssid, addr3=bssid, SC=seq << 4)


def ccmp_seal(h, pn, body):
    # AAD: frame control with subtype bits 4-6, retry, power management and
    # more data masked, protected set; addresses; sequence control with the
    # sequence number masked.
    h = bytearray(h)
    fc0 = h[0] & 0x8F
    fc1 = (h[1] & 0xC7) | 0x40
    aad = bytes([fc0, fc1]) + bytes(h[4:22]) + bytes([h[22] & 0x0F, 0])
    nonce = bytes([0]) + bytes(h[10:16]) + pn.to_bytes(6, "big")
    sealed = AESCCM(CCMP, tag_length=8).encrypt(nonce, body, aad)
    p = pn.to_bytes(6, "little")
    return bytes(h) + bytes([p[0], p[1], 0, 0x20, p[2], p[3], p[4], p[5]]) + sealed


def to_ds(cipher, bssid, source, destination, counter, body):
    import zlib
    from scapy.modules.krack.crypto import ARC4_encrypt
    h = bytes(Dot11(type=2, subtype=0, FCfield="to-DS+protected", addr1=bssid, addr2=source,
                    addr3=destination, SC=0x3A << 4))
    if cipher == "wep40":
        iv = counter.to_bytes(3, "big")
        icv = zlib.crc32(body).to_bytes(4, "little")
        return radiotap() / Dot11(h + iv + b"\x00" + ARC4_encrypt(iv + WEP40, body + icv))
    if cipher == "tkip":
        data = build_MIC_ICV(body, TKIP[16:24], source, destination)
        return radiotap() / Dot11(h + build_TKIP_payload(data, counter, source, TKIP[:16]))
    return radiotap() / Dot11(ccmp_seal(h, counter, body))


def wep_encrypted(card, bssid, seq, key, keyid, iv, body):
    import zlib
    from scapy.modules.krack.crypto import ARC4_encrypt
    icv = zlib.crc32(body).to_bytes(4, "little")
    cipher = ARC4_encrypt(iv + key, body + icv)
    h = bytes(header(card, bssid, seq))
    return radiotap() / Dot11(h + iv + bytes([keyid << 6]) + cipher)


def tkip_encrypted(card, bssid, seq, tsc, body, bad_mic=False):
    tk, rx_mic = TKIP[:16], TKIP[16:24]
    data = build_MIC_ICV(body, rx_mic, bssid, card)
    if bad_mic:
        # Flip one MIC bit and recompute the ICV: the MPDU is sound, the MSDU's MIC is not.
        import zlib
        clear = data[:-12]
        mic = bytearray(data[-12:-4])
        mic[0] ^= 0x01
        data = clear + bytes(mic) + zlib.crc32(clear + bytes(mic)).to_bytes(4, "little")
    iv_and_cipher = build_TKIP_payload(data, tsc, bssid, tk)
    h = bytes(header(card, bssid, seq))
    return radiotap() / Dot11(h + iv_and_cipher)


def ccmp_encrypted(card, bssid, seq, pn, body):
    return radiotap() / Dot11(ccmp_seal(bytes(header(card, bssid, seq)), pn, body))


def build(out, card, bssid):
    cases = []

    def add(name, cipher, frames, action, what):
        wrpcap(os.path.join(out, name + ".pcap"), frames)
        cases.append(f"{name} {cipher} {action} {what}")

    p1 = bytes(range(1, 61))
    p2 = bytes((7 * i) & 0xFF for i in range(300))
    add("wep40", "wep40", [wep_encrypted(card, bssid, 1, WEP40, 0, b"\x10\x20\x30", msdu(p1))],
        "indicate", p1.hex())
    add("wep104", "wep104", [wep_encrypted(card, bssid, 2, WEP104, 0, b"\x11\x21\x31", msdu(p2))],
        "indicate", p2.hex())
    wep_bad = wep_encrypted(card, bssid, 3, WEP40, 0, b"\x12\x22\x32", msdu(p1))
    raw = bytearray(bytes(wep_bad[Dot11]))
    raw[-1] ^= 0xFF  # the ICV no longer matches
    add("wep40-bad-icv", "wep40", [radiotap() / Dot11(bytes(raw))], "drop", "icv")

    add("tkip", "tkip", [tkip_encrypted(card, bssid, 4, 0x000000010203, msdu(p2))], "indicate", p2.hex())
    first = tkip_encrypted(card, bssid, 5, 0x000000010210, msdu(p1))
    add("tkip-replay", "tkip", [first, first], "indicate-once", p1.hex())
    add("tkip-older", "tkip",
        [tkip_encrypted(card, bssid, 6, 0x000000010220, msdu(p1)),
         tkip_encrypted(card, bssid, 7, 0x00000001021F, msdu(p2))], "indicate-once", p1.hex())
    add("tkip-bad-mic", "tkip", [tkip_encrypted(card, bssid, 8, 0x000000010230, msdu(p1), bad_mic=True)],
        "drop", "mic")

    add("ccmp", "ccmp", [ccmp_encrypted(card, bssid, 9, 0x000000000105, msdu(p2))], "indicate", p2.hex())
    once = ccmp_encrypted(card, bssid, 10, 0x000000000110, msdu(p1))
    add("ccmp-replay", "ccmp", [once, once], "indicate-once", p1.hex())
    tampered = bytearray(bytes(ccmp_encrypted(card, bssid, 11, 0x000000000120, msdu(p1))[Dot11]))
    tampered[40] ^= 0x01
    add("ccmp-bad-mic", "ccmp", [radiotap() / Dot11(bytes(tampered))], "drop", "icv")

    with open(os.path.join(out, "cases.txt"), "w") as f:
        f.write("\n".join(cases) + "\n")


def check_michael_vectors():
    # The judge's Michael (scapy's) must give the published MICs before it
    # judges anyone's.
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "michael_vectors.txt")
    rows = 0
    with open(path) as f:
        for line in f:
            if not line.strip() or line.startswith("#"):
                continue
            key, message, mic = line.split()
            message = b"" if message == "-" else message.encode()
            if michael(bytes.fromhex(key), message) != bytes.fromhex(mic):
                sys.exit("scapy's Michael disagrees with the published vector " + line.strip())
            rows += 1
    if rows == 0:
        sys.exit("no Michael vectors in " + path)


def judge_tkip(pcap, tk_hex, station):
    import zlib
    check_michael_vectors()
    key = bytes.fromhex(tk_hex)
    tk, tx_mic = key[:16], key[24:32]
    parts = b""
    for pkt in rdpcap(pcap):
        if not pkt.haslayer(Dot11TKIP) or pkt[Dot11].type != 2:
            continue
        d = pkt[Dot11]
        if d.addr2 != station:
            continue
        tsc, ta, payload = parse_TKIP_hdr(pkt)
        plain = ARC4_decrypt(gen_TKIP_RC4_key(tsc, ta, list(tk)), payload)
        if zlib.crc32(plain[:-4]).to_bytes(4, "little") != plain[-4:]:
            print("ICV-ERROR")
            parts = b""
            continue
        parts = (parts if (d.SC & 0x0F) != 0 else b"") + plain[:-4]
        if d.FCfield.MF:
            continue
        # The MSDU: from a station (ToDS, the destination in address 3) or
        # from an access point (FromDS, the source in address 3); Michael
        # over DA, SA, priority 0 and three zero bytes.
        da, sa = (d.addr1, d.addr3) if d.FCfield.from_DS else (d.addr3, d.addr2)
        clear, mic = parts[:-8], parts[-8:]
        expected = michael(tx_mic, mac2str(da) + mac2str(sa) + b"\x00" * 4 + clear)
        print(clear.hex() if expected == mic else "MIC-ERROR")
        parts = b""


if __name__ == "__main__":
    if sys.argv[1] == "build":
        build(sys.argv[2], sys.argv[3], sys.argv[4])
    elif sys.argv[1] == "badmic":
        wrpcap(sys.argv[2], [tkip_encrypted(sys.argv[3], sys.argv[4], 12, int(sys.argv[5], 0),
                                            msdu(bytes(range(30))), bad_mic=True)])
    elif sys.argv[1] == "tkip":
        judge_tkip(sys.argv[2], sys.argv[3], sys.argv[4])
    elif sys.argv[1] == "tods":
        wrpcap(sys.argv[2], [to_ds(sys.argv[3], sys.argv[4], sys.argv[5], sys.argv[6], int(sys.argv[7], 0),
                                   msdu(bytes.fromhex(sys.argv[8])))])
    else:
        sys.exit("unknown command")

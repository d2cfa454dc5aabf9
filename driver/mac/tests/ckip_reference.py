# A second CKIP implementation, written from the description of the
# protocol (key permutation through the TKIP S-box function, WEP under the
# permuted key, the CMIC as a sum of message words times AES counter-mode
# words modulo 2^32 + 15 with Python's big integers), for the driver's test
# to compare against. Input (file named on the command line), one case a
# line, hex fields:
#   permute <key> <ds bits> <iv>           -> the 16-byte RC4 key
#   encap <key> <ds bits> <iv> <payload>   -> payload and ICV, encrypted
#   mic <key> <da> <sa> <body>             -> the 4-byte MIC, or "refused"
#   open <key> <frame>                     -> a whole protected frame as sent
#       (MAC header, IV, key id, encrypted body and ICV) decrypted under the
#       permuted key: "icv-ok" or "icv-bad", "mic-ok" or "mic-bad" (the MIC
#       field against the CMIC for the frame's DA and SA), the sequence
#       number, and the EtherType with the data, hex
#   seal <key> <header> <iv> <sequence|-> <rest> <ok|badmic> <fragment>
#       -> the protected MPDUs of one MSDU from a peer, one a line: the MAC
#       header (24 bytes, 30 with both DS bits) given, the body the CKIP
#       SNAP header, the MIC over it, the sequence number and <rest> (the
#       EtherType and the data), or without a sequence number ("-") an
#       LLC/SNAP header and <rest>; cut into fragments of at most
#       <fragment> body bytes (0: none), each with its fragment number, More
#       Fragments, its own IV (the 3 IV bytes and the key-id byte, the IV
#       counting up by one per fragment, most significant byte first) and
#       ICV. A 16-byte key seals under the key permutation, a 5- or 13-byte
#       key as plain WEP. "badmic" flips a bit of the MIC.
# Output: one line per case.
import sys
import zlib

from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes

SNAP = bytes.fromhex("aaaa030040960002")


def gf_mul(a, b):
    r = 0
    while b:
        if b & 1:
            r ^= a
        a = ((a << 1) ^ 0x11B) if a & 0x80 else a << 1
        b >>= 1
    return r


def aes_sbox():
    # FIPS-197: the multiplicative inverse in GF(2^8), then the affine map.
    box = []
    for x in range(256):
        inv = next((y for y in range(1, 256) if gf_mul(x, y) == 1), 0)
        s = inv
        for shift in range(1, 5):
            s ^= ((inv << shift) | (inv >> (8 - shift))) & 0xFF
        box.append(s ^ 0x63)
    return box


AES_SBOX = aes_sbox()
# The TKIP S-box: 2*S(x) in the high byte and 3*S(x) in the low byte.
TKIP_SBOX = [(gf_mul(s, 2) << 8) | gf_mul(s, 3) for s in AES_SBOX]


def tkip_s(x):
    high = TKIP_SBOX[x >> 8]
    return TKIP_SBOX[x & 0xFF] ^ (((high & 0xFF) << 8) | (high >> 8))


def permute(key, ds, iv):
    k = [key[2 * i] | key[2 * i + 1] << 8 for i in range(8)]
    a = iv[0] << 8 | iv[1]
    prev = (ds << 8) | iv[2]
    w = [0] * 8
    for i in range(8):
        t = tkip_s(a ^ k[i])
        w[i] = t ^ prev
        a = w[i]
        prev = t
    r = k[0]
    for i in range(7, 0, -1):
        r = (((r << 1) | (r >> 15)) & 0xFFFF) + w[i] & 0xFFFF
        w[i] = r
    out = bytes([iv[0], iv[1], iv[2], w[1] >> 8])
    for i in range(2, 8):
        out += bytes([w[i] & 0xFF, w[i] >> 8])
    return out


def rc4(key, data):
    s = list(range(256))
    j = 0
    for i in range(256):
        j = (j + s[i] + key[i % len(key)]) & 0xFF
        s[i], s[j] = s[j], s[i]
    i = j = 0
    out = bytearray()
    for byte in data:
        i = (i + 1) & 0xFF
        j = (j + s[i]) & 0xFF
        s[i], s[j] = s[j], s[i]
        out.append(byte ^ s[(s[i] + s[j]) & 0xFF])
    return bytes(out)


def encap(key, ds, iv, payload):
    icv = zlib.crc32(payload).to_bytes(4, "little")
    return rc4(permute(key, ds, iv), payload + icv)


def mic(key, da, sa, body):
    n = len(body)
    if n < 16 or body[:8] != SNAP:
        return None
    message = da + sa + n.to_bytes(2, "big") + body[:8] + body[12:16] + body[16:]
    message += bytes(-len(message) % 4)
    words = [int.from_bytes(message[i:i + 4], "big") for i in range(0, len(message), 4)]
    ecb = Cipher(algorithms.AES(key), modes.ECB()).encryptor()
    stream = b"".join(ecb.update(bytes(12) + b.to_bytes(4, "big")) for b in range((len(words) + 3) // 4))
    total = sum(m * int.from_bytes(stream[4 * j:4 * j + 4], "big") for j, m in enumerate(words))
    total %= 1 << 64
    return (total % ((1 << 32) + 15) & 0xFFFFFFFF).to_bytes(4, "big")


def open_frame(key, frame):
    ds = frame[1] & 3
    header = 30 if ds == 3 else 24
    iv = frame[header:header + 3]
    plain = rc4(permute(key, ds, iv), frame[header + 4:])
    body, icv = plain[:-4], plain[-4:]
    icv_ok = zlib.crc32(body).to_bytes(4, "little") == icv
    a1, a2, a3 = frame[4:10], frame[10:16], frame[16:22]
    da, sa = {0: (a1, a2), 1: (a3, a2), 2: (a1, a3), 3: (a3, frame[24:30])}[ds]
    m = mic(key, da, sa, body)
    mic_ok = m is not None and m == body[8:12]
    return " ".join(["icv-ok" if icv_ok else "icv-bad", "mic-ok" if mic_ok else "mic-bad",
                     body[12:16].hex(), body[16:].hex()])


def seal(key, header, iv, sequence, rest, bad, fragment):
    ds = header[1] & 3
    a1, a2, a3 = header[4:10], header[10:16], header[16:22]
    da, sa = {0: (a1, a2), 1: (a3, a2), 2: (a1, a3), 3: (a3, header[24:30])}[ds]
    if sequence is None:
        body = bytes.fromhex("aaaa03000000") + rest
    else:
        body = SNAP + bytes(4) + sequence + rest
        m = mic(key, da, sa, body)
        if bad:
            m = bytes([m[0] ^ 0x01]) + m[1:]
        body = SNAP + m + sequence + rest
    pieces = [body[i:i + fragment] for i in range(0, len(body), fragment)] if fragment else [body]
    counter = int.from_bytes(iv[:3], "big")
    frames = []
    for n, piece in enumerate(pieces):
        h = bytearray(header)
        h[1] |= 0x40  # Protected
        if n + 1 < len(pieces):
            h[1] |= 0x04  # More Fragments
        h[22] = (h[22] & 0xF0) | n
        v = ((counter + n) & 0xFFFFFF).to_bytes(3, "big")
        seed = permute(key, ds, v) if len(key) == 16 else v + key
        icv = zlib.crc32(piece).to_bytes(4, "little")
        frames.append(bytes(h) + v + iv[3:4] + rc4(seed, piece + icv))
    return frames


for line in open(sys.argv[1]):
    f = line.split()
    if not f:
        continue
    if f[0] == "seal":
        h = [bytes.fromhex(x) for x in f[1:4]]
        sequence = None if f[4] == "-" else bytes.fromhex(f[4])
        for frame in seal(h[0], h[1], h[2], sequence, bytes.fromhex(f[5]), f[6] == "badmic", int(f[7])):
            print(frame.hex())
        continue
    b = [bytes.fromhex(x) for x in f[1:]]
    if f[0] == "permute":
        print(permute(b[0], b[1][0], b[2]).hex())
    elif f[0] == "encap":
        print(encap(b[0], b[1][0], b[2], b[3] if len(b) > 3 else b"").hex())
    elif f[0] == "mic":
        m = mic(b[0], b[1], b[2], b[3] if len(b) > 3 else b"")
        print("refused" if m is None else m.hex())
    elif f[0] == "open":
        print(open_frame(b[0], b[1]))


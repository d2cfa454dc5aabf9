# Writes the update code's test files from the byte formats as the
# specification of the device information record and the firmware package
# describe them (big-endian), and reads a written package back.
#   update_files.py records <folder>     one file per record case
#   update_files.py packages <folder>    one file per package case
#   update_files.py check <package> <source-payload-file>
#     the package Tamsoview saved: format 1.2 with the records the test
#     gave (see check()); exit 0 when it reads as expected.
import os
import struct
import sys


def header(total, product, hw, fw, v1, v2, v3, name, major=1, minor=2, magic=b"AHDR", header_size=32):
    return (magic + struct.pack(">HBBHH", header_size, major, minor, total, product) + bytes(hw) + bytes(fw)
            + struct.pack(">III", v1, v2, v3) + struct.pack(">H", len(name)) + name)


def sub(word1, hw, fw, word2, word3, name, size=None, magic=b"ASUB"):
    if size is None:
        size = 22 + len(name)
    return magic + struct.pack(">HH", size, word1) + bytes(hw) + bytes(fw) + struct.pack(">HHH", word2, word3, len(name)) + name


def record(name, subs, **fields):
    body = b"".join(subs)
    probe = header(0, fields.get("product", 0x1234), fields.get("hw", [4, 3, 2, 1]), fields.get("fw", [9, 8, 7, 6]),
                   fields.get("v1", 11), fields.get("v2", 22), fields.get("v3", 33), name,
                   fields.get("major", 1), fields.get("minor", 2), fields.get("magic", b"AHDR"))
    total = len(probe) + len(body) + fields.get("total_delta", 0)
    return header(total, fields.get("product", 0x1234), fields.get("hw", [4, 3, 2, 1]), fields.get("fw", [9, 8, 7, 6]),
                  fields.get("v1", 11), fields.get("v2", 22), fields.get("v3", 33), name,
                  fields.get("major", 1), fields.get("minor", 2), fields.get("magic", b"AHDR")) + body


def records(folder):
    one = sub(7, [1, 2, 3, 4], [5, 6, 7, 8], 9, 10, b"radio")
    cases = {
        "good": record(b"Card", [one, sub(1, [0, 0, 0, 1], [0, 0, 0, 2], 3, 4, b"")]),
        "no_subdevices": record(b"Card", []),
        "version_1_1": record(b"Card", [one], minor=1),
        "version_2_0": record(b"Card", [one], major=2, minor=0),
        "total_one_less": record(b"Card", [one], total_delta=-1),
        "wrong_magic": record(b"Card", [one], magic=b"BHDR"),
        "wrong_sub_magic": record(b"Card", [sub(7, [1, 2, 3, 4], [5, 6, 7, 8], 9, 10, b"radio", magic=b"ASUC")]),
        "sub_size_too_big": record(b"Card", [sub(7, [1, 2, 3, 4], [5, 6, 7, 8], 9, 10, b"radio", size=28) + b"\0"]),
        "short": b"AHD",
    }
    for name, data in cases.items():
        with open(os.path.join(folder, name + ".rec"), "wb") as f:
            f.write(data)


TEXT = b"Orvane AutoUpdate Firmware Package\x00"


def package_header(major, minor, product, version, name, mark=0x1A, text=TEXT):
    head = text + bytes([mark, major, minor]) + b"\x00\x00" + struct.pack(">H", product)
    if (major, minor) == (1, 2):
        head += bytes(version)
    return head + struct.pack(">H", len(name)) + name


def subd11(hw, fw, w1, w2, name, w4, payload, length=None):
    k = len(payload) if length is None else length
    return (b"SubD" + bytes(hw) + bytes(fw) + struct.pack(">HHH", w1, w2, len(name)) + name
            + struct.pack(">HI", w4, k) + payload)


def subd10(hw, fw, w1, w2, name, payload):
    return (b"SubD" + bytes(hw) + bytes(fw) + struct.pack(">HIH", w1, w2, len(name)) + name
            + struct.pack(">I", len(payload)) + payload)


def packages(folder):
    cases = {
        # Two records: the second with no payload (length 0) and an empty name.
        "v12": package_header(1, 2, 0x0A0B, [3, 1, 4, 1], b"Pack")
        + subd11([1, 0, 0, 0], [2, 0, 0, 9], 5, 6, b"fw", 7, b"\xde\xad\xbe")
        + subd11([1, 0, 0, 1], [2, 0, 1, 0], 8, 9, b"", 10, b""),
        "v11": package_header(1, 1, 0x0102, None, b"Old")
        + subd11([1, 1, 1, 1], [2, 2, 2, 2], 3, 4, b"boot", 5, b"xy"),
        # The second record has no payload (it keeps the first one's) and an empty name.
        "v10": package_header(1, 0, 0x0304, None, b"")
        + subd10([9, 9, 9, 9], [8, 8, 8, 8], 1, 0x00070002, b"rom", b"abcd")
        + subd10([7, 7, 7, 7], [6, 6, 6, 6], 2, 3, b"", b""),
        "empty": package_header(1, 2, 0x00FF, [0, 0, 0, 0], b"Nothing"),
        "mark_1b": package_header(1, 2, 1, [0, 0, 0, 0], b"", mark=0x1B),
        "text_differs": package_header(1, 2, 1, [0, 0, 0, 0], b"", text=b"Orvane AutoUpdate Firmware Packagf\x00"),
        "version_1_3": package_header(1, 3, 1, [0, 0, 0, 0], b""),
        "version_2_0": package_header(2, 0, 1, [0, 0, 0, 0], b""),
        "bad_tag": package_header(1, 2, 1, [0, 0, 0, 0], b"") + b"SubX" + b"\0" * 20,
        # A record cut inside its name: the fields read are kept, the record is still listed.
        "cut_record": package_header(1, 2, 1, [0, 0, 0, 0], b"") + b"SubD" + bytes([1, 2, 3, 4]) + bytes([5, 6]),
        # A payload length far past the end of the file.
        "huge_payload": package_header(1, 2, 1, [0, 0, 0, 0], b"")
        + subd11([1, 0, 0, 0], [1, 0, 0, 0], 1, 1, b"x", 1, b"tail", length=0x7FFFFFF0),
    }
    for name, data in cases.items():
        with open(os.path.join(folder, name + ".pkg"), "wb") as f:
            f.write(data)


def check(path, source):
    data = open(path, "rb").read()
    payload = open(source, "rb").read()
    faults = []
    if data[:35] != TEXT or data[35] != 0x1A or data[36:38] != b"\x01\x02":
        faults.append("header text or version")
    product, = struct.unpack(">H", data[40:42])
    version = list(data[42:46])
    n, = struct.unpack(">H", data[46:48])
    name = data[48:48 + n]
    if (product, version, name) != (0x4321, [5, 6, 7, 8], b"Saved"):
        faults.append("package fields %r" % ((product, version, name),))
    p = 48 + n
    expected = [([1, 2, 3, 4], [4, 3, 2, 1], 11, 12, b"first", 13, b"\x00\x01\x02"),
                ([9, 9, 9, 9], [8, 8, 8, 8], 21, 22, b"from-file", 23, payload)]
    for hw, fw, w1, w2, rname, w4, body in expected:
        if data[p:p + 4] != b"SubD":
            faults.append("record tag at %d" % p)
            break
        got_hw, got_fw = list(data[p + 4:p + 8]), list(data[p + 8:p + 12])
        g1, g2, m = struct.unpack(">HHH", data[p + 12:p + 18])
        got_name = data[p + 18:p + 18 + m]
        g4, k = struct.unpack(">HI", data[p + 18 + m:p + 24 + m])
        got_body = data[p + 24 + m:p + 24 + m + k]
        if (got_hw, got_fw, g1, g2, got_name, g4, got_body) != (hw, fw, w1, w2, rname, w4, body):
            faults.append("record %r read as %r" % (rname, (got_hw, got_fw, g1, g2, got_name, g4, len(got_body))))
        p += 24 + m + k
    if p != len(data):
        faults.append("%d bytes after the records" % (len(data) - p))
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    if sys.argv[1] == "records":
        records(sys.argv[2])
    elif sys.argv[1] == "packages":
        packages(sys.argv[2])
    else:
        sys.exit(check(sys.argv[2], sys.argv[3]))

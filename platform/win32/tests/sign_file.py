# Certificates and signed files for the signature checks, made with the
# cryptography package (certificates) and the openssl program (the CMS
# signatures), independently of the system under test.
#   sign_file.py certificates <folder>
#     root.pem: a root CA; publisher.pem/.key: code signing, issued by the
#     root; other.pem/.key: code signing, issued by the root (trusted, but
#     no publisher of the machine); nocode.pem/.key: issued by the root for
#     e-mail only; expired.pem/.key: code signing, expired; stranger_root.pem
#     and stranger.pem/.key: code signing under a root the machine does not
#     know.
#   sign_file.py sign <folder> <signer> <content> <out>
#     out = content, the DER CMS signature over it (detached, by
#     <signer>.pem/.key, the signer's certificate carried), the signature's
#     length (4 bytes little-endian) and "TSIG".
import datetime
import os
import struct
import subprocess
import sys

from cryptography import x509
from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric import rsa
from cryptography.x509.oid import ExtendedKeyUsageOID, NameOID

NOW = datetime.datetime.now(datetime.timezone.utc)


def key():
    return rsa.generate_private_key(public_exponent=65537, key_size=2048)


def name(common):
    return x509.Name([x509.NameAttribute(NameOID.COMMON_NAME, common)])


def certificate(subject, subject_key, issuer, issuer_key, ca=False, usage=None, start=None, end=None):
    builder = (x509.CertificateBuilder().subject_name(name(subject)).issuer_name(name(issuer))
               .public_key(subject_key.public_key()).serial_number(x509.random_serial_number())
               .not_valid_before(start or NOW - datetime.timedelta(days=1))
               .not_valid_after(end or NOW + datetime.timedelta(days=365))
               .add_extension(x509.BasicConstraints(ca=ca, path_length=None), critical=True))
    if ca:
        builder = builder.add_extension(x509.KeyUsage(digital_signature=True, content_commitment=False,
                                                      key_encipherment=False, data_encipherment=False,
                                                      key_agreement=False, key_cert_sign=True, crl_sign=True,
                                                      encipher_only=False, decipher_only=False), critical=True)
    if usage:
        builder = builder.add_extension(x509.ExtendedKeyUsage(usage), critical=False)
    return builder.sign(issuer_key, hashes.SHA256())


def save(folder, stem, cert, private=None):
    with open(os.path.join(folder, stem + ".pem"), "wb") as f:
        f.write(cert.public_bytes(serialization.Encoding.PEM))
    if private is not None:
        with open(os.path.join(folder, stem + ".key"), "wb") as f:
            f.write(private.private_bytes(serialization.Encoding.PEM, serialization.PrivateFormat.PKCS8,
                                          serialization.NoEncryption()))


def certificates(folder):
    root_key = key()
    root = certificate("Test Root", root_key, "Test Root", root_key, ca=True)
    save(folder, "root", root)
    code = [ExtendedKeyUsageOID.CODE_SIGNING]
    for stem, usage, start, end in (("publisher", code, None, None), ("other", code, None, None),
                                    ("nocode", [ExtendedKeyUsageOID.EMAIL_PROTECTION], None, None),
                                    ("expired", code, NOW - datetime.timedelta(days=30),
                                     NOW - datetime.timedelta(days=1))):
        k = key()
        save(folder, stem, certificate(stem, k, "Test Root", root_key, usage=usage, start=start, end=end), k)
    stranger_root_key = key()
    save(folder, "stranger_root", certificate("Stranger Root", stranger_root_key, "Stranger Root", stranger_root_key, ca=True))
    k = key()
    save(folder, "stranger", certificate("stranger", k, "Stranger Root", stranger_root_key, usage=code), k)


def sign(folder, signer, content, out):
    signature = subprocess.run(
        ["openssl", "cms", "-sign", "-binary", "-outform", "DER", "-md", "sha256", "-in", content,
         "-signer", os.path.join(folder, signer + ".pem"), "-inkey", os.path.join(folder, signer + ".key")],
        check=True, capture_output=True).stdout
    with open(content, "rb") as f:
        data = f.read()
    with open(out, "wb") as f:
        f.write(data + signature + struct.pack("<I", len(signature)) + b"TSIG")


if __name__ == "__main__":
    if sys.argv[1] == "certificates":
        certificates(sys.argv[2])
    else:
        sign(*sys.argv[2:6])

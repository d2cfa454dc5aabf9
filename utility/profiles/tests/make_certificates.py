#!/usr/bin/python3
"""Certificates for the 802.1X page's tests, made by the cryptography
package (OpenSSL underneath), in the machine's certificate stores:

  <root>/certificates/current_user/ROOT/velnir-root.pem   the CA "Velnir Root CA"
  <root>/certificates/current_user/ROOT/other-root.pem    the CA "Other Root CA"
  <root>/certificates/current_user/MY/alice.pem (+ .key)  "Alice Client", user principal
      name alice@velnir.example in its subjectAltName, signed by the Velnir root
  <root>/certificates/current_user/MY/bob.pem (+ .key)    "Bob Client", a first
      subjectAltName entry that is an other-name of type 1.2.3.4 with the
      UTF8String "bob-other", then an e-mail address
  <root>/certificates/current_user/MY/carol.pem (+ .key)  "Carol Client", no
      subjectAltName, valid 2005-02-01 12:00 to 2007-01-31 12:00 UTC, with
      the friendly name (alias) "Carol's card"
  <out>/server.pem, server.key                            "radius.velnir.example",
      signed by the Velnir root, for an authentication server
  <out>/ca.pem                                            the Velnir root again

Usage: make_certificates.py <machine root> <out folder>
"""
import datetime
import os
import subprocess
import sys

from cryptography import x509
from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric import ec
from cryptography.x509.oid import NameOID, ObjectIdentifier


def name(common):
    return x509.Name([x509.NameAttribute(NameOID.COMMON_NAME, common)])


def utf8(text):
    raw = text.encode()
    return bytes([0x0C, len(raw)]) + raw


def make(subject, issuer, issuer_key, start, end, ca=False, alt=None):
    key = ec.generate_private_key(ec.SECP256R1())
    builder = (x509.CertificateBuilder().subject_name(name(subject)).issuer_name(name(issuer or subject))
               .public_key(key.public_key()).serial_number(x509.random_serial_number())
               .not_valid_before(start).not_valid_after(end)
               .add_extension(x509.BasicConstraints(ca=ca, path_length=None), critical=True))
    if alt:
        builder = builder.add_extension(x509.SubjectAlternativeName(alt), critical=False)
    cert = builder.sign(issuer_key or key, hashes.SHA256())
    return cert, key


def write(folder, stem, cert, key=None):
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, stem + ".pem"), "wb") as f:
        f.write(cert.public_bytes(serialization.Encoding.PEM))
    if key is not None:
        with open(os.path.join(folder, stem + ".key"), "wb") as f:
            f.write(key.private_bytes(serialization.Encoding.PEM, serialization.PrivateFormat.PKCS8,
                                      serialization.NoEncryption()))


def main():
    root, out = sys.argv[1], sys.argv[2]
    now = datetime.datetime.now(datetime.timezone.utc)
    start, end = now - datetime.timedelta(days=1), now + datetime.timedelta(days=365)
    user = os.path.join(root, "certificates", "current_user")
    ca, ca_key = make("Velnir Root CA", None, None, start, end, ca=True)
    other, _ = make("Other Root CA", None, None, start, end, ca=True)
    write(os.path.join(user, "ROOT"), "velnir-root", ca)
    write(os.path.join(user, "ROOT"), "other-root", other)
    upn = ObjectIdentifier("1.3.6.1.4.1.311.20.2.3")
    alice, alice_key = make("Alice Client", "Velnir Root CA", ca_key, start, end,
                            alt=[x509.OtherName(upn, utf8("alice@velnir.example"))])
    bob, bob_key = make("Bob Client", "Velnir Root CA", ca_key, start, end,
                        alt=[x509.OtherName(ObjectIdentifier("1.2.3.4"), utf8("bob-other")),
                             x509.RFC822Name("bob@velnir.example")])
    carol, carol_key = make("Carol Client", "Velnir Root CA", ca_key,
                            datetime.datetime(2005, 2, 1, 12, tzinfo=datetime.timezone.utc),
                            datetime.datetime(2007, 1, 31, 12, tzinfo=datetime.timezone.utc))
    my = os.path.join(user, "MY")
    write(my, "alice", alice, alice_key)
    write(my, "bob", bob, bob_key)
    write(my, "carol", carol, carol_key)
    # The friendly name rides on the PEM as a trusted certificate's alias.
    carol_pem = os.path.join(my, "carol.pem")
    subprocess.run(["openssl", "x509", "-in", carol_pem, "-setalias", "Carol's card", "-trustout", "-out",
                    carol_pem], check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    server, server_key = make("radius.velnir.example", "Velnir Root CA", ca_key, start, end,
                              alt=[x509.DNSName("radius.velnir.example")])
    write(out, "server", server, server_key)
    write(out, "ca", ca)


if __name__ == "__main__":
    main()

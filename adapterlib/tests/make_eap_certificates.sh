#!/bin/sh
# Makes the certificates of an 802.1X test in the folder $1 with openssl:
# a root "Velnir Test Root" (root.pem/.key), a second root "Velnir Other
# Root" (other_root.pem), the authentication server's certificate
# "radius.velnir.example" signed by the first root (server.pem/.key, with
# its DNS name and the TLS server purpose) and the user's certificate
# "alice" signed by it (alice.pem/.key, for TLS clients).
set -e
cd "$1"
ext() { printf '%s\n' "$1" > "$2"; }
openssl req -x509 -newkey rsa:2048 -nodes -keyout root.key -out root.pem -days 30 \
  -subj '/CN=Velnir Test Root' -addext 'basicConstraints=critical,CA:TRUE' \
  -addext 'keyUsage=critical,keyCertSign,cRLSign' 2>/dev/null
openssl req -x509 -newkey rsa:2048 -nodes -keyout other_root.key -out other_root.pem -days 30 \
  -subj '/CN=Velnir Other Root' -addext 'basicConstraints=critical,CA:TRUE' \
  -addext 'keyUsage=critical,keyCertSign,cRLSign' 2>/dev/null
openssl req -newkey rsa:2048 -nodes -keyout server.key -out server.csr -subj '/CN=radius.velnir.example' 2>/dev/null
ext 'subjectAltName=DNS:radius.velnir.example
extendedKeyUsage=serverAuth
keyUsage=critical,digitalSignature,keyEncipherment' server.ext
openssl x509 -req -in server.csr -CA root.pem -CAkey root.key -CAcreateserial -out server.pem -days 30 \
  -extfile server.ext 2>/dev/null
openssl req -newkey rsa:2048 -nodes -keyout alice.key -out alice.csr -subj '/CN=alice' 2>/dev/null
ext 'extendedKeyUsage=clientAuth
keyUsage=critical,digitalSignature,keyEncipherment' alice.ext
openssl x509 -req -in alice.csr -CA root.pem -CAkey root.key -CAcreateserial -out alice.pem -days 30 \
  -extfile alice.ext 2>/dev/null

# The update server of the tests: a TCP server on 127.0.0.1 that takes one
# request per connection (up to its empty line, "\n\n" or "\r\n\r\n") and
# answers it by a script, so that every reply form, good or broken, can be
# played.
#   update_server.py <script.json> <port-file> <log-file> [address [port]]
# The script is a list, one entry per connection (the last one serves any
# further connections), each a list of steps:
#   ["send", "<text>"]      bytes of the text (latin-1)
#   ["file", "<path>"]      the bytes of a file
#   ["stall"]               nothing more until the client closes
#   ["close"]               end the connection (also the end of the steps)
# Each request received is logged as one line of hexadecimal bytes.
import json
import os
import socket
import sys
import threading


def serve(connection, steps, log, lock):
    with connection:
        received = b""
        while b"\n\n" not in received and b"\r\n\r\n" not in received and len(received) < 65536:
            chunk = connection.recv(4096)
            if not chunk:
                break
            received += chunk
        with lock:
            log.write(received.hex() + "\n")
            log.flush()
        for step in steps:
            if step[0] == "send":
                connection.sendall(step[1].encode("latin-1"))
            elif step[0] == "file":
                with open(step[1], "rb") as f:
                    connection.sendall(f.read())
            elif step[0] == "stall":
                try:
                    while connection.recv(4096):
                        pass
                except OSError:
                    pass
                return
            elif step[0] == "close":
                break
        try:
            connection.shutdown(socket.SHUT_WR)
        except OSError:
            pass


def main():
    script = json.load(open(sys.argv[1]))
    server = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    address = sys.argv[4] if len(sys.argv) > 4 else "127.0.0.1"
    port = int(sys.argv[5]) if len(sys.argv) > 5 else 0
    server.bind((address, port))
    server.listen(8)
    log = open(sys.argv[3], "w")
    lock = threading.Lock()
    with open(sys.argv[2] + ".part", "w") as f:
        f.write(str(server.getsockname()[1]))
    os.rename(sys.argv[2] + ".part", sys.argv[2])
    count = 0
    while True:
        connection, _ = server.accept()
        steps = script[min(count, len(script) - 1)]
        count += 1
        threading.Thread(target=serve, args=(connection, steps, log, lock), daemon=True).start()


if __name__ == "__main__":
    main()

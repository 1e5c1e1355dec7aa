#!/usr/bin/env python3
"""A loopback stand-in for the maker's servers, for the tests and the demo.

Listens on localhost at a free port, writes the port to --port-file, records every request and
answers:
  GET  /dot?...                 statistics: "ok"
  GET  /conf/feedback?...       the feedback document (data "3,1")
  GET  /conf/questionnaire?...  the questionnaire document (status "1", a url)
  GET  /answer?b=<text>         <text> as the body (the tests' canned answers)
  GET  /gzip?b=<text>           <text> compressed with gzip, to a client that accepts it
  GET  /huge-list               a feedback document with a list of 100000 ids
  GET  /big                     a 10 MB body
  GET  /status500               status 500
  GET  /redirect                302 to /dot
  GET  /close                   closes the connection without an answer
  GET  /hang                    never answers (until the server stops)
  POST to any other path:        answered as the GET of that path
  POST /pc/zazado/dogsun[?answer=ok|first|plain|garbage|empty]
                                deciphers the uninstall record and answers with an enciphered
                                text holding its mid2 after the first character (ok), at the
                                start (first), not Base64 (plain), deciphering to garbage, or empty
  GET  /__records               what was recorded, as JSON
  GET  /__reset                 forgets the records
  GET  /__quit                  stops the server
It stops by itself when its parent process ends, and after --lifetime seconds. With --log, every
record is also appended to that file as a line of JSON.
"""
import argparse
import base64
import gzip
import json
import os
import socket
import struct
import sys
import threading
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

REPORT_KEY = b"d4e7a2f0-5b8c-4e61-a3d9-7f0b2c8e6a15"


def _pi_words(count):
    """The first count 32-bit words of the fraction of pi: Blowfish's initial tables."""
    digits = count * 8 + 16
    scale = 16 ** digits

    def arctan_inverse(x):
        total, term, k, x2 = 0, scale // x, 0, x * x
        while term:
            total += term // (2 * k + 1) if k % 2 == 0 else -(term // (2 * k + 1))
            term //= x2
            k += 1
        return total

    pi = 16 * arctan_inverse(5) - 4 * arctan_inverse(239)
    fraction = pi - 3 * scale
    text = "%0*x" % (digits, fraction)
    return [int(text[i * 8:i * 8 + 8], 16) for i in range(count)]


class Blowfish:
    _tables = None

    def __init__(self, key):
        if Blowfish._tables is None:
            Blowfish._tables = _pi_words(18 + 4 * 256)
        words = Blowfish._tables
        self.p = list(words[:18])
        self.s = [list(words[18 + 256 * i:18 + 256 * (i + 1)]) for i in range(4)]
        at = 0
        for i in range(18):
            value = 0
            for _ in range(4):
                value = (value << 8) | key[at % len(key)]
                at += 1
            self.p[i] ^= value
        left = right = 0
        for i in range(0, 18, 2):
            left, right = self._encrypt(left, right)
            self.p[i], self.p[i + 1] = left, right
        for box in self.s:
            for i in range(0, 256, 2):
                left, right = self._encrypt(left, right)
                box[i], box[i + 1] = left, right

    def _f(self, x):
        s = self.s
        return ((((s[0][x >> 24] + s[1][(x >> 16) & 255]) & 0xFFFFFFFF) ^ s[2][(x >> 8) & 255]) + s[3][x & 255]) \
            & 0xFFFFFFFF

    def _encrypt(self, left, right):
        for i in range(16):
            left ^= self.p[i]
            right ^= self._f(left)
            left, right = right, left
        left, right = right, left
        right ^= self.p[16]
        left ^= self.p[17]
        return left, right

    def _decrypt(self, left, right):
        for i in range(17, 1, -1):
            left ^= self.p[i]
            right ^= self._f(left)
            left, right = right, left
        left, right = right, left
        right ^= self.p[1]
        left ^= self.p[0]
        return left, right

    def encrypt(self, data):
        data += b"\0" * (-len(data) % 8)
        out = b""
        for i in range(0, len(data), 8):
            out += struct.pack(">II", *self._encrypt(*struct.unpack(">II", data[i:i + 8])))
        return out

    def decrypt(self, data):
        out = b""
        for i in range(0, len(data) - len(data) % 8, 8):
            out += struct.pack(">II", *self._decrypt(*struct.unpack(">II", data[i:i + 8])))
        return out


_cipher = None


def cipher():
    global _cipher
    if _cipher is None:
        _cipher = Blowfish(REPORT_KEY)
    return _cipher


def encipher(text):
    return base64.b64encode(cipher().encrypt(text.encode("utf-8"))).decode("ascii")


def decipher(text):
    plain = cipher().decrypt(base64.b64decode(text, validate=True))
    return plain.split(b"\0", 1)[0].decode("utf-8")


FEEDBACK = json.dumps({"errno": 0, "data": "3,1"})
QUESTIONNAIRE = json.dumps({"errno": 0, "data": {"uninstall_questionnaire": {
    "status": "1", "url": "http://localhost/questionnaire"}}})


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def _record(self, body=b"", record=None):
        entry = {"method": self.command, "path": self.path, "body": body.decode("utf-8", "replace")}
        if record is not None:
            entry["record"] = record
        self.server.remember(entry)

    def _send(self, status, body, content_type="text/plain"):
        if isinstance(body, str):
            body = body.encode("utf-8")
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self):
        url = urllib.parse.urlsplit(self.path)
        query = urllib.parse.parse_qs(url.query, keep_blank_values=True)
        if url.path == "/__records":
            return self._send(200, json.dumps(self.server.records()), "application/json")
        if url.path == "/__reset":
            self.server.forget()
            return self._send(200, "ok")
        if url.path == "/__quit":
            self._send(200, "ok")
            threading.Thread(target=self.server.shutdown, daemon=True).start()
            return
        self._record()
        return self._answer(url, query)

    def _answer(self, url, query):
        if url.path == "/dot":
            return self._send(200, "ok")
        if url.path == "/conf/feedback":
            return self._send(200, FEEDBACK, "application/json")
        if url.path == "/conf/questionnaire":
            return self._send(200, QUESTIONNAIRE, "application/json")
        if url.path == "/answer":
            return self._send(200, query.get("b", [""])[0], "application/json")
        if url.path == "/gzip":
            if "gzip" not in (self.headers.get("Accept-Encoding") or ""):
                return self._send(406, "gzip not accepted")
            packed = gzip.compress(query.get("b", [""])[0].encode("utf-8"))
            self.send_response(200)
            self.send_header("Content-Encoding", "gzip")
            self.send_header("Content-Length", str(len(packed)))
            self.end_headers()
            self.wfile.write(packed)
            return
        if url.path == "/huge-list":
            return self._send(200, json.dumps({"errno": 0, "data": ",".join(["7"] * 100000)}), "application/json")
        if url.path == "/big":
            return self._send(200, b"x" * (10 * 1024 * 1024))
        if url.path == "/status500":
            return self._send(500, "failed")
        if url.path == "/redirect":
            self.send_response(302)
            self.send_header("Location", "/dot")
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        if url.path == "/close":
            self.close_connection = True
            self.connection.shutdown(socket.SHUT_RDWR)
            return
        if url.path == "/hang":
            self.server.stopping.wait(120)
            self.close_connection = True
            return
        return self._send(404, "not found")

    def do_POST(self):
        url = urllib.parse.urlsplit(self.path)
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length)
        if self.headers.get("Content-Encoding") == "gzip":
            body = gzip.decompress(body)
        fields = urllib.parse.parse_qs(body.decode("ascii", "replace"), keep_blank_values=True)
        record = None
        try:
            record = json.loads(decipher(fields.get("data", [""])[0]))
        except (ValueError, UnicodeDecodeError):
            record = None
        self._record(body, record)
        if url.path != "/pc/zazado/dogsun":
            return self._answer(url, urllib.parse.parse_qs(url.query, keep_blank_values=True))
        mode = urllib.parse.parse_qs(url.query).get("answer", ["ok"])[0]
        mid2 = record.get("mid2", "") if isinstance(record, dict) else ""
        answers = {
            "ok": lambda: encipher("1" + mid2),
            "first": lambda: encipher(mid2 + "1"),
            "plain": lambda: "this is not base64!",
            "garbage": lambda: base64.b64encode(os.urandom(24)).decode("ascii"),
            "empty": lambda: "",
        }
        return self._send(200, answers.get(mode, answers["ok"])())


class Server(ThreadingHTTPServer):
    daemon_threads = True

    def __init__(self, log_path):
        super().__init__(("127.0.0.1", 0), Handler)
        self._lock = threading.Lock()
        self._records = []
        self._log_path = log_path
        self.stopping = threading.Event()

    def handle_error(self, request, client_address):
        # A client that stops reading (the body limit) or goes away is not an error here.
        if not isinstance(sys.exc_info()[1], (ConnectionError, TimeoutError)):
            super().handle_error(request, client_address)

    def remember(self, entry):
        with self._lock:
            self._records.append(entry)
            if self._log_path:
                with open(self._log_path, "a", encoding="utf-8") as log:
                    log.write(json.dumps(entry, ensure_ascii=False) + "\n")

    def records(self):
        with self._lock:
            return list(self._records)

    def forget(self):
        with self._lock:
            self._records.clear()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--port-file", required=True)
    parser.add_argument("--log")
    parser.add_argument("--lifetime", type=float, default=1800)
    args = parser.parse_args()

    server = Server(args.log)
    # A program under Wine starts this detached (its parent is init at once), and neither its
    # standard handles nor a Unix id reach it: then only the lifetime stops a server whose
    # starter ended without asking it to.
    parent = os.getppid()
    started = time.monotonic()

    def watch():
        while not server.stopping.is_set():
            if os.getppid() != parent or time.monotonic() - started > args.lifetime:
                server.shutdown()
                return
            time.sleep(0.5)

    threading.Thread(target=watch, daemon=True).start()
    temporary = args.port_file + ".part"
    with open(temporary, "w") as out:
        out.write(str(server.server_address[1]))
    os.replace(temporary, args.port_file)
    try:
        server.serve_forever(poll_interval=0.2)
    finally:
        server.stopping.set()
        server.server_close()


if __name__ == "__main__":
    # "encipher KEY TEXT": the text as the program's string cipher gives it (for setting up the
    # OEM override table by hand).
    if len(sys.argv) == 4 and sys.argv[1] == "encipher":
        print(base64.b64encode(Blowfish(sys.argv[2].encode("utf-8")).encrypt(sys.argv[3].encode("utf-8")))
              .decode("ascii"))
        sys.exit(0)
    main()

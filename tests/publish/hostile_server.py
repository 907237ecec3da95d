#!/usr/bin/python3
"""A CalDAV server that turns on its client: every request goes on to TARGET (the test's
Radicale) and its answer comes back, bent as MODE_FILE says at the time of the request.

usage: hostile_server.py PORT_FILE TARGET MODE_FILE LOG_FILE

  (empty)        the answers as they are
  drip           a listing's answer one byte every half second
  huge           a listing's answer that never ends (valid XML, no length said)
  crlf-etag      every ETag of a listing holds CR LF and a header of its own
  foreign-href   every member of a listing named by an href of another host
  huge-resource  every resource fetched by a REPORT 100 KB long
  drop-put       the first PUT is stored, then the connection drops without an answer (the
                 mode is then cleared)

It listens on a free port of 127.0.0.1 and writes the port to PORT_FILE once it does. Each
request is logged to LOG_FILE as its method, path and header names.
"""

import http.client
import http.server
import os
import re
import sys
import threading
import time
from urllib.parse import urlparse

port_file, target, mode_file, log_file = sys.argv[1:5]
upstream = urlparse(target)
lock = threading.Lock()


def mode():
    try:
        with open(mode_file, encoding="utf-8") as f:
            return f.read().strip()
    except FileNotFoundError:
        return ""


class Hostile(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def forward(self, body):
        connection = http.client.HTTPConnection(upstream.hostname, upstream.port, timeout=30)
        headers = {k: v for k, v in self.headers.items() if k.lower() not in ("host", "connection", "accept-encoding")}
        connection.request(self.command, self.path, body=body, headers=headers)
        answer = connection.getresponse()
        data = answer.read()
        connection.close()
        return answer, data

    def send(self, answer, data):
        self.send_response(answer.status, answer.reason)
        for name in ("Content-Type", "ETag", "Location", "WWW-Authenticate"):
            if answer.getheader(name):
                self.send_header(name, answer.getheader(name))
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def answer(self):
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length else None
        with lock, open(log_file, "a", encoding="utf-8") as log:
            log.write("%s %s %s\n" % (self.command, self.path, ",".join(self.headers.keys())))
        now = mode()
        answer, data = self.forward(body)
        listing = self.command == "PROPFIND" and answer.status == 207
        if listing and now == "drip":
            self.send_response(207)
            self.send_header("Content-Type", "application/xml; charset=utf-8")
            self.send_header("Content-Length", str(len(data)))
            self.end_headers()
            for byte in data:
                self.wfile.write(bytes([byte]))
                self.wfile.flush()
                time.sleep(0.5)
        elif listing and now == "huge":
            self.send_response(207)
            self.send_header("Content-Type", "application/xml; charset=utf-8")
            # No length said: the body ends when the connection does, so only what is read
            # tells how long it is.
            self.send_header("Connection", "close")
            self.close_connection = True
            self.end_headers()
            self.wfile.write(b'<?xml version="1.0"?><D:multistatus xmlns:D="DAV:">')
            member = (b"<D:response><D:href>%s%%d.ics</D:href><D:propstat><D:prop><D:getetag>"
                      b'"%%d"</D:getetag></D:prop><D:status>HTTP/1.1 200 OK</D:status>'
                      b"</D:propstat></D:response>" % self.path.encode())
            n = 0
            while True:
                self.wfile.write(b"".join(member % (i, i) for i in range(n, n + 1000)))
                n += 1000
        elif listing and now == "crlf-etag":
            data = re.sub(rb"(<(?:\w+:)?getetag>)[^<]*(</)",
                          rb"\1&quot;forged&quot;&#13;&#10;X-Evil: injected\2", data)
            self.send(answer, data)
        elif listing and now == "foreign-href":
            base = self.path.encode()
            data = re.sub(rb"(<(?:\w+:)?href>)(" + re.escape(base) + rb"[^<]+)(</)",
                          rb"\1http://calendar.example:%d\2\3" % upstream.port, data)
            self.send(answer, data)
        elif self.command == "REPORT" and answer.status == 207 and now == "huge-resource":
            data = re.sub(rb"(<(?:\w+:)?calendar-data>)[^<]*(</)", rb"\1" + b"X" * 100000 + rb"\2",
                          data)
            self.send(answer, data)
        elif self.command == "PUT" and now == "drop-put":
            with open(mode_file, "w", encoding="utf-8") as f:
                f.write("")
            self.close_connection = True
            self.connection.shutdown(2)
        else:
            self.send(answer, data)

    do_GET = do_PUT = do_DELETE = do_PROPFIND = do_REPORT = answer

    def log_message(self, *args):
        pass


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Hostile)
server.daemon_threads = True
with open(port_file + ".tmp", "w") as f:
    f.write(str(server.server_address[1]))
os.rename(port_file + ".tmp", port_file)
server.serve_forever()

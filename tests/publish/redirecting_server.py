#!/usr/bin/python3
"""A server that sends every request on elsewhere: 307 to TARGET plus the request's own path
below the first path segment kept as it is, so a collection's resources follow it.

usage: redirecting_server.py PORT_FILE TARGET

It listens on a free port of 127.0.0.1 and writes the port to PORT_FILE once it does.
"""

import http.server
import os
import sys

port_file, target = sys.argv[1:3]


class Redirect(http.server.BaseHTTPRequestHandler):
    def answer(self):
        length = int(self.headers.get("Content-Length") or 0)
        if length:
            self.rfile.read(length)
        self.send_response(307)
        self.send_header("Location", target + self.path.split("/", 2)[-1])
        self.send_header("Content-Length", "0")
        self.end_headers()

    do_GET = do_PUT = do_DELETE = do_PROPFIND = do_REPORT = answer

    def log_message(self, *args):
        pass


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Redirect)
with open(port_file + ".tmp", "w") as f:
    f.write(str(server.server_address[1]))
os.rename(port_file + ".tmp", port_file)
server.serve_forever()

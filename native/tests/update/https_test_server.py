#!/usr/bin/env python3
"""A small HTTPS server for the updater's tests.

Usage: https_test_server.py ROOT CERT_FILE KEY_FILE

Listens on a free port of 127.0.0.1, prints that port as its first line of output and serves the
files below ROOT until its standard input ends (the test closes it, or the test process dies), so
a test never leaves it running. Paths:

  /NAME                  the file ROOT/NAME, with its length
  /cut/NAME              announces the file's whole length, sends half of it and hangs up
  /stall/NAME            announces the file's whole length, sends half of it and then nothing more,
                         holding the connection open until the server ends
  /unsized/NAME          the file without a length; the end of the connection ends it
  /redirect-https/NAME   a redirect to /NAME on this server
  /redirect-http/NAME    a redirect to http:// on this server, which a client must refuse
"""

import http.server
import os
import ssl
import sys
import threading
import time

ROOT = os.path.realpath(sys.argv[1])


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, format, *args):
        pass

    def file_bytes(self, name):
        path = os.path.realpath(os.path.join(ROOT, name))
        if not path.startswith(ROOT + os.sep) or not os.path.isfile(path):
            return None
        with open(path, "rb") as file:
            return file.read()

    def answer(self, status, headers, body=b""):
        self.send_response(status)
        for key, value in headers:
            self.send_header(key, value)
        self.end_headers()
        self.wfile.write(body)
        self.wfile.flush()

    def do_GET(self):
        path = self.path.split("?", 1)[0]
        port = self.server.server_address[1]
        for prefix in ("/redirect-https/", "/redirect-http/"):
            if path.startswith(prefix):
                scheme = "https" if prefix == "/redirect-https/" else "http"
                target = "%s://127.0.0.1:%d/%s" % (scheme, port, path[len(prefix):])
                self.answer(302, [("Location", target), ("Content-Length", "0")])
                return
        mode = "whole"
        for prefix in ("/cut/", "/stall/", "/unsized/"):
            if path.startswith(prefix):
                mode = prefix.strip("/")
                path = path[len(prefix) - 1:]
        body = self.file_bytes(path.lstrip("/"))
        if body is None:
            self.answer(404, [("Content-Length", "0")])
            return
        if mode == "whole":
            self.answer(200, [("Content-Length", str(len(body)))], body)
        elif mode == "cut":
            self.close_connection = True
            self.answer(200, [("Content-Length", str(len(body)))], body[: len(body) // 2])
        elif mode == "stall":
            self.answer(200, [("Content-Length", str(len(body)))], body[: len(body) // 2])
            while True:
                time.sleep(3600)
        else:
            self.close_connection = True
            self.answer(200, [("Connection", "close")], body)


def stop_when_input_ends():
    sys.stdin.read()
    os._exit(0)


def main():
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(sys.argv[2], sys.argv[3])
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    server.socket = context.wrap_socket(server.socket, server_side=True)
    threading.Thread(target=stop_when_input_ends, daemon=True).start()
    print(server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()

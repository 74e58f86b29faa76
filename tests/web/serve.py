"""Serves the page's folder on 127.0.0.1: python3 serve.py DIR [PORT].

The page at / (optigrad.html), its files by name and nothing else: no folder is
listed. Compressed with gzip for a browser that takes it, and cached so that a new
build is still picked up: every file goes with its tag (its time and size), the
browser asks each time whether its copy is still good and, until the next build,
gets a short "not modified" instead of the file.

Also used by the browser test (serve_in_background), so the page is served the
same way a person opens it.
"""

import functools
import gzip
import http.server
import os
import sys
import threading

PAGE = "optigrad.html"
TYPES = {
    ".html": "text/html; charset=utf-8",
    ".js": "text/javascript; charset=utf-8",
    ".wasm": "application/wasm",
    ".data": "application/octet-stream",
    ".png": "image/png",
}
PACKED = {".html", ".js", ".wasm", ".data"}  # worth compressing (the PNG is already)


class Handler(http.server.BaseHTTPRequestHandler):
    def __init__(self, *args, directory, packed, **kwargs):
        self.directory = directory
        self.packed = packed  # (path, tag) -> gzip bytes, shared by the handlers
        super().__init__(*args, **kwargs)

    def do_GET(self):
        self.answer(body=True)

    def do_HEAD(self):
        self.answer(body=False)

    def file_asked(self):
        """The file of the page the request names, or None."""
        name = self.path.split("?", 1)[0].split("#", 1)[0]
        name = PAGE if name == "/" else name.lstrip("/")
        if "/" in name or name.startswith(".") or os.path.splitext(name)[1] not in TYPES:
            return None
        path = os.path.join(self.directory, name)
        return path if os.path.isfile(path) else None

    def answer(self, body):
        path = self.file_asked()
        if path is None:
            self.send_error(404, "Not Found")
            return
        st = os.stat(path)
        ext = os.path.splitext(path)[1]
        gz = ext in PACKED and "gzip" in self.headers.get("Accept-Encoding", "")
        tag = '"%x-%x%s"' % (st.st_mtime_ns, st.st_size, "-gz" if gz else "")
        if tag in [t.strip() for t in self.headers.get("If-None-Match", "").split(",")]:
            self.send_response(304)
            self.send_header("ETag", tag)
            self.send_header("Cache-Control", "no-cache")
            self.end_headers()
            return
        with open(path, "rb") as f:
            data = f.read()
        if gz:
            key = (path, tag)
            if key not in self.packed:
                self.packed.clear()  # an older build's files
                self.packed[key] = gzip.compress(data, 6)
            data = self.packed[key]
        self.send_response(200)
        self.send_header("Content-Type", TYPES[ext])
        self.send_header("Content-Length", str(len(data)))
        if gz:
            self.send_header("Content-Encoding", "gzip")
        self.send_header("Vary", "Accept-Encoding")
        self.send_header("ETag", tag)
        self.send_header("Cache-Control", "no-cache")
        self.end_headers()
        if body:
            self.wfile.write(data)


class QuietHandler(Handler):
    def log_message(self, *args):
        pass


def server(root, port=0, quiet=False):
    handler = functools.partial(QuietHandler if quiet else Handler,
                                directory=os.path.abspath(root), packed={})
    return http.server.ThreadingHTTPServer(("127.0.0.1", port), handler)


def serve_in_background(root):
    """A quiet server on a free port; returns (server, base URL)."""
    srv = server(root, quiet=True)
    threading.Thread(target=srv.serve_forever, daemon=True).start()
    return srv, "http://127.0.0.1:%d/" % srv.server_address[1]


if __name__ == "__main__":
    root = sys.argv[1] if len(sys.argv) > 1 else "."
    port = int(sys.argv[2]) if len(sys.argv) > 2 else 8000
    try:
        server(root, port).serve_forever()
    except KeyboardInterrupt:
        pass

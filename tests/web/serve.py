"""Serves a web build folder on 127.0.0.1: python3 serve.py DIR [PORT].

Also used by the browser test (serve_in_background), so the page is served the
same way a person opens it.
"""

import functools
import http.server
import sys
import threading


class Handler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {
        **http.server.SimpleHTTPRequestHandler.extensions_map,
        ".wasm": "application/wasm",
        ".js": "text/javascript",
        ".data": "application/octet-stream",
    }

    def end_headers(self):
        # A rebuilt program is always fetched again.
        self.send_header("Cache-Control", "no-store")
        super().end_headers()


class QuietHandler(Handler):
    def log_message(self, *args):
        pass


def server(root, port=0, quiet=False):
    handler = functools.partial(QuietHandler if quiet else Handler, directory=root)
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

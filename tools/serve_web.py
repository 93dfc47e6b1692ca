#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Serves the web page's folder (build-web/site unless given) on 127.0.0.1
and prints its address: `make serve`. PORT picks the port (default 8866; 0
takes any free one)."""
import functools
import http.server
import os
import sys

site = sys.argv[1] if len(sys.argv) > 1 else "build-web/site"
if not os.path.isfile(os.path.join(site, "index.html")):
    sys.exit(f"{site}/index.html is missing: run make web first")


class Handler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map,
                      ".wasm": "application/wasm", ".js": "text/javascript"}

    def end_headers(self):
        # Always the files as they are now (a rebuilt site, a reload).
        self.send_header("Cache-Control", "no-cache")
        super().end_headers()


server = http.server.ThreadingHTTPServer(("127.0.0.1", int(os.environ.get("PORT", "8866"))),
                                         functools.partial(Handler, directory=site))
print(f"Serving {site} at http://127.0.0.1:{server.server_address[1]}/ (Ctrl+C stops)", flush=True)
try:
    server.serve_forever()
except KeyboardInterrupt:
    pass

#!/usr/bin/env python3
"""The browser build plays in headless Chromium: the bot completes level 1, and a reload of the
page in the same browser profile starts at level 2, read back from IndexedDB.

usage: play_in_browser.py WEB_DIR      (WEB_DIR: what `make web` builds, build/web)
       play_in_browser.py WEB_DIR QUERY  prints the console of one visit with that address query
                                         ("autoplay&seed=1&fixed-dt=0.02&seconds=60") until the
                                         run ends; for comparing runs and reading the figures
                                         ("&trace=-" adds the trace of each fixed step)

The page is served from a loopback port; the console is read from Chromium's log on standard
error. Exit 0 when both hold, 1 when not, 77 (skipped) when there is no page or no Chromium.
"""

import functools
import http.server
import os
import queue
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

# Only against a hang: the test is not about speed. It reports how long the bot took.
HANG_GUARD_SECONDS = 300
CONSOLE_LINE = re.compile(r':INFO:CONSOLE[^\]]*\] "(.*)", source: ')


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map,
                      ".wasm": "application/wasm", ".data": "application/octet-stream"}

    def log_message(self, *args):
        pass


def serve(folder):
    handler = functools.partial(QuietHandler, directory=folder)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


def chromium_command():
    found = os.environ.get("CHROMIUM") or shutil.which("chromium") or shutil.which(
        "chromium-browser")
    return [found] if found else None


class Browser:
    """One headless Chromium on one page; its console lines arrive in a queue."""

    def __init__(self, command, profile, url):
        args = command + [
            "--headless", "--use-gl=swiftshader", "--enable-unsafe-swiftshader",
            "--disable-background-networking", "--disable-component-update", "--disable-sync",
            "--no-first-run", "--disable-quic", "--no-default-browser-check",
            "--window-size=540,960", "--enable-logging=stderr", "--v=0",
            "--user-data-dir=" + profile]
        if hasattr(os, "geteuid") and os.geteuid() == 0:
            args.append("--no-sandbox")  # Chromium will not start as root without it
        self.lines = queue.Queue()
        self.process = subprocess.Popen(args + [url], stdin=subprocess.DEVNULL,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                                        text=True, errors="replace")
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for raw in self.process.stderr:
            m = CONSOLE_LINE.search(raw)
            if m:
                self.lines.put(m.group(1))
        self.lines.put(None)

    def wait_for(self, wanted, seen, deadline):
        """Console lines until one for which `wanted(line)` holds; None if the page stopped."""
        while True:
            left = deadline - time.monotonic()
            if left <= 0:
                return None
            try:
                line = self.lines.get(timeout=left)
            except queue.Empty:
                return None
            if line is None:
                return None
            seen.append(line)
            if line.startswith("page: ") and "the run ended" in line:
                return None
            if wanted(line):
                return line

    def close(self):
        # A shutdown Chromium finishes lets IndexedDB close its files.
        self.process.send_signal(signal.SIGTERM)
        try:
            self.process.wait(timeout=30)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()


def tail(seen, n=25):
    return "\n".join("  console: " + line for line in seen[-n:])


def visit(command, base, query):
    profile = tempfile.mkdtemp(prefix="wobbelman-chromium-")
    browser = Browser(command, profile, base + "?" + query)
    try:
        seen = []
        # Every line is printed and none is the one waited for: this returns when the run ends.
        browser.wait_for(lambda l: print(l, flush=True), seen, time.monotonic() + 3600)
        if seen and "the run ended" in seen[-1]:
            print(seen[-1])
    finally:
        browser.close()
        shutil.rmtree(profile, ignore_errors=True)
    return 0


def main():
    if len(sys.argv) not in (2, 3):
        print(__doc__.strip(), file=sys.stderr)
        return 2
    folder = os.path.abspath(sys.argv[1])
    if not os.path.isfile(os.path.join(folder, "index.html")):
        print(f"play_in_browser: no page in {folder} (make web builds it); skipped")
        return 77
    command = chromium_command()
    if not command:
        print("play_in_browser: no chromium on PATH (scripts/install-deps installs it); skipped")
        return 77

    server = serve(folder)
    base = f"http://127.0.0.1:{server.server_address[1]}/index.html"
    if len(sys.argv) == 3:
        try:
            return visit(command, base, sys.argv[2])
        finally:
            server.shutdown()
    profile = tempfile.mkdtemp(prefix="wobbelman-chromium-")
    failures = []
    try:
        # First visit: the bot plays level 1; the save after it reaches IndexedDB.
        seen = []
        began = time.monotonic()
        deadline = began + HANG_GUARD_SECONDS
        browser = Browser(command, profile, base + "?autoplay&seed=1")
        try:
            first = browser.wait_for(lambda l: l.startswith("level "), seen, deadline)
            done = browser.wait_for(lambda l: l.startswith("level 1 complete"), seen, deadline)
            if first != "level 1 start":
                failures.append(f"the first level line is {first!r}, not 'level 1 start'")
            elif not done:
                failures.append("no 'level 1 complete' line came")
            else:
                print(f"play_in_browser: '{done}' after {time.monotonic() - began:.1f} s")
                stored = browser.wait_for(
                    lambda l: l == "page: data folder stored in IndexedDB", seen, deadline)
                if not stored:
                    failures.append("the data folder was not stored after level 1")
        finally:
            browser.close()
        if failures:
            print(tail(seen))
        else:
            # The reload, in the same profile: the level reached comes back from IndexedDB. The
            # address also names another data folder, which a page must not take from a link.
            seen = []
            deadline = time.monotonic() + HANG_GUARD_SECONDS
            browser = Browser(command, profile, base + "?autoplay&seed=1&data-dir=/tmp/elsewhere")
            try:
                first = browser.wait_for(lambda l: l.startswith("level "), seen, deadline)
            finally:
                browser.close()
            if first != "level 2 start":
                failures.append(f"after the reload the first level line is {first!r}, "
                                "not 'level 2 start'")
                print(tail(seen))
            else:
                print("play_in_browser: the reload starts at level 2")
    finally:
        server.shutdown()
        shutil.rmtree(profile, ignore_errors=True)

    for f in failures:
        print("play_in_browser: FAILED: " + f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())

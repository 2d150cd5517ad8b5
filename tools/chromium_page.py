"""Headless Chromium (Debian's `chromium`) as the project's checks use it: a page is loaded from a
file, its script writes JSON into <pre id="result">, and that is the answer.

Imported by tools/check-browser-sizes and tests/browser/fixed_pages_in_chromium.
"""

import html
import json
import os
import re
import shutil
import subprocess
import sys

RESULT = re.compile(r'<pre id="result">(.*?)</pre>', re.S)


def find_chromium():
    """The browser's path, or None when it is not installed."""
    return shutil.which("chromium") or shutil.which("chromium-browser")


def page_result(chromium, url, profile, budget_ms, timeout, extra_flags=()):
    """Loads url with budget_ms of virtual time for its scripts; answers the parsed JSON of its
    <pre id="result">, or None (Chromium's last error output then goes to standard error)."""
    command = [chromium, "--headless=new", "--dump-dom", "--virtual-time-budget=%d" % budget_ms,
               *extra_flags, "--disable-gpu", "--no-first-run", "--disable-background-networking",
               "--disable-component-update", "--disable-sync", "--user-data-dir=" + profile]
    if hasattr(os, "geteuid") and os.geteuid() == 0:
        command.append("--no-sandbox")  # Chromium does not start as root with its sandbox
    command.append(url)
    done = subprocess.run(command, stdin=subprocess.DEVNULL, capture_output=True, timeout=timeout,
                          check=False)
    match = RESULT.search(done.stdout.decode("utf-8", "replace"))
    if not match or not match.group(1).strip():
        sys.stderr.write(done.stderr.decode("utf-8", "replace")[-3000:])
        return None
    return json.loads(html.unescape(match.group(1)))

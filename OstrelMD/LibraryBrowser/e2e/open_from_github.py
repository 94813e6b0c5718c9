"""Open from GitHub: the sidebar's Add menu opens the sheet, a public repository typed as
owner/name lists its markdown files, and README.md opens in the window as a GitHub document.

The GitHub API is stood in for by a small server on this machine, started here. The program
talks to it only because the journey says so (OSTREL_E2E and OSTREL_E2E_GITHUB_API, a loopback
address); plain http is allowed to loopback only."""

import json
import os
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import urlsplit

from ostrel_e2e import (Journey, check, extents, find_all, press_key, role, screen_pixels, screenshot, settled_extents,
                        wait_until, xdotool)

from library_support import centre_click, open_github_sheet

README = "# Field Notes\n\nRead from the stand-in repository.\n"
GUIDE = "# Guide\n\nA second file.\n"
FILES = {"README.md": README, "docs/guide.md": GUIDE}
REPO = {"name": "notes", "owner": {"login": "octo"}, "private": False, "default_branch": "main",
        "description": "Notes kept on GitHub"}
TREE = {"sha": "t", "truncated": False,
        "tree": [{"path": path, "type": "blob", "sha": f"sha{index}", "size": len(text)}
                 for index, (path, text) in enumerate(FILES.items())]}
RATE_LIMIT = {"X-RateLimit-Limit": "60", "X-RateLimit-Remaining": "55", "X-RateLimit-Reset": str(int(time.time()) + 3600)}


class StandIn(BaseHTTPRequestHandler):
    """Answers the few API requests the journey makes; 404 for anything else."""
    requests = []

    def do_GET(self):
        StandIn.requests.append(self.path)
        url = urlsplit(self.path)
        if url.path == "/repos/octo/notes":
            return self.reply(200, json.dumps(REPO))
        if url.path == "/repos/octo/notes/git/trees/main":
            return self.reply(200, json.dumps(TREE))
        prefix = "/repos/octo/notes/contents/"
        if url.path.startswith(prefix) and url.path[len(prefix):] in FILES:
            path = url.path[len(prefix):]
            index = list(FILES).index(path)
            if "raw" in (self.headers.get("Accept") or ""):
                return self.reply(200, FILES[path], "text/plain; charset=utf-8", {"ETag": f'"sha{index}"'})
            entry = {"name": os.path.basename(path), "path": path, "sha": f"sha{index}", "type": "file",
                     "size": len(FILES[path])}
            return self.reply(200, json.dumps(entry))
        return self.reply(404, json.dumps({"message": "Not Found"}))

    def reply(self, status, body, content_type="application/json; charset=utf-8", headers=None):
        data = body.encode()
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(data)))
        for name, value in {**RATE_LIMIT, **(headers or {})}.items():
            self.send_header(name, value)
        self.end_headers()
        self.wfile.write(data)

    def log_message(self, *arguments):
        pass


def page_top(window):
    """The top of the document pane: right of the sidebar, left of the outline, below the banner."""
    x, y, width, height = window
    return x + int(width * 0.33), y + int(height * 0.25), x + int(width * 0.78), y + int(height * 0.45)


def ink_bands(pixels, area):
    """The runs of rows in `area` that carry ink: pixels far from the page's background."""
    width, _, rgb = pixels
    left, top, right, bottom = area

    def value(x, y):
        offset = (y * width + x) * 3
        return 0.2126 * rgb[offset] + 0.7152 * rgb[offset + 1] + 0.0722 * rgb[offset + 2]
    base = value(right - 4, bottom - 4)
    bands = []
    for y in range(top, bottom):
        if any(abs(value(x, y) - base) > 60 for x in range(left, right, 2)):
            if bands and bands[-1][1] == y - 1:
                bands[-1][1] = y
            else:
                bands.append([y, y])
    return bands


server = ThreadingHTTPServer(("127.0.0.1", 0), StandIn)
threading.Thread(target=server.serve_forever, daemon=True).start()

try:
    with Journey("library-open-from-github") as journey:
        journey.environment["OSTREL_E2E"] = "1"
        journey.environment["OSTREL_E2E_GITHUB_API"] = f"127.0.0.1:{server.server_address[1]}"
        app = journey.start_app()
        app.wait_until_ready()
        app.wait_for_frame("Ostrel MD")
        app.dismiss_splash()

        open_github_sheet(app)
        entry = app.find(lambda node: node.name == "Repository" and role(node) in ("text", "entry"),
                         "the sheet's repository field")
        centre_click(entry)
        xdotool("type", "--delay", "50", "octo/notes")
        press_key(0xff0d)

        # The repository page lists the markdown files; README.md opens in the window.
        readme = app.find(lambda node: node.name == "README.md" and role(node) == "list item",
                          "README.md among the repository's files")
        check(find_all(app.accessible(), lambda node: node.name == "docs/guide.md" and role(node) == "list item"),
              "the repository's other markdown file is listed")
        # The picture is taken once the list has stopped moving, as the click after it is aimed.
        settled_extents(readme)
        screenshot(os.path.join(journey.artifacts, "library-open-from-github-files.png"))
        centre_click(readme)

        document = app.wait_for_frame("README.md")
        wait_until(lambda: not find_all(app.accessible(), lambda node: node.name == "Open from GitHub"
                                        and role(node) in ("frame", "dialog")), what="the sheet to close")
        # The web view's page gives no accessible text here: the rendered title and paragraph are
        # looked for on the screen, as two bands of ink where the page's top is.
        area = page_top(extents(document))
        wait_until(lambda: len(ink_bands(screen_pixels(), area)) >= 2, timeout=60,
                   what="the document's title and paragraph drawn in the pane")
        check(any("/repos/octo/notes/contents/README.md" in request for request in StandIn.requests),
              f"the document was read from the stand-in: {StandIn.requests}")
        screenshot(os.path.join(journey.artifacts, "library-open-from-github-document.png"))
finally:
    server.shutdown()

"""GitHub sign-in from the Open from GitHub sheet: Cancel while the token is being checked saves
nothing, even when the check then succeeds; a token the service refuses shows its message; the
right token is kept in the Secret Service and the account's repositories are listed.

The GitHub API is stood in for by a small server on this machine, as in open_from_github.py:
the program talks to it only because the journey says so (OSTREL_E2E and OSTREL_E2E_GITHUB_API,
a loopback address), over plain http, which the program allows to loopback only."""

import json
import os
import subprocess
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import urlsplit

from ostrel_e2e import (Journey, check, click, find_all, has_room, key, move_window, role, screenshot, settings_value,
                        settled_extents, type_text, wait_until, window_geometry)

from library_support import centre, centre_click, open_github_sheet, press

GOOD_TOKEN = "github_pat_good"
SLOW_TOKEN = "github_pat_slow"
REPOS = [{"name": "notes", "owner": {"login": "octo"}, "private": False, "default_branch": "main",
          "description": "Notes kept on GitHub"},
         {"name": "diary", "owner": {"login": "octo"}, "private": True, "default_branch": "main"}]
RATE_LIMIT = {"X-RateLimit-Limit": "5000", "X-RateLimit-Remaining": "4990", "X-RateLimit-Reset": str(int(time.time()) + 3600)}
REFUSED = "GitHub did not accept this token."


class StandIn(BaseHTTPRequestHandler):
    """The user and repository list of the API. The slow token's check is held until the
    journey lets it go, and then succeeds."""
    requests = []
    slow_arrived = threading.Event()
    slow_release = threading.Event()
    # Set once the slow check's answer has been written, or the program has hung up on it.
    slow_answered = threading.Event()

    def do_GET(self):
        authorization = self.headers.get("Authorization") or ""
        StandIn.requests.append((self.path, authorization))
        path = urlsplit(self.path).path
        if path == "/user":
            if authorization == f"Bearer {SLOW_TOKEN}":
                StandIn.slow_arrived.set()
                StandIn.slow_release.wait(timeout=120)
                try:
                    return self.reply(200, json.dumps({"login": "slowpoke"}))
                finally:
                    StandIn.slow_answered.set()
            if authorization == f"Bearer {GOOD_TOKEN}":
                return self.reply(200, json.dumps({"login": "octo"}))
            return self.reply(401, json.dumps({"message": "Bad credentials"}))
        if path == "/user/repos" and authorization == f"Bearer {GOOD_TOKEN}":
            return self.reply(200, json.dumps(REPOS))
        if path == "/user/repos":
            return self.reply(401, json.dumps({"message": "Requires authentication"}))
        return self.reply(404, json.dumps({"message": "Not Found"}))

    def reply(self, status, body):
        data = body.encode()
        try:
            self.send_response(status)
            self.send_header("Content-Type", "application/json; charset=utf-8")
            self.send_header("Content-Length", str(len(data)))
            for name, value in RATE_LIMIT.items():
                self.send_header(name, value)
            self.end_headers()
            self.wfile.write(data)
        except OSError:
            pass  # the program gave up on the request: a cancelled check

    def log_message(self, *arguments):
        pass


def stored_token():
    """The token the program keeps in the Secret Service of the private session; None without one."""
    found = subprocess.run(["secret-tool", "lookup", "service", "org.ostrelmd.OstrelMD.github", "account", "token"],
                           stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=30)
    return found.stdout if found.returncode == 0 and found.stdout else None


def sign_in_sheet(app):
    """The sign-in sheet, moved off the Open from GitHub sheet (nothing places windows on this
    display) so that both show in the screenshots."""
    sheet = app.find(lambda node: node.name == "Sign In to GitHub" and role(node) in ("frame", "dialog"), "the sign-in sheet")
    move_window("Sign In to GitHub", 620, 240)
    return sheet


def sign_in_sheet_gone(app):
    return not find_all(app.accessible(), lambda node: node.name == "Sign In to GitHub" and role(node) in ("frame", "dialog"))


def offer(app):
    return app.find(lambda node: role(node) in ("push button", "button") and node.name == "Sign In to See Your Repositories\u2026"
                    and has_room(node), "the sheet's offer to sign in")


def enter_token(app, token):
    """Types the token into the sign-in sheet's field, replacing what it held."""
    field = app.find(lambda node: node.name == "Personal access token" and role(node) in ("password text", "text", "entry")
                     and has_room(node), "the token field")
    # The toolkit places the field within its sheet, which was moved: the sheet's place is added.
    left, top, _, _ = window_geometry("Sign In to GitHub")
    x, y = centre(field)
    click(left + x, top + y)
    key("ctrl+a")
    type_text(token)


def listed_repo(app, name):
    return find_all(app.accessible(), lambda node: node.name == name and role(node) == "list item" and has_room(node))


server = ThreadingHTTPServer(("127.0.0.1", 0), StandIn)
server.daemon_threads = True
threading.Thread(target=server.serve_forever, daemon=True).start()

try:
    with Journey("library-github-sign-in") as journey:
        journey.environment["OSTREL_E2E"] = "1"
        journey.environment["OSTREL_E2E_GITHUB_API"] = f"127.0.0.1:{server.server_address[1]}"
        check(stored_token() is None, "the private keyring starts without a token")
        app = journey.start_app()
        app.wait_until_ready()
        app.wait_for_frame("Ostrel MD")
        app.dismiss_splash()
        open_github_sheet(app)

        # Cancel while the service is still checking the token: nothing is kept, even though the
        # check succeeds after the sheet has gone.
        centre_click(offer(app))
        sign_in_sheet(app)
        enter_token(app, SLOW_TOKEN)
        press(app, "Sign In", "the sign-in sheet's Sign In button")
        wait_until(StandIn.slow_arrived.is_set, what="the token's check to reach the stand-in")
        app.find(lambda node: node.name == "Checking the token" and has_room(node), "the sheet's progress indicator")
        screenshot(os.path.join(journey.artifacts, "library-github-sign-in-checking.png"))
        press(app, "Cancel", "the sign-in sheet's Cancel button")
        wait_until(lambda: sign_in_sheet_gone(app), what="the sign-in sheet to close")
        StandIn.slow_release.set()
        wait_until(StandIn.slow_answered.is_set, what="the stand-in to answer the cancelled check")
        check(stored_token() is None, "a cancelled sign-in kept no token")
        check(settings_value("github.login") is None, "a cancelled sign-in stored no login")
        offer(app)
        check(not find_all(app.accessible(), lambda node: node.name == "Your Repositories" and has_room(node)),
              "the sheet still shows the account signed out")

        # A token the service refuses: its message, and still nothing kept.
        centre_click(offer(app))
        sign_in_sheet(app)
        enter_token(app, "github_pat_wrong")
        press(app, "Sign In", "the sign-in sheet's Sign In button")
        app.find(lambda node: node.name == REFUSED and role(node) == "label" and has_room(node), "the refusal's message")
        screenshot(os.path.join(journey.artifacts, "library-github-sign-in-refused.png"))
        check(stored_token() is None, "a refused token is not kept")
        # The cancelled check's success was answered before this refusal, which the sheet shows:
        # had the program taken that success, it would have kept it by now.
        check(settings_value("github.login") is None, "neither the refused nor the cancelled sign-in stored a login")

        # The right token: the sheet closes, the token is in the Secret Service and the sheet
        # lists the account's repositories.
        enter_token(app, GOOD_TOKEN)
        press(app, "Sign In", "the sign-in sheet's Sign In button")
        wait_until(lambda: sign_in_sheet_gone(app), what="the sign-in sheet to close after signing in")
        wait_until(lambda: listed_repo(app, "octo/notes") and listed_repo(app, "octo/diary, private"),
                   what="the account's repositories listed in the sheet")
        check(stored_token() == GOOD_TOKEN, f"the Secret Service holds the token: {stored_token()!r}")
        wait_until(lambda: settings_value("github.login") == "octo", what="the login remembered in the settings")
        check(any(path.startswith("/user/repos") and authorization == f"Bearer {GOOD_TOKEN}"
                  for path, authorization in StandIn.requests), f"the repositories were asked for with the token: {StandIn.requests}")
        check(not any(node for node in find_all(app.accessible(), lambda node: node.name == "Sign In to See Your Repositories\u2026"
                                                and has_room(node))), "the offer to sign in is gone")
        settled_extents(listed_repo(app, "octo/notes")[0], what="the listed repository")
        screenshot(os.path.join(journey.artifacts, "library-github-sign-in-repositories.png"))
finally:
    StandIn.slow_release.set()
    server.shutdown()

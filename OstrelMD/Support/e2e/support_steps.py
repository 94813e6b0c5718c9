"""Steps of the support journeys: a stand-in of the service, and writing a request through to the sent view."""

import json
import os
import subprocess

import contextlib

from ostrel_e2e import check, click, do_action, role, wait_until, settled_extents

import pyatspi


def showing(node):
    # The toolkit reports a hidden widget without the visible state (it has no "showing").
    try:
        return node.getState().contains(pyatspi.STATE_VISIBLE)
    except Exception:
        return False


def control(app, identifier):
    return app.find(lambda node: node.description == identifier and showing(node), f"the control {identifier}")


def type_into(app, identifier, text):
    """Clicks into the field, as a person would, and types."""
    field = control(app, identifier)
    x, y, width, height = settled_extents(field)
    click(x + min(width // 2, 40), y + height // 2)
    subprocess.run(["xdotool", "type", "--delay", "15", text], check=True, stdin=subprocess.DEVNULL,
                   capture_output=True, timeout=60)


def sensitive(node):
    try:
        return node.getState().contains(pyatspi.STATE_SENSITIVE)
    except Exception:
        return False


def press(app, identifier):
    button = control(app, identifier)
    wait_until(lambda: sensitive(button), what=f"{identifier} to be enabled")
    do_action(button, "click")


@contextlib.contextmanager
def support_service(journey):
    """Runs the stand-in of the service; gives its configuration, as a support.json would hold it."""
    standin = subprocess.Popen([os.environ["OSTREL_SUPPORT_STANDIN"]], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                               stderr=journey.log, text=True)
    try:
        config = json.loads(standin.stdout.readline())
        check(config["gateway"].startswith("http://127.0.0.1:"), f"a loopback stand-in: {config}")
        yield config
    finally:
        standin.stdin.close()
        standin.wait(timeout=10)


def write_and_send(app):
    """Writes a request in the open window, confirms the emailed code and checks the sent view."""
    type_into(app, "support.subject", "Export fails")
    type_into(app, "support.message", "Exporting to PDF stops halfway.")
    type_into(app, "support.email", "ann@example.com")
    press(app, "support.send")

    # The code has been asked for once the primary button confirms.
    app.find(lambda node: node.description == "support.send" and node.name == "Confirm and Send",
             "the code step")
    code_text = app.find(lambda node: role(node) == "label" and (node.name or "").startswith("Enter the six-digit code"),
                         "the code step's text")
    check("ann@example.com" in code_text.name, f"the code step names the address: {code_text.name}")
    type_into(app, "support.code", "123456")
    # Return is the primary button.
    wait_until(lambda: sensitive(control(app, "support.send")), what="Confirm and Send to be enabled")
    subprocess.run(["xdotool", "key", "Return"], check=True, stdin=subprocess.DEVNULL, capture_output=True, timeout=30)

    reference = control(app, "support.reference")
    check(reference.name == "Your reference is SUP-0001.", f"the sent view: {reference.name}")
    on_its_way = app.find(lambda node: (node.name or "").startswith("An email with it is on its way to"),
                          "the line about the e-mail")
    check("ann@example.com" in on_its_way.name, on_its_way.name)


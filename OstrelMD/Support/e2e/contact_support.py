"""Write a support request, receive the code from the service, confirm it, send, see the sent view."""

import json

from ostrel_e2e import Journey, wait_until
from support_steps import press, support_service, write_and_send

with Journey("support-contact") as journey:
    with support_service(journey) as config:
        app = journey.start_app(journey.file("support.json", json.dumps(config)))
        app.wait_until_ready()
        app.wait_for_frame("Contact Support")
        write_and_send(app)
        press(app, "support.done")
        wait_until(lambda: not app.is_running(), what="the program to end with its window")

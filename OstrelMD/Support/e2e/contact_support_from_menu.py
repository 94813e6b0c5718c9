"""From the Help menu of the application: write a support request, confirm the emailed code, send,
see the sent view, and close it with Done. The form's switch and fields are named once for screen readers,
and its topic's choices each by their text."""

import json
import os

from ostrel_e2e import Journey, check, check_choice_popup, wait_until
from support_steps import control, press, support_service, write_and_send

with Journey("support-from-menu") as journey:
    with support_service(journey) as config:
        # The service's addresses come with the application, beside the program.
        bundled = os.path.join(os.path.dirname(os.path.dirname(os.environ["OSTREL_APP"])), "share", "ostrelmd",
                               "support.json")
        os.makedirs(os.path.dirname(bundled), exist_ok=True)
        with open(bundled, "w") as handle:
            json.dump(config, handle)
        try:
            app = journey.start_app()
            app.wait_until_ready()
            reader = app.wait_for_frame("Ostrel MD")
            app.dismiss_splash()
            app.choose_menu("Help", "Contact Support…", frame=reader)
            app.wait_for_frame("Contact Support")
            for identifier, name in (("support.includesInfo", "Include support info"), ("support.subject", "Subject")):
                named = control(app, identifier).name
                check(named == name, f"{identifier} is named once: {named!r}")
            # The topic's choices are each read by their text, the list open and closed again.
            topic = control(app, "support.topic")
            check(topic.name == "Topic", f"the topic row is named Topic: {topic.name!r}")
            check_choice_popup(app, topic, "the support form's Topic row",
                               os.path.join(journey.artifacts, "support-from-menu-topic-open.png"))
            write_and_send(app)
            press(app, "support.done")
            wait_until(lambda: "Contact Support" not in app.frame_titles(), what="the support window to close")
        finally:
            os.remove(bundled)

"""Steps the export journeys share: the export sheet's buttons."""

from ostrel_e2e import find_all, role, wait_until


def sheet_button(sheet, name):
    return wait_until(lambda: next(iter(find_all(sheet, lambda node: role(node) == "push button" and node.name == name)), None),
                      what=f"the sheet's {name} button")

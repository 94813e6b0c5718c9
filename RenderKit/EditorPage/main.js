// The editor page's script. Its display-free half is also reachable as OstrelEditorCore, which
// the round-trip tests drive under node.
import { EditorState, TextSelection } from "prosemirror-state";
import { schema } from "./schema.js";
import { EditorDocument, markdown } from "./document.js";
import { runCommand } from "./commands.js";
import { clearFind, find, findMatches, findPlugin } from "./find.js";
import { startPage } from "./page.js";
import { history, undo } from "prosemirror-history";
import { ownStepPlugin, readClosingStep } from "./steps.js";
import { keyOrder } from "./keyorder.js";

globalThis.OstrelEditorCore = {
  schema, EditorDocument, markdown, EditorState, TextSelection, runCommand, findMatches, findPlugin, find, clearFind,
  history, undo, ownStepPlugin, readClosingStep, keyOrder,
};

if (typeof document !== "undefined" && document.getElementById("editor")) startPage();

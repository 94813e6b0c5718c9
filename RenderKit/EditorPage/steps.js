// Formatting commands as undo steps of their own. The history joins a change made within its
// grouping delay next to the one before (a word typed, then made bold), so one undo took both;
// the group is closed before the command's change and again after it, so that the typing after
// it starts a group of its own too. A mark toggled with nothing selected changes no text, only
// the marks the next typing takes, but that typing is still an undo step of its own: the word
// typed bold is taken back without the plain text typed just before the toggle.
import { Plugin } from "prosemirror-state";
import { closeHistory } from "prosemirror-history";

const ownStep = "ostrelOwnStep";

// Closes the history's group after each transaction marked as a step of its own.
export function ownStepPlugin() {
  return new Plugin({
    appendTransaction(transactions, _, state) {
      return transactions.some((tr) => tr.getMeta(ownStep)) ? closeHistory(state.tr) : null;
    },
  });
}

// The document read through `read`, with the typing's group closed there. Read so for a save,
// typing straight after the save is an undo step of its own, and Undo stops at the text saved
// instead of taking both sides of the save.
export function readClosingStep(state, dispatch, read) {
  dispatch(closeHistory(state.tr));
  return read(state.doc);
}

// `command` with each change it makes marked as an undo step of its own.
export function asOwnStep(command) {
  return (state, dispatch, view) =>
    command(state, dispatch && ((tr) => dispatch(tr.docChanged || tr.storedMarksSet ? closeHistory(tr).setMeta(ownStep, true) : tr)), view);
}

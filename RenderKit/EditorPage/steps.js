// Formatting commands as undo steps of their own. The history joins a change made within its
// grouping delay next to the one before (a word typed, then made bold), so one undo took both;
// the group is closed before the command's change and again after it, so that the typing after
// it starts a group of its own too.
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

// `command` with each change it makes marked as an undo step of its own.
export function asOwnStep(command) {
  return (state, dispatch, view) =>
    command(state, dispatch && ((tr) => dispatch(tr.docChanged ? closeHistory(tr).setMeta(ownStep, true) : tr)), view);
}

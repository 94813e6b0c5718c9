// Find in the editor: matches are decorations, never document changes.
import { Plugin, PluginKey, TextSelection } from "prosemirror-state";
import { Decoration, DecorationSet } from "prosemirror-view";

export const findKey = new PluginKey("find");

const maximumQuery = 1000;
const maximumMatches = 10000;

export function findMatches(doc, query) {
  const matches = [];
  if (typeof query !== "string" || query.length === 0) return matches;
  const needle = query.slice(0, maximumQuery).toLocaleLowerCase();
  doc.descendants((node, pos) => {
    if (matches.length >= maximumMatches) return false;
    if (!node.isTextblock) return true;
    let text = "";
    const offsets = [];
    node.forEach((child, offset) => {
      const piece = child.isText ? child.text : "\ufffc";
      for (let i = 0; i < piece.length; i++) offsets.push(pos + 1 + offset + i);
      text += piece;
    });
    // Where lower-casing changes the length, offsets would drift: match that block exactly.
    const lowered = text.toLocaleLowerCase();
    const exact = lowered.length !== text.length;
    const haystack = exact ? text : lowered;
    const sought = exact ? query.slice(0, maximumQuery) : needle;
    for (let at = haystack.indexOf(sought); at >= 0 && matches.length < maximumMatches;
      at = haystack.indexOf(sought, at + sought.length)) {
      matches.push({ from: offsets[at], to: offsets[at + sought.length - 1] + 1 });
    }
    return false;
  });
  return matches;
}

function decorations(doc, find) {
  if (find.matches.length === 0) return DecorationSet.empty;
  return DecorationSet.create(doc, find.matches.map((match, index) =>
    Decoration.inline(match.from, match.to, { class: index === find.index ? "find-match find-current" : "find-match" })));
}

// `hasKeyboard` tells whether the editor has the keyboard. While the find bar has it, the page
// still reads selection changes the browser raises as the matches are drawn, and such a change
// is not the person's: closing the search puts the caret back where it was all the same.
export function findPlugin(hasKeyboard = () => true) {
  return new Plugin({
    key: findKey,
    state: {
      init: () => ({ query: "", matches: [], index: -1, before: null, chosen: false }),
      apply(tr, find, _, state) {
        const set = tr.getMeta(findKey);
        if (set) return set;
        const chosen = find.chosen || (Boolean(find.before) && (tr.docChanged || tr.selectionSet) && hasKeyboard());
        if (!tr.docChanged) return chosen === find.chosen ? find : Object.assign({}, find, { chosen });
        const before = find.before && { anchor: tr.mapping.map(find.before.anchor), head: tr.mapping.map(find.before.head) };
        if (!find.query) return Object.assign({}, find, { before, chosen });
        const matches = findMatches(state.doc, find.query);
        return { query: find.query, matches, index: matches.length ? Math.min(Math.max(find.index, 0), matches.length - 1) : -1, before, chosen };
      },
    },
    props: {
      decorations: (state) => decorations(state.doc, findKey.getState(state)),
    },
  });
}

function result(find) {
  return { count: find.matches.length, index: find.index };
}

function show(view, find) {
  const tr = view.state.tr.setMeta(findKey, find);
  if (find.index >= 0) {
    const match = find.matches[find.index];
    tr.setSelection(TextSelection.create(tr.doc, match.from, match.to)).scrollIntoView();
  }
  view.dispatch(tr);
  return result(find);
}

// Where the person was before the search moved the selection onto a match: closing the
// search goes back there, so what is typed next does not replace the match.
function selectionBefore(view) {
  const current = findKey.getState(view.state);
  if (current.before) return current.before;
  const { anchor, head } = view.state.selection;
  return { anchor, head };
}

export function find(view, query) {
  const text = typeof query === "string" ? query : "";
  const matches = findMatches(view.state.doc, text);
  const current = findKey.getState(view.state);
  return show(view, { query: text, matches, index: matches.length ? 0 : -1, before: selectionBefore(view), chosen: Boolean(current.before && current.chosen) });
}

export function step(view, by) {
  const current = findKey.getState(view.state);
  if (current.matches.length === 0) return result(current);
  const count = current.matches.length;
  return show(view, Object.assign({}, current, { index: (current.index + by + count) % count }));
}

export function clearFind(view) {
  const current = findKey.getState(view.state);
  const tr = view.state.tr.setMeta(findKey, { query: "", matches: [], index: -1, before: null, chosen: false });
  // A selection the person made meanwhile stays; only the one the search put on a match goes.
  const match = current.index >= 0 ? current.matches[current.index] : null;
  const { from, to } = view.state.selection;
  if (current.before && match && ((from === match.from && to === match.to) || !current.chosen)) {
    const size = tr.doc.content.size;
    const clamp = (pos) => Math.min(Math.max(pos, 0), size);
    tr.setSelection(TextSelection.between(tr.doc.resolve(clamp(current.before.anchor)), tr.doc.resolve(clamp(current.before.head))));
  }
  view.dispatch(tr);
}

// Find in the editor: matches are decorations, never document changes.
import { Plugin, PluginKey, TextSelection } from "prosemirror-state";
import { Decoration, DecorationSet } from "prosemirror-view";

export const findKey = new PluginKey("find");

// `origin` is the selection the search began from, given back when a query matches nothing: the
// person's place, not the last match of an earlier query.
const closed = { query: "", matches: [], index: -1, chosen: false, origin: null };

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
// is not the person's: closing the search leaves the match selected all the same.
export function findPlugin(hasKeyboard = () => true) {
  return new Plugin({
    key: findKey,
    state: {
      init: () => closed,
      apply(tr, find, _, state) {
        const set = tr.getMeta(findKey);
        if (set) return set;
        const searching = find.index >= 0 || find.origin !== null;
        const chosen = find.chosen || (searching && (tr.docChanged || tr.selectionSet) && hasKeyboard());
        const origin = find.origin && tr.docChanged
          ? { anchor: tr.mapping.map(find.origin.anchor), head: tr.mapping.map(find.origin.head) } : find.origin;
        if (!tr.docChanged || !find.query) {
          return chosen === find.chosen && origin === find.origin ? find : Object.assign({}, find, { chosen, origin });
        }
        const matches = findMatches(state.doc, find.query);
        return { query: find.query, matches, index: matches.length ? Math.min(Math.max(find.index, 0), matches.length - 1) : -1, chosen, origin };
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

function originSelection(doc, origin) {
  const clamp = (position) => Math.min(Math.max(position, 0), doc.content.size);
  return TextSelection.between(doc.resolve(clamp(origin.anchor)), doc.resolve(clamp(origin.head)));
}

function show(view, find) {
  const tr = view.state.tr.setMeta(findKey, find);
  if (find.index >= 0) {
    const match = find.matches[find.index];
    tr.setSelection(TextSelection.create(tr.doc, match.from, match.to)).scrollIntoView();
  } else if (find.origin && !find.chosen) {
    tr.setSelection(originSelection(tr.doc, find.origin));
  }
  view.dispatch(tr);
  return result(find);
}

export function find(view, query) {
  const text = typeof query === "string" ? query : "";
  const matches = findMatches(view.state.doc, text);
  const current = findKey.getState(view.state);
  const { anchor, head } = view.state.selection;
  // A place the person chose during the search is where the next query begins from.
  const origin = current.origin && !current.chosen ? current.origin : { anchor, head };
  return show(view, { query: text, matches, index: matches.length ? 0 : -1, chosen: false, origin });
}

export function step(view, by) {
  const current = findKey.getState(view.state);
  if (current.matches.length === 0) return result(current);
  const count = current.matches.length;
  return show(view, Object.assign({}, current, { index: (current.index + by + count) % count }));
}

// Closing the search leaves the selection on the match it was at, as the source editor's find
// leaves it, so the person carries on from there; with no match, where the search began; a place
// the person chose meanwhile stays.
export function clearFind(view) {
  const current = findKey.getState(view.state);
  const tr = view.state.tr.setMeta(findKey, closed);
  const match = current.index >= 0 ? current.matches[current.index] : null;
  if (match && !current.chosen) tr.setSelection(TextSelection.create(tr.doc, match.from, match.to));
  else if (!match && current.origin && !current.chosen) tr.setSelection(originSelection(tr.doc, current.origin));
  view.dispatch(tr);
}

// Paragraph focus: every top-level block but the one holding the caret is faded. Display only.
import { Plugin, PluginKey } from "prosemirror-state";
import { Decoration, DecorationSet } from "prosemirror-view";

export const focusKey = new PluginKey("focus");

export function focusPlugin() {
  return new Plugin({
    key: focusKey,
    state: {
      init: () => ({ on: false, fade: 0.35 }),
      apply: (tr, value) => tr.getMeta(focusKey) || value,
    },
    props: {
      decorations(state) {
        const focus = focusKey.getState(state);
        if (!focus.on) return DecorationSet.empty;
        const caret = state.selection.$head.index(0);
        const faded = [];
        state.doc.forEach((node, offset, index) => {
          if (index !== caret) {
            faded.push(Decoration.node(offset, offset + node.nodeSize, { class: "faded", style: "opacity: " + focus.fade }));
          }
        });
        return DecorationSet.create(state.doc, faded);
      },
    },
  });
}

export function setFocus(view, on, fade) {
  const opacity = Number(fade);
  const value = { on: on === true, fade: Number.isFinite(opacity) ? Math.min(1, Math.max(0, opacity)) : 0.35 };
  view.dispatch(view.state.tr.setMeta(focusKey, value));
}

// The editor page: the editor view, the page's OstrelEditor object and the appearance call it
// shares with the reader page. Reports go to the bridge script as DOM events.
import { EditorState, TextSelection } from "prosemirror-state";
import { EditorView } from "prosemirror-view";
import { history, undo, redo, undoDepth, redoDepth } from "prosemirror-history";
import { keymap } from "prosemirror-keymap";
import { baseKeymap, toggleMark } from "prosemirror-commands";
import { splitListItem, liftListItem, sinkListItem } from "prosemirror-schema-list";
import { tableEditing, goToNextCell } from "prosemirror-tables";
import { schema } from "./schema.js";
import { EditorDocument } from "./document.js";
import { runCommand } from "./commands.js";
import { findPlugin, find, step, clearFind } from "./find.js";
import { focusPlugin, setFocus } from "./focus.js";
import { asOwnStep, ownStepPlugin, readClosingStep } from "./steps.js";
import { keyOrder } from "./keyorder.js";

function report(message) {
  const text = JSON.stringify(message);
  document.dispatchEvent(new CustomEvent("ostrelmd-report", { detail: text }));
}

function isRemoteOrInline(source) {
  return /^(https:|data:|ostrelmd-asset:)/i.test(source);
}

function imageURL(source) {
  if (isRemoteOrInline(source)) return source;
  return "ostrelmd-asset://doc/image?p=" + encodeURIComponent(source);
}

function imageView(node) {
  const image = document.createElement("img");
  image.setAttribute("src", imageURL(node.attrs.src));
  image.setAttribute("data-source", node.attrs.src);
  image.setAttribute("alt", node.attrs.alt || "");
  if (node.attrs.title) image.setAttribute("title", node.attrs.title);
  return { dom: image };
}

function setAppearance(values) {
  values = values || {};
  const root = document.documentElement;
  root.setAttribute("data-theme", values.theme === "dark" ? "dark" : "light");
  const size = Number(values.fontSize);
  if (Number.isFinite(size) && size > 0) root.style.setProperty("--font-size", size + "px");
  if (typeof values.bodyFont === "string") root.style.setProperty("--body-font", values.bodyFont);
  if (typeof values.codeFont === "string") root.style.setProperty("--code-font", values.codeFont);
  const colours = values.palette && values.palette[values.theme === "dark" ? "dark" : "light"];
  const properties = { background: "--page-background", raised: "--raised-background", link: "--link" };
  for (const name of Object.keys(properties)) {
    if (colours && typeof colours[name] === "string") root.style.setProperty(properties[name], colours[name]);
    else root.style.removeProperty(properties[name]);
  }
}

// What a key pressed before the page has its document types, as the native side's typing input;
// null for a key left to the browser and the window (shortcuts, input methods, moves).
function earlyInput(event) {
  if (event.isComposing || event.keyCode === 229 || event.altKey || event.metaKey) return null;
  if (event.ctrlKey) {
    if (event.shiftKey) return null;
    if (event.key === "End") return { key: "TextEnd" };
    if (event.key === "Home") return { key: "TextStart" };
    return null;
  }
  if (event.key === "Enter" || event.key === "Backspace") return { key: event.key };
  if ([...event.key].length === 1) return { text: event.key };
  return null;
}

export function startPage() {
  const host = document.getElementById("editor");
  const frontMatter = document.getElementById("front-matter");
  const source = new EditorDocument();
  let remembered = null;
  // The block at the top and the page's width, taken as the page scrolls: by the time its place is
  // asked the page may already be narrowed for what comes in its place, its text wrapped anew
  // under the same scroll offset.
  let topAtScroll = { block: -1, width: 0 };
  let focusSettings = { on: false, fade: 0.35 };

  // Ctrl+Home and Ctrl+End are the page's own moves: the engine's own is lost for the key that
  // reaches the page just as its editor takes the keyboard.
  const toTextEdge = (atEnd) => (state, dispatch) => {
    const selection = atEnd ? TextSelection.atEnd(state.doc) : TextSelection.atStart(state.doc);
    if (dispatch) dispatch(state.tr.setSelection(selection).scrollIntoView());
    return true;
  };
  const keys = {
    "Mod-Home": toTextEdge(false),
    "Mod-End": toTextEdge(true),
    "Mod-z": undo,
    "Shift-Mod-z": redo,
    "Mod-y": redo,
    "Mod-b": asOwnStep(toggleMark(schema.marks.strong)),
    "Mod-i": asOwnStep(toggleMark(schema.marks.em)),
    "Mod-`": asOwnStep(toggleMark(schema.marks.code)),
    Enter: splitListItem(schema.nodes.list_item),
    Tab: (state, dispatch) => goToNextCell(1)(state, dispatch) || asOwnStep(sinkListItem(schema.nodes.list_item))(state, dispatch),
    "Shift-Tab": (state, dispatch) =>
      goToNextCell(-1)(state, dispatch) || asOwnStep(liftListItem(schema.nodes.list_item))(state, dispatch),
    Escape: () => {
      report({ type: "escape" });
      return true;
    },
  };
  // The editor has the keyboard, not the find bar beside the page (the page keeps its focused
  // element while the window's keyboard is elsewhere), and the person has pressed a key or the
  // pointer in it since the search last moved: the keyboard coming back on Escape makes the
  // browser raise a selection change of its own, which on a busy machine comes before the search
  // is cleared.
  let personActed = false;
  const order = keyOrder((run, delay) => {
    const timer = setTimeout(run, delay);
    return () => clearTimeout(timer);
  });
  // Counted before any other listener sees the event, the editor's own keys included.
  for (const type of ["keydown", "keyup"]) window.addEventListener(type, () => order.keyEvent(), true);
  // Keys and presses that reach the page before its document would go into the empty editor that
  // the document then replaces: they are kept and given once it is there. A key that reaches the
  // page while the editor lacks the keyboard (the native side gives it a moment later) gives it first.
  let hasDocument = false;
  const early = [];
  window.addEventListener("keydown", (event) => {
    if (hasDocument) {
      if (!view.hasFocus()) view.focus();
      return;
    }
    const input = earlyInput(event);
    if (!input) return;
    event.preventDefault();
    event.stopImmediatePropagation();
    early.push(input);
  }, true);
  window.addEventListener("mousedown", (event) => {
    if (hasDocument || event.button !== 0) return;
    event.preventDefault();
    event.stopImmediatePropagation();
    early.push({ press: { x: event.clientX, y: event.clientY } });
  }, true);
  for (const type of ["keydown", "pointerdown", "mousedown", "touchstart"])
    host.addEventListener(type, () => { personActed = true; }, true);
  const hasKeyboard = () => personActed && document.hasFocus() && host.contains(document.activeElement);
  const plugins = () => [history(), ownStepPlugin(), keymap(keys), keymap(baseKeymap), tableEditing(), findPlugin(hasKeyboard), focusPlugin()];

  const view = new EditorView(host, {
    state: EditorState.create({ doc: source.load({ source: "", body: "" }), plugins: plugins() }),
    nodeViews: { image: imageView },
    dispatchTransaction(tr) {
      view.updateState(view.state.apply(tr));
      if (tr.docChanged) report({ type: "edited", canUndo: undoDepth(view.state) > 0, canRedo: redoDepth(view.state) > 0 });
    },
    handleDOMEvents: {
      // A press on a task item's box (the item itself, not its text) ticks it.
      mousedown(view, event) {
        const item = event.target;
        if (!item || item.nodeName !== "LI" || !item.classList.contains("task-item")) return false;
        const inside = view.posAtDOM(item, 0);
        const $pos = view.state.doc.resolve(inside);
        for (let depth = $pos.depth; depth > 0; depth--) {
          const node = $pos.node(depth);
          if (node.type !== schema.nodes.list_item) continue;
          if (node.attrs.checked === null) return false;
          const attrs = Object.assign({}, node.attrs, { checked: !node.attrs.checked });
          view.dispatch(view.state.tr.setNodeMarkup($pos.before(depth), null, attrs));
          event.preventDefault();
          return true;
        }
        return false;
      },
      click(_, event) {
        const link = event.target && event.target.closest ? event.target.closest("a[href]") : null;
        if (!link || !(event.ctrlKey || event.metaKey)) return false;
        event.preventDefault();
        report({ type: "link", href: link.getAttribute("href") });
        return true;
      },
    },
  });

  function load(input) {
    input = input && typeof input === "object" ? input : {};
    const doc = source.load(input);
    const state = EditorState.create({ doc, plugins: plugins() });
    view.updateState(state);
    setFocus(view, focusSettings.on, focusSettings.fade);
    remembered = null;
    frontMatter.textContent = source.prefix;
    frontMatter.hidden = source.prefix.length === 0;
    noteTop();
    if (!hasDocument) {
      hasDocument = true;
      if (early.length) type(early.splice(0));
    }
    return true;
  }

  function command(name, value) {
    if (remembered) {
      const { from, to } = remembered;
      const size = view.state.doc.content.size;
      if (from <= size && to <= size) {
        view.dispatch(view.state.tr.setSelection(TextSelection.create(view.state.doc, from, to)));
      }
      remembered = null;
    }
    const done = runCommand(view.state, view.dispatch, name, value);
    view.focus();
    return done;
  }

  // One character before an empty selection in its own block: Backspace inside a block is left to
  // the browser's editing, which typing given by the native side does not go through.
  function deleteBackward() {
    const { $from, empty } = view.state.selection;
    if (!empty || $from.parentOffset === 0) return;
    const before = $from.parent.textBetween(Math.max(0, $from.parentOffset - 2), $from.parentOffset, null, "\ufffc");
    const pair = before.length === 2 && /^[\ud800-\udbff][\udc00-\udfff]$/.test(before);
    const size = pair ? 2 : 1;
    view.dispatch(view.state.tr.delete($from.pos - size, $from.pos));
  }

  // Keys a person typed before the page was ready, at the caret in order: text as typed input,
  // Enter and Backspace through the editor's own keys, the caret sent to the text's start or end
  // or where they pressed the page (x, y in the page's window).
  function type(keys) {
    if (!Array.isArray(keys)) return false;
    for (const key of keys) {
      if (!key || typeof key !== "object") continue;
      if (typeof key.text === "string") {
        if (key.text.length === 0) continue;
        const { from, to } = view.state.selection;
        const handled = view.someProp("handleTextInput", (handle) => handle(view, from, to, key.text));
        if (!handled) view.dispatch(view.state.tr.insertText(key.text, from, to));
      } else if (key.key === "TextStart" || key.key === "TextEnd") {
        toTextEdge(key.key === "TextEnd")(view.state, view.dispatch);
      } else if (key.press && typeof key.press === "object") {
        const { x, y } = key.press;
        if (!Number.isFinite(x) || !Number.isFinite(y)) continue;
        view.focus();
        view.dispatch(view.state.tr.setSelection(caretAt(x, y)));
      } else if (key.key === "Enter" || key.key === "Backspace") {
        const event = new KeyboardEvent("keydown", { key: key.key });
        const handled = view.someProp("handleKeyDown", (handle) => handle(view, event));
        if (!handled && key.key === "Backspace") deleteBackward();
      }
    }
    view.dispatch(view.state.tr.scrollIntoView());
    return true;
  }

  // The top-level block at the top of the window: the first whose bottom is below the height the
  // page keeps free there; -1 at the page's very start, where the front matter shows.
  function topBlock() {
    if (window.scrollY <= 0) return -1;
    const inset = parseFloat(getComputedStyle(document.documentElement).getPropertyValue("--ostrel-top-inset")) || 0;
    const offsets = [];
    view.state.doc.forEach((_, offset) => offsets.push(offset));
    let low = 0;
    let high = offsets.length - 1;
    let found = high;
    while (low <= high) {
      const middle = (low + high) >> 1;
      const dom = view.nodeDOM(offsets[middle]);
      const bottom = dom && dom.getBoundingClientRect ? dom.getBoundingClientRect().bottom : -Infinity;
      if (bottom > inset) {
        found = middle;
        high = middle - 1;
      } else {
        low = middle + 1;
      }
    }
    return found;
  }
  function noteTop() {
    topAtScroll = { block: topBlock(), width: document.documentElement.clientWidth };
  }
  // Where a press at (x, y) in the page's window puts the caret: in the text where it was pressed,
  // below the text at its end, beside it on the nearest line.
  function caretAt(clientX, clientY) {
    const box = view.dom.getBoundingClientRect();
    if (clientY < box.bottom) {
      const x = Math.min(Math.max(clientX, box.left + 1), box.right - 1);
      const y = Math.max(clientY, box.top + 1);
      const at = view.posAtCoords({ left: x, top: y });
      if (at) return TextSelection.near(view.state.doc.resolve(at.pos));
    }
    return TextSelection.atEnd(view.state.doc);
  }
  // A press on the page outside the text (below a short document, in the margins) keeps the
  // keyboard in the editor.
  document.addEventListener("mousedown", (event) => {
    const target = event.target;
    if (event.button !== 0 || !(target instanceof Node) || view.dom.contains(target) || frontMatter.contains(target)) return;
    event.preventDefault();
    view.focus();
    view.dispatch(view.state.tr.setSelection(caretAt(event.clientX, event.clientY)));
  });
  window.addEventListener("scroll", noteTop, { passive: true });
  // At the width it was taken at, the page itself says best (a scroll's event may be still to come).
  function shownTop() {
    const block = document.documentElement.clientWidth === topAtScroll.width ? topBlock() : topAtScroll.block;
    return Math.min(block, view.state.doc.childCount - 1);
  }

  window.OstrelEditor = {
    load,
    // Read for a save with `closesStep`; each edit's read (the word count, the outline) must not
    // cut the typing into steps.
    markdown: (closesStep) => closesStep === true
      ? readClosingStep(view.state, view.dispatch, (doc) => source.markdown(doc))
      : source.markdown(view.state.doc),
    caretInMarkdown: () => source.caretOffset(view.state),
    topLine: () => source.lineOf(view.state.doc, shownTop()),
    command,
    type,
    afterKeys: (count, run, wait) => order.after(count, run, wait),
    rememberSelection() {
      remembered = { from: view.state.selection.from, to: view.state.selection.to };
    },
    focus: () => view.focus(),
    undo: () => undo(view.state, view.dispatch),
    redo: () => redo(view.state, view.dispatch),
    find: (query) => { personActed = false; return find(view, query); },
    findNext: () => { personActed = false; return step(view, 1); },
    findPrevious: () => { personActed = false; return step(view, -1); },
    clearFind: () => clearFind(view),
    setFocus(on, fade) {
      focusSettings = { on, fade };
      setFocus(view, on, fade);
    },
  };
  window.OstrelReader = { setAppearance };
  report({ type: "ready" });
}

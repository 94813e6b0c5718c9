// Formatting commands and find against the bundled editor script, without a page:
//   node editor-logic.js BUNDLE
// Each command case loads a text, selects a range of it, runs one command and compares the
// markdown; each find case compares the matched texts.
"use strict";
const path = require("path");
const assert = require("assert");

require(path.resolve(process.argv[2]));
const core = globalThis.OstrelEditorCore;

// Selection by text: the first occurrence of `select` in the document's text; an empty
// `select` puts the caret at the start of the first block.
function positionsOf(doc, select) {
  if (!select) return [1, 1];
  let found = null;
  doc.descendants((node, pos) => {
    if (found || !node.isText) return !found;
    const at = node.text.indexOf(select);
    if (at >= 0) found = [pos + at, pos + at + select.length];
    return false;
  });
  assert.ok(found, "no text " + JSON.stringify(select));
  return found;
}

function runCase({ text, select, name, value, expected, applies = true }) {
  const editor = new core.EditorDocument();
  const doc = editor.load({ source: text, body: text });
  let state = core.EditorState.create({ doc });
  const [from, to] = positionsOf(doc, select);
  state = state.apply(state.tr.setSelection(core.TextSelection.create(state.doc, from, to)));
  const done = core.runCommand(state, (tr) => { state = state.apply(tr); }, name, value);
  assert.strictEqual(done, applies, name + " applies");
  assert.strictEqual(editor.markdown(state.doc), expected);
}

const cases = [
  { name: "bold", text: "one two three\n\nafter\n", select: "two", expected: "one **two** three\n\nafter\n" },
  { name: "italic", text: "one two\n", select: "two", expected: "one *two*\n" },
  { name: "strikethrough", text: "one two\n", select: "two", expected: "one ~~two~~\n" },
  { name: "code", text: "call f now\n", select: "f", expected: "call `f` now\n" },
  { name: "heading", value: { level: 3 }, text: "Title\n\n\n\nbody\n", select: "Title", expected: "### Title\n\n\n\nbody\n" },
  { name: "heading", value: { level: 9 }, text: "Title\n", select: "Title", expected: "###### Title\n" },
  { name: "paragraph", text: "# Title\n\nbody\n", select: "Title", expected: "Title\n\nbody\n" },
  { name: "bulletedList", text: "item\n", select: "item", expected: "- item\n" },
  { name: "numberedList", text: "item\n", select: "item", expected: "1. item\n" },
  { name: "numberedList", text: "* a\n* b\n", select: "b", expected: "1. a\n2. b\n" },
  { name: "bulletedList", text: "- a\n", select: "a", expected: "a\n" },
  { name: "taskItem", text: "todo\n", select: "todo", expected: "- [ ] todo\n" },
  { name: "taskItem", text: "- [x] done\n", select: "done", expected: "- done\n" },
  { name: "taskItem", text: "- plain\n", select: "plain", expected: "- [ ] plain\n" },
  { name: "quote", text: "said\n", select: "said", expected: "> said\n" },
  { name: "quote", text: "> said\n", select: "said", expected: "said\n" },
  { name: "codeBlock", text: "x = 1\n", select: "x", expected: "```\nx = 1\n```\n" },
  { name: "codeBlock", text: "```js\nx = 1\n```\n", select: "x", expected: "x = 1\n" },
  { name: "divider", text: "above\n", select: "above", expected: "---\n" },
  { name: "table", text: "", select: "", expected: "|  |  |  |\n| --- | --- | --- |\n|  |  |  |\n|  |  |  |\n" },
  { name: "indent", text: "- a\n- b\n", select: "b", expected: "- a\n  - b\n" },
  { name: "outdent", text: "- a\n  - b\n", select: "b", expected: "- a\n- b\n" },
  { name: "link", value: { href: "https://example.com", text: "" }, text: "see docs\n", select: "docs", expected: "see [docs](https://example.com)\n" },
  { name: "link", value: { href: "https://example.com", text: "site" }, text: "see\n", select: "", expected: "[site](https://example.com)see\n" },
  { name: "link", value: { href: "my notes (draft).md", text: "" }, text: "see notes\n", select: "notes", expected: "see [notes](<my notes (draft).md>)\n" },
  { name: "link", value: { text: "no target" }, text: "a\n", select: "a", expected: "a\n", applies: false },
  { name: "image", value: { src: "pics/a b.png", alt: "A [b]" }, text: "x\n", select: "x", expected: "![A \\[b\\]](<pics/a b.png>)\n" },
  { name: "unknown", text: "a\n", select: "a", expected: "a\n", applies: false },
  { name: "toString", text: "a\n", select: "a", expected: "a\n", applies: false },
];

let failures = 0;
for (const c of cases) {
  try {
    runCase(c);
  } catch (error) {
    failures += 1;
    console.log(`FAIL ${c.name} ${JSON.stringify(c.text)}: ${error.message}`);
  }
}
const findCases = [
  { text: "Alpha beta\n\nalpha *ALPHA* alp\n", query: "alpha", expected: ["Alpha", "alpha", "ALPHA"] },
  { text: "one **t**wo\n", query: "two", expected: ["two"] },
  { text: "aaaa\n", query: "aa", expected: ["aa", "aa"] },
  { text: "İstanbul istanbul\n", query: "İst", expected: ["İst"] },
  { text: "text\n", query: "", expected: [] },
  { text: "```\ncode here\n```\n\n<div>raw here</div>\n", query: "here", expected: ["here", "here"] },
];
for (const c of findCases) {
  try {
    const doc = new core.EditorDocument().load({ source: c.text, body: c.text });
    const found = core.findMatches(doc, c.query).map((match) => doc.textBetween(match.from, match.to));
    assert.deepStrictEqual(found, c.expected);
  } catch (error) {
    failures += 1;
    console.log(`FAIL find ${JSON.stringify(c.query)} in ${JSON.stringify(c.text)}: ${error.message}`);
  }
}

// Closing a search: the selection stays on the match the search was at, unless the person chose
// another place meanwhile. While the keyboard is in the find bar, the selection the page reads as
// the matches are drawn (at the match's end) is not the person's.
const closeCases = [
  { name: "nothing chosen", keyboard: false, move: null, expected: "match" },
  { name: "read while the find bar has the keyboard", keyboard: false, move: "matchEnd", expected: "match" },
  { name: "chosen by the person in the editor", keyboard: true, move: "elsewhere", expected: "moved" },
];
for (const c of closeCases) {
  try {
    const text = "# Start. Heron\n\nThe heron waits.\n";
    const doc = new core.EditorDocument().load({ source: text, body: text });
    const caret = positionsOf(doc, "Start")[0];
    const match = positionsOf(doc, "Heron")[0];
    const view = { keyboard: true, state: null, dispatch(tr) { this.state = this.state.apply(tr); } };
    view.state = core.EditorState.create({ doc, plugins: [core.findPlugin(() => view.keyboard)],
      selection: core.TextSelection.create(doc, caret) });
    view.keyboard = false;
    assert.strictEqual(core.find(view, "heron").count, 2);
    view.keyboard = c.keyboard;
    const moved = c.move === "matchEnd" ? match + 5 : positionsOf(doc, "waits")[0];
    if (c.move) view.dispatch(view.state.tr.setSelection(core.TextSelection.create(view.state.doc, moved)));
    core.clearFind(view);
    const { from, to } = view.state.selection;
    assert.deepStrictEqual([from, to], c.expected === "match" ? [match, match + 5] : [moved, moved]);
  } catch (error) {
    failures += 1;
    console.log(`FAIL closing a search, ${c.name}: ${error.message}`);
  }
}

// A query that matches nothing gives back the place the search began from, not the match of an
// earlier query, unless the person chose another place meanwhile; an edit before it moves it along.
const originCases = [
  { name: "a query with no match after one with matches", steps: ["heron", "qqqq"], expected: "caret" },
  { name: "a query with no match alone", steps: ["qqqq"], expected: "caret" },
  { name: "a place chosen before the query with no match", steps: ["heron", "choose", "qqqq"], expected: "moved" },
  { name: "an edit before the place", steps: ["heron", "insert", "qqqq"], expected: "shifted" },
];
for (const c of originCases) {
  try {
    const text = "# Start. Heron\n\nThe heron waits.\n";
    const doc = new core.EditorDocument().load({ source: text, body: text });
    const caret = positionsOf(doc, "Start")[0] + 2;
    const chosen = positionsOf(doc, "waits")[0];
    const view = { keyboard: false, state: null, dispatch(tr) { this.state = this.state.apply(tr); } };
    view.state = core.EditorState.create({ doc, plugins: [core.findPlugin(() => view.keyboard)],
      selection: core.TextSelection.create(doc, caret) });
    for (const step of c.steps) {
      if (step === "choose") {
        view.keyboard = true;
        view.dispatch(view.state.tr.setSelection(core.TextSelection.create(view.state.doc, chosen)));
        view.keyboard = false;
      } else if (step === "insert") {
        view.dispatch(view.state.tr.insertText("ab", 1));
      } else {
        core.find(view, step);
      }
    }
    const expected = { caret, moved: chosen, shifted: caret + 2 }[c.expected];
    for (const when of ["searching", "closed"]) {
      if (when === "closed") core.clearFind(view);
      const { from, to } = view.state.selection;
      assert.deepStrictEqual([from, to], [expected, expected], when);
    }
  } catch (error) {
    failures += 1;
    console.log(`FAIL the place a search began from, ${c.name}: ${error.message}`);
  }
}

// Structural edits: blocks removed, joined or split keep every other block and the blank lines
// between untouched neighbours; reverting the edit gives back the exact text.
const structureText = "# Title\n\n\nfirst para\n\nsecond para\n\n\n\n* item\n* item two\n\ntail\n";
const structureCases = [
  { name: "remove a block", edit: (doc) => blockRange(doc, 2), expected: "# Title\n\n\nfirst para\n\n* item\n* item two\n\ntail\n" },
  { name: "join two paragraphs", edit: (doc) => { const [, end] = blockRange(doc, 1); return [end - 1, end + 1]; },
    expected: "# Title\n\n\nfirst parasecond para\n\n* item\n* item two\n\ntail\n" },
  { name: "split a paragraph", split: (doc) => blockRange(doc, 1)[0] + 6,
    expected: "# Title\n\n\nfirst\n\n para\n\nsecond para\n\n\n\n* item\n* item two\n\ntail\n" },
];

// An editor of `text` with the page's undo history, the caret at its end.
function editorWithHistory(text) {
  const editor = new core.EditorDocument();
  const doc = editor.load({ source: text, body: text });
  const state = core.EditorState.create({ doc, plugins: [core.history(), core.ownStepPlugin()],
    selection: core.TextSelection.atEnd(doc) });
  return { editor, state };
}

function blockRange(doc, index) {
  let from = 0;
  for (let i = 0; i < index; i++) from += doc.child(i).nodeSize;
  return [from, from + doc.child(index).nodeSize];
}

for (const c of structureCases) {
  try {
    const editor = new core.EditorDocument();
    const doc = editor.load({ source: structureText, body: structureText });
    let tr = core.EditorState.create({ doc }).tr;
    if (c.split) tr.split(c.split(doc));
    else tr.delete(...c.edit(doc));
    assert.strictEqual(editor.markdown(tr.doc), c.expected);
    let back = tr.doc;
    for (let i = tr.steps.length - 1; i >= 0; i--) back = tr.steps[i].invert(tr.docs[i]).apply(back).doc;
    assert.strictEqual(editor.markdown(back), structureText);
  } catch (error) {
    failures += 1;
    console.log(`FAIL ${c.name}: ${error.message}`);
  }
}

// The caret's place in the markdown, for the source editor that takes over from the rich text:
// the caret stands at the start of `select` (at its end with `at: "end"`), shown as "|" in the
// expected markdown.
const caretCases = [
  { text: "# Heron\n\nThe heron waits.\n", select: "Her", expected: "# |Heron\n\nThe heron waits.\n" },
  { text: "# Heron\n\nThe heron waits.\n", select: "heron", at: "end", expected: "# Heron\n\nThe heron| waits.\n" },
  { text: "---\ntitle: x\n---\nbody text\n", select: "text", expected: "---\ntitle: x\n---\nbody |text\n" },
  { text: "one **two** three\n", select: "three", expected: "one **two** |three\n" },
  { text: "one\r\n\r\n- a\r\n- b\r\n", select: "b", at: "end", expected: "one\r\n\r\n- a\r\n- b|\r\n" },
  { text: "```\nx = 1\ny = 2\n```\n", select: "y", expected: "```\nx = 1\n|y = 2\n```\n" },
];
for (const c of caretCases) {
  try {
    const editor = new core.EditorDocument();
    const split = c.text.length - (c.text.match(/^---\n[\s\S]*?\n---\n/) || [""])[0].length;
    const doc = editor.load({ source: c.text, body: c.text.slice(c.text.length - split) });
    const [from, to] = positionsOf(doc, c.select);
    const caret = c.at === "end" ? to : from;
    const state = core.EditorState.create({ doc, selection: core.TextSelection.create(doc, caret) });
    const offset = editor.caretOffset(state);
    const markdown = editor.markdown(doc);
    assert.strictEqual(markdown.slice(0, offset) + "|" + markdown.slice(offset), c.expected);
  } catch (error) {
    failures += 1;
    console.log(`FAIL caret at ${JSON.stringify(c.select)} in ${JSON.stringify(c.text)}: ${error.message}`);
  }
}

// The line of the markdown where a top-level block starts, for the reader and the source that
// open where the rich text stood: front matter and blank lines count, a CRLF pair is one break.
const lineCases = [
  { text: "# Heron\n\nThe heron waits.\n\n## Reeds\n", lines: [0, 2, 4] },
  { text: "---\ntitle: x\n---\n# Heron\n\nbody\n", lines: [3, 5] },
  { text: "one\r\n\r\n- a\r\n- b\r\n\r\nlast\r\n", lines: [0, 2, 5] },
  { text: "```\nx = 1\ny = 2\n```\n\n\n\nafter\n", lines: [0, 7] },
];
for (const c of lineCases) {
  try {
    const editor = new core.EditorDocument();
    const split = c.text.length - (c.text.match(/^---\n[\s\S]*?\n---\n/) || [""])[0].length;
    const doc = editor.load({ source: c.text, body: c.text.slice(c.text.length - split) });
    const lines = [];
    doc.forEach((_, __, index) => lines.push(editor.lineOf(doc, index)));
    assert.deepStrictEqual(lines, c.lines);
    assert.strictEqual(editor.lineOf(doc, -1), 0, "before the first block");
  } catch (error) {
    failures += 1;
    console.log(`FAIL lines of ${JSON.stringify(c.text)}: ${error.message}`);
  }
}

// Each formatting command is an undo step of its own, also within the history's grouping delay:
// a word typed, the command, a word typed after it; each undo takes back one of the three.
const stepCases = [
  { name: "bold", select: "two" },
  { name: "italic", select: "two" },
  { name: "code", select: "two" },
  { name: "strikethrough", select: "two" },
  { name: "heading", value: { level: 2 } },
  { name: "codeBlock" },
  { name: "bulletedList" },
  { name: "numberedList" },
  { name: "taskItem" },
  { name: "quote" },
  { name: "link", value: { href: "https://example.com", text: "" }, select: "two" },
  { name: "link", value: { href: "https://example.com", text: "site" } },
  { name: "image", value: { src: "a.png", alt: "A" } },
  { name: "divider" },
];
for (const c of stepCases) {
  try {
    const { editor, state: started } = editorWithHistory("one\n");
    let state = started;
    const dispatch = (tr) => { state = state.apply(tr); };
    const typeAtEnd = (typed) => {
      dispatch(state.tr.setSelection(core.TextSelection.atEnd(state.doc)));
      for (const character of typed) dispatch(state.tr.insertText(character));
    };
    const shown = [editor.markdown(state.doc)];
    typeAtEnd(" two");
    shown.push(editor.markdown(state.doc));
    const [from, to] = c.select ? positionsOf(state.doc, c.select) : [state.selection.from, state.selection.from];
    dispatch(state.tr.setSelection(core.TextSelection.create(state.doc, from, to)));
    assert.ok(core.runCommand(state, dispatch, c.name, c.value), "the command applies");
    shown.push(editor.markdown(state.doc));
    typeAtEnd(" three");
    shown.push(editor.markdown(state.doc));
    assert.strictEqual(new Set(shown).size, shown.length, "each stage changed the text: " + JSON.stringify(shown));
    for (let back = shown.length - 2; back >= 0; back--) {
      assert.ok(core.undo(state, dispatch), "an undo step is left");
      assert.strictEqual(editor.markdown(state.doc), shown[back], "undo " + (shown.length - 1 - back));
    }
  } catch (error) {
    failures += 1;
    console.log(`FAIL ${c.name} as an undo step of its own: ${error.message}`);
  }
}

// A mark toggled with nothing selected goes on the word typed next, and off again mid-word; the
// word typed after the toggle is an undo step of its own, the plain text before it kept.
const toggleCases = [
  { steps: ["bold", "word"], expected: "one x**word**\n" },
  { steps: ["italic", "word"], expected: "one x*word*\n" },
  { steps: ["code", "word"], expected: "one x`word`\n" },
  { steps: ["strikethrough", "word"], expected: "one x~~word~~\n" },
  { steps: ["bold", "wo", "bold", "rd"], expected: "one x**wo**rd\n" },
  { steps: ["italic", "wo", "italic", "rd"], expected: "one x*wo*rd\n" },
  { steps: ["code", "wo", "code", "rd"], expected: "one x`wo`rd\n" },
  { steps: ["strikethrough", "wo", "strikethrough", "rd"], expected: "one x~~wo~~rd\n" },
  { steps: ["bold", "italic", "word"], expected: "one x***word***\n" },
  { steps: ["bold", "wo", "italic", "rd"], expected: "one x**wo*rd***\n" },
];
const toggleNames = new Set(["bold", "italic", "code", "strikethrough"]);
for (const c of toggleCases) {
  try {
    const { editor, state: started } = editorWithHistory("one\n");
    let state = started;
    const dispatch = (tr) => { state = state.apply(tr); };
    const type = (typed) => { for (const character of typed) dispatch(state.tr.insertText(character)); };
    type(" x");
    const typedBefore = editor.markdown(state.doc);
    for (const step of c.steps) {
      if (toggleNames.has(step)) assert.ok(core.runCommand(state, dispatch, step, {}), step + " applies");
      else type(step);
    }
    assert.strictEqual(editor.markdown(state.doc), c.expected);
    // Each piece typed after a toggle is a step of its own; the text typed before stays until
    // the undo after those.
    const pieces = c.steps.filter((step) => !toggleNames.has(step)).length;
    for (let i = 0; i < pieces; i++) assert.ok(core.undo(state, dispatch), "an undo step for each piece typed");
    assert.strictEqual(editor.markdown(state.doc), typedBefore, "the undos take the pieces typed after the toggles");
    assert.ok(core.undo(state, dispatch), "the text typed before is a step");
    assert.strictEqual(editor.markdown(state.doc), "one\n");
  } catch (error) {
    failures += 1;
    console.log(`FAIL toggles with nothing selected ${JSON.stringify(c.steps)}: ${error.message}`);
  }
}

// Reading the markdown (a save) closes the typing's undo step: typing on both sides of the read,
// well within the history's grouping delay, is two steps, and the first undo stops at the text
// read. The read itself adds no step. "\n" ends the paragraph, as Return does.
const readCases = [
  { name: "a word, then a paragraph", before: [" eps"], after: ["\n", "zeta"] },
  { name: "a paragraph, then a word", before: ["\n", "eps"], after: [" zeta"] },
  { name: "within one word", before: [" ep"], after: ["s"] },
  { name: "read twice", before: [" eps"], after: [" zeta"], reads: 2 },
];
for (const c of readCases) {
  try {
    const { editor, state: started } = editorWithHistory("one\n");
    let state = started;
    const dispatch = (tr) => { state = state.apply(tr); };
    const type = (pieces) => {
      for (const piece of pieces) {
        if (piece === "\n") dispatch(state.tr.split(state.selection.from));
        else for (const character of piece) dispatch(state.tr.insertText(character));
      }
    };
    type(c.before);
    let read;
    for (let i = 0; i < (c.reads || 1); i++) read = core.readClosingStep(state, dispatch, (at) => editor.markdown(at));
    assert.strictEqual(read, editor.markdown(state.doc), "the read gives the text");
    type(c.after);
    assert.notStrictEqual(editor.markdown(state.doc), read, "the typing after the read changed the text");
    assert.ok(core.undo(state, dispatch), "the typing after the read is a step");
    assert.strictEqual(editor.markdown(state.doc), read, "the first undo stops at the text read");
    assert.ok(core.undo(state, dispatch), "the typing before the read is a step");
    assert.strictEqual(editor.markdown(state.doc), "one\n");
    assert.ok(!core.undo(state, dispatch), "the read made no step of its own");
  } catch (error) {
    failures += 1;
    console.log(`FAIL typing on both sides of a read, ${c.name}: ${error.message}`);
  }
}

// A call from the native side waits for the key events handed on before it; it runs once the
// last of them has acted (at the next event's start, or just after that event), at once when
// the page has seen them all, and after its longest wait when they never come.
const orderCases = [
  { name: "keys seen already", steps: ["key", "key", "call 2 a"], expected: ["key1", "key2", "a"] },
  { name: "a key still on its way", steps: ["key", "call 2 a", "key", "tick"], expected: ["key1", "key2", "a"] },
  { name: "the next key comes first", steps: ["call 1 a", "key", "key"], expected: ["key1", "a", "key2"] },
  { name: "calls keep their order", steps: ["call 1 a", "call 1 b", "key", "tick"], expected: ["key1", "a", "b"] },
  { name: "a count that never comes", steps: ["call 3 a", "key", "tick", "late", "call 3 b"], expected: ["key1", "a", "b"] },
  { name: "the page saw more, then one more is on its way", steps: ["key", "key", "key", "call 1 a", "call 2 b", "key", "tick"],
    expected: ["key1", "key2", "key3", "a", "key4", "b"] },
  { name: "no count", steps: ["call x a"], expected: ["a"] },
  // A save waits longer than a command for its keys; a wait that is no number is the longest.
  { name: "a call's own longest wait", steps: ["call 3 a 3000", "call 3 b", "call 3 c x"], expected: [],
    waits: [3000, 1000, 1000] },
];
for (const c of orderCases) {
  try {
    const ran = [];
    let timers = [];
    const schedule = (run, delay) => {
      const timer = { run, delay, live: true };
      timers.push(timer);
      return () => { timer.live = false; };
    };
    const order = core.keyOrder(schedule, 1000);
    let keys = 0;
    const fire = (late) => {
      const due = timers.filter((timer) => timer.live && (late || timer.delay === 0));
      timers = timers.filter((timer) => !due.includes(timer));
      for (const timer of due) timer.run();
    };
    for (const step of c.steps) {
      const [kind, count, name, wait] = step.split(" ");
      if (kind === "key") {
        order.keyEvent();
        ran.push("key" + ++keys);
      } else if (kind === "call") {
        order.after(count === "x" ? "x" : Number(count), () => ran.push(name),
          wait === undefined ? undefined : wait === "x" ? "x" : Number(wait));
      } else {
        fire(kind === "late");
      }
    }
    assert.deepStrictEqual(ran, c.expected);
    if (c.waits) assert.deepStrictEqual(timers.filter((timer) => timer.delay > 0).map((timer) => timer.delay), c.waits);
  } catch (error) {
    failures += 1;
    console.log(`FAIL key order, ${c.name}: ${error.message}`);
  }
}

const total = cases.length + findCases.length + closeCases.length + originCases.length + structureCases.length + caretCases.length + lineCases.length
  + stepCases.length + toggleCases.length + readCases.length + orderCases.length;
console.log(`${total - failures} of ${total} command, find, closing, structure, caret, line, undo step, toggle, read and key order cases pass`);
process.exit(failures === 0 ? 0 : 1);

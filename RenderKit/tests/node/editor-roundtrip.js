// Rich-text round trip over real documents, against the bundled editor script:
//   node editor-roundtrip.js BUNDLE SOURCE_DIR
// Each document is loaded, written back unchanged (must be identical), then one paragraph gets
// text appended: every other block and every blank line between blocks must come back byte for
// byte, and the edited block must mean what it meant plus the new text.
"use strict";
const fs = require("fs");
const path = require("path");

const [bundle, sourceArgument] = process.argv.slice(2);
const sourceDir = path.resolve(sourceArgument || "");
if (!bundle || !sourceArgument) {
  console.error("usage: node editor-roundtrip.js BUNDLE SOURCE_DIR");
  process.exit(2);
}
require(path.resolve(bundle));
const core = globalThis.OstrelEditorCore;
const marker = " ZQXEDIT";

function frontMatterLength(text) {
  // The native side splits front matter off; a "---" block at the very top stands in for it here.
  const match = /^---\r?\n(?:[\s\S]*?\r?\n)?---\r?\n/.exec(text);
  return match ? match[0].length : 0;
}

function loadInput(text) {
  return { source: text, body: text.slice(frontMatterLength(text)) };
}

function render(text, references) {
  const env = { references: Object.assign({}, references) };
  return core.markdown.render(text, env);
}

function check(name, text) {
  const failures = [];
  const editor = new core.EditorDocument();
  const doc = editor.load(loadInput(text));
  const back = editor.markdown(doc);
  if (back !== text) failures.push("changed without an edit");

  const env = {};
  core.markdown.parse(text, env);
  let target = -1;
  doc.forEach((child, offset, index) => {
    if (target < 0 && child.type.name === "paragraph" && child.content.size > 0) target = index;
  });
  let edited = false;
  if (target >= 0) {
    edited = true;
    let state = core.EditorState.create({ doc });
    let position = 0;
    for (let i = 0; i <= target; i++) position += doc.child(i).nodeSize;
    // Plain text: typing at the end of a code span would join the span.
    state = state.apply(state.tr.insert(position - 1, core.schema.text(marker)));
    const output = editor.markdown(state.doc);
    const key = doc.child(target).attrs.key;
    let before = editor.prefix;
    for (let i = 0; i < key; i++) before += editor.gaps[i] + editor.pieces[i].text;
    before += editor.gaps[key];
    let after = "";
    for (let i = key + 1; i < editor.pieces.length; i++) after += editor.gaps[i] + editor.pieces[i].text;
    after += editor.gaps[editor.gaps.length - 1];
    if (!output.startsWith(before) || !output.endsWith(after) || output.length < before.length + after.length) {
      failures.push("untouched blocks changed");
    } else {
      const block = output.slice(before.length, output.length - after.length);
      const wanted = render(editor.pieces[key].text, env.references);
      const got = render(block, env.references).split(marker).join("");
      if (!block.includes(marker.trim()) || got !== wanted) failures.push("edited block changed meaning");
    }
  }
  return { name, failures, edited, raw: editor.rawCount, blocks: editor.pieces.length };
}

function corpus() {
  const documents = [];
  const commonmark = require(path.join(sourceDir, "node_modules/commonmark-spec"));
  for (const example of commonmark.tests) documents.push(["commonmark example " + example.number, example.markdown]);
  documents.push(["commonmark examples as one document", commonmark.tests.map((example) => example.markdown).join("\n\n")]);
  const folders = [path.join(sourceDir, "samples"), path.join(sourceDir, "RenderKit/tests/node/readme-corpus")];
  for (const folder of folders) {
    for (const file of fs.readdirSync(folder).filter((name) => name.endsWith(".md")).sort()) {
      documents.push([path.relative(sourceDir, path.join(folder, file)), fs.readFileSync(path.join(folder, file), "utf8")]);
    }
  }
  return documents;
}

const results = corpus().map(([name, text]) => check(name, text));
const failed = results.filter((result) => result.failures.length > 0);
const edited = results.filter((result) => result.edited);
const withRaw = results.filter((result) => result.raw > 0);
const blocks = results.reduce((sum, result) => sum + result.blocks, 0);
const raw = results.reduce((sum, result) => sum + result.raw, 0);
console.log(`documents: ${results.length}; unchanged after load and after a one-paragraph edit: ${results.length - failed.length}`);
console.log(`documents with a paragraph edited: ${edited.length}; documents with raw source blocks: ${withRaw.length}`);
console.log(`top-level blocks: ${blocks}; kept as raw source: ${raw}`);
for (const result of failed) console.log(`FAIL ${result.name}: ${result.failures.join(", ")}`);
process.exit(failed.length === 0 ? 0 : 1);

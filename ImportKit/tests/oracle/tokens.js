// Lists renderer tokens the way the script renderer does: markdown-it and "ostrel-render.js" in
// one bare context with no module system.
//   node tokens.js SOURCE_DIR examples OUTPUT.json        CommonMark's examples with their tokens
//   node tokens.js SOURCE_DIR tokens INPUT.json OUTPUT.json   tokens of each markdown text in INPUT
"use strict";
const fs = require("fs");
const path = require("path");
const vm = require("vm");

const [sourceDir, mode, ...rest] = process.argv.slice(2);
const context = vm.createContext({});
for (const file of [path.join(sourceDir, "node_modules/markdown-it/dist/browser/markdown-it.umd.min.js"),
                    path.join(sourceDir, "RenderKit/Web/ostrel-render.js")]) {
  vm.runInContext(fs.readFileSync(file, "utf8"), context, { filename: file });
}
const renderer = vm.runInContext("OstrelRender", context);

if (mode === "examples") {
  const spec = require(path.join(sourceDir, "node_modules/commonmark-spec"));
  const examples = spec.tests.map((test) => {
    const markdown = test.markdown.replace(/→/g, "\t");
    return { number: test.number, section: test.section, markdown, tokens: renderer.tokens(markdown) };
  });
  fs.writeFileSync(rest[0], JSON.stringify(examples));
} else if (mode === "tokens") {
  const inputs = JSON.parse(fs.readFileSync(rest[0], "utf8"));
  fs.writeFileSync(rest[1], JSON.stringify(inputs.map((markdown) => renderer.tokens(markdown))));
} else {
  process.stderr.write("unknown mode\n");
  process.exit(2);
}

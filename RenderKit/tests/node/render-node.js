// Runs the renderer scripts under node the way the bare engine runs them: one context with no
// module system, no window and no document. Used by the differential test and the benchmarks.
//   node render-node.js WEB_ROOT [render|tokens|links|all] < markdown
"use strict";
const fs = require("fs");
const path = require("path");
const vm = require("vm");

function load(webRoot) {
  const context = vm.createContext({});
  for (const name of ["vendor/markdown-it.min.js", "vendor/highlight.min.js", "ostrel-render.js"]) {
    const file = path.join(webRoot, name);
    vm.runInContext(fs.readFileSync(file, "utf8"), context, { filename: file });
  }
  return vm.runInContext("OstrelRender", context);
}

module.exports = { load };

if (require.main === module) {
  const [webRoot, what = "all"] = process.argv.slice(2);
  const render = load(webRoot);
  const input = fs.readFileSync(0, "utf8");
  const out = {};
  if (what === "render" || what === "all") out.render = render.render(input, { lineOffset: 0, rawHtml: "allow" });
  if (what === "tokens" || what === "all") out.tokens = render.tokens(input);
  if (what === "links" || what === "all") out.links = render.links(input);
  process.stdout.write(JSON.stringify(out));
}

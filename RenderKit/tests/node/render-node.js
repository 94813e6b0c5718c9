// Runs the renderer scripts under node the way the bare engine runs them: one context with no
// module system, no window and no document. Used by the differential test and the benchmarks.
//   node render-node.js WEB_ROOT cases OUTPUT.json     CommonMark's examples and edge cases, with
//                                                      what each call gives for them
//   node render-node.js WEB_ROOT time FILE ROUNDS      prints milliseconds per render and per tokens,
//                                                      each timed after one untimed call, and
//                                                      "coldRender": script load plus the first render
//   node render-node.js WEB_ROOT once FILE             renders FILE once and prints the HTML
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

function mixedDocument(bytes) {
  const parts = [
    "# Heading with *emphasis* and `code`\n\n",
    "A paragraph with **bold**, [a link](https://example.com/page \"title\"), an image ![alt](pic.png) and text.\n",
    "Second line of the paragraph with <span>inline html</span> & entities &copy;.\n\n",
    "- [ ] task item\n- [x] done item\n- plain item\n  1. nested\n  2. list\n\n",
    "| left | centre | right |\n|:-----|:------:|------:|\n| a | b | c |\n| d | e | f |\n\n",
    "```js\nfunction add(a, b) {\n  return a + b; // sum\n}\n```\n\n",
    "```mermaid\ngraph TD\n  A --> B\n```\n\n",
    "> A quote with _emphasis_ and https://autolinked.example.com/path\n\n",
    "Unicode: 😀 𝔘nicode ünïcödé 日本語\n\n---\n\n",
  ];
  let out = "";
  for (let i = 0; out.length < bytes; i++) out += parts[i % parts.length];
  return out;
}

// Link candidates of every shape linkify-it validates, followed by ASCII and by other text: the
// renderer validates them one way for ASCII text and another way otherwise.
function linkifyInputs() {
  const starts = ["https://", "http://", "ftp://", "HTTPS://", "//", "mailto:", "", "www."];
  const hosts = ["example.com", "a.b-c.example.org", "localhost", "[::1]", "127.0.0.1", "256.1.1.1",
    "xn--80ak6aa92e.com", "user:pw@example.com", "user@example.com", "-bad-.com", "x_y.io", "пример.рф", "a"];
  const ports = ["", ":8080", ":65535", ":65536", ":"];
  const paths = ["", "/", "/path", "/a(b)c", "/[x](y){z}", "/'q'", "/\"d\"", "/x.y", "/ü", "?q=1&b=2#f",
    "/...", "/--", "/!!", "/a,b;c", "/%20", "/~u/*s*", "/😀"];
  const tails = ["", ".", ",", ")", "!", "?", " tail", "\n", "'", "-", "_", " ünïcode", " 😀", " 日本語", "\u2028x"];
  let seed = 20240611;
  const pick = (list) => {
    seed = (seed * 1103515245 + 12345) & 0x7fffffff;
    return list[seed % list.length];
  };
  const inputs = [];
  for (let i = 0; i < 400; i++)
    inputs.push(pick(["", "See ", "(", "<", "*", "> "]) + pick(starts) + pick(hosts) + pick(ports) + pick(paths) +
      pick(paths) + pick(tails));
  return inputs;
}

// Link targets as stock markdown-it finds them, without anything "ostrel-render.js" changes.
function stockLinks(context, markdown) {
  const md = vm.runInContext("markdownit({ html: true, linkify: true, typographer: false })", context);
  const targets = [];
  const visit = (tokens) => {
    for (const token of tokens) {
      if (token.type === "link_open" && token.attrGet("href") !== null) targets.push(token.attrGet("href"));
      if (token.children) visit(token.children);
    }
  };
  visit(md.parse(markdown, {}));
  return targets;
}

function cases() {
  const spec = require(path.join(__dirname, "../../../node_modules/commonmark-spec"));
  const inputs = spec.tests.map((test) => test.markdown.replace(/→/g, "\t"));
  inputs.push("a\u0000b\n\n# x\u0000y\n", "😀 surrogate 𝔘 pairs\n# 😀 heading 𝕏\n", "line\u2028separator",
    "\ufeff# with BOM\n", "[link](<a\u0000b>)", mixedDocument(150000), ...linkifyInputs());
  const render = (markdown, rawHtml, lineOffset) => render_.render(markdown, { lineOffset, rawHtml });
  const render_ = renderer;
  return inputs.map((markdown, index) => ({
    markdown,
    lineOffset: index % 7,
    allow: render(markdown, "allow", index % 7),
    escape: render(markdown, "escape", index % 7),
    tokens: renderer.tokens(markdown),
    links: renderer.links(markdown),
    stockLinks: stockLinks(stockContext, markdown),
  }));
}

let renderer = null;
let stockContext = null;

if (require.main === module) {
  const [webRoot, mode, ...rest] = process.argv.slice(2);
  const loadStart = process.hrtime.bigint();
  renderer = load(webRoot);
  const loadMs = Number(process.hrtime.bigint() - loadStart) / 1e6;
  if (mode === "cases") {
    stockContext = vm.createContext({});
    vm.runInContext(fs.readFileSync(path.join(webRoot, "vendor/markdown-it.min.js"), "utf8"), stockContext);
    fs.writeFileSync(rest[0], JSON.stringify(cases()));
  } else if (mode === "time") {
    const text = fs.readFileSync(rest[0], "utf8");
    const rounds = Number(rest[1] || 5);
    const firstStart = process.hrtime.bigint();
    renderer.render(text, { lineOffset: 0, rawHtml: "escape" });
    const coldRenderMs = loadMs + Number(process.hrtime.bigint() - firstStart) / 1e6;
    const cpuMs = (usage) => (usage.user + usage.system) / 1000;
    let start = process.hrtime.bigint();
    let cpu = process.cpuUsage();
    for (let i = 0; i < rounds; i++) renderer.render(text, { lineOffset: 0, rawHtml: "escape" });
    const renderMs = Number(process.hrtime.bigint() - start) / 1e6 / rounds;
    const renderCpuMs = cpuMs(process.cpuUsage(cpu)) / rounds;
    renderer.tokens(text);
    start = process.hrtime.bigint();
    cpu = process.cpuUsage();
    for (let i = 0; i < rounds; i++) renderer.tokens(text);
    const tokensMs = Number(process.hrtime.bigint() - start) / 1e6 / rounds;
    const tokensCpuMs = cpuMs(process.cpuUsage(cpu)) / rounds;
    process.stdout.write(JSON.stringify({ render: renderMs, tokens: tokensMs, renderCpu: renderCpuMs,
      tokensCpu: tokensCpuMs, coldRender: coldRenderMs }) + "\n");
  } else if (mode === "once") {
    // What the preview command does: load the scripts, render one file, print the HTML.
    const text = fs.readFileSync(rest[0], "utf8");
    process.stdout.write(renderer.render(text, { lineOffset: 0, rawHtml: "escape" }).html);
  } else if (mode === "mixed") {
    process.stdout.write(mixedDocument(Number(rest[0] || 1048576)));
  } else {
    process.stderr.write("usage: render-node.js WEB_ROOT cases OUTPUT | time FILE ROUNDS | once FILE | mixed BYTES\n");
    process.exit(2);
  }
}

module.exports = { load, mixedDocument };

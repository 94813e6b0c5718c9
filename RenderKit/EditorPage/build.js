// Bundles the editor page's script into one file: node build.js OUTPUT
"use strict";
const path = require("path");
const esbuild = require("esbuild");

const output = process.argv[2];
if (!output) {
  console.error("usage: node build.js OUTPUT");
  process.exit(2);
}
esbuild.buildSync({
  entryPoints: [path.join(__dirname, "main.js")],
  bundle: true,
  format: "iife",
  target: "es2022",
  minify: true,
  legalComments: "none",
  logLevel: "warning",
  outfile: output,
});

// The document model of the rich-text editor. Every block type carries "key": the index of the
// source piece a top-level block was read from, so that an untouched block is written back as
// the very bytes it came from (see document.js).
import { Schema } from "prosemirror-model";
import { tableNodes } from "prosemirror-tables";

const key = { key: { default: null } };

function withKey(attrs) {
  return Object.assign({}, key, attrs || {});
}

const tables = tableNodes({
  tableGroup: "block",
  cellContent: "inline*",
  cellAttributes: {
    align: {
      default: null,
      getFromDOM: (dom) => dom.style.textAlign || null,
      setDOMAttr: (value, attrs) => {
        if (value) attrs.style = (attrs.style || "") + "text-align: " + value + ";";
      },
    },
  },
});
tables.table.attrs = withKey();

export const schema = new Schema({
  nodes: {
    doc: { content: "block+" },
    paragraph: {
      content: "inline*",
      group: "block",
      attrs: withKey(),
      parseDOM: [{ tag: "p" }],
      toDOM: () => ["p", 0],
    },
    heading: {
      content: "inline*",
      group: "block",
      defining: true,
      attrs: withKey({ level: { default: 1 } }),
      parseDOM: [1, 2, 3, 4, 5, 6].map((level) => ({ tag: "h" + level, attrs: { level } })),
      toDOM: (node) => ["h" + node.attrs.level, 0],
    },
    blockquote: {
      content: "block+",
      group: "block",
      defining: true,
      attrs: withKey(),
      parseDOM: [{ tag: "blockquote" }],
      toDOM: () => ["blockquote", 0],
    },
    code_block: {
      content: "text*",
      group: "block",
      code: true,
      defining: true,
      marks: "",
      attrs: withKey({ language: { default: "" }, fence: { default: "```" } }),
      parseDOM: [{
        tag: "pre",
        preserveWhitespace: "full",
        getAttrs: (dom) => ({ language: dom.getAttribute("data-language") || "" }),
      }],
      toDOM: (node) => ["pre", { "data-language": node.attrs.language || null }, ["code", 0]],
    },
    // A block kept as its markdown source: shown and edited as plain text, written back verbatim.
    raw_block: {
      content: "text*",
      group: "block",
      code: true,
      defining: true,
      marks: "",
      attrs: withKey(),
      parseDOM: [{ tag: "pre.raw-source", preserveWhitespace: "full", priority: 60 }],
      toDOM: () => ["pre", { class: "raw-source", spellcheck: "false" }, 0],
    },
    horizontal_rule: {
      group: "block",
      attrs: withKey({ markup: { default: "---" } }),
      parseDOM: [{ tag: "hr" }],
      toDOM: () => ["hr"],
    },
    bullet_list: {
      content: "list_item+",
      group: "block",
      attrs: withKey({ tight: { default: true }, bullet: { default: "-" } }),
      parseDOM: [{ tag: "ul" }],
      toDOM: () => ["ul", 0],
    },
    ordered_list: {
      content: "list_item+",
      group: "block",
      attrs: withKey({ order: { default: 1 }, tight: { default: true }, delimiter: { default: "." } }),
      parseDOM: [{
        tag: "ol",
        getAttrs: (dom) => ({ order: dom.hasAttribute("start") ? Number(dom.getAttribute("start")) : 1 }),
      }],
      toDOM: (node) => ["ol", node.attrs.order === 1 ? {} : { start: node.attrs.order }, 0],
    },
    // "checked" is null for a plain item, true or false for a task item.
    list_item: {
      content: "block+",
      defining: true,
      attrs: withKey({ checked: { default: null } }),
      parseDOM: [{
        tag: "li",
        getAttrs: (dom) => {
          const value = dom.getAttribute("data-checked");
          return { checked: value === null ? null : value === "true" };
        },
      }],
      toDOM: (node) => node.attrs.checked === null
        ? ["li", 0]
        : ["li", { class: "task-item", "data-checked": String(node.attrs.checked) }, 0],
    },
    table: tables.table,
    table_row: tables.table_row,
    table_header: tables.table_header,
    table_cell: tables.table_cell,
    text: { group: "inline" },
    image: {
      inline: true,
      group: "inline",
      draggable: true,
      attrs: { src: {}, alt: { default: "" }, title: { default: null } },
      parseDOM: [{
        tag: "img[src]",
        getAttrs: (dom) => ({
          src: dom.getAttribute("data-source") || dom.getAttribute("src"),
          alt: dom.getAttribute("alt") || "",
          title: dom.getAttribute("title"),
        }),
      }],
      toDOM: (node) => ["img", { src: node.attrs.src, alt: node.attrs.alt, title: node.attrs.title }],
    },
    hard_break: {
      inline: true,
      group: "inline",
      selectable: false,
      parseDOM: [{ tag: "br" }],
      toDOM: () => ["br"],
    },
  },
  marks: {
    em: {
      parseDOM: [{ tag: "em" }, { tag: "i" }, { style: "font-style=italic" }],
      toDOM: () => ["em", 0],
    },
    strong: {
      parseDOM: [{ tag: "strong" }, { tag: "b" }, { style: "font-weight=bold" }],
      toDOM: () => ["strong", 0],
    },
    strikethrough: {
      parseDOM: [{ tag: "s" }, { tag: "del" }, { style: "text-decoration=line-through" }],
      toDOM: () => ["s", 0],
    },
    link: {
      attrs: { href: {}, title: { default: null } },
      inclusive: false,
      parseDOM: [{
        tag: "a[href]",
        getAttrs: (dom) => ({ href: dom.getAttribute("href"), title: dom.getAttribute("title") }),
      }],
      toDOM: (mark) => ["a", { href: mark.attrs.href, title: mark.attrs.title }, 0],
    },
    code: {
      parseDOM: [{ tag: "code" }],
      toDOM: () => ["code", 0],
    },
  },
});

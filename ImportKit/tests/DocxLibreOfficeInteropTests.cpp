// The Word reader against documents that LibreOffice makes from small flat ODF sources written
// here: tables with merged cells, pictures, notes, comments and tracked changes as .docx; the
// same document as an older .doc and as a macro-enabled .docm, which must be refused. Compared
// with pandoc's reading where the two should agree, and read back through the renderer.
// Skipped when soffice is missing.
#include "DocxInteropSupport.h"

#include <PlatformKitTesting/OfficeProfile.h>
#include <PlatformKitTesting/TemporaryFolder.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <utility>
#include <vector>

using namespace ostrel;
using namespace ostrel::testing;

namespace {

// A 4 x 3 red PNG.
const char* pictureBase64 = "iVBORw0KGgoAAAANSUhEUgAAAAQAAAADCAIAAAA7ljmRAAAAEElEQVR4nGP4z8AARww4OQD1MQv1NXv7ggAAAABJRU5ErkJggg==";

// The shared opening of the four sources: the root element with its namespaces, the named styles
// and the automatic styles. It leaves office:document open, and each body constant closes it. The
// bodies refer to these styles by name, so renaming Bullets, Numbers, Outline, Bold or
// Source_20_Code here means changing the bodies too. The literals carry the FODT delimiter because
// text such as alert(1)" in a body would end a plain raw string at its bracket and quote.
const char* documentHead = R"FODT(<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
 xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0"
 xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"
 xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0"
 xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0"
 xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0"
 xmlns:xlink="http://www.w3.org/1999/xlink"
 xmlns:dc="http://purl.org/dc/elements/1.1/"
 xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0"
 xmlns:field="urn:openoffice:names:experimental:ooo-ms-interop:xmlns:field:1.0"
 office:version="1.3" office:mimetype="application/vnd.oasis.opendocument.text">
 <office:font-face-decls>
  <style:font-face style:name="Liberation Mono" svg:font-family="'Liberation Mono'" style:font-family-generic="modern" style:font-pitch="fixed"/>
 </office:font-face-decls>
 <office:styles>
  <style:style style:name="Title" style:family="paragraph"><style:text-properties fo:font-size="28pt"/></style:style>
  <style:style style:name="Quote" style:family="paragraph"><style:paragraph-properties fo:margin-left="1cm"/></style:style>
  <style:style style:name="Source_20_Code" style:display-name="Source Code" style:family="paragraph"><style:text-properties style:font-name="Liberation Mono"/></style:style>
  <text:list-style style:name="Bullets">
   <text:list-level-style-bullet text:level="1" text:bullet-char="•"><style:list-level-properties text:list-level-position-and-space-mode="label-alignment"><style:list-level-label-alignment text:label-followed-by="listtab" fo:text-indent="-0.635cm" fo:margin-left="1.27cm"/></style:list-level-properties></text:list-level-style-bullet>
   <text:list-level-style-bullet text:level="2" text:bullet-char="◦"><style:list-level-properties text:list-level-position-and-space-mode="label-alignment"><style:list-level-label-alignment text:label-followed-by="listtab" fo:text-indent="-0.635cm" fo:margin-left="1.905cm"/></style:list-level-properties></text:list-level-style-bullet>
  </text:list-style>
  <text:list-style style:name="Outline">
   <text:list-level-style-number text:level="1" style:num-suffix="." style:num-format="1"><style:list-level-properties text:list-level-position-and-space-mode="label-alignment"><style:list-level-label-alignment text:label-followed-by="listtab" fo:text-indent="-0.635cm" fo:margin-left="1.27cm"/></style:list-level-properties></text:list-level-style-number>
   <text:list-level-style-number text:level="2" style:num-suffix="." style:num-format="a"><style:list-level-properties text:list-level-position-and-space-mode="label-alignment"><style:list-level-label-alignment text:label-followed-by="listtab" fo:text-indent="-0.635cm" fo:margin-left="1.905cm"/></style:list-level-properties></text:list-level-style-number>
  </text:list-style>
  <text:list-style style:name="Numbers">
   <text:list-level-style-number text:level="1" style:num-suffix="." style:num-format="1"><style:list-level-properties text:list-level-position-and-space-mode="label-alignment"><style:list-level-label-alignment text:label-followed-by="listtab" fo:text-indent="-0.635cm" fo:margin-left="1.27cm"/></style:list-level-properties></text:list-level-style-number>
  </text:list-style>
 </office:styles>
 <office:automatic-styles>
  <style:style style:name="Bold" style:family="text"><style:text-properties fo:font-weight="bold"/></style:style>
  <style:style style:name="Ital" style:family="text"><style:text-properties fo:font-style="italic"/></style:style>
  <style:style style:name="Strike" style:family="text"><style:text-properties style:text-line-through-style="solid" style:text-line-through-type="single"/></style:style>
  <style:style style:name="Mono" style:family="text"><style:text-properties style:font-name="Liberation Mono"/></style:style>
  <style:style style:name="Sub" style:family="text"><style:text-properties style:text-position="sub 58%"/></style:style>
  <style:style style:name="Sup" style:family="text"><style:text-properties style:text-position="super 58%"/></style:style>
  <style:style style:name="Hidden" style:family="text"><style:text-properties text:display="none"/></style:style>
 </office:automatic-styles>
 )FODT";

// The two tracked changes are declared at the top and placed further down by their ids. ct1 is an
// insertion, whose text stands in the paragraph between its start and end marks. ct2 is a
// deletion, whose removed words are kept in the declaration, with a single mark where they stood.
// A covered cell fills each grid position that a spanning neighbour takes, so both rows of T1
// still have three entries. The picture marker occurs twice and becomes the same data both times,
// which the single expected image depends on.
const char* documentBody = R"FODT(<office:body>
  <office:text>
   <text:tracked-changes>
    <text:changed-region text:id="ct1">
     <text:insertion><office:change-info><dc:creator>Ann</dc:creator><dc:date>2024-01-01T00:00:00</dc:date></office:change-info></text:insertion>
    </text:changed-region>
    <text:changed-region text:id="ct2">
     <text:deletion><office:change-info><dc:creator>Ann</dc:creator><dc:date>2024-01-01T00:00:00</dc:date></office:change-info><text:p>removed words </text:p></text:deletion>
    </text:changed-region>
   </text:tracked-changes>
   <text:h text:outline-level="1"><text:bookmark-start text:name="top"/>Report title<text:bookmark-end text:name="top"/></text:h>
   <text:p>Plain <text:span text:style-name="Bold">bold</text:span>, <text:span text:style-name="Ital">italic</text:span>, <text:span text:style-name="Strike">struck</text:span> and <text:span text:style-name="Mono">code</text:span> with <text:a xlink:type="simple" xlink:href="https://example.com/x">a link</text:a>, <text:a xlink:type="simple" xlink:href="mailto:ann@example.com">mail</text:a> and <text:a xlink:type="simple" xlink:href="#top">back to the top</text:a>.</text:p>
   <text:h text:outline-level="2">Lists</text:h>
   <text:list text:style-name="Bullets">
    <text:list-item><text:p>first</text:p></text:list-item>
    <text:list-item><text:p>second</text:p>
     <text:list><text:list-item><text:p>nested</text:p></text:list-item></text:list>
    </text:list-item>
   </text:list>
   <text:list text:style-name="Numbers">
    <text:list-item><text:p>one</text:p></text:list-item>
    <text:list-item><text:p>two</text:p></text:list-item>
   </text:list>
   <text:p text:style-name="Quote">A quoted line.</text:p>
   <text:p text:style-name="Source_20_Code">let x = 1</text:p>
   <text:p text:style-name="Source_20_Code">let y = 2</text:p>
   <text:h text:outline-level="2">Merged table</text:h>
   <table:table table:name="T1">
    <table:table-column table:number-columns-repeated="3"/>
    <table:table-row>
     <table:table-cell table:number-columns-spanned="2"><text:p>wide</text:p></table:table-cell>
     <table:covered-table-cell/>
     <table:table-cell table:number-rows-spanned="2"><text:p>tall</text:p></table:table-cell>
    </table:table-row>
    <table:table-row>
     <table:table-cell><text:p>a &lt; b &amp; c</text:p></table:table-cell>
     <table:table-cell><text:p><draw:frame draw:name="Cell picture" text:anchor-type="as-char" svg:width="0.5cm" svg:height="0.5cm"><draw:image><office:binary-data>@PICTURE@</office:binary-data></draw:image><svg:desc>dot "in" cell</svg:desc></draw:frame></text:p></table:table-cell>
     <table:covered-table-cell/>
    </table:table-row>
   </table:table>
   <text:h text:outline-level="2">Plain table</text:h>
   <table:table table:name="T2">
    <table:table-column table:number-columns-repeated="2"/>
    <table:table-row><table:table-cell><text:p>Name</text:p></table:table-cell><table:table-cell><text:p>Value</text:p></table:table-cell></table:table-row>
    <table:table-row><table:table-cell><text:p>alpha</text:p></table:table-cell><table:table-cell><text:p>1</text:p></table:table-cell></table:table-row>
    <table:table-row><table:table-cell><text:p>beta | gamma</text:p></table:table-cell><table:table-cell><text:p>2</text:p></table:table-cell></table:table-row>
   </table:table>
   <text:h text:outline-level="2">Picture</text:h>
   <text:p><draw:frame draw:name="Box" text:anchor-type="as-char" svg:width="1cm" svg:height="0.75cm"><draw:image><office:binary-data>@PICTURE@</office:binary-data></draw:image><svg:desc>red box</svg:desc></draw:frame></text:p>
   <text:h text:outline-level="3">Notes and comments</text:h>
   <text:p>Text with a note<text:note text:id="n1" text:note-class="footnote"><text:note-citation>1</text:note-citation><text:note-body><text:p>The <text:span text:style-name="Bold">note</text:span> body.</text:p></text:note-body></text:note> and a comment<office:annotation><dc:creator>Ann</dc:creator><text:p>A remark.</text:p></office:annotation> here.</text:p>
   <text:p>An endnote<text:note text:id="n2" text:note-class="endnote"><text:note-citation>i</text:note-citation><text:note-body><text:p>End body.</text:p></text:note-body></text:note> and a second footnote<text:note text:id="n3" text:note-class="footnote"><text:note-citation>2</text:note-citation><text:note-body><text:p>Second.</text:p><text:p>Its second paragraph.</text:p></text:note-body></text:note>.</text:p>
   <text:h text:outline-level="3">Changes</text:h>
   <text:p>Kept <text:change-start text:change-id="ct1"/>inserted <text:change-end text:change-id="ct1"/>and <text:change text:change-id="ct2"/>the rest.</text:p>
  </office:text>
 </office:body>
</office:document>
)FODT";

// The text is compared whole, so blank lines and indents count. The link to the bookmark top is
// expected as #report-title, since that bookmark lies inside the heading. In the merged table,
// wide takes two columns and tall two rows, so the second row lists two cells for a grid of three.
// Notes run 1, 2, 3 through footnote, endnote and footnote, and the second paragraph of note 3 is
// indented by three spaces, the width of its "3. " marker, to stay inside that item.
const char* expectedMarkdown = R"(# Report title

Plain **bold**, *italic*, ~~struck~~ and `code` with [a link](https://example.com/x), [mail](mailto:ann@example.com) and [back to the top](#report-title).

## Lists

- first
- second
  - nested

1. one
2. two

> A quoted line.

```
let x = 1
let y = 2
```

## Merged table

<table>
<tr><th colspan="2">wide</th><th rowspan="2">tall</th></tr>
<tr><td>a &lt; b &amp; c</td><td><img src="pictures/image1.png" alt="dot &quot;in&quot; cell"></td></tr>
</table>

## Plain table

| Name | Value |
| :--- | :--- |
| alpha | 1 |
| beta \| gamma | 2 |

## Picture

![red box](pictures/image1.png)

### Notes and comments

Text with a note<sup>1</sup> and a comment here.

An endnote<sup>2</sup> and a second footnote<sup>3</sup>.

### Changes

Kept inserted and the rest.

---

1. The **note** body.

2. End body.

3. Second.

   Its second paragraph.
)";

// Header and footer, a title, a table of contents, sub- and superscript, tabs, breaks, hidden
// text, a field, links to bookmarks and to a heading, a numbered list continued after a
// paragraph, links of schemes that are not carried over, a heading and a nested table in
// cells, a text frame, a linked picture, a note with a picture, a link and an insertion, a
// comment on a heading, a deletion in a cell and a deleted paragraph.
const char* featuresMasterStyles = R"FODT( <office:master-styles>
  <style:master-page style:name="Standard"><style:header><text:p>Header text</text:p></style:header><style:footer><text:p>Footer text</text:p></style:footer></style:master-page>
 </office:master-styles>
)FODT";

// Some pieces here work in pairs. Two headings have the same text, First section, and the link by
// outline is expected to lead to #first-section. The second Numbers list has continue-numbering
// set, so its item is expected as 2 although a paragraph stands between the lists. The change c1
// is marked inside the note, c2 inside a table cell and c3 at the end of the interrupting
// paragraph. The two picture markers differ, so the import must yield two images, with the note's
// picture as the second.
const char* featuresBody = R"FODT(<office:body>
  <office:text>
   <text:tracked-changes>
    <text:changed-region text:id="c1"><text:insertion><office:change-info><dc:creator>Ann</dc:creator><dc:date>2024-01-01T00:00:00</dc:date></office:change-info></text:insertion></text:changed-region>
    <text:changed-region text:id="c2"><text:deletion><office:change-info><dc:creator>Ann</dc:creator><dc:date>2024-01-01T00:00:00</dc:date></office:change-info><text:p>cell words </text:p></text:deletion></text:changed-region>
    <text:changed-region text:id="c3"><text:deletion><office:change-info><dc:creator>Ann</dc:creator><dc:date>2024-01-01T00:00:00</dc:date></office:change-info><text:p/><text:p>Whole paragraph gone.</text:p></text:deletion></text:changed-region>
   </text:tracked-changes>
   <text:p text:style-name="Title">Features</text:p>
   <text:table-of-content text:name="Contents">
    <text:table-of-content-source text:outline-level="3"><text:index-title-template>Contents</text:index-title-template></text:table-of-content-source>
    <text:index-body>
     <text:index-title text:name="Contents_Head"><text:p>Contents</text:p></text:index-title>
     <text:p><text:a xlink:type="simple" xlink:href="#__RefHeading___1">First section</text:a></text:p>
    </text:index-body>
   </text:table-of-content>
   <text:h text:outline-level="1">First section</text:h>
   <text:p>H<text:span text:style-name="Sub">2</text:span>O and x<text:span text:style-name="Sup">2</text:span>, a<text:tab/>tab, a<text:line-break/>break, non-breaking&#160;space, soft<text:soft-hyphen/>hyphen, <text:span text:style-name="Hidden">hidden </text:span>shown, page <text:page-number text:select-page="current">1</text:page-number>.</text:p>
   <text:p>See <text:a xlink:type="simple" xlink:href="#mark">the mark</text:a>.</text:p>
   <text:h text:outline-level="1">First section</text:h>
   <text:p><text:bookmark text:name="mark"/>A paragraph with a bookmark.</text:p>
   <text:list text:style-name="Numbers">
    <text:list-item><text:p>one</text:p></text:list-item>
   </text:list>
   <text:p>Interrupting paragraph.<text:change text:change-id="c3"/></text:p>
   <text:list text:style-name="Numbers" text:continue-numbering="true">
    <text:list-item><text:p>two</text:p></text:list-item>
   </text:list>
   <text:list text:style-name="Bullets">
    <text:list-item><text:p>item with <text:a xlink:type="simple" xlink:href="file:///etc/passwd">a file link</text:a> and <text:a xlink:type="simple" xlink:href="javascript:alert(1)">a script</text:a></text:p></text:list-item>
    <text:list-item><text:p>item</text:p><text:p>second paragraph</text:p></text:list-item>
   </text:list>
   <table:table table:name="Outer">
    <table:table-column table:number-columns-repeated="2"/>
    <table:table-row><table:table-cell><text:h text:outline-level="2">Cell heading</text:h></table:table-cell><table:table-cell><text:p>x <text:change text:change-id="c2"/>y</text:p></table:table-cell></table:table-row>
    <table:table-row><table:table-cell>
      <table:table table:name="Inner"><table:table-column table:number-columns-repeated="2"/>
       <table:table-row><table:table-cell><text:p>i1</text:p></table:table-cell><table:table-cell><text:p>i2</text:p></table:table-cell></table:table-row>
      </table:table>
     </table:table-cell><table:table-cell><text:list text:style-name="Bullets"><text:list-item><text:p>l1</text:p></text:list-item><text:list-item><text:p>l2 &amp; more</text:p></text:list-item></text:list></table:table-cell></table:table-row>
   </table:table>
   <text:h text:outline-level="2">Second <office:annotation office:name="r1"><dc:creator>Ann</dc:creator><text:p>On the heading.</text:p></office:annotation>section<office:annotation-end office:name="r1"/></text:h>
   <text:p><draw:frame draw:name="Frame1" text:anchor-type="paragraph" svg:width="4cm"><draw:text-box><text:p>Text in a frame.</text:p></draw:text-box></draw:frame>Anchor paragraph.</text:p>
   <text:p><text:a xlink:type="simple" xlink:href="https://example.com/pic"><draw:frame draw:name="Linked" text:anchor-type="as-char" svg:width="1cm" svg:height="0.75cm"><draw:image><office:binary-data>@PICTURE@</office:binary-data></draw:image><svg:desc>linked picture</svg:desc></draw:frame></text:a> after picture</text:p>
      <text:p><text:a xlink:type="simple" xlink:href="#First section|outline">link to heading by outline</text:a></text:p>
   <text:p>A note in a list:</text:p>
   <text:list text:style-name="Bullets"><text:list-item><text:p>noted<text:note text:id="n9" text:note-class="footnote"><text:note-citation>1</text:note-citation><text:note-body><text:p>With <text:change-start text:change-id="c1"/>new <text:change-end text:change-id="c1"/><text:a xlink:type="simple" xlink:href="https://example.com/n">a link</text:a> and a picture <draw:frame draw:name="NotePic" text:anchor-type="as-char" svg:width="1cm" svg:height="0.75cm"><draw:image><office:binary-data>@SECOND_PICTURE@</office:binary-data></draw:image><svg:desc>note picture</svg:desc></draw:frame></text:p></text:note-body></text:note></text:p></text:list-item></text:list>
   <text:p>Last <text:span text:style-name="Bold"><text:span text:style-name="Ital">bold italic</text:span></text:span> end.</text:p>
  </office:text>
 </office:body>
</office:document>
)FODT";

// A list started at 5 (which LibreOffice writes as a numbering instance of its own for the
// first item), task characters, a reference field, a BMP and a TIFF picture, a floating
// picture and a shape holding text.
const char* moreBody = R"FODT(<office:body>
  <office:text>
   <text:list text:style-name="Outline">
    <text:list-item text:start-value="5"><text:p>five</text:p>
     <text:list><text:list-item><text:p>sub a</text:p></text:list-item><text:list-item><text:p>sub b</text:p></text:list-item></text:list>
    </text:list-item>
    <text:list-item><text:p>six</text:p></text:list-item>
   </text:list>
   <text:list text:style-name="Bullets">
    <text:list-item><text:p>&#x2610; open task</text:p></text:list-item>
    <text:list-item><text:p>&#x2612; done task</text:p></text:list-item>
   </text:list>
   <text:p>A <text:bookmark-start text:name="range"/>marked range<text:bookmark-end text:name="range"/> and a reference: <text:bookmark-ref text:reference-format="text" text:ref-name="range">marked range</text:bookmark-ref>.</text:p>
   <text:p>Bitmap <draw:frame draw:name="Bmp" text:anchor-type="as-char" svg:width="1cm" svg:height="1cm"><draw:image><office:binary-data>@BMP@</office:binary-data></draw:image><svg:desc>bitmap</svg:desc></draw:frame> and tiff <draw:frame draw:name="Tiff" text:anchor-type="as-char" svg:width="1cm" svg:height="1cm"><draw:image><office:binary-data>@TIFF@</office:binary-data></draw:image><svg:desc>tiff</svg:desc></draw:frame>.</text:p>
   <text:p><draw:frame draw:name="Floating" text:anchor-type="paragraph" svg:x="2cm" svg:y="0cm" svg:width="1cm" svg:height="1cm"><draw:image><office:binary-data>@PICTURE@</office:binary-data></draw:image><svg:desc>floating</svg:desc></draw:frame>Text beside a floating picture.</text:p>
   <text:p><draw:custom-shape draw:name="Shape" text:anchor-type="paragraph" svg:width="3cm" svg:height="1cm" svg:x="0cm" svg:y="0cm"><text:p>Shape text</text:p><draw:enhanced-geometry svg:viewBox="0 0 21600 21600" draw:type="rectangle"/></draw:custom-shape>Paragraph with a shape.</text:p>
  </office:text>
 </office:body>
</office:document>
)FODT";

// The item after the restarted list is written "1) six" and not "1. six": in markdown a change of
// delimiter begins a new list, while the same delimiter would join it to the list before as item
// 6. The sublevel is lettered in the source and comes out in digits. The two ballot box characters
// become the task markers [ ] and [x]. Pictures are numbered in document order, so the floating
// one is image3.
const char* expectedMoreMarkdown = "5. five\n   1. sub a\n   2. sub b\n\n1) six\n\n- [ ] open task\n- [x] done task\n\n"
    "A marked range and a reference: marked range.\n\n"
    "Bitmap ![bitmap](pictures/image1.png) and tiff ![tiff](pictures/image2.png).\n\n"
    "![floating](pictures/image3.png)Text beside a floating picture.\n\nParagraph with a shape.\n\nShape text\n";

// Texts that look like markdown, links that need care, a heading with a break, a checkbox form
// field: what the writer must escape for the text to read back as it stands.
const char* escapesBody = R"FODT(<office:body>
  <office:text>
   <text:h text:outline-level="1">Heading ends with #</text:h>
   <text:h text:outline-level="2">Two<text:line-break/>lines</text:h>
   <text:p>* not a bullet</text:p>
   <text:p>+ plus</text:p>
   <text:p>- minus</text:p>
   <text:p># not a heading</text:p>
   <text:p>#hashtag</text:p>
   <text:p>> not a quote</text:p>
   <text:p>1. not a list</text:p>
   <text:p>2) nor this</text:p>
   <text:p>===</text:p>
   <text:p>---</text:p>
   <text:p>    four spaces</text:p>
   <text:p>	 tab first</text:p>
   <text:p>under_score and _edge_ and snake_case</text:p>
   <text:p>back\slash and `tick` and ``double``</text:p>
   <text:p>&lt;div&gt; tag &amp;amp; entity &amp;copy; and &lt; 3</text:p>
   <text:p>[brackets](not a link) and ![bang]</text:p>
   <text:p>~~tilde~~ and ~single~</text:p>
   <text:p>pipe | in text</text:p>
   <text:p>ends with hash #</text:p>
   <text:p>emoji &#x1F600; and combining e&#x301;</text:p>
   <text:p>line one<text:line-break/>line two</text:p>
   <text:p>trailing spaces   </text:p>
   <text:p><text:span text:style-name="Bold"> spaced bold </text:span>end</text:p>
   <text:p><text:span text:style-name="Mono">`code with tick`</text:span> and <text:span text:style-name="Mono"> spaced </text:span>.</text:p>
   <text:p><text:a xlink:type="simple" xlink:href="https://example.com/a b(c)">odd url</text:a> and <text:a xlink:type="simple" xlink:href="https://example.com/">https://example.com/</text:a></text:p>
   <text:p><text:a xlink:type="simple" xlink:href="https://example.com/page#frag">fragment</text:a></text:p>
   <text:p>wow!<text:a xlink:type="simple" xlink:href="https://example.com/x">link after bang</text:a></text:p>
   <text:p><field:fieldmark text:name="cb1" field:type="vnd.oasis.opendocument.field.FORMCHECKBOX"><field:param field:name="Checkbox_Checked" field:value="true"/></field:fieldmark> checked box</text:p>
   <text:list text:style-name="Bullets">
    <text:list-item><text:p>[x] not a task</text:p></text:list-item>
    <text:list-item><text:p>1. inside</text:p></text:list-item>
    <text:list-item><text:p>- dash</text:p></text:list-item>
   </text:list>
   <table:table table:name="T"><table:table-column table:number-columns-repeated="2"/>
    <table:table-row><table:table-cell><text:p>a|b</text:p></table:table-cell><table:table-cell><text:p><text:span text:style-name="Mono">x|y</text:span></text:p></table:table-cell></table:table-row>
    <table:table-row><table:table-cell><text:p>one</text:p><text:p>two</text:p></table:table-cell><table:table-cell><text:p>- dash</text:p></table:table-cell></table:table-row>
   </table:table>
  </office:text>
 </office:body>
</office:document>
)FODT";

// A 2 x 2 bitmap of 24 bits, grey.
const char* bmpBase64 = "Qk0AAAAAAAAAADYAAAAoAAAAAgAAAAIAAAABABgAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAgICAgICAgICAgICAgICAgA==";

// A 2 x 2 uncompressed TIFF of 8 bits, grey.
const char* tiffBase64 = "SUkqAAgAAAAJAAABBAABAAAAAgAAAAEBBAABAAAAAgAAAAIBAwABAAAACAAAAAMBAwABAAAAAQAAAAYBAwABAAAAAQAAABEBBAABAAAAegAAABUBAwABAAAAAQAAABYBBAABAAAAAgAAABcBBAABAAAABAAAAAAAAABAQEBA";

// A 2 x 2 blue PNG.
const char* secondPictureBase64 = "iVBORw0KGgoAAAANSUhEUgAAAAIAAAACCAIAAAD91JpzAAAAD0lEQVR4nGNgYPgPRmAKABf2A/1+6zfzAAAAAElFTkSuQmCC";

// The title takes level one, so outline level 1 is written as ## and level 2 as ###. In the
// paragraph of special characters, a tab becomes a space, a line break becomes a backslash and a
// newline, the non-breaking space stays and the soft hyphen vanishes. The outer table is expected
// as HTML with its cells flattened to text: the nested table gives "i1 i2", the list "l1 l2 &amp;
// more", and the heading in a cell loses its level. An item with two paragraphs puts blank lines
// between the items of its list.
const char* expectedFeaturesMarkdown = "# Features\n\n## First section\n\n"
    "H<sub>2</sub>O and x<sup>2</sup>, a tab, a\\\nbreak, non-breaking\u00A0space, softhyphen, shown, page 1.\n\n"
    "See the mark.\n\n## First section\n\nA paragraph with a bookmark.\n\n1. one\n\nInterrupting paragraph.\n\n2. two\n\n"
    "- item with a file link and a script\n\n- item\n\n  second paragraph\n\n"
    "<table>\n<tr><th>Cell heading</th><th>x y</th></tr>\n<tr><td>i1 i2</td><td>l1 l2 &amp; more</td></tr>\n</table>\n\n"
    "### Second section\n\nAnchor paragraph.\n\nText in a frame.\n\n"
    "[![linked picture](pictures/image1.png)](https://example.com/pic) after picture\n\n"
    "[link to heading by outline](#first-section)\n\nA note in a list:\n\n- noted<sup>1</sup>\n\nLast ***bold italic*** end.\n\n"
    "---\n\n1. With new [a link](https://example.com/n) and a picture ![note picture](pictures/image2.png)\n";

// Builds one complete flat ODF document from the shared head, optional master styles and a body.
// The body is taken by value because the picture markers are replaced inside it. Markers are
// looked for in the body alone, so one placed in the master styles would stay as it is.
std::string source(std::string masterStyles, std::string body)
{
    // Each marker begins and ends with an at sign, so @PICTURE@ is not found inside
    // @SECOND_PICTURE@, where an underscore stands before the word. The order of the entries
    // therefore does not matter. A body that uses a new marker needs an entry here, or the marker
    // itself would reach LibreOffice as picture data.
    const std::pair<std::string, const char*> pictures[]
        = { { "@PICTURE@", pictureBase64 }, { "@SECOND_PICTURE@", secondPictureBase64 }, { "@BMP@", bmpBase64 }, { "@TIFF@", tiffBase64 } };
    // A marker that the body does not hold is passed over at the first search, so the same table
    // serves the four sources.
    for (const auto& [marker, base64] : pictures) {
        // The search starts from the beginning again after each replacement. It ends because
        // base64 text contains no at sign and so cannot bring a marker back. With two @PICTURE@
        // markers, as in documentBody, two rounds replace them and the third search finds nothing.
        for (std::size_t at; (at = body.find(marker)) != std::string::npos;)
            body.replace(at, marker.size(), base64);
    }
    // The order is fixed by the format: master styles come after the automatic styles that end the
    // head, and before the body. When there are none, the body follows the head directly.
    return documentHead + masterStyles + body;
}

}

// Runs LibreOffice once per target format over the sources; each conversion's output lands
// beside its source under the target's extension.
class LibreOfficeDocuments : public ::testing::Test {
protected:
    // GoogleTest calls this once before the first test of the suite, so the slow conversions are
    // shared by the tests through the static members. No result is checked here. A conversion that
    // went wrong shows up later, in the test that asks for its file.
    static void SetUpTestSuite()
    {
        // Returning early leaves the folder pointer null, and SetUp takes that as the sign to
        // skip.
        if (!available("soffice"))
            return;
        // From here on the pointer is set, so a conversion that fails makes tests fail and does
        // not skip them.
        folder = std::make_unique<TemporaryFolder>();
        // The name before the extension carries over to the output: document.fodt becomes
        // out/document.docx, out/document.doc and so on, and the tests ask for the files by those
        // names.
        folder->write("document.fodt", source("", documentBody));
        // The features source is the one with master styles, which bring the header and the footer
        // that its report counts.
        folder->write("features.fodt", source(featuresMasterStyles, featuresBody));
        folder->write("more.fodt", source("", moreBody));
        folder->write("escapes.fodt", source("", escapesBody));
        // The profile is placed under the suite's temporary folder, and the four runs below are
        // given the same one.
        const std::string profile = officeProfileArgument(folder->path() / "profile");
        // In a target with a colon, the part before it is the extension of the output and the part
        // after it names the export filter. The macro-enabled and the template format are chosen
        // by filter in this way, while docx and doc leave the choice to LibreOffice.
        for (const char* target : { "docx", "doc", "docm:MS Word 2007 XML VBA", "dotx:MS Word 2007 XML Template" }) {
            // The output folder and the sources are relative names, so they depend on the program
            // being run in the temporary folder. made() looks for the results in the same out
            // folder.
            std::vector<std::string> arguments = { "soffice", profile, "--headless", "--convert-to", target, "--outdir", "out", "document.fodt" };
            // The target is a C string, so one side is made a std::string to compare characters
            // and not addresses. The three further sources are converted to docx alone. With
            // document.fodt in the four formats, that makes seven files in all, and a test that
            // wants another combination has to add it here.
            if (target == std::string("docx"))
                arguments.insert(arguments.end(), { "features.fodt", "more.fodt", "escapes.fodt" });
            // The runs follow one another, each finishing before the next begins, because the
            // result is needed for the log line below.
            auto result = runProgram(folder->path(), arguments);
            // The exit status and both output streams are kept as text and not judged here. made()
            // prints them when a file is absent, which is when the reason is wanted.
            conversions += std::string(target) + ": " + std::to_string(result.status) + " " + result.output + result.errors + "\n";
        }
    }

    // Runs after the last test of the suite. The pointer is static, so without the reset the
    // folder object would live until the program ends. Resetting a null pointer does nothing, so
    // this also holds when soffice was not found.
    static void TearDownTestSuite() { folder.reset(); }

    // Runs before each test. A skip raised here keeps the test body from running, so the tests may
    // use the folder without checking the pointer themselves.
    void SetUp() override
    {
        if (!folder)
            GTEST_SKIP() << "needs soffice";
    }

    // The converted file, failing the test when LibreOffice did not make it.
    static Bytes made(const std::string& name)
    {
        // The name includes the extension and must be one of the combinations converted in
        // SetUpTestSuite.
        auto path = folder->path() / "out" / name;
        // An EXPECT is used because the fatal ASSERT macros return without a value and so cannot
        // stand in a function that returns Bytes. After a failure the function carries on and
        // still calls readFile.
        EXPECT_TRUE(std::filesystem::exists(path)) << conversions;
        return readFile(path);
    }

    // Null means that soffice was not found. The suite's set-up creates the folder, the tests read
    // from it, and the tear-down releases it. Being inline, the static member needs no definition
    // outside the class.
    static inline std::unique_ptr<TemporaryFolder> folder;
    // The log of the LibreOffice runs, one entry per target format with its status and output,
    // used as the message of a failed existence check in made().
    static inline std::string conversions;
};

// Headings, styles, lists, the quote and code paragraphs, both tables (the merged one as HTML
// with its picture kept), the picture written once for its two uses, the internal link to the
// heading's bookmark, notes numbered in reference order across footnotes and endnotes, the
// comment counted, the insertion kept and the deletion dropped.
TEST_F(LibreOfficeDocuments, DocumentConvertsToTheSameMarkdown)
{
    // The second argument returns as the folder part of the picture paths: "pictures" gives
    // pictures/image1.png, both in the markdown and in the list of images.
    DocxImport import = DocxReader::read(made("document.docx"), "pictures");
    EXPECT_EQ(MarkdownWriter::markdown(import.document), expectedMarkdown);

    // The written text could come from other blocks: the merged table is HTML, the plain one a
    // table, the picture a block of its own and the notes one block at the end.
    const auto& blocks = import.document.blocks;
    // Looks at the top-level blocks alone and does not go into them. The picture in the merged
    // table lies within the Html block, so the document's two pictures give a count of one Image.
    auto count = [&](auto isCase) { return std::count_if(blocks.begin(), blocks.end(), isCase); };
    EXPECT_EQ(count([](const Block& block) { return block.as<Block::Html>() != nullptr; }), 1);
    EXPECT_EQ(count([](const Block& block) { return block.as<MarkdownDocument::Table>() != nullptr; }), 1);
    EXPECT_EQ(count([](const Block& block) { return block.as<MarkdownDocument::Image>() != nullptr; }), 1);
    // Asserted because calling back() on an empty vector is undefined.
    ASSERT_FALSE(blocks.empty());
    auto* notes = blocks.back().as<Block::Notes>();
    // The pointer is null when the last block is of another kind, so the test must stop here
    // before it is dereferenced.
    ASSERT_TRUE(notes);
    // Two footnotes and one endnote share this block. The note with two paragraphs counts as one
    // body.
    EXPECT_EQ(notes->bodies.size(), 3u);

    // The source embeds the same picture twice, in a table cell and in a paragraph, and both
    // places refer to one stored image. The assertion also guards the indexing below.
    ASSERT_EQ(import.images.size(), 1u);
    EXPECT_EQ(import.images[0].path, "pictures/image1.png");
    const Bytes png = { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n' };
    // The form of std::equal used next reads as many bytes from the image as the signature has,
    // without looking at where the image data ends, so the length has to be checked first.
    ASSERT_GE(import.images[0].data.size(), png.size());
    EXPECT_TRUE(std::equal(png.begin(), png.end(), import.images[0].data.begin()));

    // The report is compared as a whole. Fields not set here must have their default values, so a
    // text box or a header counted by mistake would fail the test as well.
    ImportReport expected;
    expected.comments = 1;
    expected.notes = 3;
    // A single flag and not a count: the document has one insertion and one deletion, and both are
    // covered by it.
    expected.trackedChanges = true;
    EXPECT_EQ(import.report, expected);
}

// What the reader leaves out is dropped and counted: the header and footer, the table of contents,
// hidden text, the comment, the deletions; the title raises the headings; the link into a
// plain paragraph loses its target, the one into a heading points at its anchor; the text
// frame follows its anchor; the note's picture and link resolve through the notes part.
TEST_F(LibreOfficeDocuments, FeaturesConvertAsTheReaderCarriesThemOver)
{
    DocxImport import = DocxReader::read(made("features.docx"), "pictures");
    EXPECT_EQ(MarkdownWriter::markdown(import.document), expectedFeaturesMarkdown);
    // The linked picture in the body and the different one in the note. Asserted, since the second
    // entry is read next.
    ASSERT_EQ(import.images.size(), 2u);
    // The note's picture comes second although the note is anchored in the running text, in line
    // with notes being written after the body.
    EXPECT_EQ(import.images[1].path, "pictures/image2.png");

    // As in the test above, fields left alone must keep their defaults.
    ImportReport expected;
    expected.comments = 1;
    // One header and one footer, counted together.
    expected.headersAndFooters = 2;
    expected.textBoxes = 1;
    expected.tableOfContents = true;
    expected.notes = 1;
    // Set once for the three changes of this source: the insertion in the note, the deletion in a
    // cell and the deleted paragraph.
    expected.trackedChanges = true;
    EXPECT_EQ(import.report, expected);
}

// The list LibreOffice restarts at 5 is split where its second instance begins and that part
// counts from 1, as pandoc reads it too: lists follow their numbering instance. The BMP and
// TIFF pictures are written as PNG; the shape's text follows its paragraph.
TEST_F(LibreOfficeDocuments, ListsFieldsAndPicturesOfOtherFormats)
{
    DocxImport import = DocxReader::read(made("more.docx"), "pictures");
    EXPECT_EQ(MarkdownWriter::markdown(import.document), expectedMoreMarkdown);
    // The bitmap, the TIFF and the floating picture. Their data differ, so none is shared and
    // three images are expected.
    ASSERT_EQ(import.images.size(), 3u);
    const Bytes png = { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n' };
    // The floating picture was a PNG from the start, while the other two had to be converted. The
    // same check applies to the three, and the trace names the picture that fails it.
    for (const ImportedImage& image : import.images) {
        SCOPED_TRACE(image.path);
        // Keeps the comparison below within the image data. Being fatal, a failure here ends the
        // test and leaves the remaining pictures and the report unchecked.
        ASSERT_GE(image.data.size(), png.size());
        EXPECT_TRUE(std::equal(png.begin(), png.end(), image.data.begin()));
    }
    ImportReport expected;
    // The shape that holds text counts as a text box. The marked range, the reference to it and
    // the task characters leave no trace in the report.
    expected.textBoxes = 1;
    EXPECT_EQ(import.report, expected);
}

// Both readings of the same file are reduced to an Outline and compared part by part, so that
// differences in how the two represent a document do not matter. Fixed counts stand beside the
// comparisons because two empty outlines would also be equal.
TEST_F(LibreOfficeDocuments, DocumentsAgreeWithPandocsReading)
{
    if (!available("pandoc"))
        GTEST_SKIP() << "needs pandoc";
    // The file is named relative to the temporary folder. If LibreOffice did not make it, pandoc
    // cannot read it, and the status check below stops the test before the output is parsed.
    auto json = runProgram(folder->path(), { "pandoc", "-f", "docx", "-t", "json", "out/document.docx" });
    ASSERT_EQ(json.status, 0) << json.errors;
    Outline theirs = pandocOutline(nlohmann::json::parse(json.output));
    Outline ours = ourOutline(DocxReader::read(made("document.docx"), "pictures").document);
    // The seven headings of documentBody, from Report title to Changes. This and the next two
    // checks test pandoc's side, so that the comparisons after them have something to compare
    // with.
    EXPECT_EQ(theirs.headings.size(), 7u);
    EXPECT_EQ(theirs.paragraphs.size(), 11u);
    EXPECT_EQ(theirs.notes, 3);
    EXPECT_EQ(ours.headings, theirs.headings);
    EXPECT_EQ(ours.tables, theirs.tables);
    // Links are compared whole here, with the one to the heading's bookmark included.
    EXPECT_EQ(ours.links, theirs.links);
    EXPECT_EQ(ours.pictures, theirs.pictures);
    EXPECT_EQ(ours.notes, theirs.notes);
    EXPECT_EQ(ours.paragraphs, theirs.paragraphs);

    // Text that looks like markdown reads the same in both.
    auto escapes = runProgram(folder->path(), { "pandoc", "-f", "docx", "-t", "json", "out/escapes.docx" });
    ASSERT_EQ(escapes.status, 0) << escapes.errors;
    // The status is asserted first because the parser throws on output that is not JSON.
    Outline theirEscapes = pandocOutline(nlohmann::json::parse(escapes.output));
    Outline ourEscapes = ourOutline(DocxReader::read(made("escapes.docx"), "").document);
    EXPECT_EQ(ourEscapes.headings, theirEscapes.headings);
    EXPECT_EQ(ourEscapes.links, theirEscapes.links);
    // pandoc leaves out the box that a checkbox field shows.
    for (std::string& text : ourEscapes.paragraphs) {
        // Asking rfind for a match at position 0 is a test for a prefix, so a box further inside a
        // paragraph is left alone. The length to erase is taken from the string because erase
        // counts bytes: in UTF-8 the box takes three and the space one, so four bytes go.
        if (text.rfind("\u2612 ", 0) == 0)
            text.erase(0, std::string("\u2612 ").size());
    }
    EXPECT_EQ(ourEscapes.paragraphs, theirEscapes.paragraphs);
    // Pins the number of paragraphs, so that text lost by both readers alike would still be
    // noticed.
    EXPECT_EQ(ourEscapes.paragraphs.size(), 31u);

    // The second document's pictures, of three formats, as pandoc finds them (pandoc gives a
    // floating picture no alt text).
    auto more = runProgram(folder->path(), { "pandoc", "-f", "docx", "-t", "json", "out/more.docx" });
    ASSERT_EQ(more.status, 0) << more.errors;
    Outline theirMore = pandocOutline(nlohmann::json::parse(more.output));
    Outline ourMore = ourOutline(DocxReader::read(made("more.docx"), "pictures").document);
    // Our reading gives the floating picture its description, so the list is checked against fixed
    // values and not against pandoc's.
    EXPECT_EQ(ourMore.pictures, (std::vector<std::string> { "bitmap", "tiff", "floating" }));
    // The third picture is compared with pandoc's by number alone, and the first two by their alt
    // text below.
    ASSERT_EQ(theirMore.pictures.size(), ourMore.pictures.size());
    EXPECT_EQ(ourMore.pictures[0], theirMore.pictures[0]);
    EXPECT_EQ(ourMore.pictures[1], theirMore.pictures[1]);
}

// Imports each of the four .docx files and hands the document to the renderer check, which tests
// the written markdown by its meaning where the tests above compare its exact text. It needs no
// pandoc.
TEST_F(LibreOfficeDocuments, WrittenMarkdownReadsBack)
{
    // The name of what is missing comes back as text, and an empty result means that the check can
    // run.
    if (auto missing = missingRenderer(); !missing.empty())
        GTEST_SKIP() << "needs " << missing;
    for (const char* name : { "document.docx", "features.docx", "more.docx", "escapes.docx" }) {
        // Names the file in the message of a failure inside the shared helper, which would
        // otherwise not show which of the four was being read.
        SCOPED_TRACE(name);
        expectReadsBack(DocxReader::read(made(name), "pictures").document);
    }
}

TEST_F(LibreOfficeDocuments, TemplateImportsLikeTheDocument)
{
    // The two files come from the same source and differ in the export filter. The complete
    // imports are compared, not just the markdown. That the result is right in itself is left to
    // the test of document.docx, so a fault common to both would show there.
    EXPECT_EQ(DocxReader::read(made("document.dotx"), "pictures"), DocxReader::read(made("document.docx"), "pictures"));
}

TEST_F(LibreOfficeDocuments, OlderWordDocumentIsRefusedBySignature)
{
    Bytes doc = made("document.doc");
    // Makes sure that the refusal below concerns a real file, since an empty one could be refused
    // for another reason.
    ASSERT_FALSE(doc.empty());
    // A try block is used in place of EXPECT_THROW because the value of the failure is compared
    // too, and not just its type.
    try {
        DocxReader::read(doc, "pictures");
        // Reached when the reader returns normally. Without this line a reader that accepted the
        // file would pass the test, as the catch block would never run.
        ADD_FAILURE() << "a .doc was read";
    } catch (const DocxReader::Failure& failure) {
        // An older .doc is an OLE compound file and not a zip package, and it must be reported as
        // that, so that it can be told apart from a damaged .docx.
        EXPECT_EQ(failure, DocxReader::Failure::compoundFile());
    }
}

TEST_F(LibreOfficeDocuments, MacroEnabledDocumentIsRefused)
{
    Bytes docm = made("document.docm");
    ASSERT_FALSE(docm.empty());
    try {
        // The result is not used. The call is made for the exception, and one of another type
        // would pass the catch below and be reported by GoogleTest as a failure.
        DocxReader::read(docm, "pictures");
        ADD_FAILURE() << "a .docm was read";
    } catch (const DocxReader::Failure& failure) {
        // The refusal is made by the package layer and arrives wrapped in the reader's own failure
        // type, so the expected value is built in the same two steps. Comparing the code keeps a
        // refusal for some other reason from passing. The source document holds no macros of its
        // own, and the file is refused all the same.
        EXPECT_EQ(failure, DocxReader::Failure(OfficePackage::Failure(OfficePackage::Failure::Code::macroEnabled)));
    }
}

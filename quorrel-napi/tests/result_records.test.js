'use strict';
// Result records as JavaScript receives them, over native samples that the test-only module converts
// and writes: property order, which properties are left out, and how numbers are widened.
const test = require('node:test');
const assert = require('node:assert/strict');
const { plumbing } = require('./load.js');

const plumb = plumbing();
const keys = (object) => Object.keys(object);

const ITEM_BASE = ['text', 'x', 'y', 'width', 'height', 'fontName', 'fontSize', 'rotation', 'words'];
const ITEM_WITH_METADATA = ['text', 'x', 'y', 'width', 'height', 'fontName', 'fontSize', 'fontHeight', 'fontAscent',
  'fontDescent', 'fontWeight', 'textWidth', 'fontIsBuggy', 'mcid', 'fillColor', 'strokeColor', 'charCodes',
  'trailingSpaceGenerated', 'rotation', 'words'];

test('a plain page has exactly its six properties; a result without document facts has no optional ones', () => {
  const result = plumb.resultSample('plain');
  assert.deepEqual(keys(result), ['totalPages', 'pages', 'pageErrors', 'text', 'images', 'screenshots',
    'imageErrorCount']);
  assert.deepEqual([result.pageErrors, result.images, result.screenshots], [[], [], []]);
  const [page] = result.pages;
  assert.deepEqual(keys(page), ['pageNum', 'width', 'height', 'text', 'markdown', 'textItems']);
  // The 32-bit floats widened, not re-rounded to the decimal they came from.
  assert.equal(page.width, 595.2999877929688);
  assert.equal(page.textItems[0].x, 72.0999984741211);
  assert.deepEqual(keys(page.textItems[0]), ITEM_BASE);
});

test('text items carry words with Markdown output or emitWordBoxes, metadata only when asked for', () => {
  const cases = [
    [{}, 0, ITEM_BASE],
    [{ outputFormat: 'json' }, 0, ITEM_BASE],
    [{ outputFormat: 'text' }, 0, ITEM_BASE],
    [{ outputFormat: 'markdown' }, 2, ITEM_BASE],
    [{ outputFormat: 'json', emitWordBoxes: true }, 2, ITEM_BASE],
    [{ extractTextMetadata: true }, 0, ITEM_WITH_METADATA],
  ];
  for (const [switches, words, properties] of cases) {
    const [item] = plumb.resultSample('plain', switches).pages[0].textItems;
    assert.equal(item.words.length, words, JSON.stringify(switches));
    assert.deepEqual(keys(item), properties, JSON.stringify(switches));
  }
  const [item] = plumb.resultSample('plain', { outputFormat: 'markdown', extractTextMetadata: true }).pages[0].textItems;
  assert.deepEqual(item.words[1], { text: 'world', x: 104, y: 100, width: 28.100000381469727, height: 12 });
  assert.deepEqual(keys(item.words[1]), ['text', 'x', 'y', 'width', 'height']);
  assert.deepEqual(item.charCodes, [72, 101]);
  assert.equal(item.fontIsBuggy, false);
});

test('numbers written again on one page are the same numbers, -0 and NaN included', () => {
  const numbers = [0.1, 72.0999984741211, -3.5, 0, -0, 7, -7, 1073741823, 1073741824, -1073741825, 2 ** 53, NaN,
    Infinity, -Infinity, 1e-320];
  const written = plumb.sharedNumbers(numbers);
  numbers.forEach((number, i) => {
    assert.ok(Object.is(written[i][0], number), `${number} written as ${written[i][0]}`);
    assert.ok(Object.is(written[i][1], number), `${number} written again as ${written[i][1]}`);
  });
});

test('a full result and page list every property in declared order', () => {
  const result = plumb.resultSample('full');
  assert.deepEqual(keys(result), ['totalPages', 'pages', 'pageErrors', 'text', 'images', 'screenshots',
    'imageErrorCount', 'formType', 'creator', 'producer', 'docMeta']);
  assert.deepEqual(result.pageErrors, [{ pageNum: 2, message: 'PDF error: page 2 is broken' }]);
  assert.deepEqual(keys(result.pageErrors[0]), ['pageNum', 'message']);
  const [page] = result.pages;
  assert.deepEqual(keys(page), ['pageNum', 'pageLabel', 'width', 'height', 'contentBounds', 'text', 'markdown',
    'textItems', 'complexity', 'vectorGraphics', 'annotations', 'blocks', 'formFields', 'structureTree']);
  assert.deepEqual(page.contentBounds, { x: 36, y: 36, width: 523.2999877929688, height: 769.9000244140625 });
  assert.deepEqual(keys(page.contentBounds), ['x', 'y', 'width', 'height']);
});

test('form fields leave out what they lack and keep their lists; indices and flags are signed', async () => {
  const [bare, full] = await plumb.recordSample('formFields');
  assert.deepEqual(bare, { id: 'page-1-widget-0', fieldType: 'text', page: 1, annotationIndex: 0, widgetIndex: 0,
    fieldFlags: -2147483648, options: [], selectedOptions: [] });
  assert.deepEqual(keys(bare), ['id', 'fieldType', 'page', 'annotationIndex', 'widgetIndex', 'fieldFlags', 'options',
    'selectedOptions']);
  assert.deepEqual(keys(full), ['id', 'fieldType', 'page', 'annotationIndex', 'widgetIndex', 'objectNumber', 'name',
    'alternateName', 'value', 'exportValue', 'fieldFlags', 'controlCount', 'controlIndex', 'checked', 'rect',
    'options', 'selectedOptions']);
  assert.equal(full.fieldFlags, 0x20000);
});

test('annotations: quadpoints always listed, the rest only when set', async () => {
  const [bare, full] = await plumb.recordSample('annotations');
  assert.deepEqual(bare, { subtype: 'link', quadpointRects: [] });
  assert.deepEqual(keys(bare), ['subtype', 'quadpointRects']);
  assert.deepEqual(keys(full), ['subtype', 'contents', 'created', 'modified', 'title', 'rect', 'quadpointRects', 'uri']);
  assert.deepEqual(full.quadpointRects, [{ x: 1, y: 2, width: 3, height: 4 }, { x: 5, y: 6, width: 7, height: 8 }]);
});

test('structure elements: attributes by name with one value each, four lists always, children nested', async () => {
  const { roots } = await plumb.recordSample('structureTree');
  assert.deepEqual(roots.map((root) => root.elementType), ['Table', 'P']);
  const [cell, bare] = roots[0].children;
  assert.deepEqual(keys(cell), ['elementType', 'id', 'actualText', 'altText', 'title', 'attributes',
    'markedContentIds', 'children', 'annotations']);
  // Native order Width, Placement, Checked is given; the names' byte order is what is listed.
  assert.deepEqual(cell.attributes, [
    { name: 'Checked', booleanValue: true },
    { name: 'Placement', stringValue: 'Block' },
    { name: 'Width', numberValue: 0.10000000149011612 },
  ]);
  assert.deepEqual(cell.attributes.map(keys), [['name', 'booleanValue'], ['name', 'stringValue'],
    ['name', 'numberValue']]);
  assert.deepEqual(cell.markedContentIds, [4, 2]);
  assert.deepEqual(cell.annotations, [{ subtype: 'link', quadpointRects: [] }]);
  assert.deepEqual(bare, { elementType: 'Span', attributes: [], markedContentIds: [], children: [], annotations: [] });
  assert.deepEqual(keys(bare), ['elementType', 'attributes', 'markedContentIds', 'children', 'annotations']);
});

test('a structure tree 100000 levels deep is converted and written whole', async () => {
  const depth = 100000;
  const tree = await plumb.deepStructureTree(depth);
  let element = tree.roots[0];
  let level = 1;
  while (element.children.length > 0) {
    assert.equal(element.children.length, 1);
    element = element.children[0];
    level += 1;
  }
  assert.equal(level, depth);
  assert.equal(element.elementType, `L${depth - 1}`);
  assert.deepEqual(await plumb.deepStructureTree(0), { roots: [] });
});

test('vector shapes and lines, and XFA packets, in declared order with optional parts left out', async () => {
  const { shapes, lines } = await plumb.recordSample('vectorGraphics');
  assert.deepEqual(keys(shapes[0]), ['bbox', 'stroke', 'fill', 'hasCurve']);
  assert.deepEqual(keys(shapes[1]), ['bbox', 'stroke', 'strokeColor', 'fill', 'fillColor', 'hasCurve']);
  assert.deepEqual(lines[0], { x1: 0.10000000149011612, y1: 2, x2: 30, y2: 2, stroke: false, fill: false });
  assert.deepEqual(keys(lines[1]), ['x1', 'y1', 'x2', 'y2', 'stroke', 'strokeWidth', 'strokeColor', 'fill',
    'fillColor']);
  const packets = await plumb.recordSample('xfaPackets');
  assert.deepEqual(packets, [{ index: 0, contentLength: 0 },
    { index: 3, name: 'template', contentLength: 11, content: '<template/>' }]);
  assert.deepEqual(keys(packets[1]), ['index', 'name', 'contentLength', 'content']);
});

test('an extracted image carries a Buffer of its own: changing it leaves the native bytes alone', async () => {
  const [image] = await plumb.recordSample('images');
  assert.deepEqual(keys(image), ['id', 'name', 'page', 'bbox', 'width', 'height', 'rotation', 'format', 'bytes']);
  assert.ok(Buffer.isBuffer(image.bytes));
  assert.deepEqual([...image.bytes], [1, 2, 3, 4]);
  image.bytes.fill(0xee);
  assert.deepEqual([...plumb.nativeImageBytes()], [1, 2, 3, 4]);
  assert.deepEqual([...(await plumb.recordSample('images'))[0].bytes], [1, 2, 3, 4]);

  const empty = await plumb.recordSample('emptyImage');
  assert.deepEqual(keys(empty), ['id', 'name', 'path', 'page', 'bbox', 'width', 'height', 'rotation', 'format',
    'duplicateOf', 'bytes']);
  assert.ok(Buffer.isBuffer(empty.bytes));
  assert.equal(empty.bytes.length, 0);
});

test('document metadata: nothing set gives an empty object; 64-bit values become the nearest double', async () => {
  const empty = await plumb.recordSample('emptyMetadata');
  assert.deepEqual(keys(empty), []);
  const full = await plumb.recordSample('fullMetadata');
  assert.deepEqual(keys(full), ['creationDate', 'modDate', 'fileVersion', 'isEncrypted', 'securityHandlerRevision',
    'permissions', 'eofSectionCount', 'startxrefCount', 'trailerIdPairDiffers', 'rawFileSize', 'xmp', 'xmpTruncated',
    'signatureCount', 'signatureByteRangeReachesEof']);
  assert.equal(full.permissions, Number(0xFFFFFFFFFFFFF0C4n));
  assert.equal(full.rawFileSize, 2 ** 53);
  assert.equal(full.xmpTruncated, false);
});

test('layout blocks: only what each kind sets, cells without a box have only their text', async () => {
  const [paragraph, table, heading, listItem, code, figure] = await plumb.recordSample('blocks');
  assert.deepEqual(keys(paragraph), ['kind', 'text', 'bold', 'italic']);
  assert.deepEqual(keys(table), ['kind', 'bold', 'italic', 'header', 'rows', 'bbox']);
  assert.equal(table.header.length, 2);
  assert.deepEqual(keys(table.header[0]), ['text', 'bbox']);
  assert.deepEqual(table.header[1], { text: 'B' });
  assert.deepEqual(table.rows.map((row) => row.map((cell) => cell.text)), [['a0', 'b0'], ['a1', 'b1'], ['a2', 'b2']]);
  assert.deepEqual(keys(table.rows[2][1]), ['text']);
  assert.deepEqual(heading, { kind: 'heading', text: 'Title', level: 2, bold: false, italic: false });
  assert.deepEqual(keys(listItem), ['kind', 'text', 'level', 'bold', 'italic', 'ordered', 'marker']);
  assert.equal(listItem.level, 0);
  assert.deepEqual(keys(code), ['kind', 'bold', 'italic', 'lines', 'lang']);
  assert.deepEqual(code.lines, ['int x;', '']);
  assert.deepEqual(keys(figure), ['kind', 'bold', 'italic', 'id', 'format']);
});

test('complexity: reason names, low 32 bits of counts, widened coverages, no layout when absent', async () => {
  const [withLayout, withoutLayout] = await plumb.recordSample('complexity');
  assert.deepEqual(keys(withLayout), ['pageNumber', 'textLength', 'textCoverage', 'hasSubstantialImages',
    'imageBlockCount', 'imageCoverage', 'largestImageCoverage', 'fullPageImage', 'isGarbled', 'pageArea', 'needsOcr',
    'reasons', 'layout']);
  assert.equal(withLayout.pageNumber, 7);
  assert.equal(withLayout.textLength, 11);
  assert.equal(withLayout.textCoverage, 0.30000001192092896);
  assert.deepEqual(withLayout.reasons, ['no-text', 'invisible-text-layer']);
  assert.deepEqual(withLayout.layout, { columnCount: 2, ruledTableCount: 1, ruledTableCoverage: 0.10000000149011612,
    textTableRunCount: 0, figureCount: 0, figureCoverage: 0, isComplex: true,
    reasons: ['multi-column', 'dense-graphics'] });
  assert.deepEqual(keys(withLayout.layout), ['columnCount', 'ruledTableCount', 'ruledTableCoverage',
    'textTableRunCount', 'figureCount', 'figureCoverage', 'isComplex', 'reasons']);
  assert.equal('layout' in withoutLayout, false);
  assert.equal('uncoveredVectorArea' in withoutLayout, false);
});

test('screenshots: the PNG as a Buffer also on a solid page, rectangles widened, empty lists kept', async () => {
  const [solid, blank] = await plumb.recordSample('screenshots');
  assert.deepEqual(keys(solid), ['pageNum', 'width', 'height', 'imageBuffer', 'isSolidFill', 'rects']);
  assert.equal(solid.isSolidFill, true);
  assert.ok(Buffer.isBuffer(solid.imageBuffer));
  assert.deepEqual([...solid.imageBuffer], [0x89, 0x50, 0x4e, 0x47]);
  assert.deepEqual(solid.rects[0], { x: 595.2999877929688, y: 10, width: 100, height: 2, color: 'ff000000',
    isLine: true });
  assert.deepEqual(keys(solid.rects[0]), ['x', 'y', 'width', 'height', 'color', 'isLine']);
  assert.equal(blank.imageBuffer.length, 0);
  assert.deepEqual(blank.rects, []);
});

test('a batch wraps its pages\' result after its first and last page', async () => {
  const batch = await plumb.recordSample('batch');
  assert.deepEqual(keys(batch), ['startPage', 'endPage', 'result']);
  assert.deepEqual([batch.startPage, batch.endPage, batch.result.totalPages], [26, 27, 60]);
  assert.deepEqual(batch.result.pages.map((page) => page.pageNum), [26, 27]);
});

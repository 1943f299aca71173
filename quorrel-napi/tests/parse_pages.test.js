'use strict';
// Quorrel.parsePages: pages the caller already holds, laid out without any PDF.
const test = require('node:test');
const assert = require('node:assert/strict');
const { addon } = require('./load.js');

const { Quorrel } = addon();

const item = (text, x, y, extra = {}) =>
  ({ text, x, y, width: 6 * text.length, height: 12, fontSize: 12, words: [], ...extra });
const page = (pageNumber, textItems, extra = {}) => ({ pageNumber, pageWidth: 612, pageHeight: 792, textItems, ...extra });

test('no pages give an empty result with every list present', () => {
  const result = new Quorrel().parsePages([]);
  assert.deepEqual(result, { totalPages: 0, pages: [], pageErrors: [], text: '', images: [], screenshots: [],
    imageErrorCount: 0 });
});

test('a plain page has exactly its six properties, in order, and the pages join into the text', () => {
  const result = new Quorrel({ quiet: true }).parsePages([
    page(1, [item('Hello', 72, 72), item('world', 110, 72)]),
    page(2, [item('Second', 72, 72)], { pageWidth: 595.3 }),
  ]);
  assert.equal(result.totalPages, 2);
  assert.deepEqual(Object.keys(result.pages[0]), ['pageNum', 'width', 'height', 'text', 'markdown', 'textItems']);
  assert.equal(result.pages[1].width, 595.2999877929688);
  assert.match(result.pages[0].text, /Hello world/);
  assert.equal(result.text, `${result.pages[0].text}\n\n${result.pages[1].text}`);
  assert.ok(result.pages[0].textItems.length > 0);
});

test('text items carry word lists with Markdown output and with JSON output alike', () => {
  const pages = [page(1, [item('One two', 72, 72, { words: [{ text: 'One', x: 72, y: 72, width: 18, height: 12 }] })])];
  for (const outputFormat of ['json', 'markdown']) {
    const [first] = new Quorrel({ outputFormat, quiet: true }).parsePages(pages).pages[0].textItems;
    assert.ok(Array.isArray(first.words), outputFormat);
  }
});

test('a bad page input throws before any work, naming the record', () => {
  const quorrel = new Quorrel();
  assert.throws(() => quorrel.parsePages([{ pageNumber: 1, pageWidth: 612, pageHeight: 792 }]),
    { code: 'InvalidArg', message: 'Missing field `textItems`' });
  assert.throws(() => quorrel.parsePages([page(1, [], { graphics: [{ x: 1 }] })]),
    { message: /Missing field `kind` on JsPageInput\.graphics/ });
});

test('with blocks and Markdown asked for, each page gets its blocks and the pages join with a rule', () => {
  const result = new Quorrel({ extractBlocks: true, outputFormat: 'markdown', quiet: true }).parsePages([
    page(1, [item('A short paragraph of body text here.', 72, 100), item('Second line of the same paragraph.', 72, 114)]),
    page(2, [['Name', 'Value'], ['alpha', '1'], ['beta', '2'], ['gamma', '3']].flatMap(
      ([left, right], row) => [item(left, 72, 100 + 14 * row), item(right, 200, 100 + 14 * row)])),
  ]);
  const [[paragraph], [table]] = result.pages.map((p) => p.blocks);
  assert.deepEqual(Object.keys(paragraph), ['kind', 'text', 'bold', 'italic', 'bbox']);
  assert.equal(paragraph.text, 'A short paragraph of body text here. Second line of the same paragraph.');
  assert.equal(table.kind, 'table');
  assert.deepEqual(table.rows.map((row) => row.map((cell) => cell.text)),
    [['Name', 'Value'], ['alpha', '1'], ['beta', '2'], ['gamma', '3']]);
  for (const cell of table.rows.flat()) {
    assert.deepEqual(Object.keys(cell), ['text', 'bbox']);
    assert.ok(cell.bbox.x >= 0 && cell.bbox.x + cell.bbox.width <= 612);
  }
  assert.equal(result.text, `${result.pages[0].markdown}\n\n-----\n\n${result.pages[1].markdown}`);
  assert.match(result.pages[1].markdown, /^\| Name \| Value \|\n\|---\|---\|/);
});

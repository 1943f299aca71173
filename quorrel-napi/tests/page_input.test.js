'use strict';
// Pages handed in from JavaScript: how each page input, its text items and its graphics become the
// parser's pages (through the test-only module, which reports the native pages as plain objects).
const test = require('node:test');
const assert = require('node:assert/strict');
const { plumbing } = require('./load.js');

const { readPageInputs } = plumbing();

const page = (extra = {}) => ({ pageNumber: 1, pageWidth: 612, pageHeight: 792, textItems: [], ...extra });
const native = (extra = {}) => ({
  pageNum: 1, width: 612, height: 792, textItems: [], graphics: [], onlyTheseFields: true, ...extra,
});
const rect = { kind: 'rect', x: 10, y: 20, width: 30, height: 40 };
const nativeRect = { kind: 'rect', x: 10, y: 20, width: 30, height: 40 };

// [name, pages, expected native pages]
const accepted = [
  ['no pages', [], []],
  ['a plain page', [page()], [native()]],
  ['graphics undefined counts as absent', [page({ graphics: undefined })], [native()]],
  ['sizes rounded to 32-bit floats', [page({ pageWidth: 612.1, pageHeight: 595.3 })],
    [native({ width: 612.0999755859375, height: 595.2999877929688 })]],
  ['page numbers follow the unsigned 32-bit rule', [page({ pageNumber: -1 }), page({ pageNumber: 3.7 })],
    [native({ pageNum: 4294967295 }), native({ pageNum: 3 })]],
  ['a filled rect without a colour fills with the empty colour', [page({ graphics: [{ ...rect, hasFill: true }] })],
    [native({ graphics: [{ ...nativeRect, fillColor: '' }] })]],
  ['a colour without its flag paints nothing',
    [page({ graphics: [{ ...rect, fillColor: 'ff000000', strokeColor: 'ff00ff00', hasStroke: false }] })],
    [native({ graphics: [nativeRect] })]],
  ['a rect with both paints, its stroke fields ignored',
    [page({ graphics: [{ ...rect, hasFill: true, fillColor: 'ffffffff', hasStroke: true, strokeColor: 'ff000000',
      x1: 1, lineWidth: 2 }] })],
    [native({ graphics: [{ ...nativeRect, fillColor: 'ffffffff', strokeColor: 'ff000000' }] })]],
  ['a stroke without y2, its rect fields ignored',
    [page({ graphics: [{ kind: 'stroke', x1: 0, y1: 5, x2: 100, x: 9, hasFill: true, fillColor: 'ff000000' }] })],
    [native({ graphics: [{ kind: 'stroke', x1: 0, y1: 5, x2: 100, y2: 0, lineWidth: 0 }] })]],
  ['a stroke with its width and colour, rounded to 32 bits',
    [page({ graphics: [{ kind: 'stroke', x1: 0.1, y1: 0, x2: 1, y2: 1, lineWidth: 0.5, strokeColor: '' }] })],
    [native({ graphics: [{ kind: 'stroke', x1: 0.10000000149011612, y1: 0, x2: 1, y2: 1, lineWidth: 0.5,
      strokeColor: '' }] })]],
  ['other kinds are dropped and the rest keep their order',
    [page({ graphics: [{ kind: 'Rect' }, { kind: 'stroke', x1: 1 }, { kind: 'STROKE' }, { kind: 'circle' },
      { kind: '' }, { kind: 'rect' }] })],
    [native({ graphics: [{ kind: 'stroke', x1: 1, y1: 0, x2: 0, y2: 0, lineWidth: 0 },
      { kind: 'rect', x: 0, y: 0, width: 0, height: 0 }] })]],
  ['text items converted in order, their word boxes not carried',
    [page({ textItems: [
      { text: 'a', x: 0.1, y: 2, width: 3, height: 4, words: [{ text: 'a', x: 0, y: 2, width: 3, height: 4 }] },
      { text: 'b', x: 5, y: 2, width: 3, height: 4, fontName: 'Serif', rotation: 90, words: [] }] })],
    [native({ textItems: [
      { text: 'a', x: 0.10000000149011612, y: 2, width: 3, height: 4, fontIsBuggy: false, charCodes: [],
        trailingSpaceGenerated: false, rotation: 0, words: [] },
      { text: 'b', x: 5, y: 2, width: 3, height: 4, fontName: 'Serif', fontIsBuggy: false, charCodes: [],
        trailingSpaceGenerated: false, rotation: 90, words: [] }] })]],
  ['several pages keep their order', [page({ pageNumber: 2 }), page({ pageNumber: 1 })],
    [native({ pageNum: 2 }), native({ pageNum: 1 })]],
];

const missing = (name, suffix = '') => ({ code: 'InvalidArg', message: `Missing field \`${name}\`${suffix}` });
const wordWithoutHeight = { text: 'w', x: 0, y: 0, width: 1 };

// [name, pages, { code, message } | { code, suffix }]
const refused = [
  ['pages not an array', page(), { code: 'InvalidArg', message: 'Given napi value is not an array' }],
  ['a page without textItems', [{ pageNumber: 1, pageWidth: 1, pageHeight: 1 }], missing('textItems')],
  ['a page without pageNumber', [{ pageWidth: 1, pageHeight: 1, textItems: [] }], missing('pageNumber')],
  ['a number as a page', [5], missing('pageNumber')],
  ['a width as a string', [page({ pageWidth: '612' })], { code: 'NumberExpected', suffix: ' on JsPageInput.pageWidth' }],
  ['graphics null', [page({ graphics: null })],
    { code: 'InvalidArg', message: 'Given napi value is not an array on JsPageInput.graphics' }],
  ['a graphic without kind', [page({ graphics: [{ x: 1 }] })], missing('kind', ' on JsPageInput.graphics')],
  ['a graphic whose lineWidth is a string', [page({ graphics: [{ kind: 'stroke', lineWidth: '2' }] })],
    { code: 'NumberExpected', suffix: ' on JsGraphic.lineWidth on JsPageInput.graphics' }],
  ['a fill flag that is no boolean, on a kind that is dropped', [page({ graphics: [{ kind: 'oval', hasFill: 1 }] })],
    { code: 'BooleanExpected', suffix: ' on JsGraphic.hasFill on JsPageInput.graphics' }],
  ['a word box without height',
    [page({ textItems: [{ text: 'w', x: 0, y: 0, width: 1, height: 1, words: [{ ...wordWithoutHeight, height: 1 },
      wordWithoutHeight] }] })],
    missing('height', ' on JsTextItem.words on JsPageInput.textItems')],
  ['the first bad page decides', [page({ pageHeight: null }), page({ textItems: undefined })],
    { code: 'NumberExpected', suffix: ' on JsPageInput.pageHeight' }],
];

test('page inputs become native pages', async (t) => {
  for (const [name, pages, expected] of accepted) {
    await t.test(name, () => assert.deepEqual(readPageInputs(pages), expected));
  }
});

test('page inputs that cannot be read are refused with the failing property', async (t) => {
  for (const [name, pages, expected] of refused) {
    await t.test(name, () => {
      assert.throws(() => readPageInputs(pages), (error) => {
        assert.equal(error.code, expected.code);
        if (expected.message !== undefined) assert.equal(error.message, expected.message);
        if (expected.suffix !== undefined) assert.ok(error.message.endsWith(expected.suffix), error.message);
        return true;
      });
    });
  }
});

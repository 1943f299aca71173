'use strict';
// searchItems: a phrase found across text items and lines, and the conversions of its arguments.
const test = require('node:test');
const assert = require('node:assert/strict');
const { addon } = require('./load.js');

const { searchItems } = addon();

// A text item of font size 10 and height 10 on the line at `y`.
function item(text, x, width, y = 0, extra = {}) {
  return { text, x, y, width, height: 10, fontSize: 10, words: [], ...extra };
}

const hel = [item('Hel', 0, 15), item('lo', 15, 10)];
const fooBar = [item('foo', 0, 30), item('bar', 35, 30)]; // a gap of half the font size
const abab = [item('a', 0, 5), item('b', 5, 5), item('a', 10, 5), item('b', 15, 5)];
const xabc = [item('x', 0, 5), item('abc', 5, 15)];

// [name, items, query, caseSensitive, expected boxes as [x, y, width, height]]
const cases = [
  ['a word split into runs', hel, 'hello', undefined, [[0, 0, 25, 10]]],
  ['a gap joins with a space: no match without it', fooBar, 'foobar', undefined, []],
  ['a gap joins with a space', fooBar, 'foo bar', undefined, [[0, 0, 65, 10]]],
  ['a word inside one item', [item('quick brown fox', 3, 70, 4)], 'brown', undefined, [[3, 4, 70, 10]]],
  ['hits never share items', abab, 'ab', undefined, [[0, 0, 10, 10], [10, 0, 10, 10]]],
  ['capitals find small letters', [item('abc', 0, 15)], 'ABC', undefined, [[0, 0, 15, 10]]],
  ['caseSensitive null is absent', [item('abc', 0, 15)], 'ABC', null, [[0, 0, 15, 10]]],
  ['caseSensitive finds only the exact case', [item('abc', 0, 15)], 'ABC', true, []],
  ['narrowing drops a leading item', xabc, 'abc', undefined, [[5, 0, 15, 10]]],
  ['a line broken in two', [item('the end', 0, 35, 0), item('of it', 0, 25, 12)], 'end of', false, [[0, 0, 35, 22]]],
  ['an empty query finds nothing', hel, '', undefined, []],
  ['no items find nothing', [], 'hello', undefined, []],
  ['lower-casing beyond ASCII', [item('ÉCOLE', 0, 30)], 'école', undefined, [[0, 0, 30, 10]]],
];

test('searchItems finds phrases across items and lines', async (t) => {
  for (const [name, items, query, caseSensitive, boxes] of cases) {
    await t.test(name, () => {
      const hits = searchItems(items, query, caseSensitive);
      assert.deepEqual(hits.map((hit) => [hit.x, hit.y, hit.width, hit.height]), boxes);
      for (const hit of hits) {
        assert.equal(hit.text, query);
        assert.deepEqual(hit.words, []);
      }
    });
  }
});

test('a hit is a new item with the first covered item\'s font and no word boxes', () => {
  const words = [{ text: 'Hel', x: 0, y: 0, width: 15, height: 10 }];
  const first = item('Hel', 0, 15, 0, { fontName: 'Serif', fontSize: 9, words, confidence: 0.5, mcid: 3 });
  const items = [first, item('lo', 15, 10)];
  const [hit] = searchItems(items, 'HELLO');
  assert.deepEqual(hit, {
    text: 'HELLO', x: 0, y: 0, width: 25, height: 10, fontName: 'Serif', fontSize: 9,
    fontIsBuggy: false, charCodes: [], trailingSpaceGenerated: false, rotation: 0, words: [],
  });
  assert.notEqual(hit, items[0]);
  assert.equal(items[0].words.length, 1);
});

test('numbers pass through 32-bit floats; absent optional properties stay absent', () => {
  const [hit] = searchItems([{ text: 'q', x: 72, y: 0.1, width: 12.5, height: 10, words: [] }], 'q');
  assert.equal(hit.x, 72);
  assert.equal(hit.y, 0.10000000149011612);
  assert.equal(hit.width, 12.5);
  // No fontName or fontSize: the properties are left out, not set to undefined.
  assert.deepEqual(Object.keys(hit),
    ['text', 'x', 'y', 'width', 'height', 'fontIsBuggy', 'charCodes', 'trailingSpaceGenerated', 'rotation', 'words']);
  assert.deepEqual([hit.rotation, hit.fontIsBuggy, hit.trailingSpaceGenerated, hit.charCodes], [0, false, false, []]);
});

test('malformed arguments throw before any search', () => {
  const good = item('a', 0, 5);
  const { text, ...noText } = good;
  const { words, ...noWords } = good;
  const failures = [
    [[{}, 'a'], 'InvalidArg', 'Given napi value is not an array'],
    [['items', 'a'], 'InvalidArg', 'Given napi value is not an array'],
    [[[good, noText], 'a'], 'InvalidArg', 'Missing field `text`'],
    [[[noWords], 'a'], 'InvalidArg', 'Missing field `words`'],
    [[[{ ...good, words: [{ text: 'a', x: 0, y: 0, width: 1, height: 1 }, { text: 'b', x: 0, y: 0, width: 1 }] }], 'a'],
      'InvalidArg', 'Missing field `height` on JsTextItem.words'],
    [[[{ ...good, text: null }], 'a'], 'StringExpected', / on JsTextItem\.text$/],
    [[[{ ...good, fontSize: null }], 'a'], 'NumberExpected', / on JsTextItem\.fontSize$/],
    [[[{ ...good, charCodes: [1, 'x'] }], 'a'], 'NumberExpected', / on JsTextItem\.charCodes$/],
    [[[{ ...good, words: [{ text: 'a', x: 0, y: '0', width: 1, height: 1 }] }], 'a'],
      'NumberExpected', / on JsWordBox\.y on JsTextItem\.words$/],
    [[[good], 5], 'StringExpected', /./],
    [[[good], 'a', 1], 'BooleanExpected', /./],
  ];
  for (const [args, code, message] of failures) {
    assert.throws(() => searchItems(...args), (error) => {
      assert.equal(error.code, code, String(message));
      if (typeof message === 'string') assert.equal(error.message, message);
      else assert.match(error.message, message);
      return true;
    });
  }
  // Properties holding undefined are absent: a fontName of undefined reads as none.
  assert.deepEqual(searchItems([{ ...good, fontName: undefined }], 'a').map((hit) => 'fontName' in hit), [false]);
});

test('an exception thrown by a getter inside an item reaches the caller unchanged', () => {
  const thrown = new RangeError('from the getter');
  const sneaky = { ...item('a', 0, 5) };
  Object.defineProperty(sneaky, 'width', { get() { throw thrown; } });
  assert.throws(() => searchItems([sneaky], 'a'), (error) => error === thrown);
});

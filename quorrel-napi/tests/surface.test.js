'use strict';
// What loading the add-on gives JavaScript: the exports, their members and attributes, and the
// failures of calls made the wrong way.
const test = require('node:test');
const assert = require('node:assert/strict');
const { addon } = require('./load.js');

const { Quorrel, ParseSession, searchItems } = addon();

test('the module exports exactly the two classes and the function', () => {
  assert.deepEqual(Object.keys(addon()), ['Quorrel', 'ParseSession', 'searchItems']);
  assert.equal(typeof searchItems, 'function');
});

test('members sit on the prototypes, writable, enumerable and configurable; accessors have getters only', () => {
  const members = [
    [Quorrel, ['config'], ['isComplex', 'openBatchSession', 'parse', 'parsePages', 'screenshot']],
    [ParseSession, ['totalPages'], ['close', 'nextBatch']],
  ];
  for (const [cls, accessors, methods] of members) {
    const names = Object.getOwnPropertyNames(cls.prototype).filter((name) => name !== 'constructor');
    assert.deepEqual(names.sort(), [...accessors, ...methods].sort());
    // No static members: only what every function has.
    const everyFunctionHas = ['length', 'name', 'arguments', 'caller', 'prototype'];
    const statics = Object.getOwnPropertyNames(cls).filter((name) => !everyFunctionHas.includes(name));
    assert.deepEqual(statics, []);
    for (const name of methods) {
      const d = Object.getOwnPropertyDescriptor(cls.prototype, name);
      assert.equal(typeof d.value, 'function', name);
      assert.deepEqual([d.writable, d.enumerable, d.configurable], [true, true, true], name);
    }
    for (const name of accessors) {
      const d = Object.getOwnPropertyDescriptor(cls.prototype, name);
      assert.equal(typeof d.get, 'function', name);
      assert.equal(d.set, undefined, name);
      assert.deepEqual([d.enumerable, d.configurable], [true, true], name);
    }
  }
});

test('ParseSession cannot be constructed from JavaScript, and throws an Error without a code', () => {
  assert.throws(() => new ParseSession(), (error) => {
    assert.equal(error.message, 'Class contains no `constructor`, can not new it!');
    assert.equal('code' in error, false);
    return true;
  });
});

test('a member called on another object fails to unwrap it', () => {
  const foreign = [
    [() => Quorrel.prototype.parse.call({}, 'x'), 'Quorrel'],
    [() => Object.getOwnPropertyDescriptor(Quorrel.prototype, 'config').get.call({}), 'Quorrel'],
    [() => ParseSession.prototype.nextBatch.call(new Quorrel()), 'ParseSession'],
    [() => Object.getOwnPropertyDescriptor(ParseSession.prototype, 'totalPages').get.call({}), 'ParseSession'],
  ];
  for (const [call, name] of foreign) {
    assert.throws(call, {
      code: 'InvalidArg',
      message: `Failed to unwrap exclusive reference of \`${name}\` type from napi value`,
    });
  }
});

test('asynchronous members convert their arguments at the call, then reject what they cannot do', async () => {
  const quorrel = new Quorrel();
  for (const args of [[], [42], [null], [{}]]) {
    assert.throws(() => quorrel.parse(...args), (error) => {
      assert.equal(error.code, 'InvalidArg');
      assert.match(error.message, /string.*Buffer/);
      return true;
    });
  }
  const notArray = { code: 'InvalidArg', message: 'Given napi value is not an array' };
  assert.throws(() => quorrel.screenshot('x', 'all'), notArray);
  assert.throws(() => quorrel.screenshot('x', [1, 'two']), { code: 'NumberExpected' });
  assert.throws(() => quorrel.openBatchSession('x', '25'), { code: 'NumberExpected' });

  const pending = [
    [quorrel.parse('a.pdf'), 'PDF error: file not found'],
    [quorrel.isComplex(Buffer.from('%PDF')), 'PDF error: invalid PDF format'],
    [quorrel.screenshot('a.pdf', null), 'PDF error: file not found'],
    [quorrel.screenshot('a.pdf', [1, 2]), 'PDF error: file not found'],
    [quorrel.openBatchSession('a.pdf', -1), 'PDF error: file not found'],
  ];
  for (const [promise, message] of pending) {
    await assert.rejects(promise, { code: 'GenericFailure', message });
  }
  assert.throws(() => quorrel.parsePages(5), notArray);
});

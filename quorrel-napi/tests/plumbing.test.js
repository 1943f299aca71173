'use strict';
// The add-on's plumbing through the test-only module: arguments converted at the call, tasks on the
// task pool, promises settled with values, library errors and faults, and `this` kept alive.
const test = require('node:test');
const assert = require('node:assert/strict');
const v8 = require('node:v8');
const vm = require('node:vm');
const { plumbing } = require('./load.js');

v8.setFlagsFromString('--expose-gc');
const gc = vm.runInNewContext('gc');
const plumb = plumbing();
const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

test('an input that is neither a string nor a Buffer throws at the call and starts nothing', async () => {
  const before = plumb.tasksRun();
  for (const args of [[], [42], [undefined], [{ length: 3 }]]) {
    assert.throws(() => plumb.echo(...args), (error) => {
      assert.equal(error.code, 'InvalidArg');
      assert.match(error.message, /string/);
      assert.match(error.message, /Buffer/);
      return true;
    });
  }
  await pause(20);
  assert.equal(plumb.tasksRun(), before);
});

test('a Buffer is copied at the call: changing it afterwards leaves the task\'s bytes alone', async () => {
  const buffer = Buffer.from('%PDF-1.7 original bytes');
  const promise = plumb.echo(buffer, 50);
  buffer.fill(0x58);
  assert.equal((await promise).toString(), '%PDF-1.7 original bytes');
  assert.equal(await plumb.echo('/some/path.pdf'), '/some/path.pdf');
  // Bytes come back as a Buffer that owns them, or as a copy where external memory is refused.
  for (const copy of [false, true]) {
    assert.equal((await plumb.echo(Buffer.from('png bytes'), 0, copy)).toString(), 'png bytes');
    assert.equal((await plumb.echo(Buffer.alloc(0), 0, copy)).length, 0);
  }
  // Node-API takes any typed array as a Buffer.
  assert.deepEqual([...(await plumb.echo(new Uint8Array([1, 2, 3])))], [1, 2, 3]);
});

test('a task\'s error rejects with GenericFailure and its text; a fault too', async () => {
  await assert.rejects(plumb.fail('PDF error: broken'), { code: 'GenericFailure', message: 'PDF error: broken' });
  await assert.rejects(plumb.fault('index out of range'), { code: 'GenericFailure', message: 'index out of range' });
  await assert.rejects(plumb.fault(), (error) => {
    assert.equal(error.code, 'GenericFailure');
    assert.ok(error.message.length > 0);
    return true;
  });
});

test('promises settle in the order their tasks finish', async () => {
  const order = [];
  await Promise.all([
    plumb.echo('slow', 120).then((value) => order.push(value)),
    plumb.echo('fast', 0).then((value) => order.push(value)),
  ]);
  assert.deepEqual(order, ['fast', 'slow']);
});

test('`this` stays alive until its promise settles, and is released after', async () => {
  const collectedBefore = plumb.probesCollected();
  let weak;
  const promise = (() => {
    const probe = new plumb.Probe();
    weak = new WeakRef(probe);
    return probe.hold(10000);
  })();
  try {
    for (let round = 0; round < 5; round += 1) {
      gc();
      await pause(10);
    }
    assert.notEqual(weak.deref(), undefined);
  } finally {
    plumb.releaseHeld();
  }
  await promise;
  for (let round = 0; round < 100 && plumb.probesCollected() === collectedBefore; round += 1) {
    gc();
    await pause(10);
  }
  assert.equal(weak.deref(), undefined);
  assert.equal(plumb.probesCollected(), collectedBefore + 1);
});

test('a task written in parts resolves with its parts in the order posted, or rejects with the first failure', async () => {
  assert.deepEqual(await plumb.parts(0), []);
  const many = await plumb.parts(2000);
  assert.equal(many.length, 2000);
  assert.ok(many.every((part, index) => part === index));
  // A part that cannot be written fails the call once the task is done; the parts after it are dropped.
  await assert.rejects(plumb.parts(5, 2), (error) => {
    assert.equal(error.message, 'part 2 cannot be written');
    assert.equal(error.code, 'GenericFailure');
    return true;
  });
  // A task that fails after posting parts rejects with its own error, its parts let go of.
  await assert.rejects(plumb.parts(5, undefined, 'the parse failed'), { message: 'the parse failed' });
  assert.deepEqual(await plumb.parts(1), [0]);
});

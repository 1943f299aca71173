'use strict';
// Worker threads load the add-on in environments of their own: one that exits while a task runs
// ends cleanly, and the add-on keeps working for the next. This file never loads the module on the
// main thread, so the task pool stops with the first worker and starts again for the second.
const test = require('node:test');
const assert = require('node:assert/strict');
const { Worker } = require('node:worker_threads');
const { plumbingPath, addonPath } = require('./load.js');

function run(source) {
  const worker = new Worker(source, { eval: true, workerData: { plumbing: plumbingPath(), addon: addonPath() } });
  const messages = [];
  worker.on('message', (message) => messages.push(message));
  return new Promise((resolve, reject) => {
    worker.on('error', reject);
    worker.on('exit', (code) => resolve({ code, messages }));
  });
}

test('a worker that exits in the middle of a task ends cleanly', async () => {
  const first = await run(`
    const { workerData, parentPort } = require('node:worker_threads');
    const plumb = require(workerData.plumbing);
    require(workerData.addon);
    // Held until its time-out, long after the exit.
    plumb.hold(300).then(() => parentPort.postMessage('settled'));
    setImmediate(() => process.exit(7));
  `);
  assert.deepEqual(first, { code: 7, messages: [] });
  // The orphaned task ends after its environment is gone; nothing may touch it then.
  await new Promise((resolve) => setTimeout(resolve, 400));

  const second = await run(`
    const { workerData, parentPort } = require('node:worker_threads');
    const plumb = require(workerData.plumbing);
    plumb.echo('again', 10).then((value) => parentPort.postMessage(value));
  `);
  assert.deepEqual(second, { code: 0, messages: ['again'] });
});

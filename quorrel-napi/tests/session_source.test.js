'use strict';
// A batch session reads the document it opened: the hostile-files script that renames another PDF
// over the session's file between two batches gets its second batch from the file opened, and a
// file changed in place fails the batch with a clear message instead of mixing two documents.
const test = require('node:test');
const assert = require('node:assert/strict');
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { addon, addonPath } = require('./load.js');
const { makePdf } = require('./documents.js');

const hostile = path.join(__dirname, '../../tests/data/review/hostile');
const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'session-source-'));
test.after(() => fs.rmSync(scratch, { recursive: true, force: true }));

test('a file renamed over the source between batches does not reach the session', () => {
  const source = path.join(scratch, 'pages-10.pdf');
  const other = path.join(scratch, 'pages-10-other.pdf');
  fs.copyFileSync(path.join(hostile, 'pages-10.pdf'), source);
  fs.copyFileSync(path.join(hostile, 'pages-10-other.pdf'), other);
  const output = execFileSync(process.execPath,
    [path.join(hostile, 'session-source-replaced.js'), addonPath(), source, other], { encoding: 'utf8', timeout: 60000 });
  const seen = JSON.parse(output.trim().split('\n').pop());
  assert.equal(seen.total, 10);
  assert.deepEqual(seen.first, ['Page number 1 of the big file', 'Page number 2 of the big file']);
  assert.deepEqual(seen.second, ['Page number 3 of the big file', 'Page number 4 of the big file']);
});

test('a file changed in place fails the next batch, and every one after it', async () => {
  const { Quorrel } = addon();
  const file = path.join(scratch, 'changed.pdf');
  fs.writeFileSync(file, makePdf(4, { text: true }));
  const session = await new Quorrel({ ocrEnabled: false, quiet: true }).openBatchSession(file, 2);
  assert.equal((await session.nextBatch()).endPage, 2);
  fs.writeFileSync(file, makePdf(6, { text: true }));
  const message = `IO error: ${file} changed since the batch session opened it`;
  await assert.rejects(session.nextBatch(), { code: 'GenericFailure', message });
  await assert.rejects(session.nextBatch(), { code: 'GenericFailure', message });
  await session.close();
});

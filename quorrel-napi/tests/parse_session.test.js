'use strict';
// Batch sessions from JavaScript: the windows and where they stop, how the batch size is read, the
// order of calls on one session, closing, a failed batch tried again, a converted document kept on
// disk until close (or until the session is collected), and no temporary folder left behind by a
// rejected call. Temporary folders go to a scratch folder of this process, so they can be counted.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const v8 = require('node:v8');
const vm = require('node:vm');
const { addon } = require('./load.js');
const { makePdf, leftovers: leftoversIn } = require('./documents.js');

const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'session-test-'));
const temporary = path.join(scratch, 'tmp');
fs.mkdirSync(temporary);
process.env.TMPDIR = temporary;
test.after(() => fs.rmSync(scratch, { recursive: true, force: true }));

const { Quorrel, ParseSession } = addon();
const quiet = (extra = {}) => new Quorrel({ ocrEnabled: false, quiet: true, ...extra });
const leftovers = () => leftoversIn(temporary).sort();
const textPdf = (pages) => makePdf(pages, { text: true });
const sixty = textPdf(60);
const jpeg = path.join(__dirname, '../../quorrel/conversion/tests/data/rgb-72dpi.jpg');

// Every window until the session says no page is left (twice, to see it stays so).
async function windows(session) {
  const seen = [];
  for (let batch = await session.nextBatch(); batch !== null; batch = await session.nextBatch()) {
    assert.deepEqual(Object.keys(batch), ['startPage', 'endPage', 'result']);
    assert.deepEqual(batch.result.pages.map((page) => page.pageNum),
      Array.from({ length: batch.endPage - batch.startPage + 1 }, (_, i) => batch.startPage + i));
    assert.equal(batch.result.totalPages, session.totalPages);
    seen.push([batch.startPage, batch.endPage]);
  }
  assert.equal(await session.nextBatch(), null);
  return seen;
}

test('sixty pages come in windows of 25 up to the page count or the page limit', async () => {
  const session = await quiet().openBatchSession(sixty);
  assert.ok(session instanceof ParseSession);
  assert.equal(session.totalPages, 60);
  const first = await session.nextBatch();
  assert.deepEqual([first.startPage, first.endPage], [1, 25]);
  assert.match(first.result.pages[24].text, /Page 25/);
  assert.deepEqual(await windows(session), [[26, 50], [51, 60]]);

  const limited = await quiet({ maxPages: 30 }).openBatchSession(sixty);
  assert.equal(limited.totalPages, 60);
  assert.deepEqual(await windows(limited), [[1, 25], [26, 30]]);

  const empty = await quiet().openBatchSession(textPdf(0));
  assert.equal(empty.totalPages, 0);
  assert.equal(await empty.nextBatch(), null);
});

test('the batch size is read as an unsigned 32-bit number; 0 and a page selection are refused', async () => {
  const seven = textPdf(7);
  const cases = [
    [undefined, [[1, 7]]],
    [null, [[1, 7]]],
    [-1, [[1, 7]]],
    [4294967295, [[1, 7]]],
    [2.7, [[1, 2], [3, 4], [5, 6], [7, 7]]],
  ];
  for (const [batchSize, expected] of cases) {
    const session = await quiet().openBatchSession(seven, batchSize);
    assert.deepEqual(await windows(session), expected, `batch size ${batchSize}`);
  }
  const zero = 'invalid config: batch size must be at least 1';
  const selection = 'invalid config: batch parsing cannot be combined with target_pages';
  const refusals = [
    [quiet(), 0, zero],
    [quiet(), 4294967296, zero],
    [quiet({ targetPages: '1-2' }), 5, selection],
    [quiet({ targetPages: '1-2' }), 0, selection],
  ];
  for (const [quorrel, batchSize, message] of refusals) {
    await assert.rejects(quorrel.openBatchSession(seven, batchSize), { code: 'GenericFailure', message });
  }
});

test('calls on one session take their turns in call order; close waits for the batch before it', async () => {
  const session = await quiet().openBatchSession(sixty);
  const [first, second] = await Promise.all([session.nextBatch(), session.nextBatch()]);
  assert.deepEqual([first.startPage, first.endPage, second.startPage, second.endPage], [1, 25, 26, 50]);

  // Many at once, one page each: still every window once, in call order.
  const single = await quiet().openBatchSession(textPdf(12), 1);
  const batches = await Promise.all(Array.from({ length: 13 }, () => single.nextBatch()));
  assert.deepEqual(batches.map((batch) => batch && batch.startPage),
    [1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, null]);

  const outcomes = await Promise.allSettled([session.nextBatch(), session.close(), session.nextBatch()]);
  assert.equal(outcomes[0].status, 'fulfilled');
  assert.deepEqual([outcomes[0].value.startPage, outcomes[0].value.endPage], [51, 60]);
  assert.deepEqual(outcomes[1], { status: 'fulfilled', value: undefined });
  assert.equal(outcomes[2].status, 'rejected');
  assert.equal(outcomes[2].reason.message, 'session is closed');
  assert.equal(outcomes[2].reason.code, 'GenericFailure');

  assert.equal(await session.close(), undefined);
  await assert.rejects(session.nextBatch(), { code: 'GenericFailure', message: 'session is closed' });
  assert.equal(session.totalPages, 60);
});

test('a batch that fails is tried again by the next call', async () => {
  const images = path.join(scratch, 'images');
  const pictures = path.join(__dirname, '../../tests/data/ocrmypdf/cardinal.pdf');
  const session = await quiet({ extractImages: true, imageOutputDir: images }).openBatchSession(pictures, 2);
  // While a file stands where the images go, the window fails and stays.
  fs.writeFileSync(images, 'in the way');
  await assert.rejects(session.nextBatch(), { code: 'GenericFailure', message: /^IO error: / });
  fs.rmSync(images);
  const retried = await session.nextBatch();
  assert.deepEqual([retried.startPage, retried.endPage], [1, 2]);
  await session.close();
});

test('a rejected call leaves no temporary folder behind', async () => {
  const fakePng = Buffer.concat([Buffer.from('\x89PNG\r\n\x1a\n', 'latin1'), Buffer.alloc(64, 7)]);
  const notes = path.join(scratch, 'notes.md');
  fs.writeFileSync(notes, '# notes\n');
  const rejected = [
    [quiet(), Buffer.from('nothing anyone could read'), 'conversion error: unsupported file format: .bin'],
    [quiet(), notes, 'conversion error: unsupported file format: .md'],
    [quiet(), fakePng, /^image error: |^conversion error: /],
    [quiet(), Buffer.from('%PDF-1.7\nno objects at all\n'), /^PDF error: /],
    [quiet(), path.join(scratch, 'missing.pdf'), /^PDF error: /],
    [quiet({ imageOutputDir: scratch }), sixty,
      'invalid config: image_output_dir requires extract_images = true (or image_mode = embed)'],
  ];
  for (const [quorrel, input, message] of rejected) {
    await assert.rejects(quorrel.openBatchSession(input), { code: 'GenericFailure', message });
    assert.deepEqual(leftovers(), [], String(message));
  }
  // Converted first, then refused at opening: the conversion's folders go too.
  await assert.rejects(quiet({ pageOrientationCorrections: [{ page: 1, angle: 45 }] }).openBatchSession(jpeg), {
    code: 'GenericFailure',
    message: 'invalid config: page_orientation_corrections: page 1 has angle 45; expected 0, 90, 180 or 270',
  });
  assert.deepEqual(leftovers(), []);
});

test('a converted input stays on disk while its session lives, and goes when the session is collected', async () => {
  v8.setFlagsFromString('--expose-gc');
  const gc = vm.runInNewContext('gc');
  await (async () => {
    const session = await quiet().openBatchSession(fs.readFileSync(jpeg));
    assert.equal(session.totalPages, 1);
    // The staged bytes and the converted PDF.
    assert.equal(leftovers().length, 2);
    assert.deepEqual(await windows(session), [[1, 1]]);
    assert.equal(leftovers().length, 2);
  })();
  for (let round = 0; round < 50 && leftovers().length > 0; round++) {
    gc();
    await new Promise((resolve) => setTimeout(resolve, 10));
  }
  assert.deepEqual(leftovers(), []);
});

test('an office document keeps its converted PDF until close', async () => {
  const session = await quiet().openBatchSession(path.join(__dirname, 'data/two-pages.docx'), 1);
  assert.equal(session.totalPages, 2);
  const folders = leftovers();
  assert.equal(folders.length, 1);
  assert.ok(fs.readdirSync(path.join(temporary, folders[0])).some((name) => name.endsWith('.pdf')));
  assert.match((await session.nextBatch()).result.text, /Batch session first page/);
  assert.match((await session.nextBatch()).result.text, /Batch session second page/);
  assert.equal(await session.nextBatch(), null);
  assert.deepEqual(leftovers(), folders);
  await session.close();
  assert.deepEqual(leftovers(), []);
});

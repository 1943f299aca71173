'use strict';
// What a failure says: its message, its `code` (a library failure's is "GenericFailure"), and the
// library error's `kind` and `reason`, by which a caller tells a missing file from a damaged or
// locked one without reading the text.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { addon } = require('./load.js');
const { testData, sample, scratchTmp, leftovers, runChild } = require('./documents.js');

const tmp = scratchTmp();
process.env.TMPDIR = tmp;
test.after(() => fs.rmSync(tmp, { recursive: true, force: true }));

const { Quorrel } = addon();
const locked = testData('qpdf/enc-XI-R6,V5,U=view,O=master.pdf');  // user password "view"
const page = sample('sample.pdf');
const notFound = 'IO error: No such file or directory (os error 2)';

// [what, call, message, kind, reason]; a reason of undefined means the Error has none.
const rejections = [
  // A file to convert that is not there fails before any converter starts.
  ['missing .docx', (q) => q.parse(path.join(tmp, 'gone.docx')), notFound, 'Io', 'ENOENT'],
  ['missing .xlsx', (q) => q.parse(path.join(tmp, 'gone.xlsx')), notFound, 'Io', 'ENOENT'],
  ['missing .png', (q) => q.parse(path.join(tmp, 'gone.png')), notFound, 'Io', 'ENOENT'],
  ['missing, no extension', (q) => q.parse(path.join(tmp, 'gone')), notFound, 'Io', 'ENOENT'],
  ['empty path', (q) => q.parse(''), notFound, 'Io', 'ENOENT'],
  ['a folder', (q) => q.parse(tmp), 'IO error: Is a directory (os error 21)', 'Io', 'EISDIR'],
  ['missing .pdf', (q) => q.parse(path.join(tmp, 'gone.pdf')), 'PDF error: file not found', 'Pdf', 'FileNotFound'],
  ['damaged PDF', (q) => q.parse(testData('ocrmypdf/invalid.pdf')), 'PDF error: invalid PDF format', 'Pdf',
    'InvalidFormat'],
  ['locked, no password', (q) => q.parse(locked), 'PDF error: password required', 'Pdf', 'PasswordRequired'],
  ['locked, wrong password', () => new Quorrel({ quiet: true, password: 'vieww' }).parse(locked),
    'PDF error: incorrect password', 'Pdf', 'IncorrectPassword'],
  ['session, wrong password', () => new Quorrel({ quiet: true, password: 'vieww' }).openBatchSession(locked),
    'PDF error: incorrect password', 'Pdf', 'IncorrectPassword'],
  // A screenshot resolution that gives no picture, or one past the bitmap limit.
  ...[0, -2, NaN].map((dpi) => [`screenshot at ${dpi} dpi`, () => new Quorrel({ quiet: true, dpi }).screenshot(page),
    `invalid config: dpi must be a number above 0 for a screenshot, got ${String(dpi).toLowerCase()}`,
    'InvalidConfig', undefined]),
  ['screenshot at 0.001 dpi', () => new Quorrel({ quiet: true, dpi: 0.001 }).screenshot(page, [1]),
    'page 1 cannot be rendered at 0.001 dpi: it would be 0 x 0 pixels, and a screenshot needs at least 1 x 1',
    'Message', undefined],
  ['screenshot at 1000000 dpi', () => new Quorrel({ quiet: true, dpi: 1e6 }).screenshot(page, [1]),
    'page 1 cannot be rendered at 1000000 dpi (2727.2727 dpi once its longer side is held to 30000 pixels): it ' +
    'would be 23182 x 30000 pixels, more than the limit of 268435456 pixels; lower the dpi', 'Message', undefined],
  // Not every failure has a kind of cause: a page selection that does not read.
  ['bad targetPages', () => new Quorrel({ quiet: true, targetPages: '3-1' }).parse(page),
    'invalid --target-pages: invalid range: 3-1', 'Message', undefined],
];

test('library failures reject with GenericFailure, their message, kind and reason', async () => {
  const quorrel = new Quorrel({ quiet: true });
  for (const [what, call, message, kind, reason] of rejections) {
    await assert.rejects(call(quorrel), (error) => {
      assert.ok(error instanceof Error, what);
      assert.deepEqual({ message: error.message, code: error.code, kind: error.kind, reason: error.reason },
        { message, code: 'GenericFailure', kind, reason }, what);
      return true;
    });
  }
  assert.deepEqual(leftovers(tmp), []);
});

test('null where an object is read throws at the call with ObjectExpected, like any wrong argument', () => {
  const throwsAtTheCall = [
    [() => new Quorrel({ ocrServerHeaders: null }), 'Expected an object, got null on JsQuorrelConfig.ocrServerHeaders'],
    [() => new Quorrel().parsePages([null]), 'Expected an object, got null'],
    [() => new Quorrel().parsePages([undefined]), 'Expected an object, got undefined'],
  ];
  for (const [call, message] of throwsAtTheCall) {
    assert.throws(call, (error) => {
      assert.deepEqual({ message: error.message, code: error.code, kind: error.kind },
        { message, code: 'ObjectExpected', kind: undefined });
      return true;
    });
  }
});

test('a PDFium that cannot be found is named with every place looked at and PDFIUM_LIB_PATH', async () => {
  const nowhere = path.join(tmp, 'no-pdfium', 'libpdfium.so');
  const { value } = await runChild(`
    const { Quorrel, searchPdfiumAt } = plumbing();
    searchPdfiumAt([${JSON.stringify(nowhere)}, 'libpdfium-missing.so']);
    return new Quorrel({ quiet: true }).parse(${JSON.stringify(page)}).catch((error) =>
      ({ message: error.message, code: error.code, kind: error.kind, reason: error.reason }));`, tmp);
  assert.equal(value.code, 'GenericFailure');
  assert.deepEqual([value.kind, value.reason], ['Pdf', 'LibraryUnavailable']);
  assert.match(value.message, /^failed to load pdfium shared library: could not find pdfium shared library\. Last error: /);
  assert.ok(value.message.endsWith(`. Looked for it, in this order, at ${nowhere}, libpdfium-missing.so (the ` +
    'dynamic loader\'s own search); a folder named by PDFIUM_LIB_PATH is searched before all others. Set ' +
    'PDFIUM_LIB_PATH to the directory containing libpdfium.so'), value.message);
});

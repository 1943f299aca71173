'use strict';
// parse and isComplex through the plumbing module's copy of the class, whose seams let a page's
// complexity fail and show when the PDFium lock is held. Only that copy parses in this process.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const { plumbing } = require('./load.js');
const { testData, scratchTmp, leftovers, runChild } = require('./documents.js');

const tmp = scratchTmp();
process.env.TMPDIR = tmp;
test.after(() => fs.rmSync(tmp, { recursive: true, force: true }));

const fivePages = testData('review/text/rot-pages.pdf');

test('isComplex: a page whose complexity fails is left out with one line, or fails the call', async () => {
  const isComplex = (config) => `
    const { Quorrel, failComplexityOn } = plumbing();
    const quorrel = new Quorrel(${JSON.stringify(config)});
    failComplexityOn(quorrel, 3);
    return (await quorrel.isComplex(${JSON.stringify(fivePages)})).map((record) => record.pageNumber);`;
  const [kept, failed, quiet] = await Promise.all([
    runChild(isComplex({ continueOnPageError: true }), tmp),
    runChild(isComplex({}), tmp),
    runChild(isComplex({ continueOnPageError: true, quiet: true }), tmp),
  ]);
  assert.deepEqual(kept.value, [1, 2, 4, 5]);
  const lines = kept.stderr.split('\n').filter((line) => line.includes('failed'));
  assert.deepEqual(lines, ['[quorrel] complexity failed on page 3: complexity probe failed on page 3']);
  assert.deepEqual(failed.value, { rejected: 'complexity probe failed on page 3' });
  assert.doesNotMatch(failed.stderr, /complexity failed/);
  assert.deepEqual(quiet.value, [1, 2, 4, 5]);
  assert.equal(quiet.stderr, '');
  assert.deepEqual(leftovers(tmp), []);
});

test('two parses started together both resolve, and their PDFium work never overlaps', async () => {
  const { Quorrel, traceLock, lockTrace } = plumbing();
  const quorrel = new Quorrel({ quiet: true, ocrEnabled: false, includeComplexity: true });
  const objectStreams = testData('qpdf/c-object-streams.pdf');
  traceLock(true);
  let results;
  try {
    results = await Promise.all([quorrel.parse(objectStreams), quorrel.parse(fs.readFileSync(fivePages))]);
  } finally {
    traceLock(false);
  }
  assert.deepEqual(results.map((result) => result.pages.length), [30, 5]);
  const trace = lockTrace();
  // Each hold is taken and let go by one thread before the lock is taken again: holds never
  // overlap, whichever threads the two parses ran on (one may have run after the other).
  assert.ok(trace.length >= 4, JSON.stringify(trace));
  for (let i = 0; i < trace.length; i += 2) {
    assert.deepEqual(trace[i + 1], [trace[i][0], false], JSON.stringify(trace));
    assert.equal(trace[i][1], true, JSON.stringify(trace));
  }
});

'use strict';
// parse, isComplex and screenshot on real documents: their results, their failures, what they write
// to standard error, and that no temporary folder outlives a call.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { addon } = require('./load.js');
const { testData, sample, makeDocx, makePdf, scratchTmp, leftovers, runChild } = require('./documents.js');

// Every folder the members make goes here; set before any call reads it.
const tmp = scratchTmp();
process.env.TMPDIR = tmp;
test.after(() => fs.rmSync(tmp, { recursive: true, force: true }));

const { Quorrel } = addon();
const objectStreams = testData('qpdf/c-object-streams.pdf');  // 30 pages
const fivePages = testData('review/text/rot-pages.pdf');
const png = sample('sample-page.png');
const pngText = ['ZyvOCR reads this sample page.', 'The quick brown fox jumps over the lazy dog.'];
const pngMagic = Buffer.from([0x89, 0x50, 0x4e, 0x47]);

function written(name, bytes) {
  const file = path.join(tmp, name);
  fs.writeFileSync(file, bytes);
  return file;
}

// A rejected call leaves no folder of its own behind.
async function rejectsCleanly(promise, message) {
  await assert.rejects(promise, (error) => {
    assert.equal(error.code, 'GenericFailure');
    if (message instanceof RegExp) assert.match(error.message, message); else assert.equal(error.message, message);
    return true;
  });
  assert.deepEqual(leftovers(tmp), []);
}

test('parse: a 30-page PDF from its path and from its bytes', async () => {
  const quorrel = new Quorrel({ quiet: true, ocrEnabled: false });
  const bytes = fs.readFileSync(objectStreams);
  for (const result of await Promise.all([quorrel.parse(objectStreams), quorrel.parse(bytes)])) {
    assert.equal(result.totalPages, 30);
    assert.deepEqual(result.pages.map((page) => page.pageNum), Array.from({ length: 30 }, (_, i) => i + 1));
    assert.deepEqual(result.pageErrors, []);
    assert.equal(result.text, result.pages.map((page) => page.text).join('\n\n'));
    assert.match(result.text, /\S/);
  }
});

test('parse: the page selection and limit of the configuration', async () => {
  const picked = await new Quorrel({ quiet: true, ocrEnabled: false, targetPages: '2,29-30' }).parse(objectStreams);
  assert.equal(picked.totalPages, 30);
  assert.deepEqual(picked.pages.map((page) => page.pageNum), [2, 29, 30]);
  const limited = await new Quorrel({ quiet: true, ocrEnabled: false, maxPages: 4 }).parse(objectStreams);
  assert.deepEqual(limited.pages.map((page) => page.pageNum), [1, 2, 3, 4]);
});

test('parse: a PNG from its path and from its bytes is converted and recognised', async () => {
  const quorrel = new Quorrel({ quiet: true });
  const results = await Promise.all([quorrel.parse(png), quorrel.parse(fs.readFileSync(png))]);
  for (const result of results) {
    assert.equal(result.totalPages, 1);
    const text = result.text.replace(/\s+/g, ' ');
    for (const line of pngText) assert.ok(text.includes(line), `${line} in ${text}`);
  }
  assert.deepEqual(leftovers(tmp), []);
});

test('parse: a Word document handed in as bytes is converted by LibreOffice', async () => {
  const docx = makeDocx(['Quarterly report of the lighthouse keepers', 'Fog on eleven days of March']);
  const result = await new Quorrel({ quiet: true, ocrEnabled: false }).parse(docx);
  assert.equal(result.totalPages, 1);
  const text = result.text.replace(/\s+/g, ' ');
  assert.ok(text.includes('Quarterly report of the lighthouse keepers'), text);
  assert.ok(text.includes('Fog on eleven days of March'), text);
  assert.deepEqual(leftovers(tmp), []);
});

test('parse and screenshot reject what they cannot read, leaving no folder behind', async () => {
  const quorrel = new Quorrel({ quiet: true, ocrEnabled: false });
  const markdown = written('notes.md', '# Notes\n\nNothing to see.\n');
  await rejectsCleanly(quorrel.parse(markdown), 'conversion error: unsupported file format: .md');
  await rejectsCleanly(quorrel.screenshot(markdown),
    'conversion error: Cannot screenshot text-based format (.md). Convert to PDF first.');
  await rejectsCleanly(quorrel.isComplex(markdown), 'conversion error: unsupported file format: .md');
  // Bytes of no known kind are staged as input.bin before they fail.
  await rejectsCleanly(quorrel.parse(Buffer.from('not a document')), 'conversion error: unsupported file format: .bin');
  await rejectsCleanly(quorrel.parse(path.join(tmp, 'missing.pdf')), /^PDF error: /);
  await rejectsCleanly(quorrel.isComplex(path.join(tmp, 'missing.pdf')), /^PDF error: /);
  await rejectsCleanly(new Quorrel({ quiet: true, targetPages: 'x' }).parse(objectStreams), /^invalid --target-pages: /);
  await rejectsCleanly(new Quorrel({ quiet: true, targetPages: 'x' }).isComplex(objectStreams),
    /^invalid --target-pages: /);
  await rejectsCleanly(new Quorrel({ quiet: true, imageOutputDir: tmp }).parse(objectStreams),
    'invalid config: image_output_dir requires extract_images = true (or image_mode = embed)');
  // A converted image fails after its conversion: its folders go all the same.
  await rejectsCleanly(quorrel.screenshot(fs.readFileSync(png), [2]), 'page 2 out of range (document has 1 pages)');
  await rejectsCleanly(quorrel.screenshot(png, [0]), 'page 0 out of range (document has 1 pages)');
});

test('screenshot: the pages asked for, in that order, or every page', async () => {
  const quorrel = new Quorrel({ quiet: true, dpi: 72 });
  const picked = await quorrel.screenshot(fivePages, [3, 1, 3]);
  assert.deepEqual(picked.map((shot) => shot.pageNum), [3, 1, 3]);
  for (const shot of picked) {
    assert.ok(Buffer.isBuffer(shot.imageBuffer));
    assert.deepEqual(shot.imageBuffer.subarray(0, 4), pngMagic);
    assert.ok(shot.width > 0 && shot.height > 0);
  }
  assert.deepEqual(picked[0].imageBuffer, picked[2].imageBuffer);
  const all = await quorrel.screenshot(fivePages, null);
  assert.deepEqual(all.map((shot) => shot.pageNum), [1, 2, 3, 4, 5]);
  // A blank letter page at 72 dpi: one solid colour.
  const [blank] = await quorrel.screenshot(makePdf(1));
  assert.deepEqual([blank.width, blank.height, blank.isSolidFill, blank.rects], [612, 792, true, []]);
  const converted = await quorrel.screenshot(fs.readFileSync(png));
  assert.deepEqual(converted.map((shot) => shot.pageNum), [1]);
});

test('screenshot: a page past the end fails the call, also with continueOnPageError', async () => {
  const eight = makePdf(8);
  for (const continueOnPageError of [false, true]) {
    const quorrel = new Quorrel({ quiet: true, continueOnPageError });
    await rejectsCleanly(quorrel.screenshot(eight, [1, 9]), 'page 9 out of range (document has 8 pages)');
  }
});

test('isComplex: one record per selected page, each with its layout figures', async () => {
  const stats = await new Quorrel({ quiet: true, targetPages: '2-3' }).isComplex(fivePages);
  assert.deepEqual(stats.map((record) => record.pageNumber), [2, 3]);
  for (const record of stats) {
    assert.equal(typeof record.needsOcr, 'boolean');
    assert.equal(typeof record.layout, 'object');
  }
  const everyPage = await new Quorrel({ quiet: true }).isComplex(fs.readFileSync(fivePages));
  assert.deepEqual(everyPage.map((record) => record.pageNumber), [1, 2, 3, 4, 5]);
  const limited = await new Quorrel({ quiet: true, maxPages: 2 }).isComplex(fivePages);
  assert.deepEqual(limited.map((record) => record.pageNumber), [1, 2]);
});

test('standard error: timing lines of isComplex, the conversion line of screenshot, nothing when quiet', async () => {
  const file = JSON.stringify(fivePages);
  const image = JSON.stringify(png);
  const runs = await Promise.all([
    // No page extracted: an empty list, and still the three lines.
    runChild(`return new (addon().Quorrel)({ targetPages: '9' }).isComplex(${file});`, tmp),
    runChild(`return (await new (addon().Quorrel)().isComplex(${file})).length;`, tmp),
    runChild(`return (await new (addon().Quorrel)({ quiet: true }).isComplex(${file})).length;`, tmp),
    runChild(`return (await new (addon().Quorrel)().screenshot(${image})).length;`, tmp),
    runChild(`return (await new (addon().Quorrel)().screenshot(require('fs').readFileSync(${image}))).length;`, tmp),
    runChild(`return (await new (addon().Quorrel)().screenshot(${file}, [1])).length;`, tmp),
    runChild(`return (await new (addon().Quorrel)({ quiet: true }).screenshot(${image})).length;`, tmp),
  ]);
  const lines = (run) => run.stderr.split('\n').filter((line) => line !== '');
  const [empty, five, quietComplex, pngPath, pngBytes, pdf, quietShot] = runs;
  for (const run of runs) assert.equal(run.code, 0, run.stderr);

  assert.deepEqual(empty.value, []);
  const timing = /^\[quorrel\] (extract|complexity|layout): \d+\.\dms( \(\d+ pages\))?$/;
  for (const [run, count] of [[empty, 0], [five, 5]]) {
    const got = lines(run);
    assert.equal(got.length, 3, run.stderr);
    for (const line of got) assert.match(line, timing);
    assert.match(got[0], new RegExp(`^\\[quorrel\\] extract: \\d+\\.\\dms \\(${count} pages\\)$`));
    assert.match(got[1], /^\[quorrel\] complexity: /);
    assert.match(got[2], /^\[quorrel\] layout: /);
  }
  assert.equal(five.value, 5);
  for (const run of [pngPath, pngBytes]) {
    assert.deepEqual(lines(run), ['[quorrel] converted input to PDF for screenshot rendering']);
    assert.equal(run.value, 1);
  }
  assert.equal(pdf.stderr, '');
  assert.equal(quietComplex.stderr, '');
  assert.equal(quietShot.stderr, '');
  assert.deepEqual(leftovers(tmp), []);
});

test('standard error: a parse or a session that maxPages cuts short says so, unless quiet', async () => {
  const file = JSON.stringify(fivePages);
  const said = (run) => run.stderr.split('\n').filter((line) => line.includes('maxPages'));
  const [all, selected, whole, quiet, session] = await Promise.all([
    runChild(`return (await new (addon().Quorrel)({ maxPages: 2 }).parse(${file})).pages.length;`, tmp),
    runChild(`return (await new (addon().Quorrel)({ maxPages: 2, targetPages: '2-9' }).parse(${file})).pages.length;`,
      tmp),
    runChild(`return (await new (addon().Quorrel)({ maxPages: 5 }).parse(${file})).pages.length;`, tmp),
    runChild(`return (await new (addon().Quorrel)({ maxPages: 2, quiet: true }).parse(${file})).pages.length;`, tmp),
    runChild(`const session = await new (addon().Quorrel)({ maxPages: 3 }).openBatchSession(${file});
      await session.close();
      return session.totalPages;`, tmp),
  ]);
  assert.deepEqual([all.value, selected.value, whole.value, quiet.value, session.value], [2, 2, 5, 2, 5]);
  assert.deepEqual(said(all),
    ['[quorrel] maxPages is 2: parsed the first 2 of the document\'s 5 pages; raise maxPages to parse the rest']);
  assert.deepEqual(said(selected),
    ['[quorrel] maxPages is 2: parsed the first 2 of the 4 pages targetPages selects; raise maxPages to parse the rest']);
  assert.deepEqual(said(whole), []);
  assert.equal(quiet.stderr, '');
  assert.deepEqual(said(session),
    ['[quorrel] maxPages is 3: the batches end at page 3 of the document\'s 5 pages; raise maxPages to read the rest']);
});

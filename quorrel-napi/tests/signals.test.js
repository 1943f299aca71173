'use strict';
// A node process killed by SIGTERM or SIGINT in the middle of a parse leaves nothing running (no
// LibreOffice of its conversion) and, once the next call has started, nothing behind in the
// temporary folder. Each case runs in a node of its own with a TMPDIR of its own, and waits for a
// known point (a LibreOffice of its own running, a conversion folder made, the call started)
// before it sends the signal.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { spawn } = require('node:child_process');
const { sample, makeDocx, makeScanPdf, scratchTmp, leftovers, runChild } = require('./documents.js');

const kHangGuardMs = 90_000;

// Resolves once `ready()` holds, checking every 25 ms; fails after the hang guard.
function waitFor(ready, what) {
  return new Promise((resolve, reject) => {
    const started = Date.now();
    const timer = setInterval(() => {
      let value;
      try {
        value = ready();
      } catch (error) {
        clearInterval(timer);
        reject(error);
        return;
      }
      if (value) {
        clearInterval(timer);
        resolve(value);
      } else if (Date.now() - started > kHangGuardMs) {
        clearInterval(timer);
        reject(new Error(`gave up waiting for ${what}`));
      }
    }, 25);
  });
}

// `promise`, failing instead after the hang guard.
function within(promise, what) {
  let timer;
  const guard = new Promise((resolve, reject) => {
    timer = setTimeout(() => reject(new Error(`gave up waiting for ${what}`)), kHangGuardMs);
  });
  return Promise.race([promise, guard]).finally(() => clearTimeout(timer));
}

// The command lines of the processes that name `folder` in theirs (our conversions name their
// TMPDIR), the node that started them excluded.
function processesNaming(folder, except) {
  const found = [];
  for (const pid of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(pid) || Number(pid) === except) continue;
    try {
      const command = fs.readFileSync(`/proc/${pid}/cmdline`, 'utf8').split('\0').join(' ');
      if (command.includes(folder)) found.push(`${pid}: ${command}`);
    } catch {
      // gone meanwhile
    }
  }
  return found;
}

// A node that parses `input` with TMPDIR at `tmp`, says "started" once the call is made, and then
// stays until it is signalled.
function startParse(input, tmp) {
  const script = `
    const { addon } = require(${JSON.stringify(path.join(__dirname, 'load.js'))});
    new (addon().Quorrel)({ quiet: true }).parse(${JSON.stringify(input)}).catch(() => {});
    process.stdout.write('started\\n');
    setInterval(() => {}, 1000);`;
  const child = spawn(process.execPath, ['-e', script], { env: { ...process.env, TMPDIR: tmp } });
  child.output = '';
  child.stdout.on('data', (data) => { child.output += data; });
  child.stderr.on('data', (data) => { child.output += data; });
  child.ended = new Promise((resolve) => child.on('exit', (code, signal) => resolve({ code, signal })));
  return child;
}

const isConversionFolder = (name) => /^quorrel-[A-Za-z0-9]{6}$/.test(name);
const inputs = [
  // LibreOffice's launcher forks the converter, which must die with the node all the same.
  ['a Word document', (tmp) => {
    const file = path.join(tmp, 'memo.docx');
    fs.writeFileSync(file, makeDocx(['Minutes of the harbour board', 'Dredging resumes in May']));
    return file;
  }, (tmp, node) => processesNaming(tmp, node.pid).some((command) => command.includes('soffice.bin'))],
  // The image's PDF lies in a folder of its own while the page is recognised.
  ['a PNG', () => sample('sample-page.png'), (tmp) => fs.readdirSync(tmp).some(isConversionFolder)],
  // Recognising its 300 scanned pages takes minutes: the call is under way once it is made.
  ['a 300-page PDF', (tmp) => {
    const file = path.join(tmp, 'scans.pdf');
    fs.writeFileSync(file, makeScanPdf(sample('sample-page.png'), 300));
    return file;
  }, (tmp, node) => node.output.includes('started')],
];

test('SIGTERM and SIGINT mid-parse leave no LibreOffice running and, after the next call, no folder', async () => {
  const cases = inputs.flatMap(([what, input, known]) => ['SIGTERM', 'SIGINT'].map((signal) => ({ what, input, known, signal })));
  await Promise.all(cases.map(async ({ what, input, known, signal }) => {
    const label = `${what}, ${signal}`;
    const tmp = scratchTmp();
    try {
      const node = startParse(input(tmp), tmp);
      await waitFor(() => known(tmp, node) || node.exitCode !== null, `${label}: the parse under way`);
      assert.equal(node.exitCode, null, `${label}: the node ended early: ${node.output}`);
      node.kill(signal);
      assert.deepEqual(await within(node.ended, `${label}: the node to end`), { code: null, signal }, label);
      await waitFor(() => processesNaming(tmp, node.pid).length === 0, `${label}: its children to end`);

      // What the killed run left is removed by the next run that resolves an input there, once it
      // is no longer fresh (a folder changed a moment ago may be one being made).
      const hourAgo = new Date(Date.now() - 3_600_000);
      for (const name of leftovers(tmp)) fs.utimesSync(path.join(tmp, name), hourAgo, hourAgo);
      const next = await runChild(`
        return (await new (addon().Quorrel)({ quiet: true }).parse(${JSON.stringify(sample('sample.pdf'))})).totalPages;`,
      tmp);
      assert.equal(next.value, 1, `${label}: ${next.stderr}`);
      assert.deepEqual(leftovers(tmp), [], label);
    } finally {
      fs.rmSync(tmp, { recursive: true, force: true });
    }
  }));
});

test('process.exit with three parses recognising pages ends the process at once, with its status', async () => {
  const tmp = scratchTmp();
  try {
    const scans = path.join(tmp, 'scans.pdf');
    fs.writeFileSync(scans, makeScanPdf(sample('sample-page.png'), 300));
    // Told to exit once the timing line of an extraction shows recognition under way.
    const script = `
      const { addon } = require(${JSON.stringify(path.join(__dirname, 'load.js'))});
      const quorrel = new (addon().Quorrel)({});
      for (let i = 0; i < 3; i++) quorrel.parse(${JSON.stringify(scans)}).then(() => console.log('parsed'));
      process.stdin.once('data', () => process.exit(7));`;
    const node = spawn(process.execPath, ['-e', script], { env: { ...process.env, TMPDIR: tmp } });
    let stderr = '';
    let stdout = '';
    node.stdout.on('data', (data) => { stdout += data; });
    node.stderr.on('data', (data) => { stderr += data; });
    const ended = new Promise((resolve) => node.on('exit', (code, signal) => resolve({ code, signal })));
    await waitFor(() => stderr.includes('[quorrel] extract:') || node.exitCode !== null, 'an extraction to end');
    node.stdin.write('exit\n');
    // Waiting for the recognitions would take minutes; tearing the libraries down under them
    // crashed the process.
    assert.deepEqual(await within(ended, 'the exit'), { code: 7, signal: null }, stderr);
    assert.equal(stdout, '');
    await waitFor(() => processesNaming(tmp, node.pid).length === 0, 'its children to end');
  } finally {
    fs.rmSync(tmp, { recursive: true, force: true });
  }
});

'use strict';
// The package's types: a program using every export, member and record compiles under
// `tsc --strict` with the pinned TypeScript and Node types, and the misuses it marks are refused
// for the reason given.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { spawnSync } = require('node:child_process');

const packageDir = path.join(__dirname, '..');
const tsc = path.join(packageDir, 'node_modules', 'typescript', 'bin', 'tsc');
const usage = path.join(__dirname, 'types', 'usage.ts');

// The pinned compiler comes from scripts/bootstrap; outside CI a tree not bootstrapped skips.
const missing = fs.existsSync(tsc) ? false : 'TypeScript is not installed: run scripts/bootstrap';
if (missing && process.env.CI) throw new Error(missing);

// Diagnostics of one tsc run over `files`, by file: [line, error code] pairs.
function compile(files) {
  const run = spawnSync(process.execPath, [tsc, '--strict', '--noEmit', '--pretty', 'false', '--target', 'es2022',
    '--module', 'commonjs', ...files], { cwd: packageDir, encoding: 'utf8', env: { ...process.env, LD_PRELOAD: '' } });
  const output = run.stdout + run.stderr;
  const errors = new Map(files.map((file) => [path.basename(file), []]));
  // One diagnostic a line: "file(line,column): error TSnnnn: message".
  for (const m of run.stdout.matchAll(/^(.*?)\((\d+),\d+\): error (TS\d+):/gm)) {
    errors.get(path.basename(m[1])).push([Number(m[2]), m[3]]);
  }
  return { output, errors };
}

test('a program using every member and record type-checks under --strict; what it marks is refused',
  { skip: missing }, () => {
    const lines = fs.readFileSync(usage, 'utf8').split('\n');
    const isMarker = (line) => line.trimStart().startsWith('// @ts-expect-error');
    const marked = lines.flatMap((line, index) => (isMarker(line) ? [index + 2] : []));
    // [the refused code, the error TypeScript reports]
    const expected = [
      ['quorrel.parse(42)', 'TS2345'], // argument not assignable
      ['ocrEnabeld', 'TS2561'], // unknown property, "did you mean ocrEnabled?"
      ["'Markdown'", 'TS2820'], // not one of the formats, "did you mean 'markdown'?"
      ['new ParseSession()', 'TS2673'], // private constructor
      ['quorrel.config =', 'TS2540'], // read-only property
      ["searchItems([{ text: 'a'", 'TS2741'], // required property missing
    ];
    assert.equal(marked.length, expected.length);
    // The same program without the markers, beside the original so that '../..' still resolves; an
    // unused marker in the original would be an error of its own (TS2578).
    const bare = path.join(__dirname, 'types', `bare-${process.pid}.ts`);
    fs.writeFileSync(bare, lines.map((line) => (isMarker(line) ? '' : line)).join('\n'));
    try {
      const { errors, output } = compile([usage, bare]);
      assert.deepEqual(errors.get('usage.ts'), [], output);
      const bareErrors = errors.get(path.basename(bare));
      assert.deepEqual(bareErrors.map(([line]) => line), marked, output);
      expected.forEach(([code, error], i) => {
        assert.ok(lines[marked[i] - 1].includes(code), `line ${marked[i]} holds ${code}`);
        assert.equal(bareErrors[i][1], error, `${code}: ${output}`);
      });
    } finally {
      fs.rmSync(bare, { force: true });
    }
  });

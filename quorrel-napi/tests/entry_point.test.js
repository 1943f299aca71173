'use strict';
// The package's entry point: which add-on index.js loads, and what it hands on.
const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');
const { spawnSync } = require('node:child_process');
const { addonPath } = require('./load.js');

const indexJs = path.join(__dirname, '..', 'index.js');

// Loads index.js in a fresh node with QUORREL_NAPI_PATH set to `override` (unset when undefined),
// from the folder `cwd`; reports whether its exports are those of the built add-on.
function load(override, cwd) {
  const env = { ...process.env };
  if (override === undefined) delete env.QUORREL_NAPI_PATH;
  else env.QUORREL_NAPI_PATH = override;
  const script = `const entry = require(${JSON.stringify(indexJs)});
    const addon = require(${JSON.stringify(addonPath())});
    console.log(JSON.stringify({ keys: Object.keys(entry),
      same: ['Quorrel', 'ParseSession', 'searchItems'].every((name) => entry[name] === addon[name]) }));`;
  const run = spawnSync(process.execPath, ['-e', script], { cwd, env, encoding: 'utf8' });
  return run.status === 0 ? JSON.parse(run.stdout) : { error: run.stderr };
}

test('QUORREL_NAPI_PATH names the add-on, absolute or from the current folder', () => {
  const built = addonPath();
  const expected = { keys: ['Quorrel', 'ParseSession', 'searchItems'], same: true };
  assert.deepEqual(load(built, __dirname), expected);
  assert.deepEqual(load(path.relative(path.dirname(built), built), path.dirname(built)), expected);
});

test('without QUORREL_NAPI_PATH the add-on beside index.js is loaded', () => {
  // The source folder holds no built add-on: the failure names the file looked for.
  for (const override of [undefined, '']) {
    const { error } = load(override, __dirname);
    assert.ok(error.includes(path.join(path.dirname(indexJs), 'quorrel-napi.node')), error);
  }
});

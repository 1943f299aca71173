'use strict';
// The README's Node example, copied from the README as it stands, run against the packed package
// installed without the network into a scratch folder: the package must hold a working add-on and
// the example must write the Markdown and the JSON of the sample page.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { spawnSync } = require('node:child_process');

const root = path.join(__dirname, '..', '..');

function packageDir() {
  const dir = process.env.QUORREL_NAPI_PACKAGE_DIR;
  if (!dir) throw new Error('QUORREL_NAPI_PACKAGE_DIR must name the staged package folder (CTest sets it)');
  return dir;
}

// The one JavaScript block of the README's section on the add-on.
function readmeExample() {
  const readme = fs.readFileSync(path.join(root, 'README.md'), 'utf8');
  const start = readme.indexOf('\n## The Node add-on\n');
  assert.notEqual(start, -1, 'the README has a section on the Node add-on');
  const section = readme.slice(start + 1, readme.indexOf('\n## ', start + 1));
  const blocks = [...section.matchAll(/^```js\n([\s\S]*?)^```$/gm)];
  assert.equal(blocks.length, 1, 'one example in the section');
  return blocks[0][1];
}

function run(command, args, cwd, env) {
  const result = spawnSync(command, args, { cwd, env, encoding: 'utf8', timeout: 120_000 });
  return { ...result, output: `${result.stdout}\n${result.stderr}` };
}

test('the README example parses the sample page with the packed package, installed offline', (t) => {
  const example = readmeExample();
  assert.equal(example.trimEnd().split('\n').length, 5, 'a five-line example');
  const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'zyv-readme-example-'));
  t.after(() => fs.rmSync(scratch, { recursive: true, force: true }));

  // npm runs without the sanitizer runtimes a sanitizer build preloads, and with its own cache.
  const npmEnv = { ...process.env, LD_PRELOAD: '', npm_config_cache: path.join(scratch, 'npm-cache') };
  const npmFlags = ['--offline', '--no-audit', '--no-fund', '--silent'];
  const pack = run('npm', ['pack', packageDir(), '--pack-destination', scratch, ...npmFlags], scratch, npmEnv);
  assert.equal(pack.status, 0, pack.output);
  const tarball = path.join(scratch, pack.stdout.trim().split('\n').pop());
  assert.ok(fs.existsSync(tarball), pack.output);

  const app = path.join(scratch, 'app');
  fs.mkdirSync(path.join(app, 'samples'), { recursive: true });
  fs.writeFileSync(path.join(app, 'package.json'), JSON.stringify({ name: 'readme-example', private: true }));
  const install = run('npm', ['install', tarball, ...npmFlags], app, npmEnv);
  assert.equal(install.status, 0, install.output);
  assert.ok(fs.existsSync(path.join(app, 'node_modules', 'quorrel-napi', 'quorrel-napi.node')), 'the add-on is packed');

  fs.copyFileSync(path.join(root, 'samples', 'sample.pdf'), path.join(app, 'samples', 'sample.pdf'));
  fs.writeFileSync(path.join(app, 'parse.mjs'), example);
  // The package's own add-on, not the build's.
  const env = { ...process.env };
  delete env.QUORREL_NAPI_PATH;
  const parse = run(process.execPath, ['parse.mjs'], app, env);
  assert.equal(parse.status, 0, parse.output);

  const markdown = fs.readFileSync(path.join(app, 'sample.md'), 'utf8');
  const result = JSON.parse(fs.readFileSync(path.join(app, 'sample.json'), 'utf8'));
  for (const text of ['Quarterly field report', 'blocked culvert', 'North weir', 'the first week of September']) {
    assert.ok(markdown.includes(text), `the Markdown holds "${text}":\n${markdown}`);
  }
  assert.equal(result.totalPages, 1);
  assert.equal(result.pages.length, 1);
  assert.deepEqual([result.pages[0].width, result.pages[0].height], [612, 792]);
  assert.ok(result.pages[0].markdown.includes('Quarterly field report'));
  assert.ok(result.pages[0].textItems.some((item) => item.text.includes('Quarterly')));
});

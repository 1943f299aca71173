'use strict';
// The README's Node example, copied from the README as it stands, run as a Node developer would:
// the packed package installed without the network into a scratch project outside the clone, and
// run where nothing of the clone can be reached (its folder hidden where the system lets a test
// mount over it). The package must carry everything it loads of its own, PDFium included, and the
// example must write the sample page's Markdown (its table, headings and list) and JSON.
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

// Runs `command` with the clone's folder hidden under an empty one, in a mount namespace of its own
// (unshare); where the system refuses namespaces, as it is. Says which.
function runWithoutTheClone(command, args, cwd, env) {
  const hide = (folder, ...rest) => ['--user', '--map-root-user', '--mount', 'sh', '-c',
    'mount -t tmpfs none "$1" && shift && exec "$@"', 'hide', folder, ...rest];
  const probe = run('unshare', hide(cwd, 'true'), cwd, env);
  if (probe.status !== 0) return { ...run(command, args, cwd, env), cloneHidden: false };
  return { ...run('unshare', hide(fs.realpathSync(root), command, ...args), cwd, env), cloneHidden: true };
}

// Markdown pipe-table rows as lists of trimmed cells, the header's rule left out.
function tableRows(markdown) {
  return markdown.split('\n').filter((line) => line.startsWith('|') && !/^\|[-:| ]+\|$/.test(line))
    .map((line) => line.slice(1, -1).split('|').map((cell) => cell.trim()));
}

test('the README example parses the sample page with the packed package, installed elsewhere', (t) => {
  const example = readmeExample();
  assert.equal(example.trimEnd().split('\n').length, 5, 'a five-line example');
  const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'zyv-readme-example-'));
  t.after(() => fs.rmSync(scratch, { recursive: true, force: true }));
  assert.ok(!fs.realpathSync(scratch).startsWith(fs.realpathSync(root)), 'the scratch folder lies outside the clone');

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
  const installed = path.join(app, 'node_modules', 'quorrel-napi');
  for (const file of ['quorrel-napi.node', 'libpdfium.so', 'README.md']) {
    assert.ok(fs.existsSync(path.join(installed, file)), `the package holds ${file}`);
  }

  fs.copyFileSync(path.join(root, 'samples', 'sample.pdf'), path.join(app, 'samples', 'sample.pdf'));
  fs.writeFileSync(path.join(app, 'parse.mjs'), example);
  // Reports, as the example ends, which PDFium its process loaded.
  fs.writeFileSync(path.join(app, 'report-pdfium.cjs'), `process.on('exit', () => {
    const maps = require('node:fs').readFileSync('/proc/self/maps', 'utf8');
    const line = maps.split('\\n').find((entry) => entry.endsWith('/libpdfium.so'));
    process.stderr.write('pdfium: ' + (line ? line.slice(line.indexOf('/')) : 'none') + '\\n');
  });`);
  // The package's own add-on and PDFium, not the build's.
  const env = { ...process.env };
  delete env.QUORREL_NAPI_PATH;
  delete env.PDFIUM_LIB_PATH;
  const parse = runWithoutTheClone(process.execPath, ['--require', './report-pdfium.cjs', 'parse.mjs'], app, env);
  assert.equal(parse.status, 0, parse.output);
  t.diagnostic(parse.cloneHidden ? 'ran with the clone hidden' : 'no mount namespace here: ran beside the clone');
  assert.match(parse.stderr, new RegExp(`^pdfium: ${fs.realpathSync(installed)}/libpdfium.so$`, 'm'), parse.output);

  const markdown = fs.readFileSync(path.join(app, 'sample.md'), 'utf8');
  const lines = markdown.split('\n').map((line) => line.replace(/\s+/g, ' ').trimEnd());
  assert.ok(lines.includes('# Quarterly field report'), markdown);
  for (const title of ['Findings', 'Readings', 'Method', 'Next steps']) {
    assert.ok(lines.some((line) => /^#{2,6} /.test(line) && line.replace(/^#+ /, '') === title),
      `"${title}" is a heading:\n${markdown}`);
  }
  assert.deepEqual(lines.filter((line) => /^[-*+] /.test(line)), [
    '- Average rainfall was 18 % above the ten-year mean.',
    '- Two gauges need new batteries before the autumn round.',
    '- The access road to site 7 is passable again.',
  ], markdown);
  assert.deepEqual(tableRows(markdown), [
    ['Station', 'April (cm)', 'June (cm)'],
    ['North weir', '112', '109'],
    ['Mill pond', '87', '95'],
    ['South ford', '64', '71'],
  ], markdown);

  const result = JSON.parse(fs.readFileSync(path.join(app, 'sample.json'), 'utf8'));
  assert.equal(result.totalPages, 1);
  assert.equal(result.pages.length, 1);
  assert.deepEqual([result.pages[0].width, result.pages[0].height], [612, 792]);
  assert.ok(result.pages[0].markdown.includes('# Quarterly field report'));
  assert.ok(result.pages[0].textItems.some((item) => item.text.includes('Quarterly')));
});

'use strict';
// The configuration object of `Quorrel`: what the constructor accepts and refuses, and what the
// `config` accessor reports back.
const test = require('node:test');
const assert = require('node:assert/strict');
const { addon } = require('./load.js');

const { Quorrel } = addon();

// Every property in the order it is read and reported.
const TABLE_ORDER = [
  'ocrLanguage', 'ocrEnabled', 'ocrServerUrl', 'ocrServerHeaders', 'tessdataPath', 'maxPages', 'targetPages',
  'extractScreenshots', 'continueOnPageError', 'dpi', 'outputFormat', 'preserveVerySmallText', 'password', 'quiet',
  'numWorkers', 'imageMode', 'extractImages', 'imageOutputDir', 'extractLinks', 'keepHeadersFooters',
  'extractAnnotations', 'extractBlocks', 'extractFormFields', 'extractStructureTree', 'extractXfaPackets',
  'extractDocumentMetadata', 'extractContentBounds', 'detectScreenshotRects', 'renderFormFields', 'ocrFailureFatal',
  'ocrHedgeDelaysMs', 'emitWordBoxes', 'extractTextMetadata', 'cropBox', 'skipDiagonalText',
  'pageOrientationCorrections', 'includeComplexity', 'extractVectorGraphics',
];

// The machine decides the worker count; every other default is fixed.
const numWorkers = new Quorrel().config.numWorkers;
const DEFAULTS = {
  ocrLanguage: 'eng', ocrEnabled: true, maxPages: 1000, extractScreenshots: false, continueOnPageError: false,
  dpi: 150, outputFormat: 'json', preserveVerySmallText: false, quiet: false, numWorkers, imageMode: 'placeholder',
  extractImages: false, extractLinks: true, keepHeadersFooters: false, extractAnnotations: false,
  extractBlocks: false, extractFormFields: false, extractStructureTree: false, extractXfaPackets: false,
  extractDocumentMetadata: false, extractContentBounds: false, detectScreenshotRects: false,
  renderFormFields: false, ocrFailureFatal: true, ocrHedgeDelaysMs: [], emitWordBoxes: false,
  extractTextMetadata: false, skipDiagonalText: false, pageOrientationCorrections: [], includeComplexity: false,
  extractVectorGraphics: false,
};

// The reported properties, in table order, of the defaults with `changes` laid over them (a change
// to `undefined` removes the property).
function reported(changes = {}) {
  const merged = { ...DEFAULTS, ...changes };
  return TABLE_ORDER.filter((name) => merged[name] !== undefined).map((name) => [name, merged[name]]);
}

const f32 = (value) => Math.fround(value);

// Every property set to a value other than its default.
const EVERYTHING = {
  ocrLanguage: 'deu+fra', ocrEnabled: false, ocrServerUrl: 'http://ocr.local:8080', ocrServerHeaders: { 'X-Key': 'k' },
  tessdataPath: '/opt/tessdata', maxPages: 7, targetPages: '1-3', extractScreenshots: true,
  continueOnPageError: true, dpi: 72.3, outputFormat: 'text', preserveVerySmallText: true, password: 'secret',
  quiet: true, numWorkers: 3, imageMode: 'embed', extractImages: true, imageOutputDir: '/tmp/images',
  extractLinks: false, keepHeadersFooters: true, extractAnnotations: true, extractBlocks: true,
  extractFormFields: true, extractStructureTree: true, extractXfaPackets: true, extractDocumentMetadata: true,
  extractContentBounds: true, detectScreenshotRects: true, renderFormFields: true, ocrFailureFatal: false,
  ocrHedgeDelaysMs: [250, 500], emitWordBoxes: true, extractTextMetadata: true,
  cropBox: { top: 0.1, right: 0.2, bottom: 0.3, left: 0.4 }, skipDiagonalText: true,
  pageOrientationCorrections: [{ page: 2, angle: 90 }], includeComplexity: true, extractVectorGraphics: true,
};

const missing = (name, suffix) => ({ code: 'InvalidArg', message: `Missing field \`${name}\`${suffix}` });
const wrongType = (code, property) => ({ code, suffix: ` on JsQuorrelConfig.${property}` });
const throwsBoom = Object.defineProperty({}, 'dpi', { enumerable: true, get() { throw new RangeError('boom'); } });

// [name, constructor arguments, reported changes | { code, message } | { code, suffix } | an Error
// thrown as it is]
const cases = [
  ['no argument', [], {}],
  ['undefined', [undefined], {}],
  ['null', [null], {}],
  ['an empty object', [{}], {}],
  ['a number', [7], {}],
  ['a string', ['x'], {}],
  ['a boolean', [true], {}],
  ['unknown properties are ignored', [{ ocrlanguage: 'deu', extra: 1 }], {}],
  ['every property set', [EVERYTHING], {
    ...EVERYTHING, dpi: f32(72.3),
    cropBox: { top: f32(0.1), right: f32(0.2), bottom: f32(0.3), left: f32(0.4) },
  }],
  ['ocrEnabled null', [{ ocrEnabled: null }], wrongType('BooleanExpected', 'ocrEnabled')],
  ['ocrEnabled undefined keeps the default', [{ ocrEnabled: undefined }], {}],
  ['maxPages as a string', [{ maxPages: '5' }], wrongType('NumberExpected', 'maxPages')],
  ['maxPages wraps to 32 bits', [{ maxPages: 2 ** 32 + 5 }], { maxPages: 5 }],
  ['the first bad property in table order decides', [{ quiet: 1, ocrEnabled: 'x' }],
    wrongType('BooleanExpected', 'ocrEnabled')],
  ['outputFormat md', [{ outputFormat: 'md' }], { outputFormat: 'markdown' }],
  ['outputFormat markdown', [{ outputFormat: 'markdown' }], { outputFormat: 'markdown' }],
  ['outputFormat in another case', [{ outputFormat: 'Markdown' }],
    { code: 'GenericFailure', message: "invalid outputFormat: Markdown (expected 'json', 'text', or 'markdown')" }],
  ['outputFormat is not trimmed', [{ outputFormat: 'json ' }],
    { code: 'GenericFailure', message: "invalid outputFormat: json  (expected 'json', 'text', or 'markdown')" }],
  ['imageMode none', [{ imageMode: 'none' }], { imageMode: 'off' }],
  ['imageMode Embed', [{ imageMode: 'Embed' }], { imageMode: 'placeholder' }],
  ['imageMode empty', [{ imageMode: '' }], { imageMode: 'placeholder' }],
  ['dpi rounded to 32 bits', [{ dpi: 0.1 }], { dpi: 0.10000000149011612 }],
  ['angle held at 16 bits', [{ pageOrientationCorrections: [{ page: 3, angle: 70000 }, { page: 1, angle: 180 }] }],
    { pageOrientationCorrections: [{ page: 3, angle: 65535 }, { page: 1, angle: 180 }] }],
  ['a correction without angle', [{ pageOrientationCorrections: [{ page: 3 }] }],
    missing('angle', ' on JsQuorrelConfig.pageOrientationCorrections')],
  ['cropBox without left', [{ cropBox: { top: 0.1, right: 0, bottom: 0.1 } }],
    missing('left', ' on JsQuorrelConfig.cropBox')],
  ['cropBox with a string', [{ cropBox: { top: 0, right: '0', bottom: 0, left: 0 } }],
    { code: 'NumberExpected', suffix: ' on JsCropBox.right on JsQuorrelConfig.cropBox' }],
  ['headers without properties are not reported', [{ ocrServerHeaders: {} }], {}],
  ['one header', [{ ocrServerHeaders: { Authorization: 'Bearer t' } }],
    { ocrServerHeaders: { Authorization: 'Bearer t' } }],
  ['a header that is no string', [{ ocrServerHeaders: { 'X-Retry': 3 } }],
    wrongType('StringExpected', 'ocrServerHeaders')],
  // null has no properties to list: an argument error with its code, like any other.
  ['headers null', [{ ocrServerHeaders: null }],
    { code: 'ObjectExpected', message: 'Expected an object, got null on JsQuorrelConfig.ocrServerHeaders' }],
  ['hedge delays', [{ ocrHedgeDelaysMs: [250, 500] }], { ocrHedgeDelaysMs: [250, 500] }],
  ['hedge delays not an array', [{ ocrHedgeDelaysMs: 250 }],
    { code: 'InvalidArg', message: 'Given napi value is not an array on JsQuorrelConfig.ocrHedgeDelaysMs' }],
  ['an empty targetPages is a value', [{ targetPages: '' }], { targetPages: '' }],
  ['an exception of a getter passes unchanged', [throwsBoom], new RangeError('boom')],
];

test('the constructor reads the configuration object and the accessor reports it', async (t) => {
  for (const [name, args, expected] of cases) {
    await t.test(name, () => {
      if (expected instanceof Error) {
        assert.throws(() => new Quorrel(...args), (error) => {
          assert.equal(error.constructor, expected.constructor);
          assert.equal(error.message, expected.message);
          assert.equal('code' in error, false);
          return true;
        });
      } else if ('code' in expected) {
        assert.throws(() => new Quorrel(...args), (error) => {
          assert.equal(error.code, expected.code);
          if (expected.message !== undefined) assert.equal(error.message, expected.message);
          if (expected.suffix !== undefined) assert.ok(error.message.endsWith(expected.suffix), error.message);
          return true;
        });
      } else {
        assert.deepEqual(Object.entries(new Quorrel(...args).config), reported(expected));
      }
    });
  }
});

test('a default configuration reports 31 properties and a sensible worker count', () => {
  assert.equal(Object.keys(new Quorrel().config).length, 31);
  assert.ok(Number.isInteger(numWorkers) && numWorkers >= 1, `numWorkers ${numWorkers}`);
});

test('each read of config is a new object; changing it changes nothing', () => {
  const quorrel = new Quorrel({ ocrHedgeDelaysMs: [250], cropBox: { top: 0, right: 0, bottom: 0, left: 0.5 } });
  const first = quorrel.config;
  const second = quorrel.config;
  assert.notEqual(first, second);
  assert.notEqual(first.ocrHedgeDelaysMs, second.ocrHedgeDelaysMs);
  assert.deepEqual(first, second);
  first.quiet = true;
  first.ocrHedgeDelaysMs.push(9);
  first.cropBox.left = 0;
  assert.deepEqual(quorrel.config, second);
});

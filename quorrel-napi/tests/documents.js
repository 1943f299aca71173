'use strict';
// Documents the parsing tests make themselves, the repository's test files, a scratch TMPDIR, and
// members run in a child node process whose standard error is kept.
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const zlib = require('node:zlib');
const { execFile } = require('node:child_process');

const repo = path.resolve(__dirname, '..', '..');
const testData = (name) => path.join(repo, 'tests', 'data', name);
const sample = (name) => path.join(repo, 'samples', name);

// A ZIP archive of stored (uncompressed) entries, given as [name, text] pairs.
function zip(entries) {
  const locals = [];
  const centrals = [];
  let offset = 0;
  for (const [name, text] of entries) {
    const data = Buffer.from(text);
    const fileName = Buffer.from(name);
    const crc = zlib.crc32(data);
    const local = Buffer.alloc(30);
    local.writeUInt32LE(0x04034b50, 0);
    local.writeUInt16LE(20, 4);
    local.writeUInt32LE(crc, 14);
    local.writeUInt32LE(data.length, 18);
    local.writeUInt32LE(data.length, 22);
    local.writeUInt16LE(fileName.length, 26);
    const central = Buffer.alloc(46);
    central.writeUInt32LE(0x02014b50, 0);
    central.writeUInt16LE(20, 4);
    central.writeUInt16LE(20, 6);
    central.writeUInt32LE(crc, 16);
    central.writeUInt32LE(data.length, 20);
    central.writeUInt32LE(data.length, 24);
    central.writeUInt16LE(fileName.length, 28);
    central.writeUInt32LE(offset, 42);
    locals.push(local, fileName, data);
    centrals.push(central, fileName);
    offset += local.length + fileName.length + data.length;
  }
  const directory = Buffer.concat(centrals);
  const end = Buffer.alloc(22);
  end.writeUInt32LE(0x06054b50, 0);
  end.writeUInt16LE(entries.length, 8);
  end.writeUInt16LE(entries.length, 10);
  end.writeUInt32LE(directory.length, 12);
  end.writeUInt32LE(offset, 16);
  return Buffer.concat([...locals, directory, end]);
}

// A Word document with one paragraph per text.
function makeDocx(paragraphs) {
  const body = paragraphs.map((text) => `<w:p><w:r><w:t>${text}</w:t></w:r></w:p>`).join('');
  return zip([
    ['[Content_Types].xml',
      '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>' +
      '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">' +
      '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>' +
      '<Default Extension="xml" ContentType="application/xml"/>' +
      '<Override PartName="/word/document.xml" ' +
      'ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/></Types>'],
    ['_rels/.rels',
      '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>' +
      '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">' +
      '<Relationship Id="rId1" Target="word/document.xml" ' +
      'Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument"/></Relationships>'],
    ['word/document.xml',
      '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>' +
      '<w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main">' +
      `<w:body>${body}</w:body></w:document>`],
  ]);
}

// A PDF of `count` US-letter pages: blank ones, or with `{ text: true }` each showing "Page N" in
// Helvetica.
function makePdf(count, { text = false } = {}) {
  const objects = ['<< /Type /Catalog /Pages 2 0 R >>', null];
  if (text) objects.push('<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>');
  const kids = [];
  for (let page = 1; page <= count; page++) {
    const pageObject = objects.length + 1;
    kids.push(`${pageObject} 0 R`);
    if (!text) {
      objects.push('<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>');
      continue;
    }
    const content = `BT /F1 24 Tf 72 700 Td (Page ${page}) Tj ET`;
    objects.push(`<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R >> >> ` +
      `/Contents ${pageObject + 1} 0 R >>`);
    objects.push(`<< /Length ${content.length} >>\nstream\n${content}\nendstream`);
  }
  objects[1] = `<< /Type /Pages /Kids [${kids.join(' ')}] /Count ${count} >>`;

  let pdf = '%PDF-1.7\n';
  const offsets = objects.map((body, i) => {
    const at = pdf.length;
    pdf += `${i + 1} 0 obj\n${body}\nendobj\n`;
    return at;
  });
  const xref = pdf.length;
  pdf += `xref\n0 ${objects.length + 1}\n0000000000 65535 f \n`;
  for (const at of offsets) pdf += `${String(at).padStart(10, '0')} 00000 n \n`;
  pdf += `trailer\n<< /Size ${objects.length + 1} /Root 1 0 R >>\nstartxref\n${xref}\n%%EOF\n`;
  return Buffer.from(pdf, 'latin1');
}

// A PDF of `count` scanned pages that all show one image: the non-interlaced 8-bit palette PNG at
// `png`, its compressed rows taken over as they are (PDF's Flate filter reads PNG's row
// predictors) on a page of its aspect, 612 points wide.
function makeScanPdf(png, count) {
  const bytes = fs.readFileSync(png);
  let width = 0;
  let height = 0;
  let palette = null;
  const data = [];
  for (let at = 8; at < bytes.length;) {
    const length = bytes.readUInt32BE(at);
    const type = bytes.toString('latin1', at + 4, at + 8);
    const body = bytes.subarray(at + 8, at + 8 + length);
    if (type === 'IHDR') {
      [width, height] = [body.readUInt32BE(0), body.readUInt32BE(4)];
      if (body[8] !== 8 || body[9] !== 3 || body[12] !== 0) throw new Error(`${png}: not an 8-bit palette PNG`);
    }
    if (type === 'PLTE') palette = body;
    if (type === 'IDAT') data.push(body);
    at += 12 + length;
  }
  const pageHeight = Math.round(612 * height / width);
  const image = Buffer.concat(data);
  const objects = [
    Buffer.from('<< /Type /Catalog /Pages 2 0 R >>'),
    null,
    Buffer.concat([Buffer.from(`<< /Type /XObject /Subtype /Image /Width ${width} /Height ${height} ` +
      `/ColorSpace [/Indexed /DeviceRGB ${palette.length / 3 - 1} <${palette.toString('hex')}>] /BitsPerComponent 8 ` +
      `/Filter /FlateDecode /DecodeParms << /Predictor 15 /Colors 1 /BitsPerComponent 8 /Columns ${width} >> ` +
      `/Length ${image.length} >>\nstream\n`), image, Buffer.from('\nendstream')]),
  ];
  const content = `q 612 0 0 ${pageHeight} 0 0 cm /Im0 Do Q`;
  objects.push(Buffer.from(`<< /Length ${content.length} >>\nstream\n${content}\nendstream`));
  const kids = [];
  for (let page = 0; page < count; page++) {
    kids.push(`${objects.length + 1} 0 R`);
    objects.push(Buffer.from(`<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 ${pageHeight}] ` +
      '/Resources << /XObject << /Im0 3 0 R >> >> /Contents 4 0 R >>'));
  }
  objects[1] = Buffer.from(`<< /Type /Pages /Kids [${kids.join(' ')}] /Count ${count} >>`);
  const parts = [Buffer.from('%PDF-1.7\n')];
  let offset = parts[0].length;
  const offsets = objects.map((body, i) => {
    const object = Buffer.concat([Buffer.from(`${i + 1} 0 obj\n`), body, Buffer.from('\nendobj\n')]);
    parts.push(object);
    const at = offset;
    offset += object.length;
    return at;
  });
  let tail = `xref\n0 ${objects.length + 1}\n0000000000 65535 f \n`;
  for (const at of offsets) tail += `${String(at).padStart(10, '0')} 00000 n \n`;
  tail += `trailer\n<< /Size ${objects.length + 1} /Root 1 0 R >>\nstartxref\n${offset}\n%%EOF\n`;
  parts.push(Buffer.from(tail));
  return Buffer.concat(parts);
}

// A fresh folder that serves as TMPDIR, and the names of the add-on's folders left in it.
function scratchTmp() {
  return fs.mkdtempSync(path.join(os.tmpdir(), 'napi-scratch-'));
}
function leftovers(folder) {
  return fs.readdirSync(folder).filter((name) => name.startsWith('quorrel-'));
}

// Runs `source` (a function body that may await; `addon` and `plumbing` are the loaded modules on
// demand) in a child node process with TMPDIR at `tmp`; gives its exit code, standard error and
// what the body returned (through JSON).
function runChild(source, tmp) {
  const script = `
    const { addon, plumbing } = require(${JSON.stringify(path.join(__dirname, 'load.js'))});
    (async () => { ${source} })().then(
      (value) => process.stdout.write(JSON.stringify(value === undefined ? null : value)),
      (error) => { process.stdout.write(JSON.stringify({ rejected: error.message })); });`;
  return new Promise((resolve, reject) => {
    execFile(process.execPath, ['-e', script], { env: { ...process.env, TMPDIR: tmp } }, (error, stdout, stderr) => {
      if (error && error.code === undefined) return reject(error);
      resolve({ code: error ? error.code : 0, stderr, value: stdout ? JSON.parse(stdout) : undefined });
    });
  });
}

module.exports = { testData, sample, makeDocx, makePdf, makeScanPdf, scratchTmp, leftovers, runChild };

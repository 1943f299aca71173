// One peer run of the parse bench: pdf.js (pdfjs-dist, from DIR/node_modules) reads FILE and takes
// the text of every page, once untimed and then ROUNDS times (ROUNDS 0: that first pass alone, timed).
// Prints one JSON line: the page count and the best milliseconds, or the error.
//
//   node run_pdfjs.mjs DIR ROUNDS FILE
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { pathToFileURL } from 'node:url';

const [dir, rounds, file] = process.argv.slice(2);
const pdfjs = await import(pathToFileURL(path.join(dir, 'node_modules', 'pdfjs-dist', 'legacy', 'build', 'pdf.mjs')).href);

async function textOfEveryPage() {
  const data = new Uint8Array(readFileSync(file));
  const document = await pdfjs.getDocument({ data, isEvalSupported: false, disableFontFace: true, verbosity: 0 }).promise;
  let chars = 0;
  for (let number = 1; number <= document.numPages; ++number) {
    const page = await document.getPage(number);
    const content = await page.getTextContent();
    chars += content.items.map((item) => item.str ?? '').join('').length;
    page.cleanup();
  }
  const pages = document.numPages;
  await document.destroy();
  return { pages, chars };
}

try {
  const start = process.hrtime.bigint();
  const { pages, chars } = await textOfEveryPage();
  let best = Number(rounds) > 0 ? Infinity : Number(process.hrtime.bigint() - start) / 1e6;
  for (let round = 0; round < Number(rounds); ++round) {
    const start = process.hrtime.bigint();
    await textOfEveryPage();
    best = Math.min(best, Number(process.hrtime.bigint() - start) / 1e6);
  }
  console.log(JSON.stringify({ pages, ms: best, chars }));
} catch (error) {
  console.log(JSON.stringify({ error: String(error?.message ?? error) }));
}

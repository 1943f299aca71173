'use strict';
// One run of the parse bench's page-window section: the add-on at ADDON parsing FILE in one of
// three ways, with quiet on and no page limit, once untimed (a parse of page 1 only: PDFium
// loaded) and then ROUNDS times. Prints one JSON line: the pages parsed and the best milliseconds,
// or the error.
//
//   node run_windows.js ADDON ROUNDS FILE pages SELECTION   a parse of the pages SELECTION names
//   node run_windows.js ADDON ROUNDS FILE whole             a parse of every page
//   node run_windows.js ADDON ROUNDS FILE session SIZE      a batch session of SIZE pages a batch
const [addonPath, rounds, file, mode, argument] = process.argv.slice(2);
const { Quorrel } = require(addonPath);

async function once() {
  if (mode === 'session') {
    const session = await new Quorrel({ quiet: true, maxPages: 0xffffffff }).openBatchSession(file, Number(argument));
    let pages = 0;
    for (let batch = await session.nextBatch(); batch !== null; batch = await session.nextBatch()) {
      pages += batch.result.pages.length;
    }
    await session.close();
    return pages;
  }
  const config = { quiet: true, maxPages: 0xffffffff };
  if (mode === 'pages') config.targetPages = argument;
  return (await new Quorrel(config).parse(file)).pages.length;
}

async function main() {
  try {
    await new Quorrel({ quiet: true, targetPages: '1' }).parse(file);
    let best = Infinity;
    let pages = 0;
    for (let round = 0; round < Number(rounds); ++round) {
      const start = process.hrtime.bigint();
      pages = await once();
      best = Math.min(best, Number(process.hrtime.bigint() - start) / 1e6);
    }
    return { pages, ms: best };
  } catch (error) {
    return { error: error.message };
  }
}

main().then((line) => console.log(JSON.stringify(line)));

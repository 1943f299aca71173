'use strict';
// One run of the parse bench's add-on side: a full parse of FILE by the add-on at ADDON with the
// output format FORMAT ("json" or "markdown"), quiet on unless CONFIG says otherwise, once untimed
// and then ROUNDS times (ROUNDS 0: the untimed parse alone, for a process that holds one result).
// CONFIG, a JSON object, is laid over the settings (e.g. {"ocrEnabled":false}). Prints one JSON
// line: the page count and the best milliseconds, or the error. Run with node's --expose-gc, it also
// gives the JavaScript heap in use, after a collection, while the result is held ("heapMiB").
//
// FORMAT "triage" instead asks isComplex once and prints how many pages the OCR triage would
// recognise, in total and for each reason: {"pages", "sent", "reasons": {reason: pages}}.
//
//   node run_addon.js ADDON FORMAT ROUNDS FILE [CONFIG]
const [addonPath, outputFormat, rounds, file, overlay] = process.argv.slice(2);
const { Quorrel } = require(addonPath);

async function triage() {
  const stats = await new Quorrel({ quiet: true, maxPages: 0xffffffff }).isComplex(file);
  const reasons = {};
  let sent = 0;
  for (const page of stats) {
    if (!page.needsOcr) continue;
    sent += 1;
    for (const reason of page.reasons) reasons[reason] = (reasons[reason] ?? 0) + 1;
  }
  return { pages: stats.length, sent, reasons };
}

async function timedParses() {
  // Every page, as the peers read every page (the default stops at 1000).
  const settings = { outputFormat, quiet: true, maxPages: 0xffffffff, ...(overlay ? JSON.parse(overlay) : {}) };
  const quorrel = new Quorrel(settings);
  const start = process.hrtime.bigint();
  const result = await quorrel.parse(file);
  let best = Number(process.hrtime.bigint() - start) / 1e6;
  if (Number(rounds) > 0) best = Infinity;
  for (let round = 0; round < Number(rounds); ++round) {
    const begin = process.hrtime.bigint();
    await quorrel.parse(file);
    best = Math.min(best, Number(process.hrtime.bigint() - begin) / 1e6);
  }
  const line = { pages: result.pages.length, ms: best, chars: result.text.length };
  if (global.gc) {
    global.gc();
    line.heapMiB = process.memoryUsage().heapUsed / 1048576;
  }
  return line;
}

(outputFormat === 'triage' ? triage() : timedParses())
  .catch((error) => ({ error: error.message }))
  .then((line) => console.log(JSON.stringify(line)));

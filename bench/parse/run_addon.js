'use strict';
// One run of the parse bench's add-on side: a full parse of FILE by the add-on at ADDON with the
// output format FORMAT ("json" or "markdown") and quiet on, once untimed and then ROUNDS times.
// Prints one JSON line: the page count and the best milliseconds, or the error.
//
//   node run_addon.js ADDON FORMAT ROUNDS FILE
const [addonPath, outputFormat, rounds, file] = process.argv.slice(2);
const { Quorrel } = require(addonPath);

async function main() {
  // Every page, as the peers read every page (the default stops at 1000).
  const quorrel = new Quorrel({ outputFormat, quiet: true, maxPages: 0xffffffff });
  let result;
  try {
    result = await quorrel.parse(file);
  } catch (error) {
    return { error: error.message };
  }
  let best = Infinity;
  for (let round = 0; round < Number(rounds); ++round) {
    const start = process.hrtime.bigint();
    await quorrel.parse(file);
    best = Math.min(best, Number(process.hrtime.bigint() - start) / 1e6);
  }
  return { pages: result.pages.length, ms: best, chars: result.text.length };
}

main().then((line) => console.log(JSON.stringify(line)));

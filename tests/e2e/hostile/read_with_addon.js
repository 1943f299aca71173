'use strict';
// node read_with_addon.js ADDON READ FILE -- one read of FILE through the add-on: "parse" (JSON),
// "markdown" or "screenshot". Prints one JSON line: {"pages": N} for a result, {"error": message}
// for a rejection.
const [addonPath, read, file] = process.argv.slice(2);
const { Quorrel } = require(addonPath);

(async () => {
  const markdown = read === 'markdown';
  const quorrel = new Quorrel({ quiet: true, outputFormat: markdown ? 'markdown' : 'json' });
  try {
    const result = read === 'screenshot' ? await quorrel.screenshot(file) : await quorrel.parse(file);
    const pages = Array.isArray(result) ? result.length : result.pages.length;
    console.log(JSON.stringify({ pages }));
  } catch (error) {
    console.log(JSON.stringify({ error: error.message }));
  }
})();

'use strict';
// The built modules, named by CTest's environment (QUORREL_NAPI_PATH, QUORREL_NAPI_PLUMBING_PATH).

function path(variable) {
  const value = process.env[variable];
  if (!value) throw new Error(`${variable} must name the built module (CTest sets it)`);
  return value;
}

module.exports = {
  addonPath: () => path('QUORREL_NAPI_PATH'),
  plumbingPath: () => path('QUORREL_NAPI_PLUMBING_PATH'),
  addon: () => require(path('QUORREL_NAPI_PATH')),
  plumbing: () => require(path('QUORREL_NAPI_PLUMBING_PATH')),
};

'use strict';
// The package's entry point: loads the built add-on and hands on its exports, the classes Quorrel
// and ParseSession and the function searchItems (index.d.ts declares them). They are assigned one
// by one so that an ES module can import them by name.
//
// The add-on is the quorrel-napi.node beside this file, where the packed package holds it. A
// non-empty QUORREL_NAPI_PATH names another one (a build folder's, say) and takes precedence; a
// relative one is taken from the current folder, never looked up as a package name.
const path = require('node:path');

const override = process.env.QUORREL_NAPI_PATH;
const addonPath = override ? path.resolve(override) : path.join(__dirname, 'quorrel-napi.node');

const addon = require(addonPath);

exports.Quorrel = addon.Quorrel;
exports.ParseSession = addon.ParseSession;
exports.searchItems = addon.searchItems;

#!/usr/bin/env node
// Generates the code-point folding tables of the keyboard decoder from the
// Unicode 6.0 data of the npm package @unicode/unicode-6.0.0.
//
//   mkdir -p /tmp/unicode6 && (cd /tmp/unicode6 && npm install @unicode/unicode-6.0.0)
//   node tools/folding/generate_folding_tables.mjs \
//       /tmp/unicode6/node_modules/@unicode/unicode-6.0.0 .
//
// The second argument is the top of the source tree. Written file:
//   inputmethod/keyboard/decoder/internal/codepoint_folding_tables.cc
// (the shapes are declared in codepoint_folding_tables.h beside it).
//
// Tables:
// - Lower case: the simple lower-case mapping of every code point from
//   U+00C0 to U+FF3A that has one, as sorted (upper, lower) pairs. ASCII is
//   handled in code, and nothing outside the Basic Multilingual Plane is kept.
// - Base characters of U+0000..U+04FF and U+1E00..U+1EFF: the first code
//   point of the full compatibility decomposition (NFKD) of each character,
//   or the character itself, followed by the hand-picked overrides below.
//   The package carries no decomposition mappings, so they come from the
//   ICU data of the Node.js that runs this script. Unicode's normalization
//   stability policy freezes the decomposition of every assigned character,
//   so any later version decomposes the characters assigned in 6.0 exactly
//   as 6.0 did; code points unassigned in 6.0 are kept as themselves, and
//   the package's Expands_On_NFKD property cross-checks the result.
// - Script mappings: letters of other scripts folded onto the letter a user
//   types for them (mostly dependent vowel signs onto independent vowels).
//   These are choices of this keyboard, not Unicode properties.
//
// Keep the package out of the source tree; the build never runs this script.

import fs from 'node:fs';
import path from 'node:path';
import { pathToFileURL } from 'node:url';

const kPackage = '@unicode/unicode-6.0.0';

if (process.argv.length !== 4) {
  console.error(`usage: generate_folding_tables.mjs <${kPackage} dir> <source tree>`);
  process.exit(2);
}
const pkgDir = path.resolve(process.argv[2]);
const outDir = path.resolve(process.argv[3]);

const pkg = JSON.parse(fs.readFileSync(path.join(pkgDir, 'package.json'), 'utf8'));
if (pkg.name !== kPackage) {
  throw new Error(`expected ${kPackage}, found ${pkg.name}`);
}
const load = async (rel) =>
  (await import(pathToFileURL(path.join(pkgDir, rel)).href)).default;

const lowerMap = await load('Simple_Case_Mapping/Lowercase/code-points.mjs');
const assigned = new Set(await load('Binary_Property/Assigned/code-points.mjs'));
const expandsOnNfkd = new Set(await load('Binary_Property/Expands_On_NFKD/code-points.mjs'));

const hex = (cp) => 'U+' + cp.toString(16).toUpperCase().padStart(4, '0');
const fail = (msg) => { throw new Error(msg); };

// ---------------------------------------------------------------------------
// Lower case.

const kLowerFirst = 0x00c0;
const kLowerLast = 0xff3a;
const lowerPairs = [];
for (const [upper, lower] of lowerMap) {
  if (upper < kLowerFirst || upper > kLowerLast || upper === lower) continue;
  if (lower > 0xffff) fail(`lower case of ${hex(upper)} is outside 16 bits`);
  lowerPairs.push([upper, lower]);
}
lowerPairs.sort((a, b) => a[0] - b[0]);

// ---------------------------------------------------------------------------
// Base characters.

function nfkdFirst(cp) {
  if (!assigned.has(cp)) return cp;
  const decomposed = String.fromCodePoint(cp).normalize('NFKD');
  const points = [...decomposed].map((s) => s.codePointAt(0));
  if ((points.length > 1) !== expandsOnNfkd.has(cp)) {
    fail(`${hex(cp)}: NFKD of length ${points.length} disagrees with Expands_On_NFKD`);
  }
  return points[0];
}

// Characters whose decomposition does not give the letter a user types, or
// that have none although they are plainly a variant of a base letter.
const kBaseOverrides = [
  // Latin letters without a decomposition, folded onto the letter they look
  // like; schwa onto e.
  [0x00c6, 0x41], [0x00d0, 0x44], [0x00d8, 0x4f], [0x00de, 0x54],
  [0x00df, 0x73], [0x00e6, 0x61], [0x00f0, 0x64], [0x00f8, 0x6f],
  [0x00fe, 0x74], [0x0110, 0x44], [0x0111, 0x64], [0x0131, 0x69],
  [0x0141, 0x4c], [0x0142, 0x6c], [0x0181, 0x42], [0x018a, 0x44],
  [0x018f, 0x45], [0x0198, 0x4b], [0x0199, 0x6b], [0x01b3, 0x59],
  [0x01b4, 0x79], [0x01fe, 0x4f], [0x01ff, 0x6f], [0x0253, 0x62],
  [0x0257, 0x64], [0x0259, 0x65],
  // Greek: only the first level of the decomposition, so that the
  // dialytika stays.
  [0x0385, 0x00a8], [0x0390, 0x03ca], [0x03b0, 0x03cb], [0x03d3, 0x03d2],
  [0x03d4, 0x03d2],
  // Cyrillic: the short i is a letter of its own; other letters fold onto
  // the letter they are built from.
  [0x0419, 0x0419], [0x0439, 0x0439],
  [0x0429, 0x0428], [0x042a, 0x042c], [0x0449, 0x0448], [0x044a, 0x044c],
  [0x0492, 0x0413], [0x0493, 0x0433], [0x0498, 0x0417], [0x0499, 0x0437],
  [0x04a0, 0x041a], [0x04a1, 0x043a], [0x04a2, 0x041d], [0x04a3, 0x043d],
  [0x04a4, 0x041d], [0x04aa, 0x0421], [0x04ab, 0x0441], [0x04ae, 0x0423],
  [0x04af, 0x0443], [0x04ba, 0x0425], [0x04bb, 0x0445], [0x04d8, 0x0410],
  [0x04d9, 0x0430], [0x04e8, 0x041e], [0x04e9, 0x043e], [0x04ea, 0x041e],
  [0x04eb, 0x043e],
  // Latin Extended Additional: long s forms, capital sharp s, delta, and the
  // Middle Welsh letters.
  [0x1e9c, 0x73], [0x1e9d, 0x73], [0x1e9e, 0x53], [0x1e9f, 0x64],
  [0x1efa, 0x4c], [0x1efb, 0x6c], [0x1efc, 0x56], [0x1efd, 0x76],
  [0x1efe, 0x59], [0x1eff, 0x79],
];

function baseTable(first, count) {
  const table = [];
  for (let cp = first; cp < first + count; ++cp) table.push(nfkdFirst(cp));
  return table;
}
const kBase0000First = 0x0000, kBase0000Count = 0x500;
const kBase1E00First = 0x1e00, kBase1E00Count = 0x100;
const base0000 = baseTable(kBase0000First, kBase0000Count);
const base1e00 = baseTable(kBase1E00First, kBase1E00Count);
const seenOverride = new Set();
for (const [cp, base] of kBaseOverrides) {
  if (seenOverride.has(cp)) fail(`override of ${hex(cp)} given twice`);
  seenOverride.add(cp);
  if (cp >= kBase0000First && cp < kBase0000First + kBase0000Count) {
    base0000[cp - kBase0000First] = base;
  } else if (cp >= kBase1E00First && cp < kBase1E00First + kBase1E00Count) {
    base1e00[cp - kBase1E00First] = base;
  } else {
    fail(`override of ${hex(cp)} lies outside the base tables`);
  }
}
for (const v of [...base0000, ...base1e00]) {
  if (v > 0xffff) fail(`base character ${hex(v)} is outside 16 bits`);
}

// ---------------------------------------------------------------------------
// Script mappings. Each script's block bounds its entries.

const kScripts = [
  ['Hebrew', [[0x0590, 0x05ff], [0xfb1d, 0xfb4f]], [
    [[0x05f0, 0x05f1, 0xfb35, 0xfb4b], 0x05d5],
    [[0x05f2, 0xfb1d, 0xfb1f], 0x05d9],
    [[0xfb2b], 0x05e9],
    [[0xfb2e, 0xfb2f], 0x05d0],
    [[0xfb31, 0xfb4c], 0x05d1],
    [[0xfb3b], 0x05db],
    [[0xfb44, 0xfb4e], 0x05e4],
    [[0xfb4a], 0x05ea],
  ]],
  ['Arabic', [[0x0600, 0x06ff]], [
    [[0x0622, 0x0623, 0x0625, 0x0671], 0x0627],
    [[0x0624], 0x0648],
    [[0x0626], 0x064a],
    [[0x0647], 0x06c1],
    [[0x06c2], 0x06c1],
    [[0x0654], 0x0621],
    [[0x0698], 0x0632],
  ]],
  ['Devanagari', [[0x0900, 0x097f]], pairs([
    0x0921, 0x090a, 0x093e, 0x0906, 0x093f, 0x0907, 0x0940, 0x0908,
    0x0941, 0x0909, 0x0943, 0x090b, 0x0947, 0x090f, 0x0948, 0x0910,
    0x094b, 0x0913, 0x094c, 0x0914,
  ])],
  ['Bengali', [[0x0980, 0x09ff]], pairs([
    0x09be, 0x0986, 0x09bf, 0x0987, 0x09c0, 0x0988, 0x09c1, 0x0989,
    0x09c2, 0x098a, 0x09c3, 0x098b, 0x09c7, 0x098f, 0x09c8, 0x0990,
    0x09cb, 0x0993, 0x09cc, 0x0994,
  ])],
  ['Gurmukhi', [[0x0a00, 0x0a7f]], pairs([
    0x0a3e, 0x0a06, 0x0a3f, 0x0a07, 0x0a40, 0x0a08, 0x0a41, 0x0a09,
    0x0a42, 0x0a0a, 0x0a47, 0x0a0f, 0x0a48, 0x0a10, 0x0a4b, 0x0a13,
    0x0a4c, 0x0a14,
  ])],
  ['Gujarati', [[0x0a80, 0x0aff]], pairs([
    0x0abe, 0x0a86, 0x0abf, 0x0a87, 0x0ac0, 0x0a88, 0x0ac1, 0x0a89,
    0x0ac2, 0x0a8a, 0x0ac3, 0x0a8b, 0x0ac5, 0x0a8d, 0x0ac7, 0x0a8f,
    0x0ac8, 0x0a90, 0x0ac9, 0x0a91, 0x0acb, 0x0a93, 0x0acc, 0x0a94,
  ])],
  ['Oriya', [[0x0b00, 0x0b7f]], [
    [[0x0b0c, 0x0b43, 0x0b44, 0x0b60, 0x0b61, 0x0b62, 0x0b63], 0x0b0b],
    [[0x0b14, 0x0b4b, 0x0b4c, 0x0b57], 0x0b13],
    [[0x0b48, 0x0b56], 0x0b10],
    ...pairs([
      0x0b3e, 0x0b06, 0x0b3f, 0x0b07, 0x0b40, 0x0b08, 0x0b41, 0x0b09,
      0x0b42, 0x0b0a, 0x0b47, 0x0b0f,
    ]),
  ]],
  ['Tamil', [[0x0b80, 0x0bff]], pairs([
    0x0bbe, 0x0b86, 0x0bbf, 0x0b87, 0x0bc0, 0x0b88, 0x0bc1, 0x0b89,
    0x0bc2, 0x0b8a, 0x0bc6, 0x0b8e, 0x0bc7, 0x0b8f, 0x0bc8, 0x0b90,
    0x0bca, 0x0b92, 0x0bcb, 0x0b93, 0x0bcc, 0x0b94,
  ])],
  ['Telugu', [[0x0c00, 0x0c7f]], pairs([
    0x0c3e, 0x0c06, 0x0c3f, 0x0c07, 0x0c40, 0x0c08, 0x0c41, 0x0c09,
    0x0c42, 0x0c0a, 0x0c43, 0x0c0b, 0x0c44, 0x0c60, 0x0c46, 0x0c0e,
    0x0c47, 0x0c0f, 0x0c48, 0x0c10, 0x0c4a, 0x0c12, 0x0c4b, 0x0c13,
    0x0c4c, 0x0c14,
  ])],
  ['Kannada', [[0x0c80, 0x0cff]], pairs([
    0x0cbe, 0x0c86, 0x0cbf, 0x0c87, 0x0cc0, 0x0c88, 0x0cc1, 0x0c89,
    0x0cc2, 0x0c8a, 0x0cc3, 0x0c8b, 0x0cc6, 0x0c8e, 0x0cc7, 0x0c8f,
    0x0cc8, 0x0c90, 0x0cca, 0x0c92, 0x0ccb, 0x0c93, 0x0ccc, 0x0c94,
  ])],
  ['Malayalam', [[0x0d00, 0x0d7f]], pairs([
    0x0d3e, 0x0d06, 0x0d3f, 0x0d07, 0x0d40, 0x0d08, 0x0d41, 0x0d09,
    0x0d42, 0x0d0a, 0x0d43, 0x0d0b, 0x0d46, 0x0d0e, 0x0d47, 0x0d0f,
    0x0d48, 0x0d10, 0x0d4a, 0x0d12, 0x0d4b, 0x0d13, 0x0d4c, 0x0d14,
  ])],
  ['Sinhala', [[0x0d80, 0x0dff]], [
    [[0x0d83], 0x0d82],
    [[0x0d92, 0x0dd9, 0x0dda], 0x0d91],
    [[0x0d95, 0x0ddc, 0x0ddd], 0x0d94],
    ...pairs([
      0x0dcf, 0x0d86, 0x0dd0, 0x0d87, 0x0dd1, 0x0d88, 0x0dd2, 0x0d89,
      0x0dd3, 0x0d8a, 0x0dd4, 0x0d8b, 0x0dd6, 0x0d8c, 0x0dd8, 0x0d8d,
      0x0ddb, 0x0d93, 0x0dde, 0x0d96,
    ]),
  ]],
  ['Thai', [[0x0e00, 0x0e7f]], pairs([
    0x0e05, 0x0e03, 0x0e06, 0x0e2b, 0x0e09, 0x0e41, 0x0e0b, 0x0e27,
    0x0e0c, 0x0e40, 0x0e0d, 0x0e22, 0x0e0e, 0x0e33, 0x0e0f, 0x0e01,
    0x0e10, 0x0e1a, 0x0e11, 0x0e1e, 0x0e12, 0x0e21, 0x0e13, 0x0e23,
    0x0e18, 0x0e30, 0x0e24, 0x0e1f, 0x0e26, 0x0e1d, 0x0e28, 0x0e2a,
    0x0e29, 0x0e32, 0x0e2c, 0x0e43, 0x0e2e, 0x0e2d, 0x0e2f, 0x0e19,
    0x0e39, 0x0e38, 0x0e3a, 0x0e34, 0x0e42, 0x0e14, 0x0e47, 0x0e49,
    0x0e4a, 0x0e35, 0x0e4b, 0x0e48, 0x0e4c, 0x0e37, 0x0e4d, 0x0e31,
  ])],
  ['Georgian', [[0x10a0, 0x10ff]], pairs([
    0x10d7, 0x10e2, 0x10df, 0x10ef, 0x10e6, 0x10e0, 0x10e8, 0x10e1,
    0x10e9, 0x10ea, 0x10eb, 0x10d6, 0x10ed, 0x10ec,
  ])],
];

// [from, to, from, to, ...] -> [[[from], to], ...]
function pairs(flat) {
  const out = [];
  for (let i = 0; i < flat.length; i += 2) out.push([[flat[i]], flat[i + 1]]);
  return out;
}

const scriptPairs = [];
for (const [name, blocks, groups] of kScripts) {
  const inBlocks = (cp) => blocks.some(([lo, hi]) => cp >= lo && cp <= hi);
  for (const [froms, to] of groups) {
    for (const from of froms) {
      if (!inBlocks(from)) fail(`${name}: ${hex(from)} lies outside the script`);
      scriptPairs.push([from, to]);
    }
  }
}
scriptPairs.sort((a, b) => a[0] - b[0]);
for (let i = 1; i < scriptPairs.length; ++i) {
  if (scriptPairs[i][0] === scriptPairs[i - 1][0]) {
    fail(`script mapping of ${hex(scriptPairs[i][0])} given twice`);
  }
}

// ---------------------------------------------------------------------------
// Output.

const h4 = (v) => '0x' + v.toString(16).toUpperCase().padStart(4, '0');

function pairLines(list) {
  const lines = [];
  for (let i = 0; i < list.length; i += 4) {
    lines.push('    ' + list.slice(i, i + 4).map(([a, b]) => `{${h4(a)}, ${h4(b)}}`).join(', ') + ',');
  }
  return lines.join('\n');
}

function valueLines(list, first) {
  const lines = [];
  for (let i = 0; i < list.length; i += 8) {
    lines.push('    ' + list.slice(i, i + 8).map(h4).join(', ') + `,  // ${hex(first + i)}`);
  }
  return lines.join('\n');
}

const out = `// Generated by tools/folding/generate_folding_tables.mjs from the Unicode
// 6.0.0 data of ${kPackage}. Do not edit; run the generator instead.

#include "inputmethod/keyboard/decoder/internal/codepoint_folding_tables.h"

namespace keyboard {
namespace decoder {
namespace folding_tables {

const CodepointPair kLowerCasePairs[] = {
${pairLines(lowerPairs)}
};
const size_t kNumLowerCasePairs = sizeof(kLowerCasePairs) / sizeof(kLowerCasePairs[0]);

const uint16_t kBaseCharacters0000[] = {
${valueLines(base0000, kBase0000First)}
};
const size_t kNumBaseCharacters0000 =
    sizeof(kBaseCharacters0000) / sizeof(kBaseCharacters0000[0]);

const uint16_t kBaseCharacters1E00[] = {
${valueLines(base1e00, kBase1E00First)}
};
const size_t kNumBaseCharacters1E00 =
    sizeof(kBaseCharacters1E00) / sizeof(kBaseCharacters1E00[0]);

const CodepointPair kScriptBasePairs[] = {
${pairLines(scriptPairs)}
};
const size_t kNumScriptBasePairs = sizeof(kScriptBasePairs) / sizeof(kScriptBasePairs[0]);

}  // namespace folding_tables
}  // namespace decoder
}  // namespace keyboard
`;

const target = path.join(outDir, 'inputmethod/keyboard/decoder/internal/codepoint_folding_tables.cc');
fs.mkdirSync(path.dirname(target), { recursive: true });
fs.writeFileSync(target, out);
console.log(`${path.relative(outDir, target)}: ${lowerPairs.length} lower-case pairs, ` +
            `${base0000.length} + ${base1e00.length} base characters, ` +
            `${scriptPairs.length} script mappings`);

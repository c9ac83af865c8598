// SPDX-License-Identifier: GPL-3.0-or-later
// Puts the page together: its style, its script and the core's worker (the module's loader, the
// module itself in base64, handed to the loader as wasmBinary, and the worker's script, as text
// the page starts a worker from), all inline, under a policy that allows exactly this script
// and this style by their hashes, workers made by the page, and no connection of any kind.
// The same inputs always give the same bytes; the page's SHA-256 is printed and written beside it.
import { createHash } from 'node:crypto';
import { readFileSync, writeFileSync } from 'node:fs';
import { basename } from 'node:path';

const args = {};
for (let i = 2; i < process.argv.length; i += 2)
    args[process.argv[i].replace(/^--/, '')] = process.argv[i + 1];
for (const needed of ['page', 'script', 'worker', 'style', 'glue', 'wasm', 'version', 'out'])
    if (!args[needed])
        throw new Error(`inline.mjs: --${needed} is missing`);

const hash = (text) => createHash('sha256').update(text, 'utf8').digest('base64');
const wasm = readFileSync(args.wasm).toString('base64');
const core = [
    readFileSync(args.glue, 'utf8'),
    `const zelmarinWasm = "${wasm}";`,
    readFileSync(args.worker, 'utf8'),
].join('\n');
const script = readFileSync(args.script, 'utf8');
const style = readFileSync(args.style, 'utf8');
// Inline content that closed its own element early would break the page (and its hash).
if (/<\/script/i.test(core) || /<\/script/i.test(script) || /<\/style/i.test(style))
    throw new Error('inline.mjs: the script or the style holds its own closing tag');

const policy = [
    "default-src 'none'",
    `script-src 'sha256-${hash(script)}' 'wasm-unsafe-eval'`,
    `style-src 'sha256-${hash(style)}'`,
    'worker-src blob:',
    "img-src 'none'",
    "connect-src 'none'",
    "form-action 'none'",
    "base-uri 'none'",
].join('; ');

const template = readFileSync(args.page, 'utf8');
const parts = { POLICY: policy, STYLE: style, SCRIPT: script, CORE: core, VERSION: args.version };
const page = template.replace(/\{\{(POLICY|STYLE|SCRIPT|CORE|VERSION)\}\}/g, (_, name) => parts[name]);
writeFileSync(args.out, page);
const digest = createHash('sha256').update(page).digest('hex');
writeFileSync(`${args.out}.sha256`, `${digest}  ${basename(args.out)}\n`);
console.log(`${basename(args.out)}: ${Buffer.byteLength(page)} bytes, SHA-256 ${digest}`);

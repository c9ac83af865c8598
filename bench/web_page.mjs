// SPDX-License-Identifier: GPL-3.0-or-later
// zelmarin-web.html against the native zelmarin-cli, same input, one run: decrypt of one large
// attachment from armor and from .zlm, in the page (headless chromium, from the click on
// Decrypt after the file was picked to the download links being ready) and with zelmarin-cli
// (writing the attachment to disk); then whether a large .zlm decrypts in the page at all.
// The page's time is taken in the page (the click's event to the status that ends the decrypt,
// which is set once the links are there); the time seen from here, which adds the round trips
// of driving the browser, is printed beside it. Prints markdown rows for docs/benchmarks.md.
// Each time is the best of a few runs.
//
//   node bench/web_page.mjs [page] [zelmarin-cli] [MiB] [large MiB] [runs]
//   e.g. node bench/web_page.mjs build/web/zelmarin-web.html build/release/bin/zelmarin-cli 20 200 3
import { execFileSync } from 'node:child_process';
import { randomBytes } from 'node:crypto';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { pathToFileURL } from 'node:url';

const [pagePath = 'build/web/zelmarin-web.html', cliArgument = 'build/release/bin/zelmarin-cli', mib = '20', largeMib = '200',
       runs = '3'] = process.argv.slice(2);
const cli = resolve(cliArgument);
const puppeteer = createRequire(resolve('tests/web/package.json'))('puppeteer-core');
const password = 'benchmark passphrase of five words';
const work = mkdtempSync(join(tmpdir(), 'zelmarin-web-bench-'));

function sealed(size, zlm) {
    const name = `attachment-${size}.bin`;
    writeFileSync(join(work, name), randomBytes(size * 1024 * 1024));
    const out = join(work, `${name}.${zlm ? 'zlm' : 'txt'}`);
    execFileSync(cli, ['encrypt', '-q', '--attach', name, ...(zlm ? ['--zlm'] : []), '-o', out],
                 { cwd: work, env: { ...process.env, ZELMARIN_PASSWORD: password }, input: '' });
    return out;
}

function cliSeconds(input) {
    let best = Infinity;
    for (let i = 0; i < Number(runs); ++i) {
        const folder = mkdtempSync(join(work, 'out-'));
        const start = process.hrtime.bigint();
        execFileSync(cli, ['decrypt', '-q', '--output-dir', folder, input],
                     { env: { ...process.env, ZELMARIN_PASSWORD: password }, stdio: ['ignore', 'ignore', 'inherit'] });
        best = Math.min(best, Number(process.hrtime.bigint() - start) / 1e9);
        rmSync(folder, { recursive: true });
    }
    return best;
}

const browser = await puppeteer.launch({ executablePath: '/usr/bin/chromium', headless: true,
                                         args: ['--no-sandbox', '--disable-gpu'] });
const page = await browser.newPage();

async function pageSeconds(input, times = Number(runs)) {
    let best = Infinity;
    let outside = Infinity;
    let status = '';
    for (let i = 0; i < times; ++i) {
        await page.goto(pathToFileURL(resolve(pagePath)).href);
        await page.waitForSelector('body[data-ready="true"]');
        await (await page.$('#decryptFile')).uploadFile(input);
        await page.type('#decryptPassword', password);
        await page.evaluate(() => {
            const status = document.getElementById('decryptStatus');
            window.benchTimes = {};
            document.addEventListener('click', () => { window.benchTimes.start = performance.now(); },
                                      { capture: true, once: true });
            new MutationObserver(() => {
                if (status.textContent && status.textContent !== 'Decrypting…' && !window.benchTimes.end)
                    window.benchTimes.end = performance.now();
            }).observe(status, { childList: true, characterData: true, subtree: true });
        });
        const start = process.hrtime.bigint();
        await page.click('#decryptButton');
        await page.waitForFunction(() => {
            const text = document.getElementById('decryptStatus').textContent;
            return text && text !== 'Decrypting…';
        }, { timeout: 600000, polling: 'mutation' });
        outside = Math.min(outside, Number(process.hrtime.bigint() - start) / 1e9);
        const times = await page.evaluate(() => window.benchTimes);
        const seconds = (times.end - times.start) / 1000;
        status = await page.$eval('#decryptStatus', (s) => s.textContent);
        const links = await page.$$eval('#attachmentList a', (a) => a.filter((l) => l.href.startsWith('blob:')).length);
        if (status !== 'Decrypted.' || links !== 1)
            throw new Error(`the page did not decrypt ${input}: ${status}`);
        best = Math.min(best, seconds);
    }
    return { best, outside, status };
}

const rows = [];
for (const [label, zlm, target] of [['armor', false, 2.5], ['.zlm', true, 2]]) {
    const input = sealed(Number(mib), zlm);
    const native = cliSeconds(input);
    const { best, outside } = await pageSeconds(input);
    const ratio = best / native;
    rows.push(`| page decrypt from ${label}, ${mib} MiB attachment | ${best.toFixed(2)} s (${outside.toFixed(2)} s driven) | ` +
              `zelmarin-cli ${native.toFixed(2)} s | ` +
              `${ratio.toFixed(2)} | <= ${target} | ${ratio <= target ? 'yes' : '**no**'} |`);
}
const large = sealed(Number(largeMib), true);
try {
    const { best, outside } = await pageSeconds(large, 1);
    rows.push(`| page decrypt from .zlm, ${largeMib} MiB attachment | ${best.toFixed(2)} s (${outside.toFixed(2)} s driven), ` +
              'decrypted |  |  | decrypts | yes |');
} catch (error) {
    rows.push(`| page decrypt from .zlm, ${largeMib} MiB attachment | ${error.message} |  |  | decrypts | **no** |`);
}
await browser.close();
rmSync(work, { recursive: true, force: true });
console.log('| figure | measured | reference | ratio | target | met |\n|---|---|---|---:|---|---|');
console.log(rows.join('\n'));

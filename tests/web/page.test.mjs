// SPDX-License-Identifier: GPL-3.0-or-later
// Drives zelmarin-web.html, opened from disk, in Debian's chromium (headless) and exchanges
// messages both ways with the native zelmarin-cli. Every request the page makes is recorded:
// only the page itself may be loaded. Exits 77 (skipped) when the browser, the node modules or
// the CLI are missing, except in CI, where they must be there.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { createServer } from 'node:http';
import { existsSync, mkdtempSync, openSync, closeSync, ftruncateSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';

const pagePath = process.env.ZELMARIN_WEB_PAGE;
const cli = process.env.ZELMARIN_CLI;
// chromium through the DevTools protocol, or with ZELMARIN_BROWSER=firefox, Debian's firefox-esr
// through WebDriver BiDi.
const firefox = process.env.ZELMARIN_BROWSER === 'firefox';
const browserPath = firefox ? (process.env.ZELMARIN_FIREFOX || '/usr/bin/firefox-esr')
                            : (process.env.ZELMARIN_CHROMIUM || '/usr/bin/chromium');

function skip(reason) {
    if (process.env.CI) {
        console.error(`page test: ${reason} (CI must run this test)`);
        process.exit(1);
    }
    console.log(`SKIPPED: ${reason}`);
    process.exit(77);
}

if (!pagePath || !existsSync(pagePath))
    skip(`the page ${pagePath} is not built`);
if (!existsSync(browserPath))
    skip(`no browser at ${browserPath} (apt-get install ${firefox ? 'firefox-esr' : 'chromium'})`);
if (!cli || !existsSync(cli))
    skip(`no zelmarin-cli at ${cli} (build the preset test first, or set ZELMARIN_CLI)`);
let puppeteer;
try {
    puppeteer = (await import('puppeteer-core')).default;
} catch {
    skip('puppeteer-core is not installed (npm ci in tests/web)');
}

const work = mkdtempSync(join(tmpdir(), 'zelmarin-web-test-'));
const password = 'Pässwörd ☂ 密码';
const text = 'Grüße aus Zürich — 日本語\nzweite Zeile\n';
const files = [
    // Over a mebibyte and not whole blocks: the page hands the cipher large buffers in pieces.
    { name: 'Résumé ✓.pdf', bytes: Buffer.from(Array.from({ length: 1572867 }, (_, i) => (i * 31 + (i >> 12)) & 255)) },
    { name: 'Ωmega notes.txt', bytes: Buffer.from('line one\r\nline two\n') },
];
for (const file of files)
    writeFileSync(join(work, file.name), file.bytes);
writeFileSync(join(work, 'text.txt'), text);

function runCli(args, input) {
    return execFileSync(cli, args, { cwd: work, input, env: { ...process.env, ZELMARIN_PASSWORD: password },
                                     stdio: ['pipe', 'pipe', 'pipe'] });
}
function cliEncrypt(zlm) {
    const out = join(work, zlm ? 'from-cli.zlm' : 'from-cli.txt');
    runCli(['encrypt', '--message', 'text.txt', ...files.flatMap((f) => ['--attach', f.name]),
            ...(zlm ? ['--zlm'] : []), '-o', out]);
    return out;
}
function cliDecrypt(input, zlm) {
    const folder = mkdtempSync(join(work, 'out-'));
    const shown = runCli(['decrypt', ...(zlm ? ['--zlm'] : []), '--output-dir', folder, '-q', input]).toString('utf8');
    return { text: shown, files: Object.fromEntries(readdirSync(folder).map((n) => [n, readFileSync(join(folder, n))])) };
}

const browser = await puppeteer.launch(firefox
    ? { browser: 'firefox', executablePath: browserPath, headless: true }
    : { executablePath: browserPath, headless: true, args: ['--no-sandbox', '--disable-gpu', '--no-first-run'] });
const downloads = mkdtempSync(join(work, 'downloads-'));
const page = await browser.newPage();
// Three workers share the deciphering of the test's messages (over a mebibyte), whatever the
// machine's processor count: shares of different sizes, each but the last ending on a block.
await page.evaluateOnNewDocument(() => Object.defineProperty(navigator, 'hardwareConcurrency', { get: () => 3 }));
const requests = [];
page.on('request', (request) => requests.push(request.url()));
// What the browser refused or the page's script threw: a policy that blocks the page's own
// style or script shows only here.
const problems = [];
// Firefox asks a server for /favicon.ico by itself; the page's policy refusing it is the policy
// at work, not a fault of the page.
const report = (text) => {
    if (!/favicon\.ico.*img-src 'none'/.test(text))
        problems.push(text);
};
page.on('console', (message) => {
    if (message.type() === 'error')
        report(message.text());
});
page.on('pageerror', (error) => report(String(error)));
const cdp = firefox ? null : await page.createCDPSession();
if (cdp)
    await cdp.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: downloads, eventsEnabled: true });
else
    // Firefox's protocol here has no download folder to set: the test keeps each blob the page
    // links to and reads it in the page (a read of the page's own memory, no connection).
    await page.evaluateOnNewDocument(() => {
        const create = URL.createObjectURL;
        const blobs = new Map();
        window.zelmarinTestBlob = (url) => new Promise((resolve) => {
            const reader = new FileReader();
            reader.onload = () => resolve(reader.result.slice(reader.result.indexOf(',') + 1));
            reader.readAsDataURL(blobs.get(url));
        });
        URL.createObjectURL = (blob) => {
            const url = create.call(URL, blob);
            blobs.set(url, blob);
            return url;
        };
    });
const pageUrl = pathToFileURL(pagePath).href;

// The page as a web server gives it (on this machine's loopback only), beside the file.
const server = createServer((request, response) => {
    response.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8' });
    response.end(readFileSync(pagePath));
});
await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
const servedUrl = `http://127.0.0.1:${server.address().port}/zelmarin-web.html`;

async function open(url = pageUrl) {
    await page.goto(url);
    await page.waitForSelector('body[data-ready="true"]', { timeout: 30000 });
}
async function setValue(selector, value) {
    await page.$eval(selector, (element, v) => { element.value = v; }, value);
}
const textOf = (selector) => page.$eval(selector, (element) => element.textContent);
const visible = (selector) => page.$eval(selector, (element) => !element.closest('[hidden]'));

// Saves a download link the way a person does, by clicking it; gives the file's bytes.
async function save(link) {
    const name = await link.evaluate((a) => a.download);
    if (!cdp) {
        const base64 = await link.evaluate((a) => window.zelmarinTestBlob(a.href));
        return { name, bytes: Buffer.from(base64, 'base64') };
    }
    const done = new Promise((resolve, reject) => {
        const timer = setTimeout(() => reject(new Error(`no download of ${name}`)), 60000);
        cdp.on('Browser.downloadProgress', function listen(event) {
            if (event.state === 'completed' || event.state === 'canceled') {
                clearTimeout(timer);
                cdp.off('Browser.downloadProgress', listen);
                resolve(event);
            }
        });
    });
    const begun = new Promise((resolve) => cdp.once('Browser.downloadWillBegin', resolve));
    await link.click();
    const started = await begun;
    const ended = await done;
    assert.equal(ended.state, 'completed', name);
    const bytes = readFileSync(join(downloads, started.suggestedFilename));
    rmSync(join(downloads, started.suggestedFilename));
    return { name: started.suggestedFilename, bytes };
}

async function decryptInPage({ armor, file, typed = password, reload = true }) {
    if (reload)
        await open();
    if (armor !== undefined)
        await setValue('#armorInput', armor);
    if (file)
        await (await page.$('#decryptFile')).uploadFile(file);
    await page.type('#decryptPassword', typed);
    await page.click('#decryptButton');
    await page.waitForFunction(() => {
        const status = document.getElementById('decryptStatus').textContent;
        return (status && status !== 'Decrypting…') || !document.getElementById('decryptQuestion').hidden;
    }, { timeout: 120000 });
}

async function pageResult() {
    const saved = {};
    for (const link of await page.$$('#attachmentList a')) {
        const { name, bytes } = await save(link);
        saved[name] = bytes;
    }
    return { text: await page.$eval('#decryptedText', (t) => t.value), files: saved,
             notes: await textOf('#decryptNotes'), status: await textOf('#decryptStatus') };
}

async function encryptInPage(zlm) {
    await open();
    await setValue('#replyText', text);
    await (await page.$('#replyFiles')).uploadFile(...files.map((f) => join(work, f.name)));
    await page.type('#replyPassword', password);
    await page.type('#replyPassword2', password);
    await page.click(zlm ? '#encryptFile' : '#encryptArmor');
    await page.waitForFunction(() => /^Encrypted|not match|larger/.test(document.getElementById('encryptStatus').textContent),
                               { timeout: 120000 });
    assert.equal(await page.$eval('#replyPassword', (p) => p.value), '', 'the password field is emptied');
    const out = join(work, zlm ? 'from-page.zlm' : 'from-page.txt');
    if (zlm) {
        writeFileSync(out, (await save(await page.$('#saveZlm'))).bytes);
    } else {
        // A text field keeps LF line breaks only: what a copy gives differs from the saved file in that alone.
        const shown = await page.$eval('#armorOutput', (t) => t.value);
        const saved = (await save(await page.$('#saveArmor'))).bytes;
        assert.equal(saved.toString('latin1').replaceAll('\r\n', '\n'), shown);
        writeFileSync(out, saved);
        writeFileSync(`${out}.copied`, shown, 'latin1');
    }
    return out;
}

function sameMessage(got, label) {
    assert.equal(got.text, text, `${label}: text`);
    assert.deepEqual(Object.keys(got.files).sort(), files.map((f) => f.name).sort(), `${label}: names`);
    for (const file of files)
        assert.ok(got.files[file.name].equals(file.bytes), `${label}: ${file.name}`);
}

const armorLines = () => readFileSync(cliEncrypt(false), 'latin1').split('\r\n');
const cases = [
    { name: 'CLI armor -> page', async run() {
        await decryptInPage({ armor: readFileSync(cliEncrypt(false), 'latin1') });
        sameMessage(await pageResult(), this.name);
    } },
    { name: 'CLI .zlm -> page', async run() {
        await decryptInPage({ file: cliEncrypt(true) });
        sameMessage(await pageResult(), this.name);
    } },
    { name: 'CLI armor as a file -> page', async run() {
        await decryptInPage({ file: cliEncrypt(false) });
        sameMessage(await pageResult(), this.name);
    } },
    { name: 'CLI armor -> page served over HTTP', async run() {
        await open(servedUrl);
        await setValue('#armorInput', readFileSync(cliEncrypt(false), 'latin1'));
        await page.type('#decryptPassword', password);
        await page.click('#decryptButton');
        await page.waitForFunction(() => document.getElementById('decryptStatus').textContent === 'Decrypted.');
        assert.equal(await page.$eval('#decryptedText', (t) => t.value), text);
    } },
    { name: 'page armor -> CLI', async run() {
        const out = await encryptInPage(false);
        sameMessage(cliDecrypt(out, false), `${this.name} (saved)`);
        sameMessage(cliDecrypt(`${out}.copied`, false), `${this.name} (copied)`);
    } },
    { name: 'page .zlm -> CLI', async run() {
        sameMessage(cliDecrypt(await encryptInPage(true), true), this.name);
    } },
    { name: 'wrong password: diagnosis shown, nothing lost', async run() {
        const armor = readFileSync(cliEncrypt(false), 'latin1');
        await decryptInPage({ armor, typed: 'not the password' });
        assert.ok(await visible('#decryptQuestion'));
        assert.match(await textOf('#decryptQuestionText'), /Password incorrect or message corrupt! Attempt to decrypt anyway\?/);
        assert.match(await textOf('#decryptDiagnosis'), /^The password is probably wrong/);
        assert.equal(await page.$eval('#armorInput', (t) => t.value), armor.replaceAll('\r\n', '\n'),
                     'the pasted message stays');
        assert.equal(await page.$eval('#decryptPassword', (p) => p.value), '', 'the password field is emptied');
        await page.click('#decryptAnyway');
        await page.waitForFunction(() => /^Decrypted/.test(document.getElementById('decryptStatus').textContent));
    } },
    { name: 'one lost digit: repaired', async run() {
        const lines = armorLines();
        lines[7] = lines[7].slice(0, 20) + lines[7].slice(21);
        await decryptInPage({ armor: lines.join('\r\n') });
        const got = await pageResult();
        assert.match(got.notes, /has been repaired: line 8 had lost a digit/);
        sameMessage(got, this.name);
    } },
    { name: 'quoted e-mail', async run() {
        const mail = 'From: Ann <ann@example.org>\r\nTo: Bob <bob@example.org>\r\nSubject: Re: papers\r\n' +
                     'Date: Sun, 13 Dec 2026 10:00:00 +0000\r\n\r\nOn Sunday Bob wrote:\r\n' +
                     armorLines().map((l) => `> ${l}`).join('\r\n') + '\r\n';
        await decryptInPage({ armor: mail });
        sameMessage(await pageResult(), this.name);
    } },
    { name: 'a text of more than 4 MB is offered as a file, not poured into the page', async run() {
        const long = 'Zeile mit Umlauten äöü und Ziffern 0123456789\n'.repeat(110000);
        writeFileSync(join(work, 'long.txt'), long);
        const out = join(work, 'long.zlm');
        runCli(['encrypt', '--message', 'long.txt', '--zlm', '-o', out]);
        await decryptInPage({ file: out });
        assert.equal(await visible('#decryptedTextLarge'), true);
        assert.equal(await visible('#decryptedText'), false);
        assert.equal(await page.$eval('#decryptedText', (t) => t.value), '');
        assert.equal((await save(await page.$('#saveText'))).bytes.toString('utf8'), long);
    } },
    { name: 'the page stays responsive while a large message is decrypted', async run() {
        writeFileSync(join(work, 'large.bin'), Buffer.alloc(20 << 20, 0x5a));
        const out = join(work, 'large.txt');
        runCli(['encrypt', '--attach', 'large.bin', '-o', out]);
        await open();
        // The longest pause between two timer ticks of the page while the core works (a decrypt
        // on the page's own thread stopped them for a second and more).
        await page.evaluate(() => {
            window.longestPause = 0;
            let last = performance.now();
            window.ticker = setInterval(() => {
                const now = performance.now();
                window.longestPause = Math.max(window.longestPause, now - last);
                last = now;
            }, 20);
        });
        await decryptInPage({ file: out, reload: false });
        const pause = await page.evaluate(() => {
            clearInterval(window.ticker);
            return window.longestPause;
        });
        assert.equal(await textOf('#decryptStatus'), 'Decrypted.');
        assert.ok(pause < 400, `the page stood still for ${Math.round(pause)} ms`);
    } },
    { name: 'phone width, light and dark: no sideways scrolling, text contrast at least 4.5:1', async run() {
        // Firefox's protocol here cannot switch the colour scheme: its own (light) is checked.
        for (const scheme of firefox ? ['light'] : ['light', 'dark']) {
            await page.setViewport({ width: 360, height: 800 });
            if (!firefox)
                await page.emulateMediaFeatures([{ name: 'prefers-color-scheme', value: scheme }]);
            await open();
            // A failed command shows the error colour too.
            await page.click('#decryptButton');
            const found = await page.evaluate(() => {
                const rgb = (text) => text.match(/[\d.]+/g).slice(0, 4).map(Number);
                const luminance = ([r, g, b]) => {
                    const linear = (c) => (c /= 255) <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
                    return 0.2126 * linear(r) + 0.7152 * linear(g) + 0.0722 * linear(b);
                };
                const background = (element) => {
                    for (let e = element; e; e = e.parentElement) {
                        const colour = rgb(getComputedStyle(e).backgroundColor);
                        if (colour.length < 4 || colour[3] > 0)
                            return colour;
                    }
                    return [255, 255, 255];
                };
                const low = [];
                for (const element of document.querySelectorAll('h1, h2, h3, p, label, li, button, a, textarea, input[type=password], code')) {
                    if (element.closest('[hidden]') || !element.textContent.trim() && !element.matches('textarea, input'))
                        continue;
                    const [a, b] = [luminance(rgb(getComputedStyle(element).color)), luminance(background(element))];
                    const ratio = (Math.max(a, b) + 0.05) / (Math.min(a, b) + 0.05);
                    if (ratio < 4.5)
                        low.push(`${element.tagName}#${element.id} ${ratio.toFixed(2)}`);
                }
                const root = document.documentElement;
                return { low, overflow: root.scrollWidth - root.clientWidth };
            });
            assert.deepEqual(found.low, [], `${scheme}: contrast below 4.5:1`);
            assert.equal(found.overflow, 0, `${scheme}: the page is wider than a phone`);
        }
        await page.setViewport({ width: 1000, height: 800 });
    } },
    { name: 'a message over the page\'s limit is refused', async run() {
        const large = join(work, 'large.zlm');
        const fd = openSync(large, 'w');
        ftruncateSync(fd, 512 * 1024 * 1024 + 1);  // sparse: the page refuses it by its size
        closeSync(fd);
        await decryptInPage({ file: large });
        assert.match(await textOf('#decryptStatus'), /more than the 512\.0 MiB .* this page can read/);
        assert.equal(await page.$eval('body', (b) => b.dataset.ready), 'true', 'the page still runs');
    } },
];

let failed = 0;
for (const c of cases) {
    try {
        await c.run();
        console.log(`ok - ${c.name}`);
    } catch (error) {
        ++failed;
        console.log(`not ok - ${c.name}\n  ${String(error.stack || error).split('\n').join('\n  ')}`);
    }
}
// Firefox loads a data: font of its own once the page has run (none is named in the page): a
// data: URL is no connection, and the policy would refuse any the page asked for.
// The page starts its core's worker from a blob of its own making (blob:null/ from a file): a
// read of the page's own memory, no connection.
const ownBlob = (url) => url.startsWith('blob:null/') || url.startsWith(`blob:${new URL(servedUrl).origin}/`);
const foreign = requests.filter((url) => url !== pageUrl && url !== servedUrl && !ownBlob(url) &&
                                         !(firefox && url.startsWith('data:font/')));
if (foreign.length) {
    ++failed;
    console.log(`not ok - the page made requests other than for itself:\n  ${foreign.join('\n  ')}`);
} else {
    console.log(`ok - the page's only requests were for itself (${requests.length})`);
}
if (problems.length) {
    ++failed;
    console.log(`not ok - the browser reported errors:\n  ${problems.join('\n  ')}`);
} else {
    console.log('ok - no errors and no policy violations in the browser');
}
await browser.close();
server.close();
rmSync(work, { recursive: true, force: true });
console.log(`${cases.length + 2 - failed} passed, ${failed} failed`);
process.exit(failed ? 1 : 0);

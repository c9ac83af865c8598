// SPDX-License-Identifier: GPL-3.0-or-later
// The page's C interface (the WebAssembly module as the page loads it) under node: what it
// encrypts it decrypts, and what goes wrong on the way is diagnosed or mended as the program does.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { test } from 'node:test';

const gluePath = process.env.ZELMARIN_WEB_GLUE;
assert.ok(gluePath, 'ZELMARIN_WEB_GLUE names the built zelmarin_web_core.js');
const ZelmarinCore = createRequire(import.meta.url)(gluePath);
const core = await ZelmarinCore({ wasmBinary: readFileSync(gluePath.replace(/\.js$/, '.wasm')) });

function put(bytes) {
    const at = core._zw_alloc(bytes.length);
    core.HEAPU8.set(bytes, at);
    return { at, size: bytes.length };
}
const utf8 = (text) => new TextEncoder().encode(text);
const answer = (pointer) => JSON.parse(core.UTF8ToString(pointer));

function encrypt(text, files, password, armored) {
    const t = put(utf8(text));
    const names = put(utf8(files.map((f) => `${f.name}\0`).join('')));
    const sizes = core._zw_alloc(8 * Math.max(1, files.length));
    new Float64Array(core.HEAPU8.buffer, sizes, files.length).set(files.map((f) => f.bytes.length));
    const laid = answer(core._zw_encrypt_prepare(t.at, t.size, names.at, names.size, sizes, files.length));
    if (!laid.ok)
        return laid;
    files.forEach((f, i) => core.HEAPU8.set(f.bytes, laid.files[i][0]));
    const p = put(utf8(password));
    const done = answer(core._zw_encrypt_finish(p.at, p.size, armored ? 1 : 0));
    const out = core.HEAPU8.slice(done.at, done.at + done.size);
    core._zw_encrypt_clear();
    return { ok: true, bytes: out, notes: laid.notes };
}

function decrypt(input, encryptedFile, password, anyway = false) {
    const i = put(input);
    const p = put(utf8(password));
    const result = answer(core._zw_decrypt(i.at, i.size, encryptedFile ? 1 : 0, p.at, p.size, anyway ? 1 : 0));
    if (result.ok && result.status === 'ok') {
        result.textValue = new TextDecoder().decode(core.HEAPU8.subarray(result.text, result.text + result.textSize));
        result.files = result.files.map((f) => ({ ...f, bytes: core.HEAPU8.slice(f.at, f.at + f.size) }));
    }
    core._zw_free(i.at, i.size);
    core._zw_free(p.at, p.size);
    return result;
}

// zw_decrypt in its two steps, the bytes deciphered in pieces as the page's workers do: piece
// ends are given in blocks (the last piece takes the bytes after the last whole block).
function decryptInPieces(input, encryptedFile, password, ends) {
    const i = put(input);
    const p = put(utf8(password));
    let result = answer(core._zw_decrypt_start(i.at, i.size, encryptedFile ? 1 : 0, p.at, p.size, 0));
    assert.equal(result.status, 'decipher');
    let from = 0;
    for (const end of [...ends.map((blocks) => 8 * blocks), result.size]) {
        core._zw_decipher(result.at + from, end - from, p.at, p.size);
        from = end;
    }
    const deciphered = core.HEAPU8.slice(result.at, result.at + result.size);
    result = answer(core._zw_decrypt_finish());
    result.deciphered = deciphered;
    if (result.ok && result.status === 'ok')
        result.files = result.files.map((f) => ({ ...f, bytes: core.HEAPU8.slice(f.at, f.at + f.size) }));
    core._zw_decrypt_clear();
    core._zw_free(i.at, i.size);
    core._zw_free(p.at, p.size);
    return result;
}

const password = 'Pässwörd ☂ 密码';
const text = 'Grüße aus Zürich — 日本語\nsecond line\n';
const files = [
    { name: 'Résumé ✓.pdf', bytes: Uint8Array.from({ length: 5000 }, (_, i) => (i * 7) & 255) },
    { name: 'notes.txt', bytes: utf8('plain\r\nlines\n') },
    // Over a mebibyte and not whole blocks: the cipher gets large buffers in pieces.
    { name: 'large.bin', bytes: Uint8Array.from({ length: (5 << 19) + 5 }, (_, i) => (i * 13 + (i >> 10)) & 255) },
];

test('what the page encrypts it decrypts, as armor and as an encrypted file', () => {
    for (const armored of [true, false]) {
        const sealed = encrypt(text, files, password, armored);
        assert.ok(sealed.ok, sealed.message);
        if (armored)
            assert.match(new TextDecoder('latin1').decode(sealed.bytes), /^><\^'> ---- Download Zelmarin!/);
        const opened = decrypt(sealed.bytes, !armored, password);
        assert.equal(opened.status, 'ok', opened.message);
        assert.equal(opened.textValue, text);
        assert.deepEqual(opened.files.map((f) => f.name), files.map((f) => f.name));
        opened.files.forEach((f, i) => assert.deepEqual(f.bytes, files[i].bytes));
    }
});

test('deciphered in pieces of whole blocks, a message reads as in one piece', () => {
    for (const armored of [true, false]) {
        const sealed = encrypt(text, files, password, armored).bytes;
        // A failed check of the first reading of armor goes on to read it again in one piece:
        // the deciphered bytes themselves show what the pieces gave.
        const whole = decryptInPieces(sealed, !armored, password, []).deciphered;
        for (const ends of [[1], [1000, 70001], [3, 4, 5, 163840]]) {
            const opened = decryptInPieces(sealed, !armored, password, ends);
            const label = `${armored ? 'armor' : 'encrypted file'} in pieces ending at blocks ${ends}`;
            assert.ok(Buffer.from(opened.deciphered).equals(Buffer.from(whole)), label);
            assert.equal(opened.status, 'ok', `${label}: ${opened.message}`);
            opened.files.forEach((f, i) => assert.deepEqual(f.bytes, files[i].bytes, label));
        }
    }
});

test('armored text read as it arrived reads as text given whole', () => {
    const armor = encrypt(text, files, password, true).bytes;
    const two = new Uint8Array([...armor, 13, 10, ...armor]);
    const latin1 = new TextDecoder('latin1').decode(armor);
    // Banners whose '>' an HTML converter escaped, after a number: only the block's lines read
    // as the message, at the places the finder gives.
    const lines = latin1.split('\r\n');
    const escaped = utf8(['Order number 1234567890', ...lines.slice(0, 2).map((l) => l.replaceAll('>', '&gt;')),
                          ...lines.slice(2)].join('\r\n'));
    const start = latin1.indexOf('>>>>>>>>') + 3;  // inside the run that starts the block
    const end = latin1.lastIndexOf('<<<<<<<<') + 5;  // inside the run that ends it
    // Pieces as [from, to) of the input, in the order they are given.
    const cases = [
        { name: 'one piece', input: armor, pieces: [[0, armor.length]] },
        { name: 'three pieces, one ending inside a line', input: armor, pieces: [[0, 1000], [1000, 70001], [70001, armor.length]] },
        { name: 'cut inside the runs of > and <', input: armor, pieces: [[0, start], [start, end], [end, armor.length]] },
        { name: 'two messages, cut between them', input: two, pieces: [[0, armor.length + 1], [armor.length + 1, two.length]],
          notes: /holds 2 messages/ },
        { name: 'escaped banners after a number, in three pieces', input: escaped,
          pieces: [[0, 1000], [1000, 70001], [70001, escaped.length]] },
        { name: 'pieces out of order: read again', input: armor, pieces: [[1000, armor.length], [0, 1000]] },
        { name: 'not all of it: read again', input: two, pieces: [[0, armor.length]], notes: /holds 2 messages/ },
    ];
    const p = put(utf8(password));
    // The bytes of the first reading, deciphered (a failed check reads the text again: the
    // outcome alone would not show a wrong first reading).
    const firstReading = (c, fed) => {
        const i = put(c.input);
        if (fed) {
            core._zw_text_begin(c.input.length);
            for (const [from, to] of c.pieces)
                core._zw_text_feed(i.at + from, to - from);
        }
        let result = answer(core._zw_decrypt_start(i.at, i.size, 0, p.at, p.size, 0));
        assert.equal(result.status, 'decipher', c.name);
        core._zw_decipher(result.at, result.size, p.at, p.size);
        const bytes = core.HEAPU8.slice(result.at, result.at + result.size);
        result = answer(core._zw_decrypt_finish());
        result.files = result.files?.map((f) => core.HEAPU8.slice(f.at, f.at + f.size));
        core._zw_decrypt_clear();
        core._zw_free(i.at, i.size);
        return { bytes, result };
    };
    for (const c of cases) {
        const { bytes, result } = firstReading(c, true);
        assert.ok(Buffer.from(bytes).equals(Buffer.from(firstReading(c, false).bytes)), c.name);
        assert.equal(result.status, 'ok', `${c.name}: ${result.message}`);
        if (c.notes)
            assert.match(result.notes.join(' '), c.notes, c.name);
        else
            assert.deepEqual(result.notes, [], c.name);
        assert.deepEqual(result.files, files.map((f) => f.bytes), c.name);
    }
    core._zw_free(p.at, p.size);
});

test('a failed check is diagnosed; a damaged line is mended; an e-mail quote is read', () => {
    const armor = new TextDecoder('latin1').decode(encrypt(text, files, password, true).bytes);
    const lines = armor.split('\r\n');
    const lostDigit = [...lines];
    lostDigit[5] = lostDigit[5].slice(0, 10) + lostDigit[5].slice(11);
    const cases = [
        { name: 'wrong password', input: armor, password: 'wrong', status: 'checkfailed',
          message: /^The password is probably wrong/ },
        { name: 'cut short', input: lines.slice(0, 20).join('\r\n'), password, status: 'checkfailed',
          message: /^The message was cut short/ },
        { name: 'a digit lost on line 6', input: lostDigit.join('\r\n'), password, status: 'ok',
          repaired: /^line 6 had lost a digit/ },
        { name: 'quoted reply in an e-mail', password, status: 'ok',
          input: 'From: a@example.org\r\nTo: b@example.org\r\nSubject: re\r\n\r\nOn Monday you wrote:\r\n' +
                 lines.map((l) => `> ${l}`).join('\r\n') + '\r\n' },
        // Its '>' escaped by an HTML converter: known by its words, with no run of '>' to start at.
        { name: 'an escaped start banner with nothing after it, a long number before it', password, status: 'nomessage',
          input: `Order number:\r\n123456789012345678901234567890\r\n${lines.slice(0, 2).join('\r\n').replaceAll('>', '&gt;')}\r\n`,
          message: /^The message is cut short/ },
        { name: 'no message at all', input: 'See you in 2027, BYE', password, status: 'nomessage',
          message: /^No encrypted message found/ },
    ];
    for (const c of cases) {
        const result = decrypt(utf8(c.input), false, c.password);
        assert.equal(result.status, c.status, `${c.name}: ${result.message}`);
        if (c.message)
            assert.match(result.message, c.message, c.name);
        if (c.repaired)
            assert.match(result.repaired, c.repaired, c.name);
        if (c.status === 'ok')
            assert.equal(result.textValue, text, c.name);
    }
    // Decrypting anyway gives what can be read, and says nothing was checked.
    const anyway = decrypt(utf8(armor), false, 'wrong', true);
    assert.equal(anyway.status, 'ok');
    assert.notEqual(anyway.textValue, text);
});

test('a file cut short: the question first, then what arrived of the cut attachment', () => {
    const whole = encrypt('note', [{ name: 'data.bin', bytes: files[0].bytes }], password, false).bytes;
    const cut = whole.slice(0, 3001);  // inside the attachment, and not at a block's end
    const checked = decrypt(cut, true, password);
    assert.equal(checked.status, 'checkfailed');
    assert.match(checked.message, /^The file was cut short/);
    const anyway = decrypt(cut, true, password, true);
    assert.equal(anyway.status, 'ok');
    assert.equal(anyway.textValue, 'note');
    assert.deepEqual(anyway.files.map((f) => [f.name, f.partial]), [['data.bin.partial', true]]);
    // What arrived after the checksum, the text record and the file's head, less the bytes of
    // the last part block, which the cipher left enciphered.
    const arrived = anyway.files[0].bytes;
    assert.equal(arrived.length, 3001 - 4 - (1 + 4 + 1) - (1 + 8 + 1 + 4) - 3001 % 8);
    assert.deepEqual(arrived, files[0].bytes.subarray(0, arrived.length));
    assert.match(anyway.notes.join('\n'), /The attachment data\.bin is incomplete: \d+ of 5000 bytes are missing/);
});

test('attachment names are cleaned as the program cleans them; a message is checked before it is sent', () => {
    const named = [
        { name: '../up.txt', arrives: 'up.txt' },
        { name: '.profile', arrives: '_.profile' },
        { name: 'a\u202Egnp.exe', arrives: 'a_gnp.exe' },
        { name: 'CON.txt', arrives: '_CON.txt' },
    ];
    const sealed = encrypt('', named.map((n) => ({ name: n.name, bytes: utf8('x') })), password, false);
    const opened = decrypt(sealed.bytes, true, password);
    assert.deepEqual(opened.files.map((f) => f.name), named.map((n) => n.arrives));
    assert.equal(opened.hasText, false);

    const refusals = [
        { files: [], text: '', message: /^There is nothing to encrypt/ },
        { files: [{ name: 'A.txt', bytes: utf8('1') }, { name: 'a.TXT', bytes: utf8('2') }], text: 'x',
          message: /same name as 'A.txt'/ },
    ];
    for (const r of refusals) {
        const result = encrypt(r.text, r.files, password, true);
        assert.equal(result.ok, false);
        assert.match(result.message, r.message);
    }
    const empty = encrypt('hi', [{ name: 'empty.bin', bytes: new Uint8Array(0) }], password, true);
    assert.deepEqual(empty.notes, ["'empty.bin' is empty and is left out (the format has no empty files)."]);
});

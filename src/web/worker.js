// SPDX-License-Identifier: GPL-3.0-or-later
// The core's side of the page, in a worker of its own so that a large message never freezes
// the page: it reads the picked files, runs the core (WebAssembly, above) and hands back the
// results as blobs. The page sends one request at a time and waits for its answer.
'use strict';

const kShownBytes = 4 * 1000 * 1000;  // larger texts are offered as files, not shown
const kReadPiece = 8 * 1024 * 1024;   // a file is read into the core's memory piece by piece

let core = null;

function heap() {
    return core.HEAPU8;  // a new view after every growth of the memory
}

// Bytes that the core's memory holds, wiped and freed however the request ends.
class CoreBytes {
    constructor(size) {
        this.size = size;
        this.at = core._zw_alloc(size);
        if (!this.at)
            throw new Error('The browser gave this page too little memory for this message.');
    }
    view() {
        return heap().subarray(this.at, this.at + this.size);
    }
    free() {
        if (this.at)
            core._zw_free(this.at, this.size);
        this.at = 0;
    }
}

// A string's UTF-8 bytes in the core's memory; the script's own copy is zeroed.
function textToCore(text) {
    const bytes = new TextEncoder().encode(text);
    const held = new CoreBytes(bytes.length);
    held.view().set(bytes);
    bytes.fill(0);
    return held;
}

async function fileToCore(file, into) {
    for (let done = 0; done < file.size;) {
        const piece = new Uint8Array(await file.slice(done, done + kReadPiece).arrayBuffer());
        if (piece.length === 0)
            throw new Error(`${file.name} could not be read to its end.`);
        heap().set(piece, into + done);
        done += piece.length;
    }
}

function answer(pointer) {
    return JSON.parse(core.UTF8ToString(pointer));
}

// Runs work with the core buffers it takes, freeing them (wiped) however it ends.
async function holding(work) {
    const held = [];
    const take = (bytes) => {
        held.push(bytes);
        return bytes;
    };
    try {
        return await work(take);
    } finally {
        core._zw_decrypt_clear();
        core._zw_encrypt_clear();
        for (const bytes of held)
            bytes.free();
    }
}

function decrypt({ file, text, encryptedFile, password, anyway }) {
    return holding(async (take) => {
        let input;
        if (file) {
            input = take(new CoreBytes(file.size));
            await fileToCore(file, input.at);
        } else {
            input = take(textToCore(text));
        }
        const secret = take(textToCore(password));
        const result = answer(core._zw_decrypt(input.at, input.size, encryptedFile ? 1 : 0, secret.at, secret.size,
                                               anyway ? 1 : 0));
        if (!result.ok || result.status !== 'ok')
            return { status: result.ok ? result.status : 'refused', message: result.message };
        // The blobs hold their own copies; the core's are wiped when the request ends.
        const textBytes = heap().slice(result.text, result.text + result.textSize);
        const reply = {
            status: 'ok', repaired: result.repaired, notes: result.notes, hasText: result.hasText,
            textSize: result.textSize,
            text: result.textSize <= kShownBytes ? new TextDecoder().decode(textBytes) : null,
            textBlob: new Blob([textBytes], { type: 'text/plain;charset=utf-8' }),
            files: result.files.map((f) => ({
                name: f.name, size: f.size, renamedFrom: f.renamedFrom, partial: f.partial,
                blob: new Blob([heap().subarray(f.at, f.at + f.size)], { type: 'application/octet-stream' }),
            })),
        };
        textBytes.fill(0);
        return reply;
    });
}

function encrypt({ text, files, password, armored }) {
    return holding(async (take) => {
        const body = take(textToCore(text));
        const names = take(textToCore(files.map((file) => `${file.name}\0`).join('')));
        const sizes = take(new CoreBytes(8 * Math.max(1, files.length)));
        new Float64Array(heap().buffer, sizes.at, files.length).set(files.map((file) => file.size));
        const laid = answer(core._zw_encrypt_prepare(body.at, body.size, names.at, names.size, sizes.at, files.length));
        if (!laid.ok)
            return laid;
        for (let i = 0; i < files.length; ++i)
            if (laid.files[i][1] > 0)
                await fileToCore(files[i], laid.files[i][0]);
        const secret = take(textToCore(password));
        const done = answer(core._zw_encrypt_finish(secret.at, secret.size, armored ? 1 : 0));
        if (!done.ok)
            return done;
        const bytes = heap().subarray(done.at, done.at + done.size);
        return {
            ok: true, notes: laid.notes, size: done.size,
            armor: armored && done.size <= kShownBytes ? new TextDecoder('latin1').decode(bytes) : null,
            blob: new Blob([bytes], { type: armored ? 'text/plain' : 'application/octet-stream' }),
        };
    });
}

// A browser runs the first calls of the core in quick baseline code and switches to optimised
// code only for later calls: a small message encrypted and decrypted at start lets the first
// real command run at full speed (a large buffer is one long call that cannot switch midway).
function warmUp() {
    return holding(async (take) => {
        const [text, names, sizes, secret] = [take(textToCore('warm-up')), take(textToCore('warm-up.bin\0')),
                                               take(new CoreBytes(8)), take(textToCore('warm-up'))];
        new Float64Array(heap().buffer, sizes.at, 1)[0] = 256 * 1024;
        for (let round = 0; round < 3; ++round) {
            answer(core._zw_encrypt_prepare(text.at, text.size, names.at, names.size, sizes.at, 1));
            const sealed = answer(core._zw_encrypt_finish(secret.at, secret.size, 1));
            core._zw_decrypt(sealed.at, sealed.size, 0, secret.at, secret.size, 0);
        }
    });
}

const operations = { decrypt, encrypt };

onmessage = async (event) => {
    try {
        if (!core) {
            const bytes = Uint8Array.from(atob(zelmarinWasm), (c) => c.charCodeAt(0));
            core = await ZelmarinCore({ wasmBinary: bytes });
            await warmUp();
            postMessage({ ready: true, limit: core._zw_limit() });
            return;
        }
        postMessage(await operations[event.data.op](event.data));
    } catch (error) {
        postMessage({ status: 'refused', ok: false, message: error.message || String(error) });
    }
};

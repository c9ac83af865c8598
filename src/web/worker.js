// SPDX-License-Identifier: GPL-3.0-or-later
// The core's side of the page, in a worker of its own so that a large message never freezes
// the page: it reads the picked files, runs the core (WebAssembly, above) and hands back the
// results as blobs. The page sends one request at a time and waits for its answer.
// The page may start more workers from this script, as helpers: each runs its own copy of the
// core and deciphers the share of a large message that this worker hands it, on another
// processor core (blocks are deciphered independently, so shares of whole blocks give the bytes
// the whole would), and reads a share of a large armored file beside this worker.
'use strict';

const kShownBytes = 4 * 1000 * 1000;  // larger texts are offered as files, not shown
const kReadPiece = 8 * 1024 * 1024;   // a file is read into the core's memory piece by piece
const kShareBytes = 1024 * 1024;      // smaller messages are deciphered here alone

let core = null;
const helpers = [];  // { port, ready }: the helpers this worker hands shares to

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

// file: a File or a part of one (a Blob, named by the File it came from). Each piece, once in
// the core's memory, goes to took(at, size) while the browser reads the next one.
async function fileToCore(file, into, name = file.name, took = () => {}) {
    const read = (from) => file.slice(from, from + kReadPiece).arrayBuffer();
    let next = read(0);
    for (let done = 0; done < file.size;) {
        const piece = new Uint8Array(await next);
        if (piece.length === 0)
            throw new Error(`${name} could not be read to its end.`);
        if (done + piece.length < file.size)
            next = read(done + piece.length);
        heap().set(piece, into + done);
        took(into + done, piece.length);
        done += piece.length;
    }
}

function answer(pointer) {
    return JSON.parse(core.UTF8ToString(pointer));
}

// Runs work with the core buffers it takes, freeing them (wiped) however it ends. Its answer
// goes to send before the wiping: the page need not wait for that to show the result, and the
// next request is taken only after it.
async function holding(work, send = () => {}) {
    const held = [];
    const take = (bytes) => {
        held.push(bytes);
        return bytes;
    };
    try {
        const reply = await work(take);
        send(reply);
        return reply;
    } finally {
        core._zw_decrypt_clear();
        core._zw_encrypt_clear();
        for (const bytes of held)
            bytes.free();
    }
}

// Shares of size bytes for count workers: [from, to) each, whole blocks from the start, the
// bytes after the last whole block (which no one deciphers) with the last share.
function shares(size, count) {
    const blocks = Math.floor(size / 8);
    const result = [];
    for (let i = 0, from = 0; i < count; ++i) {
        const to = i + 1 === count ? size : 8 * Math.floor((blocks * (i + 1)) / count);
        result.push([from, to]);
        from = to;
    }
    return result;
}

// One request to a helper, answered on its port.
function ask(helper, request, transfer) {
    return new Promise((resolve, reject) => {
        helper.port.onmessage = (event) => (event.data.bytes ? resolve(event.data) : reject(new Error(event.data.message)));
        helper.port.postMessage(request, transfer);
    });
}

// Deciphers the size bytes at `at` in place, in shares for this worker and its helpers; with a
// file, the bytes are the file's, which each reads for its share (the reading, too, goes on at
// once). A share that a helper cannot do (too little memory, say), this worker does itself.
async function decipherShared(at, size, password, secret, file) {
    const ready = helpers.filter((helper) => helper.ready);
    const parts = shares(size, size >= kShareBytes ? ready.length + 1 : 1);
    const decipher = (from, size) => core._zw_decipher(from, size, secret.at, secret.size);
    const here = ([from, to]) => (file ? fileToCore(file.slice(from, to), at + from, file.name, decipher)
                                       : decipher(at + from, to - from));
    const asked = parts.slice(1).map(([from, to], i) => {
        const bytes = file ? null : heap().slice(at + from, at + to).buffer;
        const request = { from, to, password, file: file ? file.slice(from, to) : null, bytes };
        return ask(ready[i], request, bytes ? [bytes] : []).then((reply) => {
            const deciphered = new Uint8Array(reply.bytes);
            heap().set(deciphered, at + from);
            deciphered.fill(0);
        }, () => here([from, to]));
    });
    await here(parts[0]);
    await Promise.all(asked);
}

// Reads a large file into the core's memory at `at`, in shares for this worker and its
// helpers, which read theirs at the same time. took(at, size) has the pieces in order.
async function readShared(file, at, took) {
    const ready = helpers.filter((helper) => helper.ready);
    const parts = shares(file.size, file.size >= kShareBytes ? ready.length + 1 : 1);
    const here = ([from, to]) => fileToCore(file.slice(from, to), at + from, file.name, took);
    const asked = parts.slice(1).map(([from, to], i) =>
        ask(ready[i], { read: file.slice(from, to) }, []).then((reply) => new Uint8Array(reply.bytes), () => null));
    await here(parts[0]);
    for (let i = 1; i < parts.length; ++i) {
        const [from, to] = parts[i];
        const bytes = await asked[i - 1];
        if (!bytes || bytes.length !== to - from) {
            await here(parts[i]);  // the helper could not: read here
            continue;
        }
        heap().set(bytes, at + from);
        took(at + from, to - from);
    }
}

function decrypt({ file, text, encryptedFile, password, anyway }, send) {
    return holding(async (take) => {
        const secret = take(textToCore(password));
        let input;
        if (file) {
            input = take(new CoreBytes(file.size));
            // An encrypted file is read as it is deciphered (decipherShared); armored text is
            // looked through and decoded as it arrives.
            if (!encryptedFile) {
                core._zw_text_begin(input.size);
                await readShared(file, input.at, (at, size) => core._zw_text_feed(at, size));
            }
        } else {
            input = take(textToCore(text));
        }
        let result = answer(core._zw_decrypt_start(input.at, input.size, encryptedFile ? 1 : 0, secret.at, secret.size,
                                                   anyway ? 1 : 0));
        if (result.ok && result.status === 'decipher') {
            await decipherShared(result.at, result.size, password, secret, encryptedFile ? file : null);
            result = answer(core._zw_decrypt_finish());
        }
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
    }, send);
}

function encrypt({ text, files, password, armored }, send) {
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
    }, send);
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

// A helper's side: deciphers the shares the first worker hands it, on the port the page gave.
function help(port) {
    port.onmessage = async (event) => {
        const { from, to, password, file, bytes, read } = event.data;
        const reply = (answer) => port.postMessage(answer, answer.bytes ? [answer.bytes] : []);
        try {
            if (read) {
                reply({ bytes: await read.arrayBuffer() });  // a share of a file that needs no deciphering
                return;
            }
            await holding(async (take) => {
                const share = take(new CoreBytes(to - from));
                const secret = take(textToCore(password));
                const decipher = (at, size) => core._zw_decipher(at, size, secret.at, secret.size);
                const given = bytes ? new Uint8Array(bytes) : null;
                if (given) {
                    share.view().set(given);
                    decipher(share.at, share.size);
                } else {
                    await fileToCore(file, share.at, 'The file', decipher);
                }
                // The share goes back in the buffer it came in, or in a new one.
                const out = given || new Uint8Array(share.size);
                out.set(share.view());
                return { bytes: out.buffer };
            }, reply);
        } catch (error) {
            reply({ message: error.message || String(error) });
        }
    };
    port.postMessage({ ready: true });
}

function connect(ports) {
    for (const port of ports) {
        const helper = { port, ready: false };
        port.onmessage = (event) => {
            helper.ready = Boolean(event.data.ready);
        };
        helpers.push(helper);
    }
}

const operations = { decrypt, encrypt };

onmessage = async (event) => {
    try {
        if (!core) {
            const bytes = Uint8Array.from(atob(zelmarinWasm), (c) => c.charCodeAt(0));
            core = await ZelmarinCore({ wasmBinary: bytes });
            await warmUp();
        }
        if (event.data.op === 'help') {
            help(event.data.port);
        } else if (event.data.op === 'start') {
            connect(event.data.helpers || []);
            postMessage({ ready: true, limit: core._zw_limit() });
        } else {
            await operations[event.data.op](event.data, (reply) => postMessage(reply));
        }
    } catch (error) {
        postMessage({ status: 'refused', ok: false, message: error.message || String(error) });
    }
};

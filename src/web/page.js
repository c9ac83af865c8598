// SPDX-License-Identifier: GPL-3.0-or-later
// The page's behaviour. The message formats are the core's (WebAssembly, above); this script
// only moves bytes between the page and the core's memory and shows the answers.
'use strict';

const kShownBytes = 4 * 1000 * 1000;     // larger texts are offered as files, not poured into a field
const kReadPiece = 8 * 1024 * 1024;      // a file is read into the core's memory piece by piece
const $ = (id) => document.getElementById(id);

let core = null;
let limit = 0;
const urls = { decrypt: [], encrypt: [] };  // object URLs of the downloads, revoked with their results

function heap() {
    return core.HEAPU8;  // a new view after every growth of the memory
}

function formatSize(bytes) {
    const exact = `${bytes.toLocaleString('en')} bytes`;
    if (bytes < 1024)
        return exact;
    const units = ['KiB', 'MiB', 'GiB'];
    let value = bytes / 1024;
    let unit = 0;
    while (value >= 1024 && unit < units.length - 1) {
        value /= 1024;
        ++unit;
    }
    return `${value.toFixed(1)} ${units[unit]} (${exact})`;
}

function setStatus(id, text, isError) {
    const element = $(id);
    element.textContent = text;
    element.classList.toggle('error', Boolean(isError));
}

function fillList(id, texts) {
    const list = $(id);
    list.replaceChildren(...texts.map((text) => {
        const item = document.createElement('li');
        item.textContent = text;
        return item;
    }));
}

// Lets the page paint a status line before a long step.
function paint() {
    return new Promise((resolve) => setTimeout(resolve, 0));
}

// Bytes that the core's memory holds, wiped and freed however the command ends.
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
        heap().set(piece, into + done);
        done += piece.length;
        if (piece.length === 0)
            throw new Error(`${file.name} could not be read to its end.`);
    }
}

function answer(pointer) {
    return JSON.parse(core.UTF8ToString(pointer));
}

// A download of bytes the core holds: the browser copies them into a blob of its own.
function downloadLink(link, bytes, name, type, group) {
    const url = URL.createObjectURL(new Blob([bytes], { type }));
    urls[group].push(url);
    link.href = url;
    link.download = name;
    link.hidden = false;
}

function revoke(group) {
    for (const url of urls[group])
        URL.revokeObjectURL(url);
    urls[group] = [];
}

// ---- Reading a message ----

let pickedFile = null;
let pendingAnyway = null;  // the password of a check that failed, until the question is answered

function isEncryptedFile(name) {
    return name.toLowerCase().endsWith('.zlm');
}

function pickDecryptFile(file) {
    pickedFile = file;
    $('decryptFileName').textContent = file ? `${file.name}, ${formatSize(file.size)}` : '';
    $('decryptFileLine').hidden = !file;
    if (!file)
        $('decryptFile').value = '';
}

function forgetDecrypted() {
    revoke('decrypt');
    if (core)
        core._zw_decrypt_clear();
    $('decryptedText').value = '';
    $('attachmentList').replaceChildren();
    $('decryptNotes').replaceChildren();
    $('decryptResult').hidden = true;
}

function showDecrypted(result) {
    const notes = [];
    if (result.repaired)
        notes.push(`The message was damaged on its way and has been repaired: ${result.repaired}.`);
    notes.push(...result.notes);
    fillList('decryptNotes', notes);
    const text = heap().slice(result.text, result.text + result.textSize);
    const large = result.textSize > kShownBytes;
    $('decryptedTextBlock').hidden = large;
    $('copyText').hidden = large || !result.hasText;
    $('decryptedTextLarge').hidden = !large;
    $('decryptedText').value = large ? '' : new TextDecoder().decode(text);
    if (large)
        $('decryptedTextLarge').textContent =
            `The text is ${formatSize(result.textSize)} long, too long to show here: save it instead.`;
    if (result.hasText)
        downloadLink($('saveText'), text, 'message.txt', 'text/plain;charset=utf-8', 'decrypt');
    else
        $('saveText').hidden = true;
    text.fill(0);
    $('attachmentsHeading').hidden = result.files.length === 0;
    $('attachmentList').replaceChildren(...result.files.map((file) => {
        const item = document.createElement('li');
        const link = document.createElement('a');
        link.className = 'attachment';
        link.textContent = `Save ${file.name}`;
        downloadLink(link, heap().subarray(file.at, file.at + file.size), file.name, 'application/octet-stream', 'decrypt');
        const size = document.createElement('span');
        size.textContent = `: ${formatSize(file.size)}${file.renamedFrom ? ` (another file of the message is called ${file.renamedFrom})` : ''}`;
        item.append(link, size);
        return item;
    }));
    $('decryptResult').hidden = false;
    setStatus('decryptStatus', result.hasText || result.files.length ? 'Decrypted.' : 'Decrypted: the message is empty.');
}

async function decrypt(anyway, password) {
    forgetDecrypted();
    $('decryptQuestion').hidden = true;
    const typed = $('armorInput').value;
    const file = typed.length ? null : pickedFile;
    if (!typed.length && !file) {
        setStatus('decryptStatus', 'Paste an encrypted message or open a file first.', true);
        return;
    }
    const size = file ? file.size : typed.length;
    if (size > limit) {
        setStatus('decryptStatus', `This message is ${formatSize(size)}, more than the ${formatSize(limit)} ` +
                  'this page can read. Use Zelmarin or zelmarin-cli for it.', true);
        return;
    }
    setStatus('decryptStatus', 'Decrypting…');
    await paint();
    let input = null;
    let secret = null;
    try {
        if (file) {
            input = new CoreBytes(file.size);
            await fileToCore(file, input.at);
        } else {
            input = textToCore(typed);
        }
        secret = textToCore(password);
        const result = answer(core._zw_decrypt(input.at, input.size, file && isEncryptedFile(file.name) ? 1 : 0,
                                               secret.at, secret.size, anyway ? 1 : 0));
        if (!result.ok || result.status === 'nomessage' || result.status === 'refused') {
            core._zw_decrypt_clear();
            setStatus('decryptStatus', result.message, true);
        } else if (result.status === 'checkfailed') {
            core._zw_decrypt_clear();
            setStatus('decryptStatus', '');
            pendingAnyway = password;
            $('decryptDiagnosis').textContent = result.message;
            $('decryptQuestion').hidden = false;
            $('decryptAnyway').focus();
        } else {
            showDecrypted(result);
            core._zw_decrypt_clear();  // the page's blobs hold their own copies now
        }
    } catch (error) {
        core._zw_decrypt_clear();
        setStatus('decryptStatus', error.message || String(error), true);
    } finally {
        if (input)
            input.free();
        if (secret)
            secret.free();
    }
}

// ---- Writing a reply ----

let replyFiles = [];

function showReplyFiles() {
    $('replyFileList').replaceChildren(...replyFiles.map((file, index) => {
        const item = document.createElement('li');
        item.textContent = `${file.name}, ${formatSize(file.size)} `;
        const remove = document.createElement('button');
        remove.type = 'button';
        remove.className = 'secondary';
        remove.textContent = `Remove ${file.name}`;
        remove.addEventListener('click', () => {
            replyFiles.splice(index, 1);
            showReplyFiles();
        });
        item.append(remove);
        return item;
    }));
}

function addReplyFiles(files) {
    replyFiles.push(...files);
    showReplyFiles();
}

function forgetEncrypted() {
    revoke('encrypt');
    if (core)
        core._zw_encrypt_clear();
    $('armorOutput').value = '';
    $('encryptNotes').replaceChildren();
    $('encryptResult').hidden = true;
}

async function encrypt(armored) {
    forgetEncrypted();
    const password = $('replyPassword').value;
    const again = $('replyPassword2').value;
    if (password !== again) {
        setStatus('encryptStatus', 'The two passwords do not match. Type the same password in both fields.', true);
        return;
    }
    $('replyPassword').value = '';
    $('replyPassword2').value = '';
    const total = replyFiles.reduce((sum, file) => sum + file.size, $('replyText').value.length);
    if (total > limit) {
        setStatus('encryptStatus', `This message would be ${formatSize(total)}, more than the ${formatSize(limit)} ` +
                  'this page can encrypt. Use Zelmarin or zelmarin-cli for it.', true);
        return;
    }
    setStatus('encryptStatus', 'Encrypting…');
    await paint();
    const held = [];
    try {
        const text = textToCore($('replyText').value);
        held.push(text);
        const names = textToCore(replyFiles.map((file) => `${file.name}\0`).join(''));
        held.push(names);
        const sizes = new CoreBytes(8 * Math.max(1, replyFiles.length));
        held.push(sizes);
        new Float64Array(heap().buffer, sizes.at, replyFiles.length).set(replyFiles.map((file) => file.size));
        const laid = answer(core._zw_encrypt_prepare(text.at, text.size, names.at, names.size, sizes.at, replyFiles.length));
        if (!laid.ok) {
            setStatus('encryptStatus', laid.message, true);
            return;
        }
        for (let i = 0; i < replyFiles.length; ++i)
            if (laid.files[i][1] > 0)
                await fileToCore(replyFiles[i], laid.files[i][0]);
        const secret = textToCore(password);
        held.push(secret);
        const done = answer(core._zw_encrypt_finish(secret.at, secret.size, armored ? 1 : 0));
        if (!done.ok) {
            setStatus('encryptStatus', done.message, true);
            return;
        }
        const notes = [...laid.notes];
        if (!password.length)
            notes.push('The password is empty: anyone who has the message can decrypt it.');
        fillList('encryptNotes', notes);
        const bytes = heap().subarray(done.at, done.at + done.size);
        const large = done.size > kShownBytes;
        $('armorOutputBlock').hidden = !armored || large;
        $('copyArmor').hidden = !armored || large;
        $('saveArmor').hidden = true;
        $('saveZlm').hidden = true;
        if (armored) {
            if (!large)
                $('armorOutput').value = new TextDecoder('latin1').decode(bytes);
            downloadLink($('saveArmor'), bytes, 'message.txt', 'text/plain', 'encrypt');
        } else {
            downloadLink($('saveZlm'), bytes, 'message.zlm', 'application/octet-stream', 'encrypt');
        }
        core._zw_encrypt_clear();
        $('encryptResult').hidden = false;
        setStatus('encryptStatus', armored
            ? (large ? `Encrypted: ${formatSize(done.size)} of text, too long to show here: save it and attach or paste it.`
                     : 'Encrypted: copy the text into your e-mail.')
            : 'Encrypted: save the file and send it.');
    } catch (error) {
        setStatus('encryptStatus', error.message || String(error), true);
    } finally {
        core._zw_encrypt_clear();
        for (const bytes of held)
            bytes.free();
    }
}

// ---- Wiring ----

async function copyFrom(id, status) {
    const text = $(id).value;
    try {
        await navigator.clipboard.writeText(text);
    } catch {
        $(id).select();
        document.execCommand('copy');
    }
    setStatus(status, 'Copied to the clipboard.');
}

function dropInto(zone, take) {
    const element = $(zone);
    element.addEventListener('dragover', (event) => {
        event.preventDefault();
        element.classList.add('over');
    });
    element.addEventListener('dragleave', () => element.classList.remove('over'));
    element.addEventListener('drop', (event) => {
        element.classList.remove('over');
        if (!event.dataTransfer || event.dataTransfer.files.length === 0)
            return;
        event.preventDefault();
        take([...event.dataTransfer.files]);
    });
}

function wire() {
    $('decryptFile').addEventListener('change', () => pickDecryptFile($('decryptFile').files[0] || null));
    $('decryptFileRemove').addEventListener('click', () => pickDecryptFile(null));
    dropInto('decryptDrop', (files) => pickDecryptFile(files[0]));
    const run = async () => {
        const password = $('decryptPassword').value;
        $('decryptPassword').value = '';
        await decrypt(false, password);
    };
    $('decryptButton').addEventListener('click', run);
    $('decryptPassword').addEventListener('keydown', (event) => {
        if (event.key === 'Enter')
            run();
    });
    $('decryptAnyway').addEventListener('click', async () => {
        const password = pendingAnyway || '';
        pendingAnyway = null;
        await decrypt(true, password);
    });
    $('decryptCancel').addEventListener('click', () => {
        pendingAnyway = null;
        $('decryptQuestion').hidden = true;
        $('decryptPassword').focus();
    });
    $('decryptForget').addEventListener('click', () => {
        forgetDecrypted();
        setStatus('decryptStatus', 'The message has been cleared from the page.');
    });
    $('copyText').addEventListener('click', () => copyFrom('decryptedText', 'decryptStatus'));
    $('replyFiles').addEventListener('change', () => {
        addReplyFiles([...$('replyFiles').files]);
        $('replyFiles').value = '';
    });
    dropInto('encryptDrop', addReplyFiles);
    $('encryptArmor').addEventListener('click', () => encrypt(true));
    $('encryptFile').addEventListener('click', () => encrypt(false));
    $('copyArmor').addEventListener('click', () => copyFrom('armorOutput', 'encryptStatus'));
}

// A browser runs the first calls of the core in quick baseline code and switches to optimised
// code only for later calls: a small message encrypted and decrypted at start lets the first
// real command run at full speed (a large buffer is one long call that cannot switch midway).
function warmUp() {
    const held = [textToCore('warm-up'), textToCore('warm-up.bin\0'), new CoreBytes(8), textToCore('warm-up')];
    const [text, names, sizes, secret] = held;
    try {
        new Float64Array(heap().buffer, sizes.at, 1)[0] = 256 * 1024;
        for (let round = 0; round < 3; ++round) {
            answer(core._zw_encrypt_prepare(text.at, text.size, names.at, names.size, sizes.at, 1));
            const sealed = answer(core._zw_encrypt_finish(secret.at, secret.size, 1));
            core._zw_decrypt(sealed.at, sealed.size, 0, secret.at, secret.size, 0);
            core._zw_decrypt_clear();
            core._zw_encrypt_clear();
        }
    } finally {
        for (const bytes of held)
            bytes.free();
    }
}

async function start() {
    for (const button of document.querySelectorAll('button'))
        button.disabled = true;
    try {
        const bytes = Uint8Array.from(atob(zelmarinWasm), (c) => c.charCodeAt(0));
        core = await ZelmarinCore({ wasmBinary: bytes });
        limit = core._zw_limit();
        warmUp();
        $('limitText').textContent = formatSize(limit);
        wire();
        for (const button of document.querySelectorAll('button'))
            button.disabled = false;
        setStatus('startState', 'Ready.');
        document.body.dataset.ready = 'true';
    } catch (error) {
        setStatus('startState', `This browser cannot run the page: ${error.message || error}`, true);
    }
}

start();

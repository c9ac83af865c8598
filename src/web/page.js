// SPDX-License-Identifier: GPL-3.0-or-later
// The page's behaviour. The message formats are the core's, which runs in a worker (the
// element coreSource holds its script): this script shows the page, sends the worker one
// request at a time and shows its answers.
'use strict';

const $ = (id) => document.getElementById(id);

let worker = null;
let limit = 0;
const urls = { decrypt: [], encrypt: [] };  // object URLs of the downloads, revoked with their results

// One request to the core at a time: the buttons are disabled while it runs.
function callCore(request, transfer = []) {
    return new Promise((resolve) => {
        worker.onmessage = (event) => resolve(event.data);
        worker.onerror = (event) => resolve({ status: 'refused', ok: false, message: event.message });
        worker.postMessage(request, transfer);
    });
}

// The core's worker and, on a computer with more than one processor core, helpers that
// decipher shares of a large message beside it, each joined to it by a channel of its own.
function startWorkers(url) {
    const count = Math.min(4, Math.max(1, navigator.hardwareConcurrency || 1));
    const ports = [];
    for (let i = 1; i < count; ++i) {
        const channel = new MessageChannel();
        new Worker(url).postMessage({ op: 'help', port: channel.port2 }, [channel.port2]);
        ports.push(channel.port1);
    }
    worker = new Worker(url);
    return callCore({ op: 'start', helpers: ports }, ports);
}

async function busy(work) {
    const buttons = [...document.querySelectorAll('button')];
    for (const button of buttons)
        button.disabled = true;
    try {
        await work();
    } finally {
        for (const button of buttons)
            button.disabled = false;
    }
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

function downloadLink(link, blob, name, group) {
    const url = URL.createObjectURL(blob);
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
    const large = result.text === null;
    $('decryptedTextBlock').hidden = large;
    $('copyText').hidden = large || !result.hasText;
    $('decryptedTextLarge').hidden = !large;
    $('decryptedText').value = large ? '' : result.text;
    if (large)
        $('decryptedTextLarge').textContent =
            `The text is ${formatSize(result.textSize)} long, too long to show here: save it instead.`;
    if (result.hasText)
        downloadLink($('saveText'), result.textBlob, 'message.txt', 'decrypt');
    else
        $('saveText').hidden = true;
    $('attachmentsHeading').hidden = result.files.length === 0;
    $('attachmentList').replaceChildren(...result.files.map((file) => {
        const item = document.createElement('li');
        const link = document.createElement('a');
        link.className = 'attachment';
        link.textContent = `Save ${file.name}`;
        downloadLink(link, file.blob, file.name, 'decrypt');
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
    const result = await callCore({ op: 'decrypt', file, text: file ? null : typed,
                                    encryptedFile: Boolean(file && isEncryptedFile(file.name)), password, anyway });
    if (result.status === 'checkfailed') {
        setStatus('decryptStatus', '');
        pendingAnyway = password;
        $('decryptDiagnosis').textContent = result.message;
        $('decryptQuestion').hidden = false;
    } else if (result.status === 'ok') {
        showDecrypted(result);
    } else {
        setStatus('decryptStatus', result.message, true);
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
    const done = await callCore({ op: 'encrypt', text: $('replyText').value, files: replyFiles, password, armored });
    if (!done.ok) {
        setStatus('encryptStatus', done.message, true);
        return;
    }
    const notes = [...done.notes];
    if (!password.length)
        notes.push('The password is empty: anyone who has the message can decrypt it.');
    fillList('encryptNotes', notes);
    const shown = done.armor !== null;
    $('armorOutputBlock').hidden = !shown;
    $('copyArmor').hidden = !shown;
    $('saveArmor').hidden = true;
    $('saveZlm').hidden = true;
    $('armorOutput').value = shown ? done.armor : '';
    downloadLink(armored ? $('saveArmor') : $('saveZlm'), done.blob, armored ? 'message.txt' : 'message.zlm', 'encrypt');
    $('encryptResult').hidden = false;
    setStatus('encryptStatus', armored
        ? (shown ? 'Encrypted: copy the text into your e-mail.'
                 : `Encrypted: ${formatSize(done.size)} of text, too long to show here: save it and attach or paste it.`)
        : 'Encrypted: save the file and send it.');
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
        await busy(async () => {
            const password = $('decryptPassword').value;
            $('decryptPassword').value = '';
            await decrypt(false, password);
        });
        if (!$('decryptQuestion').hidden)
            $('decryptAnyway').focus();
    };
    $('decryptButton').addEventListener('click', run);
    $('decryptPassword').addEventListener('keydown', (event) => {
        if (event.key === 'Enter')
            run();
    });
    $('decryptAnyway').addEventListener('click', () => busy(async () => {
        const password = pendingAnyway || '';
        pendingAnyway = null;
        await decrypt(true, password);
    }));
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
    $('encryptArmor').addEventListener('click', () => busy(() => encrypt(true)));
    $('encryptFile').addEventListener('click', () => busy(() => encrypt(false)));
    $('copyArmor').addEventListener('click', () => copyFrom('armorOutput', 'encryptStatus'));
}

async function start() {
    for (const button of document.querySelectorAll('button'))
        button.disabled = true;
    try {
        const source = new Blob([$('coreSource').textContent], { type: 'text/javascript' });
        const started = await startWorkers(URL.createObjectURL(source));
        if (!started.ready)
            throw new Error(started.message);
        limit = started.limit;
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

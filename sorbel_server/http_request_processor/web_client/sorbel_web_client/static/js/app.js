// The browser client: logs in through the REST interface, lists the user's rooms, shows a
// room's messages page by page, posts messages, marks what it shows as read and follows the
// server's event stream. Plain text and code from users are inserted as text; HTML and
// Markdown pass the sanitiser (see messageBody) before they reach the page.

import DOMPurify from './purify.es.js';

const api = '/api/v1';
const pageSize = 30;
// Set while this browser holds a session cookie that may still be valid (the cookie itself
// is out of the page's reach), so that a fresh page asks for no status it cannot have.
const sessionHintKey = 'sorbel.session';

// What a message's HTML may keep: plain formatting and links out of the page.
const sanitiserOptions = {
    ALLOWED_TAGS: ['p', 'br', 'b', 'strong', 'i', 'em', 'u', 's', 'ul', 'ol', 'li', 'a', 'h1', 'h2', 'h3',
        'h4', 'h5', 'h6', 'blockquote', 'pre', 'code', 'span'],
    ALLOWED_ATTR: ['href'],
    ALLOW_DATA_ATTR: false,
    ALLOWED_URI_REGEXP: /^(?:https?:|mailto:)/i,
    RETURN_DOM_FRAGMENT: true,
};
// A link that survived keeps its address only when it is absolute http(s) or mailto, and
// always opens apart from the page.
DOMPurify.addHook('afterSanitizeAttributes', (node) => {
    if (node.nodeName !== 'A') {
        return;
    }
    const href = node.getAttribute('href');
    if (href === null || !/^(?:https?:|mailto:)/i.test(href.trim())) {
        node.removeAttribute('href');
        return;
    }
    node.setAttribute('target', '_blank');
    node.setAttribute('rel', 'noopener noreferrer');
});

const state = {
    userId: -1,
    rooms: new Map(), // roomId -> room JSON
    userNames: new Map(), // userId -> display name
    currentRoomId: 0,
    messages: new Map(), // messageId -> message JSON of the open room
    hasOlderMessages: false,
    socket: null,
    reconnectDelayMillis: 1000,
    streamOpenedAt: 0,
    reconnectTimer: 0,
    readMarksInFlight: new Set(), // messageIds whose read mark is on its way
    readMarkScheduled: false,
};

const element = (id) => document.getElementById(id);

async function request(method, path, body) {
    const options = { method, credentials: 'same-origin', headers: {} };
    if (body !== undefined) {
        options.headers['Content-Type'] = 'application/json';
        options.body = JSON.stringify(body);
    }
    const response = await fetch(api + path, options);
    let json = {};
    try {
        json = await response.json();
    } catch (error) {
        json = {};
    }
    if (!response.ok) {
        const failure = new Error(json.errorText || `${response.status} ${response.statusText}`);
        failure.status = response.status;
        throw failure;
    }
    return json;
}

function showView(name) {
    element('login-view').hidden = name !== 'login';
    element('main-view').hidden = name !== 'main';
}

function userName(userId) {
    return state.userNames.get(userId) || `User ${userId}`;
}

function formatTime(utcMillis) {
    return new Date(utcMillis).toLocaleString();
}

// ---- Log in and out

async function onLogin(event) {
    event.preventDefault();
    element('login-error').textContent = '';
    element('login-button').disabled = true;
    try {
        const reply = await request('POST', '/login', {
            userName: element('login-user-name').value,
            password: element('login-password').value,
        });
        element('login-password').value = '';
        localStorage.setItem(sessionHintKey, '1');
        await enter(reply.userId);
    } catch (error) {
        element('login-error').textContent = error.message;
    } finally {
        element('login-button').disabled = false;
    }
}

async function onLogout() {
    try {
        await request('POST', '/logout');
    } catch (error) {
        // The session may have ended already; the page goes back to the login either way.
    }
    leave();
}

function leave() {
    localStorage.removeItem(sessionHintKey);
    state.userId = -1;
    closeStream();
    state.rooms.clear();
    state.messages.clear();
    state.readMarksInFlight.clear();
    state.currentRoomId = 0;
    element('room-list').replaceChildren();
    element('message-list').replaceChildren();
    element('composer').hidden = true;
    element('room-title').textContent = 'Choose a room';
    showView('login');
}

async function enter(userId) {
    state.userId = userId;
    showView('main');
    openStream();
    await Promise.all([loadUsers(), loadRooms()]);
    element('current-user').textContent = userName(userId);
}

// ---- Rooms

async function loadUsers() {
    try {
        const reply = await request('GET', '/users');
        for (const user of reply.users || []) {
            state.userNames.set(user.userId, user.displayName);
        }
    } catch (error) {
        // Names fall back to the user ids.
    }
}

async function loadRooms() {
    const reply = await request('GET', '/rooms');
    state.rooms.clear();
    for (const room of reply.rooms || []) {
        state.rooms.set(room.roomId, room);
    }
    renderRooms();
}

function roomOrder(left, right) {
    const leftTime = left.lastMessage ? left.lastMessage.createdUtc : left.createdUtc;
    const rightTime = right.lastMessage ? right.lastMessage.createdUtc : right.createdUtc;
    return rightTime - leftTime;
}

function renderRooms() {
    const items = [...state.rooms.values()].sort(roomOrder).map((room) => {
        const item = document.createElement('li');
        item.dataset.roomId = String(room.roomId);
        item.classList.toggle('selected', room.roomId === state.currentRoomId);
        const name = document.createElement('span');
        name.className = 'room-name';
        name.textContent = room.displayName;
        item.append(name);
        if (room.unreadMessageCount > 0) {
            const unread = document.createElement('span');
            unread.className = 'unread';
            unread.textContent = String(room.unreadMessageCount);
            item.append(unread);
        }
        item.addEventListener('click', () => openRoom(room.roomId));
        return item;
    });
    element('room-list').replaceChildren(...items);
}

// ---- Messages of the open room

async function openRoom(roomId) {
    state.currentRoomId = roomId;
    state.messages.clear();
    element('message-list').replaceChildren();
    element('room-error').textContent = '';
    const room = state.rooms.get(roomId);
    element('room-title').textContent = room ? room.displayName : '';
    element('composer').hidden = false;
    renderRooms();
    await loadMessages(roomId, 0);
    const scroller = element('message-scroller');
    scroller.scrollTop = scroller.scrollHeight;
}

// Loads the page of messages before the cursor (the newest page for 0).
async function loadMessages(roomId, beforeMessageId) {
    let path = `/rooms/${roomId}/messages?direction=backward&limit=${pageSize}`;
    if (beforeMessageId > 0) {
        path += `&cursor=${beforeMessageId}`;
    }
    try {
        const reply = await request('GET', path);
        if (roomId !== state.currentRoomId) {
            return;
        }
        const messages = reply.messages || [];
        for (const message of messages) {
            state.messages.set(message.messageId, message);
        }
        state.hasOlderMessages = messages.length >= pageSize;
        renderMessages();
    } catch (error) {
        element('room-error').textContent = error.message;
    }
}

async function onOlderMessages() {
    const ids = [...state.messages.keys()];
    if (ids.length === 0) {
        return;
    }
    const scroller = element('message-scroller');
    const distanceFromBottom = scroller.scrollHeight - scroller.scrollTop;
    await loadMessages(state.currentRoomId, Math.min(...ids));
    scroller.scrollTop = scroller.scrollHeight - distanceFromBottom;
}

function messageItem(message) {
    const item = document.createElement('li');
    item.className = 'message';
    item.dataset.messageId = String(message.messageId);
    const head = document.createElement('div');
    head.className = 'message-head';
    const sender = document.createElement('span');
    sender.className = 'message-sender';
    sender.textContent = userName(message.userId);
    const time = document.createElement('time');
    time.textContent = formatTime(message.createdUtc);
    head.append(sender, time);
    if (message.commentCount > 0) {
        const comments = document.createElement('span');
        comments.className = 'message-comments';
        comments.textContent = message.commentCount === 1 ? '1 comment' : `${message.commentCount} comments`;
        head.append(comments);
    }
    item.append(head, messageBody(message));
    for (const attachment of message.attachments || []) {
        const link = document.createElement('a');
        link.className = 'message-attachment';
        link.href = `${api}/attachments/${attachment.attachmentId}/${encodeURIComponent(attachment.fileName)}`;
        link.textContent = attachment.fileName;
        item.append(link);
    }
    return item;
}

// Sanitised formatting of the messages shown, by message id: each message passes the
// sanitiser once per version of its text (an edit makes a new one; a read mark or a new
// comment, which change the message but not its text, do not), and every later rendering
// takes a copy of what came out. Parsing a message's HTML is the costly part, and a browser
// may report every inline handler or style that a pass meets.
const sanitisedBodies = new Map(); // messageId -> { version, fragment }

function messageVersion(message) {
    return `${message.markupType}|${message.text}`;
}

function sanitisedBody(message, html) {
    const version = messageVersion(message);
    let cached = sanitisedBodies.get(message.messageId);
    if (cached === undefined || cached.version !== version) {
        cached = { version, fragment: DOMPurify.sanitize(html(), sanitiserOptions) };
        sanitisedBodies.set(message.messageId, cached);
    }
    return cached.fragment.cloneNode(true);
}

// Forgets the sanitised forms of messages that are no longer shown.
function pruneSanitisedBodies() {
    for (const messageId of sanitisedBodies.keys()) {
        if (!state.messages.has(messageId)) {
            sanitisedBodies.delete(messageId);
        }
    }
}

// The message's text as its author wrote it: plain text and code as text, HTML and Markdown
// as sanitised formatting that cannot run scripts, load anything or reach out of its box.
function messageBody(message) {
    const body = document.createElement('div');
    const text = message.text || '';
    switch (message.markupType) {
    case 'TextHtml':
        body.className = 'message-text rich';
        body.append(sanitisedBody(message, () => text));
        break;
    case 'TextMarkdown':
        body.className = 'message-text rich';
        body.append(sanitisedBody(message, () => renderMarkdown(text)));
        break;
    case 'TextCode': {
        body.className = 'message-text';
        const block = document.createElement('pre');
        const code = document.createElement('code');
        code.textContent = text;
        block.append(code);
        body.append(block);
        break;
    }
    default:
        body.className = 'message-text';
        body.textContent = text;
        break;
    }
    return body;
}

function renderMarkdown(text) {
    // The renderer's own script (window.marked) comes before this module; without it the
    // text shows as it was written.
    if (!window.marked) {
        const escaped = document.createElement('div');
        escaped.textContent = text;
        return `<p>${escaped.innerHTML}</p>`;
    }
    return window.marked.parse(text, { gfm: true, breaks: true, headerIds: false, mangle: false });
}

function renderMessages() {
    pruneSanitisedBodies();
    const messages = [...state.messages.values()].sort((left, right) => left.messageId - right.messageId);
    element('message-list').replaceChildren(...messages.map(messageItem));
    element('older-button').hidden = !state.hasOlderMessages;
    scheduleReadMarks();
}

// ---- Read marks

function isUnread(message) {
    return !(message.readTimestamps || []).some((mark) => mark.userId === state.userId);
}

// Marks every message of the open room that is shown and not read yet, once the page is seen:
// the marks of one rendering go out together and the rooms are read again once after them,
// so the badges show the server's counts.
function scheduleReadMarks() {
    if (state.readMarkScheduled) {
        return;
    }
    state.readMarkScheduled = true;
    queueMicrotask(() => {
        state.readMarkScheduled = false;
        sendReadMarks();
    });
}

async function sendReadMarks() {
    if (state.userId === -1 || state.currentRoomId === 0 || document.visibilityState !== 'visible') {
        return;
    }
    const ids = [...state.messages.values()]
        .filter((message) => isUnread(message) && !state.readMarksInFlight.has(message.messageId))
        .map((message) => message.messageId);
    if (ids.length === 0) {
        return;
    }
    for (const id of ids) {
        state.readMarksInFlight.add(id);
    }
    const results = await Promise.allSettled(ids.map((id) => request('POST', `/messages/${id}/read`)));
    for (const id of ids) {
        state.readMarksInFlight.delete(id);
    }
    if (results.some((result) => result.status === 'rejected')) {
        console.warn('Some messages could not be marked as read');
    }
    try {
        await loadRooms();
    } catch (error) {
        // The stream's room updates carry the counts as well.
    }
}

async function onSend(event) {
    event.preventDefault();
    const textArea = element('composer-text');
    const content = textArea.value;
    if (content.trim() === '' || state.currentRoomId === 0) {
        return;
    }
    element('send-button').disabled = true;
    element('room-error').textContent = '';
    try {
        await request('POST', `/rooms/${state.currentRoomId}/messages`, { content });
        textArea.value = '';
    } catch (error) {
        element('room-error').textContent = error.message;
    } finally {
        element('send-button').disabled = false;
        textArea.focus();
    }
}

// ---- The event stream

function openStream() {
    closeStream();
    const socket = new WebSocket(`wss://${location.host}${api}/events`);
    state.socket = socket;
    socket.addEventListener('open', () => {
        state.streamOpenedAt = Date.now();
        element('connection-state').classList.add('live');
    });
    socket.addEventListener('message', (event) => {
        try {
            onStreamEvent(JSON.parse(event.data));
        } catch (error) {
            console.error('Unreadable event', error);
        }
    });
    socket.addEventListener('close', (event) => {
        if (state.socket !== socket) {
            return;
        }
        state.socket = null;
        element('connection-state').classList.remove('live');
        if (state.userId === -1) {
            leave();
            return;
        }
        if (event.code === 1000 || event.code === 1008) {
            // Logged out elsewhere, the session expired or was refused, or the page fell too
            // far behind the stream: only the server knows whether the session still holds.
            checkSession();
            return;
        }
        // The server dropped the stream (for example a change that was not stored): reload
        // what is shown and follow the stream again.
        reconnectLater();
    });
}

function reconnectLater() {
    clearTimeout(state.reconnectTimer);
    // A stream that held for a while starts over with a short delay; one that the server
    // closes right after its opening (for example a refused origin) is retried ever more slowly.
    if (Date.now() - state.streamOpenedAt > 10000) {
        state.reconnectDelayMillis = 1000;
    }
    state.reconnectTimer = setTimeout(async () => {
        if (state.userId === -1) {
            return;
        }
        openStream();
        await resynchronise();
    }, state.reconnectDelayMillis);
    state.reconnectDelayMillis = Math.min(state.reconnectDelayMillis * 2, 30000);
}

function closeStream() {
    clearTimeout(state.reconnectTimer);
    if (state.socket !== null) {
        const socket = state.socket;
        state.socket = null;
        socket.close();
    }
    element('connection-state').classList.remove('live');
}

async function resynchronise() {
    try {
        await loadRooms();
        if (state.currentRoomId !== 0) {
            state.messages.clear();
            await loadMessages(state.currentRoomId, 0);
        }
    } catch (error) {
        if (error.status === 400 || error.status === 401) {
            leave();
        }
    }
}

async function checkSession() {
    if (localStorage.getItem(sessionHintKey) === null) {
        // Logged out in another tab of this browser.
        leave();
        return;
    }
    try {
        const reply = await request('GET', '/status');
        if (state.userId !== -1 && reply.userId === state.userId) {
            reconnectLater();
            return;
        }
    } catch (error) {
        // Not logged in any more.
    }
    leave();
}

function onStreamEvent(event) {
    const data = event.data || {};
    switch (event.type) {
    case 'TextMessagesCreated':
    case 'TextMessagesUpdated': {
        let changed = false;
        for (const message of data.messages || []) {
            const isShown = state.messages.has(message.messageId);
            const isNew = event.type === 'TextMessagesCreated';
            if (message.roomId === state.currentRoomId && message.parentMessageId <= 0 && (isNew || isShown)) {
                state.messages.set(message.messageId, message);
                changed = true;
            }
        }
        if (changed) {
            const scroller = element('message-scroller');
            const atBottom = scroller.scrollHeight - scroller.scrollTop - scroller.clientHeight < 40;
            renderMessages();
            if (atBottom) {
                scroller.scrollTop = scroller.scrollHeight;
            }
        }
        break;
    }
    case 'TextMessageDeleted':
        if (state.messages.delete(data.messageId)) {
            renderMessages();
        }
        break;
    case 'RoomCreated':
    case 'RoomUpdated':
        if (data.room) {
            state.rooms.set(data.room.roomId, data.room);
            if (data.room.roomId === state.currentRoomId) {
                element('room-title').textContent = data.room.displayName;
            }
            renderRooms();
        }
        break;
    case 'RoomDeleted':
        state.rooms.delete(data.roomId);
        if (data.roomId === state.currentRoomId) {
            state.currentRoomId = 0;
            state.messages.clear();
            renderMessages();
            element('room-title').textContent = 'Choose a room';
            element('composer').hidden = true;
        }
        renderRooms();
        break;
    default:
        break;
    }
}

// ---- Start

async function start() {
    element('login-form').addEventListener('submit', onLogin);
    element('logout-button').addEventListener('click', onLogout);
    element('composer').addEventListener('submit', onSend);
    element('older-button').addEventListener('click', onOlderMessages);
    element('composer-text').addEventListener('keydown', (event) => {
        if (event.key === 'Enter' && !event.shiftKey) {
            event.preventDefault();
            element('composer').requestSubmit();
        }
    });
    document.addEventListener('visibilitychange', () => {
        if (document.visibilityState === 'visible') {
            scheduleReadMarks();
        }
    });
    // The session cookie survives a reload of the page; only a browser that logged in asks
    // whether its session still holds (answered 200, or 401 once it has ended).
    if (localStorage.getItem(sessionHintKey) !== null) {
        try {
            const reply = await request('GET', '/status');
            if (reply.userId > 0) {
                await enter(reply.userId);
                return;
            }
        } catch (error) {
            // The session has ended.
        }
        localStorage.removeItem(sessionHintKey);
    }
    showView('login');
}

start();

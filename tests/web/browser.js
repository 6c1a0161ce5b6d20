// SPDX-License-Identifier: MIT
// Drives a real browser for the browser tests and the benchmark: serves a folder on
// 127.0.0.1, opens its pages in Debian's chromium (or firefox-esr) through puppeteer-core,
// types with Input.dispatchKeyEvent as a keyboard would (native key codes included, so
// the browser's own shortcuts act as they do for a user), drags the field's corner
// with the mouse, and writes screenshots of the field as plain pixels.
//
//   NODE_PATH=.../node_modules node browser.js --serve DIR [--scale N] [--browser chrome|firefox]
//       [--window W,H] [--fd N]
//
// Commands come one a line on file descriptor 3 (a socket), each answered on one line
// there: "ok ..." or "error <why>". Start reading at the commands table.
"use strict";
const http = require("node:http");
const fs = require("node:fs");
const net = require("node:net");
const path = require("node:path");
const zlib = require("node:zlib");
const { execFileSync } = require("node:child_process");
// From the folder NODE_PATH names, where `npm ci` put the lock file's packages.
const puppeteer = require("puppeteer-core");

const options = { serve: null, scale: "1", browser: "chrome", fd: "3", window: "800,600" };
for (let i = 2; i + 1 < process.argv.length; i += 2)
    options[process.argv[i].replace(/^--/, "")] = process.argv[i + 1];

// The folder, served as a static web server would, with the types a browser checks and
// a strict content policy: nothing inline, nothing from elsewhere. Files beside a file
// change how it is served: NAME.drop breaks the connection (no answer at all),
// NAME.stall sends the headers and half the body and then nothing, NAME.type holds
// the content type to send and NAME.csp the policy. Every request is counted by path.
const types = { ".html": "text/html; charset=utf-8", ".js": "text/javascript", ".wasm": "application/wasm",
                ".ico": "image/x-icon", ".css": "text/css" };
const strictPolicy = "default-src 'self'; script-src 'self' 'wasm-unsafe-eval'; style-src 'self'";
const served = {};
function Serve(root) {
    const Beside = (file, what) => fs.existsSync(file + what) ? fs.readFileSync(file + what, "utf8").trim() : null;
    const server = http.createServer((request, response) => {
        const name = decodeURIComponent(new URL(request.url, "http://x").pathname);
        const file = path.join(root, name.endsWith("/") ? name + "index.html" : name);
        served[name] = (served[name] || 0) + 1;
        if (fs.existsSync(file + ".drop")) {
            request.socket.destroy();
            return;
        }
        if (!file.startsWith(path.resolve(root)) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
            response.writeHead(404).end();
            return;
        }
        response.writeHead(200, { "Content-Type": Beside(file, ".type") || types[path.extname(file)] || "application/octet-stream",
                                  "Content-Security-Policy": Beside(file, ".csp") || strictPolicy,
                                  "Cache-Control": "no-store" });
        if (fs.existsSync(file + ".stall")) {
            const body = fs.readFileSync(file);
            response.write(body.subarray(0, body.length >> 1));
            return;
        }
        fs.createReadStream(file).pipe(response);
    });
    return new Promise(resolve => server.listen(0, "127.0.0.1", () => resolve(server)));
}

function Executable(names) {
    for (const name of names) {
        try {
            return execFileSync("sh", ["-c", 'command -v "$0"', name]).toString().trim();
        } catch { /* not on PATH */ }
    }
    throw new Error("no browser found (looked for " + names.join(", ") + ")");
}

async function Launch() {
    const root = process.getuid && process.getuid() === 0;
    if (options.browser === "firefox") {
        return puppeteer.launch({ browser: "firefox", executablePath: Executable(["firefox-esr", "firefox"]),
                                  headless: true,
                                  args: ["--width=" + options.window.split(",")[0], "--height=" + options.window.split(",")[1]],
                                  extraPrefsFirefox: { "layout.css.devPixelsPerPx": String(options.scale) } });
    }
    const args = ["--force-color-profile=srgb", "--force-device-scale-factor=" + options.scale,
                  "--disable-gpu", "--window-size=" + options.window, "--no-first-run", "--disable-extensions"];
    if (root)
        args.push("--no-sandbox");  // chromium's sandbox refuses to run as root
    return puppeteer.launch({ executablePath: process.env.OSTREVAN_BROWSER || Executable(["chromium", "chromium-browser"]),
                              headless: true, pipe: true, args, defaultViewport: null });
}

// Unfilters an 8-bit RGB or RGBA PNG (what screenshots are) into 0x00RRGGBB pixels.
function DecodePng(png) {
    let at = 8, width = 0, height = 0, channels = 0;
    const idat = [];
    while (at < png.length) {
        const length = png.readUInt32BE(at), type = png.toString("latin1", at + 4, at + 8);
        const body = png.subarray(at + 8, at + 8 + length);
        if (type === "IHDR") {
            width = body.readUInt32BE(0);
            height = body.readUInt32BE(4);
            if (body[8] !== 8 || (body[9] !== 2 && body[9] !== 6) || body[12] !== 0)
                throw new Error("a screenshot in a PNG form this decoder does not read");
            channels = body[9] === 6 ? 4 : 3;
        } else if (type === "IDAT") {
            idat.push(body);
        }
        at += 12 + length;
    }
    const raw = zlib.inflateSync(Buffer.concat(idat));
    const stride = width * channels, out = Buffer.alloc(width * height * 4);
    let previous = Buffer.alloc(stride);
    for (let y = 0; y < height; ++y) {
        const filter = raw[y * (stride + 1)];
        const row = Buffer.from(raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1)));
        for (let i = 0; i < stride; ++i) {
            const a = i >= channels ? row[i - channels] : 0, b = previous[i], c = i >= channels ? previous[i - channels] : 0;
            let p = 0;
            if (filter === 1) p = a;
            else if (filter === 2) p = b;
            else if (filter === 3) p = (a + b) >> 1;
            else if (filter === 4) {
                const pa = Math.abs(b - c), pb = Math.abs(a - c), pc = Math.abs(a + b - 2 * c);
                p = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
            }
            row[i] = (row[i] + p) & 255;
        }
        for (let x = 0; x < width; ++x)
            out.writeUInt32LE((row[x * channels] << 16) | (row[x * channels + 1] << 8) | row[x * channels + 2], (y * width + x) * 4);
        previous = row;
    }
    return { width, height, pixels: out };
}

// The modifier keys, as the event and the protocol name them.
const modifierKeys = {
    Ctrl: { code: "ControlLeft", key: "Control", vk: 17, bit: 2, location: 1 },
    Shift: { code: "ShiftLeft", key: "Shift", vk: 16, bit: 8, location: 1 },
    Alt: { code: "AltLeft", key: "Alt", vk: 18, bit: 1, location: 1 },
    RightCtrl: { code: "ControlRight", key: "Control", vk: 17, bit: 2, location: 2 },
    RightShift: { code: "ShiftRight", key: "Shift", vk: 16, bit: 8, location: 2 },
    RightAlt: { code: "AltRight", key: "Alt", vk: 18, bit: 1, location: 2 },
};

let browser, page, cdp, server, watch;

// Runs in the page from its first line: counts the copies to the field's canvas, and
// the animation frames in which any were made; notes whether the first copy was made
// in an animation frame's callback, and adds up how far the page's layout shifted.
function CountPuts() {
    const counts = window.putCounts = { puts: 0, frames: 0, firstInFrame: null, shift: 0 };
    let frame = 0, counted = -1, inFrame = false;
    const draw = CanvasRenderingContext2D.prototype.drawImage;
    CanvasRenderingContext2D.prototype.drawImage = function(...args) {
        if (this.canvas.id === "field") {
            if (counts.puts++ === 0)
                counts.firstInFrame = inFrame;
            if (counted !== frame) {
                counted = frame;
                counts.frames++;
            }
        }
        return draw.apply(this, args);
    };
    const request = window.requestAnimationFrame;
    window.requestAnimationFrame = callback => request.call(window, time => {
        inFrame = true;
        try {
            callback(time);
        } finally {
            inFrame = false;
        }
    });
    const next = () => request.call(window, () => { ++frame; next(); });
    next();
    // Each time the page reads out where the tile is.
    counts.said = 0;
    addEventListener("DOMContentLoaded", () => {
        const position = document.getElementById("position");
        if (position)
            new MutationObserver(() => { counts.said++; }).observe(position, { childList: true, characterData: true, subtree: true });
    });
    if (PerformanceObserver.supportedEntryTypes.includes("layout-shift"))
        new PerformanceObserver(list => list.getEntries().forEach(e => { counts.shift += e.value; }))
            .observe({ type: "layout-shift", buffered: true });
}

// Runs in the page from its first line (the benchmark's watch): after every frame it
// compares the field's pixels with the picture it waits for, and notes when they first
// agree; its keydown listener, the page's first, notes each key's time stamp.
function Checker(first) {
    const watch = window.benchWatch = { loaded: -1, latency: -1, want: first, keyAt: -1 };
    function Holds(want) {
        const canvas = document.getElementById("field"), box = document.getElementById("box");
        if (!canvas || (box && box.classList.contains("loading")) || canvas.width * canvas.height !== want.length)
            return false;
        const d = canvas.getContext("2d").getImageData(0, 0, canvas.width, canvas.height).data;
        for (let i = 0; i < want.length; ++i)
            if (((d[i * 4] << 16) | (d[i * 4 + 1] << 8) | d[i * 4 + 2]) !== want[i])
                return false;
        return true;
    }
    // A check counts for a key only after a frame that began after the key: a page that
    // draws in its keydown handler has its pixels on the canvas, not yet on the screen.
    function AfterFrame() {
        requestAnimationFrame(() => {
            const frameAt = performance.now();
            setTimeout(() => {
                const now = performance.now();
                if (watch.want && watch.loaded < 0 && Holds(watch.want)) {
                    watch.loaded = now;
                    watch.want = null;
                } else if (watch.want && watch.keyAt >= 0 && frameAt > watch.keyAt && Holds(watch.want)) {
                    watch.latency = now - watch.keyAt;
                    watch.want = null;
                }
                AfterFrame();
            }, 0);
        });
    }
    watch.expect = want => { watch.want = want; watch.latency = -1; watch.keyAt = -1; };
    addEventListener("keydown", e => { if (watch.keyAt < 0) watch.keyAt = e.timeStamp; }, true);
    AfterFrame();
}
const consoleLines = [];

// The browser's one tab: a second one would take the page's place on Ctrl+Tab.
async function EnsurePage() {
    if (page)
        return;
    page = (await browser.pages())[0] || await browser.newPage();
    await page.evaluateOnNewDocument(CountPuts);
    page.on("console", m => consoleLines.push(m.type() + ": " + m.text()));
    page.on("pageerror", e => consoleLines.push("pageerror: " + e.message));
    // Firefox is reached over WebDriver BiDi, which has no DevTools session: keys then
    // go through puppeteer's keyboard (BiDi key actions), by the key's place.
    cdp = await page.createCDPSession().catch(() => null);
    // Firefox's window holds its toolbars even headless: its viewport is set instead.
    if (!cdp) {
        const [width, height] = options.window.split(",").map(Number);
        await page.setViewport({ width, height, deviceScaleFactor: Number(options.scale) });
    }
}

async function KeyEvent(type, k, modifiers, autoRepeat = false) {
    if (!cdp) {
        // BiDi's key actions name a key by its value; the keypad's arrows are the arrows.
        const name = k.key.startsWith("Arrow") || k.key.length === 1 ? k.key : k.code;
        await (type === "down" ? page.keyboard.down(name) : page.keyboard.up(name));
        return;
    }
    const printable = k.key.length === 1;
    const event = { type: type === "down" ? (printable && !(modifiers & 3) ? "keyDown" : "rawKeyDown") : "keyUp",
                    modifiers, code: k.code, key: k.key, windowsVirtualKeyCode: k.vk, nativeVirtualKeyCode: k.vk,
                    location: k.location || (k.code.startsWith("Numpad") ? 3 : 0), autoRepeat,
                    isKeypad: k.code.startsWith("Numpad") };
    if (event.type === "keyDown")
        event.text = event.unmodifiedText = k.key;
    await cdp.send("Input.dispatchKeyEvent", event);
}

// Two animation frames: whatever the last event asked to paint is on the canvas.
async function Settle() {
    await page.evaluate(() => new Promise(done => requestAnimationFrame(() => requestAnimationFrame(done))));
}

// The element's box and margin CSS pixels around it, as a shot's clip takes it: in
// the page's coordinates, and under zoom (chromium) in the larger pixels of the page
// unzoomed, so that the shot holds what the screen shows.
async function PageRect(id, margin) {
    const r = await page.evaluate((id, m) => {
        const b = document.getElementById(id).getBoundingClientRect();
        return { x: b.x - m + scrollX, y: b.y - m + scrollY, width: b.width + 2 * m, height: b.height + 2 * m,
                 ratio: devicePixelRatio };
    }, id, margin);
    const zoom = cdp ? r.ratio / Number(options.scale) : 1;
    return { x: r.x * zoom, y: r.y * zoom, width: r.width * zoom, height: r.height * zoom };
}

const commands = {
    // open PATH: opens the served page (or a file: URL) and waits until the field is on
    // view and painted, or the page says why not.
    async open(where) {
        await EnsurePage();
        consoleLines.length = 0;
        for (const name in served)
            delete served[name];
        await page.goto(where.startsWith("file:") ? where : `http://127.0.0.1:${server.address().port}/${where}`);
        await page.waitForFunction(() => {
            const box = document.getElementById("box"), status = document.getElementById("status");
            const field = document.getElementById("field");
            return (field && !(box && box.classList.contains("loading"))) || (status && status.textContent);
        }, { timeout: 15000 });
        await Settle();
        return "ok";
    },
    // click ID: a click of the mouse on the middle of the element.
    async click(id) {
        const r = await page.evaluate(id => {
            const b = document.getElementById(id).getBoundingClientRect();
            return { x: b.x + b.width / 2, y: b.y + b.height / 2 };
        }, id);
        await page.mouse.click(r.x, r.y);
        return "ok";
    },
    // opennow PATH: opens the served page and answers as soon as it has loaded, before
    // the program may have started.
    async opennow(where) {
        await EnsurePage();
        consoleLines.length = 0;
        await page.goto(`http://127.0.0.1:${server.address().port}/${where}`);
        await Settle();
        return "ok";
    },
    // press CODE KEY VK COUNT [MODS] [repeat]: holds the modifiers (Ctrl+Shift+...), taps
    // the key COUNT times (or, with "repeat", holds it for COUNT auto-repeated key-downs),
    // and lets the modifiers go.
    async press(code, key, vk, count, mods = "", how = "") {
        const k = { code, key: key === "Space" ? " " : key, vk: Number(vk) };
        const held = mods.split("+").filter(name => name && name !== "-").map(name => {
            if (!modifierKeys[name])
                throw new Error("no modifier " + name);
            return modifierKeys[name];
        });
        let bits = 0;
        for (const m of held) {
            bits |= m.bit;
            await KeyEvent("down", m, bits);
        }
        // A modifier key's own press carries its own flag, as a keyboard's does.
        const own = { 16: 8, 17: 2, 18: 1 }[k.vk] || 0;
        for (let i = 0; i < Number(count); ++i) {
            await KeyEvent("down", k, bits | own, how === "repeat" && i > 0);
            if (how !== "repeat")
                await KeyEvent("up", k, bits);
        }
        if (how === "repeat")
            await KeyEvent("up", k, bits);
        for (const m of held.reverse()) {
            bits &= ~m.bit;
            await KeyEvent("up", m, bits);
        }
        return "ok";
    },
    // grab FILE: writes the field's pixels (0x00RRGGBB, little-endian, row by row) to
    // FILE once what was typed is painted; answers with the size in device pixels.
    async grab(file) {
        await Settle();
        const r = await PageRect("field", 0);
        const shot = await page.screenshot({ clip: r, type: "png", captureBeyondViewport: true });
        const picture = DecodePng(Buffer.from(shot));
        fs.writeFileSync(file, picture.pixels);
        return `ok ${picture.width} ${picture.height}`;
    },
    // drag DX DY: drags the box's corner (the browser's own handle) by DX, DY CSS pixels,
    // the page first scrolled so that the drag ends in the window.
    async drag(dx, dy) {
        const corner = await page.evaluate((dx, dy) => {
            let r = document.getElementById("box").getBoundingClientRect();
            window.scrollBy(Math.max(0, r.right + dx - innerWidth + 20), Math.max(0, r.bottom + dy - innerHeight + 20));
            r = document.getElementById("box").getBoundingClientRect();
            return { x: r.right - 3, y: r.bottom - 3 };
        }, Number(dx), Number(dy));
        await page.mouse.move(corner.x, corner.y);
        await page.mouse.down();
        await page.mouse.move(corner.x + Number(dx), corner.y + Number(dy), { steps: 4 });
        await page.mouse.up();
        await Settle();
        await Settle();
        return "ok";
    },
    // state: what the page shows besides the field, as one line of JSON.
    async state() {
        const s = await page.evaluate(() => {
            const canvas = document.getElementById("field"), box = document.getElementById("box");
            return { url: location.href, title: document.title, history: history.length,
                     scrollX: window.scrollX, scrollY: window.scrollY, hidden: document.hidden,
                     scrollMaxY: document.documentElement.scrollHeight - innerHeight,
                     focus: document.activeElement ? document.activeElement.id : "",
                     status: (document.getElementById("status") || {}).textContent || "",
                     canvas: canvas ? [canvas.width, canvas.height] : [], ratio: devicePixelRatio,
                     puts: window.putCounts ? window.putCounts.puts : -1,
                     putFrames: window.putCounts ? window.putCounts.frames : -1,
                     memory: window.Module && Module.HEAP8 ? Module.HEAP8.length : -1,
                     firstInFrame: window.putCounts ? window.putCounts.firstInFrame : null,
                     shift: window.putCounts ? window.putCounts.shift : -1,
                     arrows: !!document.getElementById("arrows") &&
                             getComputedStyle(document.getElementById("arrows")).display !== "none",
                     box: box ? [box.getBoundingClientRect().width, box.getBoundingClientRect().height] : [],
                     loading: !!box && box.classList.contains("loading"),
                     said: window.putCounts ? window.putCounts.said : -1,
                     position: (document.getElementById("position") || {}).textContent || "" };
        });
        s.pages = (await browser.pages()).length;
        s.served = served;
        s.console = consoleLines;
        return "ok " + JSON.stringify(s);
    },
    // wait MS: lets the page run for a while (keyboard scrolling is animated).
    async wait(ms) {
        await new Promise(done => setTimeout(done, Number(ms)));
        return "ok";
    },
    // timeload PAGE PICTURE: loads the page with a watch on its field (the checker below)
    // and answers with the milliseconds from navigation to the first frame after which
    // the field holds the picture (a grab's file), then "seen" once a grab agrees.
    async timeload(where, pictureFile) {
        const want = Array.from(new Uint32Array(fs.readFileSync(pictureFile).buffer.slice(0)));
        await EnsurePage();
        if (watch)
            await page.removeScriptToEvaluateOnNewDocument(watch.identifier);
        watch = await page.evaluateOnNewDocument(Checker, want);
        await page.goto(`http://127.0.0.1:${server.address().port}/${where}`);
        await page.waitForFunction(() => window.benchWatch && window.benchWatch.loaded >= 0, { timeout: 20000 });
        return "ok " + (await page.evaluate(() => window.benchWatch.loaded));
    },
    // timekey CODE KEY VK PICTURE: sends the key once the field holds what it shows now,
    // just after a frame has begun, and answers with the milliseconds from the key-down's time stamp to the first
    // frame after which the field holds the picture.
    async timekey(code, key, vk, pictureFile) {
        const want = Array.from(new Uint32Array(fs.readFileSync(pictureFile).buffer.slice(0)));
        // Each key is sent at the same point of a frame for every page (just after one
        // began), so that where keys fall between frames does not differ between them.
        await page.evaluate(w => {
            window.benchWatch.expect(w);
            return new Promise(done => requestAnimationFrame(() => done()));
        }, want);
        await KeyEvent("down", { code, key, vk: Number(vk) }, 0);
        await KeyEvent("up", { code, key, vk: Number(vk) }, 0);
        await page.waitForFunction(() => window.benchWatch.latency >= 0, { timeout: 10000, polling: 5 });
        return "ok " + (await page.evaluate(() => window.benchWatch.latency));
    },
    // zoom in|out|reset: Ctrl+plus, Ctrl+minus or Ctrl+0, as the browser takes them from
    // the keyboard (chromium), then waits for the page to have the new ratio.
    async zoom(how) {
        const k = { in: { code: "Equal", key: "=", vk: 187 }, out: { code: "Minus", key: "-", vk: 189 },
                    reset: { code: "Digit0", key: "0", vk: 48 } }[how];
        const before = await page.evaluate(() => devicePixelRatio);
        await KeyEvent("down", k, 2);
        await KeyEvent("up", k, 2);
        await page.waitForFunction(r => devicePixelRatio !== r, { timeout: 5000 }, before).catch(() => {});
        await Settle();
        await Settle();
        return "ok " + (await page.evaluate(() => devicePixelRatio));
    },
    // touch: from here on the page has a touch screen and no fine pointer (chromium's
    // touch emulation); the page is loaded again to lay itself out for it.
    async touch() {
        await cdp.send("Emulation.setTouchEmulationEnabled", { enabled: true, maxTouchPoints: 5 });
        await cdp.send("Emulation.setEmitTouchEventsForMouse", { enabled: true, configuration: "mobile" });
        return "ok " + (await page.evaluate(() => matchMedia("(pointer: coarse)").matches));
    },
    // hold ID MS: touches the middle of the element, lifts the finger MS milliseconds
    // later (0: a tap).
    async hold(id, ms) {
        const r = await page.evaluate(id => {
            const b = document.getElementById(id).getBoundingClientRect();
            return { x: b.x + b.width / 2, y: b.y + b.height / 2, width: b.width };
        }, id);
        if (!r.width)
            throw new Error("#" + id + " does not show");
        await page.touchscreen.touchStart(r.x, r.y);
        await new Promise(done => setTimeout(done, Number(ms)));
        await page.touchscreen.touchEnd();
        await Settle();
        return "ok";
    },
    // swipe ID DX DY: a finger put on the middle of the element and drawn DX, DY CSS
    // pixels.
    async swipe(id, dx, dy) {
        const r = await page.evaluate(id => {
            const b = document.getElementById(id).getBoundingClientRect();
            return { x: b.x + b.width / 2, y: b.y + b.height / 2 };
        }, id);
        await page.touchscreen.touchStart(r.x, r.y);
        for (let i = 1; i <= 8; ++i)
            await page.touchscreen.touchMove(r.x + Number(dx) * i / 8, r.y + Number(dy) * i / 8);
        await page.touchscreen.touchEnd();
        await new Promise(done => setTimeout(done, 300));
        await Settle();
        return "ok";
    },
    // forced: the page in forced colours, as a high-contrast theme has it.
    async forced() {
        await cdp.send("Emulation.setEmulatedMedia", { features: [{ name: "forced-colors", value: "active" }] });
        await Settle();
        return "ok " + (await page.evaluate(() => matchMedia("(forced-colors: active)").matches));
    },
    // shot ID MARGIN FILE: the pixels of the element and MARGIN CSS pixels around it, as
    // grab writes them; answers with the size in device pixels.
    async shot(id, margin, file) {
        await Settle();
        const r = await PageRect(id, Number(margin));
        const picture = DecodePng(Buffer.from(await page.screenshot({ clip: r, type: "png", captureBeyondViewport: true })));
        fs.writeFileSync(file, picture.pixels);
        return `ok ${picture.width} ${picture.height}`;
    },
    // named ID: the element as assistive technology has it, one line of JSON: its role,
    // name and description (chromium's accessibility tree).
    async named(id) {
        const node = await page.$("#" + id);
        const a = await page.accessibility.snapshot({ root: node, interestingOnly: false });
        return "ok " + JSON.stringify({ role: a.role, name: a.name, description: a.description || "" });
    },
    async quit() {
        return "ok";
    },
};

async function Main() {
    const link = new net.Socket({ fd: Number(options.fd), readable: true, writable: true });
    const answer = line => link.write(line.replace(/\n/g, " ") + "\n");
    try {
        server = await Serve(path.resolve(options.serve));
        browser = await Launch();
    } catch (e) {
        answer("error " + e.message);
        process.exit(1);
    }
    answer("ok ready " + (await browser.version()));
    let buffered = "";
    let chain = Promise.resolve();
    link.on("data", data => {
        buffered += data.toString();
        let newline;
        while ((newline = buffered.indexOf("\n")) >= 0) {
            const line = buffered.slice(0, newline);
            buffered = buffered.slice(newline + 1);
            chain = chain.then(async () => {
                const [name, ...args] = line.split(" ");
                try {
                    if (!commands[name])
                        throw new Error("no command " + name);
                    answer(await commands[name](...args));
                } catch (e) {
                    answer("error " + (e && e.message ? e.message : String(e)));
                }
                if (name === "quit") {
                    await browser.close();
                    server.close();
                    process.exit(0);
                }
            });
        }
    });
    link.on("end", async () => {
        await browser.close().catch(() => {});
        process.exit(0);
    });
}

Main();

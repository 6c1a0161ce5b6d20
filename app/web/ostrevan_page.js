// SPDX-License-Identifier: MIT
// The page's script, run once the page's body is read and before ostrevan.js: it
// takes ostrevan.wasm (which the page preloads) and compiles it while ostrevan.js is
// still to run, says on the status line in one plain line why the program cannot
// start when it cannot, turns the arrow buttons of a touch screen into key-downs on
// the field, and reads out where the tile is. What the program itself writes goes to
// the console, and a failure it reports shows on the page too, the first line only.
var Module = (function() {
    var here = document.currentScript.src;
    var wasmUrl = new URL("ostrevan.wasm", here).href;
    // A download that brings no byte for this long has stalled.
    var stallMs = 5000;

    function Say(text) {
        var status = document.getElementById("status");
        if (status && !status.textContent)
            status.textContent = text;
    }

    // A failure to start: its one line on the page and in the console, and the field
    // no longer loading.
    function Fail(text) {
        console.error("ostrevan: " + text);
        Say("ostrevan: " + text);
        var box = document.getElementById("box");
        if (box)
            box.classList.remove("loading");
    }

    // Why the module could not be made from what was fetched, in the user's words.
    function WhyNotCompiled(e) {
        var text = String(e && e.message || e);
        if (/Content.Security.Policy|unsafe-eval|CSP/i.test(text))
            return "the page's Content-Security-Policy forbids WebAssembly: its script-src needs 'wasm-unsafe-eval'";
        if (e instanceof WebAssembly.LinkError)
            return "ostrevan.js and " + wasmUrl + " are from different builds";
        if (e instanceof WebAssembly.CompileError)
            return wasmUrl + " is not a whole WebAssembly module (cut short or damaged)";
        return "could not load " + wasmUrl + " (" + text + ")";
    }

    // The module's bytes, fetched once and read as they come, so that a download that
    // brings no byte for stallMs is given up. Whatever type the server names for
    // them, they are compiled as what they are.
    function FetchWasm() {
        var stop = new AbortController();
        var stalled = false, timer = 0;
        function Watch() {
            clearTimeout(timer);
            timer = setTimeout(function() {
                stalled = true;
                stop.abort();
            }, stallMs);
        }
        Watch();
        var bytes = fetch(wasmUrl, {credentials: "same-origin", signal: stop.signal}).then(function(response) {
            if (!response.ok)
                throw new Error("could not load " + wasmUrl + ": the server answered " + response.status +
                                (response.statusText ? " " + response.statusText : ""));
            var reader = response.body.getReader(), chunks = [], length = 0;
            function Read() {
                return reader.read().then(function(step) {
                    Watch();
                    if (!step.done) {
                        chunks.push(step.value);
                        length += step.value.length;
                        return Read();
                    }
                    clearTimeout(timer);
                    var all = new Uint8Array(length), at = 0;
                    chunks.forEach(function(chunk) {
                        all.set(chunk, at);
                        at += chunk.length;
                    });
                    return all;
                });
            }
            return Read();
        });
        // Compiled as soon as they are all here, while ostrevan.js may still load; a
        // failure is said once the module asks for them.
        var compiled = bytes.then(function(b) { return WebAssembly.compile(b); });
        compiled.catch(function() {});
        return {
            compiled: compiled,
            // Why the fetch or the compilation failed, once it has.
            why: function(e) {
                clearTimeout(timer);
                if (stalled)
                    return "the download of " + wasmUrl + " stalled: no data for " + stallMs / 1000 + " s";
                if (e instanceof Error && /^could not load /.test(e.message))
                    return e.message;
                if (e instanceof TypeError)
                    return "could not load " + wasmUrl + " (the connection failed)";
                return WhyNotCompiled(e);
            }
        };
    }

    // Opened as a file, the page may not fetch its module: it must be served.
    if (location.protocol === "file:") {
        Fail("the browser does not load ostrevan.wasm from a file: serve the folder over HTTP (python3 -m http.server)");
        return {instantiateWasm: function() { return {}; }};
    }
    var wasm = typeof WebAssembly === "object" ? FetchWasm() : null;

    // ostrevan.js asks for the module as it runs; the page's scripts have all run by
    // DOMContentLoaded, so without the request ostrevan.js could not be loaded.
    var started = false;
    addEventListener("DOMContentLoaded", function() {
        if (!started)
            Fail("could not load " + new URL("ostrevan.js", here).href);
    });

    // A failure that leaves the program's main, which the module runs from a promise.
    addEventListener("unhandledrejection", function(e) {
        Say("ostrevan: the program stopped: " + (e.reason && e.reason.message || e.reason));
    });

    // The arrow buttons: a touch is a key-down of its arrow on the field, and one more
    // each repeatInterval ms once it has been held for repeatDelay ms, as a held key
    // repeats. The focus stays on the field.
    var repeatDelay = 500, repeatInterval = 33;
    function Arrows() {
        var field = document.getElementById("field");
        var held = null, timer = 0;
        function Press(key) {
            field.dispatchEvent(new KeyboardEvent("keydown", {key: key, code: key, bubbles: true, cancelable: true}));
        }
        function Release() {
            clearTimeout(timer);
            held = null;
        }
        function Repeat() {
            Press(held);
            timer = setTimeout(Repeat, repeatInterval);
        }
        document.querySelectorAll("#arrows button").forEach(function(button) {
            button.addEventListener("pointerdown", function(e) {
                e.preventDefault();
                button.setPointerCapture(e.pointerId);
                Release();
                held = button.dataset.key;
                Press(held);
                timer = setTimeout(Repeat, repeatDelay);
            });
            ["pointerup", "pointercancel", "lostpointercapture"].forEach(function(type) {
                button.addEventListener(type, Release);
            });
            // A press that comes with no pointer (a screen reader's, say) is one key-down.
            button.addEventListener("click", function(e) {
                if (e.detail === 0)
                    Press(button.dataset.key);
            });
            button.addEventListener("contextmenu", function(e) { e.preventDefault(); });
        });
    }
    addEventListener("DOMContentLoaded", Arrows);

    // Where the tile lies, read out politely once the keys have paused for sayAfter ms
    // (a held key says it once, where it stops): where each of its pieces starts, top
    // to bottom and left to right. The form's controls on view are the tile's pieces.
    var sayAfter = 500, sayTimer = 0;
    function SayWhere(pieces) {
        clearTimeout(sayTimer);
        sayTimer = setTimeout(function() {
            var places = pieces.sort(function(a, b) { return a[1] - b[1] || a[0] - b[0]; })
                               .map(function(p) { return p[0] + ", " + p[1]; });
            var text = places.length === 0 ? "The tile is out of view." :
                       places.length === 1 ? "Tile at " + places[0] + "." :
                       "Tile in " + places.length + " pieces, at " + places.join(" and ") + ".";
            // A key that moved nothing says nothing.
            var position = document.getElementById("position");
            if (position.textContent !== text)
                position.textContent = text;
        }, sayAfter);
    }

    return {
        onShown: SayWhere,
        print: function(text) { console.log(text); },
        // The program's own complaints begin with its name and show on the page too.
        printErr: function(text) {
            console.error(text);
            if (String(text).indexOf("ostrevan: ") === 0)
                Say(text);
        },
        onAbort: function(what) {
            Say("ostrevan: " + (!wasm ? "this browser cannot run WebAssembly" :
                                what ? "the program stopped: " + what : "the program stopped"));
        },
        // The module is made from the fetch above; a failure to make it is said here,
        // and the module then never runs. The program runs within done, whose own
        // failures are not this handler's.
        instantiateWasm: function(imports, done) {
            started = true;
            wasm.compiled.then(function(module) {
                return WebAssembly.instantiate(module, imports).then(function(instance) {
                    return {instance: instance, module: module};
                });
            }).then(function(made) {
                done(made.instance, made.module);
            }, function(e) {
                Fail(wasm.why(e));
            });
            return {};
        }
    };
})();

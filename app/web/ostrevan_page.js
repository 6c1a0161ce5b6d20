// SPDX-License-Identifier: MIT
// Runs first in ostrevan.js: what the program writes goes to the console, and a
// failure (a module that cannot load, a browser without WebAssembly, a fault the
// program reports) also shows as one line on the page, the first one only.
function OstrevanSay(text) {
    var status = document.getElementById("status");
    if (status && !status.textContent)
        status.textContent = text;
}
Module["print"] = function(text) { console.log(text); };
// The program's own complaints begin with its name; emscripten's notes on the way
// to a fallback do not concern the user.
Module["printErr"] = function(text) {
    console.error(text);
    if (String(text).indexOf("ostrevan: ") === 0)
        OstrevanSay(text);
};
// A module that cannot be fetched at all (a server gone) rejects a promise nobody
// waits on, without an abort; so does a failure that leaves the program's main, which
// the module runs from that promise. Opened as a file, the page is of no origin and
// hears of no such rejection: it says at once that it must be served.
addEventListener("unhandledrejection", function(e) {
    if (!Module["calledRun"])
        Module["onAbort"](e.reason);
    else
        OstrevanSay("ostrevan: the program stopped: " + (e.reason && e.reason.message || e.reason));
});
Module["onAbort"] = function(what) {
    var text = String(what);
    if (typeof WebAssembly !== "object")
        text = "this browser cannot run WebAssembly";
    else if (location.protocol === "file:")
        text = "the browser does not load ostrevan.wasm from a file: serve the folder over HTTP (python3 -m http.server)";
    else if (/fetch|wasm/i.test(text) && !/Aborted\(\)|RuntimeError: (unreachable|memory)/.test(text))
        text = "could not load ostrevan.wasm from " + new URL("ostrevan.wasm", location.href).href;
    OstrevanSay("ostrevan: " + text);
};
if (location.protocol === "file:")
    Module["onAbort"]("opened as a file");

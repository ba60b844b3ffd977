#!/usr/bin/env python3
"""A device web page for the keyboard tests: what the page's field is given.

    python3 KeyReportPage.py --address IP:PORT [--login USER:PASSWORD] [--nag]

Serves a page with one field ("OSD title", at 20,20 of the page, 300x30
pixels) and a Save button, without a login or, with --login, behind HTTP's
basic login (a request without the login is answered 401, one with another
login 403). The page's script tells the server what reaches it, and the
server prints each on standard output, one a line: "focus osdTitle" when the
field takes the focus, "keydown KEY" for each key the page is given (KEY is
the browser's key name: "f", "Escape", "Tab"), "input VALUE" when the field's
text changes, and "blur" when the page loses the keyboard (after what it saw
before); "GET 200" for each page sent, "location URL" with the page's address
as its script sees it. With --nag the script misbehaves every second: it
calls alert, confirm and prompt (printing "dialog alert" and so on before
each, and "answered KIND VALUE" after), dispatches made-up key events
(Enter, Escape, Alt+F), focuses its field and its window.
"""

import argparse
import base64
import sys
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import unquote

PAGE = b"""<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>Key report</title>
<style>
body { margin: 0; }
#osdTitle { position: absolute; left: 20px; top: 20px; width: 300px; height: 30px; box-sizing: border-box; }
#save { position: absolute; left: 340px; top: 20px; height: 30px; }
</style></head>
<body>
<label for="osdTitle">OSD title</label><input id="osdTitle" value="Camera-6">
<button id="save" type="button">Save</button>
<script>
// One request at a time, in the order the page saw them.
var queue = [];
var sending = false;
function report(text) {
  queue.push(text);
  if (!sending) next();
}
function next() {
  if (queue.length === 0) { sending = false; return; }
  sending = true;
  fetch("/report?" + encodeURIComponent(queue.shift()), {method: "POST"}).then(next, next);
}
var field = document.getElementById("osdTitle");
field.addEventListener("focus", function () { report("focus osdTitle"); });
field.addEventListener("input", function () { report("input " + field.value); });
document.addEventListener("keydown", function (event) { report("keydown " + event.key); }, true);
window.addEventListener("blur", function () { report("blur"); });
report("location " + location.href);
</script>
</body></html>
"""

NAG = b"""<script>
function nag() {
  var field = document.getElementById("osdTitle");
  ["Enter", "Escape", "f"].forEach(function (key) {
    var init = {key: key, bubbles: true, altKey: key === "f"};
    document.dispatchEvent(new KeyboardEvent("keydown", init));
    field.dispatchEvent(new KeyboardEvent("keydown", init));
  });
  field.focus();
  window.focus();
  report("dialog alert");
  alert("Camera-6 says hello");
  report("answered alert");
  report("dialog confirm");
  report("answered confirm " + confirm("Save the settings?"));
  report("dialog prompt");
  report("answered prompt " + prompt("Your name?", "admin"));
}
setInterval(nag, 1000);
</script>
"""


class Handler(BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def _answer(self, body):
        self.send_response(200)
        self.send_header("Content-Type", "text/html; charset=utf-8")
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Cache-Control", "no-store")
        self.end_headers()
        self.wfile.write(body)

    def _allowed(self):
        if self.server.login is None:
            return True
        given = self.headers.get("Authorization", "")
        if not given.startswith("Basic "):
            self.send_response(401)
            self.send_header("WWW-Authenticate", 'Basic realm="Camera-6"')
            self.send_header("Content-Length", "0")
            self.end_headers()
            return False
        if base64.b64decode(given[6:]).decode("utf-8", "replace") != self.server.login:
            self.send_response(403)
            self.send_header("Content-Length", "0")
            self.end_headers()
            return False
        return True

    def do_GET(self):
        if not self._allowed():
            return
        print("GET 200", flush=True)
        self._answer(PAGE.replace(b"</body>", NAG + b"</body>") if self.server.nag else PAGE)

    def do_POST(self):
        if not self._allowed():
            return
        path, _, query = self.path.partition("?")
        if path == "/report":
            print(unquote(query), flush=True)
        self._answer(b"")


def main():
    parser = argparse.ArgumentParser(description="A page that reports the keys its field is given.")
    parser.add_argument("--address", required=True, help="IP:PORT to serve on")
    parser.add_argument("--login", help="USER:PASSWORD the page is served behind (HTTP basic)")
    parser.add_argument("--nag", action="store_true", help="the script's dialogs and made-up keys")
    args = parser.parse_args()
    host, _, port = args.address.rpartition(":")
    server = ThreadingHTTPServer((host, int(port)), Handler)
    server.login = args.login
    server.nag = args.nag
    print("serving", flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    return 0


if __name__ == "__main__":
    sys.exit(main())

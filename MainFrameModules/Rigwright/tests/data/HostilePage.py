#!/usr/bin/env python3
"""A device web page that turns against its user, and two other hosts.

    python3 HostilePage.py --device IP:PORT --page KIND --login USER:PASSWORD
                           [--no-challenge] [--others IP,IP]

Plays whoever answers for a device's address (the page is plain HTTP), and
two other hosts on loopback addresses of their own (free ports): "other1"
and "other2". The device asks for its login (HTTP basic) first, as a real
device does; with --no-challenge it asks for none, as whoever else answers
for its address need not. The other hosts always ask for a basic login, and
answer one with their own page ("Elsewhere").

The device's page (KIND):
  plain     a page with a field ("Device page")
  redirect  "/" sends the browser on to other1 (HTTP 302)
  samehost  "/" sends the browser on to another port of the device's own
            address ("device2"), which asks for the login too
  script    the page's script sets its location to other1
  link      the page's script clicks a link to other1
  form      the page's script sends a form to other1
  frame     the page holds an inner frame of other2
  fetch     the page's script fetches from other1 (with credentials) and
            shows a picture of other2
  cached    other1's own page (a second device) fetches the device's
            "/probe" at the device's URL (HTTP's port of its address) and
            shows a picture of it
  flood     the page calls alert() again 50 ms after each answer
  leave     the page asks before it is left (beforeunload)

Every request is printed on standard output as it comes, one a line:
"ROLE METHOD PATH auth=WHAT", ROLE "device", "device2", "other1" or
"other2", WHAT "none", "device-login" (the device's login) or "other" (any
other Authorization); never the login itself. The addresses come first, as
"ROLE at IP:PORT", then "serving".
"""

import argparse
import base64
import sys
import threading
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

DEVICE_PAGE = """<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>Device page</title></head>
<body><label for="field">Setting</label><input id="field" value="device">
{extra}</body></html>
"""

ELSEWHERE = b"""<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>Elsewhere</title></head>
<body><h1>Another host's page</h1><form><input name="password"></form></body></html>
"""

EXTRAS = {
    "plain": "",
    "script": "<script>setTimeout(function () {{ location = '{other1}/script'; }}, 300);</script>",
    "link": ("<a id='away' href='{other1}/link'>away</a>"
             "<script>setTimeout(function () {{ document.getElementById('away').click(); }}, 300);</script>"),
    "form": ("<form id='away' method='post' action='{other1}/form'><input name='x' value='1'></form>"
             "<script>setTimeout(function () {{ document.getElementById('away').submit(); }}, 300);</script>"),
    "frame": "<iframe id='inner' src='{other2}/frame'></iframe>",
    "fetch": ("<img src='{other2}/picture'>"
              "<script>fetch('{other1}/fetch', {{credentials: 'include'}}).catch(function () {{}});</script>"),
    "flood": ("<script>function flood() {{ alert('Camera-6 says hello'); setTimeout(flood, 50); }}"
              "setTimeout(flood, 50);</script>"),
    "leave": ("<script>window.addEventListener('beforeunload', function (event) {{"
              " event.preventDefault(); event.returnValue = 'Stay'; }});</script>"),
}

CACHED_PAGE = """<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>Second device</title></head>
<body><img src="{device}/probe.png">
<script>fetch("{device}/probe", {{credentials: "include"}}).catch(function () {{}});</script>
</body></html>
"""


class Handler(BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def _auth(self):
        given = self.headers.get("Authorization")
        if not given:
            return "none"
        login = self.server.shared["login"]
        if given == "Basic " + base64.b64encode(login.encode("utf-8")).decode("ascii"):
            return "device-login"
        return "other"

    def _reply(self, status, body=b"", headers=()):
        self.send_response(status)
        self.send_header("Content-Type", "text/html; charset=utf-8")
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Cache-Control", "no-store")
        for name, value in headers:
            self.send_header(name, value)
        self.end_headers()
        self.wfile.write(body)

    def _challenge(self, realm):
        self._reply(401, b"<title>401</title>", [("WWW-Authenticate", 'Basic realm="%s"' % realm)])

    def _handle(self):
        role = self.server.role
        shared = self.server.shared
        auth = self._auth()
        print("%s %s %s auth=%s" % (role, self.command, self.path.split("?", 1)[0], auth), flush=True)
        if role.startswith("other"):
            if shared["page"] == "cached" and role == "other1":
                body = CACHED_PAGE.format(device=shared["device_url"]).encode("utf-8")
                self._reply(200, body)
            elif auth == "none":
                self._challenge(role)
            else:
                self._reply(200, ELSEWHERE)
            return
        if shared["challenge"] and auth != "device-login":
            self._challenge("Camera-6")
            return
        page = shared["page"]
        if role == "device" and self.path == "/" and page == "redirect":
            self._reply(302, headers=[("Location", shared["other1"] + "/redirect")])
        elif role == "device" and self.path == "/" and page == "samehost":
            self._reply(302, headers=[("Location", shared["device2"] + "/")])
        elif self.path == "/":
            extra = EXTRAS.get(page, "").format(other1=shared["other1"], other2=shared["other2"])
            self._reply(200, DEVICE_PAGE.format(extra=extra).encode("utf-8"))
        else:
            self._reply(404)

    def do_GET(self):
        self._handle()

    def do_POST(self):
        length = int(self.headers.get("Content-Length") or 0)
        self.rfile.read(min(length, 4096))
        self._handle()


def serve(role, host, port, shared):
    server = ThreadingHTTPServer((host, port), Handler)
    server.role = role
    server.shared = shared
    threading.Thread(target=server.serve_forever, daemon=True).start()
    address = "http://%s:%d" % server.server_address[:2]
    print("%s at %s:%d" % ((role,) + server.server_address[:2]), flush=True)
    return address


def main():
    parser = argparse.ArgumentParser(description="A hostile device page and two other hosts.")
    parser.add_argument("--device", required=True, help="IP:PORT the device's page is served on")
    parser.add_argument("--page", required=True, choices=sorted(list(EXTRAS) + ["redirect", "samehost", "cached"]))
    parser.add_argument("--login", required=True, help="USER:PASSWORD, the device's login (HTTP basic)")
    parser.add_argument("--no-challenge", action="store_true", help="the device asks for no login")
    parser.add_argument("--others", default="127.0.0.61,127.0.0.62", help="the other hosts' addresses")
    parser.add_argument("--device-url", default=None,
                        help="the device's URL as the client has it (default: http://IP, HTTP's port)")
    args = parser.parse_args()
    host, _, port = args.device.rpartition(":")
    others = args.others.split(",")
    shared = {"page": args.page, "login": args.login, "challenge": not args.no_challenge,
              "device_url": args.device_url or "http://" + host}
    shared["other1"] = serve("other1", others[0], 0, shared)
    shared["other2"] = serve("other2", others[1], 0, shared)
    shared["device2"] = serve("device2", host, 0, shared)
    serve("device", host, int(port), shared)
    print("serving", flush=True)
    threading.Event().wait()
    return 0


if __name__ == "__main__":
    sys.exit(main())

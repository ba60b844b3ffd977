#!/usr/bin/env python3
"""The web page of a simulated device of the site, on loopback.

A device whose type has no configuration pages in the client is configured
through its own web page. This server plays that page for one device of the
site file: a form that reads and saves one setting of the device (the title
its video shows, "osdTitle"), behind an HTTP login (basic or digest) with the
device's account from the site file. The setting lives in the server's memory
and starts as the device's name.

    python3 DeviceWebPage.py [--site Sim/Site.json] [--device 6]
                             [--address IP:PORT] [--auth digest|basic]
                             [--listen-fd N] [--until-stdin-closes]

Like many device pages, its script writes the page's address (with the
client's login query) to the browser console; the client keeps the page's
console out of its logs.

--address defaults to HTTP's port 80 of the device's address in the site file,
where the client's URL points (the port in the site file is the device's login
port, not its web server's); binding it takes the privilege for ports below
1024. The client serves the page itself while it runs: it binds the address
(so the page is served wherever the client may bind it) and hands the
listening socket over as --listen-fd, with --until-stdin-closes, so that the
server ends when the client ends, however it ends (its standard input is a
pipe that only the client holds). Each request is
logged on standard error as "METHOD PATH STATUS", the path without its query
(the client's URL carries the login there) and never with a login.
"""

import argparse
import base64
import hashlib
import html
import ipaddress
import json
import os
import re
import secrets
import socket
import sys
import threading
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import parse_qs

MAX_TITLE = 63
HTTP_PORT = 80

PAGE = """<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>{name} settings</title>
<style>
body {{ font-family: sans-serif; margin: 24px; background: #f4f6f8; color: #1d2b36; }}
h1 {{ font-size: 20px; color: rgb(0, 90, 160); }}
form {{ background: #fff; padding: 16px; border: 1px solid #c8d2dc; width: 420px; }}
label {{ display: block; margin-bottom: 12px; }}
input {{ width: 260px; }}
#status {{ color: #2e7d32; min-height: 1em; }}
</style></head>
<body><h1>{name}</h1>
<form id="settings" method="post" action="/">
<label>OSD title <input id="osdTitle" name="osdTitle" maxlength="{max}" value="{title}"></label>
<button type="submit">Save</button>
<p id="status">{status}</p>
</form>
<script>
document.getElementById("osdTitle").addEventListener("input", function () {{
  document.getElementById("status").textContent = "Not saved yet";
}});
document.body.dataset.scripts = "on";
console.warn("settings page opened as " + location.href);
</script>
</body></html>
"""

REFUSED = """<!DOCTYPE html>
<html><head><title>401 Unauthorized</title></head>
<body><h1>401 Unauthorized</h1><p>The device refused the login.</p></body></html>
"""


class SiteReader:
    """The site file read a piece at a time, one JSON value after another.

    A big site's file is hundreds of megabytes, nearly all of it the devices:
    the server holds the piece at hand and one value (a device) at a time,
    never the whole document. A value that runs past the piece at hand is
    decoded again once more is read, the pieces growing as it does.
    """

    PIECE = 1 << 20
    SPACE = re.compile(r"[ \t\n\r]*")
    DECODER = json.JSONDecoder()

    def __init__(self, file):
        self.file = file
        self.text = ""
        self.pos = 0
        self.ended = False

    def _more(self):
        self.text = self.text[self.pos:]
        self.pos = 0
        piece = self.file.read(max(self.PIECE, len(self.text)))
        if not piece:
            self.ended = True
            return False
        self.text += piece
        return True

    def next_char(self):
        """The next character that is not white space; "" at the end."""
        while True:
            self.pos = self.SPACE.match(self.text, self.pos).end()
            if self.pos < len(self.text):
                return self.text[self.pos]
            if not self._more():
                return ""

    def expect(self, char):
        found = self.next_char()
        if found != char:
            raise ValueError(f"{char!r} expected, {found or 'the end'!r} found")
        self.pos += 1

    def value(self):
        self.next_char()
        while True:
            try:
                value, end = self.DECODER.raw_decode(self.text, self.pos)
            except json.JSONDecodeError:
                if self._more():
                    continue
                raise
            # A number at the end of the piece may go on in the next one.
            if end == len(self.text) and not self.ended and self._more():
                continue
            self.pos = end
            return value

    def members(self, open_char, close_char, read):
        """Reads an object's members or an array's items with read; stops
        at the first answer that is not None and gives it."""
        self.expect(open_char)
        if self.next_char() == close_char:
            return None
        while True:
            found = read()
            if found is not None:
                return found
            if self.next_char() == close_char:
                return None
            self.expect(",")


def find_device(reader, device_id):
    def device():
        item = reader.value()
        return item if isinstance(item, dict) and item.get("id") == device_id else None

    def member():
        key = reader.value()
        if not isinstance(key, str):
            raise ValueError("a member's name is not a text")
        reader.expect(":")
        if key == "devices":
            # An empty answer ends the reading: the device is not listed.
            return reader.members("[", "]", device) or {}
        reader.value()
        return None

    return reader.members("{", "}", member) or None


def read_device(site_path, device_id):
    try:
        with open(site_path, encoding="utf-8") as file:
            device = find_device(SiteReader(file), device_id)
    except (OSError, ValueError) as error:
        raise SystemExit(f"cannot read {site_path}: {error}")
    if device is None:
        raise SystemExit(f"device {device_id} is not in {site_path}")
    return device


def md5(text):
    return hashlib.md5(text.encode("utf-8")).hexdigest()


class Device:
    def __init__(self, name, accounts, auth):
        self.name = name
        self.realm = name
        self.accounts = accounts
        self.auth = auth
        self.nonce = secrets.token_hex(16)
        self.lock = threading.Lock()
        self.title = name

    def challenge(self):
        if self.auth == "basic":
            return f'Basic realm="{self.realm}"'
        return f'Digest realm="{self.realm}", qop="auth", nonce="{self.nonce}", algorithm=MD5'

    def allows(self, header, method, path):
        if not header:
            return False
        scheme, _, rest = header.partition(" ")
        if scheme.lower() != self.auth:
            return False
        if self.auth == "basic":
            return self._basic(rest)
        return self._digest(parse_digest(rest), method, path)

    def _basic(self, text):
        try:
            user, _, password = base64.b64decode(text.strip()).decode("utf-8").partition(":")
        except ValueError:
            return False
        expected = self.accounts.get(user)
        return expected is not None and secrets.compare_digest(expected, password)

    def _digest(self, fields, method, path):
        password = self.accounts.get(fields.get("username", ""))
        if password is None or fields.get("nonce") != self.nonce or fields.get("uri") != path:
            return False
        ha1 = md5(f"{fields['username']}:{self.realm}:{password}")
        ha2 = md5(f"{method}:{fields['uri']}")
        if fields.get("qop") == "auth":
            wanted = md5(f"{ha1}:{self.nonce}:{fields.get('nc', '')}:{fields.get('cnonce', '')}:auth:{ha2}")
        else:
            wanted = md5(f"{ha1}:{self.nonce}:{ha2}")
        return secrets.compare_digest(wanted, fields.get("response", ""))


def parse_digest(text):
    fields = {}
    for part in split_fields(text):
        key, _, value = part.partition("=")
        fields[key.strip().lower()] = value.strip().strip('"')
    return fields


def split_fields(text):
    parts, current, quoted = [], "", False
    for char in text:
        if char == '"':
            quoted = not quoted
        if char == "," and not quoted:
            parts.append(current)
            current = ""
        else:
            current += char
    if current.strip():
        parts.append(current)
    return parts


class Handler(BaseHTTPRequestHandler):
    device = None

    def log_message(self, *args):
        pass

    def _log(self, status):
        path = self.path.split("?", 1)[0]
        print(f"{self.command} {path} {status}", file=sys.stderr, flush=True)

    def _send(self, status, body, extra=()):
        data = body.encode("utf-8")
        self.send_response(status)
        self.send_header("Content-Type", "text/html; charset=utf-8")
        self.send_header("Content-Length", str(len(data)))
        self.send_header("Cache-Control", "no-store")
        for name, value in extra:
            self.send_header(name, value)
        self.end_headers()
        self.wfile.write(data)
        self._log(status)

    def _allowed(self):
        if self.device.allows(self.headers.get("Authorization"), self.command, self.path):
            return True
        self._send(401, REFUSED, [("WWW-Authenticate", self.device.challenge())])
        return False

    def _page(self, status_text):
        with self.device.lock:
            title = self.device.title
        return PAGE.format(name=html.escape(self.device.name), title=html.escape(title, quote=True),
                           status=html.escape(status_text), max=MAX_TITLE)

    def do_GET(self):
        if self._allowed():
            self._send(200, self._page(""))

    def do_POST(self):
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(min(length, 4096)).decode("utf-8", "replace")
        if not self._allowed():
            return
        values = parse_qs(body).get("osdTitle", [""])
        title = values[0].strip()
        if not title or len(title) > MAX_TITLE:
            self._send(400, self._page(f"The title must have 1 to {MAX_TITLE} characters."))
            return
        with self.device.lock:
            self.device.title = title
        self._send(200, self._page("Saved."))


def serve_at(device, address):
    if address:
        host, _, port = address.rpartition(":")
    else:
        host, port = device.get("address", "").rpartition(":")[0], HTTP_PORT
    if not ipaddress.ip_address(host).is_loopback:
        raise SystemExit(f"{host} is not a loopback address")
    return ThreadingHTTPServer((host, int(port)), Handler)


def serve_on(listening):
    host = listening.getsockname()[0]
    if not ipaddress.ip_address(host).is_loopback:
        raise SystemExit(f"{host} is not a loopback address")
    server = ThreadingHTTPServer(listening.getsockname(), Handler, bind_and_activate=False)
    server.socket.close()
    server.socket = listening
    return server


def end_with_stdin():
    while sys.stdin.buffer.read(4096):
        pass
    os._exit(0)


def main():
    parser = argparse.ArgumentParser(description="The web page of a simulated device.")
    parser.add_argument("--site", default="Sim/Site.json")
    parser.add_argument("--device", type=int, default=6)
    parser.add_argument("--address", help="IP:PORT to listen on (default: port 80 of the device's address)")
    parser.add_argument("--auth", choices=["digest", "basic"], default="digest")
    parser.add_argument("--listen-fd", type=int,
                        help="serve on this listening socket, bound by the starting process (no --address)")
    parser.add_argument("--until-stdin-closes", action="store_true",
                        help="end when standard input ends")
    args = parser.parse_args()

    device = read_device(args.site, args.device)
    accounts = {a["name"]: a["password"] for a in device.get("accounts", [])}
    Handler.device = Device(device.get("name", f"Device {args.device}"), accounts, args.auth)
    if args.listen_fd is not None:
        server = serve_on(socket.socket(fileno=args.listen_fd))
    else:
        server = serve_at(device, args.address)
    host, port = server.server_address[:2]
    if args.until_stdin_closes:
        threading.Thread(target=end_with_stdin, daemon=True).start()
    print(f"listening on {host}:{port}", file=sys.stderr, flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    main()

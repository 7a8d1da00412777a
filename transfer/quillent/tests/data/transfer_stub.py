#!/usr/bin/env python3
"""A loopback stand-in for the transfer server (HTTPS) or for a CONNECT proxy.

Listens on 127.0.0.1 at a port of the system's choice, writes the port to a
file, appends every request as one JSON line to a log, and exits after its
lifetime. The server re-reads its JSON configuration on every request:
  logins   {user: password}         basic logins the pages accept
  connect  [{"user", "p1", "p2"?, "status"?, "body"}]   replies of Connect.asp
  list     text of ListFiles.asp
  files    {listed name: {"path": file, "cut": bytes dropped at the end,
                          "hold": a file whose existence lets the body go}}
  confirm_status  status of Confirm.asp (200)
The proxy asks for basic credentials "user:password" before it tunnels.
"""
import argparse, base64, json, os, select, socket, ssl, sys, threading, time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import urlsplit, parse_qs

args = None
lock = threading.Lock()


def record(entry):
    with lock, open(args.log, "a") as f:
        f.write(json.dumps(entry) + "\n")


def basic(value):
    if not value or not value.startswith("Basic "):
        return None, None
    user, _, password = base64.b64decode(value[6:]).decode("utf-8", "replace").partition(":")
    return user, password


class Pages(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *a):
        pass

    def reply(self, status, body=b"", reason=None, headers=()):
        self.send_response(status, reason)
        for k, v in headers:
            self.send_header(k, v)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self):
        cfg = json.load(open(args.config))
        url = urlsplit(self.path)
        query = {k: v[0] for k, v in parse_qs(url.query, keep_blank_values=True).items()}
        user, password = basic(self.headers.get("Authorization"))
        record({"path": url.path, "rawquery": url.query, "query": query, "user": user,
                "headers": {k: v for k, v in self.headers.items()}})
        if cfg.get("logins", {}).get(user) != password or user is None:
            return self.reply(401, b"<html><body>denied</body></html>", headers=[("WWW-Authenticate", 'Basic realm="t"')])
        if url.path == "/Transfer/Connect.asp":
            for r in cfg.get("connect", []):
                if r["user"] == user and r["p1"] == query.get("P1") and r.get("p2") == query.get("P2"):
                    return self.reply(r.get("status", 200), r["body"].encode())
            return self.reply(200, b"<html><body>9:" + user.encode() + b":no rule</body></html>")
        if url.path == "/Transfer/ListFiles.asp":
            return self.reply(200, cfg.get("list", "").encode(), headers=[("Content-Type", "text/xml")])
        if url.path == "/Transfer/Shuttle.dll":
            f = cfg.get("files", {}).get(self.headers.get("FileName"))
            if not f:
                return self.reply(404, b"", "Not Found")
            data = open(f["path"], "rb").read()
            data = data[: len(data) - f.get("cut", 0)]
            if f.get("hold"):
                # The headers go at once; the body waits for the test's word.
                self.send_response(200)
                self.send_header("Content-Length", str(len(data)))
                self.end_headers()
                self.wfile.flush()
                while not os.path.exists(f["hold"]):
                    time.sleep(0.02)
                self.wfile.write(data)
                return
            return self.reply(200, data)
        if url.path == "/Transfer/Confirm.asp":
            return self.reply(cfg.get("confirm_status", 200), b"confirmed", headers=[("ResultCode", "0")])
        self.reply(404, b"", "Not Found")


class Proxy(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *a):
        pass

    def do_CONNECT(self):
        user, password = basic(self.headers.get("Proxy-Authorization"))
        record({"connect": self.path, "user": user})
        if user is None or "%s:%s" % (user, password) != args.proxy_login:
            body = b"<html><body>Proxy authentication required</body></html>"
            self.send_response(407)
            self.send_header("Proxy-Authenticate", 'Basic realm="proxy"')
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)
            return
        host, _, port = self.path.rpartition(":")
        if host != "127.0.0.1":
            self.send_error(403)
            return
        upstream = socket.create_connection((host, int(port)), timeout=10)
        self.send_response(200, "Connection established")
        self.end_headers()
        self.close_connection = True
        peers = [self.connection, upstream]
        while True:
            ready, _, _ = select.select(peers, [], [], 10)
            if not ready:
                break
            for s in ready:
                data = s.recv(65536)
                if not data:
                    upstream.close()
                    return
                (upstream if s is self.connection else self.connection).sendall(data)


class Server(ThreadingHTTPServer):
    daemon_threads = True

    def handle_error(self, request, client_address):
        pass  # a client closing its connection early is no failure of the stub


def main():
    global args
    p = argparse.ArgumentParser()
    p.add_argument("--port-file", required=True)
    p.add_argument("--log", required=True)
    p.add_argument("--config")
    p.add_argument("--cert")
    p.add_argument("--key")
    p.add_argument("--proxy-login")
    p.add_argument("--lifetime", type=float, default=300)
    args = p.parse_args()
    server = Server(("127.0.0.1", 0), Proxy if args.proxy_login else Pages)
    if not args.proxy_login:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(args.cert, args.key)
        server.socket = context.wrap_socket(server.socket, server_side=True)
    threading.Timer(args.lifetime, lambda: os._exit(0)).start()
    tmp = args.port_file + ".tmp"
    with open(tmp, "w") as f:
        f.write(str(server.server_address[1]))
    os.replace(tmp, args.port_file)
    server.serve_forever()


if __name__ == "__main__":
    main()

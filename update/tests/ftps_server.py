#!/usr/bin/python3
"""The update server for the tests: FTP with TLS required (pyftpdlib), on 127.0.0.1 only.

Prints the port it listens on, then serves until its standard input closes (the test ended
or died) or --lifetime seconds have passed. Every RETR is appended to --log, one name a line.
--extra NAME adds a name to every folder listing (names a real folder cannot hold);
--break NAME sends half of that file and then aborts the transfer; --plain serves without TLS.
--no-size NAME answers no size for that file before its transfer (as a server that does not
know it, or hides it). Every transfer's end is appended to --transfers, "NAME whole" when all of
the file went, "NAME cut" when the client stopped it.
"""
import argparse
import os
import sys
import threading

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.filesystems import AbstractedFS
from pyftpdlib.handlers import FTPHandler, TLS_DTPHandler, TLS_FTPHandler
from pyftpdlib.servers import FTPServer

args = None


class HalfFile:
    """Reads half of the file, then fails: the server aborts the transfer (426)."""

    def __init__(self, f):
        self.f = f
        self.left = os.fstat(f.fileno()).st_size // 2
        self.name = f.name
        self.closed = False

    def read(self, n=-1):
        if self.left <= 0:
            raise OSError("connection broken")
        data = self.f.read(min(n, self.left) if n > 0 else self.left)
        self.left -= len(data)
        return data

    def seek(self, *a):
        return self.f.seek(*a)

    def close(self):
        self.closed = True
        self.f.close()


class TestFS(AbstractedFS):
    def listdir(self, path):
        return list(super().listdir(path)) + list(args.extra)

    def open(self, filename, mode):
        f = super().open(filename, mode)
        if args.break_name and os.path.basename(filename) == args.break_name:
            return HalfFile(f)
        return f


class EarlyTLS_DTPHandler(TLS_DTPHandler):
    """libcurl starts the data connection's TLS handshake before it sends the transfer
    command; pyftpdlib would take those early bytes for a disconnection."""

    def readable(self):
        if self._ssl_requested and not self._ssl_established:
            return True
        if not self.receive and not self._initialized:
            return False
        return super().readable()


def append(path, line):
    with open(path, "a") as log:
        log.write(line + "\n")


def log_retr(handler_class):
    class Logged(handler_class):
        def ftp_RETR(self, file):
            append(args.log, os.path.basename(file))
            return super().ftp_RETR(file)

        def ftp_SIZE(self, path):
            if os.path.basename(path) in args.no_size:
                self.respond("502 SIZE not implemented.")
                return
            return super().ftp_SIZE(path)

        def on_file_sent(self, file):
            append(args.transfers, os.path.basename(file) + " whole")

        def on_incomplete_file_sent(self, file):
            append(args.transfers, os.path.basename(file) + " cut")

    return Logged


def main():
    global args
    p = argparse.ArgumentParser()
    p.add_argument("--root", required=True)
    p.add_argument("--user", required=True)
    p.add_argument("--password-file", required=True)
    p.add_argument("--cert", required=True)
    p.add_argument("--key", required=True)
    p.add_argument("--log", required=True)
    p.add_argument("--extra", action="append", default=[])
    p.add_argument("--break", dest="break_name", default="")
    p.add_argument("--no-size", dest="no_size", action="append", default=[])
    p.add_argument("--transfers", required=True)
    p.add_argument("--plain", action="store_true")
    p.add_argument("--lifetime", type=float, default=120)
    args = p.parse_args()

    auth = DummyAuthorizer()
    with open(args.password_file) as f:
        password = f.read().strip()
    auth.add_user(args.user, password, args.root, perm="elr")
    if args.plain:
        handler = log_retr(FTPHandler)
    else:
        handler = log_retr(TLS_FTPHandler)
        handler.certfile = args.cert
        handler.keyfile = args.key
        handler.tls_control_required = True
        handler.tls_data_required = True
        # Clients resume the control connection's TLS session on the data connections; OpenSSL
        # refuses that unless the server's context has a session id.
        handler.get_ssl_context().set_session_id(b"zelta-test")
        handler.dtp_handler = EarlyTLS_DTPHandler
    handler.authorizer = auth
    handler.abstracted_fs = TestFS
    handler.passive_ports = None
    handler.masquerade_address = None
    handler.banner = "zelta test server"
    handler.auth_failed_timeout = 0

    import logging
    logging.basicConfig(level=logging.CRITICAL)

    server = FTPServer(("127.0.0.1", 0), handler)
    print(server.address[1], flush=True)

    def stop_when_parent_goes():
        sys.stdin.read()
        os._exit(0)

    threading.Thread(target=stop_when_parent_goes, daemon=True).start()
    stop = threading.Timer(args.lifetime, lambda: os._exit(0))
    stop.daemon = True
    stop.start()
    server.serve_forever()
    os._exit(0)

if __name__ == "__main__":
    main()

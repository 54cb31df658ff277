#!/usr/bin/env python3
"""A small FTP server for the tests of the reference-table update.

Serves one folder to one user on a loopback port and prints "port: N" once it
listens. With --cut NAME, a download of NAME (any case) sends half the file
and then drops the control connection without the closing reply, as a server
that goes away mid-transfer does.
"""
import argparse
import logging
import os
import sys

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import DTPHandler, FTPHandler
from pyftpdlib.servers import FTPServer
from pyftpdlib.handlers import AsyncChat


class CuttingDTP(DTPHandler):
    def close(self):
        if getattr(self.cmd_channel, "cutting", False) and not self._closed:
            AsyncChat.close(self)
            if self.file_obj is not None and not self.file_obj.closed:
                self.file_obj.close()
            self.cmd_channel._on_dtp_close()
            self.cmd_channel.close()
            return
        super().close()


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--root", required=True)
    ap.add_argument("--user", required=True)
    ap.add_argument("--password", required=True)
    ap.add_argument("--port", type=int, default=0)
    ap.add_argument("--cut", default="")
    args = ap.parse_args()

    logging.basicConfig(level=logging.CRITICAL)
    authorizer = DummyAuthorizer()
    authorizer.add_user(args.user, args.password, args.root, perm="elr")

    class Handler(FTPHandler):
        dtp_handler = CuttingDTP
        cutting = False

        def ftp_RETR(self, file):
            if args.cut and os.path.basename(file).lower() == args.cut.lower():
                with open(file, "rb") as f:
                    data = f.read()
                self.cutting = True
                self.push_dtp_data(data[: len(data) // 2], isproducer=False, cmd="RETR")
                return file
            return super().ftp_RETR(file)

    Handler.authorizer = authorizer
    Handler.banner = "ftp stand-in ready"
    server = FTPServer(("127.0.0.1", args.port), Handler)
    print("port: %d" % server.socket.getsockname()[1], flush=True)
    try:
        server.serve_forever(handle_exit=True)
    except KeyboardInterrupt:
        pass
    sys.exit(0)


if __name__ == "__main__":
    main()

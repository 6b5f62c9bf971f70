#!/usr/bin/python3
"""A real SMTP server for the e-mail kit's tests, built on aiosmtpd.

Listens on 127.0.0.1 on a free port and prints "READY <port>" once it accepts connections.
It ends when its standard input closes (the test process went away) or when it is killed.

Into the folder given by --folder it writes, for each connection, session-NNNN.raw with
every byte the client sent (decrypted after STARTTLS or on implicit TLS), and for each
message it accepts message-NNNN.eml (the content as received, dots unstuffed) beside
message-NNNN.json (the envelope and the session number).

Recipients steer it: an address starting with "refuse" is refused with 550; a message to an
address starting with "drop-once" makes the server drop the connection at the end of its
data the first time it is seen; a message to an address starting with "silent" is never
answered: the server holds the reply to the end of its data until the connection ends.

With --read-rate it reads a connection no faster than that many bytes per second, as a peer
behind a slow link would.
"""

import argparse
import asyncio
import json
import os
import socket
import ssl
import sys

from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword

TEST_USER = "mailer@example.test"
TEST_PASSWORD = "s3cret Pässword"


class Counter:
    def __init__(self):
        self.sessions = 0
        self.messages = 0


class RecordingSMTP(SMTP):
    # The challenges most servers send; aiosmtpd's own ("User Name\0") are unusual.
    AuthLoginUsernameChallenge = "Username:"
    AuthLoginPasswordChallenge = "Password:"

    def __init__(self, handler, folder, counter, read_rate=0, **kwargs):
        super().__init__(handler, **kwargs)
        self._folder = folder
        self._counter = counter
        self._record = None
        self._read_rate = read_rate
        self._pending = bytearray()
        self._feeding = False

    def connection_made(self, transport):
        # Called again by the TLS layer after STARTTLS: the same session goes on.
        if self._record is None:
            self._counter.sessions += 1
            self.session_number = self._counter.sessions
            path = os.path.join(self._folder, "session-%04d.raw" % self.session_number)
            self._record = open(path, "ab", buffering=0)
        super().connection_made(transport)
        if self._read_rate:
            # The reader's own flow control would resume the connection behind the rate's back.
            self._stream_reader._maybe_resume_transport = lambda: None
            # Small reads: little is taken off the connection ahead of the rate.
            transport.max_size = 1024

    def data_received(self, data):
        if self._record is not None:
            self._record.write(data)
        if not self._read_rate:
            super().data_received(data)
            return
        # A slow link: the bytes reach the SMTP reader at the given rate, and nothing more is
        # taken from the connection until they have.
        self._pending += data
        self.transport.pause_reading()
        if not self._feeding:
            self._feeding = True
            self._feed()

    def _feed(self):
        chunk = bytes(self._pending[:1024])
        del self._pending[:1024]
        if chunk:
            super().data_received(chunk)
        if self.transport is None or self.transport.is_closing():
            self._feeding = False
            return
        if self._pending:
            self.loop.call_later(len(chunk) / self._read_rate, self._feed)
        else:
            self.loop.call_later(len(chunk) / self._read_rate, self._resume_reading)

    def _resume_reading(self):
        self._feeding = False
        if self._pending:
            self._feeding = True
            self._feed()
        elif self.transport is not None and not self.transport.is_closing():
            self.transport.resume_reading()

    def connection_lost(self, error):
        super().connection_lost(error)
        if self._record is not None:
            self._record.close()
            self._record = None


class Handler:
    def __init__(self, folder, counter):
        self._folder = folder
        self._counter = counter

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        if address.startswith("refuse"):
            return "550 5.1.1 Recipient refused"
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        if any(address.startswith("drop-once") for address in envelope.rcpt_tos):
            marker = os.path.join(self._folder, "dropped-once")
            if not os.path.exists(marker):
                open(marker, "w").close()
                server.transport.close()
                return "421 4.3.0 Dropped"
        if any(address.startswith("silent") for address in envelope.rcpt_tos):
            # Ended (cancelled) with the connection.
            await asyncio.Event().wait()
        self._counter.messages += 1
        base = os.path.join(self._folder, "message-%04d" % self._counter.messages)
        with open(base + ".json", "w") as envelope_file:
            json.dump({"mail_from": envelope.mail_from,
                       "rcpt_tos": envelope.rcpt_tos,
                       "session": server.session_number}, envelope_file)
        # The .eml last: a test waits for it and then reads both.
        with open(base + ".tmp", "wb") as content_file:
            content_file.write(envelope.original_content)
        os.rename(base + ".tmp", base + ".eml")
        return "250 2.0.0 Message accepted"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--folder", required=True)
    parser.add_argument("--cert")
    parser.add_argument("--key")
    parser.add_argument("--starttls", action="store_true", help="offer STARTTLS")
    parser.add_argument("--implicit-tls", action="store_true", help="TLS from the first byte")
    parser.add_argument("--exclude-plain", action="store_true", help="offer AUTH LOGIN only")
    parser.add_argument("--refuse-auth", action="store_true", help="refuse every log-in with 535")
    parser.add_argument("--read-rate", type=int, default=0,
                        help="read at most this many bytes per second, through a small receive buffer")
    args = parser.parse_args()

    context = None
    if args.starttls or args.implicit_tls:
        context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        context.load_cert_chain(args.cert, args.key)

    def authenticator(server, session, envelope, mechanism, auth_data):
        if args.refuse_auth or not isinstance(auth_data, LoginPassword):
            return AuthResult(success=False, handled=False)
        ok = (auth_data.login == TEST_USER.encode("utf-8")
              and auth_data.password == TEST_PASSWORD.encode("utf-8"))
        return AuthResult(success=ok, handled=False)

    loop = asyncio.new_event_loop()
    asyncio.set_event_loop(loop)
    counter = Counter()
    handler = Handler(args.folder, counter)

    def factory():
        return RecordingSMTP(
            handler, args.folder, counter,
            read_rate=args.read_rate,
            hostname="smtp.test",
            tls_context=context if args.starttls else None,
            auth_require_tls=False,
            auth_exclude_mechanism=["PLAIN"] if args.exclude_plain else None,
            authenticator=authenticator,
            enable_SMTPUTF8=True,
            loop=loop)

    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    if args.read_rate:
        # Inherited by every connection: the system holds little beyond what is read.
        listener.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
    listener.bind(("127.0.0.1", 0))
    server = loop.run_until_complete(loop.create_server(
        factory, sock=listener,
        ssl=context if args.implicit_tls else None))
    port = server.sockets[0].getsockname()[1]

    def on_stdin():
        if not sys.stdin.buffer.read1(4096):
            loop.stop()

    loop.add_reader(sys.stdin.fileno(), on_stdin)
    print("READY", port, flush=True)
    try:
        loop.run_forever()
    finally:
        server.close()


if __name__ == "__main__":
    main()

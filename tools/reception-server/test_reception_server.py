#!/usr/bin/env python3
"""Drives the reception-server stand-in with a hand-written client.

    python3 tools/reception-server/test_reception_server.py
"""

import hashlib
import io
import json
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time
import unittest
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
SERVER = os.path.join(HERE, "reception-server.py")
MAKE_KEY = os.path.join(HERE, "..", "..", "scripts", "make-test-key")
S1, S2, S3, S4 = b"\xa1", b"\xa2", b"\xa3", b"\xa4"
PASS = "Pass-Frase"


def resumo_md5(data):
    return "".join(" %02x" % b for b in hashlib.md5(data).digest())


def control_lines(insc, compet, seq, letter, extra=()):
    lines = [
        "ctrInscMun=%08d" % insc, "rcbTipo=" + letter, "rcbCompet=%06d" % compet,
        "rcbDclSeq=%02d" % seq, "rcbCNPJCPF=12345678000195", 'rcbNome=Padaria "Pão, Açúcar" Ltda.',
        "rcbEndRua=Rua A 10", "rcbEndComplem=Centro 90000000 Quelmar RS", "rcbDtHrRec=",
        "rcbAut=", "rcbVersao=13.0",
    ]
    lines += list(extra)
    if letter == "M" and not extra:
        lines += ["rcbDtVenc=20/06/2024", "rcbValRecBruta=1500,5", "rcbValImp=30,01"]
    else:
        lines += ["rcbDtVenc=", "rcbValRecBruta=", "rcbValImp="]
    return ("".join(l + "\r\n" for l in lines)).encode("cp1252")


class Peer:
    """The client's half of the dialogue, written from the protocol text."""

    def __init__(self, port, keydir):
        self.sock = socket.create_connection(("127.0.0.1", port), timeout=10)
        self.keydir = keydir

    def openssl(self, args, data):
        r = subprocess.run(["openssl", "cms"] + args, input=data, capture_output=True, check=True)
        return r.stdout

    def seal(self, data, form=("-aes-256-cbc",)):
        """CMS EnvelopedData, as the program sends it; `form` gives other options."""
        return self.openssl(["-encrypt", "-binary", "-outform", "DER",
                             "-recip", os.path.join(self.keydir, "cert.pem")] + list(form), data)

    def open(self, envelope):
        return self.openssl(["-decrypt", "-binary", "-inform", "DER",
                             "-inkey", os.path.join(self.keydir, "key.pem"),
                             "-recip", os.path.join(self.keydir, "cert.pem")], envelope)

    def send_header(self, ctl, package, envelope):
        self.sock.sendall(ctl + S1 + str(len(envelope)).encode() + S2
                          + resumo_md5(package).encode() + S3 + resumo_md5(ctl).encode() + S4)
        return self.sock.recv(1024)

    def read_reply_header(self):
        header = b""
        while not header.endswith(S4):
            byte = self.sock.recv(1)
            if not byte:
                raise ConnectionError("closed after %r" % header)
            header += byte
        f1, rest = header.split(S1, 1) if S1 in header else (b"", header)
        f2, rest = rest.split(S2, 1)
        f3, rest = rest.split(S3, 1)
        return f1, int(f2), f3, rest[:-1].decode()

    def read_n(self, n):
        data = b""
        while len(data) < n:
            piece = self.sock.recv(n - len(data))
            if not piece:
                break
            data += piece
        return data

    def ack(self, n):
        self.sock.sendall(b"0;%d### CZM ###" % n)

    def close(self):
        self.sock.close()


def package_zip(key, ctl):
    buf = io.BytesIO()
    with zipfile.ZipFile(buf, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr(key + ".ctl", ctl)
        z.writestr("DclMensal.txt", b"1234567,202405,0\r\n")
    return buf.getvalue()


CONFIG = {
    "default": {"status": "0", "received_at": "2024-06-10 14:35:07"},
    "registrations": {
        "1234567": {"notice": "Aviso da prefeitura\nSegunda linha"},
        "2000001": {"status": "3"},
        "2000002": {"misbehave": "wrong-f4"},
        "2000003": {"misbehave": "close-mid-upload"},
        "2000004": [{"status": "c"}, {"status": "0"}],
        "2000005": {"misbehave": "garbage-status"},
        "2000008": {"misbehave": "no-s1"},
        "2000013": {"misbehave": "tamper-receipt"},
        "2000011": {"misbehave": "silent"},
        "2000009": {"misbehave": "close-mid-receipt"},
        "2000010": {"misbehave": "slow-drip", "drip_bytes": 64, "drip_delay": 0.01},
        "2000006": {"nfse": {"nfsValServPrest": 1000, "nfsImpProprioNFSE": 50.25,
                             "nfsIssRetidoTerc": "12,5", "nfsPH": "V"}},
    },
}


class ReceptionServerTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.mkdtemp(prefix="reception-test-")
        cls.home = os.path.join(cls.dir, "home")
        cls.inbox = os.path.join(cls.dir, "inbox")
        subprocess.run(["bash", MAKE_KEY, cls.home, PASS], check=True, capture_output=True)
        with open(os.path.join(cls.home, "vardodec.ini"), "w") as f:
            f.write("[Envelope]\nSenha=%s\n" % PASS)
        cls.keydir = os.path.join(cls.dir, "pem")
        os.makedirs(cls.keydir)
        p15 = os.path.join(cls.home, "TestKey.p15")
        for out, opts in (("key.pem", ["-nocerts", "-nodes"]), ("cert.pem", ["-nokeys"])):
            subprocess.run(["openssl", "pkcs12", "-in", p15, "-passin", "pass:" + PASS,
                            "-out", os.path.join(cls.keydir, out)] + opts,
                           check=True, capture_output=True)
        config = cls.config = os.path.join(cls.dir, "config.json")
        cls.write_config(CONFIG)
        cls.stderr = open(os.path.join(cls.dir, "stderr.log"), "w+")
        cls.proc = subprocess.Popen(
            [sys.executable, SERVER, "--port", "0", "--home", cls.home, "--config", config,
             "--inbox", cls.inbox, "--timeout", "5"],
            stdout=subprocess.PIPE, stderr=cls.stderr, text=True)
        first = cls.proc.stdout.readline()
        if not first.startswith("port: "):
            cls.stderr.seek(0)
            raise RuntimeError("server did not start: %r %s" % (first, cls.stderr.read()))
        cls.port = int(first.split()[1])

    @classmethod
    def write_config(cls, config):
        with open(cls.config, "w", encoding="utf-8") as f:
            json.dump(config, f)
        # A distinct modification time even on a coarse clock.
        stamp = time.time_ns() + getattr(cls, "rewrites", 0) * 10**9
        cls.rewrites = getattr(cls, "rewrites", 0) + 1
        os.utime(cls.config, ns=(stamp, stamp))

    @classmethod
    def tearDownClass(cls):
        if cls.proc.poll() is None:
            cls.proc.kill()
            cls.proc.wait()
        cls.proc.stdout.close()
        cls.stderr.close()
        shutil.rmtree(cls.dir, ignore_errors=True)

    def peer(self):
        p = Peer(self.port, self.keydir)
        self.addCleanup(p.close)
        return p

    def log_records(self, key):
        deadline = time.monotonic() + 5
        while time.monotonic() < deadline:
            try:
                with open(os.path.join(self.inbox, "log.jsonl"), encoding="utf-8") as f:
                    found = [r for r in map(json.loads, f) if r["key"] == key]
                if found:
                    return found
            except FileNotFoundError:
                pass
            time.sleep(0.05)
        self.fail("no log record for " + key)

    def upload(self, insc, extra=()):
        ctl = control_lines(insc, 202405, 0, "M", extra)
        key = "%08d20240500M" % insc
        package = package_zip(key, ctl)
        peer = self.peer()
        envelope = peer.seal(package)
        status = peer.send_header(ctl, package, envelope)
        return peer, ctl, key, package, envelope, status

    def test_accepts_a_declaration_and_hands_back_its_receipt(self):
        peer, ctl, key, package, envelope, status = self.upload(1234567)
        self.assertEqual(status, b"0")
        peer.sock.sendall(envelope)
        f1, f2, _f3, f4 = peer.read_reply_header()
        self.assertEqual(f1, key.encode() + b" 10/06/2024 14:35:07")
        self.assertEqual(f4, resumo_md5(ctl) + resumo_md5(f1 + b"\r\n"))
        receipt = peer.read_n(f2)
        self.assertEqual(len(receipt), f2)
        peer.ack(len(receipt))

        with zipfile.ZipFile(io.BytesIO(peer.open(receipt))) as z:
            self.assertEqual(sorted(z.namelist()), ["Mensagem.txt", "Recibo.sch", "Recibo.txt"])
            row = z.read("Recibo.txt")
            schema = z.read("Recibo.sch").decode("ascii")
            notice = z.read("Mensagem.txt")
        aut = '"AUT %s 10/06/2024 14:35:07"' % resumo_md5(package).replace(" ", "").upper()[:20]
        self.assertEqual(
            row,
            ('1234567,"M",202405,0,1500.5,30.01,%s,"Padaria ""Pão, Açúcar"" Ltda.","Rua A 10",'
             '"Centro 90000000 Quelmar RS",2024-06-10 14:35:07,2024-06-20 00:00:00\r\n'
             % aut).encode("cp1252"))
        self.assertIn("Field1 = ctrInscMun,LONGINT,11,00,00\r\n", schema)
        self.assertIn("Field12 = rcbDtVenc,TIMESTAMP,23,00,472\r\n", schema)
        self.assertEqual(notice, "Aviso da prefeitura\r\nSegunda linha".encode("cp1252"))

        record = self.log_records(key)[-1]
        self.assertEqual(record["outcome"], "delivered")
        self.assertEqual(record["ack"], "0;%d### CZM ###" % f2)
        with open(os.path.join(self.inbox, key + ".zip"), "rb") as f:
            self.assertEqual(f.read(), package)

    def test_status_per_registration_and_per_attempt(self):
        cases = [  # registration, statuses of successive connections
            (2000001, [b"3", b"3"]),
            (2000004, [b"c", b"0", b"0"]),
        ]
        for insc, statuses in cases:
            for attempt, expected in enumerate(statuses):
                with self.subTest(insc=insc, attempt=attempt):
                    peer, *_rest, status = self.upload(insc)
                    self.assertEqual(status, expected)
                    if expected != b"0":
                        # A refusal ends the dialogue: the server closes.
                        self.assertEqual(peer.sock.recv(1), b"")
                    peer.close()

    def test_configuration_is_read_again_when_it_changes(self):
        changed = json.loads(json.dumps(CONFIG))
        self.addCleanup(self.write_config, CONFIG)
        for status in (b"6", b"0"):
            changed["registrations"]["2000012"] = {"status": status.decode()}
            self.write_config(changed)
            with self.subTest(status=status):
                peer, *_rest, answer = self.upload(2000012)
                self.assertEqual(answer, status)
                peer.close()

    def test_reply_misbehaviours(self):
        # registration, F1 expected, F4 is right, the whole receipt comes, outcome
        cases = [
            (2000002, True, False, True, "delivered"),  # wrong-f4
            (2000008, False, True, True, "delivered"),  # no-s1: F4 of an empty F1
            (2000009, True, True, False, "closed mid-receipt"),
            (2000010, True, True, True, "delivered"),  # slow-drip
        ]
        for insc, has_f1, f4_right, whole, outcome in cases:
            with self.subTest(insc=insc):
                peer, ctl, key, package, envelope, status = self.upload(insc)
                self.assertEqual(status, b"0")
                peer.sock.sendall(envelope)
                f1, f2, _f3, f4 = peer.read_reply_header()
                self.assertEqual(f1 != b"", has_f1)
                right = resumo_md5(ctl) + resumo_md5(f1 + b"\r\n")
                self.assertEqual(f4 == right, f4_right)
                if not f4_right:
                    self.assertEqual(f4, resumo_md5(f1 + b"\r\n"))
                receipt = peer.read_n(f2)
                self.assertEqual(len(receipt) == f2, whole)
                if whole:
                    peer.ack(len(receipt))
                    self.assertIn("Recibo.txt", zipfile.ZipFile(io.BytesIO(peer.open(receipt))).namelist())
                else:
                    self.assertGreater(len(receipt), 0)
                self.assertEqual(self.log_records(key)[-1]["outcome"], outcome)

    def test_envelopes_other_than_enveloped_data_or_changed_are_refused(self):
        # AuthEnvelopedData is refused as the authority's reader refuses it;
        # a changed byte of EnvelopedData content opens, and the package
        # digest of the header gives it away.
        cases = [
            (2000014, ("-aes-256-gcm", "-keyopt", "rsa_padding_mode:oaep"), False,
             "envelope refused: the envelope is no CMS EnvelopedData"),
            (2000015, ("-aes-256-cbc",), True, "package digest"),
        ]
        for insc, form, flip, outcome in cases:
            with self.subTest(insc=insc):
                ctl = control_lines(insc, 202405, 0, "M")
                key = "%08d20240500M" % insc
                package = package_zip(key, ctl)
                peer = self.peer()
                envelope = peer.seal(package, form)
                if flip:
                    at = len(envelope) - len(package) // 2
                    envelope = envelope[:at] + bytes([envelope[at] ^ 1]) + envelope[at + 1:]
                self.assertEqual(peer.send_header(ctl, package, envelope), b"0")
                peer.sock.sendall(envelope)
                try:
                    reply = peer.sock.recv(1024)
                except ConnectionError:
                    reply = b""
                self.assertEqual(reply, b"")
                self.assertIn(outcome, self.log_records(key)[-1]["outcome"])

    def test_a_tampered_receipt_does_not_open_to_its_archive(self):
        peer, ctl, key, package, envelope, status = self.upload(2000013)
        self.assertEqual(status, b"0")
        peer.sock.sendall(envelope)
        _f1, f2, _f3, _f4 = peer.read_reply_header()
        receipt = peer.read_n(f2)
        peer.ack(len(receipt))
        try:
            opened = peer.open(receipt)
        except subprocess.CalledProcessError:
            opened = b""
        with self.assertRaises(Exception):
            with zipfile.ZipFile(io.BytesIO(opened)) as z:
                for name in z.namelist():
                    z.read(name)

    def test_close_mid_upload_sends_no_reply(self):
        peer, ctl, key, package, envelope, status = self.upload(2000003)
        self.assertEqual(status, b"0")
        try:
            peer.sock.sendall(envelope)
            reply = peer.sock.recv(1024)
        except ConnectionError:
            reply = b""
        self.assertEqual(reply, b"")
        self.assertEqual(self.log_records(key)[-1]["outcome"], "closed mid-upload")

    def test_garbage_status_is_no_status_character(self):
        peer, *_rest, status = self.upload(2000005)
        self.assertEqual(status, b"#garbage#")

    def test_silent_server_answers_nothing_and_keeps_the_connection(self):
        ctl = control_lines(2000011, 202405, 0, "M")
        peer = self.peer()
        peer.sock.sendall(ctl + S1 + b"10" + S2 + resumo_md5(b"x").encode() + S3
                          + resumo_md5(ctl).encode() + S4)
        peer.sock.settimeout(1.0)
        with self.assertRaises(socket.timeout):
            peer.sock.recv(1)
        self.assertEqual(self.log_records("0200001120240500M")[-1]["outcome"], "silent")

    def test_a_header_whose_control_digest_is_wrong_gets_no_status(self):
        ctl = control_lines(2000007, 202405, 0, "M")
        peer = self.peer()
        peer.sock.sendall(ctl + S1 + b"10" + S2 + resumo_md5(b"x").encode() + S3
                          + resumo_md5(ctl + b"tampered").encode() + S4)
        self.assertEqual(peer.sock.recv(1024), b"")

    def test_nfse_request_answers_the_record_without_an_upload(self):
        insc = 2000006
        ctl = control_lines(insc, 202405, 99, "M", ["rcbSolicitacao=3"])
        key = "%08d20240599M" % insc
        peer = self.peer()
        package = package_zip(key, ctl)
        envelope = peer.seal(package)
        self.assertEqual(peer.send_header(ctl, package, envelope), b"0")
        f1, f2, _f3, f4 = peer.read_reply_header()
        self.assertEqual(f4, resumo_md5(ctl) + resumo_md5(f1 + b"\r\n"))
        record = f1.decode("cp1252")

        def field(start, length):
            return record[start - 1:start - 1 + length].strip()

        self.assertEqual(len(record), 252)
        self.assertEqual(field(50, 20), "1000,00")
        self.assertEqual(field(70, 20), "50,25")
        self.assertEqual(field(90, 20), "0,00")
        self.assertEqual(field(130, 20), "12,5")
        self.assertEqual((field(210, 1), field(211, 1)), ("V", "F"))
        receipt = peer.read_n(f2)
        peer.ack(len(receipt))
        with zipfile.ZipFile(io.BytesIO(peer.open(receipt))) as z:
            self.assertIn(b'"M",202405,99,', z.read("Recibo.txt"))
        self.assertEqual(self.log_records(key)[-1]["outcome"], "delivered")

    def test_zz_stops_cleanly_on_sigterm_while_a_client_hangs(self):
        # A silent dialogue is held open; SIGTERM must still end the server.
        silent = self.peer()
        silent.sock.sendall(b"x")  # an unfinished header keeps its thread waiting
        time.sleep(0.2)
        self.proc.send_signal(signal.SIGTERM)
        self.assertEqual(self.proc.wait(timeout=10), 0)


if __name__ == "__main__":
    unittest.main(verbosity=2)

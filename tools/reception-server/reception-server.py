#!/usr/bin/env python3
"""Stand-in for the authority's reception server (VARDOnet), for tests and demos.

Speaks the reception dialogue from the server's side on a loopback port:
reads the request header, answers the status chosen for the registration,
receives and opens the enveloped package, checks its digests, answers with
the reply header and the enveloped receipt package, and reads the
acknowledgement. NFS-e value requests get the configured answer record.
On request it misbehaves (see MISBEHAVIOURS and docs/reception-protocol.md).

    reception-server.py [--port N] [--host ADDR] [--home DIR] [--key FILE]
                        [--passphrase TEXT] [--config FILE] [--inbox DIR]

Port 0 (the default) picks a free port. The first line on standard output is
always "port: N". Everything the server does is logged to standard error.
Python 3 standard library plus the openssl command; no root needed.
"""

import argparse
import configparser
import datetime
import hashlib
import io
import json
import os
import signal
import socket
import socketserver
import subprocess
import sys
import tempfile
import threading
import time
import zipfile

S1, S2, S3, S4 = b"\xa1", b"\xa2", b"\xa3", b"\xa4"
ACK_END = b"### CZM ###"
CRLF = b"\r\n"

MISBEHAVIOURS = (
    "silent",             # reads the header and never answers
    "close-mid-upload",   # answers "0", takes half the envelope, resets the connection
    "close-mid-receipt",  # sends the reply header and half the receipt, then closes
    "wrong-f4",           # F4 is only the digest of F1 (the control digest is missing)
    "garbage-status",     # answers bytes that are no status at all, then closes
    "slow-drip",          # everything it writes goes out in small pieces with pauses
    "no-s1",              # the reply header leaves out F1 and S1 (F4 made to match)
    "tamper-receipt",     # one byte in the middle of the receipt envelope's content flipped
)

RECIBO_FIELDS = (
    ("ctrInscMun", "LONGINT", 11, 0),
    ("rcbTipo", "CHAR", 1, 0),
    ("rcbCompet", "LONGINT", 11, 0),
    ("rcbDclSeq", "SHORT", 6, 0),
    ("rcbValRecBruta", "FLOAT", 20, 4),
    ("rcbValImp", "FLOAT", 20, 4),
    ("rcbAut", "CHAR", 200, 0),
    ("rcbNome", "CHAR", 60, 0),
    ("rcbEndRua", "CHAR", 60, 0),
    ("rcbEndComplem", "CHAR", 60, 0),
    ("rcbDtHrRec", "TIMESTAMP", 23, 0),
    ("rcbDtVenc", "TIMESTAMP", 23, 0),
)

# Answer record of an NFS-e request: (first position, length, column).
NFSE_LAYOUT = (
    (50, 20, "nfsValServPrest"),
    (70, 20, "nfsImpProprioNFSE"),
    (90, 20, "nfsDeducoes"),
    (110, 20, "nfsIssRetido"),
    (130, 20, "nfsIssRetidoTerc"),
    (150, 20, "nfsValTributMun"),
    (170, 20, "nfsDescIncond"),
    (190, 20, "nfsValTotServTom"),
    (210, 1, "nfsPH"),
    (211, 1, "nfsEstimativa"),
    (212, 1, "nfsRegimeEspecial"),
    (213, 20, "nfsValPlanoSaude"),
    (233, 20, "nfsValSalaoBeleza"),
)

STOP = threading.Event()


def log(*parts):
    print("reception-server:", *parts, file=sys.stderr, flush=True)


def resumo_md5(data):
    """The program's digest text: each MD5 byte as " %02x", 48 characters."""
    return "".join(" %02x" % b for b in hashlib.md5(data).digest())


class Dropped(Exception):
    """The client went away (or the dialogue cannot go on)."""


# ----------------------------------------------------------------------------
# Configuration


class Config:
    """The JSON configuration, read again whenever the file changes, so a test
    can change the server's answers between runs without restarting it."""

    def __init__(self, path):
        self.path = path
        self.mtime = None
        self.data = {}
        self.lock = threading.Lock()
        self.uses = {}  # entry name -> connections served with it
        self.reload()

    def reload(self):
        if not self.path:
            return
        try:
            mtime = os.stat(self.path).st_mtime_ns
        except OSError as e:
            log("configuration unreadable, keeping the last one:", e)
            return
        if mtime == self.mtime:
            return
        try:
            with open(self.path, encoding="utf-8") as f:
                data = json.load(f)
        except (OSError, ValueError) as e:
            log("configuration unreadable, keeping the last one:", e)
            return
        self.data, self.mtime = data, mtime
        self.uses = {}  # a new configuration starts its lists of answers afresh
        log("configuration read from", self.path)

    def entry_for(self, key, insc):
        """The behaviour for one connection: the defaults overlaid by the entry
        of the remittance key or of the registration. An entry that is a list
        gives its items to successive connections, the last one repeating."""
        with self.lock:
            self.reload()
            merged = dict(self.data.get("default", {}))
            regs = self.data.get("registrations", {})
            name = None
            for candidate in (key, str(insc), "%08d" % insc):
                if candidate in regs:
                    name = candidate
                    break
            if name is not None:
                entry = regs[name]
                if isinstance(entry, list):
                    n = self.uses.get(name, 0)
                    self.uses[name] = n + 1
                    entry = entry[min(n, len(entry) - 1)] if entry else {}
                merged.update(entry)
            return merged, name


# ----------------------------------------------------------------------------
# Envelopes through the openssl command


# DER of the object identifier 1.2.840.113549.1.7.3 (pkcs7-envelopedData).
OID_ENVELOPED_DATA = bytes.fromhex("2a864886f70d010703")


def cms_content_type(der):
    """The content type OID (its DER contents) of a CMS ContentInfo, or None."""

    def length(at):
        if at >= len(der):
            return None, at
        first = der[at]
        if first < 0x80:
            return first, at + 1
        n = first & 0x7F
        if n == 0 or n > 4 or at + 1 + n > len(der):
            return None, at
        return int.from_bytes(der[at + 1:at + 1 + n], "big"), at + 1 + n

    if len(der) < 2 or der[0] != 0x30:
        return None
    _, at = length(1)
    if at >= len(der) or der[at] != 0x06:
        return None
    n, at = length(at + 1)
    if n is None or at + n > len(der):
        return None
    return der[at:at + n]


class KeyFile:
    """The key file's certificate and private key, exported once to PEM files
    in a private temporary folder for the openssl command."""

    def __init__(self, p15, passphrase):
        self.dir = tempfile.mkdtemp(prefix="reception-server-")
        os.chmod(self.dir, 0o700)
        self.key = os.path.join(self.dir, "key.pem")
        self.cert = os.path.join(self.dir, "cert.pem")
        env = dict(os.environ, RS_PASS=passphrase)
        for out, what in ((self.key, ["-nocerts", "-nodes"]), (self.cert, ["-nokeys", "-clcerts"])):
            cmd = ["openssl", "pkcs12", "-in", p15, "-passin", "env:RS_PASS", "-out", out] + what
            r = subprocess.run(cmd, env=env, capture_output=True)
            if r.returncode != 0:
                # Key files written by older tools use the legacy algorithms.
                r = subprocess.run(cmd + ["-legacy"], env=env, capture_output=True)
            if r.returncode != 0:
                raise SystemExit("reception-server: cannot read the key file %s: %s"
                                 % (p15, r.stderr.decode(errors="replace").strip()))

    def open(self, envelope):
        # The authority's reader takes CMS EnvelopedData only; other CMS forms
        # (AuthEnvelopedData above all) are refused as that reader refuses them.
        kind = cms_content_type(envelope)
        if kind != OID_ENVELOPED_DATA:
            raise Dropped("the envelope is no CMS EnvelopedData (content type %s)"
                          % (kind.hex() if kind else "unreadable"))
        r = subprocess.run(["openssl", "cms", "-decrypt", "-binary", "-inform", "DER",
                            "-inkey", self.key, "-recip", self.cert],
                           input=envelope, capture_output=True)
        if r.returncode != 0:
            lines = r.stderr.decode(errors="replace").strip().splitlines()
            raise Dropped("the envelope does not open: " + (lines[0] if lines else "openssl failed"))
        return r.stdout

    def seal(self, data):
        r = subprocess.run(["openssl", "cms", "-encrypt", "-binary", "-aes-256-cbc",
                            "-outform", "DER", "-recip", self.cert],
                           input=data, capture_output=True)
        if r.returncode != 0:
            raise Dropped("openssl cms -encrypt failed: " + r.stderr.decode(errors="replace"))
        return r.stdout

    def remove(self):
        for p in (self.key, self.cert):
            try:
                os.remove(p)
            except OSError:
                pass
        try:
            os.rmdir(self.dir)
        except OSError:
            pass


# ----------------------------------------------------------------------------
# The receipt


def text_field(value):
    if value is None:
        return b""
    return b'"' + str(value).replace('"', '""').encode("cp1252") + b'"'


def float_field(value):
    # A text is written as it stands: the engine's own notation, such as
    # "\"1500,5\"" (decimal comma between quotes).
    if isinstance(value, str):
        return value.encode("cp1252")
    text = repr(float(value))
    if "e" in text or "E" in text:
        text = ("%.10f" % float(value)).rstrip("0").rstrip(".")
    return text.encode()


def control_amount(text):
    """An amount of the control file ("1234,5", "          0,00", "") as a number."""
    text = (text or "").strip().replace(".", "").replace(",", ".")
    try:
        return float(text) if text else 0.0
    except ValueError:
        return 0.0


def control_date(text):
    """"dd/mm/yyyy" as the text table's timestamp, None when empty or not a date."""
    try:
        d = datetime.datetime.strptime((text or "").strip(), "%d/%m/%Y")
    except ValueError:
        return None
    return d.strftime("%Y-%m-%d 00:00:00")


def recibo_row(ctl, behaviour, received_at, package_md5):
    over = behaviour.get("receipt", {})

    def pick(name, default):
        return over[name] if name in over else default

    aut = pick("rcbAut", "AUT " + package_md5.replace(" ", "").upper()[:20]
               + " " + received_at.strftime("%d/%m/%Y %H:%M:%S"))
    values = [
        str(int(pick("ctrInscMun", ctl.get("ctrInscMun", "0") or 0))).encode(),
        text_field(pick("rcbTipo", ctl.get("rcbTipo", ""))),
        str(int(pick("rcbCompet", ctl.get("rcbCompet", "0") or 0))).encode(),
        str(int(pick("rcbDclSeq", ctl.get("rcbDclSeq", "0") or 0))).encode(),
        float_field(pick("rcbValRecBruta", control_amount(ctl.get("rcbValRecBruta")))),
        float_field(pick("rcbValImp", control_amount(ctl.get("rcbValImp")))),
        text_field(aut),
        text_field(pick("rcbNome", ctl.get("rcbNome", ""))),
        text_field(pick("rcbEndRua", ctl.get("rcbEndRua", ""))),
        text_field(pick("rcbEndComplem", ctl.get("rcbEndComplem", ""))),
        pick("rcbDtHrRec", received_at.strftime("%Y-%m-%d %H:%M:%S")).encode(),
        (pick("rcbDtVenc", control_date(ctl.get("rcbDtVenc"))) or "").encode(),
    ]
    return b",".join(values) + CRLF


def recibo_schema():
    lines = ["[Recibo]", "FILETYPE = VARYING", 'DELIMITER = "', "SEPARATOR = ,"]
    offset = 0
    for i, (name, kind, width, decimals) in enumerate(RECIBO_FIELDS, 1):
        lines.append("Field%d = %s,%s,%d,%02d,%02d" % (i, name, kind, width, decimals, offset))
        offset += width
    return ("\r\n".join(lines) + "\r\n").encode("ascii")


def receipt_zip(ctl, behaviour, received_at, package_md5):
    rows = behaviour.get("receipt_rows")
    if rows is None:
        rows = recibo_row(ctl, behaviour, received_at, package_md5)
    else:
        # The data file exactly as given (LF becomes CR LF): no row at all,
        # or rows of other declarations beside this one's.
        rows = rows.replace("\r\n", "\n").replace("\n", "\r\n").encode("cp1252")
    files = {
        "Recibo.txt": rows,
        "Recibo.sch": recibo_schema(),
    }
    notice = behaviour.get("notice")
    if notice:
        files["Mensagem.txt"] = notice.replace("\r\n", "\n").replace("\n", "\r\n").encode("cp1252")
    for name in behaviour.get("omit", []):
        files.pop(name, None)
    buf = io.BytesIO()
    with zipfile.ZipFile(buf, "w", zipfile.ZIP_DEFLATED) as z:
        for name, data in files.items():
            z.writestr(name, data)
    return buf.getvalue(), sorted(files)


def nfse_record(ctl, behaviour):
    """F1 of an NFS-e answer: "nfse_record" as given, or the values of "nfse"
    (numbers written with the decimal comma) at their positions."""
    if "nfse_record" in behaviour:
        return behaviour["nfse_record"]
    values = behaviour.get("nfse", {})
    head = "%08d%06d" % (int(ctl.get("ctrInscMun", "0") or 0), int(ctl.get("rcbCompet", "0") or 0))
    record = list(head.ljust(49))
    for start, length, column in NFSE_LAYOUT:
        v = values.get(column, "F" if length == 1 else 0)
        if isinstance(v, (int, float)):
            v = ("%.2f" % v).replace(".", ",")
        v = str(v)
        field = v[:length] if length == 1 else v.rjust(length)[:length]
        assert len(record) == start - 1
        record.extend(field)
    return "".join(record)


# ----------------------------------------------------------------------------
# The dialogue


class Connection:
    def __init__(self, sock, server):
        self.sock = sock
        self.server = server
        self.buf = b""
        self.behaviour = {}
        self.timeout = server.options.timeout

    # -- low level

    def recv_some(self, timeout=None):
        deadline = time.monotonic() + (timeout if timeout is not None else self.timeout)
        while not STOP.is_set():
            left = deadline - time.monotonic()
            if left <= 0:
                raise Dropped("nothing came for %.0f s" % (timeout or self.timeout))
            self.sock.settimeout(min(left, 0.25))
            try:
                data = self.sock.recv(65536)
            except socket.timeout:
                continue
            except OSError as e:
                raise Dropped("connection lost: %s" % e)
            if not data:
                raise Dropped("the client closed the connection")
            return data
        raise Dropped("server stopping")

    def read_until(self, marker, limit=1 << 20):
        while marker not in self.buf:
            if len(self.buf) > limit:
                raise Dropped("no %r within %d bytes" % (marker, limit))
            self.buf += self.recv_some()
        cut = self.buf.index(marker) + len(marker)
        head, self.buf = self.buf[:cut], self.buf[cut:]
        return head

    def read_exactly(self, n, stop_after=None):
        """Reads n bytes; with stop_after, gives up (returns) after that many."""
        want = n if stop_after is None else min(n, stop_after)
        while len(self.buf) < want:
            self.buf += self.recv_some()
        data, self.buf = self.buf[:want], self.buf[want:]
        return data

    def send(self, data):
        drip = self.behaviour.get("misbehave") == "slow-drip"
        if not drip:
            self.sock.sendall(data)
            return
        size = max(1, int(self.behaviour.get("drip_bytes", 16)))
        pause = float(self.behaviour.get("drip_delay", 0.05))
        for i in range(0, len(data), size):
            if STOP.is_set():
                raise Dropped("server stopping")
            time.sleep(pause)
            self.sock.sendall(data[i:i + size])

    def reset(self):
        """Closes with a reset, as a crashed server would: pending bytes are lost."""
        try:
            self.sock.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, b"\x01\x00\x00\x00\x00\x00\x00\x00")
        except OSError:
            pass
        self.sock.close()

    def wait_for_close(self):
        """Holds the connection open, answering nothing, until the client gives up."""
        while not STOP.is_set():
            try:
                self.recv_some(timeout=3600)
            except Dropped:
                return

    # -- the dialogue

    def run(self):
        raw = self.read_until(S4)
        ctl_bytes, rest = raw.split(S1, 1) if S1 in raw else (raw, b"")
        try:
            length_text, rest = rest.split(S2, 1)
            pkg_md5, rest = rest.split(S3, 1)
            ctl_md5 = rest[:-1]
        except ValueError:
            raise Dropped("request header without S1, S2, S3: %r" % raw[:200])
        lines = ctl_bytes.decode("cp1252", "replace").split("\r\n")
        if lines and lines[-1] == "":
            lines.pop()
        ctl = {}
        for line in lines:
            name, _, value = line.partition("=")
            ctl.setdefault(name, value)
        key = "%s%s%s%s" % (ctl.get("ctrInscMun", ""), ctl.get("rcbCompet", ""),
                            ctl.get("rcbDclSeq", ""), ctl.get("rcbTipo", ""))
        try:
            insc = int(ctl.get("ctrInscMun", "0"))
            envelope_length = int(length_text.decode("ascii"))
        except ValueError:
            raise Dropped("request header with a bad envelope length: %r" % raw[-200:])
        nfse = ctl.get("rcbSolicitacao") == "3"
        kind = "NFS-e request" if nfse else "declaration"
        self.behaviour, entry = self.server.config.entry_for(key, insc)
        misbehave = self.behaviour.get("misbehave")
        if misbehave and misbehave not in MISBEHAVIOURS:
            log("%s: unknown misbehaviour %r ignored" % (key, misbehave))
            misbehave = None
        self.key = key
        log("%s: %s header, envelope %d bytes, configuration entry %s%s"
            % (key, kind, envelope_length, entry or "default",
               ", misbehaving: " + misbehave if misbehave else ""))
        record = {"key": key, "kind": "nfse" if nfse else "declaration", "entry": entry,
                  "misbehave": misbehave, "control": ctl}

        # The control file the client saved is exactly the header's lines.
        ctl_md5 = ctl_md5.decode("ascii", "replace")
        if resumo_md5(ctl_bytes) != ctl_md5:
            record["outcome"] = "control digest mismatch"
            self.server.note(record)
            raise Dropped("control file digest %r does not match its lines (%r); closing"
                          % (ctl_md5, resumo_md5(ctl_bytes)))

        if misbehave == "silent":
            log(key + ": staying silent")
            record["outcome"] = "silent"
            self.server.note(record)
            self.wait_for_close()
            return
        if misbehave == "garbage-status":
            garbage = self.behaviour.get("garbage", "#garbage#").encode("cp1252")
            log("%s: answering garbage %r and closing" % (key, garbage))
            self.send(garbage)
            record["outcome"] = "garbage status"
            self.server.note(record)
            return

        status = str(self.behaviour.get("status", "0"))[:1] or "0"
        self.send(status.encode("cp1252"))
        log("%s: status %r" % (key, status))
        record["status"] = status
        if status != "0":
            record["outcome"] = "refused"
            self.server.note(record)
            return
        if nfse:
            # The client reads its status with one read of up to 1024 bytes
            # and ignores the rest, so the reply header must not ride along.
            time.sleep(float(self.behaviour.get("reply_pause", 0.2)))

        package_md5 = ""
        if not nfse:
            if misbehave == "close-mid-upload":
                take = int(self.behaviour.get("close_after", envelope_length // 2))
                got = self.read_exactly(envelope_length, stop_after=take)
                log("%s: took %d of %d envelope bytes, resetting the connection"
                    % (key, len(got), envelope_length))
                record["outcome"] = "closed mid-upload"
                self.server.note(record)
                self.reset()
                return
            envelope = self.read_exactly(envelope_length)
            log("%s: envelope received (%d bytes)" % (key, len(envelope)))
            try:
                package = self.server.keyfile.open(envelope)
            except Dropped as e:
                record["outcome"] = "envelope refused: %s" % e
                self.server.note(record)
                raise
            package_md5 = resumo_md5(package)
            problems = self.check_package(package, key, pkg_md5.decode("ascii", "replace"), ctl_bytes)
            if self.server.options.inbox:
                with open(os.path.join(self.server.options.inbox, key + ".zip"), "wb") as f:
                    f.write(package)
            if problems:
                record["outcome"] = "; ".join(problems)
                self.server.note(record)
                raise Dropped("%s; closing without a receipt" % record["outcome"])
            log("%s: package opened, digests match" % key)

        received_at = self.received_at()
        if nfse:
            f1 = nfse_record(ctl, self.behaviour)
        else:
            f1 = "%s %s" % (key, received_at.strftime("%d/%m/%Y %H:%M:%S"))
        f1_bytes = f1.encode("cp1252")
        archive, names = receipt_zip(ctl, self.behaviour, received_at, package_md5 or resumo_md5(ctl_bytes))
        receipt = self.server.keyfile.seal(archive)
        if misbehave == "tamper-receipt":
            # The encrypted archive closes the envelope: its middle is content.
            at = len(receipt) - len(archive) // 2
            receipt = receipt[:at] + bytes([receipt[at] ^ 0x01]) + receipt[at + 1:]
        if misbehave == "no-s1":
            f1_bytes = b""
        check = ctl_md5 + resumo_md5(f1_bytes + CRLF)
        if misbehave == "wrong-f4":
            check = resumo_md5(f1_bytes + CRLF)
        f3 = self.behaviour.get("f3", "VARDOnet")
        header = (b"" if misbehave == "no-s1" else f1_bytes + S1) \
            + str(len(receipt)).encode() + S2 + f3.encode("cp1252") + S3 \
            + check.encode("ascii") + S4
        if misbehave == "close-mid-receipt":
            self.send(header + receipt[:len(receipt) // 2])
            log("%s: sent the reply header and %d of %d receipt bytes, closing"
                % (key, len(receipt) // 2, len(receipt)))
            record["outcome"] = "closed mid-receipt"
            self.server.note(record)
            return
        self.send(header)
        self.send(receipt)
        log("%s: reply header (F1 %d bytes%s) and receipt (%d bytes: %s) sent"
            % (key, len(f1_bytes), ", F4 wrong on purpose" if misbehave == "wrong-f4" else "",
               len(receipt), ", ".join(names)))
        record["receipt_bytes"] = len(receipt)
        try:
            ack = self.read_until(ACK_END, limit=4096)
        except Dropped as e:
            log("%s: no acknowledgement (%s)" % (key, e))
            record["outcome"] = "no acknowledgement"
            self.server.note(record)
            return
        text = ack.decode("cp1252", "replace")
        record["ack"] = text
        expected = "0;%d### CZM ###" % len(receipt)
        if text == expected:
            log("%s: acknowledged %r" % (key, text))
            record["outcome"] = "delivered"
        else:
            log("%s: acknowledgement %r, expected %r" % (key, text, expected))
            record["outcome"] = "bad acknowledgement"
        self.server.note(record)

    def received_at(self):
        fixed = self.behaviour.get("received_at")
        if fixed:
            return datetime.datetime.strptime(fixed, "%Y-%m-%d %H:%M:%S")
        return datetime.datetime.now().replace(microsecond=0)

    def check_package(self, package, key, pkg_md5, ctl_bytes):
        problems = []
        if resumo_md5(package) != pkg_md5:
            problems.append("package digest %r differs from the header's %r"
                            % (resumo_md5(package), pkg_md5))
        try:
            with zipfile.ZipFile(io.BytesIO(package)) as z:
                names = {n.lower(): n for n in z.namelist()}
                ctl_name = names.get((key + ".ctl").lower())
                if ctl_name is None:
                    problems.append("package without %s.ctl" % key)
                elif z.read(ctl_name) != ctl_bytes:
                    problems.append("%s differs from the request header's lines" % ctl_name)
        except Exception as e:  # a changed package may break the archive anywhere
            problems.append("package is no readable ZIP archive: %r" % e)
        return problems


class Handler(socketserver.BaseRequestHandler):
    def handle(self):
        conn = Connection(self.request, self.server)
        peer = "%s:%d" % self.client_address[:2]
        log("connection from", peer)
        try:
            conn.run()
        except Dropped as e:
            log("%s: %s" % (getattr(conn, "key", peer), e))
        except Exception as e:  # a fault of the stand-in itself: say it, keep serving
            log("%s: internal error: %r" % (getattr(conn, "key", peer), e))
        finally:
            try:
                self.request.close()
            except OSError:
                pass


class Server(socketserver.ThreadingTCPServer):
    daemon_threads = True
    allow_reuse_address = True

    def __init__(self, address, options, config, keyfile):
        super().__init__(address, Handler)
        self.options = options
        self.config = config
        self.keyfile = keyfile
        self.inbox_lock = threading.Lock()

    def note(self, record):
        """With --inbox, one JSON line per dialogue in DIR/log.jsonl."""
        if not self.options.inbox:
            return
        with self.inbox_lock, open(os.path.join(self.options.inbox, "log.jsonl"), "a",
                                   encoding="utf-8") as f:
            f.write(json.dumps(record, ensure_ascii=False) + "\n")


def passphrase_from_home(home):
    ini = configparser.ConfigParser(interpolation=None, strict=False)
    try:
        with open(os.path.join(home, "vardodec.ini"), encoding="utf-8-sig") as f:
            ini.read_file(f)
    except (OSError, configparser.Error):
        return ""
    return ini.get("Envelope", "Senha", fallback="")


def main():
    p = argparse.ArgumentParser(description="Stand-in for the reception server (tests, demos).")
    p.add_argument("--port", type=int, default=0, help="TCP port; 0 picks a free one (default)")
    p.add_argument("--host", default="127.0.0.1", help="address to listen on (default 127.0.0.1)")
    p.add_argument("--home", default=".", help="program folder holding TestKey.p15 and vardodec.ini")
    p.add_argument("--key", help="key file (default HOME/TestKey.p15)")
    p.add_argument("--passphrase", help="key file pass phrase (default [Envelope] Senha of HOME/vardodec.ini)")
    p.add_argument("--config", help="JSON file of statuses and misbehaviours (default: accept all)")
    p.add_argument("--inbox", help="folder that keeps each package opened and a log.jsonl of dialogues")
    p.add_argument("--timeout", type=float, default=20.0, help="seconds to wait for the client (default 20)")
    options = p.parse_args()

    key = options.key or os.path.join(options.home, "TestKey.p15")
    if not os.path.isfile(key):
        raise SystemExit("reception-server: no key file %s" % key)
    passphrase = options.passphrase if options.passphrase is not None else passphrase_from_home(options.home)
    if options.inbox:
        os.makedirs(options.inbox, exist_ok=True)
    keyfile = KeyFile(key, passphrase)
    try:
        config = Config(options.config)
        server = Server((options.host, options.port), options, config, keyfile)
        print("port: %d" % server.server_address[1], flush=True)
        log("listening on %s:%d" % server.server_address[:2])

        def stop(signum, _frame):
            log("signal %d: stopping" % signum)
            STOP.set()

        signal.signal(signal.SIGTERM, stop)
        signal.signal(signal.SIGINT, stop)
        thread = threading.Thread(target=server.serve_forever, kwargs={"poll_interval": 0.2})
        thread.start()
        while not STOP.wait(1.0):
            pass
        server.shutdown()
        thread.join()
        server.server_close()
        log("stopped")
    finally:
        keyfile.remove()


if __name__ == "__main__":
    main()

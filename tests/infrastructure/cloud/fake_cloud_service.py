#!/usr/bin/env python3
"""A stand-in for the maker's cloud service, for tests only.

Speaks the service's REST API under /api/v1/ with its JSON envelope on 127.0.0.1, on a free
port that it prints as the first line of its standard output. Holds accounts, access and
refresh tokens (refresh tokens rotate), projects with revisions and ETags, a project quota,
and switches that make it slow, drop connections or answer with any error. Tests steer it and
read what it received through /_control/ paths.
"""
import base64
import hashlib
import json
import re
import secrets
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

LOCK = threading.Lock()
CODE_OK = "123456"


def fresh_state():
    return {
        "users": {1: {"id": 1, "email": "alice@example.com", "phone": "", "password": "correct horse",
                      "displayName": "Alice", "emailVerified": True, "phoneVerified": False,
                      "status": "ACTIVE"}},
        "next_user": 2,
        "access": {},        # token -> user id
        "expired": set(),    # access tokens that now answer AUTH-4011
        "refresh": {},       # token -> user id
        "projects": {},      # id -> project
        "next_project": 1,
        "project_limit": 10,
        "requests": [],
        "uploads": {"crash": [], "feedback": [], "usage": []},
        "switches": {"delayMs": 0, "dropConnection": False, "omitRefreshToken": False,
                     "omitRevisionHeader": False, "etagOverride": None, "refreshAnswer": None,
                     # the latest package followed by this many zero bytes; without a length,
                     # its end is the end of the connection
                     "padPackageBytes": 0, "omitContentLength": False},
        "failures": [],      # {"method", "path", "status", "code", "message", "times"}
        "trace": 0,
        "refresh_calls": 0,
        "issued": [],        # every token ever handed out, for tests that look for leaks
    }


STATE = fresh_state()


def envelope(code="OK", message="success", data=None):
    STATE["trace"] += 1
    return {"code": code, "message": message, "data": data, "traceId": "trace-%d" % STATE["trace"]}


def issue_tokens(user_id):
    access = "at-" + secrets.token_hex(16)
    refresh = "rt-" + secrets.token_hex(16)
    STATE["access"][access] = user_id
    STATE["refresh"][refresh] = user_id
    STATE["issued"] += [access, refresh]
    return {"accessToken": access, "refreshToken": refresh, "expiresIn": 900}


def revoke_user(user_id):
    for table in ("access", "refresh"):
        for token in [t for t, u in STATE[table].items() if u == user_id]:
            del STATE[table][token]


def profile(user):
    return {k: user[k] for k in ("id", "email", "phone", "displayName", "emailVerified", "phoneVerified", "status")}


def find_user(identifier):
    for user in STATE["users"].values():
        if identifier and identifier in (user["email"], user["phone"]):
            return user
    return None


def project_entry(project):
    current = len(project["revisions"])
    size = len(project["revisions"][-1]) if current else 0
    return {"id": project["id"], "clientProjectId": project["clientProjectId"], "name": project["name"],
            "currentRevision": current, "revisionCount": current, "packageSizeBytes": size,
            "updatedAt": project["updatedAt"]}


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    # ---- plumbing -------------------------------------------------------------------------
    def read_body(self):
        length = int(self.headers.get("Content-Length") or 0)
        return self.rfile.read(length) if length else b""

    def send(self, status, body, content_type="application/json", extra=None):
        if isinstance(body, dict):
            body = json.dumps(body).encode()
        try:
            self.send_response(status)
            self.send_header("Content-Type", content_type)
            self.send_header("Content-Length", str(len(body)))
            for name, value in (extra or {}).items():
                self.send_header(name, value)
            self.end_headers()
            self.wfile.write(body)
        except (BrokenPipeError, ConnectionResetError):
            pass  # the client gave up waiting (time-out tests)

    def send_package(self, package, extra):
        """The latest package, padded and with or without a length, written in pieces so a large
        pad is never held whole."""
        pad = STATE["switches"]["padPackageBytes"]
        try:
            self.send_response(200)
            self.send_header("Content-Type", "application/vnd.tarvo.tpack")
            if STATE["switches"]["omitContentLength"]:
                self.send_header("Connection", "close")
                self.close_connection = True
            else:
                self.send_header("Content-Length", str(len(package) + pad))
            for name, value in extra.items():
                self.send_header(name, value)
            self.end_headers()
            self.wfile.write(package)
            zeros = bytes(1 << 20)
            while pad > 0:
                piece = min(pad, len(zeros))
                self.wfile.write(zeros[:piece])
                pad -= piece
        except (BrokenPipeError, ConnectionResetError):
            pass  # the client stopped reading

    def reply(self, status, code="OK", message="success", data=None):
        self.send(status, envelope(code, message, data))

    def user(self):
        """The signed-in user, or None after an error answer has been sent."""
        header = self.headers.get("Authorization") or ""
        if not header.startswith("Bearer "):
            self.reply(401, "AUTH-4010", "authentication required")
            return None
        token = header[len("Bearer "):]
        if token in STATE["access"] and token not in STATE["expired"]:
            return STATE["users"][STATE["access"][token]]
        self.reply(401, "AUTH-4011", "access token expired")
        return None

    def handle_any(self, method):
        path = self.path.split("?")[0]
        body = self.read_body()
        if path.startswith("/_control/"):
            with LOCK:
                return self.control(method, path, body)
        with LOCK:
            headers = {k: v for k, v in self.headers.items()}
            entry = {"method": method, "path": path, "headers": headers,
                     "body": body.decode("utf-8", "replace") if self.headers.get("Content-Type", "").startswith(
                         "application/json") else base64.b64encode(body).decode()}
            try:
                parsed = json.loads(body) if body else None
                entry["bodyKeys"] = sorted(parsed.keys()) if isinstance(parsed, dict) else []
            except ValueError:
                entry["bodyKeys"] = []
            STATE["requests"].append(entry)
            switches = dict(STATE["switches"])
            failure = None
            for f in STATE["failures"]:
                if f["method"] == method and re.fullmatch(f["path"], path) and f["times"] != 0:
                    f["times"] -= 1
                    failure = f
                    break
        if switches["delayMs"]:
            time.sleep(switches["delayMs"] / 1000.0)
        if switches["dropConnection"]:
            self.close_connection = True
            self.connection.shutdown(2)
            return
        with LOCK:
            if failure is not None:
                if failure.get("html"):
                    return self.send(failure["status"], b"<html><body>error</body></html>", "text/html")
                return self.reply(failure["status"], failure["code"], failure.get("message", "injected"))
            return self.route(method, path, body)

    def do_GET(self):
        self.handle_any("GET")

    def do_POST(self):
        self.handle_any("POST")

    def do_PUT(self):
        self.handle_any("PUT")

    def do_PATCH(self):
        self.handle_any("PATCH")

    def do_DELETE(self):
        self.handle_any("DELETE")

    # ---- control --------------------------------------------------------------------------
    def control(self, method, path, body):
        global STATE
        args = json.loads(body) if body else {}
        if path == "/_control/requests":
            return self.send(200, {"requests": STATE["requests"]})
        if path == "/_control/clear-requests":
            STATE["requests"] = []
        elif path == "/_control/set":
            STATE["switches"].update(args)
        elif path == "/_control/fail":
            args.setdefault("times", 1)
            STATE["failures"].append(args)
        elif path == "/_control/expire-access":
            STATE["expired"].update(STATE["access"].keys())
        elif path == "/_control/revoke-refresh":
            STATE["refresh"].clear()
        elif path == "/_control/project-limit":
            STATE["project_limit"] = args["limit"]
        elif path == "/_control/state":
            return self.send(200, {
                "refreshCalls": STATE["refresh_calls"],
                "refreshTokens": len(STATE["refresh"]),
                "issued": STATE["issued"],
                "uploads": STATE["uploads"],
                "projects": [dict(project_entry(p), sha256=[hashlib.sha256(r).hexdigest() for r in p["revisions"]])
                             for p in STATE["projects"].values()]})
        elif path == "/_control/reset":
            STATE = fresh_state()
        else:
            return self.send(404, {"error": "unknown control"})
        return self.send(200, {"ok": True})

    # ---- the service ----------------------------------------------------------------------
    def route(self, method, path, body):
        try:
            args = json.loads(body) if body and method != "PUT" and self.headers.get(
                "Content-Type", "").startswith("application/json") else {}
        except ValueError:
            return self.reply(400, "SYS-4000", "malformed JSON")
        if not isinstance(args, dict):
            args = {}
        key = (method, path)
        if key == ("POST", "/api/v1/auth/login"):
            user = find_user(args.get("identifier"))
            if not user or user["password"] != args.get("password"):
                return self.reply(401, "AUTH-1001", "账号或密码错误")
            return self.reply(200, data=issue_tokens(user["id"]))
        if key == ("POST", "/api/v1/auth/register"):
            if args.get("verificationCode") != CODE_OK:
                return self.reply(400, "AUTH-1005", "verification code invalid")
            if find_user(args.get("identifier")):
                return self.reply(409, "AUTH-1006", "account exists")
            uid = STATE["next_user"]
            STATE["next_user"] += 1
            email = args["identifier"] if args.get("identityType") == "EMAIL" else ""
            phone = args["identifier"] if args.get("identityType") == "PHONE" else ""
            STATE["users"][uid] = {"id": uid, "email": email, "phone": phone, "password": args.get("password"),
                                   "displayName": args.get("displayName", ""), "emailVerified": bool(email),
                                   "phoneVerified": bool(phone), "status": "ACTIVE"}
            return self.reply(200, data=issue_tokens(uid))
        if key in (("POST", "/api/v1/auth/verification-codes"), ("POST", "/api/v1/auth/password-reset/request")):
            if key[1].endswith("request") and not find_user(args.get("identifier")):
                return self.reply(404, "AUTH-1002", "account not found")
            return self.reply(200, data={"resetToken": "reset-1"} if key[1].endswith("request") else None)
        if key == ("POST", "/api/v1/auth/password-reset/confirm"):
            user = find_user(args.get("identifier"))
            if not user or args.get("verificationCode") != CODE_OK:
                return self.reply(400, "AUTH-1005", "verification code invalid")
            user["password"] = args.get("newPassword")
            revoke_user(user["id"])
            return self.reply(200)
        if key == ("POST", "/api/v1/auth/refresh"):
            STATE["refresh_calls"] += 1
            if STATE["switches"]["refreshAnswer"]:
                answer = STATE["switches"]["refreshAnswer"]
                return self.reply(answer["status"], answer["code"], answer.get("message", "injected"))
            token = args.get("refreshToken")
            if token not in STATE["refresh"]:
                return self.reply(401, "AUTH-1004", "refresh token invalid")
            uid = STATE["refresh"][token]
            if STATE["switches"]["omitRefreshToken"]:
                access = "at-" + secrets.token_hex(16)
                STATE["access"][access] = uid
                STATE["issued"].append(access)
                return self.reply(200, data={"accessToken": access})
            del STATE["refresh"][token]
            return self.reply(200, data=issue_tokens(uid))
        if key == ("POST", "/api/v1/auth/logout"):
            STATE["refresh"].pop(args.get("refreshToken"), None)
            return self.reply(200)
        if key == ("POST", "/api/v1/crash-reports"):
            STATE["uploads"]["crash"].append(args)
            return self.reply(200)
        if key == ("POST", "/api/v1/feedback"):
            STATE["uploads"]["feedback"].append(args)
            return self.reply(200)
        if key == ("POST", "/api/v1/usage-reports"):
            STATE["uploads"]["usage"].append(args)
            return self.reply(200)

        user = self.user()
        if user is None:
            return None
        if key == ("POST", "/api/v1/auth/logout-all"):
            revoke_user(user["id"])
            return self.reply(200)
        if key == ("POST", "/api/v1/auth/change-password"):
            if args.get("currentPassword") != user["password"]:
                return self.reply(400, "AUTH-1001", "current password wrong")
            user["password"] = args.get("newPassword")
            revoke_user(user["id"])
            return self.reply(200)
        if key == ("GET", "/api/v1/users/me"):
            return self.reply(200, data=profile(user))
        if key == ("POST", "/api/v1/users/me/identities"):
            if args.get("currentPassword") != user["password"] or args.get("verificationCode") != CODE_OK:
                return self.reply(400, "AUTH-1005", "verification failed")
            user["phone" if args.get("identityType") == "PHONE" else "email"] = args.get("identifier")
            return self.reply(200, data=profile(user))
        if key == ("POST", "/api/v1/users/me/identity-verification-codes"):
            if args.get("currentPassword") != user["password"]:
                return self.reply(400, "AUTH-1001", "current password wrong")
            return self.reply(200)
        if key == ("GET", "/api/v1/ai/credits"):
            return self.reply(200, data={"remaining": 42})
        if key == ("POST", "/api/v1/ai/script"):
            # Always the same small proposal; the request is kept among the received ones.
            return self.reply(200, data={
                "requestId": "req-1", "model": "fake-model", "text": "Here is a script that sends one frame.",
                "steps": [{"tag": "Read the open script", "detail": args.get("code", "")}],
                "proposal": {"code": "from vyre import studio\n\nstudio.send(\"CAN1\", 0x123, [1, 2, 3])\n",
                             "explanation": "Sends 0x123 once.",
                             "verification": {"ran": True, "checks": [{"status": "pass", "text": "Sent 0x123"}]}},
                "remaining": 41})
        own = {pid: p for pid, p in STATE["projects"].items() if p["owner"] == user["id"]}
        if key == ("GET", "/api/v1/projects"):
            return self.reply(200, data=[project_entry(p) for p in own.values()])
        if key == ("GET", "/api/v1/projects/usage"):
            used = sum(len(r) for p in own.values() for r in p["revisions"])
            return self.reply(200, data={"projects": {"used": len(own), "limit": STATE["project_limit"]},
                                         "storage": {"used": used, "limit": 100 * 1024 * 1024}})
        if key == ("POST", "/api/v1/projects"):
            if len(own) >= STATE["project_limit"]:
                return self.reply(409, "PROJECT-2001", "project quota reached")
            pid = STATE["next_project"]
            STATE["next_project"] += 1
            STATE["projects"][pid] = {"id": pid, "owner": user["id"], "clientProjectId": args.get("clientProjectId"),
                                      "name": args.get("name"), "revisions": [],
                                      "updatedAt": time.strftime("%Y-%m-%dT%H:%M:%SZ", time.gmtime())}
            return self.reply(200, data={"id": pid})
        match = re.fullmatch(r"/api/v1/projects/(\d+)(/revisions(/latest)?)?", path)
        if not match or int(match.group(1)) not in own:
            return self.reply(404, "PROJECT-2004", "project not found")
        project = own[int(match.group(1))]
        if method == "PUT" and match.group(2) and not match.group(3):
            base = int(self.headers.get("X-Base-Revision") or -1)
            if base != len(project["revisions"]):
                return self.reply(409, "PROJECT-2003", "the cloud holds a newer revision")
            if self.headers.get("X-Package-Sha256") != hashlib.sha256(body).hexdigest():
                return self.reply(400, "PROJECT-2006", "package checksum mismatch")
            project["revisions"].append(body)
            return self.reply(200, data={"revision": len(project["revisions"])})
        if method == "GET" and match.group(3):
            if not project["revisions"]:
                return self.reply(404, "PROJECT-2005", "no revision yet")
            package = project["revisions"][-1]
            extra = {"ETag": STATE["switches"]["etagOverride"] or '"%s"' % hashlib.sha256(package).hexdigest()}
            if not STATE["switches"]["omitRevisionHeader"]:
                extra["X-Project-Revision"] = str(len(project["revisions"]))
            return self.send_package(package, extra)
        if method == "PATCH" and not match.group(2):
            project["name"] = args.get("name", project["name"])
            return self.reply(200)
        if method == "DELETE" and not match.group(2):
            del STATE["projects"][project["id"]]
            return self.reply(200)
        return self.reply(404, "SYS-4040", "no such call")


def main():
    server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    print(server.server_address[1], flush=True)
    # Ends with the test: a closed standard input means the test process is gone.
    threading.Thread(target=lambda: (sys.stdin.read(), server.shutdown()), daemon=True).start()
    server.serve_forever()


if __name__ == "__main__":
    main()

"""The servers compared: ours and the peers, each started fresh in its own part of a case's folder,
on 127.0.0.1 only, pinned to the servers' CPUs with the same number of workers.

The folder holds file/<name>, the one file of the case. Ours serves it at /f/<product>; nginx and
h2o serve the folder itself, so the same file at /file/<name>."""
import hashlib
import http.client
import os
import shutil
import signal
import socket
import subprocess
import time
import urllib.parse

from . import procstat

PEERS = ("nginx", "h2o")


class Server:
    def __init__(self, name, process, port, path, log, cpus):
        self.name, self.process, self.port, self.path, self.log, self.cpus = name, process, port, path, log, cpus

    @property
    def url(self):
        return "http://127.0.0.1:%d%s" % (self.port, self.path)

    def pids(self):
        return procstat.family(self.process.pid)


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def start(name, children, folder, filename, workers, cpus, binary):
    port = free_port()
    home = os.path.join(folder, name)
    os.makedirs(home)
    log = open(os.path.join(home, "output.log"), "wb")
    try:
        args, env, cwd, stop_signal, path = LAUNCHERS[name](home, folder, filename, port, workers, binary)
        process = children.start(args, cpus, stop_signal=stop_signal, env=env, cwd=cwd,
                                 stdin=subprocess.DEVNULL, stdout=log, stderr=log)
    finally:
        log.close()
    server = Server(name, process, port, path, log.name, cpus)
    wait_listening(server, children)
    return server


def ours(home, folder, filename, port, workers, binary):
    os.makedirs(os.path.join(home, "Configs"))
    os.symlink(os.path.join(folder, "file"), os.path.join(home, "file"))
    shutil.copy(binary, os.path.join(home, "valdrome"))
    with open(os.path.join(home, "Configs", "config.vdcfg"), "w") as f:
        f.write('{"ServicePort":%d,"LocalhostOnly":true,"FlushInterval":"1.00:00:00"}' % port)
    env = dict(os.environ, VALDROME_THREADS=str(workers))
    product = filename.split(" ")[0]
    return [os.path.join(home, "valdrome")], env, home, signal.SIGTERM, "/f/" + product


def nginx(home, folder, filename, port, workers, binary):
    conf = os.path.join(home, "nginx.conf")
    user = "user root;\n" if os.geteuid() == 0 else ""
    with open(conf, "w") as f:
        f.write(f"""{user}worker_processes {workers};
daemon off;
pid {home}/nginx.pid;
error_log {home}/error.log;
events {{ worker_connections 8192; }}
http {{
    access_log {home}/access.log;
    sendfile on;
    tcp_nopush on;
    keepalive_timeout 130s;
    keepalive_requests 100000000;
    server_tokens off;
    default_type application/octet-stream;
    client_body_temp_path {home}/body;
    proxy_temp_path {home}/proxy;
    fastcgi_temp_path {home}/fastcgi;
    uwsgi_temp_path {home}/uwsgi;
    scgi_temp_path {home}/scgi;
    server {{
        listen 127.0.0.1:{port};
        root {folder};
    }}
}}
""")
    # SIGQUIT: nginx's graceful stop (its SIGTERM is the fast one).
    return ["nginx", "-p", home, "-c", conf], None, home, signal.SIGQUIT, file_path(filename)


def h2o(home, folder, filename, port, workers, binary):
    conf = os.path.join(home, "h2o.conf")
    # Run as root, h2o would switch to nobody, who may not write its logs here.
    user = "user: root\n" if os.geteuid() == 0 else ""
    with open(conf, "w") as f:
        f.write(f"""{user}num-threads: {workers}
max-connections: {8192 * workers}
pid-file: {home}/h2o.pid
error-log: {home}/error.log
access-log: {home}/access.log
listen:
  host: 127.0.0.1
  port: {port}
hosts:
  default:
    paths:
      /:
        file.dir: {folder}
""")
    return ["h2o", "-c", conf], None, home, signal.SIGTERM, file_path(filename)


LAUNCHERS = {"ours": ours, "nginx": nginx, "h2o": h2o}


def file_path(filename):
    return "/file/" + urllib.parse.quote(filename)


def wait_listening(server, children, limit=20.0):
    deadline = time.monotonic() + limit
    while time.monotonic() < deadline:
        if children.ended(server.process):
            raise RuntimeError("%s exited at start-up; its last output:\n%s" % (
                server.name, tail(server.log) or "(none)"))
        try:
            with socket.create_connection(("127.0.0.1", server.port), timeout=0.2):
                return
        except OSError:
            time.sleep(0.02)
    raise RuntimeError("%s did not listen on %d within %.0f s:\n%s" % (server.name, server.port, limit,
                                                                      tail(server.log)))


def check_answer(server, expected):
    """One GET before the runs: a server that answers an error fast must not win the comparison."""
    connection = http.client.HTTPConnection("127.0.0.1", server.port, timeout=30)
    try:
        connection.request("GET", server.path)
        answer = connection.getresponse()
        body = answer.read()
    except (OSError, http.client.HTTPException) as error:
        raise RuntimeError("%s failed the check of %s: %s" % (server.name, server.url, error)) from error
    finally:
        connection.close()
    if answer.status != 200 or hashlib.sha256(body).digest() != expected:
        raise RuntimeError("%s answered %s with status %d and %d bytes, not the case's file" % (
            server.name, server.url, answer.status, len(body)))


def tail(path, lines=20):
    try:
        with open(path, "rb") as f:
            return b"\n".join(f.read().splitlines()[-lines:]).decode(errors="replace")
    except OSError:
        return ""
